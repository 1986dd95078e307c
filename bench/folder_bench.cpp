// A folder of many tiny files handed over by a second copy, then uploaded to
// the local reference service, as a user would do it with the program's own
// window (offscreen), its intake and its hand-over socket. For each size:
//   - how long the second copy waits for its answer (and the CPU time the
//     program spent meanwhile: a busy machine stretches the wait), and
//     whether every row is in the queue by then;
//   - the window's longest stall while the rows come in and during the run;
//   - the memory of the program with every row queued;
//   - the bytes the program writes to disk over the run (/proc/self/io), and
//     the size of the list of the queue's files at the start of the run;
//   - the CPU time per file: the whole program, and what is left beside the
//     upload threads (which make the two requests).
//
// Usage: folder-bench [files ...] [--run N]   (default 1000 10000)
// --run N uploads at most N files of each folder (all by default).
// VX_BENCH_SAVE_QUEUE=0 leaves the saved queue off, VX_BENCH_HISTORY=0 the
// history, to tell their costs from the rest.
// A second copy is this program started with --hand-over.
// To profile one phase: VX_BENCH_PERF_FIFO names the control fifo of
// `perf record --control fifo:...`, VX_BENCH_PERF_PHASE says which phase
// ("intake" or "run") it records. VX_BENCH_STALLS=N prints every gap longer
// than N ms, with the rows in the queue at its end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/command_line.h"
#include "app/program_window.h"
#include "app/single_instance.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "files/app_dir.h"
#include "platform/thread_cpu.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/<file> ("write_bytes:", "VmRSS:"), as a number.
qint64 proc_field(const char* file, const QByteArray& key) {
  QFile f(QString("/proc/self/") + file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
  return -1;
}

// The longest gap between two turns of the main thread's event loop, seen
// by a timer of 5 ms (an upper bound: a gap includes up to one interval).
// A shorter tick would add its own wake-ups to the CPU per file. Beside the
// gap in wall time it keeps the most CPU the window thread spent within one
// gap: on a busy machine a gap also holds the time the thread waited for a
// core, which is the machine's, not the program's.
class StallMeter {
 public:
  StallMeter() {
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(5);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const qint64 gap = clock_.restart();
      longest_ = std::max(longest_, gap);
      if (report_over_ > 0 && gap > report_over_)
        std::fprintf(stderr, "gap of %lld ms at %lld ms (monotonic %.3f s), %d rows\n",
                     static_cast<long long>(gap), static_cast<long long>(since_.elapsed()),
                     double(clock_.msecsSinceReference()) / 1000, rows_ ? rows_() : -1);
      const double cpu = thread_cpu_seconds();
      busiest_ = std::max(busiest_, cpu - cpu_);
      cpu_ = cpu;
    });
  }
  // Where the gaps longer than `ms` are printed, and what counts the rows.
  void report(int ms, std::function<int()> rows) {
    report_over_ = ms;
    rows_ = std::move(rows);
  }
  void start() {
    since_.start();
    longest_ = 0;
    busiest_ = 0;
    cpu_ = thread_cpu_seconds();
    clock_.start();
    tick_.start();
  }
  qint64 stop() {
    tick_.stop();
    return longest_;
  }
  // The most CPU time the window thread used between two ticks, in ms.
  qint64 busiest_ms() const { return std::llround(busiest_ * 1000); }

 private:
  QTimer tick_;
  QElapsedTimer clock_, since_;
  int report_over_ = 0;
  std::function<int()> rows_;
  qint64 longest_ = 0;
  double cpu_ = 0, busiest_ = 0;
};

// Runs the event loop until `done` holds or `ms` pass; false on the time-out.
// It sleeps between events (a loop that only polls would count its own
// spinning as the program's CPU); a timer wakes it to look at `done`.
bool run_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

QString sibling_binary(const QString& name) {
  const QString env = qEnvironmentVariable("VX_BIN_DIR");
  return (env.isEmpty() ? QCoreApplication::applicationDirPath() : env) + "/" + name;
}

// Switches the profiler on or off for the phase named in VX_BENCH_PERF_PHASE.
void profile(const char* phase, bool on) {
  const QString fifo = qEnvironmentVariable("VX_BENCH_PERF_FIFO");
  if (fifo.isEmpty() || qEnvironmentVariable("VX_BENCH_PERF_PHASE") != phase) return;
  QFile ctl(fifo);
  if (ctl.open(QIODevice::WriteOnly)) ctl.write(on ? "enable\n" : "disable\n");
}

struct Figures {
  int files = 0, queued = 0, uploaded = 0;
  double hand_over_s = 0, hand_over_cpu_s = 0;
  qint64 intake_stall_ms = 0, run_stall_ms = 0;
  qint64 intake_busy_ms = 0, run_busy_ms = 0;
  double rss_mb = 0;
  qint64 written = 0, handed = 0, list_bytes = 0, saver_bytes = 0;
  int list_writes = 0;
  double cpu_ms_per_file = 0, beside_ms_per_file = 0, window_ms_per_file = 0;
  bool ok = false;
};

// `dir` is the caller's: removing many files takes long on some disks, and
// the figures are printed before it.
Figures one_folder(int files, int run_files, const QString& port, const QTemporaryDir& dir) {
  Figures r;
  r.files = files;
  const QString folder = dir.path() + "/folder";
  QDir().mkpath(folder);
  for (int i = 0; i < files; ++i) {
    QFile f(folder + QString("/piece %1.bin").arg(i, 6, 10, QChar('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write("0123456789") != 10) return r;
    f.close();
    // Read since it was written, as the files of a folder a user hands over
    // usually are: else the system notes the first read of each file
    // (relatime) in its details, which write_bytes would count as the
    // program's own writing.
    struct stat st {};
    const QByteArray name = QFile::encodeName(f.fileName());
    if (::stat(name.constData(), &st) == 0) {
      timespec times[2] = {st.st_mtim, st.st_mtim};
      times[0].tv_sec += 1;
      ::utimensat(AT_FDCWD, name.constData(), times, 0);
    }
  }
  // The folder is on the disk before the program sees it, as a user's folder
  // is: otherwise the system writes its files back during the run, and every
  // append of the program to a file whose details share a block with them
  // counts once more in write_bytes.
  if (const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
      fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }

  apply_english_texts();
  app_dir = dir.path() + "/";
  ProgramWindow program(30000);
  Settings& settings = program.settings;
  settings.service.site = "127.0.0.1:" + port;
  settings.service.download = "127.0.0.1:" + port;
  settings.service.upload_host = "up{server}{carrier}.localhost:" + port;
  // VX_BENCH_SAVE_QUEUE=0 leaves the saved queue off, to tell its cost from the rest.
  settings.general.save_queue = Flag::from_text(qEnvironmentVariable("VX_BENCH_SAVE_QUEUE", "1"));
  settings.general.history = Flag::from_text(qEnvironmentVariable("VX_BENCH_HISTORY", "1"));
  settings.general.auto_upload = false;
  settings.upload.file_on_top = false;
  settings.upload.max_rate = 0;
  settings.general.autozip_at = 100;

  program.window.show();
  SingleInstance guard(dir.path());
  if (!guard.acquire() || !program.take_hand_overs(guard)) return r;
  UploadQueue* queue = program.window.queue();
  RunControl* run = program.window.run();
  run_until([] { return false; }, 200);  // the window is up and painted

  // The second copy hands the folder over and waits for the answer.
  StallMeter stalls;
  stalls.report(qEnvironmentVariableIntValue("VX_BENCH_STALLS"),
                [queue] { return queue->row_count(); });
  QProcess second;
  second.setProgram(QCoreApplication::applicationFilePath());
  second.setArguments({"--hand-over", dir.path(), folder});
  QElapsedTimer t;
  stalls.start();
  const double intake_cpu0 = cpu_seconds();
  t.start();
  profile("intake", true);
  second.start();
  const bool answered = run_until([&] { return second.state() == QProcess::NotRunning; }, 600000) &&
                        second.exitCode() == 0;
  profile("intake", false);
  r.hand_over_s = double(t.elapsed()) / 1000;
  r.hand_over_cpu_s = cpu_seconds() - intake_cpu0;
  r.queued = queue->row_count();
  r.intake_stall_ms = stalls.stop();
  r.intake_busy_ms = stalls.busiest_ms();
  r.rss_mb = double(proc_field("status", "VmRSS:")) / 1024;
  run_until([&] { return !run->queue_saver()->timer()->isActive(); }, 5000);
  // The saved queue as one list: part of it may stand in the journal beside it.
  r.list_bytes = QueueSaver::bytes_of(QueueSaver::saved_lines()).size();

  // The run, cut short after `run_files` files.
  const int target = std::min(run_files, files);
  const qint64 written0 = proc_field("io", "write_bytes:");
  const qint64 handed0 = proc_field("io", "wchar:");
  const qint64 saver0 = run->queue_saver()->bytes_written();
  const int list_writes0 = run->queue_saver()->list_writes();
  const double cpu0 = cpu_seconds(), workers0 = run->worker_threads()->ended_cpu_seconds();
  const double window0 = thread_cpu_seconds();
  stalls.start();
  profile("run", true);
  run->start_upload_run();
  const bool ran =
      run_until([&] { return !run->uploading() || run->links().size() / 4 >= target; }, 3600000);
  if (run->uploading()) run->abort_upload();
  profile("run", false);
  r.run_stall_ms = stalls.stop();
  r.run_busy_ms = stalls.busiest_ms();
  const double window = thread_cpu_seconds() - window0;
  run_until([run] { return run->worker_threads()->live() == 0; }, 30000);
  run_until([&] { return !run->queue_saver()->timer()->isActive(); }, 5000);
  r.uploaded = int(run->links().size() / 4);
  r.written = proc_field("io", "write_bytes:") - written0;
  r.handed = proc_field("io", "wchar:") - handed0;
  r.saver_bytes = run->queue_saver()->bytes_written() - saver0;
  r.list_writes = run->queue_saver()->list_writes() - list_writes0;
  const double cpu = cpu_seconds() - cpu0;
  const double workers = run->worker_threads()->ended_cpu_seconds() - workers0;
  r.cpu_ms_per_file = r.uploaded ? cpu * 1000 / r.uploaded : 0;
  r.beside_ms_per_file = r.uploaded ? (cpu - workers) * 1000 / r.uploaded : 0;
  r.window_ms_per_file = r.uploaded ? window * 1000 / r.uploaded : 0;
  r.ok = answered && ran && r.queued == files && r.uploaded == target;
  return r;
}

int hand_over(const QString& socket_folder, const QString& path) {
  SingleInstance peer(socket_folder);
  return peer.hand_over(join_command_line({"vondrix-uploader", path})) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--hand-over") {
    QCoreApplication app(argc, argv);
    return hand_over(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<int> sizes;
  int run_files = 1 << 30;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--run" && i + 1 < argc)
      run_files = QByteArray(argv[++i]).toInt();
    else
      sizes.push_back(QByteArray(argv[i]).toInt());
  }
  if (sizes.empty()) sizes = {1000, 10000};

  QTemporaryDir store;
  QProcess service;
  service.start(sibling_binary("vondrix-service"),
                {"--listen", "127.0.0.1:0", "--root", store.path() + "/store"});
  if (!service.waitForStarted(5000) || !service.waitForReadyRead(10000)) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(sibling_binary("vondrix-service")));
    return 1;
  }
  const QByteArray first = service.readLine().trimmed();  // "listening on 127.0.0.1:PORT"
  const QString port = QString::fromLatin1(first.mid(first.lastIndexOf(':') + 1));
  Dialogs::install(std::make_unique<ScriptedDialogs>());

  std::printf(
      "written: bytes the program wrote to disk over the run (/proc/self/io write_bytes, the\n"
      "disk's measure); handed: bytes it handed to write() (wchar); x list: written per uploaded\n"
      "file over the list's bytes per file (the whole run's written over the list when every\n"
      "file went up). CPU per file: the whole program; beside: less the upload threads (the two\n"
      "requests); window: the window thread alone. Stalls: the longest gap between two turns of\n"
      "the window's event loop (5 ms tick), and in brackets the most CPU the window thread used\n"
      "within one gap (the rest of a gap is time the thread waited for a core).\n");
  if (run_files < (1 << 30))
    std::printf("The run stops after %d files of each folder: its per-file figures are a sample.\n",
                run_files);
  std::printf("%7s %9s %7s %7s %13s %13s %8s %8s %9s %9s %8s %7s %8s %8s %8s\n", "files",
              "hand-over", "its CPU", "queued", "stall in", "stall up", "memory", "uploaded",
              "written", "handed", "list", "x list", "CPU/file", "beside", "window");
  bool ok = true;
  std::vector<Figures> all;
  for (int files : sizes) {
    const auto dir = std::make_unique<QTemporaryDir>();
    const Figures f = one_folder(files, run_files, port, *dir);
    ok = ok && f.ok;
    all.push_back(f);
    const double per_file_list = f.files ? double(f.list_bytes) / f.files : 0;
    const double x_list =
        f.uploaded && per_file_list > 0 ? double(f.written) / f.uploaded / per_file_list : 0;
    std::printf(
        "%7d %8.2fs %6.2fs %7d %5lldms(%3lld) %5lldms(%3lld) %6.1fMB %8d %7.2fMB %7.2fMB %6.2fMB "
        "%6.1fx %6.3fms %6.3fms %6.3fms%s\n",
        f.files, f.hand_over_s, f.hand_over_cpu_s, f.queued,
        static_cast<long long>(f.intake_stall_ms), static_cast<long long>(f.intake_busy_ms),
        static_cast<long long>(f.run_stall_ms), static_cast<long long>(f.run_busy_ms), f.rss_mb,
        f.uploaded, double(f.written) / 1048576, double(f.handed) / 1048576,
        double(f.list_bytes) / 1048576, x_list, f.cpu_ms_per_file, f.beside_ms_per_file,
        f.window_ms_per_file, f.ok ? "" : "  (FAILED)");
    std::printf("%7s saved queue over the run: %.2f MB written, the list %d times whole\n", "",
                double(f.saver_bytes) / 1048576, f.list_writes);
    std::fflush(stdout);
  }
  // How the figures per file grow with the folder: 1.00 is linear (flat).
  for (std::size_t i = 1; i < all.size(); ++i) {
    const Figures& a = all.front();
    const Figures& b = all[i];
    if (!a.uploaded || !b.uploaded || !a.written) continue;
    const double bytes = (double(b.written) / b.uploaded) / (double(a.written) / a.uploaded);
    std::printf(
        "%d files against %d: written per file x%.2f, CPU per file x%.2f, window per file "
        "x%.2f\n",
        b.files, a.files, bytes, a.cpu_ms_per_file ? b.cpu_ms_per_file / a.cpu_ms_per_file : 0,
        a.window_ms_per_file ? b.window_ms_per_file / a.window_ms_per_file : 0);
  }
  Dialogs::install(nullptr);
  service.terminate();  // our own child, by its process id
  service.waitForFinished(10000);
  return ok ? 0 : 1;
}
