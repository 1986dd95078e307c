#include "app/app_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSessionManager>
#include <csignal>
#include <cstdio>

#include "app/command_line.h"
#include "app/program_window.h"
#include "app/single_instance.h"
#include "engine/run_control.h"
#include "platform/termination_signals.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/vx_application.h"

namespace {

bool ending = false;

// A termination signal ends the program whatever box is open: the boxes are
// closed unanswered, the queue is saved as at a normal close, and every event
// loop ends (the main one too, or it would run on with no window).
void end_program(MainWindow* window) {
  if (ending) return;
  ending = true;
  Dialogs::close_all();
  window->close_without_question();
  QCoreApplication::exit(0);
}

// The first argument as the running copy should see it: a path is made
// absolute (the other copy has another working folder), options stay as they
// are, and "-links:" gets an absolute file name too.
QString forwarded_argument(const QString& a) {
  if (a.isEmpty() || is_quit_option(a)) return a;
  if (is_links_option(a))
    return a.size() > 7 ? "-links:" + QFileInfo(a.mid(7)).absoluteFilePath() : a;
  return QFileInfo(a).absoluteFilePath();
}

}  // namespace

int app_main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) fails like a full disk
  // instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  VxApplication app(argc, argv);
  VxApplication::set_identity();
  VxApplication::setQuitOnLastWindowClosed(true);

  // The first argument is the only one the program uses, at start and when
  // it is handed to a running copy.
  const QStringList args = app.arguments();
  QString first_argument = args.value(1);
  // A name whose bytes are not text in the system's encoding reaches us with
  // U+FFFD in their place. The intake refuses such a name with a message,
  // unless another file happens to carry the replaced name: that one must
  // not be sent in its place.
  const bool not_text = argc > 1 && QFile::encodeName(first_argument) != QByteArray(argv[1]);
  if (not_text)
    std::fprintf(stderr,
                 "vondrix-uploader: the name is not valid text in this system's encoding: %s\n",
                 argv[1]);
  if (not_text && QFileInfo::exists(first_argument)) first_argument.clear();

  SingleInstance guard;
  if (!guard.acquire()) {
    const QString arg = forwarded_argument(first_argument);
    // The hand-over text has no way to carry a double quote inside a token;
    // such a path would arrive as another path, so it is not sent at all.
    if (arg.contains('"')) {
      std::fprintf(stderr, "vondrix-uploader: cannot hand over a path with a double quote: %s\n",
                   qPrintable(arg));
      return 2;
    }
    QStringList sent = {QString(args.value(0)).remove('"')};  // token 0 is never used
    if (!arg.isEmpty()) sent << arg;
    switch (guard.hand_over_or_acquire(join_command_line(sent))) {
      case SingleInstance::Outcome::HandedOver:
        // The running copy shows why the file is not queued; the exit code says so too.
        return not_text ? 2 : 0;
      case SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr,
                     "vondrix-uploader: the running copy takes nothing; not handed over: %s\n",
                     qPrintable(arg));
        return 1;
      case SingleInstance::Outcome::Acquired:
        // The running copy ended without taking the file: this copy is the
        // program now, with its saved queue and its hand-overs.
        break;
    }
  }

  ProgramWindow program;
  MainWindow& window = program.window;
  // Read before anything can write it: a hand-over during the start-up
  // apply queues its file beside the saved ones, never in their place.
  window.run()->take_saved_queue();
  program.take_hand_overs(guard);

  // SIGTERM and SIGINT close the window the way its close button does,
  // without the question, so a logout or a service manager never loses the queue.
  watch_termination_signals(&window, [&window](int) { end_program(&window); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.close_without_question(); });

  program.load_and_apply_settings();
  if (ending) return 0;  // a signal came during the start-up (a box of the queue restore)
  window.set_start_argument(first_argument);
  window.show();
  return app.exec();
}
