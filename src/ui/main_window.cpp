// The window itself: making it and wiring its parts together, the intake,
// the layer, and the window's events (show, close, move, minimize). The rest
// is in main_window_pages.cpp, main_window_run_view.cpp, main_window_tray.cpp
// and main_window_settings.cpp.
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "platform/desktop_notifications.h"
#include "platform/shell.h"
#include "platform/shell_verbs.h"
#include "platform/wait.h"
#include "checks/account_checks.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/history_page.h"
#include "ui/queue_edit.h"
#include "ui/queue_model.h"
#include "ui/settings_page.h"
#include "ui/snap.h"

MainWindow::MainWindow(Settings& settings, int reconnect_interval_ms, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
  setObjectName("MainWindow");
  setWindowTitle("Vondrix Uploader");
  setWindowIcon(app_icon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(644, 479);
  resize(760, 540);

  queue_ = new UploadQueue(this);
  queue_->setObjectName("upload_queue");
  // Made with the queue, so the grid follows each change before anyone
  // else hears of it.
  queue_model_ = new QueueModel(queue_, this);
  queue_model_->setObjectName("upload_queue_model");

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->setDocumentMode(true);
  upload_tab_ = build_upload_tab();
  upload_tab_->setObjectName("upload_tab");
  history_ = new HistoryPage(settings_, this);
  history_tab_ = history_;
  history_tab_->setObjectName("history_tab");
  account_checks_ = new AccountChecks(settings_, this);
  // An answer may ask (the expiry question): it waits until the box the
  // user looks at is closed.
  account_checks_->set_result_dispatcher(
      [](std::function<void()> apply) { Dialogs::when_free(std::move(apply)); });
  connect(account_checks_, &AccountChecks::secure_connection_problem, this,
          [this](const QString& panel, const QString& note) {
            set_panel(Panel::Status, panel);
            show_error(note);
          });
  settings_page_ = new SettingsPage(settings_, *account_checks_, this);
  settings_tab_ = settings_page_;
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

  run_ = new RunControl(queue_, this, settings_, reconnect_interval_ms, this);
  history_->set_run(run_);
  // An account check that refuses the account calls off the automatic start.
  connect(account_checks_, &AccountChecks::refused, this,
          [this] { run_->set_auto_start_pending(false); });
  // A run that finds the chosen account unchecked waits for a check, and
  // asks for one again while none gets an answer.
  run_->set_account_source(account_checks_);
  connect(account_checks_, &AccountChecks::ended, this,
          [this] { guarded([&] { run_->account_check_ended(); }); });

  queue_editor_ = new QueueEditor(
      queue_, grid_, run_, this, [this](const QString& path) { intake(path); }, this);
  queue_editor_->watch_mouse_moves(delete_button_);

  SettingsPage::Hooks hooks = settings_page_->hooks();
  hooks.set_window_opacity = [this](double opacity) { setWindowOpacity(opacity); };
  hooks.set_stay_on_top = [this](bool on_top) { set_stay_on_top(on_top); };
  hooks.show_login_panel = [this](const QString& text) { set_panel(Panel::Account, text); };
  hooks.process_messages = [] { ::process_messages(); };
  hooks.update_shell_verbs = [this] {
    // A stored option that is neither on nor off changes nothing; a
    // language the program does not have gets no entries.
    const Flag& option = settings_.display.context_menu;
    if (!option && !option.off()) return;
    const Stored<Language>& language = settings_.display.language;
    std::optional<VerbLanguage> wording;
    if (language.readable())
      wording = language == Language::German ? VerbLanguage::German : VerbLanguage::English;
    if (!::update_shell_verbs(QCoreApplication::applicationFilePath(), option, wording)) {
      debug_box_->appendPlainText("Problem on changing context menu option.");
      log_message("Problem on changing context menu option.");
    }
  };
  settings_page_->set_hooks(hooks);
  build_shortcuts();
  set_desktop_notifications(new DesktopNotifications({}, this));

  quit_after_upload_timer = new QTimer(this);
  quit_after_upload_timer->setObjectName("quit_after_upload_timer");
  quit_after_upload_timer->setInterval(100);
  connect(quit_after_upload_timer, &QTimer::timeout, this, [this] {
    guarded([&] {
      quit_after_upload_timer->stop();
      close();
      if (run_->shutdown_after_upload()) Shell::get().shutdown_computer();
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
      if (run_->auto_start_pending() && !run_->uploading()) {
        set_panel(Panel::Status, msg(Msg::Reconnecting));
        query_server_information();
      } else if (run_->upload_server().isEmpty()) {
        // No files wait yet; an intake now would wait for a server number
        // that no query is fetching, so the timer stays on watch.
        server_query_retry_->start();
      }
    });
  });

  connect(history_, &HistoryPage::error, this, [this](const QString& m) { show_error(m); });
  connect(history_, &HistoryPage::box_saved, this, [this] { links_outside_history_ = 0; });
  connect(history_, &HistoryPage::request_history_tab, this, &MainWindow::show_history_page);
  connect(history_, &HistoryPage::status_message, this,
          [this](const QString& text) { set_panel(Panel::Status, text); });

  set_error_display([this](const QString& m) { show_error(m); });
  set_apply_captions_hook([this] { apply_captions(); });
  Dialogs::set_parent(this);
}

MainWindow::~MainWindow() {
  set_error_display({});
  set_apply_captions_hook({});
  Dialogs::set_parent(nullptr);
}

void MainWindow::intake(const QString& path) {
  if (intake_) intake_(path);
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

void MainWindow::add_files() {
  const QStringList files =
      Dialogs::get().open_files("", msg(Msg::FilterAllFiles), settings_.general.last_folder);
  if (files.isEmpty()) return;
  remember_folder(QFileInfo(files.first()).absolutePath());
  take_paths(files);
}

void MainWindow::add_folder() {
  const QString folder = Dialogs::get().open_folder("", settings_.general.last_folder);
  if (folder.isEmpty()) return;
  remember_folder(folder);
  take_paths({folder});
}

QStringList MainWindow::clipboard_paths() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return {};
  QStringList paths;
  // A file manager's copied files come as URLs (text/uri-list).
  if (mime->hasUrls()) {
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) paths << QDir::toNativeSeparators(url.toLocalFile());
    if (!paths.isEmpty()) return paths;
  }
  // Text: one path a line, as written or as a file URL; a line that is
  // neither makes the text no list of paths.
  const QStringList lines = mime->text().split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) continue;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.startsWith(QLatin1String("file:")) && url.isLocalFile())
      paths << QDir::toNativeSeparators(url.toLocalFile());
    else if (QDir::isAbsolutePath(trimmed))
      paths << QDir::toNativeSeparators(QDir::cleanPath(trimmed));
    else
      return {};
  }
  return paths;
}

void MainWindow::add_clipboard_paths() {
  const QStringList paths = clipboard_paths();
  if (paths.isEmpty()) return;
  take_paths(paths);
}

void MainWindow::remember_folder(const QString& folder) {
  if (folder.isEmpty() || folder == settings_.general.last_folder) return;
  settings_.general.last_folder = folder;
  if (const QString why = save_settings(settings_); !why.isEmpty())
    show_error(msg(Msg::SettingsNotSaved).isEmpty() ? why
                                                    : QString(msg(Msg::SettingsNotSaved)).arg(why));
}

void MainWindow::take_paths(const QStringList& files) {
  run_->restart_from_top_if_empty();
  // One batch: the refusals of the whole choice come in one box at the end,
  // and the rows go into the queue together. The intake gives the window its
  // turns while it works, so a choice of thousands of files waits for nothing.
  const Dialogs::Busy batch;
  const auto take_files = [&] {
    for (const QString& f : files) {
      if (closed_) return;
      intake(f);
    }
  };
  if (intake_batch_)
    intake_batch_(take_files);
  else
    take_files();
  run_->flush_saved_queue();
}

void MainWindow::close_without_question() {
  ask_on_close_ = false;
  close();
}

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
// change of window flags). Reloads the history; the program's own
// arguments go to the intake at the first show only, so a restore brings
// back no file the user removed and flips no "-quit" again.
void MainWindow::window_shown() {
  QTimer::singleShot(0, this, [this] {
    guarded([&] {
      if (settings_.general.history) history_->load_history();
      if (!start_argument_handed_) {
        start_argument_handed_ = true;
        for (const QString& arg : std::as_const(start_arguments_)) {
          if (closed_) break;
          intake(arg);
        }
        run_->flush_saved_queue();
      }
      ::process_messages();
    });
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Lines of the start-up restore not taken yet are kept too.
  guarded([&] { run_->save_queue(); });
  // One question: links the history could not keep come first.
  bool asked = false;
  if (links_outside_history_ > 0 && ask_on_close_) {
    const int answer = Dialogs::get().message(
        msg(Msg::CloseUnsavedLinks).arg(links_outside_history_), msg(Msg::ConfirmCaption),
        Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Yes) {
      guarded([&] { history_->show_links_list(); });
      event->ignore();
      return;
    }
    asked = true;
  }
  if (run_->uploading() && ask_on_close_ && !asked) {
    const int answer = Dialogs::get().message(msg(Msg::CloseQuestion), msg(Msg::ConfirmCaption),
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Yes) {
      event->ignore();
      return;
    }
  }
  run_->stop_for_close();
  if (tray_) tray_->hide();
  closed_ = true;
  event->accept();
  // Qt ends the program when the last visible window closes; a window hidden
  // in the tray is not visible, so the program ends here by itself.
  if (in_tray_) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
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
  if (event->type() == QEvent::WindowStateChange && isMinimized() &&
      settings_.general.always_tray && QSystemTrayIcon::isSystemTrayAvailable()) {
    QTimer::singleShot(0, this, [this] { minimize_to_tray(); });
  }
}

// The Menu key and Shift+F10 open the context menu of the focused control of
// this window, where its current row is (or in its middle), as a right click
// there does.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  const bool menu_key = (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                        (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
  QWidget* focus = QApplication::focusWidget();
  if (!menu_key || !focus || focus->window() != this || watched != focus)
    return QMainWindow::eventFilter(watched, event);
  QWidget* target = focus;
  QPoint at = focus->rect().center();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(focus)) {
    target = area->viewport();
    at = target->rect().center();
    if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
      const QRect cell = view->visualRect(view->currentIndex());
      if (cell.isValid() && target->rect().intersects(cell))
        at = QPoint(cell.left() + std::min(cell.width() / 2, 40), cell.center().y());
      else
        at = QPoint(target->width() / 2, std::min(target->height() / 2, 20));
    }
  }
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
  QCoreApplication::sendEvent(target, &menu);
  return true;
}
