// The program folder cannot be written (a read-only copy, a protected
// folder): the program says so, uploads still work, and nothing in the folder
// is changed or left half-written.
//
// These tests run as root, whom no permission stops, so the program runs
// under the "nobody" user and group instead.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>

#include "matrix_row.h"
#include "support/wait.h"
#include "text/language.h"

namespace matrix {
namespace {

constexpr int kNobody = 65534;

class ReadOnlyFolderRow : public MatrixRow {
 protected:
  QMap<QString, QByteArray> folder_content() const {
    QMap<QString, QByteArray> out;
    for (const QString& name :
         QDir(app_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      out[name] = read_file(app_dir + "/" + name);
    return out;
  }
};

TEST_F(ReadOnlyFolderRow, TheProgramSaysSoAndUploadsStillWork) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to run the program under another user (as an ordinary user, "
                    "a folder without write permission would do)";
  write_settings("history=1\nqueue=1\naupos=1");
  const QByteArray old_history =
      "old_one.zip|http://old.localhost/d/1|http://old.localhost/delete/1/a|0.01|"
      "14.12.2026 18:03:12\r\n";
  put_file(app_file("history.dat"), old_history);
  const QString file = make_file("row.bin", 5000);
  // Everything is the other user's; the program folder and its files are
  // read-only for everyone.
  QDirIterator it(base.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  ASSERT_EQ(::chown(QFile::encodeName(base.path()).constData(), kNobody, kNobody), 0);
  while (it.hasNext())
    ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0);
  for (const QString& name : QDir(app_dir).entryList(QDir::Files))
    ASSERT_EQ(::chmod(QFile::encodeName(app_dir + "/" + name).constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(app_dir).constData(), 0555), 0);
  const QMap<QString, QByteArray> before = folder_content();

  StartOptions as_nobody;
  as_nobody.uid = kNobody;
  ASSERT_TRUE(start_program({file}, as_nobody));
  apply_english_texts();
  const QString note =
      QString(msg(Msg::AppDirReadOnly)).arg(QDir::toNativeSeparators(app_dir + "/"));
  EXPECT_TRUE(program->wait_for_log(note, 30000)) << program->log_text().toStdString();

  ASSERT_TRUE(wait_for([&] { return stored_uploads().size() == 1; }, 60000))
      << program->log_text().toStdString();
  EXPECT_EQ(stored_uploads(), QStringList{"row.bin"});
  // The history line could not be added; that is said, not hidden.
  EXPECT_TRUE(program->wait_for_log(app_file("history.dat"), 10000))
      << program->log_text().toStdString();
  EXPECT_EQ(folder_content(), before);

  pump_for(1000);
  EXPECT_EQ(calls("upload").size(), 1);
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
  EXPECT_EQ(folder_content(), before);
}

}  // namespace
}  // namespace matrix
