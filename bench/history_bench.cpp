// Times the history on a large file: load_history of a history.dat with
// 100,000 entries (the file part alone and with the History tab's grid), and
// one append_history to that file and to a file of 10 entries. Prints the
// measured times; every case runs a few times and the median is shown.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "history/history_actions.h"
#include "history/history_entry.h"
#include "history/history_file.h"
#include "history/history_model.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/number_format.h"
#include "ui/history_page.h"

namespace {

constexpr int load_runs = 5;
constexpr int append_runs = 21;

void make_history(const QString& path, int entries) {
  QStringList lines;
  lines.reserve(entries);
  const QString stamp = history_stamp(QDateTime(QDate(2007, 12, 14), QTime(18, 3, 12)));
  for (int i = 0; i < entries; ++i) {
    lines << history_entry_line(
        QStringLiteral("/data/uploads/holiday photos %1.zip").arg(i),
        QStringLiteral("http://download.vondrix.example/files/%1/holiday_photos_%1.zip").arg(i),
        QStringLiteral("http://vondrix.example/delete.php?id=%1&key=9f8e7d6c5b4a").arg(i),
        format_fixed(1331.2 * (i % 97 + 1) / 1024, 2), stamp);
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text_file_bytes(lines)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
}

// Median milliseconds of `runs` calls; `prepare` runs before each, untimed.
double median_ms(int runs, const std::function<void()>& prepare,
                 const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer timer;
    timer.start();
    work();
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  apply_english_texts();
  cfg_history = "1";
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  app_dir = dir.path() + u'/';
  const QString path = history_path();

  HistoryPage page;
  const auto fill = [&](int entries) { return [&, entries] { make_history(path, entries); }; };
  const auto nothing = [] {};
  int rows = 0;

  make_history(path, 100000);
  std::printf("history.dat with 100,000 entries: %.1f MB\n", QFile(path).size() / 1e6);
  std::printf("runs per case: %d for loads, %d for appends (median shown)\n", load_runs,
              append_runs);

  double ms = median_ms(load_runs, nothing, [&] { rows = int(load_history_rows(path).size()); });
  std::printf("load_history_rows, 100,000 entries (file only): %9.2f ms  (%d rows)\n", ms, rows);

  ms = median_ms(load_runs, nothing, [&] { page.load_history(); });
  std::printf("HistoryPage::load_history, 100,000 entries:     %9.2f ms  (%d rows)\n", ms,
              page.model()->rowCount());

  for (int entries : {100000, 10}) {
    // The file is written once; each run then adds one line to it, as a
    // finished upload does (rewriting 18 MB before every run would measure
    // the page cache's write-back instead of the append).
    fill(entries)();
    ms = median_ms(append_runs, nothing, [&] {
      append_history_entry(path, true, "/data/new upload.zip", "http://d/n", "http://d/m", "1.30");
    });
    std::printf("append_history_entry to %6d entries (file only): %9.3f ms\n", entries, ms);
    // The page as the program has it: loaded once, then one append per
    // finished upload (the grid is brought up to date with the file each time).
    fill(entries)();
    page.load_history();
    ms = median_ms(append_runs, nothing, [&] {
      page.append_history("/data/new upload.zip", "http://d/n", "http://d/m", "1.30");
    });
    std::printf("HistoryPage::append_history to %6d entries (grid updated): %9.2f ms  (%d rows)\n",
                entries, ms, page.model()->rowCount());
  }
  return 0;
}
