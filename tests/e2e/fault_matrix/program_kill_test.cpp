// The program killed without warning (SIGKILL: no handler runs, nothing is
// saved on the way out) and started again in the same program folder against
// the same service: ~queue.tmp alone carries the queue across. Every queued
// file is uploaded exactly once over both runs; only the file in flight at
// the kill may go a second time, and a run that had ended sends nothing again.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <functional>

#include "matrix_row.h"
#include "support/program_binary.h"
#include "support/wait.h"

namespace matrix {
namespace {

// The program with a saved queue and automatic upload.
constexpr const char* kSavedQueue = "history=1\nqueue=1\naupos=1";

class KillRow : public MatrixRow {
 protected:
  bool upload_began() {
    return !QDir(service.root() + "/incoming").entryList(QDir::Files).isEmpty();
  }
  // Every upload request for `name`, finished or cut off.
  int tries_of(const QString& name) {
    int n = 0;
    for (const QJsonObject& r : calls("upload")) n += r.value("file_name").toString() == name;
    return n;
  }
};

TEST_F(KillRow, KilledMidRunEveryQueuedFileGoesUpOnceAfterTheRestart) {
  write_settings(kSavedQueue);
  const QStringList files = {make_file("one.bin", 2000000), make_file("two.bin", 3000),
                             make_file("three.bin", 3001), make_file("four.bin", 3002)};
  // The first file crawls up at 20 KB/s: the kill finds it in flight.
  service.fault("upload", "slow", "rate=20000");
  ASSERT_TRUE(start_program());
  ASSERT_EQ(program->hand_over(files[0]), 0);
  ASSERT_TRUE(wait_for([&] { return upload_began(); }, 60000)) << "the first upload did not begin";
  for (int i = 1; i < files.size(); ++i) ASSERT_EQ(program->hand_over(files[i]), 0);
  // A second copy's answer comes once its file is in the saved queue: the
  // kill follows at once, and all four are there, the one in flight first.
  EXPECT_EQ(saved_queue(), files);
  ASSERT_TRUE(stored_uploads().isEmpty());
  ASSERT_TRUE(program->kill_now());
  EXPECT_TRUE(history_lines().isEmpty());

  ASSERT_TRUE(start_program());
  // The run ends by itself; nothing unfinished is left in the saved queue.
  EXPECT_TRUE(wait_for([&] { return !saved_queue_exists(); }, 90000))
      << saved_queue().join('\n').toStdString() << "\n"
      << program->log_text().toStdString();
  wait_for([&] { return history_lines().size() >= files.size(); }, 10000);
  expect_each_stored_once(files);
  // Only the file in flight was sent a second time (the service records
  // the cut-off try only when it gives up on it).
  for (const char* name : {"two.bin", "three.bin", "four.bin"})
    EXPECT_EQ(tries_of(name), 1) << name;
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

// Killed the moment the last file's history line is there: the run is over,
// and the next start must find nothing to send, whichever way finished rows
// leave the queue. The run takes files from the saved queue and a hand-over.
struct QueueMode {
  const char* name;
  const char* file_on_top;  // "1": a finished row leaves the queue
};

void PrintTo(const QueueMode& m, std::ostream* os) { *os << m.name; }

class KilledAfterARunRow : public KillRow, public ::testing::WithParamInterface<QueueMode> {};

TEST_P(KilledAfterARunRow, NothingIsSentAgainAtTheNextStart) {
  write_settings(kSavedQueue, {}, QString("fileontop=") + GetParam().file_on_top);
  const QStringList files = {make_file("a.bin", 40000), make_file("b.bin", 40001),
                             make_file("c.bin", 40002)};
  put_file(app_file("~queue.tmp"), (files.mid(0, 2).join("\r\n") + "\r\n").toLocal8Bit());
  ASSERT_TRUE(start_program());
  ASSERT_EQ(program->hand_over(files[2]), 0);
  ASSERT_TRUE(wait_for([&] { return history_lines().size() >= files.size(); }, 60000))
      << program->log_text().toStdString();
  ASSERT_TRUE(program->kill_now());
  EXPECT_FALSE(saved_queue_exists()) << saved_queue().join('\n').toStdString();
  expect_each_stored_once(files);
  const qsizetype uploads = calls("upload").size(), infos = calls("info").size();

  ASSERT_TRUE(start_program());
  // The start-up's server-information reply is what starts a restored
  // queue; give it time to come and to start whatever it would start (the
  // worker's first step would be a server-information request of its own).
  ASSERT_TRUE(wait_for([&] { return calls("info").size() > infos; }, 30000))
      << program->log_text().toStdString();
  pump_for(5000);
  EXPECT_EQ(calls("upload").size(), uploads);
  EXPECT_EQ(calls("info").size(), infos + 1);
  expect_each_stored_once(files);
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledAfterARunRow,
                         ::testing::Values(QueueMode{"finished_rows_stay", "0"},
                                           QueueMode{"finished_rows_leave", "1"}),
                         [](const ::testing::TestParamInfo<QueueMode>& info) {
                           return info.param.name;
                         });

// Killed while the start-up restore is taking the saved lines back (each
// line goes through the intake with a short wait around it, so a long saved
// queue takes seconds) and a second copy has just handed a file over: no
// saved line and not that file may be lost.
TEST_F(KillRow, KilledDuringTheStartUpRestoreNoSavedLineIsLost) {
  write_settings(kSavedQueue);
  QStringList saved;
  for (int i = 0; i < 200; ++i)
    saved << make_file(QString("saved%1.bin").arg(i, 3, 10, QChar('0')), 500 + i);
  put_file(app_file("~queue.tmp"), (saved.join("\r\n") + "\r\n").toLocal8Bit());
  const FileStamp before = FileStamp::of(app_file("~queue.tmp"));
  const QString handed = make_file("handed.bin", 7000);

  // The run may start while the restore still takes lines back: the first
  // upload stalls, so the kill finds it in flight and nothing is up yet.
  service.fault("upload", "stall", "after=100&seconds=300");
  ASSERT_TRUE(start_program());
  // The first line taken back rewrites the file: the restore is under way.
  ASSERT_TRUE(wait_for([&] { return before.replaced(app_file("~queue.tmp")); }, 60000))
      << program->log_text().toStdString();
  ASSERT_EQ(program->hand_over(handed), 0);
  ASSERT_TRUE(program->kill_now());
  ASSERT_TRUE(stored_uploads().isEmpty());

  // Every saved line is still there, in its order, and the handed-over file
  // beside them.
  QStringList lines = saved_queue();
  EXPECT_EQ(lines.count(handed), 1) << lines.join('\n').toStdString();
  lines.removeAll(handed);
  EXPECT_EQ(lines, saved);

  ASSERT_TRUE(start_program());
  // The file goes when the last row has finished.
  EXPECT_TRUE(wait_for([&] { return !saved_queue_exists(); }, 300000))
      << saved_queue().size() << " lines left\n"
      << program->log_text().toStdString();
  wait_for([&] { return history_lines().size() >= saved.size() + 1; }, 10000);
  expect_each_stored_once(saved + QStringList{handed});
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

// A folder of thousands of tiny files handed over at once and killed in the
// middle of the run, long after the saved queue was last written whole: the
// finished files are then known from the journal beside it. After the
// restart every file is stored exactly once, but for the one in flight at
// the kill, which may go a second time.
TEST_F(KillRow, KilledMidRunThroughAFolderOfThousandsEachFileIsStoredOnce) {
  constexpr int kFiles = 3000;
  write_settings(kSavedQueue);
  ASSERT_TRUE(QDir().mkpath(files_dir + "/folder"));
  QSet<QString> all;
  QHash<QByteArray, QString> name_of;  // the service keeps a file's bytes only
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QString("tiny%1.bin").arg(i, 4, 10, QChar('0'));
    const QString path = make_file("folder/" + name, 12 + i % 7);
    all.insert(name);
    name_of.insert(read_file(path), name);
  }
  ASSERT_EQ(name_of.size(), kFiles) << "two files with the same bytes";
  const auto names_of = [](const QStringList& paths) {
    QSet<QString> names;
    for (const QString& p : paths) names.insert(QFileInfo(p).fileName());
    return names;
  };
  const auto history_names = [&] {
    QMap<QString, int> n;
    for (const QString& line : history_lines()) n[line.section('|', 0, 0)] += 1;
    return n;
  };
  // How often the service stored each file (its record of calls is too
  // short for thousands).
  const auto stored = [&] {
    QMap<QString, int> n;
    const QDir kept(service.root() + "/files");
    for (const QString& f : kept.entryList(QDir::Files))
      n[name_of.value(read_file(kept.filePath(f)), "<other bytes>")] += 1;
    return n;
  };
  // Slow polls: thousands of lines are not read every few ms.
  const auto wait_slowly = [](const std::function<bool()>& cond, int ms) {
    QDeadlineTimer deadline(ms);
    while (!cond()) {
      if (deadline.hasExpired()) return false;
      pump_for(250);
    }
    return true;
  };
  // The folder as the program's argument: a second copy handing it over
  // would wait for the whole intake.
  ASSERT_TRUE(start_program({files_dir + "/folder"}));
  // Every file queued (saved or sent already), and half of them sent.
  ASSERT_TRUE(wait_slowly(
      [&] {
        // The saved queue first: a file leaves it only after its history
        // line is written, so one that finishes between the two reads is
        // in the second.
        QSet<QString> known = names_of(saved_queue());
        const QMap<QString, int> sent = history_names();
        for (auto it = sent.keyBegin(); it != sent.keyEnd(); ++it) known.insert(*it);
        return known == all && sent.size() >= kFiles / 2;
      },
      400000))
      << history_lines().size() << " of " << kFiles << " sent\n"
      << program->log_text().toStdString();
  ASSERT_TRUE(program->kill_now());

  // Nothing stored is in the saved queue and nothing else is missing from
  // it, but for the file in flight, which may be both.
  const QSet<QString> saved = names_of(saved_queue());
  QMap<QString, int> times = stored();
  const QSet<QString> stored_names(times.keyBegin(), times.keyEnd());
  EXPECT_LE(QSet<QString>(saved).intersect(stored_names).size(), 1);
  EXPECT_EQ(QSet<QString>(saved).unite(stored_names), all);
  EXPECT_GT(saved.size(), 0);

  ASSERT_TRUE(start_program());
  EXPECT_TRUE(wait_slowly([&] { return !saved_queue_exists(); }, 400000))
      << saved_queue().size() << " lines left\n"
      << program->log_text().toStdString();
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
  times = stored();
  QStringList twice;
  for (auto it = times.cbegin(); it != times.cend(); ++it) {
    EXPECT_TRUE(all.contains(it.key())) << it.key().toStdString();
    EXPECT_LE(it.value(), 2) << it.key().toStdString();
    if (it.value() == 2) twice << it.key();
  }
  EXPECT_EQ(times.size(), kFiles);
  EXPECT_LE(twice.size(), 1) << twice.join(", ").toStdString();
  const QMap<QString, int> lines = history_names();
  EXPECT_EQ(lines.size(), kFiles);
  for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
    if (!twice.contains(it.key())) {
      EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }
  }
}

// A second copy hands a big folder over, and the running copy is killed
// while it takes the folder in, some of its files uploaded already. The
// sender, which got no answer, would become the program and hand the whole
// folder in again: the uploaded files with it. A handed-over file the
// program took is never taken again: not in the saved queue that the next
// program finds, whichever copy that is.
TEST_F(KillRow, KilledWhileTakingAHandedFolderNoUploadedFileIsQueuedAgain) {
  constexpr int kFiles = 20000;
  write_settings(kSavedQueue);
  ASSERT_TRUE(QDir().mkpath(files_dir + "/folder"));
  QSet<QString> all;
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QString("h%1.bin").arg(i, 5, 10, QChar('0'));
    make_file("folder/" + name, 10 + i % 5);
    all.insert(name);
  }
  const auto names_of = [](const QStringList& paths) {
    QSet<QString> names;
    for (const QString& p : paths) names.insert(QFileInfo(p).fileName());
    return names;
  };
  const auto history_names = [&] {
    QStringList names;
    for (const QString& line : history_lines()) names << line.section('|', 0, 0);
    return names;
  };

  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until_settled());
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(program_binary(), {files_dir + "/folder"});
  ASSERT_TRUE(second.waitForStarted(20000));
  // Killed once a few files are up: the folder's intake is far from through.
  ASSERT_TRUE(wait_for([&] { return history_lines().size() >= 3; }, 120000))
      << program->log_text().toStdString();
  ASSERT_TRUE(program->kill_now());
  const QStringList sent = history_names();

  // Answered before the kill, the sender has ended, and the next start
  // finds the rest in the saved queue; without an answer it is the program
  // now.
  const bool answered = second.waitForFinished(20000);
  if (answered) {
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(start_program());
  }
  // Every file is known again (uploaded, or in the saved queue), then the
  // saved queue is read once more after the intake's last write.
  const auto known = [&] {
    QSet<QString> names = names_of(saved_queue());
    for (const QString& n : history_names()) names.insert(n);
    return names == all;
  };
  bool complete = false;
  for (QDeadlineTimer deadline(300000); !complete && !deadline.hasExpired(); pump_for(250))
    complete = known();
  pump_for(2000);
  const QSet<QString> saved = names_of(saved_queue());
  if (!answered) {
    second.terminate();
    second.waitForFinished(30000);
  } else {
    EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
  }
  ASSERT_TRUE(complete) << saved.size() << " saved, " << history_lines().size() << " sent";
  // Only the file whose upload ended with the kill (its history line
  // written, its saved line not yet gone) may be queued again.
  QStringList again;
  for (const QString& name : sent)
    if (saved.contains(name)) again << name;
  EXPECT_LE(again.size(), 1) << sent.size() << " uploaded before the kill, queued again: "
                             << again.join(", ").toStdString();
  // Nor did any go up twice so far, but for that one.
  QMap<QString, int> times;
  for (const QString& name : history_names()) times[name] += 1;
  QStringList twice;
  for (auto it = times.cbegin(); it != times.cend(); ++it)
    if (it.value() > 1) twice << it.key() + " x" + QString::number(it.value());
  EXPECT_LE(twice.size(), 1) << twice.join(", ").toStdString();
  if (!twice.isEmpty()) {
    EXPECT_TRUE(twice[0].endsWith(" x2")) << twice[0].toStdString();
  }
}

}  // namespace
}  // namespace matrix
