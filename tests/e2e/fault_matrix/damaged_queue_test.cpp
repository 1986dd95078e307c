// A saved queue damaged on disk (a zero-filled block after a power cut, bytes
// that were never the program's): the program starts all the same, refuses
// the broken lines and uploads every file its good lines name.
#include <QDir>

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

class DamagedQueueRow : public MatrixRow {};

// A line with NUL bytes reads, to the system, as the name before them: an
// existing file, or a folder that would be taken again and again below
// itself. Neither may hold the program up nor take the good lines with it.
TEST_F(DamagedQueueRow, LinesWithNulBytesAreRefusedAndTheOthersGoUp) {
  write_settings("history=1\nqueue=1\naupos=1");
  ASSERT_TRUE(QDir().mkpath(files_dir + "/folder"));
  const QString inside = make_file("folder/inside.bin", 3000);
  const QString first = make_file("first.bin", 2000);
  const QString last = make_file("last.bin", 2001);
  QByteArray saved = first.toLocal8Bit() + "\r\n";
  saved += first.toLocal8Bit() + QByteArray("\0.txt\r\n", 7);
  saved += (files_dir + "/folder/").toLocal8Bit() + QByteArray("\0\0\0\r\n", 5);
  saved += last.toLocal8Bit() + "\r\n";
  put_file(app_file("~queue.tmp"), saved);

  ASSERT_TRUE(start_program());
  EXPECT_TRUE(wait_for([&] { return !saved_queue_exists(); }, 90000))
      << saved_queue().join('\n').toStdString() << "\n"
      << program->log_text().toStdString();
  wait_for([&] { return history_lines().size() >= 2; }, 10000);
  expect_each_stored_once({first, last});
  EXPECT_FALSE(stored_uploads().contains("inside.bin"));
  // Still running, and it ends as asked.
  EXPECT_TRUE(program->running());
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
  // Nothing was said about a name the program could not pass on.
  EXPECT_FALSE(program->log_text().contains("Broken filename")) << program->log_text().toStdString();
}

}  // namespace
}  // namespace matrix
