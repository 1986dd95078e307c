#include "engine/queue_saver.h"

#include <QFile>
#include <QSet>
#include <QTimer>

#include "engine/upload_queue.h"
#include "settings/app_dir.h"
#include "settings/globals.h"
#include "settings/safe_file.h"
#include "settings/text_file.h"

QueueSaver::QueueSaver(UploadQueue* queue, std::function<int()> active_row, QObject* parent)
    : QObject(parent), queue_(queue), active_row_(std::move(active_row)), timer_(new QTimer(this)) {
  timer_->setObjectName("queue_saver");
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &QueueSaver::save_now);

  // Added, removed, moved or re-pathed rows change the file.
  const auto soon = [this] { save_soon(); };
  connect(queue_, &QAbstractItemModel::rowsInserted, this, soon);
  connect(queue_, &QAbstractItemModel::rowsRemoved, this, soon);
  connect(queue_, &QAbstractItemModel::rowsMoved, this, soon);
  connect(queue_, &QAbstractItemModel::modelReset, this, soon);
  connect(queue_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) {
            if (from.column() <= COL_PATH && to.column() >= COL_PATH) save_soon();
          });
  // A finished row leaves the file at once: a crash right after it must not
  // send that file a second time at the next start.
  connect(queue_, &UploadQueue::finished_changed, this, [this] { save_now(); });
}

QString QueueSaver::file_path() { return app_dir + QStringLiteral("~queue.tmp"); }

QByteArray QueueSaver::content() const {
  if (cfg_save_queue != "1") return {};
  const int rows = queue_->row_count();
  QStringList paths;
  if (rows > 0) {
    // Rows before the one in work have been taken by the run already.
    const int active_row = active_row_ ? active_row_() : -1;
    int start = active_row == -1 ? 0 : active_row;
    if (start > rows - 1) start = rows - 1;
    for (int r = start; r < rows; ++r)
      if (queue_->progress(r) != 100) paths << queue_->cell(r, COL_PATH);
  }
  if (!not_restored_.isEmpty()) {
    QSet<QString> queued;
    for (int r = 0; r < rows; ++r) queued.insert(queue_->cell(r, COL_PATH));
    for (const QString& line : not_restored_)
      if (!queued.contains(line)) paths << line;
  }
  return bytes_of(paths);
}

void QueueSaver::save_soon() {
  if (timer_->isActive()) return;  // a write is due already
  const qint64 since = since_write_.isValid() ? since_write_.elapsed() : kGatherMs;
  if (since >= kGatherMs) {
    save_now();
    return;
  }
  timer_->start(int(kGatherMs - since));
}

void QueueSaver::flush() {
  if (timer_->isActive()) save_now();
}

void QueueSaver::save_now() {
  timer_->stop();
  if (keep_nothing_) return;
  const QByteArray bytes = content();
  ++writes_;
  since_write_.start();
  QString why;
  // What stands there now and is no saved queue (a link to a device, a
  // huge file) is not ours to replace.
  QFile current(file_path());
  const FileUse found = open_regular_file(current, QIODevice::ReadOnly);
  const FileUse refused = found == FileUse::NotAFile ? found
                          : found == FileUse::Usable && current.size() > kMaxFileBytes
                              ? FileUse::TooLarge
                              : FileUse::Usable;
  current.close();
  if (refused != FileUse::Usable) {
    why = QStringLiteral("%1: %2").arg(file_path(), file_use_reason(refused, kMaxFileBytes));
  } else if (bytes.isEmpty()) {
    QFile file(file_path());
    if (!file.remove() && file.exists())
      why = QStringLiteral("Cannot remove %1: %2").arg(file_path(), file.errorString());
  } else {
    // A failed write leaves the old file; the next edit tries again.
    why = write_file_atomically(file_path(), bytes);
  }
  if (why.isEmpty()) {
    last_failure_.clear();
  } else if (why != last_failure_) {
    last_failure_ = why;
    emit failed(why);
  }
}

QStringList QueueSaver::take_saved_lines() {
  // Read before the settings are: the program folder is known already.
  if (app_dir.isEmpty()) app_dir = compute_app_dir();
  FileUse use = FileUse::Usable;
  not_restored_ = saved_lines(&use);
  taken_ = true;
  if (use == FileUse::NotAFile || use == FileUse::TooLarge) refused_at_start_ = use;
  return not_restored_;
}

void QueueSaver::line_restored() {
  if (!not_restored_.isEmpty()) not_restored_.removeFirst();
}

void QueueSaver::forget_saved_lines() { not_restored_.clear(); }

void QueueSaver::keep_nothing() {
  keep_nothing_ = true;
  timer_->stop();
  not_restored_.clear();
}

QStringList QueueSaver::lines_of(const QByteArray& bytes) {
  QStringList lines = split_text_lines(QString::fromLocal8Bit(bytes));
  lines.removeAll(QString());
  return lines;
}

QByteArray QueueSaver::bytes_of(const QStringList& paths) {
  QByteArray bytes = text_file_bytes(paths);
  // A first line that begins with a byte-order mark's character would lose
  // it: at the file's very start the reader takes the mark for the file's
  // own. An empty line before it keeps it a character of the line (empty
  // lines are skipped when read).
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.prepend("\r\n");
  return bytes;
}

QStringList QueueSaver::saved_lines(FileUse* use) {
  QStringList lines;
  // A missing or unreadable file: no lines.
  const FileUse found = read_text_file(file_path(), kMaxFileBytes, &lines);
  if (use) *use = found;
  lines.removeAll(QString());
  return lines;
}
