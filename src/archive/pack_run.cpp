/*
 * Packs the queue's rows one at a time through a single PackJob and passes good archives to the
 * intake hook. start() begins at row 0 and pack_row() launches the job; its result comes back
 * through the event loop to row_packed(), which records it, advances row_ and calls pack_row()
 * again. A failed row does not end the run. Hooks may cancel while they execute, so running_ is
 * tested again after them.
 */
#include "archive/pack_run.h"

#include <QFileInfo>
#include <QTimer>

#include "archive/pack_queue.h"
#include "text/language.h"

namespace {

QString with_name(const QString& text, const QString& name) {
  return QString(text).replace("%s", name);
}

}  // namespace

// Returns the reason to refuse the set, or an empty string when it may go up. The first bad file
// decides, and a file of exactly max_bytes still passes.
QString check_archive_set(const QStringList& files, qint64 max_bytes) {
  if (files.isEmpty()) return msg(Msg::ArchiveMissing).arg(QString());
  for (const QString& f : files) {
    const QFileInfo info(f);
    if (!info.isFile()) return msg(Msg::ArchiveMissing).arg(f);
    if (info.size() > max_bytes) return info.fileName() + ": " + msg(Msg::TooBigCompressed);
    if (info.size() == 0) return info.fileName() + ": " + msg(Msg::TooSmall);
  }
  return {};
}

PackRun::PackRun(PackQueue* rows, QObject* parent, qint64 max_upload_bytes)
    : QObject(parent), rows_(rows), max_upload_bytes_(max_upload_bytes) {
  connect(&job_, &PackJob::progress, this, [this](int percent) { emit progress(row_, percent); });
  // The checks may open message boxes and the intake may open questions:
  // they run from the event loop, not inside the process's signal.
  connect(&job_, &PackJob::finished, this, [this](const PackOutcome& outcome) {
    // The outcome is captured by value because the signal's reference may be gone when the timer
    // fires.
    QTimer::singleShot(0, this, [this, outcome] { row_packed(outcome); });
  });
}

void PackRun::start(const QString& archiver, const PackDefaults& defaults) {
  if (running_) return;
  archiver_ = archiver;
  defaults_ = defaults;
  running_ = true;
  row_ = 0;
  failed_.clear();
  pack_row();
}

void PackRun::cancel() {
  if (!running_) return;
  // A cancelled job emits no finished(), so the run emits none either.
  running_ = false;
  job_.cancel();
}

void PackRun::pack_row() {
  if (!running_) return;
  // Rows an earlier run packed stay in the list; their files are queued.
  while (row_ < rows_->row_count() && rows_->handed_over(row_)) ++row_;
  // The count is read afresh for each row, so rows appended during a run are packed too. running_
  // is cleared before the signal, which lets a slot start the next run at once.
  if (row_ >= rows_->row_count()) {
    running_ = false;
    emit finished();
    return;
  }
  const auto cell_or = [this](int col, const QString& def) {
    const QString v = rows_->cell(row_, col);
    return v.isEmpty() ? def : v;
  };
  const QString file_name = rows_->cell(row_, PACK_FILENAME);
  rows_->set_cell(row_, PACK_STATUS, with_name(msg(Msg::Compressing), file_name));
  const QString level = cell_or(PACK_LEVEL, QString::number(defaults_.level));
  const QString password = cell_or(PACK_PASSWORD, defaults_.password);
  // With a default of 50, an empty cell gives 50, "20" gives 20, and "abc" gives 0, which means no
  // volumes.
  int volume_mb = defaults_.volume_mb;
  if (const QString own = rows_->cell(row_, PACK_SPLIT); !own.isEmpty()) {
    bool ok = false;
    volume_mb = own.toInt(&ok);
    if (!ok) volume_mb = 0;
  }
  // Kept until the outcome arrives, where it selects the file list and the status text.
  split_row_ = volume_mb > 0;
  emit row_started(row_, file_name);
  job_.start(archiver_, rows_->cell(row_, PACK_ARCHIVE_NAME), rows_->cell(row_, PACK_PATH),
             password, volume_mb, level);
}

void PackRun::row_failed(const QString& why) {
  const QString file_name = rows_->cell(row_, PACK_FILENAME);
  rows_->set_cell(row_, PACK_STATUS,
                  split_row_ ? msg(Msg::SplitFailed) : msg(Msg::CompressionFailed));
  // The status and the list of failures are updated before refuse, which may hold up the run with
  // a message box.
  failed_ << file_name;
  if (hooks_.not_queued) hooks_.not_queued(file_name, true);
  const QString text = msg(Msg::PackFailed).arg(file_name, why);
  if (hooks_.report) hooks_.report(text);
  if (hooks_.refuse) hooks_.refuse(text);
}

void PackRun::row_packed(const PackOutcome& outcome) {
  if (!running_) return;
  QString why = outcome.failure;
  QStringList files;
  if (why.isEmpty()) {
    // An unsplit outcome has no volumes, so its one archive path forms the list.
    files = split_row_ ? outcome.volumes : QStringList{outcome.archive_path};
    why = check_archive_set(files, max_upload_bytes_);
    // A set that cannot go up whole is of no use beside the user's file.
    if (!why.isEmpty()) job_.remove_output();
  }
  if (!why.isEmpty()) {
    row_failed(why);
    if (!running_) return;  // cancelled while the box was open
  } else {
    // Marked before the intake is called, so the row stays excluded from later runs even if the
    // intake cancels this one.
    rows_->set_handed_over(row_);
    if (hooks_.not_queued) hooks_.not_queued(rows_->cell(row_, PACK_FILENAME), false);
    if (hooks_.intake) hooks_.intake(files);
    if (!running_) return;  // cancelled from inside the intake
    rows_->set_cell(row_, PACK_STATUS,
                    split_row_ ? msg(Msg::SplitDone) : msg(Msg::CompressionDone));
  }
  // A failed row is passed over too, but without the mark, so a later run tries it again.
  ++row_;
  pack_row();
}
