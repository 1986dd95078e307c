#include "archive/pack_job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "platform/child_process.h"

namespace {

constexpr int kLastVolume = 5000;

}  // namespace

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

namespace {

QStringList outputs_in(ArchiverKind kind, const QString& folder, const QString& name) {
  QStringList found;
  const QStringList entries =
      QDir(folder).entryList({name + ".*"}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (is_archive_output(kind, name, e)) found << e;
  return found;
}

}  // namespace

QString free_archive_name(ArchiverKind kind, const QString& folder, const QString& name) {
  // A folder of that name would make the archiver fail as surely as a file.
  const auto taken = [&](const QString& n) {
    return !outputs_in(kind, folder, n).isEmpty() ||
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
  const QFileInfo info(stem);
  const QString folder = info.path() + '/';
  for (const QString& e : outputs_in(kind, folder, info.fileName())) QFile::remove(folder + e);
}

QStringList probe_rar_volumes(const QString& stem) {
  QStringList parts;
  for (int n = 1; n <= kLastVolume; ++n) {
    QString hit;
    for (const char* zeros : {"", "0", "00", "000"}) {
      const QString candidate = stem + ".part" + zeros + QString::number(n) + ".rar";
      if (QFileInfo(candidate).isFile()) {
        hit = candidate;
        break;
      }
    }
    if (hit.isEmpty()) break;
    parts << hit;
  }
  return parts;
}

QStringList probe_seven_zip_volumes(const QString& stem) {
  QStringList parts;
  for (int n = 1; n <= kLastVolume; ++n) {
    const QString candidate = stem + ".7z." + QString("%1").arg(n, 3, 10, QChar('0'));
    if (!QFileInfo(candidate).isFile()) break;
    parts << candidate;
  }
  return parts;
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
  const QFileInfo info(source);
  const QString folder = info.absolutePath() + '/';
  const QString wanted = archive_name.isEmpty() ? archive_base_name(source) : archive_name;
  const QString name =
      kind_ == ArchiverKind::None ? QString() : free_archive_name(kind_, folder, wanted);
  if (archiver.isEmpty() || kind_ == ArchiverKind::None || name.isEmpty()) {
    // Nothing can be packed; the answer still comes from the event loop, as
    // it does after a real run.
    QTimer::singleShot(0, this, [this] { emit finished(PackOutcome{}); });
    return;
  }
  stem_ = folder + name;

  PackRequest request;
  request.archive_stem = stem_;
  request.source = info.absoluteFilePath();
  request.level = level;
  request.volume_bytes = split_ ? qint64(split_mb) * 1048576 : 0;
  request.password = password;

  process_ = std::make_unique<QProcess>();
  process_->setProgram(archiver);
  process_->setArguments(archiver_arguments(kind_, request));
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->setStandardErrorFile(QProcess::nullDevice());
  run_without_terminal(*process_);
  connect(process_.get(), &QProcess::readyReadStandardOutput, this, &PackJob::read_progress);
  connect(process_.get(), &QProcess::finished, this, &PackJob::process_ended);
  connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process_ended(-1, QProcess::CrashExit);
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

void PackJob::process_ended(int exit_code, QProcess::ExitStatus status) {
  if (!process_) return;
  // The process object is released from the event loop, not from inside its
  // own signal.
  process_->disconnect(this);
  process_.release()->deleteLater();

  PackOutcome outcome;
  outcome.archive_path = stem_ + archive_extension(kind_);
  if (status != QProcess::NormalExit || exit_code != 0) {
    remove_archive_output(kind_, stem_);
    finish(outcome);
    return;
  }
  outcome.produced = true;
  if (split_) {
    if (kind_ == ArchiverKind::Rar) {
      outcome.volumes = probe_rar_volumes(stem_);
      if (outcome.volumes.size() <= 1) outcome.volumes << outcome.archive_path;
    } else {
      outcome.volumes = probe_seven_zip_volumes(stem_);
      // A lone volume is the whole archive and gets the archive's own name
      // (free: the name was chosen so that nothing of it existed).
      if (outcome.volumes.size() == 1 && QFile::rename(outcome.volumes[0], outcome.archive_path))
        outcome.volumes = {outcome.archive_path};
      if (outcome.volumes.isEmpty()) outcome.volumes << outcome.archive_path;
    }
  }
  finish(outcome);
}

void PackJob::finish(PackOutcome outcome) { emit finished(outcome); }

void PackJob::cancel() {
  if (!process_) return;
  process_->disconnect(this);
  stop_process();
}

void PackJob::stop_process() {
  process_->kill();
  process_->waitForFinished(5000);
  process_.reset();
  remove_archive_output(kind_, stem_);
}
