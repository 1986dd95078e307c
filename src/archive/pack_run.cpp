#include "archive/pack_run.h"

#include <QFileInfo>
#include <QTimer>

#include "archive/compress_settings.h"
#include "archive/pack_queue.h"
#include "settings/globals.h"
#include "settings/language.h"

namespace {

constexpr qint64 kMaxUploadBytes = qint64(max_upload_mb) * 1048576;

QString with_name(const QString& text, const QString& name) {
  return QString(text).replace("%s", name);
}

}  // namespace

VolumeCheck check_volumes(QStringList& volumes) {
  VolumeCheck c;
  for (const QString& v : volumes) {
    const QFileInfo info(v);
    if (!info.isFile()) {
      volumes.clear();
      c.failed = c.split_failed = true;
      return c;
    }
    if (info.size() > kMaxUploadBytes) {
      c.refusals << msg_too_big_compressed;
      c.failed = true;
    } else if (info.size() == 0) {
      c.refusals << msg_too_small;
      c.failed = true;
    }
  }
  if (volumes.isEmpty()) c.failed = c.split_failed = true;
  return c;
}

PackRun::PackRun(PackQueue* rows, QObject* parent) : QObject(parent), rows_(rows) {
  connect(&job_, &PackJob::progress, this, [this](int percent) { emit progress(row_, percent); });
  // The checks may open message boxes and the intake may open questions:
  // they run from the event loop, not inside the process's signal.
  connect(&job_, &PackJob::finished, this, [this](const PackOutcome& outcome) {
    QTimer::singleShot(0, this, [this, outcome] { row_packed(outcome); });
  });
}

void PackRun::start(const QString& archiver) {
  if (running_) return;
  archiver_ = archiver;
  running_ = true;
  row_ = 0;
  pack_row();
}

void PackRun::cancel() {
  if (!running_) return;
  running_ = false;
  job_.cancel();
}

void PackRun::pack_row() {
  if (!running_) return;
  // Rows an earlier run packed stay in the list; their files are queued.
  while (row_ < rows_->row_count() && rows_->handed_over(row_)) ++row_;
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
  rows_->set_cell(row_, PACK_STATUS, with_name(msg_compressing, file_name));
  const QString level = cell_or(PACK_LEVEL, default_level);
  const QString split = cell_or(PACK_SPLIT, run_split);
  const QString password = cell_or(PACK_PASSWORD, default_password);
  split_row_ = !split.isEmpty() && split != "0";
  bool ok = false;
  const int split_mb = split.toInt(&ok);
  emit row_started(row_, file_name);
  job_.start(archiver_, rows_->cell(row_, PACK_ARCHIVE_NAME), rows_->cell(row_, PACK_PATH),
             password, split_row_ && ok ? split_mb : 0, level);
}

void PackRun::hand_over(const QStringList& files) {
  if (!hooks_.intake) return;
  // The first file the intake queues clears the flag again, so only that one
  // skips the threshold test. It is set here, around the hand-over, rather
  // than for the whole row: nothing else that reaches the intake while an
  // archiver works may skip the test.
  skip_autozip_once = true;
  for (const QString& f : files) {
    hooks_.intake(f);
    if (!running_) break;  // cancelled from inside the intake
  }
  skip_autozip_once = false;
}

void PackRun::row_packed(const PackOutcome& outcome) {
  if (!running_) return;
  if (split_row_) {
    QStringList volumes = outcome.produced ? outcome.volumes : QStringList();
    const VolumeCheck check = check_volumes(volumes);
    for (const QString& text : check.refusals)
      if (hooks_.refuse) hooks_.refuse(text);
    if (!check.failed && !volumes.isEmpty()) {
      rows_->set_handed_over(row_);
      hand_over(volumes);
    }
    if (!running_) return;
    rows_->set_cell(row_, PACK_STATUS, check.split_failed ? msg_split_failed : msg_split_done);
  } else if (outcome.produced && QFileInfo(outcome.archive_path).isFile()) {
    rows_->set_handed_over(row_);
    hand_over({outcome.archive_path});
    if (!running_) return;
    rows_->set_cell(row_, PACK_STATUS, msg_compression_done);
  }
  ++row_;
  pack_row();
}
