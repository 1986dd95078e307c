// vondrix-upload: uploads the files of its command line with the window's
// engine (RunControl, its workers, the account checks), prints their links
// on standard output and records them as the window does.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

#include "cli/cli_options.h"
#include "cli/progress_display.h"
#include "history/history_recorder.h"
#include "settings/settings.h"

class AccountChecks;
class QTimer;
class RunControl;
class TerminalView;
class UploadQueue;
class WorkerThreads;

// Exit codes.
inline constexpr int exit_all_uploaded = 0;
inline constexpr int exit_some_failed = 1;
inline constexpr int exit_bad_usage = 2;

// The whole program: parses `argv`, runs the uploads, returns the exit code.
int upload_command_main(int argc, char** argv);

class UploadCommand : public QObject {
  Q_OBJECT
 public:
  // `settings`: as settings.ini holds them; the command keeps its own copy,
  // in which what belongs to the window alone is switched off.
  UploadCommand(const Settings& settings, const CliOptions& options, ProgressDisplay::Mode mode,
                QSet<QString> names_not_text);
  ~UploadCommand() override;

  // Takes every path given (refusals are named at once), then starts the run;
  // the event loop ends with the exit code once every file is through.
  void start();
  // A termination signal: the file in flight is dropped, nothing is recorded
  // for it, and the program ends at once with `code`.
  [[noreturn]] void interrupt(int code);
  // The threads of the run's upload workers (the program waits for them).
  std::shared_ptr<WorkerThreads> worker_threads() const;

 private:
  struct File {
    QString path;
    qint64 size = 0;
    enum State { Waiting, Uploaded, Failed } state = Waiting;
    int failures = 0;
  };

  void take_path(const QString& path);
  void refuse(const QString& path, const QString& why);
  File* file_of(const QString& path);
  void start_account_check_if_chosen();
  bool account_chosen() const;
  void warn_if_password_in_clear();

  // What the run shows.
  void uploaded(const FinishedUpload& upload);
  void upload_failed(const QString& path, const QString& why);
  void give_up(const QString& path, const QString& why);
  void error(const QString& message);
  void flush_error();
  void check_run_end();
  void account_refused(const QString& state);
  // The row is taken out of the run (the run goes on with the next).
  void drop_row(int row);
  void fail(File& file, const QString& why);
  void print_failure(const QString& path, qint64 size, const QString& why);
  void finish();
  ProgressDisplay::State display_state() const;
  void redraw();

  Settings settings_;
  CliOptions options_;
  ProgressDisplay display_;
  QSet<QString> names_not_text_;
  // The window's history, written the window's way; another copy's lock is
  // waited for as long as it takes (a termination signal still ends it).
  HistoryRecorder history_{settings_, -1};
  std::unique_ptr<TerminalView> view_;
  UploadQueue* queue_;
  AccountChecks* checks_;
  RunControl* run_;
  QTimer* redraw_timer_;
  QList<File> files_;
  int refused_ = 0;
  int not_recorded_ = 0;  // uploaded files whose history record failed
  QString last_error_;
  bool error_pending_ = false;
  bool check_queued_ = false;
  bool dropping_ = false;  // drop_row at work
  bool finished_ = false;
  QString account_state_;
  QElapsedTimer file_clock_;  // since the file in work became the next one
  QElapsedTimer run_clock_;   // since the run started
  int uploaded_files_ = 0;
  qint64 uploaded_bytes_ = 0;
};
