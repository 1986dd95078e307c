// What the upload run needs from the window around it. The main window
// implements it; engine tests use a recording stand-in. Every call comes on
// the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include "history/finished_upload.h"

// The status bar's panels, left to right.
enum class Panel {
  Account,   // the login state ("Free User", "Logged in [..]")
  Status,    // what the run or a check is doing; the remaining time while uploading
  Speed,     // the upload speed
  Progress,  // files and percent of the run
  Rest,      // stays empty and takes the rest of the bar
};
inline constexpr int kPanelCount = 5;

class RunView {
 public:
  virtual ~RunView() = default;

  virtual void set_panel(Panel panel, const QString& text) = 0;
  virtual QString panel(Panel panel) const = 0;
  // true: the "Upload" button is shown and "Abort" hidden; false: the reverse.
  virtual void show_upload_button(bool upload) = 0;
  virtual void set_tray_tip(const QString& tip) = 0;
  virtual void show_finish_notification() = 0;
  virtual void play_sound(const QString& wav_path) = 0;
  // Starts the quit-after-upload timer (quit or shut down after the run).
  virtual void start_quit_after_upload() = 0;
  // The program's general error display (the debug memo).
  virtual void show_error(const QString& message) = 0;
  // A file went up and the service gave its links: the window records it
  // in history.dat and refreshes the History page, the command line prints
  // and records it. A failure to record may throw; the run says why and goes on.
  virtual void upload_finished(const FinishedUpload& upload) = 0;
  // A request of the file's upload failed; the reconnect timer is running
  // and will start it again.
  virtual void upload_failed(const QString& path, const QString& why) {
    Q_UNUSED(path);
    Q_UNUSED(why);
  }
  // The run has ended (after the status panel got its closing text, before the
  // notification): the download links it obtained since the last run ended.
  virtual void run_links(const QStringList& download_links) { Q_UNUSED(download_links); }
  // The run stopped because the chosen account was refused; `state` is what
  // the account check found (the status panel shows it as well).
  virtual void account_refused(const QString& state) { Q_UNUSED(state); }
  // Lets pending window events run once.
  virtual void process_messages() = 0;
};
