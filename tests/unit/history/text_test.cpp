#include <sys/stat.h>

#include <QBuffer>

#include "files/text_file.h"
#include "history/history_text.h"
#include "history_test_support.h"

namespace {

QList<QByteArray> lines_of(const HistoryText& text) {
  QList<QByteArray> lines;
  for (qsizetype i = 0; i < text.line_count(); ++i) lines << text.line(i);
  return lines;
}

struct LinesCase {
  const char* name;
  QByteArray bytes;
  QList<QByteArray> lines;
};

// The index finds the lines the program's line reader finds in the decoded text.
TEST(HistoryTextTest, FindsTheLinesOfEveryLineEnd) {
  const LinesCase cases[] = {
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"final_break_adds_no_line", "a\r\n", {"a"}},
      {"empty_lines", "a\n\r\nb\r\n", {"a", "", "b"}},
      {"cr_then_crlf", "a\r\r\nb", {"a", "", "b"}},
      {"no_break", "a", {"a"}},
      {"empty", "", {}},
      {"only_breaks", "\r\n\n\r", {"", "", ""}},
      {"latin1_and_nul", QByteArray("caf\xe9\0x\n\x80", 8), {QByteArray("caf\xe9\0x", 6), "\x80"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryText text(c.bytes);
    EXPECT_EQ(lines_of(text), c.lines);
    QStringList decoded;
    for (qsizetype i = 0; i < text.line_count(); ++i) decoded << text.line_text(i);
    EXPECT_EQ(decoded, split_text_lines(QString::fromLocal8Bit(c.bytes)));
  }
}

TEST(HistoryTextTest, LastLineEnded) {
  EXPECT_TRUE(HistoryText("").last_line_ended());
  EXPECT_TRUE(HistoryText("a\n").last_line_ended());
  EXPECT_TRUE(HistoryText("a\r").last_line_ended());
  EXPECT_FALSE(HistoryText("a\nb").last_line_ended());
}

TEST(HistoryTextTest, AppendAddsLinesAfterAnEndedText) {
  HistoryText text("a\r\n");
  EXPECT_TRUE(text.append("b\nc\n"));
  EXPECT_EQ(lines_of(text), (QList<QByteArray>{"a", "b", "c"}));
  // A CR at the end and an LF at the start are one line end, as on disk.
  HistoryText cr("a\r");
  EXPECT_TRUE(cr.append("\nb\r\n"));
  EXPECT_EQ(lines_of(cr), (QList<QByteArray>{"a", "b"}));
  HistoryText open("a");
  EXPECT_FALSE(open.append("b\n"));
  EXPECT_EQ(open.size(), 1);
}

// A history appended to for a long run keeps its new bytes in pieces of a
// megabyte: lines and cuts that fall across two pieces read as written.
TEST(HistoryTextTest, AppendedLinesReadBackWhereverThePiecesEnd) {
  HistoryText text("first\n");
  QByteArray all = "first\n";
  QList<QByteArray> lines = {"first"};
  for (int i = 0; i < 40; ++i) {
    // Lines of 60,00x bytes: the piece ends fall inside lines.
    QByteArray line(60000, char('a' + i % 26));
    line += QByteArray::number(i);
    ASSERT_TRUE(text.append(line + "\r\n"));
    all += line + "\r\n";
    lines << line;
  }
  EXPECT_EQ(text.size(), all.size());
  EXPECT_EQ(lines_of(text), lines);
  EXPECT_EQ(text.without_lines({}), all);
  EXPECT_EQ(text.without_lines({3, 17, 18}), HistoryText(all).without_lines({3, 17, 18}));
}

struct CutCase {
  const char* name;
  QByteArray bytes;
  QList<int> rows;
  QByteArray after;
};

TEST(HistoryTextTest, WithoutLinesCutsEachLineWithItsOwnBreak) {
  const CutCase cases[] = {
      {"middle", "a\r\nb\nc\r", {1}, "a\r\nc\r"},
      {"first_and_last", "a\nb\nc", {0, 2}, "b\n"},
      {"last_without_break", "a\nb", {1}, "a\n"},
      {"all", "a\nb\n", {0, 1}, ""},
      {"none", "a\nb", {}, "a\nb"},
      {"bytes_kept", QByteArray("\xe9\0\n\x93x\x94\r\nz", 9), {1}, QByteArray("\xe9\0\nz", 4)},
      // A lone CR meeting the LF of an empty line would turn into one CR LF
      // and swallow that line; it gets its LF.
      {"lone_cr_meets_lf", "a\rb\n\nc\n", {1}, "a\r\n\nc\n"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryText text(c.bytes);
    const QByteArray after = text.without_lines(c.rows);
    EXPECT_EQ(after, c.after);
    // What is left reads as the kept lines.
    QList<QByteArray> kept = lines_of(text);
    for (auto it = c.rows.crbegin(); it != c.rows.crend(); ++it) kept.removeAt(*it);
    EXPECT_EQ(lines_of(HistoryText(after)), kept);
  }
}

// One line read on its own is the line the index finds, for every kind of
// line end, and a CR LF that falls across two pieces of the read is one
// line end.
TEST_F(HistoryDirTest, ReadHistoryLineFindsTheLineTheIndexFinds) {
  const QByteArray long_line((1 << 20) - 1, 'x');
  const QByteArray files[] = {
      "a\r\nb\nc\rd",
      QByteArray("\xe9\0\n\n\r\nlast", 9),
      "a\r",
      "",
      long_line + "\r\nnext\r\n",
      long_line + "x\rafter\nend",
  };
  for (const QByteArray& bytes : files) {
    SCOPED_TRACE(bytes.left(20).toStdString());
    put_file(path, bytes);
    const HistoryText text(bytes);
    for (qsizetype i = 0; i < text.line_count(); ++i) {
      QByteArray line;
      qsizetype count = -1;
      EXPECT_EQ(read_history_line(path, i, &line, &count), QString());
      EXPECT_EQ(line, text.line(i));
    }
    QByteArray line;
    qsizetype count = -1;
    EXPECT_NE(read_history_line(path, text.line_count(), &line, &count), QString());
    EXPECT_EQ(count, text.line_count());
  }
  QByteArray line;
  qsizetype count = -1;
  EXPECT_NE(read_history_line(dir.path() + "/missing", 0, &line, &count), QString());
}

TEST_F(HistoryDirTest, ReadHistoryTextReadsTheBytesOrSaysWhyNot) {
  HistoryText text;
  EXPECT_NE(read_history_text(path, &text), QString());
  const QByteArray entry = "a.zip|d|x|1|14.12.2007 18:03:12\r\n";
  put_file(path, entry + QByteArray("x\xe9\r\ny", 5));
  EXPECT_EQ(read_history_text(path, &text), QString());
  EXPECT_EQ(lines_of(text), (QList<QByteArray>{entry.chopped(2), "x\xe9"}));
}

// The file is read in pieces, and only up to the first line with too few
// fields (the last row the grid shows): a file of line breaks, or one long
// line, needs no index of the rest. What is read is what the whole bytes give.
TEST_F(HistoryDirTest, AFileIsIndexedUpToItsFirstShortLine) {
  QByteArray entries;
  // More than one piece of the read, with a CR LF across a piece's end.
  for (int i = 0; entries.size() < (3 << 20); ++i)
    entries += QByteArray("file") + QByteArray::number(i) + ".zip|d|x|1|14.12.2007 18:03:12\r\n";
  const QByteArray short_line = "short line\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    bool to_end;
  } cases[] = {
      {"whole", entries, true},
      {"short_then_more", entries + short_line + entries, false},
      {"breaks_only", QByteArray(1 << 20, '\n'), false},
      {"one_long_line", entries + QByteArray(3 << 20, '\0') + "\r\n" + entries, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(path, c.bytes);
    HistoryText read;
    ASSERT_EQ(read_history_text(path, &read), QString());
    const HistoryText whole(c.bytes);
    EXPECT_EQ(read.indexed_to_end(), c.to_end);
    EXPECT_EQ(read.whole_lines(), whole.whole_lines());
    EXPECT_EQ(read.has_short_line(), whole.has_short_line());
    EXPECT_EQ(read.line_count(), c.to_end ? whole.line_count() : whole.whole_lines() + 1);
    EXPECT_EQ(read.size(), qint64(c.bytes.size()));
    for (qsizetype i = 0; i < read.line_count(); i += 997) EXPECT_EQ(read.line(i), whole.line(i));
    const qsizetype last = read.line_count() - 1;
    EXPECT_EQ(read.line(last), whole.line(last));
    EXPECT_LE(read.line(last).size(), HistoryText::max_line_bytes);
    // Deleting lines copies the rest, read or not, as the whole bytes do.
    const QList<int> rows = {0, int(last / 2), int(last)};
    QByteArray written;
    {
      QBuffer out(&written);
      out.open(QIODevice::WriteOnly);
      ASSERT_TRUE(read.write_without_lines(rows, &out));
    }
    EXPECT_TRUE(written == whole.without_lines(rows));
  }
}

// What is no regular file is not read: a device never ends, a pipe without
// a writer would block.
TEST_F(HistoryDirTest, OnlyARegularFileIsRead) {
  QFile::remove(path);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/fifo").constData(), 0600), 0);
  for (const QString& target : {QString("/dev/zero"), dir.path() + "/fifo", dir.path()}) {
    SCOPED_TRACE(target.toStdString());
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
    HistoryText text;
    FileUse use = FileUse::Usable;
    EXPECT_NE(read_history_text(path, &text, &use), QString());
    EXPECT_EQ(use, FileUse::NotAFile);
    EXPECT_EQ(text.line_count(), 0);
    QByteArray line;
    qsizetype count = 0;
    EXPECT_NE(read_history_line(path, 0, &line, &count), QString());
  }
}

}  // namespace
