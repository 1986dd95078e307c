/*
 * Runs the real program as a child process against a local service and checks what the service's
 * record and the program's own files show afterwards. Program owns one QProcess: start waits for a
 * fresh socket, standard error is gathered into lines_, and stop or kill_now ends the process and
 * then searches that text. MatrixRow sets up private folders, the service and the environment; a
 * test then writes settings, starts the program and compares uploads, history and saved queue. The
 * settings contain the service's port, so the service must be started before they are written.
 */
#include "matrix_row.h"

#include <grp.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <iostream>

#include "engine/queue_saver.h"
#include "support/program_binary.h"
#include "support/wait.h"

namespace matrix {

namespace {

// Runs in the child between fork and exec: only calls that are safe there.
std::function<void()> child_setup(const StartOptions& o) {
  // Copied out of the options because the returned function outlives this call and must not hold a
  // reference to them.
  const qint64 limit = o.file_size_limit;
  const int uid = o.uid;
  return [limit, uid] {
    // What the program does about SIGXFSZ is under test, not what we inherited.
    ::signal(SIGXFSZ, SIG_DFL);
    if (limit >= 0) {
      // Only the soft limit is lowered. With the hard one at infinity, set_file_size_limit can
      // later raise the soft limit again. A limit of 0 is a real one: no file may grow at all.
      const rlimit r{static_cast<rlim_t>(limit), RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(125);
    }
    if (uid >= 0) {
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups. The one number serves as both group and user id.
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
          ::setuid(static_cast<uid_t>(uid)) != 0)
        ::_exit(126);
    }
  };
}

}  // namespace

// A path that cannot be read gives the default stamp, with exists false. The change time is kept
// beside the inode number because a file system may give a deleted file's number to the next one.
FileStamp FileStamp::of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_ctim.tv_sec),
          static_cast<qint64>(st.st_ctim.tv_nsec)};
}

bool FileStamp::replaced(const QString& path) const {
  // A stamp taken while nothing was there differs from the first file that appears, so a first
  // start counts as a replacement too. A path that names nothing now gives false.
  const FileStamp now = of(path);
  return now.exists && !(now == *this);
}

// ---------------------------------------------------------------- Program

Program::~Program() {
  // The process has to end here, while lines_ and partial_ still exist: both are destroyed before
  // proc_, whose output signal calls read_output.
  if (running()) {
    ::kill(static_cast<pid_t>(proc_->processId()), SIGKILL);
    proc_->waitForFinished(10000);
  }
}

bool Program::start(const QStringList& args, const StartOptions& options) {
  options_ = options;
  // A copy killed earlier left its socket; the new copy puts its own there.
  const QString socket = env_.value("XDG_RUNTIME_DIR") + "/VondrixUploader.sock";
  // Must be stamped before the launch; taken later, it could already be the new socket, and the
  // wait below would see no change.
  const FileStamp old_socket = FileStamp::of(socket);
  proc_ = std::make_unique<QProcess>();
  proc_->setProcessEnvironment(env_);
  proc_->setProcessChannelMode(QProcess::SeparateChannels);
  proc_->setStandardOutputFile(QProcess::nullDevice());
  proc_->setChildProcessModifier(child_setup(options));
  QObject::connect(proc_.get(), &QProcess::readyReadStandardError, [this] { read_output(); });
  proc_->start(program_binary(), args);
  if (!proc_->waitForStarted(20000)) {
    ADD_FAILURE() << "the program did not start: " << proc_->errorString().toStdString();
    return false;
  }
  // The wait also stops when the process dies, so that an early exit is reported at once and not
  // after 60 s. The second running() tells that case from success.
  if (!wait_for([&] { return old_socket.replaced(socket) || !running(); }, 60000) || !running()) {
    ADD_FAILURE() << "the program did not come up (" << how_it_ended().toStdString() << "):\n"
                  << log_text().toStdString();
    return false;
  }
  return true;
}

int Program::hand_over(const QString& arg) {
  QProcess second;
  second.setProcessEnvironment(env_);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  // Only the user id is carried over; the file-size limit stays at -1, so a limit on the running
  // copy does not bind the second one.
  StartOptions same_user;
  same_user.uid = options_.uid;
  second.setChildProcessModifier(child_setup(same_user));
  second.start(program_binary(), {arg});
  // The running copy needs its event loop: ours is not the one that matters.
  if (!second.waitForFinished(60000)) {
    second.kill();
    second.waitForFinished(5000);
    return -1;
  }
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// QProcess changes its state only when Qt handles the child's end, in the event loop or in a
// waitFor call, so a process that has just died may still count as running.
bool Program::running() const { return proc_ && proc_->state() != QProcess::NotRunning; }
qint64 Program::pid() const { return proc_ ? proc_->processId() : 0; }

bool Program::set_file_size_limit(qint64 bytes) {
  // The program must be running: pid() is 0 otherwise, and prlimit takes 0 to mean the calling
  // process.
  const rlimit r{bytes < 0 ? RLIM_INFINITY : static_cast<rlim_t>(bytes), RLIM_INFINITY};
  if (::prlimit(static_cast<pid_t>(pid()), RLIMIT_FSIZE, &r, nullptr) != 0) {
    ADD_FAILURE() << "prlimit: " << ::strerror(errno);
    return false;
  }
  return true;
}

void Program::read_output() {
  if (!proc_) return;
  // Bytes are kept undecoded until their line is whole, so a character split between two reads is
  // not garbled. After "ab\ncd", "ab" becomes a line and "cd" waits for its newline.
  partial_ += proc_->readAllStandardError();
  qsizetype nl;
  while ((nl = partial_.indexOf('\n')) >= 0) {
    lines_.append({QDateTime::currentMSecsSinceEpoch(), QString::fromLocal8Bit(partial_.left(nl))});
    partial_.remove(0, nl + 1);
  }
}

QList<LogLine> Program::log() {
  read_output();
  return lines_;
}

QString Program::log_text() {
  QStringList out;
  for (const LogLine& l : log()) out << l.text;
  return out.join('\n');
}

std::optional<LogLine> Program::wait_for_log(const QString& part, int timeout_ms) {
  std::optional<LogLine> found;
  // The result is ignored because the condition also becomes true at the program's end; only
  // `found` tells whether the line came. Each poll searches from the start, so a line logged
  // before this call matches too.
  wait_for(
      [&] {
        const bool ended = !running();  // before the last read: nothing more can come
        for (const LogLine& l : log())
          if (l.text.contains(part)) {
            found = l;
            return true;
          }
        return ended;
      },
      timeout_ms);
  return found;
}

int Program::stop(int timeout_ms) {
  if (!proc_) return -1;
  // A program that has already ended gets no signal, but its output is still checked and its own
  // exit code returned.
  if (running()) {
    ::kill(static_cast<pid_t>(proc_->processId()), SIGTERM);
    if (!wait_for([&] { return !running(); }, timeout_ms)) {
      ADD_FAILURE() << "the program did not end within " << timeout_ms << " ms of SIGTERM";
      proc_->kill();
      proc_->waitForFinished(5000);
      return -1;
    }
  }
  // Checked only after the end, since leak reports are written while the process exits.
  check_sanitizer_reports();
  return proc_->exitStatus() == QProcess::NormalExit ? proc_->exitCode() : -1;
}

bool Program::kill_now() {
  if (!running()) {
    ADD_FAILURE() << "the program was not running to be killed (" << how_it_ended().toStdString()
                  << ")";
    return false;
  }
  ::kill(static_cast<pid_t>(proc_->processId()), SIGKILL);
  if (!proc_->waitForFinished(10000)) {
    ADD_FAILURE() << "the program did not end within 10 s of SIGKILL";
    return false;
  }
  check_sanitizer_reports();
  // True only if SIGKILL is what ended it: a program that exited or crashed by itself just before
  // the signal gives false.
  return proc_->exitStatus() == QProcess::CrashExit && proc_->exitCode() == SIGKILL;
}

void Program::check_sanitizer_reports() {
  const QString text = log_text();
  // The last mark is how UndefinedBehaviorSanitizer words its findings. By default it lets the
  // program go on, so the exit code alone could still be 0.
  if (text.contains("ERROR: AddressSanitizer") || text.contains("ERROR: LeakSanitizer") ||
      text.contains("runtime error:"))
    ADD_FAILURE() << "sanitizer report from the program:\n" << text.toStdString();
}

QString Program::how_it_ended() const {
  if (!proc_) return "not started";
  if (running()) return "running";
  if (proc_->exitStatus() == QProcess::NormalExit)
    return QString("exit code %1").arg(proc_->exitCode());
  // For a crash QProcess gives the signal's number as the exit code.
  const int sig = proc_->exitCode();
  // sigabbrev_np gives the name without its prefix: 9 yields "KILL", and the text reads "signal 9
  // (SIGKILL)".
  return QString("signal %1 (SIG%2)").arg(sig).arg(QString::fromLatin1(::sigabbrev_np(sig)));
}

// ---------------------------------------------------------------- MatrixRow

void MatrixRow::SetUp() {
  ASSERT_TRUE(base.isValid());
  app_dir = base.filePath("app");
  files_dir = base.filePath("files");
  for (const char* d : {"app", "files", "run", "config", "data", "cache", "home"})
    ASSERT_TRUE(QDir().mkpath(base.filePath(d)));
  // The runtime folder must be private, or Qt will not use it.
  QFile::setPermissions(base.filePath("run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(service.start());
  env = QProcessEnvironment::systemEnvironment();
  env.insert("VONDRIX_HOME", app_dir);
  // The single-instance socket is in this folder; one folder per row keeps programs running at the
  // same time from finding each other.
  env.insert("XDG_RUNTIME_DIR", base.filePath("run"));
  env.insert("XDG_CONFIG_HOME", base.filePath("config"));
  env.insert("XDG_DATA_HOME", base.filePath("data"));
  env.insert("XDG_CACHE_HOME", base.filePath("cache"));
  env.insert("HOME", base.filePath("home"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
}

void MatrixRow::TearDown() {
  // The program is still null when SetUp failed or the test never started it. The log has to be
  // printed before the reset below, which discards it.
  if (program && HasFailure())
    std::cerr << "the program (" << program->how_it_ended().toStdString() << ") wrote:\n"
              << program->log_text().toStdString() << "\n";
  program.reset();
}

void MatrixRow::write_settings(const QString& general, const QString& display,
                               const QString& upload) {
  const QString hostport = QString("127.0.0.1:%1").arg(service.port());
  QString text =
      "[general]\n" + general + "\nupdate=0\n[display]\nstayontop=0\n" + display + "\n[upload]\n" +
      upload + "\n[service]\nsite=" + hostport + "\ndownload=" + hostport +
      "\nuploadhost=up{server}{carrier}.localhost:" + QString::number(service.port()) + "\n";
  // An empty argument leaves a blank line in the text, which the split drops before the lines are
  // joined with CRLF.
  QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  put_file(app_file("settings.ini"), (lines.join("\r\n") + "\r\n").toUtf8());
}

QString MatrixRow::make_file(const QString& name, int bytes) {
  // The name alone seeds the generator: within a run the same name gives the same bytes, and a
  // shorter file is the beginning of a longer one.
  QRandomGenerator gen(static_cast<quint32>(qHash(name)));
  QByteArray data(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i) data[i] = static_cast<char>(gen.generate() & 0xff);
  const QString path = files_dir + "/" + name;
  put_file(path, data);
  return path;
}

QByteArray MatrixRow::read_file(const QString& path, bool* exists) {
  QFile f(path);
  const bool ok = f.open(QIODevice::ReadOnly);
  // An empty result may mean an empty file or one that could not be opened; `exists` tells them
  // apart.
  if (exists) *exists = ok;
  return ok ? f.readAll() : QByteArray();
}

QStringList MatrixRow::history_lines() const {
  return QString::fromLocal8Bit(read_file(app_file("history.dat")))
      .split("\r\n", Qt::SkipEmptyParts);
}

QStringList MatrixRow::saved_queue() const {
  return QueueSaver::saved_lines_of(app_file("~queue.tmp"), app_file("~queue.tmp.journal"));
}

// Looks at the main file alone; a journal left beside it does not count.
bool MatrixRow::saved_queue_exists() const { return QFileInfo::exists(app_file("~queue.tmp")); }

QList<QJsonObject> MatrixRow::calls(const QString& call) {
  QList<QJsonObject> out;
  for (const auto& v : service.requests())
    if (v.toObject().value("call").toString() == call) out << v.toObject();
  return out;
}

qint64 MatrixRow::first_info_after(qint64 after_ms) {
  for (const QJsonObject& r : calls("info")) {
    const qint64 at = r.value("started_ms").toInteger();
    // Strictly later, so a request that started at after_ms itself is passed over.
    if (at > after_ms) return at;
  }
  return -1;
}

void MatrixRow::expect_retry_one_interval_after(qint64 after_ms, qint64 failed_at_ms,
                                                qint64* retry_at) {
  const qint64 retry = first_info_after(after_ms);
  // Set before the assertion, so the caller gets -1 when no retry came. The function returns void
  // because ASSERT macros need that.
  if (retry_at) *retry_at = retry;
  ASSERT_GT(retry, 0) << "no server-information request after the failure";
  // For a failure read at 100000 ms, the retry must start between 128000 and 145000 ms.
  EXPECT_GE(retry - failed_at_ms, kRetryAtLeastMs);
  EXPECT_LE(retry - failed_at_ms, kRetryAtMostMs);
}

QStringList MatrixRow::stored_uploads() {
  QStringList names;
  // Uploads cut off or answered with an error are left out; a file stored twice is listed twice.
  for (const QJsonObject& r : calls("upload"))
    if (r.value("complete").toBool() && r.value("status").toInt() == 200)
      names << r.value("file_name").toString();
  return names;
}

int MatrixRow::files_kept() const {
  return QDir(service.root() + "/files").entryList(QDir::Files).size();
}

void MatrixRow::expect_each_stored_once(const QStringList& paths) {
  QMap<QString, QByteArray> sha_of;  // file name -> its bytes' digest
  for (const QString& p : paths) sha_of[QFileInfo(p).fileName()] = sha256_hex(read_file(p));
  // The service's record and the history are matched by file name alone, so two paths ending in
  // the same name would share one entry and spoil the counts below.
  ASSERT_EQ(sha_of.size(), paths.size()) << "two files of the same name";

  QMap<QString, int> stored;
  for (const QJsonObject& r : calls("upload")) {
    if (!r.value("complete").toBool() || r.value("status").toInt() != 200) continue;
    const QString name = r.value("file_name").toString();
    stored[name] += 1;
    // A name that was not expected has an empty digest here, so it fails this check as well.
    EXPECT_EQ(r.value("file_sha256").toString().toLatin1(), sha_of.value(name))
        << name.toStdString() << " was stored with other bytes";
  }
  QMap<QString, int> once;
  for (const QString& name : sha_of.keys()) once[name] = 1;
  // Comparing whole maps catches a missing file, a second copy and a stranger at once: {a:1, b:2}
  // differs from {a:1, b:1}.
  EXPECT_EQ(stored, once);
  // Catches a file left in the folder by an upload that the loop above skipped.
  EXPECT_EQ(files_kept(), paths.size());

  QMap<QString, int> lines_of;
  for (const QString& line : history_lines()) {
    const QString name = line.section('|', 0, 0);
    lines_of[name] += 1;
    const QString link = line.section('|', 1, 1);
    // Lines with other names are not fetched; they fail in the map comparison at the end.
    if (sha_of.contains(name)) {
      EXPECT_EQ(sha256_hex(vx::test::http_get(link)), sha_of.value(name))
          << "the history's link of " << name.toStdString() << " gives other bytes";
    }
  }
  EXPECT_EQ(lines_of, once);
}

bool MatrixRow::start_program(const QStringList& args, const StartOptions& options) {
  // Replacing the object kills a copy that is still running before the new one starts, and the log
  // begins empty.
  program = std::make_unique<Program>(env);
  return program->start(args, options);
}

bool MatrixRow::wait_until_settled(int timeout_ms) {
  // Requests of an earlier run count too, so after a restart in the same row this is true at once;
  // compare the number of calls there.
  return wait_for([&] { return !calls("info").isEmpty(); }, timeout_ms);
}

}  // namespace matrix
