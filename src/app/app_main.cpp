#include "app/app_main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSessionManager>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/command_line.h"
#include "app/program_window.h"
#include "app/single_instance.h"
#include "archive/pack_job.h"
#include "engine/run_control.h"
#include "engine/upload_worker.h"
#include "platform/termination_signals.h"
#include "settings/program_constants.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/vx_application.h"

namespace {

// A termination signal ends the program whatever box is open: the boxes are
// closed unanswered, the queue is saved as at a normal close, and every event
// loop ends (the main one too, or it would run on with no window). `ending`
// is set by the first signal; later ones find it set.
void end_program(MainWindow* window, bool& ending) {
  if (ending) return;
  ending = true;
  Dialogs::close_all();
  window->close_without_question();
  QCoreApplication::exit(0);
}

// An argument as the running copy should see it: a path is made
// absolute (the other copy has another working folder), options stay as they
// are, and "-links:" gets an absolute file name too.
QString forwarded_argument(const QString& a) {
  if (a.isEmpty() || is_quit_option(a)) return a;
  if (is_links_option(a))
    return a.size() > 7 ? "-links:" + QFileInfo(a.mid(7)).absoluteFilePath() : a;
  return QFileInfo(a).absoluteFilePath();
}

// `--help` and `--version` print their text and end: no window, no
// hand-over. The help is in the language settings.ini chooses.
std::optional<int> answer_information_option(int argc, char** argv) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    help = help || std::strcmp(argv[i], "--help") == 0;
    version = version || std::strcmp(argv[i], "--version") == 0;
  }
  if (!help && !version) return std::nullopt;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("VondrixUploader");  // the window's folder
  QString text;
  if (help) {
    apply_english_texts();
    Settings settings;
    load_settings(settings);
    if (settings.display.language == Language::German) apply_german_texts();
    text = msg(Msg::AppHelp);
  } else {
    text = "vondrix-uploader " + QString(program_version).replace(',', '.') + "\n";
  }
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int app_main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) fails like a full disk
  // instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<int> code = answer_information_option(argc, argv)) return *code;
  VxApplication app(argc, argv);
  VxApplication::set_identity();
  VxApplication::setQuitOnLastWindowClosed(true);

  // Every argument is used, in order: at start and when they are handed to
  // a running copy.
  const QStringList args = app.arguments();
  QStringList arguments;
  bool refused = false;
  for (int i = 1; i < argc && i < args.size(); ++i) {
    QString argument = args[i];
    // A name whose bytes are not text in the system's encoding reaches us
    // with U+FFFD in their place. The intake refuses such a name with a
    // message, unless another file happens to carry the replaced name: that
    // one must not be sent in its place.
    const bool not_text = QFile::encodeName(argument) != QByteArray(argv[i]);
    if (not_text) {
      std::fprintf(stderr,
                   "vondrix-uploader: the name is not valid text in this system's encoding: %s\n",
                   argv[i]);
      refused = true;
      if (QFileInfo::exists(argument)) continue;
    }
    if (!argument.isEmpty()) arguments << argument;
  }

  SingleInstance guard;
  if (!guard.acquire()) {
    QStringList sent = {QString(args.value(0)).remove('"')};  // token 0 is never used
    for (const QString& argument : arguments) {
      const QString arg = forwarded_argument(argument);
      // The hand-over text has no way to carry a double quote inside a
      // token; such a path would arrive as another path, so it is not sent.
      if (arg.contains('"')) {
        std::fprintf(stderr,
                     "vondrix-uploader: cannot hand over a path with a double quote: %s\n",
                     qPrintable(arg));
        refused = true;
        continue;
      }
      sent << arg;
    }
    if (refused && sent.size() == 1) return 2;
    switch (guard.hand_over_or_acquire(join_command_line(sent))) {
      case SingleInstance::Outcome::HandedOver:
        // The running copy shows why a file is not queued; the exit code says so too.
        return refused ? 2 : 0;
      case SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr,
                     "vondrix-uploader: the running copy takes nothing; not handed over: %s\n",
                     qPrintable(sent.mid(1).join(' ')));
        return 1;
      case SingleInstance::Outcome::Acquired:
        // The running copy ended without taking the files: this copy is the
        // program now, with its saved queue and its hand-overs.
        break;
    }
  }

  // Set by the first termination signal; it outlives the window that
  // watches for them.
  bool ending = false;
  ProgramWindow program;
  MainWindow& window = program.window;
  // Read before anything can write it: a hand-over during the start-up
  // apply queues its file beside the saved ones, never in their place.
  window.run()->take_saved_queue();
  // What an archiver of a killed run left half-written (the folder is known
  // by now).
  remove_pack_leftovers();
  program.take_hand_overs(guard);

  // SIGTERM and SIGINT close the window the way its close button does,
  // without the question, so a logout or a service manager never loses the queue.
  watch_termination_signals(&window, [&window, &ending](int) { end_program(&window, ending); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.close_without_question(); });

  program.load_and_apply_settings();
  if (ending) return 0;  // a signal came during the start-up (a box of the queue restore)
  window.set_start_arguments(arguments);
  window.show();
  const int code = app.exec();
  // The close told the upload threads to stop; they end within moments. The
  // program ends after them, so that no thread is still ending (the TLS
  // library freeing its per-thread state) while the libraries are torn down.
  const std::shared_ptr<WorkerThreads> threads = window.run()->worker_threads();
  const QDeadlineTimer deadline(10000);
  while (threads->live() > 0 && !deadline.hasExpired()) QThread::msleep(2);
  if (threads->live() == 0) threads->wait_for_all();
  return code;
}
