// A queued file replaced by a named pipe before its turn: the program must
// not open the pipe and wait for a writer that never comes. The file leaves
// the queue named with its reason, the run goes on with the next file, and
// the window goes on answering (here: a termination signal ends it at once).
#include <sys/stat.h>

#include <QFile>

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

class SwappedFileRow : public MatrixRow {};

TEST_F(SwappedFileRow, APipeInTheQueuedFilesPlaceLeavesTheQueueAndTheRunGoesOn) {
  write_settings("history=1\nqueue=1\naupos=1");
  const QString first = make_file("first.bin", 1000000);
  const QString second = make_file("second.bin", 5000);
  const QString third = make_file("third.bin", 6000);
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until_settled());
  // Twenty seconds for the first file: the swap comes while it goes up, even
  // on a busy machine.
  service.fault("upload", "slow", "rate=50000");
  ASSERT_EQ(program->hand_over(first), 0);
  ASSERT_EQ(program->hand_over(second), 0);
  ASSERT_EQ(program->hand_over(third), 0);
  ASSERT_TRUE(stored_uploads().isEmpty()) << "the first file went up before the swap";
  ASSERT_TRUE(QFile::remove(second));
  ASSERT_EQ(::mkfifo(QFile::encodeName(second).constData(), 0600), 0);

  const auto refused =
      program->wait_for_log("second.bin was taken out of the queue: it is not a regular file", 60000);
  ASSERT_TRUE(refused) << program->log_text().toStdString();
  ASSERT_TRUE(wait_for([&] { return stored_uploads().size() == 2; }, 60000))
      << program->log_text().toStdString();
  EXPECT_EQ(stored_uploads(), (QStringList{"first.bin", "third.bin"}));
  // The service has the file a moment before the program has its answer.
  EXPECT_TRUE(wait_for([&] { return saved_queue().isEmpty(); }, 30000))
      << saved_queue().join(' ').toStdString();
  EXPECT_EQ(program->stop(10000), 0) << program->how_it_ended().toStdString();
  EXPECT_TRUE(saved_queue().isEmpty()) << saved_queue().join(' ').toStdString();
}

}  // namespace
}  // namespace matrix
