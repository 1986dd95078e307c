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
#include "service/get_thread.h"
#include "service/update.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "ui/alert_window.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/history_page.h"
#include "ui/queue_edit.h"
#include "ui/settings_page.h"
#include "ui/snap.h"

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

TfrmMain::TfrmMain(int reconnect_interval_ms, QWidget* parent) : QMainWindow(parent) {
  setObjectName("TfrmMain");
  setWindowTitle("Vondrix Uploader");
  setWindowIcon(app_icon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(644, 479);
  resize(760, 540);

  queue_ = new UploadQueue(this);
  queue_->setObjectName("upload_queue_model");
  links_list.clear();
  speed_sample_count = 1;

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl");
  pages_->setDocumentMode(true);
  tab_upload_ = build_upload_tab();
  tab_upload_->setObjectName("tabUpload");
  history_ = new HistoryPage(this);
  tab_history_ = history_;
  tab_history_->setObjectName("tabHistory");
  settings_ = new SettingsPage(this);
  tab_settings_ = settings_;
  tab_settings_->setObjectName("tabSettings");
  tab_about_ = build_about_tab();
  tab_about_->setObjectName("tabAbout");
  pages_->addTab(tab_upload_, "Upload");
  pages_->addTab(tab_history_, "History");
  pages_->addTab(tab_settings_, "Settings");
  pages_->addTab(tab_about_, "About");
  setCentralWidget(pages_);

  build_status_bar();
  build_menus();

  run_ = new RunControl(queue_, this, reconnect_interval_ms, this);

  queue_editor_ = new QueueEditor(
      queue_, grid_, run_, this, [this](const QString& path) { intake(path); }, this);
  queue_editor_->watch_mouse_moves(btn_delete_);

  SettingsPage::Hooks hooks = settings_->hooks();
  hooks.set_window_opacity = [this](double opacity) { setWindowOpacity(opacity); };
  hooks.set_stay_on_top = [this](bool on_top) { set_stay_on_top(on_top); };
  hooks.show_login_panel = [this](const QString& text) { set_panel(0, text); };
  hooks.process_messages = [] { ::process_messages(); };
  hooks.update_shell_verbs = [this] {
    if (!::update_shell_verbs(QCoreApplication::applicationFilePath(), cfg_context_menu,
                              cfg_language))
      mem_debug_->appendPlainText("Problem on changing context menu option.");
  };
  settings_->set_hooks(hooks);

  AutoShutter = new QTimer(this);
  AutoShutter->setObjectName("AutoShutter");
  AutoShutter->setInterval(100);
  connect(AutoShutter, &QTimer::timeout, this, [this] {
    guarded([&] {
      AutoShutter->stop();
      close();
      if (shutdown_after_upload) Shell::get().shutdown_computer();
    });
  });
  killer = new QTimer(this);
  killer->setObjectName("killer");
  killer->setInterval(200);
  connect(killer, &QTimer::timeout, this, [this] {
    killer->stop();
    close_without_question();
  });

  connect(history_, &HistoryPage::error, this, [this](const QString& m) { show_error(m); });
  connect(history_, &HistoryPage::request_history_tab, this, &TfrmMain::show_history_page);

  set_error_display([this](const QString& m) { show_error(m); });
  set_apply_captions_hook([this] { apply_captions(); });
  Dialogs::set_parent(this);
}

TfrmMain::~TfrmMain() {
  set_error_display({});
  set_apply_captions_hook({});
  Dialogs::set_parent(nullptr);
}

QWidget* TfrmMain::build_upload_tab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(6, 6, 6, 4);
  layout->setSpacing(4);

  grid_ = new GridView(tab);
  grid_->setObjectName("mu_upload_queue");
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
  grid_->verticalHeader()->setSectionsMovable(true);
  layout->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(6);
  mem_debug_ = new QPlainTextEdit(tab);
  mem_debug_->setObjectName("mem_debug");
  mem_debug_->setReadOnly(true);
  mem_debug_->setFrameShape(QFrame::NoFrame);
  mem_debug_->setMaximumHeight(38);
  mem_debug_->setStyleSheet(
      "QPlainTextEdit { color: #808080; background: transparent; font-size: 8pt; }");
  bottom->addWidget(mem_debug_, 1);

  btn_upload_ = new MenuButton("Upload", tab, [this](QPoint p) {
    open_upload_menu(false);
    Q_UNUSED(p);
  });
  btn_upload_->setObjectName("btn_MU_upload");
  btn_abort_ = new MenuButton("Abort", tab, [this](QPoint) { open_upload_menu(true); });
  btn_abort_->setObjectName("btn_MU_abort");
  btn_abort_->hide();
  btn_add_ = new QPushButton("Add", tab);
  btn_add_->setObjectName("FlatButton2");
  connect(btn_add_, &QPushButton::clicked, this, [this] { guarded([&] { FlatButton2Click(); }); });
  btn_delete_ =
      new MenuButton("Delete", tab, [this](QPoint p) { queue_editor_->popup_delete_menu(p); });
  btn_delete_->setObjectName("btn_MU_del");
  btn_links_ = new QPushButton("Links", tab);
  btn_links_->setObjectName("btn_details");
  connect(btn_links_, &QPushButton::clicked, this,
          [this] { guarded([&] { history_->show_links_list(); }); });
  for (QPushButton* b : {btn_upload_, btn_abort_, btn_add_, btn_delete_, btn_links_}) {
    b->setMinimumWidth(76);
    bottom->addWidget(b);
  }
  layout->addLayout(bottom);
  return tab;
}

QWidget* TfrmMain::build_about_tab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* title = new QLabel("<b style='font-size:16pt'>Vondrix Uploader</b>", tab);
  title->setObjectName("lbl_AB_title");
  auto* version = new QLabel("Version " + QString(program_version).replace(',', '.'), tab);
  version->setObjectName("lbl_AB_version");
  lbl_about5_ = new QLabel(tab);
  lbl_about5_->setObjectName("lbl_AB_5");
  auto* link = new QLabel(tab);
  link->setObjectName("lbl_link");
  link->setText(QString("<a href='#'>http://%1</a>").arg(service_site.toHtmlEscaped()));
  connect(link, &QLabel::linkActivated, this,
          [] { Shell::get().open_url("http://" + service_site); });
  auto* support = new QLabel("<a href='#'>Support</a>", tab);
  support->setObjectName("Label1");
  connect(support, &QLabel::linkActivated, this,
          [] { Shell::get().open_url(support_mail_link()); });
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(version),
                     static_cast<QWidget*>(lbl_about5_), static_cast<QWidget*>(link),
                     static_cast<QWidget*>(support)})
    layout->addWidget(w);
  layout->addStretch(1);
  return tab;
}

void TfrmMain::build_status_bar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("sBar");
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet(
      "QStatusBar { background: white; } QStatusBar::item { border: none; }"
      "QLabel { border-right: 1px solid #d0d0d0; padding: 0 4px; }");
  const int widths[5] = {200, 180, 165, 80, 50};
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setObjectName(QString("sBar_panel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    panels_[i]->setAlignment(i < 4 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    bar->addWidget(panels_[i]);
  }
  panels_[0]->setText("Free User");
}

void TfrmMain::build_menus() {
  MU_typepop = new QMenu(this);
  MU_typepop->setObjectName("MU_typepop");
  mu_upUpload = named_action(MU_typepop, "mu_upUpload", "Upload");
  mu_upCloseafterUploading =
      named_action(MU_typepop, "mu_upCloseafterUploading", "Quit after Uploading");
  mu_upCloseafterUploading->setCheckable(true);
  mu_upShutDownAfterUpload =
      named_action(MU_typepop, "mu_upShutDownAfterUpload", "Shutdown after Uploading");
  mu_upShutDownAfterUpload->setCheckable(true);
  mu_upAbort = named_action(MU_typepop, "mu_upAbort", "Abort Upload");
  connect(mu_upUpload, &QAction::triggered, this,
          [this] { guarded([&] { run_->start_upload_run(); }); });
  connect(mu_upAbort, &QAction::triggered, this,
          [this] { guarded([&] { run_->abort_upload(); }); });
  // The check marks are driven by the handlers, not by Qt's own toggling.
  connect(mu_upCloseafterUploading, &QAction::triggered, this, [this] {
    mu_upCloseafterUploading->setChecked(!mu_upCloseafterUploading->isChecked());
    guarded([&] { mu_upCloseafterUploadingClick(); });
  });
  connect(mu_upShutDownAfterUpload, &QAction::triggered, this, [this] {
    mu_upShutDownAfterUpload->setChecked(!mu_upShutDownAfterUpload->isChecked());
    guarded([&] { mu_upShutDownAfterUploadClick(); });
  });

  tray_pop = new QMenu(this);
  tray_pop->setObjectName("tray_pop");
  tray_restore = named_action(tray_pop, "tray_restore", "Restore");
  tray_exit = named_action(tray_pop, "tray_exit", "Exit");
  connect(tray_restore, &QAction::triggered, this,
          [this] { guarded([&] { tray_restoreClick(); }); });
  connect(tray_exit, &QAction::triggered, this, [this] { close(); });
}

void TfrmMain::open_upload_menu(bool from_abort_button) {
  mu_upUpload->setEnabled(!from_abort_button && queue_->row_count() > 0);
  mu_upAbort->setEnabled(from_abort_button);
  MU_typepop->popup(QCursor::pos());
}

void TfrmMain::intake(const QString& path) {
  if (intake_) intake_(path);
}

// ---- RunView ----

void TfrmMain::set_panel(int index, const QString& text) {
  if (index >= 0 && index < 5) panels_[index]->setText(text);
}

QString TfrmMain::panel(int index) const {
  return (index >= 0 && index < 5) ? panels_[index]->text() : QString();
}

void TfrmMain::show_upload_button(bool upload) {
  btn_upload_->setVisible(upload);
  btn_abort_->setVisible(!upload);
}

void TfrmMain::set_tray_tip(const QString& tip) {
  tray_tip_ = tip.left(63);
  if (tray_) tray_->setToolTip(tray_tip_);
}

void TfrmMain::set_queue_empty_text(const QString& text) { grid_->set_empty_text(text); }

void TfrmMain::show_finish_notification() {
  auto* alert = findChild<AlertWindow*>("nxAlert");
  if (!alert) {
    alert = new AlertWindow(this);
    connect(alert, &AlertWindow::clicked, this, [this] { guarded([&] { tray_restoreClick(); }); });
  }
  alert->set_lines(msg_notify_line1, msg_notify_line2);
  alert->popup();
}

void TfrmMain::play_sound(const QString& wav_path) { Shell::get().play_sound(wav_path); }

void TfrmMain::start_auto_shutter() { AutoShutter->start(); }

void TfrmMain::show_error(const QString& message) { mem_debug_->setPlainText(message); }

QString TfrmMain::debug_text() const { return mem_debug_->toPlainText(); }

void TfrmMain::append_history(int row, const QString& download_link, const QString& delete_link,
                              const QString& size_mb) {
  history_->append_history(queue_->cell(row, COL_PATH), download_link, delete_link, size_mb);
}

void TfrmMain::process_messages() { ::process_messages(); }

// ---- pages, captions, settings ----

void TfrmMain::show_upload_page() { pages_->setCurrentWidget(tab_upload_); }
void TfrmMain::show_history_page() { pages_->setCurrentWidget(tab_history_); }

void TfrmMain::apply_captions() {
  pages_->setTabText(pages_->indexOf(tab_settings_), msg_tab_settings);
  pages_->setTabText(pages_->indexOf(tab_about_), msg_tab_about);
  pages_->setTabText(pages_->indexOf(tab_history_), msg_tab_history);
  queue_->set_header(COL_FILENAME, msg_col_filename);
  queue_->set_header(COL_SIZE, msg_col_size);
  grid_->set_empty_text(msg_queue_empty);
  mu_upUpload->setText(msg_menu_upload);
  mu_upShutDownAfterUpload->setText(msg_menu_shutdown);
  mu_upAbort->setText(msg_menu_abort);
  mu_upCloseafterUploading->setText(msg_menu_quit);
  tray_restore->setText(msg_tray_restore);
  tray_exit->setText(msg_tray_exit);
  lbl_about5_->setText(msg_about5);
  if (auto* link = findChild<QLabel*>("lbl_link"))
    link->setText(QString("<a href='#'>http://%1</a>").arg(service_site.toHtmlEscaped()));
  if (auto* alert = findChild<AlertWindow*>("nxAlert"))
    alert->set_lines(msg_notify_line1, msg_notify_line2);
  history_->apply_captions();
  settings_->apply_captions();
  queue_editor_->apply_captions();
  panels_[1]->setText(msg_ready);
}

void TfrmMain::apply_settings() {
  // The value phase ends quietly at its first error; the closing steps run always.
  guarded([&] {
    // An error in the value steps ends them early, the queue restore included.
    const bool values_applied = settings_->apply_values();
    if (values_applied && cfg_save_queue == "1" && first_start) {
      settings_->set_save_queue_checked(true);
      for (const QString& line : RunControl::saved_queue_lines()) {
        wait_with_messages(20);
        intake(line);
        ::process_messages();
        wait_with_messages(20);
      }
      RunControl::delete_saved_queue();
    }
  });
  guarded([&] {
    const int kind = settings_->selected_account_kind();
    if (kind == 0) start_service_query("premium", this);
    if (kind == 1) start_service_query("trovian", this);
  });
  first_start = false;
  guarded([&] {
    start_service_query("", this, [this] {
      if (auto_start_pending) guarded([&] { run_->start_upload_run(); });
      guarded([&] { offer_update(this, update_hooks()); });  // checks cfg_check_update itself
    });
  });
}

UpdateHooks TfrmMain::update_hooks() {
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
    killer->start();
  };
  h.report = [this](const QString& m) { show_error(m); };
  return h;
}

void TfrmMain::set_stay_on_top(bool on_top) {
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

void TfrmMain::clear_autozip_choice() {
  // Held in memory only: the box is cleared without announcing a change.
  QSignalBlocker block(settings_->cbx_genautozip);
  settings_->cbx_genautozip->setChecked(false);
  settings_->edt_autozipat->setEnabled(false);
}

void TfrmMain::minimize_to_tray() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName("tray_icon");
    tray_->setContextMenu(tray_pop);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick) guarded([&] { tray_restoreClick(); });
    });
  }
  tray_tip_ = "Vondrix Uploader";
  tray_->setToolTip(tray_tip_);
  tray_->show();
  in_tray = true;
  hide();
}

void TfrmMain::tray_restoreClick() {
  if (tray_) tray_->hide();
  const bool was_in_tray = in_tray;
  in_tray = false;
  showNormal();
  raise();
  activateWindow();
  if (was_in_tray) form_show();
}

void TfrmMain::mu_upCloseafterUploadingClick() {
  mu_upCloseafterUploading->setChecked(!mu_upCloseafterUploading->isChecked());
  quit_after_upload = mu_upCloseafterUploading->isChecked() ? 1 : 0;
}

void TfrmMain::mu_upShutDownAfterUploadClick() {
  if (!mu_upShutDownAfterUpload->isChecked()) {
    const int answer = Dialogs::get().message(msg_shutdown_question, ".. ?",
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    mu_upShutDownAfterUpload->setChecked(answer == Dialogs::Yes);
    shutdown_after_upload = answer == Dialogs::Yes ? 1 : 0;
  } else {
    mu_upShutDownAfterUpload->setChecked(false);
    shutdown_after_upload = 0;
  }
}

void TfrmMain::FlatButton2Click() {
  const QStringList files = Dialogs::get().open_files("", "All Filetypes (*)");
  if (files.isEmpty()) return;
  if (queue_->row_count() == 0) active_row = -1;
  for (const QString& f : files) {
    wait_with_messages(50);
    intake(f);
    wait_with_messages(50);
  }
}

void TfrmMain::close_without_question() {
  ask_on_close_ = false;
  close();
}

// ---- window events ----

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (changing_layer_) return;
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  form_show();
}

// The window became visible: at the first show and after each restore from
// the tray (not when Qt re-shows it for a restore from the task bar or a
// change of window flags). Reloads the history and hands the program's own
// first argument to the intake again.
void TfrmMain::form_show() {
  QTimer::singleShot(0, this, [this] {
    guarded([&] {
      if (cfg_history == "1") history_->load_history();
      intake(start_argument_);
      ::process_messages();
    });
  });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  guarded([&] { run_->save_queue(); });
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
  event->accept();
  // Qt ends the program when the last visible window closes; a window hidden
  // in the tray is not visible, so the program ends here by itself.
  if (in_tray) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void TfrmMain::moveEvent(QMoveEvent* event) {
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

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && cfg_always_tray &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    QTimer::singleShot(0, this, [this] { minimize_to_tray(); });
  }
}
