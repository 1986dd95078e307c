#include "app/intake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <utility>

#include "archive/archiver.h"
#include "engine/intake_rules.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "files/regular_file.h"
#include "platform/wait.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

void info(const QString& text, const QString& caption, Dialogs::Icon icon) {
  Dialogs::get().message(text, caption, icon, Dialogs::Buttons::Ok);
}

}  // namespace

void Intake::refuse(const QString& text, const QString& path, bool error) {
  // A text that does not name the file gets its name above it: one box may
  // list the refusals of a whole folder.
  const QString shown = shown_path(path);
  refusals_->texts << (path.isEmpty() || text.contains(shown) ? text : shown + "\n" + text);
  refusals_->error = refusals_->error || error;
  if (refusals_->texts.size() > 1) return;  // its box is on the way already
  // Runs once no intake is busy, so the whole batch is in by then.
  Dialogs::when_free([weak = std::weak_ptr<Refusals>(refusals_)] {
    if (const auto refusals = weak.lock()) refusals->show();
  });
}

void Intake::Refusals::show() {
  QStringList shown = texts.mid(0, kRefusalsShown);
  if (texts.size() > kRefusalsShown)
    shown << msg(Msg::MoreRefusals).arg(texts.size() - kRefusalsShown);
  const bool was_error = error;
  // Refusals that come while this box is open get a box of their own.
  texts.clear();
  error = false;
  info(shown.join("\n\n"), msg(Msg::UploadAborted),
       was_error ? Dialogs::Icon::Error : Dialogs::Icon::Information);
}

bool is_archive_extension(const QString& ext) {
  static const QStringList archives = {".rar", ".zip", ".ace", ".arj", ".cab", ".gz",
                                       ".tar", ".iso", ".jar", ".lzh", ".uue"};
  return archives.contains(ext, Qt::CaseSensitive);
}

bool is_links_option(const QString& arg) { return arg.startsWith(QLatin1String("-links:")); }

bool is_quit_option(const QString& arg) { return arg == QLatin1String("-quit"); }

Intake::Depth::Depth(Intake* i) : intake(i) { ++intake->depth_; }

Intake::Depth::~Depth() {
  if (--intake->depth_ > 0) return;
  try {
    intake->flush_batch();
  } catch (...) {
    // The intake's own error is on its way already; the rows stay in the batch.
  }
}

bool Intake::queued(const QString& path) const {
  return window_->queue()->contains_path(path) || batch_paths_.contains(path);
}

void Intake::flush_batch() {
  if (batch_.isEmpty()) return;
  const QVector<QueueRow> rows = std::exchange(batch_, {});
  batch_paths_.clear();
  window_->queue()->append_rows(rows);
  window_->show_upload_page();
}

void Intake::breathe() {
  if (slice_.isValid() && slice_.elapsed() < kSliceMs) return;
  flush_batch();
  process_messages();
  slice_.start();
}

void Intake::intake_path(const QString& arg) {
  // Events run between the batches of a folder: a hand-over or a check's
  // result waits until this intake is through.
  const Dialogs::Busy busy;
  const Depth depth(this);
  // Options count only at the start of the argument (a file name here may
  // hold a colon, and "-quit" inside a name is part of the name); everything
  // else is a path.
  if (is_links_option(arg)) {
    window_->run()->set_links_file(arg.mid(7));
    return;
  }
  if (is_quit_option(arg)) {
    window_->toggle_quit_after_upload();
    return;
  }

  if (window_->in_tray()) window_->restore_from_tray();

  // One look at what stands there: a folder of a hundred thousand files
  // passes every one of them through here.
  const PathKind kind = path_kind(arg);
  if (const QString refusal = name_refusal(arg, kind.exists); !refusal.isEmpty()) {
    refuse(refusal);
    return;
  }
  if (kind.file) {
    if (!queued(arg)) {
      const QString file_name = QFileInfo(arg).fileName();
      const int dot = file_name.lastIndexOf('.');
      const QString ext = dot >= 0 ? file_name.mid(dot) : QString();
      // 7-Zip's archives and volumes count too: a volume above the threshold
      // must not go back to the compression dialog to be packed again.
      const bool archive = is_archive_extension(ext) || is_seven_zip_archive_name(file_name);

      QString why;
      const qint64 size = readable_file_size(arg, &why);
      if (size < 0)
        throw std::runtime_error(
            QString("Cannot open file \"%1\". %2").arg(arg, why).toStdString());

      const qint64 threshold = qint64(settings_.general.autozip_at) * 1048576;
      switch (size_decision(size, threshold, skip_autozip_once_)) {
        case SizeDecision::Upload:
          skip_autozip_once_ = false;
          queue_file(arg, size);
          break;
        case SizeDecision::TooSmall:
          refuse(msg(Msg::FileTooSmall), arg);
          break;
        case SizeDecision::TooBig:
          if (!archive) {
            if (!settings_.general.autozip)
              refuse(msg(Msg::AutozipDisabled), arg);
            else if (QFileInfo(settings_.general.archiver).isFile() && hand_off_) {
              // What came before it is in the queue before it is packed.
              flush_batch();
              hand_off_(arg, file_name, size);
            }
            if (settings_.general.archiver.isEmpty() ||
                !QFileInfo(settings_.general.archiver).isFile()) {
              refuse(msg(Msg::NoArchiver), arg, true);
              settings_.general.archiver.clear();
              settings_.general.autozip = false;
              window_->clear_autozip_choice();
            }
          } else if (size <= max_upload_bytes) {
            flush_batch();
            // The limit is inclusive here as everywhere: an archive of
            // exactly the limit is only above the threshold.
            const int answer =
                Dialogs::get().message(msg(Msg::OverLimitQuestion), msg(Msg::NotTooBig),
                                       Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
            if (answer == Dialogs::Yes) {
              skip_autozip_once_ = true;
              intake_path(arg);
            } else {
              skip_autozip_once_ = false;
            }
            return;
          } else {
            refuse(msg(Msg::TooBigCompressed), arg);
          }
          break;
      }
    }
    breathe();
  }

  if (kind.folder) scan_folder(QDir(arg).absolutePath() + "/");
}

void Intake::queue_file(const QString& path, qint64 size) {
  batch_ << QueueRow{path, QFileInfo(path).fileName(), size, 0, {}};
  batch_paths_.insert(path);
  RunControl* run = window_->run();
  if (settings_.general.auto_upload && !run->auto_start_pending()) {
    run->set_auto_start_pending(true);
    flush_batch();  // the run starts with this row
    // Without a server number the server-information reply starts the run.
    if (!run->upload_server().isEmpty()) run->start_upload_run();
  }
}

void Intake::batch(const std::function<void()>& work) {
  const Dialogs::Busy busy;
  const Depth depth(this);
  work();
}

void Intake::queue_archive_set(const QStringList& files) {
  const Dialogs::Busy busy;
  const Depth depth(this);
  if (window_->in_tray()) window_->restore_from_tray();
  for (const QString& f : files) {
    // Already queued: the set is whole in the queue all the same.
    if (queued(f)) continue;
    queue_file(f, QFileInfo(f).size());
  }
  flush_batch();
  process_messages();
}

std::optional<QStringList> Intake::handed_paths(const QString& arg) {
  if (arg.isEmpty() || is_links_option(arg) || is_quit_option(arg)) return std::nullopt;
  const PathKind kind = path_kind(arg);
  if (!kind.folder || !name_refusal(arg, kind.exists).isEmpty()) return QStringList{arg};
  QStringList files;
  scan_folder_files(
      QDir(arg).absolutePath() + "/", [&](const QString& path) { files << path; },
      [this](const QString& message) { refuse(message); });
  return files;
}

void Intake::scan_folder(const QString& folder) {
  scan_folder_files(
      folder, [this](const QString& path) { intake_path(path); },
      [this](const QString& message) { refuse(message); });
}
