// One archiver call: packs one file into an archive or into volumes beside
// it, as a separate process, without making the caller wait.
//
// The archive is never written over an existing file or added to one: when
// its name (or a volume of it, or an archiver's temporary file of it) is
// taken, the next free name "NAME (2)", "NAME (3)", ... is used. Only what
// the archiver produced in this call is reported, and only when it is whole:
// an archiver that fails (a start failure, a crash, an exit code other than
// 0), a set of volumes with a gap, or a source that changed while it was
// packed produced nothing, and what the archiver left is removed, its
// temporary files included. So is everything of a cancelled call.
//
// While the archiver runs, a note in the program folder names the archive
// it writes: should the program be killed meanwhile, its next start removes
// the archiver's temporary files of that archive (remove_pack_leftovers).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "archive/archiver.h"

struct PackOutcome {
  bool produced = false;  // the archiver ran to its end with exit code 0, whole
  QString archive_path;   // the archive's name (stem + extension)
  // Split: the volumes in order, as the folder lists them (a rar archive
  // with at most one volume adds archive_path). Unsplit: empty.
  QStringList volumes;
  // Why nothing was produced, in words for the user (for an archiver that
  // failed: its exit code and the last lines it wrote). Empty when produced.
  QString failure;
};

class PackJob : public QObject {
  Q_OBJECT
 public:
  explicit PackJob(QObject* parent = nullptr);
  // A running archiver is ended and its output removed.
  ~PackJob() override;

  // Packs `source` with the archiver program `archiver`. `archive_name` is
  // the name without extension (empty: the file's name without its
  // extension); `split_mb` > 0 asks for volumes of that many MB. finished()
  // follows in every case, also when nothing could be started.
  void start(const QString& archiver, const QString& archive_name, const QString& source,
             const QString& password, int split_mb, const QString& level);
  // Ends the archiver and removes its output; finished() is not emitted.
  void cancel();
  bool running() const { return process_ != nullptr; }
  // The archiver's process id while it runs, else 0.
  qint64 archiver_pid() const { return process_ ? process_->processId() : 0; }
  // The stem the archive is written under (folder + free name).
  QString stem() const { return stem_; }
  // Removes what the last call produced (a set that cannot go up is useless).
  void remove_output() const;

 signals:
  void progress(int percent);
  void finished(const PackOutcome& outcome);

 private:
  void read_progress();
  void read_errors();
  void process_ended(int exit_code, QProcess::ExitStatus status);
  QString archiver_failure(int exit_code, QProcess::ExitStatus status) const;
  void finish(PackOutcome outcome);
  void stop_process();

  // The note that names the archive while the archiver runs.
  void note_packing();
  void drop_packing_note();

  std::unique_ptr<QProcess> process_;
  QString note_path_;
  ArchiverKind kind_ = ArchiverKind::None;
  QString stem_;
  QString source_;
  qint64 source_size_ = -1;
  QDateTime source_modified_;
  bool split_ = false;
  QByteArray progress_tail_;
  QByteArray error_tail_;
  QString start_error_;
};

// ---- the pieces, on their own for tests ----

// The archive's base name for `source`: its file name with every occurrence
// of its extension removed (a name that would be left empty keeps it whole).
QString archive_base_name(const QString& source);

// Whether `file_name` is something an archive named `name` of `kind` writes:
// NAME.rar and NAME.partN.rar, or NAME.7z and NAME.7z.NNN.
bool is_archive_output(ArchiverKind kind, const QString& name, const QString& file_name);
// The same, or one of those names followed by ".tmp": the files an archiver
// writes before it gives them their final names (7-Zip keeps NAME.7z.001.tmp
// and the volume at work under such names until its end).
bool is_archive_leftover(ArchiverKind kind, const QString& name, const QString& file_name);

// `name`, or the first of "name (2)", "name (3)", ... of which `folder`
// (with trailing separator) holds nothing an archive of `kind` would write.
// Empty when none of the first thousand is free.
QString free_archive_name(ArchiverKind kind, const QString& folder, const QString& name);

// Removes every file in the stem's folder that an archive of the stem
// writes, temporary files included; nothing else.
void remove_archive_output(ArchiverKind kind, const QString& stem);

// The volumes of `stem` that the folder holds, by a listing of the folder,
// in number order: stem.partN.rar (any number of leading zeros) or
// stem.7z.NNN. `gap` is the first number from 1 on that is missing while a
// higher one is there (0: the volumes run from 1 without a gap).
struct VolumeListing {
  QStringList volumes;
  qint64 gap = 0;
};
VolumeListing list_volumes(ArchiverKind kind, const QString& stem);

// At the program's start: the archiver's temporary files (NAME.7z.001.tmp
// and the like) of every archive that a pack job of an earlier run was
// writing when that run ended without cleaning up (a kill, a crash), as
// its notes in the program folder name them; the notes go too. Only those
// files: nothing else in their folders, the finished volumes of such an
// archive included, is touched. Nothing when the program folder is not
// known.
void remove_pack_leftovers();

// The last percentage ("35%") in an archiver's progress output, or -1.
int last_percentage(const QByteArray& output);
