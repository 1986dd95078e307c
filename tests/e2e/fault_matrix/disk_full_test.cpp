// A full disk, made by the program's file-size limit (RLIMIT_FSIZE), while it
// writes each of its files: the old content stays as it was, nothing
// half-written is left, the failure is named in the debug memo (and the log
// beside it), and the program goes on and works once there is room again.
#include <QDir>
#include <QFile>

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

class DiskFullRow : public MatrixRow {
 protected:
  QStringList names_in(const QString& dir) const {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  // Files in `dir` that were not there before: a half-written copy left
  // behind. (history.dat may come into being with the first finished upload.)
  QStringList new_names(const QString& dir, const QStringList& before) const {
    QStringList added;
    for (const QString& n : names_in(dir))
      if (!before.contains(n) && n != "history.dat") added << n;
    return added;
  }
};

// Files the program adds to: the failed addition leaves the old bytes, the
// next one (with room again) adds exactly its own line after them.
struct AddedToFile {
  const char* name;
  const char* general;  // [general] lines
  bool in_program_folder;
  const char* file_name;
  bool links_option;  // named by "-links:" at the start
  const char* old_content;
};

void PrintTo(const AddedToFile& c, std::ostream* os) { *os << c.name; }

class AddedToFileRow : public DiskFullRow, public ::testing::WithParamInterface<AddedToFile> {};

TEST_P(AddedToFileRow, AFullDiskKeepsTheOldContentAndIsReported) {
  const AddedToFile& c = GetParam();
  const QString dir = c.in_program_folder ? app_dir : files_dir;
  const QString path = dir + "/" + c.file_name;
  const QByteArray old = c.old_content;
  put_file(path, old);
  write_settings(c.general);
  const QString first = make_file("first.bin", 5000);
  const QString second = make_file("second.bin", 6000);
  ASSERT_TRUE(start_program(c.links_option ? QStringList{"-links:" + path} : QStringList{}));
  ASSERT_TRUE(wait_until_settled());
  const QStringList names_before = names_in(dir);

  // Room for a few bytes more than the file holds: the addition is cut short.
  ASSERT_TRUE(program->set_file_size_limit(old.size() + 7));
  ASSERT_EQ(program->hand_over(first), 0);
  const auto failure = program->wait_for_log(path, 60000);
  ASSERT_TRUE(failure) << program->log_text().toStdString();
  EXPECT_TRUE(stored_uploads().contains("first.bin"));
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(new_names(dir, names_before), QStringList());
  ASSERT_TRUE(program->running()) << program->how_it_ended().toStdString();

  // Room again: the next upload adds its line after the old content.
  ASSERT_TRUE(program->set_file_size_limit(-1));
  ASSERT_EQ(program->hand_over(second), 0);
  ASSERT_TRUE(wait_for([&] { return read_file(path) != old; }, 60000))
      << program->log_text().toStdString();
  const QByteArray now = read_file(path);
  ASSERT_TRUE(now.startsWith(old)) << now.toStdString();
  const QByteArray added = now.mid(old.size());
  EXPECT_EQ(added.count("\r\n"), 1) << added.toStdString();
  EXPECT_TRUE(added.endsWith("\r\n")) << added.toStdString();
  EXPECT_TRUE(added.contains("http://127.0.0.1:")) << added.toStdString();
  EXPECT_EQ(stored_uploads(), (QStringList{"first.bin", "second.bin"}));
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddedToFileRow,
    ::testing::Values(
        AddedToFile{"history_dat", "history=1\nqueue=0\naupos=1", true, "history.dat", false,
                    "old_one.zip|http://old.localhost/d/1|http://old.localhost/delete/1/a|0.01|"
                    "14.12.2026 18:03:12\r\n"
                    "old_two.zip|http://old.localhost/d/2|http://old.localhost/delete/2/b|0.02|"
                    "14.12.2026 18:04:12\r\n"},
        AddedToFile{"links_file", "history=0\nqueue=0\naupos=1", false, "links.txt", true,
                    "http://old.localhost/d/1\r\nhttp://old.localhost/d/2\r\n"}),
    [](const ::testing::TestParamInfo<AddedToFile>& info) { return info.param.name; });

// settings.ini is written during the start (the archiver search and the
// language choice issue change codes); the limit is in force from the first
// instruction, below the file's size.
TEST_F(DiskFullRow, SettingsIniKeepsItsOldContentAndTheStartGoesOn) {
  write_settings("history=1\nqueue=0\naupos=1", "language=german");
  const QString path = app_file("settings.ini");
  const QByteArray old = read_file(path);
  // Room for the program's lock file (about 100 bytes), not for settings.ini.
  ASSERT_GT(old.size(), 160);
  StartOptions limited;
  limited.file_size_limit = 128;
  ASSERT_TRUE(start_program({}, limited));
  const auto failure = program->wait_for_log("settings.ini", 30000);
  ASSERT_TRUE(failure) << program->log_text().toStdString();
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(new_names(app_dir, {"settings.ini"}), QStringList());
  ASSERT_TRUE(program->running()) << program->how_it_ended().toStdString();

  ASSERT_TRUE(program->set_file_size_limit(-1));
  ASSERT_EQ(program->hand_over(make_file("after.bin", 5000)), 0);
  ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }, 60000))
      << program->log_text().toStdString();
  EXPECT_EQ(stored_uploads(), QStringList{"after.bin"});
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

// ~queue.tmp holds the first file while it goes up; two more are added and
// the queue is saved again with no room left.
TEST_F(DiskFullRow, TheSavedQueueKeepsItsOldContentAndTheRunGoesOn) {
  write_settings("history=0\nqueue=1\naupos=1");
  const QString path = app_file("~queue.tmp");
  // Long enough on the way that the checks below see it still going up on a
  // busy machine (once every row is done the saved queue is removed).
  const QString first = make_file("first.bin", 2000000);
  const QString second = make_file("second.bin", 5000);
  const QString third = make_file("third.bin", 6000);
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until_settled());
  service.fault("upload", "slow", "rate=50000");  // forty seconds on the way
  ASSERT_EQ(program->hand_over(first), 0);
  const QByteArray old = (first + "\r\n").toLocal8Bit();
  ASSERT_TRUE(wait_for([&] { return read_file(path) == old; }, 20000))
      << read_file(path).toStdString();
  const QStringList names_before = names_in(app_dir);

  ASSERT_TRUE(program->set_file_size_limit(10));
  ASSERT_EQ(program->hand_over(second), 0);
  ASSERT_EQ(program->hand_over(third), 0);
  const auto failure = program->wait_for_log("~queue.tmp", 60000);
  ASSERT_TRUE(failure) << program->log_text().toStdString();
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(new_names(app_dir, names_before), QStringList());
  ASSERT_TRUE(program->running()) << program->how_it_ended().toStdString();

  ASSERT_TRUE(program->set_file_size_limit(-1));
  ASSERT_TRUE(wait_for([&] { return stored_uploads().size() == 3; }, 60000))
      << program->log_text().toStdString();
  EXPECT_EQ(stored_uploads(), (QStringList{"first.bin", "second.bin", "third.bin"}));
  // Every row went up: nothing is kept for the next start. The service has
  // the last file before the program has its answer, so the program is given
  // the time to finish that row before it is closed.
  EXPECT_TRUE(wait_for([&] { return !QFile::exists(path); }, 60000))
      << program->log_text().toStdString();
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace matrix
