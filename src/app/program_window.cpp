#include "app/program_window.h"

#include "app/command_line.h"
#include "engine/run_control.h"
#include "settings/settings_file.h"
#include "ui/archiver_hookup.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"

ProgramWindow::ProgramWindow(int reconnect_interval_ms, qint64 max_upload_bytes)
    : window(settings, reconnect_interval_ms),
      intake(&window, settings),
      compression(settings, &window) {
  window.set_intake([this](const QString& path) { intake.intake_path(path); });
  window.set_intake_batch([this](const std::function<void()>& work) { intake.batch(work); });
  compression.set_max_upload_bytes(max_upload_bytes);
  hook_up_archiver(settings, window, compression,
                   [this](const QStringList& files) { intake.queue_archive_set(files); });
  intake.set_compressor_hand_off(
      [this](const QString& path, const QString& file_name, qint64 size) {
        compression.hand_over(path, file_name, size);
      });
  // A row that no longer passes the size rules when its turn comes goes
  // back to the intake, which says why in its own words or offers to pack
  // it; the run has moved on by then.
  window.run()->set_refused_row_hand_back([this](const QString& path) {
    Dialogs::when_free([this, path] { guarded([&] { intake.intake_path(path); }); });
  });
}

void ProgramWindow::load_and_apply_settings() {
  load_settings(settings);
  // The window's apply restores the saved queue, starts the account check
  // and ends with the server query; the dialog's archiver search and
  // defaults come after it, as they always did.
  window.apply_settings();
  guarded([&] { compression.apply_settings(); });
}

bool ProgramWindow::take_hand_overs(SingleInstance& guard) {
  guard.set_scheduler([](std::function<void()> task) { Dialogs::when_free(std::move(task)); });
  return guard.listen([this, &guard](const QString& text) {
    // Every argument after the program's path, in order; an empty token
    // ends the list. Options act at once.
    QStringList args;
    for (int i = 1;; ++i) {
      const QString arg = get_argument(text, i);
      if (arg.isEmpty()) break;
      args << arg;
    }
    // The handed files are in the saved queue before the copy is answered,
    // and the intake takes them from there: a kill in the middle of a
    // folder leaves the rest to the next start, while the sender, answered,
    // never hands the folder in again.
    QStringList paths, path_args;
    for (const QString& arg : args) {
      std::optional<QStringList> files;
      guarded([&] { files = intake.handed_paths(arg); });
      if (!files) {
        guarded([&] { intake.intake_path(arg); });
      } else {
        paths += *files;
        path_args << arg;
      }
    }
    bool taken = path_args.isEmpty();
    if (!taken)
      guarded([&] {
        window.take_handed_paths(paths, [&] {
          taken = true;
          guard.answer_now();
        });
      });
    // The queue is not saved: the paths go to the intake as they are.
    if (!taken)
      for (const QString& arg : path_args) guarded([&] { intake.intake_path(arg); });
    // The second copy's answer says the file is queued: on disk too.
    window.run()->flush_saved_queue();
  });
}
