// ~queue.tmp: the queue's unfinished rows, one full path a line, kept in step
// with the queue so that a crash or a kill at any moment loses no queued file
// and sends no finished one again. Main thread only.
//
// When the file was last written a while ago, an edit writes it at once, so
// a single file added (a hand-over, a drop of one file) is on disk before the
// call that added it returns. Edits that follow a write within kGatherMs (a
// folder of a thousand files) are gathered into one write when that time is
// up; flush() writes such a gathered edit at once, at the end of a burst.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <functional>

#include "settings/regular_file.h"

class QTimer;
class UploadQueue;

class QueueSaver : public QObject {
  Q_OBJECT
 public:
  // The shortest time between two writes while edits keep coming.
  static constexpr int kGatherMs = 200;

  // `active_row`: the run's row in work (rows before it are taken).
  QueueSaver(UploadQueue* queue, std::function<int()> active_row, QObject* parent = nullptr);

  // Writes the file now, or removes it when nothing is left to keep or
  // saving is off.
  void save_now();
  // An edit: writes now, or within kGatherMs when the last write was sooner.
  void save_soon();
  // Writes a gathered edit now; nothing when none waits.
  void flush();

  // The start-up restore. take_saved_lines() reads the file and keeps its
  // lines as not yet restored: until each has been through the intake
  // (line_restored), every write keeps it after the queue's rows, so an edit
  // made meanwhile (a hand-over during the start-up) never writes it away.
  QStringList take_saved_lines();
  bool lines_taken() const { return taken_; }
  // Why the file found by take_saved_lines() was not used (NotAFile,
  // TooLarge), else Usable; such a file is left as it is.
  FileUse refused_at_start() const { return refused_at_start_; }
  QStringList lines_not_restored() const { return not_restored_; }
  void line_restored();
  // No restore will come (saving is off): the lines are not kept.
  void forget_saved_lines();

  // A run with no saved queue of its own (the command-line uploader): the
  // file is never written nor removed, since the window's queue lives there.
  void keep_nothing();

  // The gathering timer (objectName "queue_saver").
  QTimer* timer() const { return timer_; }
  // Writes (and removals) done since construction.
  int writes() const { return writes_; }

  // A queue of a hundred thousand files takes a few MB; a bigger file is no
  // saved queue and is left as it is.
  static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

  static QString file_path();
  // The lines of the file, empty ones left out; none when it cannot be used
  // (`use` says why).
  static QStringList saved_lines(FileUse* use = nullptr);
  // The same from the file's bytes.
  static QStringList lines_of(const QByteArray& bytes);
  // The file's bytes for `paths`, which lines_of reads back as they are.
  static QByteArray bytes_of(const QStringList& paths);

 signals:
  // The file could not be written or removed; the old one stays. Said once
  // until a write works again, not at every edit. A file that is no regular
  // file or is too big is never written over or removed.
  void failed(const QString& why);

 private:
  QByteArray content() const;

  UploadQueue* queue_;
  std::function<int()> active_row_;
  QTimer* timer_;
  QElapsedTimer since_write_;
  bool taken_ = false;
  FileUse refused_at_start_ = FileUse::Usable;
  QStringList not_restored_;
  int writes_ = 0;
  QString last_failure_;
  bool keep_nothing_ = false;
};
