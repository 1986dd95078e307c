#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "platform/shell.h"
#include "platform/shell_verbs.h"
#include "platform/wait.h"
#include "service/service_query.h"
#include "service/update.h"
#include "settings/app_dir.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/safe_file.h"
#include "settings/settings_file.h"
#include "settings/text_file.h"
#include "ui/alert_window.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/history_page.h"
#include "ui/queue_edit.h"
#include "ui/settings_page.h"
#include "ui/snap.h"
#include "ui/status_panel.h"

namespace {

// A push button that reports the release of the mouse button with its position,
// so the menus below the queue open where the mouse is.
class MenuButton : public QPushButton {
 public:
  MenuButton(const QString& text, QWidget* parent, std::function<void(QPoint)> on_release)
      : QPushButton(text, parent), on_release_(std::move(on_release)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QPushButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      guarded([&] { on_release_(e->globalPosition().toPoint()); });
  }
  void keyPressEvent(QKeyEvent* e) override {
    QPushButton::keyPressEvent(e);
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      guarded([&] { on_release_(mapToGlobal(rect().bottomLeft())); });
  }

 private:
  std::function<void(QPoint)> on_release_;
};

// The support mail, with the questions the support desk always asks.
QString support_mail_link() {
  const QString domain = service_site.section(':', 0, 0);
  return "mailto:" + cfg_support_mail + "?subject=Need Support, something is wrong!" +
         "&body=I use the following OS: .. <br>Additional specific updates or enhancements: "
         "..<br> The version of VondrixUploader I am using is : .. <br> My connection speed is "
         ": .. <br><hr><br>The error/problem/suggestion: ..<br><br>Thank you " +
         domain + "!";
}

QAction* named_action(QMenu* menu, const char* name, const QString& text) {
  QAction* a = menu->addAction(text);
  a->setObjectName(name);
  return a;
}

}  // namespace

MainWindow::MainWindow(int reconnect_interval_ms, QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainWindow");
  setWindowTitle("Vondrix Uploader");
  setWindowIcon(app_icon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(644, 479);
  resize(760, 540);

  queue_ = new UploadQueue(this);
  queue_->setObjectName("upload_queue_model");
  links_list.clear();
  speed_average = {};

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->setDocumentMode(true);
  upload_tab_ = build_upload_tab();
  upload_tab_->setObjectName("upload_tab");
  history_ = new HistoryPage(this);
  history_tab_ = history_;
  history_tab_->setObjectName("history_tab");
  settings_ = new SettingsPage(this);
  settings_tab_ = settings_;
  settings_tab_->setObjectName("settings_tab");
  about_tab_ = build_about_tab();
  about_tab_->setObjectName("about_tab");
  pages_->addTab(upload_tab_, "Upload");
  pages_->addTab(history_tab_, "History");
  pages_->addTab(settings_tab_, "Settings");
  pages_->addTab(about_tab_, "About");
  setCentralWidget(pages_);

  build_status_bar();
  build_menus();

  run_ = new RunControl(queue_, this, reconnect_interval_ms, this);
  // A run that finds the chosen account unchecked waits for a check, and
  // asks for one again while none gets an answer.
  run_->set_account_checks({[] { return account_checks_running() > 0; },
                            [this] {
                              QString kind;
                              if (cfg_premium == "1")
                                kind = "premium";
                              else if (cfg_trovians == "1")
                                kind = "trovian";
                              if (kind.isEmpty()) return false;
                              start_service_query(kind, this);
                              return true;
                            }});
  set_account_check_ended([this] { guarded([&] { run_->account_check_ended(); }); });

  queue_editor_ = new QueueEditor(
      queue_, grid_, run_, this, [this](const QString& path) { intake(path); }, this);
  queue_editor_->watch_mouse_moves(delete_button_);

  SettingsPage::Hooks hooks = settings_->hooks();
  hooks.set_window_opacity = [this](double opacity) { setWindowOpacity(opacity); };
  hooks.set_stay_on_top = [this](bool on_top) { set_stay_on_top(on_top); };
  hooks.show_login_panel = [this](const QString& text) { set_panel(0, text); };
  hooks.process_messages = [] { ::process_messages(); };
  hooks.update_shell_verbs = [this] {
    if (!::update_shell_verbs(QCoreApplication::applicationFilePath(), cfg_context_menu,
                              cfg_language))
      debug_box_->appendPlainText("Problem on changing context menu option.");
  };
  settings_->set_hooks(hooks);

  quit_after_upload_timer = new QTimer(this);
  quit_after_upload_timer->setObjectName("quit_after_upload_timer");
  quit_after_upload_timer->setInterval(100);
  connect(quit_after_upload_timer, &QTimer::timeout, this, [this] {
    guarded([&] {
      quit_after_upload_timer->stop();
      close();
      if (shutdown_after_upload) Shell::get().shutdown_computer();
    });
  });
  forced_close_timer = new QTimer(this);
  forced_close_timer->setObjectName("forced_close_timer");
  forced_close_timer->setInterval(200);
  connect(forced_close_timer, &QTimer::timeout, this, [this] {
    forced_close_timer->stop();
    close_without_question();
  });

  server_query_retry_ = new QTimer(this);
  server_query_retry_->setObjectName("server_query_retry");
  server_query_retry_->setInterval(reconnect_interval_ms);
  server_query_retry_->setSingleShot(true);
  connect(server_query_retry_, &QTimer::timeout, this, [this] {
    guarded([&] {
      if (auto_start_pending && !uploading) {
        set_panel(1, msg_reconnecting);
        query_server_information();
      } else if (upload_server.isEmpty()) {
        // No files wait yet; an intake now would wait for a server number
        // that no query is fetching, so the timer stays on watch.
        server_query_retry_->start();
      }
    });
  });

  connect(history_, &HistoryPage::error, this, [this](const QString& m) { show_error(m); });
  connect(history_, &HistoryPage::request_history_tab, this, &MainWindow::show_history_page);

  set_error_display([this](const QString& m) { show_error(m); });
  set_apply_captions_hook([this] { apply_captions(); });
  Dialogs::set_parent(this);
  // A check's result may ask (the expiry question, the update question):
  // it waits until the box the user looks at is closed.
  set_result_dispatcher([](std::function<void()> apply) { Dialogs::when_free(std::move(apply)); });
}

MainWindow::~MainWindow() {
  set_account_check_ended({});
  set_error_display({});
  set_apply_captions_hook({});
  set_result_dispatcher({});
  Dialogs::set_parent(nullptr);
}

QWidget* MainWindow::build_upload_tab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(6, 6, 6, 4);
  layout->setSpacing(4);

  grid_ = new GridView(tab);
  grid_->setObjectName("queue_grid");
  grid_->setModel(queue_);
  grid_->setItemDelegateForColumn(COL_STATUS, new ProgressDelegate(grid_));
  for (int c : {COL_IMAGE, COL_PATH, COL_SIZE_KB}) grid_->setColumnHidden(c, true);
  QHeaderView* h = grid_->horizontalHeader();
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setSectionResizeMode(COL_FILENAME, QHeaderView::Stretch);
  grid_->setColumnWidth(COL_NR, 34);
  grid_->setColumnWidth(COL_STATUS, 150);
  grid_->setColumnWidth(COL_ETA, 80);
  grid_->setColumnWidth(COL_SIZE, 80);
  layout->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(6);
  debug_box_ = new QPlainTextEdit(tab);
  debug_box_->setObjectName("debug_box");
  debug_box_->setReadOnly(true);
  debug_box_->setFrameShape(QFrame::NoFrame);
  debug_box_->setMaximumHeight(38);
  debug_box_->setStyleSheet(
      "QPlainTextEdit { color: #808080; background: transparent; font-size: 8pt; }");
  bottom->addWidget(debug_box_, 1);

  upload_button_ = new MenuButton("Upload", tab, [this](QPoint p) {
    open_upload_menu(false);
    Q_UNUSED(p);
  });
  upload_button_->setObjectName("upload_button");
  abort_button_ = new MenuButton("Abort", tab, [this](QPoint) { open_upload_menu(true); });
  abort_button_->setObjectName("abort_button");
  abort_button_->hide();
  add_button_ = new QPushButton("Add", tab);
  add_button_->setObjectName("add_button");
  connect(add_button_, &QPushButton::clicked, this, [this] { guarded([&] { add_files(); }); });
  delete_button_ =
      new MenuButton("Delete", tab, [this](QPoint p) { queue_editor_->popup_delete_menu(p); });
  delete_button_->setObjectName("delete_button");
  links_button_ = new QPushButton("Links", tab);
  links_button_->setObjectName("links_button");
  connect(links_button_, &QPushButton::clicked, this,
          [this] { guarded([&] { history_->show_links_list(); }); });
  for (QPushButton* b :
       {upload_button_, abort_button_, add_button_, delete_button_, links_button_}) {
    b->setMinimumWidth(76);
    bottom->addWidget(b);
  }
  layout->addLayout(bottom);
  return tab;
}

QWidget* MainWindow::build_about_tab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(6);
  auto* icon = new QLabel(tab);
  icon->setObjectName("about_icon");
  icon->setPixmap(app_icon().pixmap(96, 96));
  auto* title = new QLabel("<b style='font-size:16pt'>Vondrix Uploader</b>", tab);
  title->setObjectName("about_title");
  auto* version = new QLabel("Version " + QString(program_version).replace(',', '.'), tab);
  version->setObjectName("about_version");
  about_more_info_ = new QLabel(tab);
  about_more_info_->setObjectName("about_more_info");
  auto* link = new QLabel(tab);
  link->setObjectName("site_link");
  link->setText(QString("<a href='#'>http://%1</a>").arg(service_site.toHtmlEscaped()));
  connect(link, &QLabel::linkActivated, this,
          [] { Shell::get().open_url("http://" + service_site); });
  auto* support = new QLabel("<a href='#'>Support</a>", tab);
  support->setObjectName("support_link");
  connect(support, &QLabel::linkActivated, this,
          [] { Shell::get().open_url(support_mail_link()); });
  // The page's lines in the middle of the page, under the program's icon.
  layout->addStretch(1);
  for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title),
                     static_cast<QWidget*>(version), static_cast<QWidget*>(about_more_info_),
                     static_cast<QWidget*>(link), static_cast<QWidget*>(support)})
    layout->addWidget(w, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  return tab;
}

void MainWindow::build_status_bar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("status_bar");
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet("QStatusBar { background: white; } QStatusBar::item { border: none; }");
  // A size smaller than the window's text, as status bars have it: five
  // panels share the width of the smallest window.
  QFont small = bar->font();
  if (small.pointSizeF() > 0)
    small.setPointSizeF(small.pointSizeF() * 0.9);
  else
    small.setPixelSize(std::max(8, small.pixelSize() * 9 / 10));
  // Each panel is as wide as its text (at least its base width); the last one
  // stays empty and takes what is left.
  const int base_widths[4] = {120, 150, 0, 0};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new StatusPanel(Qt::AlignHCenter, bar);
    panel->set_base_width(base_widths[i]);
    panels_[i] = panel;
  }
  panels_[4] = new QLabel(bar);
  panels_[4]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 5; ++i) {
    panels_[i]->setObjectName(QString("status_panel%1").arg(i));
    panels_[i]->setFont(small);
    bar->addWidget(panels_[i], i == 4 ? 1 : 0);
  }
  static_cast<StatusPanel*>(panels_[3])->set_reserve("100 %");
  panels_[0]->setText("Free User");
}

void MainWindow::build_menus() {
  upload_menu = new QMenu(this);
  upload_menu->setObjectName("upload_menu");
  upload_action = named_action(upload_menu, "upload_action", "Upload");
  quit_after_upload_action =
      named_action(upload_menu, "quit_after_upload_action", "Quit after Uploading");
  quit_after_upload_action->setCheckable(true);
  shutdown_after_upload_action =
      named_action(upload_menu, "shutdown_after_upload_action", "Shutdown after Uploading");
  shutdown_after_upload_action->setCheckable(true);
  abort_action = named_action(upload_menu, "abort_action", "Abort Upload");
  connect(upload_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->start_upload_run(); }); });
  connect(abort_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->abort_upload(); }); });
  // The check marks are driven by the handlers, not by Qt's own toggling.
  connect(quit_after_upload_action, &QAction::triggered, this, [this] {
    quit_after_upload_action->setChecked(!quit_after_upload_action->isChecked());
    guarded([&] { toggle_quit_after_upload(); });
  });
  connect(shutdown_after_upload_action, &QAction::triggered, this, [this] {
    shutdown_after_upload_action->setChecked(!shutdown_after_upload_action->isChecked());
    guarded([&] { toggle_shutdown_after_upload(); });
  });

  tray_menu = new QMenu(this);
  tray_menu->setObjectName("tray_menu");
  restore_action = named_action(tray_menu, "restore_action", "Restore");
  exit_action = named_action(tray_menu, "exit_action", "Exit");
  connect(restore_action, &QAction::triggered, this,
          [this] { guarded([&] { restore_from_tray(); }); });
  connect(exit_action, &QAction::triggered, this, [this] { close(); });
}

void MainWindow::open_upload_menu(bool from_abort_button) {
  upload_action->setEnabled(!from_abort_button && queue_->row_count() > 0);
  abort_action->setEnabled(from_abort_button);
  upload_menu->popup(QCursor::pos());
}

void MainWindow::intake(const QString& path) {
  if (intake_) intake_(path);
}

// ---- RunView ----

void MainWindow::set_panel(int index, const QString& text) {
  if (index >= 0 && index < 5) panels_[index]->setText(text);
}

QString MainWindow::panel(int index) const {
  return (index >= 0 && index < 5) ? panels_[index]->text() : QString();
}

void MainWindow::show_upload_button(bool upload) {
  upload_button_->setVisible(upload);
  abort_button_->setVisible(!upload);
}

void MainWindow::set_tray_tip(const QString& tip) {
  tray_tip_ = tip.left(63);
  if (tray_) tray_->setToolTip(tray_tip_);
}

void MainWindow::set_queue_empty_text(const QString& text) { grid_->set_empty_text(text); }

void MainWindow::show_finish_notification() {
  auto* alert = findChild<AlertWindow*>("finish_alert");
  if (!alert) {
    alert = new AlertWindow(this);
    connect(alert, &AlertWindow::clicked, this, [this] { guarded([&] { restore_from_tray(); }); });
  }
  alert->set_lines(msg_notify_line1, msg_notify_line2);
  alert->popup();
}

void MainWindow::play_sound(const QString& wav_path) { Shell::get().play_sound(wav_path); }

void MainWindow::start_quit_after_upload() { quit_after_upload_timer->start(); }

void MainWindow::show_error(const QString& message) { debug_box_->setPlainText(message); }

QString MainWindow::debug_text() const { return debug_box_->toPlainText(); }

void MainWindow::append_history(int row, const QString& download_link, const QString& delete_link,
                                const QString& size_mb) {
  history_->append_history(queue_->cell(row, COL_PATH), download_link, delete_link, size_mb);
}

void MainWindow::process_messages() { ::process_messages(); }

// ---- pages, captions, settings ----

void MainWindow::show_upload_page() { pages_->setCurrentWidget(upload_tab_); }
void MainWindow::show_history_page() { pages_->setCurrentWidget(history_tab_); }

void MainWindow::apply_captions() {
  pages_->setTabText(pages_->indexOf(settings_tab_), msg_tab_settings);
  pages_->setTabText(pages_->indexOf(about_tab_), msg_tab_about);
  pages_->setTabText(pages_->indexOf(history_tab_), msg_tab_history);
  queue_->set_header(COL_FILENAME, msg_col_filename);
  queue_->set_header(COL_SIZE, msg_col_size);
  grid_->set_empty_text(msg_queue_empty);
  upload_action->setText(msg_menu_upload);
  shutdown_after_upload_action->setText(msg_menu_shutdown);
  abort_action->setText(msg_menu_abort);
  quit_after_upload_action->setText(msg_menu_quit);
  restore_action->setText(msg_tray_restore);
  exit_action->setText(msg_tray_exit);
  about_more_info_->setText(msg_about_more_info);
  if (auto* link = findChild<QLabel*>("site_link"))
    link->setText(QString("<a href='#'>http://%1</a>").arg(service_site.toHtmlEscaped()));
  if (auto* alert = findChild<AlertWindow*>("finish_alert"))
    alert->set_lines(msg_notify_line1, msg_notify_line2);
  history_->apply_captions();
  settings_->apply_captions();
  queue_editor_->apply_captions();
  panels_[1]->setText(msg_ready);
  // Room for a speed as high as a fast line gives, in the language's words.
  static_cast<StatusPanel*>(panels_[2])->set_reserve(msg_speed + " 99999.99 KB/s");
}

namespace {

// What was wrong with settings.ini itself, in the language now in force.
QString settings_file_note() {
  const SettingsLoad load = last_settings_load();
  QString reason;
  switch (load.result) {
    case IniFile::LoadResult::Loaded:
    case IniFile::LoadResult::Missing:
      return {};
    case IniFile::LoadResult::NotAFile:
      reason = msg_settings_not_a_file;
      break;
    case IniFile::LoadResult::TooLarge:
      reason = msg_settings_too_large;
      break;
    case IniFile::LoadResult::BadEncoding:
      reason = msg_settings_bad_encoding;
      break;
    case IniFile::LoadResult::Unreadable:
      reason = QString(msg_settings_unreadable).arg(load.why);
      break;
  }
  return QString(msg_settings_not_used).arg(reason);
}

}  // namespace

void MainWindow::apply_settings() {
  // Values that cannot be used are taken as their defaults and named once in
  // the debug memo; nothing here stops the steps after it.
  std::vector<SettingsPage::UnusableValue> unusable;
  guarded([&] { unusable = settings_->apply_values(); });
  // The notes are made after the value phase, in the language it applied.
  QStringList notes;
  if (const QString note = settings_file_note(); !note.isEmpty()) notes << note;
  for (const SettingsPage::UnusableValue& u : unusable) {
    if (u.section.isEmpty())
      notes << u.value;
    else
      notes << QString(msg_setting_unusable).arg(u.value, u.key, u.section);
  }
  const bool password_lost = cfg_password.isEmpty() && !cfg_password_unopened.isEmpty();
  if (password_lost) notes << msg_password_unopened;
  if (cfg_proxy_pass.isEmpty() && !cfg_proxy_pass_unopened.isEmpty())
    notes << msg_proxy_password_unopened;
  if (!notes.isEmpty()) show_error(notes.join('\n'));

  // The saved queue comes back whatever else the file held.
  guarded([&] {
    if (cfg_save_queue == "1" && first_start) {
      settings_->set_save_queue_checked(true);
      // Lines not yet taken are kept by a close that comes meanwhile (a
      // termination signal while a box of the restore is open).
      restore_pending_ = RunControl::saved_queue_lines();
      while (!restore_pending_.isEmpty() && !closed_) {
        wait_with_messages(20);
        intake(restore_pending_.front());
        ::process_messages();
        wait_with_messages(20);
        if (closed_) break;
        restore_pending_.removeFirst();
      }
      restore_pending_.clear();
      if (!closed_) RunControl::delete_saved_queue();
    }
  });
  guarded([&] {
    const int kind = settings_->selected_account_kind();
    // A password that did not open is not sent: the user enters it again.
    if (kind != -1 && password_lost) {
      set_panel(0, msg_panel_enter_password);
      return;
    }
    if (kind == 0) start_service_query("premium", this);
    if (kind == 1) start_service_query("trovian", this);
  });
  first_start = false;
  guarded([&] { query_server_information(); });
}

void MainWindow::query_server_information() {
  start_service_query("", this, [this](bool server_known) {
    if (server_known) {
      server_query_retry_->stop();
      if (auto_start_pending) guarded([&] { run_->start_upload_run(); });
    } else {
      // The intake leaves the automatic start to a reply with a server
      // number; without one the query is tried again, and the panel says so
      // while files wait.
      server_query_retry_->start();
      if (auto_start_pending && !uploading) set_panel(1, msg_reconnecting);
    }
    guarded([&] { offer_update(this, update_hooks()); });  // checks cfg_check_update itself
  });
}

UpdateHooks MainWindow::update_hooks() {
  UpdateHooks h;
  h.ask = [](const QString& text, const QString& caption) {
    return Dialogs::get().message(text, caption, Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) == Dialogs::Yes;
  };
  h.save_queue = [this] { guarded([&] { run_->save_queue(); }); };
  h.quit = [this] {
    // The update has saved the queue; no question about active uploads.
    ask_on_close_ = false;
    QCoreApplication::quit();
    forced_close_timer->start();
  };
  h.report = [this](const QString& m) { show_error(m); };
  h.tell = [](const QString& text, const QString& caption) {
    Dialogs::get().message(text, caption, Dialogs::Icon::Information);
  };
  h.installed = program_installed();
  return h;
}

void MainWindow::set_stay_on_top(bool on_top) {
  // Neither moved, sized nor activated: only the layer changes.
  const bool visible = isVisible();
  // Qt hides the window to change its flags; showing it again is no new show
  // for the program (no history reload, no second hand-over of the argument).
  changing_layer_ = true;
  setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (visible) show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  changing_layer_ = false;
}

// ---- tray, quit and shutdown ----

void MainWindow::clear_autozip_choice() {
  // Held in memory only: the box is cleared without announcing a change.
  QSignalBlocker block(settings_->autozip_check);
  settings_->autozip_check->setChecked(false);
  settings_->autozip_size_edit->setEnabled(false);
}

void MainWindow::minimize_to_tray() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName("tray_icon");
    tray_->setContextMenu(tray_menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick) guarded([&] { restore_from_tray(); });
    });
  }
  tray_tip_ = "Vondrix Uploader";
  tray_->setToolTip(tray_tip_);
  tray_->show();
  in_tray = true;
  hide();
}

void MainWindow::restore_from_tray() {
  if (tray_) tray_->hide();
  const bool was_in_tray = in_tray;
  in_tray = false;
  showNormal();
  raise();
  activateWindow();
  if (was_in_tray) window_shown();
}

void MainWindow::toggle_quit_after_upload() {
  quit_after_upload_action->setChecked(!quit_after_upload_action->isChecked());
  quit_after_upload = quit_after_upload_action->isChecked() ? 1 : 0;
}

void MainWindow::toggle_shutdown_after_upload() {
  if (!shutdown_after_upload_action->isChecked()) {
    const int answer = Dialogs::get().message(msg_shutdown_question, ".. ?",
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    shutdown_after_upload_action->setChecked(answer == Dialogs::Yes);
    shutdown_after_upload = answer == Dialogs::Yes ? 1 : 0;
  } else {
    shutdown_after_upload_action->setChecked(false);
    shutdown_after_upload = 0;
  }
}

void MainWindow::add_files() {
  const QStringList files = Dialogs::get().open_files("", "All Filetypes (*)");
  if (files.isEmpty()) return;
  if (queue_->row_count() == 0) active_row = -1;
  for (const QString& f : files) {
    wait_with_messages(50);
    intake(f);
    wait_with_messages(50);
  }
}

void MainWindow::close_without_question() {
  ask_on_close_ = false;
  close();
}

// ---- window events ----

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (changing_layer_) return;
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  window_shown();
}

// The window became visible: at the first show and after each restore from
// the tray (not when Qt re-shows it for a restore from the task bar or a
// change of window flags). Reloads the history; the program's own first
// argument goes to the intake at the first show only, so a restore brings
// back no file the user removed and flips no "-quit" again.
void MainWindow::window_shown() {
  QTimer::singleShot(0, this, [this] {
    guarded([&] {
      if (cfg_history == "1") history_->load_history();
      if (!start_argument_handed_) {
        start_argument_handed_ = true;
        intake(start_argument_);
      }
      ::process_messages();
    });
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  guarded([&] {
    run_->save_queue();
    keep_unrestored_lines();
  });
  if (uploading && ask_on_close_) {
    const int answer = Dialogs::get().message(msg_close_question, msg_confirm_caption,
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Yes) {
      event->ignore();
      return;
    }
  }
  if (uploading) run_->abort_upload();
  ::process_messages();
  abort_requested = true;
  posting = false;
  uploading = false;
  if (tray_) tray_->hide();
  closed_ = true;
  event->accept();
  // Qt ends the program when the last visible window closes; a window hidden
  // in the tray is not visible, so the program ends here by itself.
  if (in_tray) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void MainWindow::keep_unrestored_lines() {
  if (restore_pending_.isEmpty() || cfg_save_queue != "1") return;
  QStringList lines = RunControl::saved_queue_lines();
  for (const QString& line : restore_pending_)
    if (!lines.contains(line)) lines << line;
  write_file_atomically(app_dir + "~queue.tmp", text_file_bytes(lines));
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Edge snapping: a window dragged near the screen's edges goes flush with them.
  if (snapping_ || !isVisible() || isMinimized() || isMaximized()) return;
  QScreen* s = screen();
  if (!s) return;
  const QPoint snapped =
      snap_window_position(pos(), frameGeometry().size(), s->availableGeometry().size());
  if (snapped == pos()) return;
  snapping_ = true;
  move(snapped);
  snapping_ = false;
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && cfg_always_tray &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    QTimer::singleShot(0, this, [this] { minimize_to_tray(); });
  }
}
