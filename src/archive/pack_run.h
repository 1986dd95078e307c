// The pack run started by the compression dialog's OK: every row of the
// list, one archiver at a time, while the event loop goes on. What a row
// produced is checked and handed to the intake as one set; the row's status
// tells how it went. A file that reaches the list while the run works
// (handed over by a second copy, dropped, added) is packed in the same run,
// after the others: the dialog closes at the run's end, and a row left
// behind would never be packed.
//
// A split archive is useful only whole: a row's archive or volumes go to the
// queue all together or, when one of them cannot go (too big, empty,
// missing) or the pack failed, none of them does, what was made is removed,
// and one message names the file and the reason.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "archive/pack_job.h"
#include "settings/program_constants.h"

class PackQueue;

// What a row without a value of its own is packed with.
struct PackDefaults {
  int level = 1;      // 0 (store) .. 5
  int volume_mb = 0;  // volume size in MB; 0: one archive, no volumes
  QString password;   // empty: no encryption
};

class PackRun : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // Hands the files a row produced to the intake, as one set.
    std::function<void(const QStringList& files)> intake;
    // Tells the user why a row failed (a box with the caption "Upload aborted!").
    std::function<void(const QString& text)> refuse;
    // Writes the same into the debug memo.
    std::function<void(const QString& text)> report;
    // A row's file is not queued (its pack failed: the end of the next
    // upload run names it), or is after all (`not_queued` false).
    std::function<void(const QString& file_name, bool not_queued)> not_queued;
  };

  // `max_upload_bytes`: the largest file the service takes (a parameter so
  // that tests can use small files).
  explicit PackRun(PackQueue* rows, QObject* parent = nullptr,
                   qint64 max_upload_bytes = qint64(max_upload_mb) * 1048576);

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void set_max_upload_bytes(qint64 bytes) { max_upload_bytes_ = bytes; }
  // Packs the rows from the first to the last, rows added meanwhile
  // included, with the archiver program `archiver`; a row's empty cells
  // take `defaults`. finished() follows the last.
  void start(const QString& archiver, const PackDefaults& defaults);
  // Ends the archiver at work and removes its output; no further row is
  // packed and finished() is not emitted.
  void cancel();
  bool running() const { return running_; }
  // The row being packed, or -1.
  int current_row() const { return running_ ? row_ : -1; }
  // What the last start gave the rows without values of their own.
  const PackDefaults& defaults() const { return defaults_; }
  // The file names of the rows the last run could not pack, in order.
  QStringList failed_files() const { return failed_; }

 signals:
  void row_started(int row, const QString& file_name);
  void progress(int row, int percent);
  void finished();

 private:
  void pack_row();
  void row_packed(const PackOutcome& outcome);
  void row_failed(const QString& why);

  PackQueue* rows_;
  PackJob job_;
  Hooks hooks_;
  qint64 max_upload_bytes_;
  QString archiver_;
  PackDefaults defaults_;
  bool running_ = false;
  int row_ = 0;
  bool split_row_ = false;
  QStringList failed_;
};

// Why the files a row produced cannot go up as one set, or empty when they
// can: every file must exist and hold 1 to `max_bytes` bytes (the limit
// itself included).
QString check_archive_set(const QStringList& files, qint64 max_bytes);
