#include "app/program_window.h"

#include "settings/settings_file.h"
#include "ui/archiver_hookup.h"

ProgramWindow::ProgramWindow(int reconnect_interval_ms)
    : window(reconnect_interval_ms), intake(&window), compression(&window) {
  const auto take = [this](const QString& path) { intake.intake_path(path); };
  window.set_intake(take);
  hook_up_archiver(window, compression, take);
  intake.set_compressor_hand_off(
      [this](const QString& path, const QString& file_name, qint64 size) {
        compression.hand_over(path, file_name, size);
      });
  set_apply_settings_hook([this] { window.apply_settings(); });
}

ProgramWindow::~ProgramWindow() { set_apply_settings_hook({}); }

// The compression dialog's creation step loads the settings, and the load
// ends in the apply hook, which applies them to the window.
void ProgramWindow::load_and_apply_settings() { compression.creation_step(); }
