// Four uploads at once when the program is killed without warning: the
// saved queue holds every file not yet recorded, so after the restart each
// file is stored at least once and recorded exactly once, with a link that
// gives its bytes; only the files in flight at the kill may be stored twice.
#include <QDir>
#include <QFileInfo>
#include <QMap>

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
  // Each file stored whole at least once (`in_flight` ones may be stored
  // twice), and history.dat has one line for each whose link gives its bytes.
  void expect_each_recorded_once(const QStringList& paths, const QStringList& in_flight) {
    QMap<QString, QByteArray> sha_of;
    for (const QString& p : paths) sha_of[QFileInfo(p).fileName()] = sha256_hex(read_file(p));
    QMap<QString, int> stored;
    for (const QJsonObject& r : calls("upload")) {
      if (!r.value("complete").toBool() || r.value("status").toInt() != 200) continue;
      const QString name = r.value("file_name").toString();
      stored[name] += 1;
      EXPECT_EQ(r.value("file_sha256").toString().toLatin1(), sha_of.value(name)) << name.toStdString();
    }
    for (const QString& p : paths) {
      const QString name = QFileInfo(p).fileName();
      EXPECT_GE(stored.value(name), 1) << name.toStdString();
      EXPECT_LE(stored.value(name), in_flight.contains(p) ? 2 : 1) << name.toStdString();
    }
    QMap<QString, int> lines_of, once;
    for (const QString& name : sha_of.keys()) once[name] = 1;
    for (const QString& line : history_lines()) {
      const QString name = line.section('|', 0, 0);
      lines_of[name] += 1;
      EXPECT_EQ(sha256_hex(vx::test::http_get(line.section('|', 1, 1))), sha_of.value(name))
          << "the history's link of " << name.toStdString() << " gives other bytes";
    }
    EXPECT_EQ(lines_of, once);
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

  // The next four uploads crawl at 10 KB/s: the kill finds them in flight together.
  service.fault("upload", "slow", "rate=10000", 4);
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
  expect_each_recorded_once(first + later, later.mid(0, 4));
  for (const QString& f : first) EXPECT_EQ(tries_of(QFileInfo(f).fileName()), 1) << f.toStdString();
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

}  // namespace
}  // namespace matrix
