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
#include <csignal>
#include <cstdio>

#include "cli/terminal_view.h"
#include "engine/intake_rules.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/service_calls.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "history/history_actions.h"
#include "history/history_file.h"
#include "platform/termination_signals.h"
#include "service/account_check.h"
#include "service/service_query.h"
#include "settings/program_constants.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"

namespace {

void print(std::FILE* out, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
  std::fflush(out);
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
    print(stdout, help);
    return exit_all_uploaded;
  }
  if (parser.isSet("version")) {
    print(stdout, "vondrix-upload " + QCoreApplication::applicationVersion() + "\n");
    return exit_all_uploaded;
  }
  CliOptions options;
  QString why;
  if (!read_cli_options(parser, &options, &why)) return usage_error(why);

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
  return QCoreApplication::exec();
}

UploadCommand::UploadCommand(const Settings& settings, const CliOptions& options,
                             ProgressDisplay::Mode mode, QSet<QString> names_not_text)
    : settings_(settings),
      options_(options),
      display_(mode, stderr),
      names_not_text_(std::move(names_not_text)),
      queue_(new UploadQueue(this)),
      redraw_timer_(new QTimer(this)) {
  TerminalView::Hooks hooks;
  hooks.uploaded = [this](int row, const QString& download, const QString& del,
                          const QString& size_mb) { uploaded(row, download, del, size_mb); };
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
  run_->set_links_file(options_.links_file.isEmpty()
                           ? QString()
                           : QFileInfo(options_.links_file).absoluteFilePath());

  run_->set_account_state(&account_state());
  run_->set_account_checks({[] { return account_checks_running() > 0; },
                            [this] {
                              start_account_check_if_chosen();
                              return account_checks_running() > 0;
                            }});
  set_account_check_ended([this] { run_->account_check_ended(); });
  // A check that could not make its secure connection says why, as the window does.
  set_secure_connection_problem_display([this](const QString& panel, const QString& note) {
    view_->set_panel(Panel::Status, panel);
    view_->show_error(note);
  });

  // A file the service would not take ("forbidden") finishes without links.
  connect(queue_, &UploadQueue::finished_changed, this, [this](int row) {
    if (queue_->progress(row) != 100) return;
    const QString path = queue_->cell(row, COL_PATH);
    QTimer::singleShot(0, this, [this, path] {
      File* file = file_of(path);
      if (file && file->state == File::Waiting) fail(*file, forbidden_delete_text);
    });
  });

  // The run itself takes out a row whose file no longer passes the size
  // rules when its turn comes; the message naming it and why follows.
  connect(queue_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            if (dropping_) return;
            for (int row = first; row <= last; ++row) {
              File* file = file_of(queue_->cell(row, COL_PATH));
              if (file && file->state == File::Waiting) file->state = File::Failed;
            }
          });

  redraw_timer_->setInterval(200);
  connect(redraw_timer_, &QTimer::timeout, this, &UploadCommand::redraw);
}

UploadCommand::~UploadCommand() {
  set_account_check_ended({});
  set_secure_connection_problem_display({});
}

void UploadCommand::start() {
  for (const QString& path : options_.paths) take_path(path);
  start_account_check_if_chosen();
  if (display_.mode() == ProgressDisplay::Mode::Bar) redraw_timer_->start();
  file_clock_.start();
  if (queue_->row_count() == 0) return finish();
  run_->start_upload_run();
}

void UploadCommand::start_account_check_if_chosen() {
  // The window's rule: with both kinds switched on, premium is the one.
  QString kind;
  if (settings_.account.premium)
    kind = "premium";
  else if (settings_.account.trovians)
    kind = "trovian";
  // Without a name and a password the account plays no part in an upload.
  if (kind.isEmpty() || settings_.account.username.isEmpty() ||
      settings_.account.password.isEmpty())
    return;
  try {
    start_service_query(kind, settings_, this);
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
  if (!info.exists()) return refuse(path, msg(Msg::CliMissing).arg(shown_path(path)));
  if (info.isDir()) {
    scan_folder_files(
        QDir(path).absolutePath() + "/", [this](const QString& file) { take_path(file); },
        [this](const QString& message) { refuse(QString(), message); });
    return;
  }
  const QString absolute = info.absoluteFilePath();
  // Never opened: reading a pipe or a device could wait for ever.
  if (!info.isFile()) return refuse(absolute, msg(Msg::CliNotRegular).arg(shown_path(absolute)));
  QFile file(absolute);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(absolute, msg(Msg::CliFailed).arg(shown_path(absolute), file.errorString()));
  const qint64 size = file.size();
  file.close();
  // The window packs a file above its Auto-Archive size; this program packs
  // nothing, so only the upload limit counts.
  switch (size_decision(size, max_upload_bytes, false)) {
    case SizeDecision::TooSmall:
      return refuse(absolute,
                    msg(Msg::CliFailed).arg(shown_path(absolute), msg(Msg::FileTooSmall)));
    case SizeDecision::TooBig:
      return refuse(absolute, msg(Msg::CliTooBig).arg(shown_path(absolute)));
    case SizeDecision::Upload:
      break;
  }
  if (queue_->contains_path(absolute)) return;  // named twice: sent once
  queue_file_row(*queue_, absolute, size);
  files_.append({absolute, size});
}

void UploadCommand::refuse(const QString&, const QString& message) {
  ++refused_;
  display_.note(message, true);
}

UploadCommand::File* UploadCommand::file_of(const QString& path) {
  for (File& f : files_)
    if (f.path == path) return &f;
  return nullptr;
}

// ---------------------------------------------------------------- the run

void UploadCommand::uploaded(int row, const QString& download, const QString& del,
                             const QString& size_mb) {
  const QString path = queue_->cell(row, COL_PATH);
  File* file = file_of(path);
  if (!file) return;
  QByteArray out;
  if (options_.json) {
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject o{{"name", QFileInfo(path).fileName()},
                        {"path", path},
                        {"size", file->size},
                        {"download_link", download},
                        {"delete_link", del},
                        {"time", now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}};
    out = QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n";
  } else {
    out = (download + "\t" + del + "\n").toLocal8Bit();
  }
  std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
  std::fflush(stdout);
  file->state = File::Uploaded;
  if (!options_.no_history) {
    const QString failure = append_history_entry(history_path(), settings_.general.history, path,
                                                 download, del, size_mb);
    if (!failure.isEmpty()) display_.note(failure, true);
  }
  ProgressDisplay::State state = display_state();
  state.file_percent = 100;
  const double seconds = file_clock_.elapsed() / 1000.0;
  display_.file_done(
      state, msg(Msg::CliUploaded)
                 .arg(QFileInfo(path).fileName(), size_mb, QString::number(seconds, 'f', 1)));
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
  display_.note(msg(Msg::CliRetrying)
                    .arg(QFileInfo(path).fileName(), why)
                    .arg(options_.reconnect_interval_ms / 1000.0));
}

void UploadCommand::give_up(const QString& path, const QString& why) {
  File* file = file_of(path);
  if (!file || file->state != File::Waiting || finished_) return;
  run_->abort_upload();
  fail(*file, why + " (" + msg(Msg::CliGaveUp).arg(file->failures) + ")");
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
    if (File* file = file_of(queue_->cell(row, COL_PATH))) {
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
  display_.note(msg(Msg::CliFailed).arg(shown_path(file.path), why), true);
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
  // The last worker hands over its result just before its thread ends; the
  // program ends after it, so nothing of its connection is cut off midway.
  QDeadlineTimer deadline(5000);
  while (UploadWorker::live_workers() > 0 && !deadline.hasExpired()) QThread::msleep(2);
  if (failed > 0) {
    display_.note(msg(Msg::CliSummary).arg(failed).arg(files_.size() + refused_), true);
    QCoreApplication::exit(exit_some_failed);
  } else {
    QCoreApplication::exit(exit_all_uploaded);
  }
}

void UploadCommand::interrupt(int code) {
  display_.end_line();
  const int row = run_->active_row();
  if (run_->uploading() && row >= 0 && row < queue_->row_count())
    display_.note(msg(Msg::CliInterrupted).arg(shown_path(queue_->path(row))), true);
  std::fflush(stdout);
  std::fflush(stderr);
  // At once, without waiting for the worker in flight: its request dies with
  // the process, and nothing of it was recorded.
  ::_exit(code);
}

// ---------------------------------------------------------------- progress

ProgressDisplay::State UploadCommand::display_state() const {
  ProgressDisplay::State s;
  const int row = run_->active_row();
  if (row >= 0 && row < queue_->row_count()) {
    s.name = queue_->cell(row, COL_FILENAME);
    s.file_percent = queue_->progress(row);
    s.file_eta = queue_->cell(row, COL_ETA);
  }
  s.speed = view_->panel(Panel::Speed);
  s.run_eta = view_->panel(Panel::Status);
  const double done = run_->run_done_kb() + run_->current_sent_kb();
  const double total = run_->queue_total_kb();
  s.run_percent = total > 0 ? qBound(0, int(done * 100 / total), 100) : 0;
  return s;
}

void UploadCommand::redraw() {
  if (run_->uploading() && run_->active_row() >= 0) display_.show(display_state());
}
