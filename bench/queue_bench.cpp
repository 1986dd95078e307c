// Times handing a folder of 1,000 files to the intake with the saved queue on:
// how long the whole hand-over takes, how many times ~queue.tmp is written
// meanwhile, the main thread's longest stall, and what one write of the
// 1,000-line file costs (what a write per added file would pay 1,000 times).
// Then Ctrl+A and Delete on the queue grid of 20,000, 50,000 and 100,000
// rows: how long the window thread is held (the time should grow with the
// rows, not with their square, and stay under 100 ms at 100,000).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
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
#include "ui/grid_view.h"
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

  // Select all and Delete, as the keys reach the grid of the window shown.
  window.show();
  GridView* grid = window.findChild<GridView*>();
  if (!grid) return 1;
  bool deleted_all = true;
  for (const int rows : {20000, 50000, 100000}) {
    window.queue()->clear();
    QVector<QueueRow> many;
    many.reserve(rows);
    for (int i = 0; i < rows; ++i) {
      const QString name = QString("holiday photo %1.jpg").arg(i, 6, 10, QChar('0'));
      many << QueueRow{folder + "/" + name, name, 4, 0, {}};
    }
    window.queue()->append_rows(many);
    grid->setFocus();
    while (saver->timer()->isActive() || saver->rewriting())
      app.processEvents(QEventLoop::AllEvents, 5);
    app.processEvents();
    const auto press = [&](int key, Qt::KeyboardModifiers mods) {
      QKeyEvent down(QEvent::KeyPress, key, mods);
      QApplication::sendEvent(grid, &down);
    };
    press(Qt::Key_A, Qt::ControlModifier);
    app.processEvents();
    t.restart();
    press(Qt::Key_Delete, Qt::NoModifier);
    const double delete_ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    app.processEvents();
    const double repaint_ms = double(t.nsecsElapsed()) / 1e6;
    deleted_all = deleted_all && window.queue()->row_count() == 0;
    std::printf("select all and Delete, %6d rows:      %9.1f ms, then %.1f ms of events\n", rows,
                delete_ms, repaint_ms);
  }
  Dialogs::install(nullptr);
  return saved.size() == files && deleted_all ? 0 : 1;
}
