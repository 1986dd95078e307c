// How responsive the program stays while it packs: a 200 MB file is packed
// by the real 7-Zip (100 MB volumes, level 1) through the pack run, while a
// 1 ms timer on the main thread notes how long each turn of the event loop
// took. Prints the longest stall, the 99th percentile of the gaps and the
// time the packing took, and the same figures for an idle event loop over
// ten seconds before, so that what a busy machine does to any program can be
// told from what the packing does.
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

#include "archive/pack_queue.h"
#include "archive/pack_run.h"
#include "text/language.h"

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

  PackQueue rows;
  PackQueue::Cells cells;
  cells[PACK_FILENAME] = "big.bin";
  cells[PACK_PATH] = source;
  rows.append_row(cells);
  PackRun run(&rows);
  PackDefaults defaults;  // level 1, volumes of 100 MB
  defaults.volume_mb = 100;
  QStringList produced;
  PackRun::Hooks hooks;
  hooks.intake = [&](const QStringList& files) { produced << files; };
  run.set_hooks(hooks);

  std::vector<qint64> gaps;
  qint64 longest_at = 0;
  QElapsedTimer clock, total;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 gap = clock.restart();
    if (gaps.empty() || gap > *std::max_element(gaps.begin(), gaps.end()))
      longest_at = total.elapsed();
    gaps.push_back(gap);
  });
  const auto report = [&](const char* what) {
    std::vector<qint64> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const qint64 longest = sorted.empty() ? 0 : sorted.back();
    const qint64 p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    std::printf("%s: longest stall %lld ms (at %.1f s), 99th percentile %lld ms, %zu turns\n", what,
                static_cast<long long>(longest), longest_at / 1000.0, static_cast<long long>(p99),
                sorted.size());
  };

  // An idle loop first: the machine's own share of the stalls.
  QTimer::singleShot(0, [&] {
    total.start();
    clock.start();
    tick.start();
  });
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);
  app.exec();
  tick.stop();
  report("idle event loop, 10 s");

  gaps.clear();
  longest_at = 0;
  QObject::connect(&run, &PackRun::finished, &app, &QCoreApplication::quit);
  QTimer::singleShot(0, [&] {
    total.restart();
    clock.restart();
    tick.start();
    run.start(archiver, defaults);
  });
  app.exec();
  const qint64 elapsed = total.elapsed();
  tick.stop();
  std::printf("packed 200 MB into %lld volume(s) in %.1f s (%s)\n",
              static_cast<long long>(produced.size()), elapsed / 1000.0,
              qPrintable(rows.cell(0, PACK_STATUS)));
  report("while packing (goal: under 50 ms)");
  return produced.size() >= 2 ? 0 : 1;
}
