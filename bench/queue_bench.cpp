// Times handing a folder of 1,000 files to the intake with the saved queue on:
// how long the whole hand-over takes, how many times ~queue.tmp is written
// meanwhile, the main thread's longest stall, and what one write of the
// 1,000-line file costs (what a write per added file would pay 1,000 times).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/intake.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {
constexpr int files = 1000;
constexpr int write_runs = 21;
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  apply_english_texts();
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  app_dir = dir.path() + u'/';
  Settings settings;
  settings.general.save_queue = true;
  settings.general.auto_upload = false;
  settings.general.autozip_at = 100;
  const QString folder = dir.path() + "/folder of photos";
  QDir().mkpath(folder);
  for (int i = 0; i < files; ++i) {
    QFile f(folder + QString("/holiday photo %1.jpg").arg(i, 4, 10, QChar('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write("jpeg") != 4) return 1;
  }
  Dialogs::install(std::make_unique<ScriptedDialogs>());
  MainWindow window(settings);
  Intake intake(&window, settings);
  QueueSaver* saver = window.run()->queue_saver();

  // The main thread's longest stall while the folder is taken in: the largest
  // gap between two runs of a 1 ms timer.
  QElapsedTimer since_tick;
  qint64 longest_stall = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_stall = std::max(longest_stall, since_tick.elapsed());
    since_tick.restart();
  });
  since_tick.start();
  ticker.start();

  const int writes_before = saver->writes();
  QElapsedTimer t;
  t.start();
  intake.intake_path(folder);
  const double intake_ms = double(t.nsecsElapsed()) / 1e6;
  const int writes_during = saver->writes() - writes_before;
  t.restart();
  while (saver->timer()->isActive()) app.processEvents(QEventLoop::AllEvents, 5);
  const double settle_ms = double(t.nsecsElapsed()) / 1e6;
  ticker.stop();
  const int writes_after = saver->writes() - writes_before - writes_during;
  const QStringList saved = QueueSaver::saved_lines();

  std::vector<double> ms;
  for (int i = 0; i < write_runs; ++i) {
    t.restart();
    window.run()->save_queue();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());

  std::printf("files handed over as one folder:        %d (queued %d, saved %lld lines)\n", files,
              window.queue()->row_count(), static_cast<long long>(saved.size()));
  std::printf("intake of the folder:                   %9.1f ms\n", intake_ms);
  std::printf("~queue.tmp writes during the intake:    %d, plus %d after it (within %.0f ms)\n",
              writes_during, writes_after, settle_ms);
  std::printf("main thread longest stall:              %lld ms\n",
              static_cast<long long>(longest_stall));
  std::printf("one write of the %d-line file:        %9.2f ms (median of %d)\n", files,
              ms[ms.size() / 2], write_runs);
  Dialogs::install(nullptr);
  return saved.size() == files ? 0 : 1;
}
