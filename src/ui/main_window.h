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
class GridView;
class HistoryPage;
class QueueEditor;
class RunControl;
class SettingsPage;
class UploadQueue;
struct UpdateHooks;

class TfrmMain : public QMainWindow, public RunView {
  Q_OBJECT
 public:
  explicit TfrmMain(int reconnect_interval_ms = 30000, QWidget* parent = nullptr);
  ~TfrmMain() override;

  UploadQueue* queue() const { return queue_; }
  RunControl* run() const { return run_; }
  HistoryPage* history() const { return history_; }

  // Every path given to the program goes through this routine (set by the
  // program's start-up; the "Add" button and the saved-queue restore use it).
  void set_intake(std::function<void(const QString&)> intake) { intake_ = std::move(intake); }
  void intake(const QString& path);
  // The program's own first argument, handed to the intake on every show.
  void set_start_argument(const QString& arg) { start_argument_ = arg; }

  // RunView
  void set_panel(int index, const QString& text) override;
  QString panel(int index) const override;
  void show_upload_button(bool upload) override;
  void set_tray_tip(const QString& tip) override;
  void set_queue_empty_text(const QString& text) override;
  void show_finish_notification() override;
  void play_sound(const QString& wav_path) override;
  void start_auto_shutter() override;
  void show_error(const QString& message) override;
  void append_history(int row, const QString& download_link, const QString& delete_link,
                      const QString& size_mb) override;
  void process_messages() override;

  void show_upload_page();
  void show_history_page();
  void apply_captions();
  // Puts the loaded settings into the window; restores the saved queue once.
  void apply_settings();

  void set_stay_on_top(bool on_top);
  // The intake found no archiver: the "Auto-Archive" box is cleared (not saved).
  void clear_autozip_choice();
  void minimize_to_tray();
  void form_show();
  void tray_restoreClick();
  void mu_upCloseafterUploadingClick();
  void mu_upShutDownAfterUploadClick();
  void FlatButton2Click();
  // Closes the window the way the close button does, but without asking
  // (end of the desktop session, a termination signal).
  void close_without_question();
  // What the self-update needs from the window (question, queue, quit, report).
  UpdateHooks update_hooks();
  // The debug memo's text (the general error display writes here).
  QString debug_text() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QWidget* build_upload_tab();
  QWidget* build_about_tab();
  void build_status_bar();
  void build_menus();
  void open_upload_menu(bool from_abort_button);

  UploadQueue* queue_ = nullptr;
  RunControl* run_ = nullptr;
  HistoryPage* history_ = nullptr;
  SettingsPage* settings_ = nullptr;
  QueueEditor* queue_editor_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* tab_upload_ = nullptr;
  QWidget* tab_history_ = nullptr;
  QWidget* tab_settings_ = nullptr;
  QWidget* tab_about_ = nullptr;
  GridView* grid_ = nullptr;
  QPushButton* btn_upload_ = nullptr;
  QPushButton* btn_abort_ = nullptr;
  QPushButton* btn_add_ = nullptr;
  QPushButton* btn_delete_ = nullptr;
  QPushButton* btn_links_ = nullptr;
  QPlainTextEdit* mem_debug_ = nullptr;
  QLabel* panels_[5] = {};
  QLabel* lbl_about5_ = nullptr;
  QMenu* MU_typepop = nullptr;
  QAction* mu_upUpload = nullptr;
  QAction* mu_upCloseafterUploading = nullptr;
  QAction* mu_upShutDownAfterUpload = nullptr;
  QAction* mu_upAbort = nullptr;
  QMenu* tray_pop = nullptr;
  QAction* tray_restore = nullptr;
  QAction* tray_exit = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QString tray_tip_ = QStringLiteral("Vondrix Uploader");
  QTimer* AutoShutter = nullptr;
  QTimer* killer = nullptr;
  std::function<void(const QString&)> intake_;
  QString start_argument_;
  bool centred_ = false;
  bool ask_on_close_ = true;
  bool changing_layer_ = false;
  bool snapping_ = false;
};
