#include <sys/stat.h>

#include <QFileInfo>

#include "history/history_actions.h"
#include "history/history_file.h"
#include "history/history_text.h"
#include "history_test_support.h"

namespace {

const QString entry = QStringLiteral("b.zip|http://d/2|http://d/y|2.00|15.12.2007 09:10:11");
const QByteArray entry_bytes = entry.toUtf8() + "\r\n";
const QByteArray old_line = "a.zip|http://d/1|http://d/x|1.30|14.12.2007 18:03:12";

TEST(SplitTextLines, AcceptsEveryLineEnd) {
  EXPECT_EQ(split_text_lines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(split_text_lines("a\r\n"), QStringList{"a"});
  EXPECT_EQ(split_text_lines("a\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
  EXPECT_EQ(split_text_lines("a"), QStringList{"a"});
  EXPECT_EQ(split_text_lines(""), QStringList{});
}

TEST(HistoryBytes, EndsEveryLineWithCrLf) {
  EXPECT_EQ(text_file_bytes({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n"));
  EXPECT_EQ(text_file_bytes({}), QByteArray());
}

struct AppendCase {
  const char* name;
  QByteArray before;
  QByteArray added;  // what the append must add after the old bytes
};

class AppendTest : public HistoryDirTest, public ::testing::WithParamInterface<AppendCase> {};

// Whatever the file held stays byte for byte in front; a rewrite of the
// lines would change the LF-only and CR-only files.
TEST_P(AppendTest, AddsOnlyTheNewLine) {
  put_file(path, GetParam().before);
  EXPECT_EQ(append_history_line(path, entry), QString());
  EXPECT_EQ(file_bytes(path), GetParam().before + GetParam().added);
  HistoryText read;
  ASSERT_EQ(read_history_text(path, &read), QString());
  ASSERT_GT(read.line_count(), 0);
  EXPECT_EQ(read.line_text(read.line_count() - 1), entry);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppendTest,
    ::testing::Values(AppendCase{"empty", "", entry_bytes},
                      AppendCase{"crlf_lines", old_line + "\r\n", entry_bytes},
                      AppendCase{"lf_lines", old_line + "\n" + old_line + "\n", entry_bytes},
                      AppendCase{"cr_end", old_line + "\r", entry_bytes},
                      AppendCase{"no_final_break", old_line, "\r\n" + entry_bytes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryDirTest, AppendToAMissingFileCreatesItWithTheEntry) {
  EXPECT_EQ(append_history_line(path, entry), QString());
  EXPECT_EQ(file_bytes(path), entry_bytes);
}

TEST_F(HistoryDirTest, AppendToAnUnreadableFileFailsAndLeavesItUntouched) {
  // Write-only for everybody: an append that did not read first would succeed.
  const QByteArray before = old_line + "\r\n";
  put_file(path, before);
  ASSERT_EQ(chmod(dir.path().toLocal8Bit(), 0711), 0);
  ASSERT_EQ(chmod(path.toLocal8Bit(), 0222), 0);
  const QString p = path;
  const int result = run_in_child({.unprivileged = true}, [p] {
    QFile probe(p);
    if (probe.open(QIODevice::ReadOnly)) return 2;  // still readable: the case is not set up
    return append_history_line(p, entry).isEmpty() ? 1 : 0;
  });
  chmod(path.toLocal8Bit(), 0644);
  EXPECT_EQ(result, 0) << "1: the append succeeded, 2: the file was readable";
  EXPECT_EQ(file_bytes(path), before);
}

TEST_F(HistoryDirTest, AppendToAFolderNamedHistoryDatFails) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("history.dat"));
  EXPECT_NE(append_history_line(path, entry), QString());
  EXPECT_TRUE(QFileInfo(path).isDir());
}

// A file-size limit below the file's size lets no write through: a rewrite
// that truncated first would leave the file shorter, an append leaves it be.
// A limit a few bytes above lets half an entry through, which the append
// must take back.
TEST_F(HistoryDirTest, AFailingAppendNeverShortensOrGarblesTheFile) {
  QByteArray before;
  for (int i = 0; i < 50; ++i) before += old_line + "\r\n";
  for (rlim_t limit : {rlim_t(before.size() / 2), rlim_t(before.size() + 5)}) {
    SCOPED_TRACE(limit);
    put_file(path, before);
    const QString p = path;
    const int result = run_in_child({.file_size_limit = limit}, [p] {
      return append_history_line(p, entry).isEmpty() ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "the append should report the failed write";
    EXPECT_EQ(file_bytes(path), before);
  }
}

// A child appends without pause and is killed at some point of its work;
// whatever it managed to add, the old bytes are all still there in front.
TEST_F(HistoryDirTest, KillingAnAppendKeepsTheOldBytes) {
  QByteArray before;
  for (int i = 0; i < 200; ++i) before += old_line + "\r\n";
  put_file(path, before);
  const QString p = path;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (;;) append_history_line(p, entry);
  }
  // Let it add a few entries first; the loop is bounded by size, not time.
  for (int i = 0; i < 1000000 && QFileInfo(path).size() < before.size() + 20 * entry_bytes.size();
       ++i)
    usleep(100);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  const QByteArray after = file_bytes(path);
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(after.left(before.size()), before);
}

TEST_F(HistoryDirTest, WriteHistoryReplacesTheFileWithCrLfLines) {
  put_file(path, "x\ny\n");
  EXPECT_EQ(write_history(path, {"a", "b"}), QString());
  EXPECT_EQ(file_bytes(path), QByteArray("a\r\nb\r\n"));
}

TEST_F(HistoryDirTest, AFailedRewriteKeepsTheOldFile) {
  QByteArray before;
  for (int i = 0; i < 50; ++i) before += old_line + "\r\n";
  put_file(path, before);
  const QString p = path;
  const int result = run_in_child({.file_size_limit = rlim_t(before.size() / 2)}, [p] {
    QStringList lines;
    for (int i = 0; i < 60; ++i) lines << QString::fromLatin1(old_line);
    return write_history(p, lines).isEmpty() ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(file_bytes(path), before);
}

TEST_F(HistoryDirTest, ReadingAMissingFileIsAnError) {
  HistoryText text;
  EXPECT_NE(read_history_text(path, &text), QString());
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HistoryDirTest, EnsureCreatesAnEmptyFileAndKeepsAnExistingOne) {
  EXPECT_TRUE(ensure_history_file(path));
  EXPECT_EQ(file_bytes(path), QByteArray());
  put_file(path, old_line);
  EXPECT_TRUE(ensure_history_file(path));
  EXPECT_EQ(file_bytes(path), old_line);
}

// history.dat that is no regular file is neither read nor written: the
// grid gets no rows and a note names the file; an entry is not added and the
// link stays as it is.
TEST_F(HistoryDirTest, WhatIsNoRegularFileIsNamedAndNeverWritten) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/fifo").constData(), 0600), 0);
  const QString nowhere = dir.path() + "/nowhere";
  for (const QString& target :
       {QString("/dev/zero"), QString("/dev/null"), dir.path() + "/fifo", nowhere}) {
    SCOPED_TRACE(target.toStdString());
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
    QString refused;
    EXPECT_EQ(load_history_text(path, &refused).line_count(), 0);
    EXPECT_TRUE(refused.contains(path)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(msg(Msg::FileNotRegular))) << refused.toStdString();
    EXPECT_NE(append_history_line(path, entry), QString());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    EXPECT_EQ(QFileInfo::exists(target), target != nowhere);  // a link to nothing makes nothing
  }
  // A regular file gives no note.
  QFile::remove(path);
  put_file(path, old_line);
  QString refused = "x";
  EXPECT_EQ(load_history_text(path, &refused).line_count(), 1);
  EXPECT_EQ(refused, QString());
}

}  // namespace
