// ~queue.tmp: the queue's unfinished rows, one full path a line, kept in step
// with the queue so that a crash or a kill at any moment loses no queued file
// and sends no finished one again. Used from the window thread; a whole
// rewrite of a long list runs on a thread of its own (see below).
//
// Rewriting the whole list after every finished file would write bytes that
// grow with the square of the queue. Small edits are therefore appended to a
// journal beside the list (~queue.tmp.journal): "+path" for a row added at
// the end, "-path" for a row that finished or left the queue. The journal's
// first line names the list it applies to (its size and a hash of its
// bytes), so a journal left from before the list was last rewritten is
// ignored. When the journal would grow past the list (and past
// kJournalFloorBytes), the list is rewritten whole and the journal started
// afresh (compaction); the same happens for edits a journal cannot say
// (moves, a cleared queue), when nothing is left to keep, and at a normal
// close, so what a normal exit leaves behind is the list alone, in its old
// form.
//
// Which files the saved queue holds is on disk at once, for every edit the
// journal can say; a rewrite that only compacts the journal or puts rows in
// their new order is then written off the window thread, since a list of a
// hundred thousand paths takes long enough to stall the window: the window
// thread hands over the paths (shared, not copied), a worker makes the
// bytes, writes and syncs them beside the list. Edits made meanwhile go on
// into the old journal. Once the new list is ready, the window thread
// appends to the old journal a line naming the new list, followed by the
// edits made meanwhile said for the new list, then renames the new list into
// place, then puts a new journal (its first line, the same edits) in place of
// the old one. A reader takes a journal's edits after the last line that
// names its list, so a kill between the steps loses nothing. When the
// journal cannot tell which files are saved (no list on disk, an edit it
// cannot say), the list is written whole at once, as at a close.
//
// When the file was last written a while ago, an edit writes at once, so a
// single file added (a hand-over, a drop of one file) is on disk before the
// call that added it returns. Edits that follow a write within kGatherMs (a
// folder of a thousand files) are gathered into one write when that time is
// up; flush() writes such a gathered edit at once, at the end of a burst.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/path_counts.h"
#include "files/gathered_sync.h"
#include "files/regular_file.h"

class QTimer;
class UploadQueue;
struct Settings;

class QueueSaver : public QObject {
  Q_OBJECT
 public:
  // The shortest time between two writes while edits keep coming.
  static constexpr int kGatherMs = 200;

  // `active_row`: the run's row in work (rows before it are taken).
  // `settings`: the settings in force (whether the queue is kept), owned by
  // the caller and outliving the saver; read on the window thread only.
  QueueSaver(UploadQueue* queue, const Settings& settings, std::function<int()> active_row,
             QObject* parent = nullptr);
  // Waits for a rewrite under way and drops what it made.
  ~QueueSaver() override;

  // Writes the whole list now (and empties the journal), or removes both
  // when nothing is left to keep or saving is off. A rewrite under way is
  // waited for and its list dropped.
  void save_now();
  // Writes the edits now and the whole list anew: off the window thread
  // when the journal holds every edit meanwhile, else at once.
  void rewrite();
  // A rewrite of the list is under way on its own thread.
  bool rewriting() const { return rewrite_ != nullptr; }
  // Called between the steps of putting a rewritten list in place (a test
  // reads there what a kill at that moment would leave on disk).
  void set_landing_probe(std::function<void()> probe) { landing_probe_ = std::move(probe); }
  // An edit: writes now, or within kGatherMs when the last write was sooner.
  void save_soon();
  // Writes a gathered edit now; nothing when none waits.
  void flush();
  // While held, edits wait for the next write (a rewrite() or flush() after
  // the hold): a removal of many rows goes to the file in one write.
  void hold_writes(bool hold) { holding_ = hold; }

  // The start-up restore. take_saved_lines() reads the file and keeps its
  // lines as not yet restored: until each has been through the intake
  // (lines_restored), every write keeps it after the queue's rows, so an edit
  // made meanwhile (a hand-over during the start-up) never writes it away.
  QStringList take_saved_lines();
  bool lines_taken() const { return taken_; }
  // Why the file found by take_saved_lines() was not used (NotAFile,
  // TooLarge), else Usable; such a file is left as it is.
  FileUse refused_at_start() const { return refused_at_start_; }
  // The file that refused_at_start() speaks of (the list or the journal).
  QString refused_path() const { return refused_path_; }
  QStringList lines_not_restored() const { return not_restored_.mid(next_line_); }
  qsizetype lines_left() const { return not_restored_.size() - next_line_; }
  // The next `most` lines not yet restored, handed to the intake as one
  // batch: rows the queue gains with their paths, in their order, are these
  // lines coming back (they are in the saved lines already); a line passed
  // over by such a row was refused and leaves the saved lines.
  QStringList hand_out_lines(qsizetype most);
  // The first `count` lines of the batch handed out have been through the
  // intake: those that did not come back as rows leave the saved lines. The
  // rest of the batch (a stop cut it short) stays for the next start.
  void lines_restored(qsizetype count);
  // No restore will come (saving is off): the lines are not kept.
  void forget_saved_lines();
  // Lines that join those not yet restored (the files a second copy hands
  // over), written before this returns: each stays in the file until it has
  // been through the intake. False, and nothing noted, when nothing is kept
  // (saving is off, or the start-up's lines were never taken).
  bool add_lines(const QStringList& paths);

  // A run with no saved queue of its own (the command-line uploader): the
  // file is never written nor removed, since the window's queue lives there.
  void keep_nothing();

  // The gathering timer (objectName "queue_saver").
  QTimer* timer() const { return timer_; }
  // Writes (and removals) done since construction.
  int writes() const { return writes_; }
  // Every byte written since construction, list and journal together.
  qint64 bytes_written() const { return bytes_written_; }
  // Syncs of the journal done so far: at most one per kGatherMs, however
  // many edits it took (each is written at once).
  int journal_syncs() const { return sync_.syncs(); }
  // Times the list was written whole since construction.
  int list_writes() const { return list_writes_; }

  // A queue of a hundred thousand files takes a few MB, and some 400 MB
  // when every path is as long as the system allows; a bigger file is no
  // saved queue and is left as it is. The saver never writes a list above
  // it (what it writes, the next start reads back). The journal has the
  // same limit.
  static constexpr qint64 kMaxFileBytes = qint64(1) << 30;
  // A journal up to this size never makes the list be rewritten (see
  // write_edits): a folder of a hundred thousand files goes into it whole.
  static constexpr qint64 kJournalFloorBytes = 8 * 1024 * 1024;

  static QString file_path();
  static QString journal_path();
  // The saved queue: the list's lines with the journal applied, empty ones
  // left out; none when the list cannot be used (`use` says why, and
  // `refused` names the file refused). A journal that cannot be used is left
  // out and named the same way.
  static QStringList saved_lines(FileUse* use = nullptr, QString* refused = nullptr);
  // The same for the files at these paths.
  static QStringList saved_lines_of(const QString& list_path, const QString& journal_path,
                                    FileUse* use = nullptr, QString* refused = nullptr);
  // The lines of the list's bytes.
  static QStringList lines_of(const QByteArray& bytes);
  // The list's bytes for `paths`, which lines_of reads back as they are.
  static QByteArray bytes_of(const QStringList& paths);
  // The list's lines with the journal's edits applied. A journal made for
  // other list bytes is ignored; a last line cut short, or anything after a
  // line that is no edit (or holds a CR before its end), is left out. `whole` (when given) tells whether
  // every byte of the journal was taken.
  // The edits taken are those after the last line that names the list:
  // a journal started for an older list names the list written since
  // further down, before the edits made while that list was written.
  static QStringList replay(const QByteArray& list, const QByteArray& journal,
                            bool* whole = nullptr);
  // The journal's first line for these list bytes.
  static QByteArray journal_header(const QByteArray& list);

 signals:
  // The file could not be written or removed; the old one stays. Said once
  // until a write works again, not at every edit. A file that is no regular
  // file or is too big is never written over or removed.
  void failed(const QString& why);

 private:
  // The paths the list holds when written whole now.
  QStringList content() const;
  // Writes what waits: appended to the journal when it can be, else the
  // whole list.
  void write_edits();
  void compact();
  // The whole list written on a thread of its own; land() puts it in place.
  struct Rewrite;
  void start_rewrite(QStringList paths);
  void land(quint64 serial);
  // Waits for a rewrite under way and drops what it made.
  void abandon_rewrite();
  // Appends the waiting edits to the journal: false when they cannot go
  // there (the list is then to be written whole at once).
  bool journal_takes_edits(QString* why);
  bool open_journal();
  bool append_journal(QString* why);
  void drop_journal();
  void report(const QString& why);
  // Whether a row with this path is a line of the batch handed out coming
  // back (the lines it passed over leave the saved lines).
  bool came_back(const QString& path);
  void release_lines();
  // The journal's edits for a path leaving or joining the saved lines.
  void note_removed(const QString& path);
  void note_added(const QString& path);

  UploadQueue* queue_;
  const Settings& settings_;
  std::function<int()> active_row_;
  QTimer* timer_;
  QElapsedTimer since_write_;
  bool taken_ = false;
  FileUse refused_at_start_ = FileUse::Usable;
  QString refused_path_;
  // The lines read at the start; those before next_line_ are through the
  // intake (a cursor: a hundred thousand lines are not moved up one by one).
  QStringList not_restored_;
  qsizetype next_line_ = 0;
  // The batch handed to the intake: lines from batch_start_ up to handed_end_.
  qsizetype batch_start_ = 0;
  qsizetype handed_end_ = 0;
  int writes_ = 0;
  qint64 bytes_written_ = 0;
  int list_writes_ = 0;
  QString last_failure_;
  bool keep_nothing_ = false;
  bool holding_ = false;

  // What the list and journal on disk say, with the edits still waiting:
  // how often each path stands in the saved lines. Known only after the
  // list was written whole by this saver (`in_step_`).
  bool in_step_ = false;
  PathCounts saved_count_;
  QByteArray waiting_;        // journal lines not written yet
  bool whole_waits_ = false;  // an edit the journal cannot say
  // Which files are saved differs from what the list and journal say (not
  // only their order): only a whole write at once brings them in step.
  bool files_unsaid_ = false;
  bool written_on_ = false;           // saving was on at the last whole write
  QFile journal_;                     // open once it holds edits
  QByteArray list_header_;            // the journal's first line for the list on disk
  qint64 list_bytes_ = 0;             // the list as last written
  qint64 journal_bytes_ = 0;          // the journal's edits after its first line
  QStringList removing_;              // paths of rows about to leave the queue
  GatheredSync sync_;                 // the journal's syncs, off the window thread
  std::unique_ptr<Rewrite> rewrite_;  // a whole write under way
  quint64 rewrites_started_ = 0;
  std::function<void()> landing_probe_;
};
