#include "engine/queue_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "files/safe_file.h"
#include "files/text_file.h"
#include "settings/settings.h"

namespace {

constexpr char kAdded = '+';
constexpr char kRemoved = '-';
constexpr char kHeaderTag[] = "#vondrix-queue-journal 1 ";

// FNV-1a: enough to tell one list's bytes from another's, and the same in
// every copy of the program (qHash is seeded per process).
quint64 fnv1a(const QByteArray& bytes) {
  quint64 h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// A path the journal can carry: its line must read back as this one path.
bool journal_can_say(const QString& path) {
  return !path.isEmpty() && !path.contains(u'\r') && !path.contains(u'\n');
}

QByteArray journal_line(char op, const QString& path) { return op + path.toLocal8Bit() + "\r\n"; }

// Where a whole list and a new journal are written before they are renamed
// into place.
QString new_list_path() { return QueueSaver::file_path() + QStringLiteral(".new"); }
QString new_journal_path() { return QueueSaver::journal_path() + QStringLiteral(".new"); }

QString system_reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A list the start-up would refuse to read is not written: the file on disk
// stays as it was.
QString too_large_to_write() {
  return QStringLiteral("Cannot write %1: %2")
      .arg(QueueSaver::file_path(),
           file_use_reason(FileUse::TooLarge, QueueSaver::kMaxFileBytes));
}

// A new file at `path` for appending (what a kill left there goes first),
// with the permissions of the file it is to replace.
int create_beside(const QString& path, const QString& replaces) {
  const QByteArray name = QFile::encodeName(path);
  ::unlink(name.constData());
  const int fd = ::open(name.constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  struct stat st {};
  if (fd >= 0 && ::stat(QFile::encodeName(replaces).constData(), &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd, st.st_mode & 07777);
  return fd;
}

bool rename_over(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

// A whole write of the list: the window thread fills `paths` and `edits`
// (the edits made after `paths` were taken), the worker everything else.
struct QueueSaver::Rewrite {
  quint64 serial = 0;
  bool written_on = false;  // saving was on when the paths were taken
  QStringList paths;
  std::vector<std::pair<char, QString>> edits;
  std::thread thread;
  // Made by the worker.
  QByteArray header;  // the journal's first line for the new list
  qint64 bytes = 0;   // the new list's size
  PathCounts counts;
  QString why;  // the new list could not be written

  // The new list's bytes written and synced beside the list.
  void write() {
    const QByteArray list = bytes_of(paths);
    bytes = list.size();
    header = journal_header(list);
    if (list.size() > kMaxFileBytes) {
      why = too_large_to_write();
      return;
    }
    const int fd = create_beside(new_list_path(), file_path());
    bool written = fd >= 0 && write_all(fd, list.constData(), std::size_t(list.size())) && ::fdatasync(fd) == 0;
    if (!written) why = QStringLiteral("Cannot write %1: %2").arg(new_list_path(), system_reason());
    if (fd >= 0 && ::close(fd) != 0 && written) {
      written = false;
      why = QStringLiteral("Cannot write %1: %2").arg(new_list_path(), system_reason());
    }
    if (!written) {
      QFile::remove(new_list_path());
      return;
    }
    // See compact(): the paths are the lines as read back, unless one of
    // them would not read back as itself.
    const bool one_line_each = std::all_of(paths.cbegin(), paths.cend(), journal_can_say);
    counts.reserve(paths.size());
    for (const QString& line : one_line_each ? paths : lines_of(list)) counts.add(line);
    paths.clear();  // freed here rather than on the window thread
  }
};

QueueSaver::QueueSaver(UploadQueue* queue, const Settings& settings,
                       std::function<int()> active_row, QObject* parent)
    : QObject(parent),
      queue_(queue),
      settings_(settings),
      active_row_(std::move(active_row)),
      timer_(new QTimer(this)),
      sync_(kGatherMs) {
  timer_->setObjectName("queue_saver");
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &QueueSaver::write_edits);

  // Rows added at the end and rows leaving the queue are journal edits;
  // moved rows and a reset rewrite the list.
  connect(queue_, &UploadQueue::rows_inserted, this, [this](int first, int last) {
    if (last != queue_->row_count() - 1) whole_waits_ = true;
    for (int r = first; r <= last; ++r) {
      if (queue_->progress(r) == 100) continue;
      const QString path = queue_->path(r);
      // A saved line coming back through the intake is in the saved
      // lines already, at the same place.
      if (came_back(path)) continue;
      // Rows put before the lines not yet restored: the journal can
      // only add after them.
      if (lines_left() > 0) whole_waits_ = true;
      note_added(path);
    }
    save_soon();
  });
  connect(queue_, &UploadQueue::rows_about_to_be_removed, this, [this](int first, int last) {
    for (int r = first; r <= last; ++r)
      if (queue_->progress(r) != 100) removing_ << queue_->path(r);
  });
  connect(queue_, &UploadQueue::rows_removed, this, [this] {
    for (const QString& path : std::as_const(removing_)) note_removed(path);
    removing_.clear();
    save_soon();
  });
  // A move changes only the order; a reset changes which files are saved,
  // which the journal cannot say.
  connect(queue_, &UploadQueue::row_moved, this, [this] {
    whole_waits_ = true;
    save_soon();
  });
  connect(queue_, &UploadQueue::reset, this, [this] {
    whole_waits_ = true;
    files_unsaid_ = true;
    save_soon();
  });
  // A finished row leaves the saved lines at once: a crash right after it
  // must not send that file a second time at the next start.
  connect(queue_, &UploadQueue::finished_changed, this, [this](int row) {
    if (queue_->progress(row) == 100) {
      note_removed(queue_->path(row));
    } else {
      // Unfinished again: back in at once, at its place once rewritten.
      note_added(queue_->path(row));
      whole_waits_ = true;
    }
    write_edits();
  });
}

QueueSaver::~QueueSaver() { abandon_rewrite(); }

QString QueueSaver::file_path() { return app_dir + QStringLiteral("~queue.tmp"); }

QString QueueSaver::journal_path() { return app_dir + QStringLiteral("~queue.tmp.journal"); }

QStringList QueueSaver::content() const {
  if (!settings_.general.save_queue) return {};
  const int rows = queue_->row_count();
  QStringList paths;
  if (rows > 0) {
    // Rows before the one in work have been taken by the run already.
    const int active_row = active_row_ ? active_row_() : -1;
    int start = active_row == -1 ? 0 : active_row;
    if (start > rows - 1) start = rows - 1;
    for (int r = start; r < rows; ++r)
      if (queue_->progress(r) != 100) paths << queue_->path(r);
  }
  if (lines_left() > 0) {
    QSet<QString> queued;
    for (int r = 0; r < rows; ++r) queued.insert(queue_->path(r));
    for (qsizetype i = next_line_; i < not_restored_.size(); ++i)
      if (!queued.contains(not_restored_[i])) paths << not_restored_[i];
  }
  return paths;
}

void QueueSaver::note_removed(const QString& path) {
  if (keep_nothing_) return;
  if (rewrite_) rewrite_->edits.emplace_back(kRemoved, path);
  if (!saved_count_.remove(path)) return;  // not among the saved lines
  if (journal_can_say(path)) {
    waiting_ += journal_line(kRemoved, path);
  } else {
    whole_waits_ = true;
    files_unsaid_ = true;
  }
}

void QueueSaver::note_added(const QString& path) {
  if (keep_nothing_) return;
  if (rewrite_) rewrite_->edits.emplace_back(kAdded, path);
  saved_count_.add(path);
  if (journal_can_say(path)) {
    waiting_ += journal_line(kAdded, path);
  } else {
    whole_waits_ = true;
    files_unsaid_ = true;
  }
}

void QueueSaver::save_soon() {
  if (holding_ || timer_->isActive()) return;  // a write is due already
  const qint64 since = since_write_.isValid() ? since_write_.elapsed() : kGatherMs;
  if (since >= kGatherMs) {
    write_edits();
    return;
  }
  timer_->start(int(kGatherMs - since));
}

void QueueSaver::flush() {
  if (timer_->isActive()) write_edits();
}

void QueueSaver::save_now() {
  whole_waits_ = true;
  files_unsaid_ = true;  // written at once, whatever the journal could say
  write_edits();
}

void QueueSaver::rewrite() {
  whole_waits_ = true;
  write_edits();
}

void QueueSaver::report(const QString& why) {
  if (why.isEmpty()) {
    last_failure_.clear();
  } else if (why != last_failure_) {
    last_failure_ = why;
    emit failed(why);
  }
}

void QueueSaver::write_edits() {
  timer_->stop();
  if (keep_nothing_) return;
  // Saving switched off (or on again) changes everything the file holds.
  if (!settings_.general.save_queue || !written_on_) {
    whole_waits_ = true;
    files_unsaid_ = true;
  }
  // A sync of the journal failed: the list is written whole, with a sync.
  if (sync_.take_failure()) in_step_ = false;
  const bool nothing_waits = !whole_waits_ && waiting_.isEmpty();
  if (in_step_ && nothing_waits) return;
  // What the list and journal say cannot follow: the list whole, at once.
  if (!in_step_ || files_unsaid_) {
    compact();
    return;
  }
  // The journal takes the edits while it stays smaller than the list, or
  // than kJournalFloorBytes: its bytes over a run are then at most those of
  // the edits, and each rewrite of the list is paid for by a journal at
  // least as long. The floor spares a growing folder its rewrites. Without
  // a list on disk (list_bytes_ 0: none, or removed) the journal would name
  // nothing; and when nothing is left to keep, both files go.
  const qint64 journal_after = journal_bytes_ + waiting_.size();
  const qint64 journal_limit = list_bytes_ == 0 ? 0 : qMax(list_bytes_, kJournalFloorBytes);
  if (list_bytes_ == 0 || saved_count_.empty()) {
    compact();
    return;
  }
  ++writes_;
  since_write_.start();
  QString why;
  if (!journal_takes_edits(&why)) {
    report(why);
    compact();
    return;
  }
  report(why);
  // With every edit in the journal, the rewrite (a journal grown too long,
  // rows in a new order) is done off the window thread; one under way takes
  // what follows when it lands.
  if (!rewrite_ && (whole_waits_ || journal_after > journal_limit)) start_rewrite(content());
}

bool QueueSaver::journal_takes_edits(QString* why) {
  if (waiting_.isEmpty()) return true;
  if (journal_bytes_ + waiting_.size() > kMaxFileBytes || !open_journal()) return false;
  if (!append_journal(why)) {
    // What reached the journal may end in a cut line; the next write
    // rewrites the list whole.
    in_step_ = false;
    return false;
  }
  return true;
}

void QueueSaver::start_rewrite(QStringList paths) {
  if (paths.isEmpty()) {  // nothing to keep: both files go, at once
    compact();
    return;
  }
  rewrite_ = std::make_unique<Rewrite>();
  Rewrite* w = rewrite_.get();
  w->serial = ++rewrites_started_;
  w->written_on = settings_.general.save_queue;
  w->paths = std::move(paths);
  whole_waits_ = false;
  w->thread = std::thread([this, w] {
    w->write();
    // Queued to the window thread; dropped if the saver is gone by then
    // (its destructor waits for this thread first).
    QMetaObject::invokeMethod(
        this, [this, serial = w->serial] { land(serial); }, Qt::QueuedConnection);
  });
}

void QueueSaver::abandon_rewrite() {
  if (!rewrite_) return;
  rewrite_->thread.join();
  rewrite_.reset();
  QFile::remove(new_list_path());
}

void QueueSaver::land(quint64 serial) {
  if (!rewrite_ || rewrite_->serial != serial) return;  // dropped meanwhile
  rewrite_->thread.join();
  const std::unique_ptr<Rewrite> w = std::move(rewrite_);
  if (!w->why.isEmpty()) {
    // The old list and journal still say everything; another try comes
    // with the next edit.
    whole_waits_ = true;
    report(w->why);
    return;
  }
  // Edits still gathered go to the old journal first, so that it holds
  // every edit made while the new list was written.
  QString why;
  const bool journal_holds_all = in_step_ && !files_unsaid_ && journal_takes_edits(&why);
  // What stands there now and is no saved queue is not ours to replace.
  QFile current(file_path());
  const FileUse found = open_regular_file(current, QIODevice::ReadOnly);
  const bool ours = found == FileUse::Usable && current.size() <= kMaxFileBytes;
  current.close();
  // Something that has come up meanwhile (the old journal failed, an edit
  // it cannot say): the sure way, the list whole at once.
  if (!journal_holds_all || !ours) {
    QFile::remove(new_list_path());
    compact();
    return;
  }
  // The edits made meanwhile, said anew for the new list.
  PathCounts counts = std::move(w->counts);
  QByteArray since;
  for (const auto& [op, path] : w->edits) {
    if (op == kAdded)
      counts.add(path);
    else if (!counts.remove(path))
      continue;  // not in the new list
    since += journal_line(op, path);  // each can be said: see files_unsaid_
  }
  const qint64 old_size = journal_.isOpen() ? journal_.size() : 0;
  bool marked = false;
  if (!since.isEmpty()) {
    // Under the new list's line in the old journal, so that a kill right
    // after the new list's rename still finds them.
    if (!journal_.isOpen() || old_size + w->header.size() + since.size() > kMaxFileBytes ||
        !write_whole(journal_, w->header + since)) {
      if (journal_.isOpen()) journal_.resize(old_size);
      QFile::remove(new_list_path());
      compact();
      return;
    }
    bytes_written_ += w->header.size() + since.size();
    marked = true;
  }
  if (landing_probe_) landing_probe_();
  if (!rename_over(new_list_path(), file_path())) {
    why = QStringLiteral("Cannot write %1: %2").arg(file_path(), system_reason());
    QFile::remove(new_list_path());
    // The old journal goes on without the new list's line (which would end
    // its edits for the old list).
    if (marked && !journal_.resize(old_size)) in_step_ = false;
    whole_waits_ = true;
    report(why);
    return;
  }
  ++list_writes_;
  bytes_written_ += w->bytes;
  written_on_ = w->written_on;
  list_bytes_ = w->bytes;
  list_header_ = w->header;
  saved_count_ = std::move(counts);
  if (landing_probe_) landing_probe_();
  if (since.isEmpty()) {
    // The old journal names the old list and is no longer read.
    drop_journal();
  } else {
    // The new journal in the old one's place, with the same edits.
    journal_.close();
    journal_bytes_ = 0;
    const int fd = create_beside(new_journal_path(), journal_path());
    const QByteArray journal = w->header + since;
    const bool made = fd >= 0 && write_all(fd, journal.constData(), std::size_t(journal.size())) &&
                      rename_over(new_journal_path(), journal_path());
    if (!made) {
      // The old journal still serves a reader (the new list's line in it);
      // the next edit writes the list whole.
      why = QStringLiteral("Cannot write %1: %2").arg(journal_path(), system_reason());
      if (fd >= 0) ::close(fd);
      QFile::remove(new_journal_path());
      in_step_ = false;
      report(why);
      return;
    }
    bytes_written_ += w->header.size() + since.size();
    journal_.setFileName(journal_path());
    journal_.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                  QFileDevice::AutoCloseHandle);
    journal_bytes_ = since.size();
    sync_.request(fd);
  }
  if (landing_probe_) landing_probe_();
  report({});
  // Rows moved meanwhile, or a journal long again: the next rewrite.
  if (whole_waits_ || !waiting_.isEmpty()) save_soon();
}

bool QueueSaver::open_journal() {
  if (journal_.isOpen()) return true;
  // Something there that is no journal of ours is left as it is (a link
  // to nothing is not followed to make its target); the list is then
  // rewritten at every edit.
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
  QFile probe(journal_path());
  const FileUse found = open_regular_file(probe, QIODevice::ReadOnly);
  if (found == FileUse::Missing)
    mode |= QIODevice::NewOnly;
  else if (found != FileUse::Usable || probe.size() > kMaxFileBytes)
    return false;
  probe.close();
  journal_.setFileName(journal_path());
  if (open_regular_file(journal_, mode) != FileUse::Usable) return false;
  if (!journal_.resize(0)) {
    journal_.close();
    return false;
  }
  // The first line goes with the first edit, in the same write.
  waiting_.prepend(list_header_);
  journal_bytes_ = -list_header_.size();
  return true;
}

bool QueueSaver::append_journal(QString* why) {
  const QByteArray bytes = std::exchange(waiting_, {});
  const qint64 before = journal_.size();
  const bool written = write_whole(journal_, bytes);
  bytes_written_ += qMax<qint64>(0, journal_.size() - before);
  if (!written) {
    *why = QStringLiteral("Cannot write %1: %2").arg(journal_path(), journal_.errorString());
    // No cut line stays behind (a full disk): the journal goes back to what
    // it held (a cut last line is never read anyway), and one made for this
    // write goes again.
    if (before > 0) {
      journal_.resize(before);
    } else {
      journal_.close();
      journal_bytes_ = 0;
      QFile::remove(journal_path());
    }
    return false;
  }
  // Once written the edit outlives a kill; the sync that lets it outlive a
  // power cut too comes from another thread, gathered with the edits that
  // follow within kGatherMs.
  sync_.request(int(journal_.handle()));
  journal_bytes_ += bytes.size();
  return true;
}

void QueueSaver::compact() {
  abandon_rewrite();
  // What a kill in the middle of a rewrite left beside the files.
  QFile::remove(new_list_path());
  QFile::remove(new_journal_path());
  const QStringList paths = content();
  const QByteArray bytes = bytes_of(paths);
  ++writes_;
  since_write_.start();
  waiting_.clear();
  whole_waits_ = false;
  files_unsaid_ = false;
  in_step_ = false;
  written_on_ = settings_.general.save_queue;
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
  } else if (bytes.size() > kMaxFileBytes) {
    why = too_large_to_write();
  } else if (bytes.isEmpty()) {
    QFile file(file_path());
    if (!file.remove() && file.exists())
      why = QStringLiteral("Cannot remove %1: %2").arg(file_path(), file.errorString());
  } else {
    // A failed write leaves the old file; the next edit tries again.
    why = write_file_atomically(file_path(), bytes);
    if (why.isEmpty()) {
      bytes_written_ += bytes.size();
      ++list_writes_;
    }
  }
  if (why.isEmpty()) {
    // The journal goes after the list: a kill in between leaves a journal
    // that names the old list, and it is not read.
    drop_journal();
    list_bytes_ = bytes.size();
    list_header_ = journal_header(bytes);
    saved_count_.clear();
    // The paths are the list's lines as they read back, unless one of them
    // is empty or breaks into several lines: only then is the list read
    // again (a queue of a hundred thousand rows would pay for it each time).
    const bool one_line_each = std::all_of(paths.cbegin(), paths.cend(), journal_can_say);
    saved_count_.reserve(paths.size());
    for (const QString& line : one_line_each ? paths : lines_of(bytes)) saved_count_.add(line);
    in_step_ = true;
  }
  report(why);
}

void QueueSaver::drop_journal() {
  journal_.close();
  journal_bytes_ = 0;
  // Only a journal of ours is removed (see open_journal).
  QFile probe(journal_path());
  const FileUse found = open_regular_file(probe, QIODevice::ReadOnly);
  if (found != FileUse::Usable || probe.size() > kMaxFileBytes) return;
  probe.close();
  QFile::remove(journal_path());
}

QStringList QueueSaver::take_saved_lines() {
  // Read before the settings are: the program folder is known already.
  if (app_dir.isEmpty()) app_dir = compute_app_dir();
  FileUse use = FileUse::Usable;
  not_restored_ = saved_lines(&use, &refused_path_);
  next_line_ = batch_start_ = handed_end_ = 0;
  taken_ = true;
  if (use == FileUse::NotAFile || use == FileUse::TooLarge)
    refused_at_start_ = use;
  else
    refused_path_.clear();
  // What stands on disk is known only as lines: the first write is whole.
  abandon_rewrite();
  in_step_ = false;
  return not_restored_;
}

QStringList QueueSaver::hand_out_lines(qsizetype most) {
  batch_start_ = next_line_;
  handed_end_ = std::min(not_restored_.size(), next_line_ + std::max<qsizetype>(most, 0));
  return not_restored_.mid(batch_start_, handed_end_ - batch_start_);
}

bool QueueSaver::came_back(const QString& path) {
  // Rows come in the lines' order; lines passed over were refused. The
  // search is short: a restored row is normally the very next line, and
  // only a row of another origin looks through the whole batch.
  for (qsizetype i = next_line_; i < handed_end_; ++i) {
    if (not_restored_[i] != path) continue;
    while (next_line_ < i) note_removed(not_restored_[next_line_++]);
    ++next_line_;
    return true;
  }
  return false;
}

void QueueSaver::lines_restored(qsizetype count) {
  const qsizetype end = std::min(handed_end_, batch_start_ + std::max<qsizetype>(count, 0));
  // A line the intake refused leaves the saved lines.
  while (next_line_ < end) note_removed(not_restored_[next_line_++]);
  handed_end_ = next_line_;
  if (lines_left() == 0) release_lines();
}

void QueueSaver::release_lines() {
  not_restored_.clear();
  next_line_ = batch_start_ = handed_end_ = 0;
}

void QueueSaver::forget_saved_lines() {
  release_lines();
  whole_waits_ = true;
  files_unsaid_ = true;
}

bool QueueSaver::add_lines(const QStringList& paths) {
  if (keep_nothing_ || !taken_ || !settings_.general.save_queue) return false;
  if (lines_left() == 0) release_lines();
  not_restored_.reserve(not_restored_.size() + paths.size());
  for (const QString& path : paths) {
    not_restored_ << path;
    note_added(path);
  }
  write_edits();
  return true;
}

void QueueSaver::keep_nothing() {
  keep_nothing_ = true;
  timer_->stop();
  abandon_rewrite();
  release_lines();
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

QByteArray QueueSaver::journal_header(const QByteArray& list) {
  return kHeaderTag + QByteArray::number(list.size()) + ' ' + QByteArray::number(fnv1a(list), 16) +
         "\r\n";
}

QStringList QueueSaver::replay(const QByteArray& list, const QByteArray& journal, bool* whole) {
  QStringList lines = lines_of(list);
  if (whole) *whole = journal.isEmpty();
  const QByteArray header = journal_header(list);
  // The last line that names this list: edits before it were for an older
  // list (and are in this one).
  // Looked for only in a journal long enough to hold it: given a text
  // shorter than what it looks for, the library's search reads before it.
  qsizetype named = journal.size() > header.size() ? journal.lastIndexOf("\n" + header) : -1;
  if (named >= 0)
    ++named;
  else if (journal.startsWith(header))
    named = 0;
  else
    return lines;

  // Each path's places among the lines, first first: a removal takes the
  // first one still there.
  std::vector<bool> gone(lines.size(), false);
  QHash<QString, std::deque<qsizetype>> places;
  for (qsizetype i = 0; i < lines.size(); ++i) places[lines[i]].push_back(i);
  qsizetype from = named + header.size();
  bool all = true;
  while (from < journal.size()) {
    const qsizetype end = journal.indexOf('\n', from);
    if (end < 0) {  // cut short by a kill or a full disk
      all = false;
      break;
    }
    QByteArray line = journal.mid(from, end - from);
    from = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    // The mark is decoded with the path, so a path that begins with a
    // byte-order mark's character keeps it.
    const QString text = QString::fromLocal8Bit(line);
    const QString path = text.mid(1);
    // The saver never writes a path with a CR (see journal_can_say): one
    // inside a line is damage, as a line that is no edit.
    if (path.isEmpty() || path.contains(u'\r') || (line[0] != kAdded && line[0] != kRemoved)) {
      all = false;
      break;
    }
    if (line[0] == kAdded) {
      places[path].push_back(lines.size());
      lines << path;
      gone.push_back(false);
    } else {
      const auto it = places.find(path);
      if (it == places.end() || it->empty()) continue;
      gone[it->front()] = true;
      it->pop_front();
    }
  }
  if (whole) *whole = all;
  QStringList kept;
  kept.reserve(lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (!gone[i]) kept << lines[i];
  return kept;
}

QStringList QueueSaver::saved_lines(FileUse* use, QString* refused) {
  return saved_lines_of(file_path(), journal_path(), use, refused);
}

QStringList QueueSaver::saved_lines_of(const QString& list_path, const QString& journal_path,
                                       FileUse* use, QString* refused) {
  // A missing or unreadable list: no lines, whatever the journal holds.
  QByteArray list;
  const FileUse found = read_regular_file(list_path, kMaxFileBytes, &list);
  if (use) *use = found;
  if (refused) *refused = list_path;
  if (found != FileUse::Usable) return {};
  QByteArray journal;
  const FileUse journal_use = read_regular_file(journal_path, kMaxFileBytes, &journal);
  if (journal_use == FileUse::NotAFile || journal_use == FileUse::TooLarge) {
    // The list alone, and the journal named as not used.
    if (use) *use = journal_use;
    if (refused) *refused = journal_path;
    return lines_of(list);
  }
  return replay(list, journal, nullptr);
}
