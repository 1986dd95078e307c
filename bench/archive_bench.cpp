// How responsive the program stays while it packs: a 200 MB file is packed
// by the real 7-Zip (100 MB volumes, level 1) through the pack run, while a
// 1 ms timer on the main thread notes how long each turn of the event loop
// took. Prints the longest stall, the 99th percentile of the gaps and the
// time the packing took.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "archive/compress_settings.h"
#include "archive/pack_queue.h"
#include "archive/pack_run.h"
#include "settings/globals.h"
#include "settings/language.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString archiver = QStandardPaths::findExecutable("7zz");
  if (archiver.isEmpty()) {
    std::fprintf(stderr, "7zz not found (./dev deps installs 7zip)\n");
    return 1;
  }
  QTemporaryDir dir;
  const QString source = dir.filePath("big.bin");
  {
    // Random bytes, so the archiver really works on every megabyte.
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(1);
    for (int mb = 0; mb < 200; ++mb) {
      gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      f.write(block);
    }
  }
  apply_english_texts();
  run_split = "100";
  default_level = "1";

  PackQueue rows;
  PackQueue::Cells cells;
  cells[PACK_FILENAME] = "big.bin";
  cells[PACK_PATH] = source;
  rows.append_row(cells);
  PackRun run(&rows);
  QStringList produced;
  PackRun::Hooks hooks;
  hooks.intake = [&](const QString& p) { produced << p; };
  run.set_hooks(hooks);

  std::vector<qint64> gaps;
  QElapsedTimer clock, total;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] { gaps.push_back(clock.restart()); });
  QObject::connect(&run, &PackRun::finished, &app, &QCoreApplication::quit);
  QTimer::singleShot(0, [&] {
    total.start();
    clock.start();
    tick.start();
    run.start(archiver);
  });
  app.exec();
  const qint64 elapsed = total.elapsed();
  tick.stop();

  std::sort(gaps.begin(), gaps.end());
  const qint64 longest = gaps.empty() ? 0 : gaps.back();
  const qint64 p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
  std::printf("packed 200 MB into %lld volume(s) in %.1f s (%s)\n",
              static_cast<long long>(produced.size()), elapsed / 1000.0,
              qPrintable(rows.cell(0, PACK_STATUS)));
  std::printf(
      "main thread: longest stall %lld ms (goal: under 50 ms), 99th percentile %lld ms, "
      "%zu timer turns\n",
      static_cast<long long>(longest), static_cast<long long>(p99), gaps.size());
  return produced.size() == 2 ? 0 : 1;
}
