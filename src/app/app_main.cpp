#include "app/app_main.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>

#include "app/command_line.h"
#include "app/intake.h"
#include "app/single_instance.h"
#include "settings/globals.h"
#include "settings/settings_file.h"
#include "ui/error_display.h"
#include "ui/main_window.h"
#include "ui/vx_application.h"

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &c, 1);
}

// SIGTERM and SIGINT close the window the way its close button does, without
// the question, so a logout or a service manager never loses the queue.
void watch_termination_signals(TfrmMain* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char c;
    [[maybe_unused]] auto n = ::read(signal_pipe[0], &c, 1);
    window->close_without_question();
  });
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// A path handed to another copy is made absolute first: the other copy has
// another working folder.
QStringList forwarded_arguments(QStringList args) {
  if (args.size() > 1) {
    const QString& a = args[1];
    if (a.startsWith("-links:") && a.size() > 7)
      args[1] = "-links:" + QFileInfo(a.mid(7)).absoluteFilePath();
    else if (!a.isEmpty() && !a.contains("-quit") && !a.contains("links:") && QFileInfo::exists(a))
      args[1] = QFileInfo(a).absoluteFilePath();
  }
  return args;
}

}  // namespace

int app_main(int argc, char** argv) {
  VxApplication app(argc, argv);
  VxApplication::setApplicationName("VondrixUploader");
  VxApplication::setApplicationDisplayName("Vondrix Uploader");
  VxApplication::setQuitOnLastWindowClosed(true);

  const QString command_line = join_command_line(forwarded_arguments(app.arguments()));

  TSingleInstance guard;
  const bool first = guard.acquire();
  if (!first && guard.hand_over(command_line)) return 0;

  TfrmMain window;
  Intake intake(&window);
  window.set_intake([&intake](const QString& path) { intake.intake_path(path); });
  intake.set_compressor_hand_off([&window](const QString& path, const QString&, qint64) {
    window.show_error("Packing is not available in this version; not queued: " + path);
  });
  if (first)
    guard.listen([&intake](const QString& text) {
      const QString arg = get_argument(text, 1);
      guarded([&] { intake.intake_path(arg); });
    });

  watch_termination_signals(&window);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.close_without_question(); });

  set_apply_settings_hook([&window] { window.apply_settings(); });
  load_settings();
  window.set_start_argument(get_argument(command_line, 1));
  window.show();
  const int rc = app.exec();
  set_apply_settings_hook({});
  return rc;
}
