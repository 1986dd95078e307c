// Times the History tab on large histories and prints the figures.
//
//   history-bench                 every action on 100,000 entries
//   history-bench --load N        N entries in a fresh process: load_history
//                                 to a painted window, with the peak memory,
//                                 then searches and column orders on them
//
// Every action on 100,000 entries runs a few times (the median is shown);
// wall time and the process's CPU time are printed, since the machine may
// be busy with other work. Peak memory is the kernel's high-water mark of the
// resident set (VmHWM) of this process.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "files/app_dir.h"
#include "history/history_actions.h"
#include "history/history_entry.h"
#include "history/history_file.h"
#include "history/history_model.h"
#include "history/history_view.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/number_format.h"
#include "ui/history_page.h"
#include "ui/line_box.h"

namespace {

// Written in pieces, so the file's size does not count in the peak memory.
void make_history(const QString& path, int entries) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
  const QString stamp = history_stamp(QDateTime(QDate(2007, 12, 14), QTime(18, 3, 12)));
  QStringList lines;
  for (int i = 0; i < entries; ++i) {
    lines << history_entry_line(
        QStringLiteral("/data/uploads/holiday photos %1.zip").arg(i),
        QStringLiteral("http://download.vondrix.example/files/%1/holiday_photos_%1.zip").arg(i),
        QStringLiteral("http://vondrix.example/delete.php?id=%1&key=9f8e7d6c5b4a").arg(i),
        format_fixed(1331.2 * (i % 97 + 1) / 1024, 2), stamp);
    if (lines.size() == 10000 || i + 1 == entries) {
      if (f.write(text_file_bytes(lines)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
      }
      lines.clear();
    }
  }
}

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A field of /proc/self/status in MB.
double status_mb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ')[0].toDouble() / 1024;
  }
  return -1;
}

// The highest VmHWM read so far: reset_peak() starts the kernel's count anew.
double highest_mb = 0;

double peak_mb() {
  highest_mb = std::max(highest_mb, status_mb("VmHWM:"));
  return highest_mb;
}

// Starts a new high-water mark of the resident set (VmHWM), so the next
// reading is the peak of what follows.
void reset_peak() {
  peak_mb();
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Figure {
  double wall_ms, cpu_ms;
};

// Median of `runs` calls (by wall time); `prepare` runs before each, untimed.
Figure measure(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<Figure> figures;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer timer;
    const double cpu_before = cpu_ms();
    timer.start();
    work();
    figures.push_back({double(timer.nsecsElapsed()) / 1e6, cpu_ms() - cpu_before});
  }
  std::sort(figures.begin(), figures.end(),
            [](const Figure& a, const Figure& b) { return a.wall_ms < b.wall_ms; });
  return figures[figures.size() / 2];
}

void print(const char* what, const Figure& f, const char* goal) {
  std::printf("  %-44s %9.1f ms wall %9.1f ms CPU   (goal: %s)\n", what, f.wall_ms, f.cpu_ms, goal);
  std::fflush(stdout);
}

void select_all(HistoryPage& page) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(page.grid(), &press);
}

void trigger(HistoryPage& page, const char* action) { page.findChild<QAction*>(action)->trigger(); }

// The page as the program shows it, in a window that gets painted.
void show(HistoryPage& page) {
  page.resize(900, 700);
  page.show();
  QApplication::processEvents();
}

// load_history, then the events that paint the grid: the window answers.
void load_and_paint(HistoryPage& page) {
  page.load_history();
  QApplication::processEvents();
  page.grid()->viewport()->repaint();
}

// A search or an order of the grid, from the call that starts it: when the
// first screen of rows is painted, when the view is complete, and the longest
// time the window's event loop was kept from its events meanwhile (the call
// itself included).
struct ViewFigure {
  double first_screen_ms = -1, done_ms = -1, longest_gap_ms = 0, peak_mb = 0;
  int rows = 0;
};

ViewFigure time_view(HistoryPage& page, const std::function<void()>& start) {
  QApplication::processEvents();
  reset_peak();
  constexpr int screen = 25;
  ViewFigure f;
  QElapsedTimer timer;
  timer.start();
  const auto now = [&] { return double(timer.nsecsElapsed()) / 1e6; };
  start();
  double previous = now();
  f.longest_gap_ms = previous;
  for (;;) {
    const bool busy = page.model()->busy();
    if (f.first_screen_ms < 0 && (page.model()->rowCount() >= screen || !busy)) {
      page.grid()->viewport()->repaint();
      f.first_screen_ms = now();
    }
    if (!busy) break;
    if (now() > 120000) return f;
    QApplication::processEvents();
    const double at = now();
    f.longest_gap_ms = std::max(f.longest_gap_ms, at - previous);
    previous = at;
  }
  f.done_ms = now();
  f.rows = page.model()->rowCount();
  f.peak_mb = status_mb("VmHWM:");
  peak_mb();
  return f;
}

void print_view(const char* what, const ViewFigure& f, const char* goal) {
  std::printf("  %-44s first screen %7.1f ms, complete %7.1f ms (%d rows), longest stall %5.1f ms,"
              " peak memory %.0f MB   (goal: %s)\n",
              what, f.first_screen_ms, f.done_ms, f.rows, f.longest_gap_ms, f.peak_mb, goal);
  std::fflush(stdout);
}

int bench_100k(const QString& path) {
  constexpr int entries = 100000;
  constexpr int runs = 5;
  make_history(path, entries);
  std::printf("== %d entries (history.dat %.1f MB), median of %d runs\n", entries,
              QFile(path).size() / 1e6, runs);
  Settings settings;
  settings.general.history = true;
  HistoryPage page(settings);
  show(page);
  const auto nothing = [] {};
  const auto fresh = [&] {
    make_history(path, entries);
    page.load_history();
    page.links_box()->clear();
  };

  print("load_history, window painted", measure(runs, nothing, [&] { load_and_paint(page); }),
        "under 1000 ms");
  if (page.model()->rowCount() != entries) return 1;

  print("select all + Read Selected",
        measure(
            runs, [&] { page.links_box()->clear(); },
            [&] {
              select_all(page);
              trigger(page, "read_selected_action");
              QApplication::processEvents();
            }),
        "under 1000 ms");
  if (page.links_box()->lines().size() != entries * 6) return 1;

  print("Read All",
        measure(
            runs, [&] { page.links_box()->clear(); },
            [&] {
              trigger(page, "read_all_action");
              QApplication::processEvents();
            }),
        "under 1000 ms");

  // The box holds 600,000 lines from Read All; one click adds one block.
  page.grid()->selectRow(entries / 2);
  print("Details click after Read All",
        measure(runs, nothing,
                [&] {
                  page.details_click(HistoryModel::col_details);
                  QApplication::processEvents();
                }),
        "under 50 ms");

  print("append_history (grid follows the file)",
        measure(runs, nothing,
                [&] {
                  page.record({"/data/new upload.zip", "new upload.zip", 1363149, "http://d/n", "http://d/m", QDateTime::currentDateTime()});
                }),
        "under 1000 ms");

  print("select all + Delete key (one rewrite)",
        measure(runs, fresh,
                [&] {
                  select_all(page);
                  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                                   Qt::NoButton, Qt::NoModifier);
                  QApplication::sendEvent(page.grid()->viewport(), &move);
                  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                  QApplication::sendEvent(page.grid(), &del);
                  QApplication::processEvents();
                }),
        "under 1000 ms");
  if (page.model()->rowCount() != 0 || QFile(path).size() != 0) return 1;

  // Every second row: 50,000 ranges in the selection, 50,000 lines cut out.
  print("Delete Selected of every second row",
        measure(
            runs,
            [&] {
              fresh();
              QItemSelection selection;
              for (int r = 0; r < entries; r += 2)
                selection.select(page.model()->index(r, 0),
                                 page.model()->index(r, HistoryModel::column_count - 1));
              page.grid()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            },
            [&] {
              trigger(page, "delete_entries_action");
              QApplication::processEvents();
            }),
        "under 1000 ms");
  if (page.model()->rowCount() != entries / 2) return 1;
  return 0;
}

int bench_load(const QString& path, int entries) {
  make_history(path, entries);
  Settings settings;
  settings.general.history = true;
  HistoryPage page(settings);
  show(page);
  const double before_mb = status_mb("VmRSS:");
  std::printf("== %d entries (history.dat %.1f MB), one run in a fresh process\n", entries,
              QFile(path).size() / 1e6);
  print("load_history, window painted",
        measure(
            1, [] {}, [&] { load_and_paint(page); }),
        "under 2000 ms");
  std::printf(
      "  peak memory %.0f MB (the process before loading: %.0f MB)   (goal: under 300 MB)\n",
      status_mb("VmHWM:"), before_mb);
  if (page.model()->rowCount() != entries) return 1;
  page.grid()->selectRow(entries / 2);
  print("Details click",
        measure(
            1, [] {},
            [&] {
              page.details_click(HistoryModel::col_details);
              QApplication::processEvents();
            }),
        "-");
  print(
      "append_history (grid follows the file)",
      measure(
          1, [] {},
          [&] { page.record({"/data/new upload.zip", "new upload.zip", 1363149, "http://d/n", "http://d/m", QDateTime::currentDateTime()}); }),
      "-");
  std::printf("  peak memory after these %.0f MB\n", status_mb("VmHWM:"));
  const double loaded_mb = status_mb("VmHWM:");

  // Searches as typed into the field, each keystroke a new search.
  QLineEdit* search = page.search_field();
  print_view("search \"photos 7\" (many entries)",
             time_view(page, [&] { search->setText(QStringLiteral("photos 7")); }),
             "first screen under 100 ms, no stall over 50 ms");
  print_view("then \"photos 77\" (a keystroke more)",
             time_view(page, [&] { search->setText(QStringLiteral("photos 77")); }),
             "first screen under 100 ms, no stall over 50 ms");
  print_view("search \"photos_999998\" (one entry, at the end)",
             time_view(page, [&] { search->setText(QStringLiteral("photos_999998")); }),
             "no stall over 50 ms");
  if (page.model()->rowCount() != (entries > 999998 ? 1 : 0)) return 1;
  print_view("Esc (the whole history again)", time_view(page, [&] { search->clear(); }),
             "no stall over 50 ms");
  if (page.model()->rowCount() != entries + 1) return 1;
  const struct {
    const char* what;
    int column;
    Qt::SortOrder order;
  } orders[] = {
      {"order by name", HistoryModel::col_filename, Qt::AscendingOrder},
      {"order by name, reversed", HistoryModel::col_filename, Qt::DescendingOrder},
      {"order by size", HistoryModel::col_size, Qt::AscendingOrder},
      {"order by date", HistoryModel::col_date, Qt::AscendingOrder},
  };
  for (const auto& o : orders) {
    print_view(o.what, time_view(page, [&] { page.model()->sort(o.column, o.order); }),
               "complete under 1000 ms, no stall over 50 ms");
    if (page.model()->rowCount() != entries + 1) return 1;
  }
  print_view("search \"photos 7\" in the order by date",
             time_view(page, [&] { search->setText(QStringLiteral("photos 7")); }),
             "first screen under 100 ms, no stall over 50 ms");
  std::printf("  peak memory after searches and orders %.0f MB (after the load: %.0f MB)"
              "   (goal: at most 1.5 times the load's)\n",
              peak_mb(), loaded_mb);
  // The ordering alone, on this thread: its CPU time tells the work from the
  // waiting on a busy machine.
  const struct {
    const char* what;
    HistoryOrder order;
  } jobs[] = {{"ordering job by name", HistoryOrder::name},
              {"ordering job by size", HistoryOrder::size},
              {"ordering job by date", HistoryOrder::date}};
  for (const auto& j : jobs) {
    const std::atomic<bool> no_stop{false};
    std::vector<int> lines;
    print(j.what, measure(1, [] {}, [&] {
            lines = ordered_lines(page.model()->text(), page.model()->entry_count(), j.order,
                                  no_stop);
          }),
          "-");
    if (int(lines.size()) != entries + 1) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  apply_english_texts();
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  app_dir = dir.path() + u'/';
  const QStringList args = app.arguments();
  const int result = args.size() == 3 && args[1] == "--load"
                         ? bench_load(history_path(), args[2].toInt())
                         : bench_100k(history_path());
  if (result != 0)
    std::fprintf(stderr, "history-bench: a result was not what the action should give\n");
  return result;
}
