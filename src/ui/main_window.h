// The main window: Upload, History, Settings and About pages, the status bar,
// the tray icon and the timers around the upload run.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "engine/run_view.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class Announcer;
class GridView;
class HistoryPage;
class DesktopNotifications;
class AccountChecks;
class QueueEditor;
class RunControl;
class SettingsPage;
class UploadQueue;
class QueueModel;
struct Settings;
struct UpdateHooks;

class MainWindow : public QMainWindow, public RunView {
  Q_OBJECT
 public:
  // `settings`: the settings in force, owned by the caller and outliving the
  // window; the settings page changes them, every other part reads them.
  explicit MainWindow(Settings& settings, int reconnect_interval_ms = 30000,
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // The queue's rows, and the Upload grid's model over them.
  UploadQueue* queue() const { return queue_; }
  QueueModel* queue_model() const { return queue_model_; }
  RunControl* run() const { return run_; }
  HistoryPage* history() const { return history_; }
  SettingsPage* settings_page() const { return settings_page_; }
  // The account checks of the window program.
  AccountChecks* account_checks() const { return account_checks_; }

  // Every path given to the program goes through this routine (set by the
  // program's start-up; the "Add" button and the saved-queue restore use it).
  void set_intake(std::function<void(const QString&)> intake) { intake_ = std::move(intake); }
  void intake(const QString& path);
  // Runs `work` (several intakes) as one batch of the intake, so their rows
  // go into the queue together; without it each path is its own batch.
  void set_intake_batch(std::function<void(const std::function<void()>&)> batch) {
    intake_batch_ = std::move(batch);
  }
  // Paths a second copy handed over: noted with the saved queue first (then
  // `noted` runs: the copy gets its answer), then taken through the intake
  // as the saved lines are at the start, so that a kill meanwhile leaves the
  // rest to the next start and the sender never hands them in again. False,
  // with nothing done, when the queue is not saved (or not restored yet).
  bool take_handed_paths(const QStringList& paths, const std::function<void()>& noted);
  // The program's own first argument, handed to the intake at the first show.
  // The program's own arguments, handed to the intake in order at the first show.
  void set_start_arguments(const QStringList& args) { start_arguments_ = args; }
  void set_start_argument(const QString& arg) { start_arguments_ = {arg}; }

  // RunView
  void set_panel(Panel panel, const QString& text) override;
  QString panel(Panel panel) const override;
  void show_upload_button(bool upload) override;
  void set_tray_tip(const QString& tip) override;
  void show_finish_notification() override;
  void play_sound(const QString& wav_path) override;
  void start_quit_after_upload() override;
  void show_error(const QString& message) override;
  void upload_finished(const FinishedUpload& upload) override;
  void process_messages() override;
  void run_links(const QStringList& download_links) override;

  // The desktop's notification service the finish notification goes to
  // (the session bus's unless a test gives another); the window owns it.
  void set_desktop_notifications(DesktopNotifications* notifications);
  DesktopNotifications* desktop_notifications() const { return notifications_; }

  void show_upload_page();
  void show_history_page();
  void apply_captions();
  // Puts the loaded settings into the window; restores the saved queue once.
  void apply_settings();

  void set_stay_on_top(bool on_top);
  // The intake found no archiver: the "Auto-Archive" box is cleared (not saved).
  void clear_autozip_choice();
  void minimize_to_tray();
  // The window is hidden in the tray (minimize_to_tray) until restored.
  bool in_tray() const { return in_tray_; }
  void window_shown();
  void restore_from_tray();
  void toggle_quit_after_upload();
  void toggle_shutdown_after_upload();
  // The Add dialogs: files, or a folder (taken in as a dropped folder is);
  // both start in the folder last used.
  void add_files();
  void add_folder();
  // Ctrl+V: the files a file manager copied, or the paths on the clipboard
  // (file URLs, or lines of text that are absolute paths).
  void add_clipboard_paths();
  // The paths of the clipboard's contents, in order; none for other text.
  static QStringList clipboard_paths();
  // Closes the window the way the close button does, but without asking
  // (end of the desktop session, a termination signal).
  void close_without_question();
  // What the self-update needs from the window (question, queue, quit, report).
  UpdateHooks update_hooks();
  // The server-information query; its reply starts a waiting automatic
  // upload and offers an update.
  void query_server_information();
  // The debug memo's text (the general error display writes here).
  QString debug_text() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Settings& settings_;
  QWidget* build_upload_tab();
  QWidget* build_about_tab();
  void build_status_bar();
  // One batch of saved lines through the intake; how many went through
  // (fewer when the window was closed meanwhile).
  qsizetype take_saved_lines(const QStringList& lines);
  void build_menus();
  // The window's keyboard shortcuts and names for screen readers.
  void build_shortcuts();
  void apply_accessible_names();
  // Chosen or pasted paths through the intake, as one batch.
  void take_paths(const QStringList& paths);
  // The folder of `path` becomes the Add dialogs' start (saved when it changed).
  void remember_folder(const QString& folder);
  // The menu at `at` (global), where the button was clicked.
  void open_upload_menu(bool from_abort_button, QPoint at);
  // Pause and Resume follow the run's state (upload and tray menus).
  void update_pause_actions();
  // Says `text` through the screen reader (the run's end, an error).
  void announce(const QString& text);
  // The program's own sliding window.
  void show_own_notification();

  UploadQueue* queue_ = nullptr;
  QueueModel* queue_model_ = nullptr;
  AccountChecks* account_checks_ = nullptr;
  RunControl* run_ = nullptr;
  HistoryPage* history_ = nullptr;
  SettingsPage* settings_page_ = nullptr;
  QueueEditor* queue_editor_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* upload_tab_ = nullptr;
  QWidget* history_tab_ = nullptr;
  QWidget* settings_tab_ = nullptr;
  QWidget* about_tab_ = nullptr;
  GridView* grid_ = nullptr;
  QPushButton* upload_button_ = nullptr;
  QPushButton* abort_button_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QPushButton* links_button_ = nullptr;
  QPlainTextEdit* debug_box_ = nullptr;
  QLabel* panels_[kPanelCount] = {};
  Announcer* announcer_ = nullptr;
  QLabel* about_more_info_ = nullptr;
  QMenu* upload_menu = nullptr;
  QAction* upload_action = nullptr;
  QAction* quit_after_upload_action = nullptr;
  QAction* shutdown_after_upload_action = nullptr;
  QAction* abort_action = nullptr;
  QAction* pause_action = nullptr;
  QAction* pause_now_action = nullptr;
  QAction* resume_action = nullptr;
  QMenu* add_menu = nullptr;
  QAction* add_files_action = nullptr;
  QAction* add_folder_action = nullptr;
  QAction* paste_action = nullptr;
  QAction* start_upload_key = nullptr;
  QAction* quit_key = nullptr;
  QAction* help_key = nullptr;
  QMenu* tray_menu = nullptr;
  QAction* restore_action = nullptr;
  QAction* exit_action = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  DesktopNotifications* notifications_ = nullptr;
  QString tray_tip_ = QStringLiteral("Vondrix Uploader");
  QTimer* quit_after_upload_timer = nullptr;
  QTimer* forced_close_timer = nullptr;
  // A failed server-information query is tried again after this timer
  // (the reconnect interval) while files wait for the automatic start.
  QTimer* server_query_retry_ = nullptr;
  std::function<void(const QString&)> intake_;
  std::function<void(const std::function<void()>&)> intake_batch_;
  QStringList start_arguments_;
  // The newest version the service named; the update offer reads it.
  QString latest_version_ = QStringLiteral("0");
  bool closed_ = false;
  bool in_tray_ = false;
  // The first apply of settings.ini, at start: the saved queue comes back.
  bool first_apply_ = true;
  bool start_argument_handed_ = false;
  bool centred_ = false;
  bool ask_on_close_ = true;
  // Uploads of this session whose history entry could not be written (a
  // full disk, say): their links are only in the links box until saved.
  int links_outside_history_ = 0;
  bool changing_layer_ = false;
  bool snapping_ = false;
};
