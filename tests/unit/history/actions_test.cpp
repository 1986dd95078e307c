/*
 * Runs the operations on the history file (load, append, read as blocks, delete, clear, undo) on a
 * real file and judges them by their results and by the bytes left on disk. Tests mostly put known
 * lines at path, call one operation and compare. The undo tests take the HistoryUndo that a
 * deletion returns in its result, or that a clearing fills in through a pointer, and hand it to
 * undo_history_change. Rows count from 0.
 */
#include <QFileInfo>

#include "history/history_actions.h"
#include "history/history_file.h"
#include "history/history_model.h"
#include "history_test_support.h"

namespace {

QString line(int i) {
  return QStringLiteral("f%1.zip|http://d/%1|http://d/k%1|%1.00|14.12.2007 18:03:1%1").arg(i);
}

class HistoryActionsTest : public HistoryDirTest {
 protected:
  void write_lines(const QStringList& lines) { put_file(path, text_file_bytes(lines)); }
  QStringList five() { return {line(0), line(1), line(2), line(3), line(4)}; }
  QStringList block(int i) {
    return {QStringLiteral("File: f%1.zip").arg(i),
            QStringLiteral("DownloadLink: http://d/%1").arg(i),
            QStringLiteral("DeleteLink: http://d/k%1").arg(i),
            QStringLiteral("File-Size: %1.00 MB").arg(i),
            QStringLiteral("Uploaded: 14.12.2007, 18:03:1%1").arg(i),
            QString(94, u'-')};
  }
};

TEST_F(HistoryActionsTest, LoadCreatesAMissingFileEmpty) {
  EXPECT_EQ(load_history_text(path).line_count(), 0);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(file_bytes(path), QByteArray());
}

// The second line has a date but no time, five fields instead of six. It still becomes a row with
// the cells it can fill, but nothing after it is read, so three lines give two rows.
TEST_F(HistoryActionsTest, LoadStopsSilentlyAtAShortLine) {
  write_lines({line(0), "bad.zip|http://d|http://x|1.00|14.12.2007", line(2)});
  HistoryModel model;
  model.set_text(load_history_text(path));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.row_at(0).name, "f0.zip");
  EXPECT_EQ(model.row_at(0).time, "18:03");
  EXPECT_EQ(model.row_at(1).name, "bad.zip");
  EXPECT_EQ(model.row_at(1).date, "14.12.2007");
  EXPECT_FALSE(model.row_at(1).details);
  EXPECT_FALSE(model.shows_whole_text());
}

// A folder in the file's place makes the read fail for every user, while a missing read permission
// would not stop root.
TEST_F(HistoryActionsTest, LoadOfAnUnreadableFileGivesNoRowsAndKeepsIt) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("history.dat"));
  EXPECT_EQ(load_history_text(path).line_count(), 0);
  EXPECT_TRUE(QFileInfo(path).isDir());
}

// Blanks separate fields in the file, so those in the name must come out as underscores; otherwise
// "my holiday photos.zip" would be read as three fields.
TEST_F(HistoryActionsTest, AppendedEntryReadsBackAsItsBlock) {
  EXPECT_EQ(append_history_entry(path, true, "/home/u/my holiday photos.zip", "http://d/1",
                                 "http://d/x", "1.30"),
            QString());
  const BlockResult all = read_all_blocks(path);
  ASSERT_TRUE(all.ok()) << all.error.toStdString();
  ASSERT_EQ(all.lines.size(), 6);
  EXPECT_EQ(all.lines[0], "File: my_holiday_photos.zip");
  EXPECT_EQ(all.lines[1], "DownloadLink: http://d/1");
  EXPECT_EQ(all.lines[2], "DeleteLink: http://d/x");
  EXPECT_EQ(all.lines[3], "File-Size: 1.30 MB");
  EXPECT_TRUE(all.lines[4].startsWith("Uploaded: ")) << all.lines[4].toStdString();
  EXPECT_EQ(all.lines[5], QString(94, u'-'));
  EXPECT_TRUE(file_bytes(path).endsWith("\r\n"));
}

TEST_F(HistoryActionsTest, AppendWithHistoryOffWritesNothing) {
  write_lines({line(0)});
  EXPECT_EQ(append_history_entry(path, false, "/x/a.zip", "http://d", "http://x", "1.00"),
            QString());
  EXPECT_EQ(file_bytes(path), text_file_bytes({line(0)}));
}

TEST_F(HistoryActionsTest, ReadAllKeepsTheBlocksBeforeAShortLine) {
  write_lines({line(0), line(1), "short|line", line(3)});
  const BlockResult all = read_all_blocks(path);
  EXPECT_FALSE(all.ok());
  EXPECT_EQ(all.lines, block(0) + block(1));
}

TEST_F(HistoryActionsTest, ReadSelectedGivesTheBlocksInOrder) {
  write_lines(five());
  const BlockResult r = read_selected_blocks(path, {1, 3});
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.lines, block(1) + block(3));
  EXPECT_TRUE(read_selected_blocks(path, {}).lines.isEmpty());
}

// Row 1 has only two fields, and row 2 lies past the end of a two-line file. Either makes the
// request fail, although row 0 is complete.
TEST_F(HistoryActionsTest, ReadSelectedFailsOnAShortOrMissingLine) {
  write_lines({line(0), "short|line"});
  EXPECT_FALSE(read_selected_blocks(path, {0, 1}).ok());
  EXPECT_FALSE(read_selected_blocks(path, {0, 2}).ok());
}

// Three fields give three labelled lines without the closing hyphens, so a caller must look at
// ok() before taking the lines for a complete block.
TEST_F(HistoryActionsTest, DetailsGivesOneBlockOrWhatPrecedesTheMissingField) {
  write_lines({line(0), "a.zip|http://d|http://x"});
  const BlockResult first = details_block(path, 0);
  EXPECT_TRUE(first.ok());
  EXPECT_EQ(first.lines, block(0));
  const BlockResult short_line = details_block(path, 1);
  EXPECT_FALSE(short_line.ok());
  EXPECT_EQ(short_line.lines,
            (QStringList{"File: a.zip", "DownloadLink: http://d", "DeleteLink: http://x"}));
  EXPECT_FALSE(details_block(path, 2).ok());
}

TEST_F(HistoryActionsTest, DeletingRowsOneAndThreeOfFiveKeepsTheOthersInOrder) {
  write_lines(five());
  const DeleteResult r = delete_history_lines(path, {3, 1});
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.removed, (QList<int>{3, 1}));
  EXPECT_EQ(file_bytes(path), text_file_bytes({line(0), line(2), line(4)}));
}

// Lines the program did not write keep their bytes: Latin-1 and cp1252
// characters that are no UTF-8, LF and lone CR line ends, a NUL, and a last
// line without a line break.
TEST_F(HistoryActionsTest, DeletingKeepsEveryOtherLineByteForByte) {
  // Each element carries its own line break, so joining the kept ones gives the expected file. The
  // NUL is added as a single char because a literal handed over as a pointer ends at its first
  // NUL.
  const QByteArray lines[] = {
      QByteArray("caf\xe9.zip|http://d/1|http://d/k1|1.00|14.12.2007 18:03:11\n"),
      QByteArray("\x93quoted\x94|http://d/2|http://d/k2|2.00|14.12.2007 18:03:12\r\n"),
      QByteArray("nul") + '\0' + "name.zip|http://d/3|http://d/k3|3.00|14.12.2007 18:03:13\r",
      QByteArray("\x80uro.zip|http://d/4|http://d/k4|4,00|14.12.2007 18:03:14\n"),
      QByteArray("last.zip|http://d/5|http://d/k5|5.00|14.12.2007 18:03:15"),
  };
  ASSERT_TRUE(lines[2].contains('\0'));
  const auto file_without = [&](std::initializer_list<int> removed) {
    QByteArray bytes;
    for (int i = 0; i < 5; ++i) {
      if (std::find(removed.begin(), removed.end(), i) == removed.end()) bytes += lines[i];
    }
    return bytes;
  };
  const struct {
    QList<int> rows;
    QByteArray after;
  } cases[] = {
      {{1, 3}, file_without({1, 3})},  {{0}, file_without({0})},
      {{4}, file_without({4})},        {{0, 2, 4}, file_without({0, 2, 4})},
      {{0, 1, 2, 3, 4}, QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rows));
    put_file(path, file_without({}));
    const DeleteResult r = delete_history_lines(path, c.rows);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(file_bytes(path), c.after);
    EXPECT_EQ(r.text.size(), c.after.size());
  }
}

// One rewrite, whatever the number of lines: deleting every second line of
// many leaves exactly the others, and the result names each removed line once.
TEST_F(HistoryActionsTest, DeletingManyLinesAtOnce) {
  QStringList all;
  QList<int> odd;
  for (int i = 0; i < 2000; ++i) {
    all << line(i);
    if (i % 2) odd << i;
  }
  write_lines(all);
  const DeleteResult r = delete_history_lines(path, odd + odd);  // duplicates count once
  EXPECT_TRUE(r.error.isEmpty());
  ASSERT_EQ(r.removed.size(), 1000);
  EXPECT_EQ(r.removed.front(), 1999);
  EXPECT_EQ(r.removed.back(), 1);
  QStringList even;
  for (int i = 0; i < 2000; i += 2) even << line(i);
  EXPECT_EQ(file_bytes(path), text_file_bytes(even));
}

// Five lines are rows 0 to 4. Row 1 could be removed, but row 7 comes up first and ends the work,
// so the file must stay unchanged.
TEST_F(HistoryActionsTest, DeletingPastTheEndStopsWithAnError) {
  write_lines(five());
  // Highest first: 7 is not there, so nothing is removed.
  const DeleteResult r = delete_history_lines(path, {1, 7});
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(r.removed.isEmpty());
  EXPECT_EQ(file_bytes(path), text_file_bytes(five()));
}

// The size limit holds for a whole process, so the deletion runs in a child and the test program
// itself can go on writing files.
TEST_F(HistoryActionsTest, ALineWhoseRewriteFailsIsNotReportedRemoved) {
  write_lines(five());
  const QByteArray before = file_bytes(path);
  const QString p = path;
  // No new file may grow past a few bytes, so every rewrite fails.
  const int result = run_in_child({.file_size_limit = 10}, [p] {
    const DeleteResult r = delete_history_lines(p, {1, 3});
    // A failed rewrite leaves error empty and shows only in the empty removed list, so callers
    // must check both. The child folds the two conditions into one number.
    return r.removed.isEmpty() && r.error.isEmpty() ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(file_bytes(path), before);
}

TEST_F(HistoryActionsTest, ClearEmptiesTheFile) {
  write_lines(five());
  EXPECT_TRUE(clear_history_file(path));
  EXPECT_EQ(file_bytes(path), QByteArray());
}

}  // namespace

namespace undo {

// Bytes the program would never write itself: a lone CR and a lone LF as
// line breaks, German letters in the system's code page, no final break.
QByteArray odd_history() {
  // Rows 0 to 3 end in CR, LF, CR LF and no break at all, so the cases below remove and restore
  // lines with each kind of ending.
  return QByteArray("f0.zip|http://d/0|http://d/k0|0.00|14.12.2007 18:03:10\r") +
         QString("Grüße_für_Jürgen.zip|http://d/1|http://d/k1|1.00|14.12.2007 18:03:11\n")
             .toLocal8Bit() +
         line(2).toLocal8Bit() + "\r\n" + line(3).toLocal8Bit();
}
// A line ended by a lone CR whose next line is removed and an empty line
// after it: the rewrite gives the CR an LF, so the two stay two lines.
QByteArray cr_before_empty_line() {
  // Taking out row 1 and no more would leave line(0), CR, LF, which reads as one line instead of
  // two. The undo must also take back the added LF.
  return line(0).toLocal8Bit() + "\r" + line(1).toLocal8Bit() + "\n\n";
}

class HistoryUndoTest : public HistoryActionsTest {};

TEST_F(HistoryUndoTest, UndoAfterDeleteOrClearRestoresTheFileByteForByte) {
  const struct {
    const char* name;
    QByteArray bytes;
    QList<int> rows;  // empty: "Clear history"
  } cases[] = {
      {"first and last", odd_history(), {0, 3}},
      {"the line after a lone CR", odd_history(), {1}},
      {"the last line, unended", odd_history(), {3}},
      {"all", odd_history(), {0, 1, 2, 3}},
      {"clear", odd_history(), {}},
      {"a CR given its LF", cr_before_empty_line(), {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray before = c.bytes;
    put_file(path, before);
    HistoryUndo undo;
    if (c.rows.isEmpty()) {
      ASSERT_TRUE(clear_history_file(path, &undo));
      EXPECT_EQ(file_bytes(path), QByteArray());
    } else {
      DeleteResult result = delete_history_lines(path, c.rows);
      ASSERT_EQ(result.removed.size(), c.rows.size()) << result.error.toStdString();
      // Without this check a deletion that changed nothing would let the undo pass as well.
      ASSERT_NE(file_bytes(path), before);
      undo = std::move(result.undo);
    }
    EXPECT_EQ(undo_history_change(path, undo), "");
    EXPECT_EQ(file_bytes(path), before);
  }
}

// Entries written after the deletion stay, after the restored ones; undo steps
// go newest first.
TEST_F(HistoryUndoTest, EntriesAddedSinceStayAndStepsUndoNewestFirst) {
  write_lines(five());
  const QByteArray first = file_bytes(path);
  DeleteResult one = delete_history_lines(path, {1, 3});
  ASSERT_EQ(one.removed.size(), 2);
  ASSERT_EQ(append_history_line(path, line(7)), "");
  const QByteArray second = file_bytes(path);
  HistoryUndo two;
  ASSERT_TRUE(clear_history_file(path, &two));
  ASSERT_EQ(append_history_line(path, line(8)), "");

  // Traced by line numbers: the deletion leaves 0 2 4, then 7 is added; the clearing empties this,
  // then 8 is added. Undoing the clearing gives 0 2 4 7 8, and undoing the deletion gives 0 1 2 3
  // 4 7 8.
  EXPECT_EQ(undo_history_change(path, two), "");
  EXPECT_EQ(file_bytes(path), second + line(8).toLocal8Bit() + "\r\n");
  EXPECT_EQ(undo_history_change(path, one.undo), "");
  EXPECT_EQ(file_bytes(path), first + (line(7) + "\r\n" + line(8) + "\r\n").toLocal8Bit());
}

// A file replaced by a shorter one since the deletion is left as it is.
TEST_F(HistoryUndoTest, AFileReplacedMeanwhileIsLeftAlone) {
  write_lines(five());
  DeleteResult result = delete_history_lines(path, {0});
  ASSERT_EQ(result.removed.size(), 1);
  // The deletion left four lines and now a single other one is there, so the saved step no longer
  // fits. The undo must name the path in its error and write nothing.
  write_lines({line(9)});
  const QString error = undo_history_change(path, result.undo);
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_EQ(file_bytes(path), text_file_bytes({line(9)}));
}

}  // namespace undo
