// Every way a path reaches the program ends here: command line, a second copy,
// the "Add" dialog, the saved queue, drops and folder scans.
#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "engine/upload_queue.h"

class MainWindow;
struct Settings;

class Intake {
 public:
  // `settings`: the settings in force (packing, automatic upload); a missing
  // archiver switches packing off in them. Owned by the caller, outliving
  // the intake.
  Intake(MainWindow* window, Settings& settings) : window_(window), settings_(settings) {}

  // Decides what `arg` is (an option, a file to queue, a file too big, a
  // folder) and acts on it. A file that exists but cannot be read throws, which
  // ends the caller's loop and reaches the general error display.
  //
  // A folder's files go into the queue in batches: the rows accepted are
  // inserted at once every kSliceMs, when the window gets its turn, and at
  // the end of the call, so each row is in the queue when it returns.
  //
  // Refusals are not shown on the spot: those of one batch (this call with
  // its folder, or a caller's whole loop under a Dialogs::Busy: a drop, the
  // "Add" dialog, the saved queue) are collected and shown in one box once
  // the batch is through, so a second copy gets its answer and every
  // acceptable file is queued (and uploading) while the box waits.
  void intake_path(const QString& arg);
  // Queues the archive or the volumes a pack run has just made and checked,
  // as one set: no threshold question per volume (the user chose their
  // size), and nothing in between.
  void queue_archive_set(const QStringList& files);
  // Runs `work` (intakes of several paths) as one batch, as a folder's
  // files are taken: their rows go in together at the intake's turns of the
  // event loop and at the end, and their refusals come in one box after it.
  void batch(const std::function<void()>& work);
  // Offers every file directly inside `folder` (with a trailing separator).
  void scan_folder(const QString& folder);
  // The paths a hand-over of `arg` brings: the path itself, or a folder's
  // files (one whose name is no text is refused here, as the folder's
  // intake refuses it); none for an option or an empty argument.
  std::optional<QStringList> handed_paths(const QString& arg);

  // A file too big to upload as it is goes to the compression dialog.
  using CompressorHandOff =
      std::function<void(const QString& path, const QString& file_name, qint64 size_bytes)>;
  void set_compressor_hand_off(CompressorHandOff hand_off) { hand_off_ = std::move(hand_off); }

  // The user answered that the archive above the threshold goes up as it
  // is: its next intake skips the threshold once.
  bool skips_autozip_once() const { return skip_autozip_once_; }

  // The most refusals one box lists; the rest are counted.
  static constexpr int kRefusalsShown = 20;
  // How long the intake works before the window gets a turn of its event loop.
  static constexpr int kSliceMs = 15;

 private:
  // Puts an accepted file into the batch (and starts the run when asked to).
  void queue_file(const QString& path, qint64 size);
  // Whether the file is queued already, or waits in the batch.
  bool queued(const QString& path) const;
  // Inserts the batch into the queue.
  void flush_batch();
  // After each file: the batch goes in and pending events run once the
  // slice is used up.
  void breathe();
  // Counts the nested calls; the outermost one flushes the batch as it ends.
  struct Depth {
    explicit Depth(Intake* intake);
    ~Depth();
    Intake* intake;
  };
  // `path` is named above `text` unless the text names it already.
  void refuse(const QString& text, const QString& path = {}, bool error = false);

  // Refusals waiting for their box; shared with the task that shows them,
  // which may run after this intake has gone.
  struct Refusals {
    QStringList texts;
    bool error = false;
    void show();
  };

  MainWindow* window_;
  Settings& settings_;
  CompressorHandOff hand_off_;
  QVector<QueueRow> batch_;
  QSet<QString> batch_paths_;
  QElapsedTimer slice_;  // since the window last had a turn
  int depth_ = 0;
  bool skip_autozip_once_ = false;
  std::shared_ptr<Refusals> refusals_ = std::make_shared<Refusals>();
};

// The two options: "-links:" followed by the links file's path, and "-quit"
// as the whole argument. Both are lower case; any other argument is a path.
bool is_links_option(const QString& arg);
bool is_quit_option(const QString& arg);

// The extension rule of the archive list: compared case-sensitively, dot included.
bool is_archive_extension(const QString& ext);
