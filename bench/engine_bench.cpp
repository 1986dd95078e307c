// Uploads one 100 MB file to the local reference service through the engine
// (RunControl + UploadWorker + HttpClient) and, in the same run, with `curl -F`, and
// prints what was measured: throughput, CPU seconds, peak memory, progress
// updates applied per second on the main thread and its longest stall.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/number_format.h"

namespace {

class QuietView : public RunView {
 public:
  QString panels[5];
  void set_panel(int i, const QString& t) override { panels[i] = t; }
  QString panel(int i) const override { return panels[i]; }
  void show_upload_button(bool) override {}
  void set_tray_tip(const QString&) override {}
  void set_queue_empty_text(const QString&) override {}
  void show_finish_notification() override {}
  void play_sound(const QString&) override {}
  void start_quit_after_upload() override {}
  void show_error(const QString& m) override { std::fprintf(stderr, "error: %s\n", qPrintable(m)); }
  void append_history(int, const QString&, const QString&, const QString&) override {}
  void process_messages() override { QCoreApplication::processEvents(); }
};

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString service_binary() {
  const QString env = qEnvironmentVariable("VX_BIN_DIR");
  const QString dir = env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
  return dir + "/vondrix-service";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 file_bytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000000;

  QTemporaryDir dir;
  QProcess service;
  service.start(service_binary(), {"--listen", "127.0.0.1:0", "--root", dir.path() + "/store"});
  if (!service.waitForStarted(5000) || !service.waitForReadyRead(10000)) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(service_binary()));
    return 1;
  }
  const QByteArray first = service.readLine().trimmed();  // "listening on 127.0.0.1:PORT"
  const QString port = QString::fromLatin1(first.mid(first.lastIndexOf(':') + 1));

  const QString path = dir.path() + "/bench.bin";
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (qint64 left = file_bytes; left > 0; left -= chunk.size())
      f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
  }

  // ---- through the engine
  apply_english_texts();
  app_dir = dir.path() + "/";
  service_site = "127.0.0.1:" + port;
  upload_host_template = "up{server}{carrier}.localhost:" + port;
  cfg_max_rate = "0";
  cfg_file_on_top = "0";
  // Second argument: the send/receive buffer index of the settings (default 1).
  if (argc > 2) cfg_send_buffer = cfg_recv_buffer = QByteArray(argv[2]).toInt();
  UploadQueue queue;
  QuietView view;
  RunControl rc(&queue, &view);
  const double kb = static_cast<double>(file_bytes) / 1024;
  queue.append_row("bench.bin", path, format_fixed(kb, 18), format_fixed(kb / 1024, 1) + " MB");
  queue_total_kb = kb;

  // The main thread's longest stall: the largest gap between two runs of a
  // 1 ms timer while the upload is going on.
  QElapsedTimer gap;
  qint64 longest_stall_ms = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longest_stall_ms = std::max(longest_stall_ms, gap.restart()); });

  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  gap.start();
  ticker.start();
  rc.start_upload_run();
  while (uploading || view.panels[1] != msg_all_uploaded) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (t.elapsed() > 600000) break;
  }
  ticker.stop();
  const double engine_s = t.elapsed() / 1000.0;
  const double engine_cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
  while (UploadWorker::live_workers() > 0) QThread::msleep(5);
  const bool engine_ok = links_list.size() == 4 && queue.progress(0) == 100;
  rusage self{};
  getrusage(RUSAGE_SELF, &self);

  // ---- with curl -F
  const double child0 = cpu_seconds(RUSAGE_CHILDREN);
  QProcess curl;
  t.restart();
  curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-F", "toolmode2=1", "-F",
                      "filecontent=@" + path, "http://127.0.0.1:" + port + "/cgi-bin/upload.cgi"});
  curl.waitForFinished(600000);
  const double curl_s = t.elapsed() / 1000.0;
  const double curl_cpu = cpu_seconds(RUSAGE_CHILDREN) - child0;
  const bool curl_ok = curl.readAllStandardOutput() == "200";

  service.terminate();  // our own child, by its process id
  service.waitForFinished(10000);

  const double mb = static_cast<double>(file_bytes) / 1e6;
  std::printf("file                         %.1f MB, socket buffer index %d\n", mb,
              cfg_send_buffer);
  std::printf("engine upload                %s, %.3f s, %.1f MB/s, %.3f CPU s\n",
              engine_ok ? "ok" : "FAILED", engine_s, mb / engine_s, engine_cpu);
  std::printf("curl -F upload               %s, %.3f s, %.1f MB/s, %.3f CPU s\n",
              curl_ok ? "ok" : "FAILED", curl_s, mb / curl_s, curl_cpu);
  std::printf("throughput engine / curl     %.2f\n", (mb / engine_s) / (mb / curl_s));
  std::printf("engine process peak memory   %.1f MB (max RSS)\n", self.ru_maxrss / 1024.0);
  std::printf("progress updates applied     %llu, %.1f per second\n",
              static_cast<unsigned long long>(rc.progress_updates_applied()),
              rc.progress_updates_applied() / engine_s);
  std::printf("main thread longest stall    %lld ms\n", static_cast<long long>(longest_stall_ms));
  return engine_ok && curl_ok ? 0 : 1;
}
