// Four uploads at once when the program is killed without warning: the
// saved queue holds every file not yet recorded, so after the restart each
// file is stored and recorded exactly once; only the four in flight were
// sent a second time, and no link of a finished file is lost.
#include <QDir>

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

class KilledWithFourInFlight : public MatrixRow {
 protected:
  int uploads_in_flight() const {
    return QDir(service.root() + "/incoming").entryList(QDir::Files).size();
  }
  int tries_of(const QString& name) {
    int n = 0;
    for (const QJsonObject& r : calls("upload")) n += r.value("file_name").toString() == name;
    return n;
  }
};

TEST_F(KilledWithFourInFlight, EveryFileIsRecordedOnceAfterTheRestart) {
  write_settings("history=1\nqueue=1\naupos=1", {}, "simultaneous=4");
  const QStringList first = {make_file("early0.bin", 3000), make_file("early1.bin", 3001)};
  QStringList later;
  for (int i = 0; i < 6; ++i) later << make_file(QString("late%1.bin").arg(i), 300000 + i);
  ASSERT_TRUE(start_program());
  for (const QString& f : first) ASSERT_EQ(program->hand_over(f), 0);
  ASSERT_TRUE(wait_for([&] { return history_lines().size() == 2; }, 60000))
      << program->log_text().toStdString();

  // The next four uploads crawl at 20 KB/s: the kill finds them in flight together.
  service.fault("upload", "slow", "rate=20000", 4);
  for (const QString& f : later) ASSERT_EQ(program->hand_over(f), 0);
  ASSERT_TRUE(wait_for([&] { return uploads_in_flight() == 4; }, 60000))
      << program->log_text().toStdString();
  ASSERT_TRUE(program->kill_now());
  EXPECT_EQ(history_lines().size(), 2);
  EXPECT_EQ(saved_queue(), later);

  ASSERT_TRUE(start_program());
  EXPECT_TRUE(wait_for([&] { return !saved_queue_exists(); }, 120000))
      << saved_queue().join('\n').toStdString() << "\n"
      << program->log_text().toStdString();
  wait_for([&] { return history_lines().size() >= first.size() + later.size(); }, 10000);
  expect_each_stored_once(first + later);
  for (const QString& f : first) EXPECT_EQ(tries_of(QFileInfo(f).fileName()), 1) << f.toStdString();
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

}  // namespace
}  // namespace matrix
