#include "cli/upload_command.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/terminal_view.h"
#include "engine/intake_rules.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/service_calls.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "files/app_dir.h"
#include "history/history_actions.h"
#include "history/history_file.h"
#include "platform/termination_signals.h"
#include "checks/account_checks.h"
#include "checks/service_query.h"
#include "settings/program_constants.h"
#include "settings/settings.h"
#include "settings/service_hosts.h"
#include "settings/settings_file.h"
#include "text/language.h"

namespace {

// Standard output and error are written past stdio: a write waits while a
// pipe is full, and a termination signal still acts at once meanwhile.
int write_to(int fd, const QByteArray& bytes) {
  return write_watching_termination_signals(fd, bytes.constData(), size_t(bytes.size()));
}

bool print(std::FILE* out, const QString& text) {
  return write_to(::fileno(out), text.toLocal8Bit()) == 0;
}

QString system_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The reader of standard output has gone (`| head -1`): the program ends as
// a filter does, without a word, killed by SIGPIPE for the shell to see.
[[noreturn]] void end_at_closed_pipe() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

// The program's own file that `links_file` names, by any path, link or
// case (appended link lines would break it), or an empty text.
QString program_file_named(const QString& links_file) {
  if (links_file.isEmpty()) return {};
  const QFileInfo given(links_file);
  struct stat named {};
  const bool exists = ::stat(QFile::encodeName(links_file).constData(), &named) == 0;
  // The folder it lies in, with its links resolved.
  const QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
  const QString own_folder = QFileInfo(app_dir).canonicalFilePath();
  for (const QString& own :
       {settings_path(), history_path(), QueueSaver::file_path(), QueueSaver::journal_path()}) {
    struct stat st {};
    if (exists && ::stat(QFile::encodeName(own).constData(), &st) == 0 &&
        st.st_dev == named.st_dev && st.st_ino == named.st_ino)
      return own;
    // Not there yet, or a name that differs in case only from one there.
    if (!folder.isEmpty() && folder == own_folder &&
        given.fileName().compare(QFileInfo(own).fileName(), Qt::CaseInsensitive) == 0)
      return own;
  }
  return {};
}

// A wait before the next try as the user reads it: "45 s", "10 min".
QString wait_text(int ms) {
  const int seconds = (ms + 999) / 1000;
  if (seconds < 120) return msg(Msg::CliSeconds).arg(seconds);
  return msg(Msg::CliMinutes).arg((seconds + 59) / 60);
}

int usage_error(const QString& why) {
  print(stderr, "vondrix-upload: " + why + "\nTry 'vondrix-upload --help' for more information.\n");
  return exit_bad_usage;
}

}  // namespace

int upload_command_main(int argc, char** argv) {
  // A write beyond the file-size limit fails like a full disk; a closed
  // standard output (`| head -1`) is a failed write, not the end.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  // The window's name: an installed copy finds the same per-user folder.
  QCoreApplication::setApplicationName("VondrixUploader");
  QCoreApplication::setApplicationVersion(QString(program_version).replace(',', '.'));
  apply_english_texts();

  // A name whose bytes are not text reaches us with U+FFFD in their place;
  // it is refused by name, even when another file carries the replaced name.
  QSet<QString> names_not_text;
  for (int i = 1; i < argc; ++i)
    if (!name_bytes_are_text(QByteArray(argv[i]))) names_not_text << QFile::decodeName(argv[i]);

  // Parsed once for the program folder, then again in the language its
  // settings choose.
  QString folder;
  {
    QCommandLineParser parser;
    add_cli_options(parser);
    if (!parser.parse(QCoreApplication::arguments())) return usage_error(parser.errorText());
    folder = parser.value("settings");
  }
  if (!folder.isEmpty()) {
    const QFileInfo info(folder);
    if (!info.isDir()) return usage_error(msg(Msg::CliNoFolder).arg(folder));
    qputenv("VONDRIX_HOME", QFile::encodeName(info.absoluteFilePath()));
  }
  Settings settings;
  load_settings(settings);
  if (settings.display.language == Language::German) apply_german_texts();
  if (const QString note = settings_file_note(); !note.isEmpty()) {
    print(stderr, "vondrix-upload: " + note + "\n");
    return exit_bad_usage;
  }

  QCommandLineParser parser;
  add_cli_options(parser);
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet("help")) {
    QString help = parser.helpText();
    if (!help.endsWith('\n')) help += '\n';
    return print(stdout, help) ? exit_all_uploaded : exit_some_failed;
  }
  if (parser.isSet("version"))
    return print(stdout, "vondrix-upload " + QCoreApplication::applicationVersion() + "\n")
               ? exit_all_uploaded
               : exit_some_failed;
  CliOptions options;
  QString why;
  if (!read_cli_options(parser, &options, &why)) return usage_error(why);
  if (const QString own = program_file_named(options.links_file); !own.isEmpty())
    return usage_error(msg(Msg::CliLinksFileOwn).arg(own));

  ProgressDisplay::Mode mode = ProgressDisplay::Mode::Lines;
  if (options.quiet)
    mode = ProgressDisplay::Mode::Quiet;
  else if (::isatty(STDERR_FILENO))
    mode = ProgressDisplay::Mode::Bar;
  UploadCommand command(settings, options, mode, names_not_text);
  // SIGINT and SIGTERM reach the command between two of the run's steps, so
  // a file is either recorded whole or not at all.
  watch_termination_signals(
      &command, [&command](int signal_number) { command.interrupt(128 + signal_number); });
  QTimer::singleShot(0, &command, [&command] { command.start(); });
  const int code = QCoreApplication::exec();
  // No thread of the command outlives it: the exit tears down the TLS
  // library, which a check or an upload may still be using.
  end_service_queries();
  command.worker_threads()->wait_for_all();
  return code;
}

std::shared_ptr<WorkerThreads> UploadCommand::worker_threads() const {
  return run_->worker_threads();
}

UploadCommand::UploadCommand(const Settings& settings, const CliOptions& options,
                             ProgressDisplay::Mode mode, QSet<QString> names_not_text)
    : settings_(settings),
      options_(options),
      display_(mode, stderr),
      names_not_text_(std::move(names_not_text)),
      queue_(new UploadQueue(this)),
      checks_(new AccountChecks(settings_, this)),
      redraw_timer_(new QTimer(this)) {
  TerminalView::Hooks hooks;
  hooks.uploaded = [this](const FinishedUpload& upload) { uploaded(upload); };
  hooks.failed = [this](const QString& path, const QString& why) { upload_failed(path, why); };
  hooks.error = [this](const QString& message) { error(message); };
  hooks.stopped = [this] {
    if (check_queued_) return;
    check_queued_ = true;
    QTimer::singleShot(0, this, &UploadCommand::check_run_end);
  };
  hooks.account_refused = [this](const QString& state) { account_refused(state); };
  view_ = std::make_unique<TerminalView>(std::move(hooks));
  run_ = new RunControl(queue_, view_.get(), settings_, options_.reconnect_interval_ms, this);

  // What belongs to the window alone: its saved queue (~queue.tmp stays the
  // window's), the queue order, sounds, notifications, quitting after the run.
  run_->queue_saver()->keep_nothing();
  settings_.general.save_queue = false;
  settings_.upload.file_on_top = false;
  settings_.general.auto_upload = false;
  settings_.upload.notify = false;
  settings_.upload.sound = false;
  // The command line's number of uploads at once before the file's.
  if (options_.parallel > 0) settings_.upload.simultaneous = options_.parallel;
  run_->set_links_file(options_.links_file.isEmpty()
                           ? QString()
                           : QFileInfo(options_.links_file).absoluteFilePath());

  // Without a name and a password the account plays no part in an upload.
  checks_->set_needs_credentials(true);
  run_->set_account_source(checks_);
  connect(checks_, &AccountChecks::ended, this, [this] { run_->account_check_ended(); });
  // A check that could not make its secure connection says why, as the window does.
  connect(checks_, &AccountChecks::secure_connection_problem, this,
          [this](const QString& panel, const QString& note) {
            view_->set_panel(Panel::Status, panel);
            view_->show_error(note);
          });

  // A file the service would not take ("forbidden") finishes without links.
  connect(queue_, &UploadQueue::finished_changed, this, [this](int row) {
    if (queue_->progress(row) != 100) return;
    const QString path = queue_->path(row);
    QTimer::singleShot(0, this, [this, path] {
      File* file = file_of(path);
      if (file && file->state == File::Waiting) fail(*file, forbidden_delete_text);
    });
  });

  // The run itself takes out a row whose file no longer passes the size
  // rules when its turn comes; the message naming it and why follows.
  connect(queue_, &UploadQueue::rows_about_to_be_removed, this, [this](int first, int last) {
    if (dropping_) return;
    for (int row = first; row <= last; ++row) {
      File* file = file_of(queue_->path(row));
      if (file && file->state == File::Waiting) file->state = File::Failed;
    }
  });

  redraw_timer_->setInterval(200);
  connect(redraw_timer_, &QTimer::timeout, this, &UploadCommand::redraw);
}

UploadCommand::~UploadCommand() = default;

void UploadCommand::start() {
  warn_if_password_in_clear();
  for (const QString& path : options_.paths) take_path(path);
  start_account_check_if_chosen();
  if (display_.mode() == ProgressDisplay::Mode::Bar) redraw_timer_->start();
  file_clock_.start();
  run_clock_.start();
  if (queue_->row_count() == 0) return finish();
  run_->start_upload_run();
}

bool UploadCommand::account_chosen() const {
  // Without a name and a password the account plays no part in an upload.
  return (settings_.account.premium || settings_.account.trovians) &&
         !settings_.account.username.isEmpty() && !settings_.account.password.isEmpty();
}

// Before the first request, also under --quiet: it is a risk, not progress.
void UploadCommand::warn_if_password_in_clear() {
  if (!account_chosen()) return;
  QStringList plain;
  for (const QString& host : {settings_.service.site, settings_.service.upload_host})
    if (service_is_plain_http(host)) plain << service_authority(host);
  if (!plain.isEmpty()) display_.note(msg(Msg::CliPlainHttp).arg(plain.join(", ")), true);
}

void UploadCommand::start_account_check_if_chosen() {
  // The window's rule: with both kinds switched on, premium is the one.
  try {
    checks_->start_check();
  } catch (const std::exception& e) {
    error(QString::fromLocal8Bit(e.what()));
  }
}

// ---------------------------------------------------------------- intake

void UploadCommand::take_path(const QString& path) {
  const QFileInfo info(path);
  if (names_not_text_.contains(path))
    return refuse(path, msg(Msg::NameNotText).arg(shown_path(path)));
  if (const QString refusal = name_refusal(path, info.exists()); !refusal.isEmpty())
    return refuse(path, refusal);
  if (!info.exists()) {
    // Missing, or there but not to be reached (a loop of links, a folder
    // that may not be entered): the system says which.
    struct stat st {};
    const int error = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
    if (error == ENOENT || error == 0) return refuse(path, msg(Msg::CliMissing).arg(path));
    return refuse(path, msg(Msg::CliFailed).arg(path, system_reason(error)));
  }
  if (info.isDir()) {
    scan_folder_files(
        QDir(path).absolutePath() + "/", [this](const QString& file) { take_path(file); },
        [this](const QString& message) { refuse(QString(), message); });
    return;
  }
  const QString absolute = info.absoluteFilePath();
  // Never opened: reading a pipe or a device could wait for ever.
  if (!info.isFile()) return refuse(absolute, msg(Msg::CliNotRegular).arg(absolute));
  QFile file(absolute);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(absolute, msg(Msg::CliFailed).arg(absolute, file.errorString()));
  const qint64 size = file.size();
  file.close();
  // The window packs a file above its Auto-Archive size; this program packs
  // nothing, so only the upload limit counts.
  switch (size_decision(size, max_upload_bytes, false)) {
    case SizeDecision::TooSmall:
      return refuse(absolute,
                    msg(Msg::CliFailed).arg(absolute, msg(Msg::FileTooSmall)));
    case SizeDecision::TooBig:
      return refuse(absolute, msg(Msg::CliTooBig).arg(absolute));
    case SizeDecision::Upload:
      break;
  }
  if (queue_->contains_path(absolute)) return;  // named twice: sent once
  queue_file_row(*queue_, absolute, size);
  files_.append({absolute, size});
}

void UploadCommand::refuse(const QString& path, const QString& message) {
  ++refused_;
  display_.note(message, true);
  print_failure(path, -1, message);
}

// With --json every input gets its object, a failed one too: its reason in
// "error" and no links.
void UploadCommand::print_failure(const QString& path, qint64 size, const QString& why) {
  if (!options_.json) return;
  QJsonObject o{{"name", QFileInfo(path).fileName()}, {"path", path}};
  if (size >= 0) o["size"] = size;
  o["error"] = why;
  const int error = write_to(STDOUT_FILENO, QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
  if (error == EPIPE) end_at_closed_pipe();
}

UploadCommand::File* UploadCommand::file_of(const QString& path) {
  for (File& f : files_)
    if (f.path == path) return &f;
  return nullptr;
}

// ---------------------------------------------------------------- the run

void UploadCommand::uploaded(const FinishedUpload& upload) {
  const QString& path = upload.path;
  const QString& download = upload.download_link;
  const QString& del = upload.delete_link;
  File* file = file_of(path);
  if (!file) return;
  file->state = File::Uploaded;
  ++uploaded_files_;
  uploaded_bytes_ += file->size;
  // Recorded before they are printed: links that standard output does not
  // take stay in the history. A record that cannot be written is named and
  // makes the exit code 1; the links are printed all the same.
  if (!options_.no_history) {
    const QString failure = history_.record(upload);
    if (!failure.isEmpty()) {
      ++not_recorded_;
      display_.note(failure, true);
    }
  }
  QByteArray out;
  if (options_.json) {
    const QDateTime& now = upload.time;
    const QJsonObject o{{"name", upload.name},
                        {"path", path},
                        {"size", file->size},
                        {"download_link", download},
                        {"delete_link", del},
                        {"time", now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}};
    out = QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n";
  } else {
    out = (download + "\t" + del + "\n").toLocal8Bit();
  }
  // The links get a line of their own when the bar shares their terminal;
  // the bar comes back with the file's last drawing below them.
  display_.clear_bar();
  if (const int error = write_to(STDOUT_FILENO, out); error != 0) {
    // The links file gets this link still (the run writes it next); the
    // program ends right after.
    if (error == EPIPE) {
      QTimer::singleShot(0, this, [] { end_at_closed_pipe(); });
      return;
    }
    file->state = File::Failed;
    display_.note(msg(Msg::CliOutputFailed).arg(path, system_reason(error)), true);
  }
  ProgressDisplay::State state = display_state();
  state.file_percent = 100;
  const double seconds = file_clock_.elapsed() / 1000.0;
  display_.file_done(
      state, msg(Msg::CliUploaded)
                 .arg(upload.name, size_mb_text(upload.sent_bytes),
                      QString::number(seconds, 'f', 1)));
  // Files go one after the other: the next one's time starts now.
  file_clock_.start();
}

void UploadCommand::upload_failed(const QString& path, const QString& why) {
  error_pending_ = false;  // said here, with the file's name
  File* file = file_of(path);
  if (!file) return;
  ++file->failures;
  if (options_.retries >= 0 && file->failures > options_.retries) {
    // After the run has set its timer: the abort stops it again.
    QTimer::singleShot(0, this, [this, path, why] { give_up(path, why); });
    return;
  }
  // The run has set its timer: the wait the service asked for, or the cycle.
  const int lane_wait = run_->retry_wait_ms(queue_->find_path(path));
  const int wait_ms = lane_wait >= 0                       ? lane_wait
                      : run_->reconnector()->isActive() ? run_->reconnector()->remainingTime()
                                                          : options_.reconnect_interval_ms;
  display_.note(
      msg(Msg::CliRetrying).arg(QFileInfo(path).fileName(), why, wait_text(qMax(wait_ms, 0))));
}

void UploadCommand::give_up(const QString& path, const QString& why) {
  File* file = file_of(path);
  if (!file || file->state != File::Waiting || finished_) return;
  const QString tries =
      file->failures == 1 ? msg(Msg::CliGaveUpOnce) : msg(Msg::CliGaveUp).arg(file->failures);
  const int row = queue_->find_path(path);
  // A file beside the row in work goes alone; the others go on.
  if (run_->row_in_lane(row)) {
    fail(*file, why + " (" + tries + ")");
    drop_row(row);
    return;
  }
  run_->abort_upload();
  fail(*file, why + " (" + tries + ")");
  drop_row(queue_->find_path(path));
  run_->start_upload_run();
}

void UploadCommand::drop_row(int row) {
  if (row < 0 || row >= queue_->row_count()) return;
  dropping_ = true;
  run_->drop_row(row);
  dropping_ = false;
}

void UploadCommand::error(const QString& message) {
  last_error_ = message;
  error_pending_ = true;
  QTimer::singleShot(0, this, &UploadCommand::flush_error);
}

void UploadCommand::flush_error() {
  if (!error_pending_) return;
  error_pending_ = false;
  display_.note(last_error_, true);
}

void UploadCommand::account_refused(const QString& state) { account_state_ = state; }

// The run stopped: at its end, or at a row that could not be started (the
// file went away or cannot be read, a connection setting cannot be used).
// Such a row fails with the error the run gave and the run goes on.
void UploadCommand::check_run_end() {
  check_queued_ = false;
  if (finished_ || run_->uploading()) return;
  // The chosen account was refused: no file can go now; each is named with
  // the check's answer (the run's advice on the settings is the window's).
  if (!account_state_.isEmpty()) {
    error_pending_ = false;
    return finish();
  }
  const int row = run_->active_row();
  if (row >= 0 && row < queue_->row_count() && queue_->progress(row) != 100) {
    if (File* file = file_of(queue_->path(row))) {
      error_pending_ = false;
      fail(*file, last_error_);
    }
    drop_row(row);
    run_->start_upload_run();
    if (run_->uploading()) return;
  }
  finish();
}

void UploadCommand::fail(File& file, const QString& why) {
  file.state = File::Failed;
  file_clock_.start();
  display_.note(msg(Msg::CliFailed).arg(file.path, why), true);
  print_failure(file.path, file.size, why);
}

void UploadCommand::finish() {
  if (finished_) return;
  finished_ = true;
  redraw_timer_->stop();
  flush_error();
  // Files the run never reached: the account was refused.
  QString why = msg(Msg::CliRefused);
  if (!account_state_.isEmpty()) why += ": " + account_state_;
  int failed = refused_;
  for (File& file : files_) {
    if (file.state == File::Waiting) fail(file, why);
    if (file.state == File::Failed) ++failed;
  }
  display_.end_line();
  if (uploaded_files_ > 0) {
    const QString mb = QString::number(double(uploaded_bytes_) / 1048576, 'f', 2);
    const QString seconds = QString::number(run_clock_.elapsed() / 1000.0, 'f', 1);
    display_.summary(uploaded_files_ == 1
                         ? msg(Msg::CliBarSummaryOne).arg(mb, seconds)
                         : msg(Msg::CliBarSummary).arg(uploaded_files_).arg(mb, seconds));
  }
  // The last worker hands over its result just before its thread ends; the
  // program ends after it, so nothing of its connection is cut off midway.
  QDeadlineTimer deadline(5000);
  while (run_->worker_threads()->live() > 0 && !deadline.hasExpired()) QThread::msleep(2);
  if (failed > 0) {
    display_.note(msg(Msg::CliSummary).arg(failed).arg(files_.size() + refused_), true);
    QCoreApplication::exit(exit_some_failed);
  } else if (not_recorded_ > 0) {
    QCoreApplication::exit(exit_some_failed);
  } else {
    QCoreApplication::exit(exit_all_uploaded);
  }
}

void UploadCommand::interrupt(int code) {
  // Standard error may be a pipe nobody reads: what does not fit is left out.
  display_.stop_waiting();
  display_.end_line();
  if (run_->uploading()) {
    for (const int row : run_->rows_in_work()) {
      if (row < 0 || row >= queue_->row_count()) continue;
      // A body sent whole may be stored, whatever became of the reply.
      const bool sent = run_->row_posting(row) && queue_->progress(row) >= 99;
      display_.note(msg(sent ? Msg::CliMaybeReceived : Msg::CliInterrupted)
                        .arg(queue_->path(row)),
                    true);
    }
  }
  // At once, without waiting for the worker in flight: its request dies with
  // the process, and nothing of it was recorded.
  ::_exit(code);
}

// ---------------------------------------------------------------- progress

ProgressDisplay::State UploadCommand::display_state() const {
  ProgressDisplay::State s;
  // The file the bar names: the row in work, or with it idle the first lane's.
  const QList<int> in_work = run_->rows_in_work();
  const int row = in_work.isEmpty() ? run_->active_row() : in_work.first();
  if (row >= 0 && row < queue_->row_count()) {
    s.name = queue_->name(row);
    s.file_percent = queue_->progress(row);
    s.file_eta = queue_->eta(row);
  }
  s.speed = view_->panel(Panel::Speed);
  s.run_eta = view_->panel(Panel::Status);
  const double done = run_->run_done_kb() + run_->in_flight_sent_kb();
  const double total = run_->queue_total_kb();
  s.run_percent = total > 0 ? qBound(0, int(done * 100 / total), 100) : 0;
  return s;
}

void UploadCommand::redraw() {
  if (run_->uploading() && run_->active_row() >= 0) display_.show(display_state());
}
