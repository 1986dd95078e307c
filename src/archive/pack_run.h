// The pack run started by the compression dialog's OK: every row of the
// list, one archiver at a time, while the event loop goes on. What a row
// produced is checked and handed to the intake; the row's status tells how it
// went. A file that reaches the list while the run works (handed over by a
// second copy, dropped, added) is packed in the same run, after the others:
// the dialog closes at the run's end, and a row left behind would never be
// packed.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "archive/pack_job.h"

class PackQueue;

class PackRun : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // Hands one produced file to the intake.
    std::function<void(const QString& path)> intake;
    // An information box with the caption "Upload aborted!".
    std::function<void(const QString& text)> refuse;
  };

  PackRun(PackQueue* rows, QObject* parent = nullptr);

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Packs the rows from the first to the last, rows added meanwhile
  // included, with the archiver program `archiver`; run_split, default_level
  // and default_password are read when a row starts. finished() follows the
  // last.
  void start(const QString& archiver);
  // Ends the archiver at work and removes its output; no further row is
  // packed and finished() is not emitted.
  void cancel();
  bool running() const { return running_; }
  // The row being packed, or -1.
  int current_row() const { return running_ ? row_ : -1; }

 signals:
  void row_started(int row, const QString& file_name);
  void progress(int row, int percent);
  void finished();

 private:
  void pack_row();
  void row_packed(const PackOutcome& outcome);
  void hand_over(const QStringList& files);

  PackQueue* rows_;
  PackJob job_;
  Hooks hooks_;
  QString archiver_;
  bool running_ = false;
  int row_ = 0;
  bool split_row_ = false;
};

// What the check of a split row's volumes found.
struct VolumeCheck {
  bool failed = false;        // nothing of the row may be queued
  bool split_failed = false;  // the status is "Splitting failed!"
  QStringList refusals;       // the messages shown, in order
};

// Checks the volumes in order: a volume above 104857600 bytes or an empty one
// is refused with a message (and the others are still checked); a volume that
// no longer exists ends the check, empties `volumes` and fails the splitting.
// An empty list fails the splitting as well.
VolumeCheck check_volumes(QStringList& volumes);
