// Uploads one 100 MB file to the local reference service through the engine
// (RunControl + UploadWorker + HttpClient) and with `curl -F`, a few times
// each, taking turns, and prints what was measured: throughput, the CPU
// seconds of the whole process, of the upload thread and of the main thread
// against curl's, peak memory, progress updates applied per second on the
// main thread and its longest stall.
//
// The main thread waits in its event loop, as the program's does: it sleeps
// until an event or a timer comes. For the stall, a 1 ms timer notes the
// gaps between the loop's turns; the longest gap is the longest stall. That
// timer costs the main thread CPU time of its own, so the stall is measured
// in an upload of its own, beside the one whose CPU time is counted. An idle
// event loop is measured first, so that what a busy machine does to any
// program can be told from what the upload does.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "files/app_dir.h"
#include "platform/thread_cpu.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/number_format.h"

namespace {

class QuietView : public RunView {
 public:
  QString panels[kPanelCount];
  std::function<void()> on_run_end;
  void set_panel(Panel p, const QString& t) override {
    panels[static_cast<int>(p)] = t;
    if (p == Panel::Status && t == msg(Msg::AllUploaded) && on_run_end) on_run_end();
  }
  QString panel(Panel p) const override { return panels[static_cast<int>(p)]; }
  void show_upload_button(bool) override {}
  void set_tray_tip(const QString&) override {}
  void show_finish_notification() override {}
  void play_sound(const QString&) override {}
  void start_quit_after_upload() override {}
  void show_error(const QString& m) override { std::fprintf(stderr, "error: %s\n", qPrintable(m)); }
  void upload_finished(const FinishedUpload&) override {}
  void process_messages() override { QCoreApplication::processEvents(); }
};

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString service_binary() {
  const QString env = qEnvironmentVariable("VX_BIN_DIR");
  const QString dir = env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
  return dir + "/vondrix-service";
}

// The gaps between the turns of the main thread's event loop, and how much
// of a gap the main thread spent running: a long gap in which it hardly ran
// was the machine's doing (other programs had the processors), one in which
// it ran throughout was work of its own.
class StallMeter {
 public:
  StallMeter() {
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(1);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const qint64 gap = clock_.restart();
      const double cpu = thread_cpu_seconds();
      const qint64 ran = std::llround((cpu - last_cpu_) * 1000);
      last_cpu_ = cpu;
      if (gap > longest_) {
        longest_ = gap;
        longest_ran_ = ran;
        longest_at_ = since_start_.elapsed();
      }
      longest_run_ = std::max(longest_run_, ran);
    });
  }
  void start() {
    longest_ = longest_at_ = longest_ran_ = longest_run_ = 0;
    last_cpu_ = thread_cpu_seconds();
    since_start_.start();
    clock_.start();
    tick_.start();
  }
  void stop() { tick_.stop(); }
  qint64 longest_ms() const { return longest_; }
  qint64 longest_at_ms() const { return longest_at_; }
  // How long the main thread ran during the longest gap.
  qint64 longest_ran_ms() const { return longest_ran_; }
  // The most the main thread ran within any one gap: its own longest stall.
  qint64 longest_run_ms() const { return longest_run_; }

 private:
  QTimer tick_;
  QElapsedTimer clock_, since_start_;
  double last_cpu_ = 0;
  qint64 longest_ = 0, longest_at_ = 0, longest_ran_ = 0, longest_run_ = 0;
};

struct EngineRun {
  bool ok = false;
  double seconds = 0, process_cpu = 0, upload_thread_cpu = 0, main_thread_cpu = 0;
  qint64 stall_ms = 0, stall_at_ms = 0, stall_ran_ms = 0, longest_run_ms = 0;
  quint64 updates = 0;
};

struct CurlRun {
  bool ok = false;
  double seconds = 0, cpu = 0;
};

// One upload through the engine; `stalls` (or nullptr) watches the main thread meanwhile.
EngineRun engine_upload(const Settings& settings, const QString& path, double kb,
                        StallMeter* stalls) {
  UploadQueue queue;
  QuietView view;
  RunControl rc(&queue, &view, settings);
  queue.append_row(path, std::llround(kb * 1024));

  QEventLoop loop;
  view.on_run_end = [&loop] { loop.quit(); };
  // A run that goes wrong (a failure waits 30 s for its retry) ends here.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

  EngineRun r;
  const double workers0 = rc.worker_threads()->ended_cpu_seconds();
  const double main0 = thread_cpu_seconds();
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  if (stalls) stalls->start();
  guard.start(600000);
  QTimer::singleShot(0, &rc, [&rc] { rc.start_upload_run(); });
  loop.exec();
  if (stalls) stalls->stop();
  r.seconds = static_cast<double>(t.elapsed()) / 1000;
  // The worker's thread ends right after its last hand-over; its CPU time
  // counts once it has.
  while (rc.worker_threads()->live() > 0) QThread::msleep(1);
  r.process_cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
  r.main_thread_cpu = thread_cpu_seconds() - main0;
  r.upload_thread_cpu = rc.worker_threads()->ended_cpu_seconds() - workers0;
  if (stalls) {
    r.stall_ms = stalls->longest_ms();
    r.stall_at_ms = stalls->longest_at_ms();
    r.stall_ran_ms = stalls->longest_ran_ms();
    r.longest_run_ms = stalls->longest_run_ms();
  }
  r.updates = rc.progress_updates_applied();
  r.ok = rc.links().size() == 4 && queue.progress(0) == 100 && !rc.uploading();
  return r;
}

CurlRun curl_upload(const QString& path, const QString& port) {
  CurlRun r;
  const double child0 = cpu_seconds(RUSAGE_CHILDREN);
  QProcess curl;
  QElapsedTimer t;
  t.start();
  curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-F", "toolmode2=1", "-F",
                      "filecontent=@" + path, "http://127.0.0.1:" + port + "/cgi-bin/upload.cgi"});
  curl.waitForFinished(600000);
  r.seconds = static_cast<double>(t.elapsed()) / 1000;
  r.cpu = cpu_seconds(RUSAGE_CHILDREN) - child0;
  r.ok = curl.readAllStandardOutput() == "200";
  return r;
}

// The stored uploads go, so that the runs do not fill the disk.
void clear_store(const QString& store) {
  QDir files(store + "/files");
  for (const QString& name : files.entryList(QDir::Files)) files.remove(name);
}

template <class T>
double median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : static_cast<double>(v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Arguments: file bytes (default 100000000), the send/receive buffer index
  // of the settings (default 1, the settings' default), runs of each (default 3).
  const qint64 file_bytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000000;
  const int buffer_index = argc > 2 ? QByteArray(argv[2]).toInt() : 1;
  const int runs = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 3);

  QTemporaryDir dir;
  const QString store = dir.path() + "/store";
  QProcess service;
  service.start(service_binary(), {"--listen", "127.0.0.1:0", "--root", store});
  if (!service.waitForStarted(5000) || !service.waitForReadyRead(10000)) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(service_binary()));
    return 1;
  }
  const QByteArray first = service.readLine().trimmed();  // "listening on 127.0.0.1:PORT"
  const QString port = QString::fromLatin1(first.mid(first.lastIndexOf(':') + 1));

  const QString path = dir.path() + "/bench.bin";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (qint64 left = file_bytes; left > 0; left -= chunk.size())
      f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
  }
  const double kb = static_cast<double>(file_bytes) / 1024;

  // Every engine run starts as the program's first: an empty links box, no
  // speed average, the settings below.
  const auto settings = [&] {
    apply_english_texts();
    app_dir = dir.path() + "/";
    Settings s;
    s.service.site = "127.0.0.1:" + port;
    s.service.upload_host = "up{server}{carrier}.localhost:" + port;
    s.upload.max_rate = 0;
    s.upload.file_on_top = false;
    s.upload.send_buffer = s.upload.recv_buffer = buffer_index;
    return s;
  };

  StallMeter stalls;
  {
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    stalls.start();
    idle.exec();
    stalls.stop();
  }
  const qint64 idle_stall = stalls.longest_ms();

  std::vector<EngineRun> engine, watched;
  std::vector<CurlRun> curl;
  for (int i = 0; i < runs; ++i) {
    engine.push_back(engine_upload(settings(), path, kb, nullptr));
    clear_store(store);
    curl.push_back(curl_upload(path, port));
    clear_store(store);
    watched.push_back(engine_upload(settings(), path, kb, &stalls));
    clear_store(store);
  }

  service.terminate();  // our own child, by its process id
  service.waitForFinished(10000);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);

  const double mb = static_cast<double>(file_bytes) / 1e6;
  std::printf("file                         %.1f MB, socket buffer index %d, %d runs each\n", mb,
              buffer_index, runs);
  bool all_ok = true;
  for (int i = 0; i < runs; ++i) {
    const EngineRun& e = engine[i];
    const EngineRun& w = watched[i];
    const CurlRun& c = curl[i];
    all_ok = all_ok && e.ok && w.ok && c.ok;
    std::printf(
        "run %d  engine  %s %.3f s %.1f MB/s, CPU s: process %.3f, upload thread %.3f, "
        "main thread %.3f\n"
        "       curl -F %s %.3f s %.1f MB/s, CPU s %.3f\n"
        "       engine watched for stalls: %s %.3f s, longest stall %lld ms (at %.2f s, the main "
        "thread ran %lld ms of it); the most it ran between two turns %lld ms\n",
        i + 1, e.ok ? "ok" : "FAILED", e.seconds, mb / e.seconds, e.process_cpu,
        e.upload_thread_cpu, e.main_thread_cpu, c.ok ? "ok" : "FAILED", c.seconds, mb / c.seconds,
        c.cpu, w.ok ? "ok" : "FAILED", w.seconds, static_cast<long long>(w.stall_ms),
        w.stall_at_ms / 1000.0, static_cast<long long>(w.stall_ran_ms),
        static_cast<long long>(w.longest_run_ms));
  }
  const auto of_engine = [&](auto field) {
    std::vector<double> v;
    for (const EngineRun& e : engine) v.push_back(static_cast<double>(e.*field));
    return median(v);
  };
  std::vector<double> curl_cpu, curl_s;
  for (const CurlRun& c : curl) {
    curl_cpu.push_back(c.cpu);
    curl_s.push_back(c.seconds);
  }
  const double process_cpu = of_engine(&EngineRun::process_cpu);
  const double curl_cpu_m = median(curl_cpu);
  qint64 longest_stall = 0;
  quint64 updates = 0;
  double engine_seconds = 0;
  for (const EngineRun& e : engine) {
    updates += e.updates;
    engine_seconds += e.seconds;
  }
  qint64 longest_run = 0;
  for (const EngineRun& w : watched) {
    longest_stall = std::max(longest_stall, w.stall_ms);
    longest_run = std::max(longest_run, w.longest_run_ms);
  }
  std::printf("medians:\n");
  std::printf("engine process CPU           %.3f s (goal: at most 1.5 x curl's)\n", process_cpu);
  std::printf("  upload thread CPU          %.3f s\n", of_engine(&EngineRun::upload_thread_cpu));
  std::printf("  main thread CPU            %.3f s\n", of_engine(&EngineRun::main_thread_cpu));
  std::printf("curl -F process CPU          %.3f s\n", curl_cpu_m);
  std::printf("process CPU engine / curl    %.2f\n",
              curl_cpu_m > 0 ? process_cpu / curl_cpu_m : 0.0);
  std::printf("throughput engine / curl     %.2f\n",
              median(curl_s) / of_engine(&EngineRun::seconds));
  std::printf("engine process peak memory   %.1f MB (max RSS)\n", self.ru_maxrss / 1024.0);
  std::printf("progress updates applied     %.1f per second\n",
              engine_seconds > 0 ? static_cast<double>(updates) / engine_seconds : 0.0);
  std::printf(
      "main thread longest stall    %lld ms over all runs (goal: under 50 ms); "
      "idle event loop %lld ms\n",
      static_cast<long long>(longest_stall), static_cast<long long>(idle_stall));
  std::printf("  of its own work            %lld ms at most between two turns of its loop\n",
              static_cast<long long>(longest_run));
  return all_ok ? 0 : 1;
}
