#include "archive/pack_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>
#include <utility>

#include "files/app_dir.h"
#include "platform/child_process.h"
#include "text/language.h"

QString archive_base_name(const QString& source) {
  const QString file_name = QFileInfo(source).fileName();
  const int dot = file_name.lastIndexOf('.');
  if (dot < 0) return file_name;
  QString base = file_name;
  base.remove(file_name.mid(dot), Qt::CaseSensitive);
  return base.isEmpty() ? file_name : base;
}

bool is_archive_output(ArchiverKind kind, const QString& name, const QString& file_name) {
  if (!file_name.startsWith(name + '.')) return false;
  const QString rest = file_name.mid(name.size());
  static const QRegularExpression rar(R"(^\.(part[0-9]+\.)?rar$)");
  static const QRegularExpression seven(R"(^\.7z(\.[0-9]+)?$)");
  if (kind == ArchiverKind::Rar) return rar.match(rest).hasMatch();
  if (kind == ArchiverKind::SevenZip) return seven.match(rest).hasMatch();
  return false;
}

bool is_archive_leftover(ArchiverKind kind, const QString& name, const QString& file_name) {
  if (is_archive_output(kind, name, file_name)) return true;
  return file_name.endsWith(".tmp") && is_archive_output(kind, name, file_name.chopped(4));
}

namespace {

QStringList leftovers_in(ArchiverKind kind, const QString& folder, const QString& name) {
  QStringList found;
  const QStringList entries =
      QDir(folder).entryList({name + ".*"}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (is_archive_leftover(kind, name, e)) found << e;
  return found;
}

// The notes of running pack jobs: "~packing-PID-N" in the program folder,
// holding the archiver kind's number and the archive's stem, a line each.
constexpr char kNotePrefix[] = "~packing-";

// The archiver's temporary files of `stem`, not its finished output.
void remove_temporary_output(ArchiverKind kind, const QString& stem) {
  const QFileInfo info(stem);
  const QString folder = info.path() + '/';
  for (const QString& e : leftovers_in(kind, folder, info.fileName()))
    if (e.endsWith(".tmp")) QFile::remove(folder + e);
}

// The last few lines an archiver wrote, for a message.
QString last_lines(const QByteArray& output, int count) {
  QStringList lines;
  for (const QString& line : QString::fromLocal8Bit(output).split('\n')) {
    const QString l = line.trimmed();
    if (!l.isEmpty()) lines << l;
  }
  return lines.mid(qMax(0, lines.size() - count)).join('\n');
}

}  // namespace

QString free_archive_name(ArchiverKind kind, const QString& folder, const QString& name) {
  // A folder of that name would make the archiver fail as surely as a file.
  const auto taken = [&](const QString& n) {
    return !leftovers_in(kind, folder, n).isEmpty() ||
           QFileInfo::exists(folder + n + archive_extension(kind));
  };
  if (!taken(name)) return name;
  for (int i = 2; i <= 1000; ++i) {
    const QString candidate = QString("%1 (%2)").arg(name).arg(i);
    if (!taken(candidate)) return candidate;
  }
  return {};
}

void remove_archive_output(ArchiverKind kind, const QString& stem) {
  if (stem.isEmpty()) return;
  const QFileInfo info(stem);
  const QString folder = info.path() + '/';
  for (const QString& e : leftovers_in(kind, folder, info.fileName())) QFile::remove(folder + e);
}

VolumeListing list_volumes(ArchiverKind kind, const QString& stem) {
  const QFileInfo info(stem);
  const QString folder = info.path() + '/';
  const QString name = info.fileName();
  static const QRegularExpression rar(R"(^\.part([0-9]+)\.rar$)");
  static const QRegularExpression seven(R"(^\.7z\.([0-9]{3,})$)");
  const QRegularExpression& pattern = kind == ArchiverKind::Rar ? rar : seven;
  // By number; of two names for one number (part1 and part01) the first
  // listed counts, as a probe would have found only one of them.
  QMap<qint64, QString> by_number;
  const QStringList entries = QDir(folder).entryList({name + ".*"}, QDir::Files, QDir::Name);
  for (const QString& e : entries) {
    const QRegularExpressionMatch m = pattern.match(e.mid(name.size()));
    if (!m.hasMatch()) continue;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (ok && !by_number.contains(n)) by_number.insert(n, folder + e);
  }
  VolumeListing listing;
  qint64 expected = 1;
  for (auto it = by_number.cbegin(); it != by_number.cend(); ++it, ++expected) {
    if (it.key() != expected) {
      listing.gap = expected;
      break;
    }
    listing.volumes << it.value();
  }
  return listing;
}

void remove_pack_leftovers() {
  if (app_dir.isEmpty()) return;
  const QDir dir(app_dir);
  const QStringList notes =
      dir.entryList({QString(kNotePrefix) + "*"}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& n : notes) {
    QFile note(dir.filePath(n));
    if (note.size() > 65536 || !note.open(QIODevice::ReadOnly)) continue;
    const QStringList lines = QString::fromUtf8(note.readAll()).split('\n');
    note.close();
    bool ok = false;
    const int kind = lines.value(0).toInt(&ok);
    const QString stem = lines.value(1);
    if (ok && (kind == int(ArchiverKind::Rar) || kind == int(ArchiverKind::SevenZip)) &&
        QFileInfo(stem).isAbsolute())
      remove_temporary_output(ArchiverKind(kind), stem);
    QFile::remove(dir.filePath(n));
  }
}

int last_percentage(const QByteArray& output) {
  static const QRegularExpression percent(R"(([0-9]{1,3})%)");
  int result = -1;
  auto it = percent.globalMatch(QString::fromLatin1(output));
  while (it.hasNext()) {
    const int n = it.next().captured(1).toInt();
    if (n <= 100) result = n;
  }
  return result;
}

PackJob::PackJob(QObject* parent) : QObject(parent) {}

PackJob::~PackJob() {
  if (process_) {
    process_->disconnect(this);
    stop_process();
  }
}

void PackJob::start(const QString& archiver, const QString& archive_name, const QString& source,
                    const QString& password, int split_mb, const QString& level) {
  kind_ = archiver_kind(archiver);
  split_ = split_mb > 0;
  stem_.clear();
  progress_tail_.clear();
  error_tail_.clear();
  start_error_.clear();
  const QFileInfo info(source);
  const QString folder = info.absolutePath() + '/';
  const QString wanted = archive_name.isEmpty() ? archive_base_name(source) : archive_name;
  const QString name =
      kind_ == ArchiverKind::None ? QString() : free_archive_name(kind_, folder, wanted);
  if (archiver.isEmpty() || kind_ == ArchiverKind::None || name.isEmpty()) {
    // Nothing can be packed; the answer still comes from the event loop, as
    // it does after a real run.
    PackOutcome outcome;
    outcome.failure = name.isEmpty() && kind_ != ArchiverKind::None
                          ? msg(Msg::ArchiveNameTaken).arg(folder + wanted)
                          : msg(Msg::NoArchiver);
    QTimer::singleShot(0, this, [this, outcome] { emit finished(outcome); });
    return;
  }
  stem_ = folder + name;
  // The source as it is now: a file that changes while it is read gives an
  // archive that holds neither its old nor its new content.
  source_ = info.absoluteFilePath();
  source_size_ = info.size();
  source_modified_ = info.lastModified();

  PackRequest request;
  request.archive_stem = stem_;
  request.source = info.absoluteFilePath();
  request.level = level;
  request.volume_bytes = split_ ? qint64(split_mb) * 1048576 : 0;
  request.password = password;

  note_packing();
  process_ = std::make_unique<QProcess>();
  process_->setProgram(archiver);
  process_->setArguments(archiver_arguments(kind_, request));
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  run_without_terminal(*process_);
  connect(process_.get(), &QProcess::readyReadStandardOutput, this, &PackJob::read_progress);
  connect(process_.get(), &QProcess::readyReadStandardError, this, &PackJob::read_errors);
  connect(process_.get(), &QProcess::finished, this, &PackJob::process_ended);
  connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    start_error_ = process_->errorString();
    process_ended(-1, QProcess::CrashExit);
  });
  process_->start();
  if (process_ && process_->state() != QProcess::NotRunning) {
    if (password_on_stdin(kind_) && !password.isEmpty()) process_->write(password.toUtf8() + "\n");
    process_->closeWriteChannel();
  }
}

void PackJob::read_progress() {
  if (!process_) return;
  progress_tail_ += process_->readAllStandardOutput();
  const int percent = last_percentage(progress_tail_);
  // Keep only a short tail: enough for a percentage split across two reads.
  if (progress_tail_.size() > 16) progress_tail_ = progress_tail_.right(16);
  if (percent >= 0) emit progress(percent);
}

void PackJob::read_errors() {
  if (!process_) return;
  error_tail_ += process_->readAllStandardError();
  // Enough for the last lines of a message.
  if (error_tail_.size() > 4096) error_tail_ = error_tail_.right(4096);
}

QString PackJob::archiver_failure(int exit_code, QProcess::ExitStatus status) const {
  if (!start_error_.isEmpty()) return msg(Msg::ArchiverNotStarted).arg(start_error_);
  QString text = status == QProcess::NormalExit ? msg(Msg::ArchiverExitCode).arg(exit_code)
                                                : msg(Msg::ArchiverCrashed);
  const QString lines = last_lines(error_tail_, 3);
  if (!lines.isEmpty()) text += '\n' + lines;
  return text;
}

void PackJob::process_ended(int exit_code, QProcess::ExitStatus status) {
  if (!process_) return;
  read_errors();
  // The process object is released from the event loop, not from inside its
  // own signal.
  process_->disconnect(this);
  process_.release()->deleteLater();
  drop_packing_note();

  PackOutcome outcome;
  outcome.archive_path = stem_ + archive_extension(kind_);
  const auto failed = [&](const QString& why) {
    remove_archive_output(kind_, stem_);
    outcome.volumes.clear();
    outcome.failure = why;
    finish(outcome);
  };
  if (status != QProcess::NormalExit || exit_code != 0)
    return failed(archiver_failure(exit_code, status));
  const QFileInfo source(source_);
  if (!source.exists() || source.size() != source_size_ ||
      source.lastModified() != source_modified_)
    return failed(msg(Msg::SourceChanged).arg(source_));
  if (split_) {
    // The folder's listing, not a probe that stops somewhere: every volume
    // the archiver wrote is found, and one that vanished is noticed.
    const VolumeListing listing = list_volumes(kind_, stem_);
    if (listing.gap > 0)
      return failed(
          msg(Msg::VolumeMissing)
              .arg(QString::number(listing.gap), QFileInfo(outcome.archive_path).fileName()));
    outcome.volumes = listing.volumes;
    if (kind_ == ArchiverKind::Rar) {
      if (outcome.volumes.size() <= 1) outcome.volumes << outcome.archive_path;
    } else {
      // A lone volume is the whole archive and gets the archive's own name
      // (free: the name was chosen so that nothing of it existed).
      if (outcome.volumes.size() == 1 && QFile::rename(outcome.volumes[0], outcome.archive_path))
        outcome.volumes = {outcome.archive_path};
      if (outcome.volumes.isEmpty()) outcome.volumes << outcome.archive_path;
    }
  }
  outcome.produced = true;
  finish(outcome);
}

void PackJob::remove_output() const { remove_archive_output(kind_, stem_); }

void PackJob::finish(PackOutcome outcome) { emit finished(outcome); }

void PackJob::cancel() {
  if (!process_) return;
  process_->disconnect(this);
  stop_process();
}

void PackJob::stop_process() {
  // The archiver may be a script with children of its own: its whole
  // process group goes, so nothing writes on after the clean-up.
  end_process_group(process_->processId());
  process_->kill();
  process_->waitForFinished(5000);
  process_.reset();
  remove_archive_output(kind_, stem_);
  drop_packing_note();
}

void PackJob::note_packing() {
  if (app_dir.isEmpty()) return;
  static int serial = 0;
  note_path_ = app_dir + QString("%1%2-%3").arg(kNotePrefix).arg(QCoreApplication::applicationPid()).arg(++serial);
  QFile note(note_path_);
  // Without the note a kill leaves the temporary files as it always did.
  if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    note_path_.clear();
    return;
  }
  if (note.write(QByteArray::number(int(kind_)) + '\n' + stem_.toUtf8() + '\n') < 0) {
    note.remove();
    note_path_.clear();
  }
}

void PackJob::drop_packing_note() {
  if (note_path_.isEmpty()) return;
  QFile::remove(std::exchange(note_path_, QString()));
}
