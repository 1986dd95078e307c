#pragma once
// One row of the fault matrix: the real program in a process of its own, in
// a private program folder, against a local service of its own. Rows run at
// the same time (see matrix_main.cpp), so nothing here is shared between them.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "support/files.h"
#include "support/local_service.h"
#include "support/print_qt.h"

namespace matrix {

// The program tries a failed call again after 30 s; its timer may fire a
// little early (a coarse timer), and the log line or record that tells us of
// the failure is read a little late.
constexpr qint64 kRetryAtLeastMs = 28000;
constexpr qint64 kRetryAtMostMs = 45000;

// How the program process is started.
struct StartOptions {
  // RLIMIT_FSIZE (soft) from the first instruction on; -1: no limit.
  qint64 file_size_limit = -1;
  // Runs the program under this user and group id instead of ours; -1: ours.
  int uid = -1;
};

// A line the program wrote to its standard error, with the time it was read.
struct LogLine {
  qint64 at_ms;  // wall clock, milliseconds since 1970
  QString text;
};

// Which file a path names, and since when: a file put in the place of
// another one (a new socket, a file renamed over it) differs in one of them.
struct FileStamp {
  bool exists = false;
  quint64 inode = 0;
  qint64 changed_s = 0, changed_ns = 0;

  static FileStamp of(const QString& path);
  // Whether `path` now names a file other than the one stamped (or one
  // changed since), and not nothing.
  bool replaced(const QString& path) const;
  bool operator==(const FileStamp&) const = default;
};

class Program {
 public:
  explicit Program(QProcessEnvironment env) : env_(std::move(env)) {}
  ~Program();

  // Starts the program and waits until its single-instance socket is there
  // (a new one: a killed copy leaves its socket behind).
  bool start(const QStringList& args, const StartOptions& options = {});
  // A second copy that hands `arg` to this one; returns its exit code.
  int hand_over(const QString& arg);
  bool running() const;
  qint64 pid() const;

  // Lowers or lifts (-1) the file-size limit of the running program.
  bool set_file_size_limit(qint64 bytes);

  // Everything read from the program's standard error so far.
  QList<LogLine> log();
  QString log_text();
  // Waits for a log line containing `part` (not past the program's end).
  std::optional<LogLine> wait_for_log(const QString& part, int timeout_ms);

  // SIGTERM (the way a logout ends it) and waits; the exit code, or -1 when
  // it did not end by itself. Records a failure for a sanitizer report.
  int stop(int timeout_ms = 30000);
  // SIGKILL, as a crash or a power cut ends it: no handler runs, nothing is
  // saved on the way out. Waits for the end; false when it did not come.
  // Records a failure for a sanitizer report written before the kill.
  bool kill_now();
  // How the process ended, for messages ("exit code 0", "signal 25 (SIGXFSZ)").
  QString how_it_ended() const;

 private:
  void read_output();
  void check_sanitizer_reports();

  QProcessEnvironment env_;
  StartOptions options_;
  std::unique_ptr<QProcess> proc_;
  QList<LogLine> lines_;
  QByteArray partial_;
};

class MatrixRow : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // settings.ini: the service's hosts, no update check, plus `general`,
  // `display` and `upload`: lines of those sections, "\n" apart.
  void write_settings(const QString& general, const QString& display = {},
                      const QString& upload = {});

  // A file of `bytes` pseudo-random bytes in the files folder.
  QString make_file(const QString& name, int bytes);
  QString app_file(const QString& name) const { return app_dir + "/" + name; }
  static QByteArray read_file(const QString& path, bool* exists = nullptr);
  // history.dat as lines (empty when missing).
  QStringList history_lines() const;
  // The saved queue as the next start reads it: ~queue.tmp with its
  // journal applied (empty when missing).
  QStringList saved_queue() const;
  bool saved_queue_exists() const;

  // The service's record.
  QJsonArray requests() { return service.requests(); }
  QList<QJsonObject> calls(const QString& call);
  // The start of the first server-information request after `after_ms`
  // (wall clock), or -1.
  qint64 first_info_after(qint64 after_ms);
  // That the first server-information request after `after_ms` came one
  // reconnect interval after `failed_at_ms`: the retry of a failed call.
  // Its start goes to `retry_at` when given.
  void expect_retry_one_interval_after(qint64 after_ms, qint64 failed_at_ms,
                                       qint64* retry_at = nullptr);
  // Uploads the service stored, and their file names.
  QStringList stored_uploads();
  // Files kept below the service's files/ folder.
  int files_kept() const;
  // What must hold when every file of `paths` went up: the service stored
  // each exactly once, under its name and with its bytes, and kept nothing
  // else; history.dat has one line for each, whose link gives those bytes.
  void expect_each_stored_once(const QStringList& paths);

  // Starts the program with the row's environment.
  bool start_program(const QStringList& args = {}, const StartOptions& options = {});
  // Waits until the program has applied its settings: its server-information
  // query reached the service.
  bool wait_until_settled(int timeout_ms = 30000);

  QTemporaryDir base;
  QString app_dir, files_dir;
  vx::test::LocalService service;
  std::unique_ptr<Program> program;
  QProcessEnvironment env;
};

}  // namespace matrix
