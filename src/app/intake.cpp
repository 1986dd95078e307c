#include "app/intake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

#include "archive/archiver.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "platform/folder_listing.h"
#include "platform/wait.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/number_format.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

constexpr qint64 kMaxUploadBytes = qint64(max_upload_mb) * 1048576;

enum class Decision { Upload, Kompress, MinSize };

void info(const QString& text, const QString& caption, Dialogs::Icon icon) {
  Dialogs::get().message(text, caption, icon, Dialogs::Buttons::Ok);
}

// A path as a message shows it: control characters as their visible symbols.
QString shown_path(const QString& path) {
  QString shown = path;
  for (QChar& c : shown)
    if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
  return shown;
}

}  // namespace

bool is_archive_extension(const QString& ext) {
  static const QStringList archives = {".rar", ".zip", ".ace", ".arj", ".cab", ".gz",
                                       ".tar", ".iso", ".jar", ".lzh", ".uue"};
  return archives.contains(ext, Qt::CaseSensitive);
}

bool is_links_option(const QString& arg) { return arg.startsWith(QLatin1String("-links:")); }

bool is_quit_option(const QString& arg) { return arg == QLatin1String("-quit"); }

void Intake::intake_path(const QString& arg) {
  // Events run at the end of each file (and a folder is many files): a
  // hand-over or a check's result waits until this intake is through.
  const Dialogs::Busy busy;
  // Options count only at the start of the argument (a file name here may
  // hold a colon, and "-quit" inside a name is part of the name); everything
  // else is a path.
  if (is_links_option(arg)) {
    links_file = arg.mid(7);
    return;
  }
  if (is_quit_option(arg)) {
    window_->toggle_quit_after_upload();
    return;
  }

  if (in_tray) window_->restore_from_tray();

  const QFileInfo info_of(arg);
  // One path a line in the saved queue, the history and the links: a name
  // with a line break would come back as two names that do not exist.
  if ((arg.contains('\n') || arg.contains('\r')) && info_of.exists()) {
    info(msg_name_line_break.arg(shown_path(arg)), msg_upload_aborted, Dialogs::Icon::Information);
    return;
  }
  // Bytes of a name that are no text in the system's encoding became U+FFFD
  // on their way here (argument, drop, folder listing), so the file they
  // named cannot be reached under this name.
  if (arg.contains(QChar::ReplacementCharacter) && !info_of.exists()) {
    info(msg_name_not_text.arg(shown_path(arg)), msg_upload_aborted, Dialogs::Icon::Information);
    return;
  }
  if (!arg.isEmpty() && info_of.isFile()) {
    UploadQueue* queue = window_->queue();
    if (queue->find_path(arg) < 0) {
      const QString file_name = info_of.fileName();
      const int dot = file_name.lastIndexOf('.');
      const QString ext = dot >= 0 ? file_name.mid(dot) : QString();
      // 7-Zip's archives and volumes count too: a volume above the threshold
      // must not go back to the compression dialog to be packed again.
      const bool archive = is_archive_extension(ext) || is_seven_zip_archive_name(file_name);

      QFile file(arg);
      if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString("Cannot open file \"%1\". %2").arg(arg, file.errorString()).toStdString());
      const qint64 size = file.size();
      file.close();

      const qint64 threshold = qint64(cfg_autozip_at) * 1048576;
      Decision decision = Decision::Upload;
      if (size > kMaxUploadBytes || (size > threshold && !skip_autozip_once))
        decision = Decision::Kompress;
      if (size < 1) decision = Decision::MinSize;

      switch (decision) {
        case Decision::Upload: {
          const double kb = double(size) / 1024;
          queue_total_kb += kb;
          skip_autozip_once = false;
          added_file_size = format_fixed(kb, 18);
          queue->append_row(file_name, arg, added_file_size, format_fixed(kb / 1024, 1) + " MB");
          window_->show_upload_page();
          if (cfg_auto_upload == "1" && !auto_start_pending) {
            auto_start_pending = true;
            // Without a server number the server-information reply starts the run.
            if (!upload_server.isEmpty()) window_->run()->start_upload_run();
          }
          break;
        }
        case Decision::MinSize:
          info(msg_file_too_small, msg_upload_aborted, Dialogs::Icon::Information);
          break;
        case Decision::Kompress:
          if (!archive) {
            if (cfg_autozip != "1")
              info(msg_autozip_disabled, msg_upload_aborted, Dialogs::Icon::Information);
            else if (QFileInfo(cfg_winrar_path).isFile() && hand_off_)
              hand_off_(arg, file_name, size);
            if (cfg_winrar_path.isEmpty() || !QFileInfo(cfg_winrar_path).isFile()) {
              info(msg_no_archiver, msg_upload_aborted, Dialogs::Icon::Error);
              cfg_winrar_path.clear();
              cfg_autozip = "0";
              window_->clear_autozip_choice();
            }
          } else if (size < kMaxUploadBytes) {
            const int answer =
                Dialogs::get().message(msg_over_limit_question, msg_not_too_big,
                                       Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
            if (answer == Dialogs::Yes) {
              skip_autozip_once = true;
              intake_path(arg);
            } else {
              skip_autozip_once = false;
            }
            return;
          } else {
            info(msg_too_big_compressed, msg_upload_aborted, Dialogs::Icon::Information);
          }
          break;
      }
    }
    process_messages();
    QThread::msleep(1);
  }

  if (!arg.isEmpty() && info_of.isDir()) scan_folder(QDir(arg).absolutePath() + "/");
}

void Intake::scan_folder(const QString& folder) {
  // The file system's own listing order; sub-folders are not entered.
  for (const FolderEntry& entry : list_folder_files(folder)) {
    // Refused here: its name with U+FFFD might even name another file.
    if (!entry.name_is_text)
      info(msg_name_not_text.arg(shown_path(folder + entry.name)), msg_upload_aborted,
           Dialogs::Icon::Information);
    else
      intake_path(folder + entry.name);
  }
}
