// The run's view for vondrix-upload: what the window shows in its panels,
// grid and boxes goes to the command (UploadCommand), which decides what is
// printed. Every call comes on the main thread.
#pragma once

#include <QString>
#include <functional>

#include "engine/run_view.h"

class TerminalView : public RunView {
 public:
  struct Hooks {
    std::function<void(const FinishedUpload& upload)> uploaded;
    std::function<void(const QString& path, const QString& why)> failed;
    std::function<void(const QString& message)> error;
    // The run stopped or ended (the window shows its Upload button again).
    std::function<void()> stopped;
    // The chosen account cannot be used; `state` says why.
    std::function<void(const QString& state)> account_refused;
  };
  explicit TerminalView(Hooks hooks) : hooks_(std::move(hooks)) {}

  void set_panel(Panel panel, const QString& text) override;
  QString panel(Panel panel) const override;
  void show_upload_button(bool upload) override;
  void set_tray_tip(const QString&) override {}
  void account_refused(const QString& state) override;
  void show_finish_notification() override {}
  void play_sound(const QString&) override {}
  void start_quit_after_upload() override {}
  void show_error(const QString& message) override;
  void upload_finished(const FinishedUpload& upload) override;
  void upload_failed(const QString& path, const QString& why) override;
  void process_messages() override;

 private:
  Hooks hooks_;
  QString panels_[kPanelCount];
};
