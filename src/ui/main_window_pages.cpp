// Building the window's parts: the Upload and About pages, the status bar,
// the upload and tray menus, and their captions in the language in force.
#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "ui/queue_model.h"
#include "platform/shell.h"
#include "settings/program_constants.h"
#include "settings/service_hosts.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/alert_window.h"
#include "ui/announcer.h"
#include "ui/app_icon.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/history_page.h"
#include "ui/link_label.h"
#include "ui/main_window.h"
#include "ui/mnemonics.h"
#include "ui/queue_edit.h"
#include "ui/settings_page.h"
#include "ui/status_panel.h"

namespace {

// A push button that opens a menu when clicked, with the mouse (where the
// mouse is let go), the keyboard (Space, Return, its Alt key: below the
// button) or a screen reader's press.
class MenuButton : public QPushButton {
 public:
  // The handler runs through the ordinary clicked signal, so each kind of press ends in the same
  // place; only released_at_ tells a mouse click from the others. It is empty unless a mouse
  // release is being handled at that moment.
  MenuButton(const QString& text, QWidget* parent, std::function<void(QPoint)> on_click)
      : QPushButton(text, parent), on_click_(std::move(on_click)) {
    connect(this, &QPushButton::clicked, this, [this] {
      // For a button 76 wide and 24 high with its corner at (100, 200) on the screen, the local
      // bottom left is (0, 23) and a key press gives (100, 223).
      const QPoint at = released_at_ ? *released_at_ : mapToGlobal(rect().bottomLeft());
      guarded([&] { on_click_(at); });
    });
  }

 protected:
  // The base class emits clicked from inside its own release handler, so the position has to be
  // stored before that call and dropped after it. Without the reset, a later press of Space would
  // open the menu where the mouse was last let go. A release outside the button emits no clicked,
  // and the reset clears that position too.
  void mouseReleaseEvent(QMouseEvent* e) override {
    released_at_ = e->globalPosition().toPoint();
    QPushButton::mouseReleaseEvent(e);
    released_at_.reset();
  }

 private:
  std::function<void(QPoint)> on_click_;
  std::optional<QPoint> released_at_;
};

// The support mail, with the questions the support desk always asks.
QString support_mail_link(const Settings::Service& service) {
  // Only the part before the first colon is kept, so an authority such as "example:8080" signs the
  // mail with "example"; without a colon the whole text is used.
  const QString domain = service_authority(service.site).section(':', 0, 0);
  return "mailto:" + service.support_mail + "?subject=Need Support, something is wrong!" +
         "&body=I use the following OS: .. <br>Additional specific updates or enhancements: "
         "..<br> The version of VondrixUploader I am using is : .. <br> My connection speed is "
         ": .. <br><hr><br>The error/problem/suggestion: ..<br><br>Thank you " +
         domain + "!";
}

// The menu makes the action and owns it. The object name is what findChild finds it by, and it
// stays the same when apply_captions changes the text.
QAction* named_action(QMenu* menu, const char* name, const QString& text) {
  QAction* a = menu->addAction(text);
  a->setObjectName(name);
  return a;
}

}  // namespace

// Needs queue_model_, which the constructor makes first. history_ and queue_editor_ do not exist
// yet at this point; the button handlers capture only the window and read those members at the
// click, when the constructor has long filled them.
QWidget* MainWindow::build_upload_tab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(6, 6, 6, 4);
  layout->setSpacing(4);

  grid_ = new GridView(tab);
  grid_->setObjectName("queue_grid");
  grid_->setModel(queue_model_);
  // A view does not take ownership of its delegate, so the grid is given as its parent to have it
  // deleted along with the grid.
  grid_->setItemDelegateForColumn(COL_STATUS, new ProgressDelegate(grid_));
  // The header has sections only once the model is set, so hiding and sizing columns must come
  // after setModel. Hidden columns stay in the model and can still be read there.
  for (int c : {COL_IMAGE, COL_PATH, COL_SIZE_KB}) grid_->setColumnHidden(c, true);
  QHeaderView* h = grid_->horizontalHeader();
  h->setSectionResizeMode(QHeaderView::Interactive);
  // The call without a column sets the mode of all sections, so the exception for the file name
  // has to follow it; the other way round it would be overwritten.
  h->setSectionResizeMode(COL_FILENAME, QHeaderView::Stretch);
  // These four columns start with 34 + 150 + 80 + 80 = 344 pixels and can be dragged; the file
  // name column takes what the visible columns leave of the grid's width.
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
  // The only stretch in this row: the box takes the spare width, which keeps the buttons together
  // at the right at their own size.
  bottom->addWidget(debug_box_, 1);

  upload_button_ =
      new MenuButton("Upload", tab, [this](QPoint at) { open_upload_menu(false, at); });
  upload_button_->setObjectName("upload_button");
  abort_button_ = new MenuButton("Abort", tab, [this](QPoint at) { open_upload_menu(true, at); });
  abort_button_->setObjectName("abort_button");
  abort_button_->hide();
  // Its menu (build_menus) offers files, a folder and the clipboard.
  add_button_ = new QPushButton("Add", tab);
  add_button_->setObjectName("add_button");
  delete_button_ =
      new MenuButton("Delete", tab, [this](QPoint p) { queue_editor_->popup_delete_menu(p); });
  delete_button_->setObjectName("delete_button");
  links_button_ = new QPushButton("Links", tab);
  links_button_->setObjectName("links_button");
  connect(links_button_, &QPushButton::clicked, this,
          [this] { guarded([&] { history_->show_links_list(); }); });
  for (QPushButton* b :
       {upload_button_, abort_button_, add_button_, delete_button_, links_button_}) {
    // A lower limit, not a fixed width: a short caption leaves the button at 76 pixels, while a
    // longer one in another language can still widen it.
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
  auto* link = new LinkLabel(QString(), tab);
  link->setObjectName("site_link");
  // The "#" only makes the text a link; the handler below ignores it and works out the address
  // from the settings at the click. The label is rich text, so the address is escaped, or a
  // character such as "&" could be read as markup.
  link->setText(
      QString("<a href='#'>%1</a>").arg(service_origin(settings_.service.site).toHtmlEscaped()));
  connect(link, &QLabel::linkActivated, this,
          [this] { Shell::get().open_url(service_origin(settings_.service.site)); });
  auto* support = new LinkLabel("<a href='#'>Support</a>", tab);
  support->setObjectName("support_link");
  connect(support, &QLabel::linkActivated, this,
          [this] { Shell::get().open_url(support_mail_link(settings_.service)); });
  // The page's lines in the middle of the page, under the program's icon.
  layout->addStretch(1);
  // The casts give the braced list a single element type; with QLabel and LinkLabel pointers
  // mixed, the loop would not compile.
  for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title),
                     static_cast<QWidget*>(version), static_cast<QWidget*>(about_more_info_),
                     static_cast<QWidget*>(link), static_cast<QWidget*>(support)})
    layout->addWidget(w, 0, Qt::AlignHCenter);
  // With one part of stretch above and two below, 300 spare pixels become 100 above the icon and
  // 200 under the last line.
  layout->addStretch(2);
  return tab;
}

// Fills panels_, whose index is the numeric value of Panel. This comes before the first set_panel
// call, which is at the end of this method.
void MainWindow::build_status_bar() {
  QStatusBar* bar = statusBar();
  announcer_ = new Announcer(bar);
  bar->setObjectName("status_bar");
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet("QStatusBar { background: white; } QStatusBar::item { border: none; }");
  // A size smaller than the window's text, as status bars have it: five
  // panels share the width of the smallest window.
  QFont small = bar->font();
  // Qt reports a point size of -1 for a font that was sized in pixels, so that case scales the
  // pixel size instead. A 10 point font becomes 9 points; 12 pixels become 10, and 8 pixels would
  // give 7 but are held at 8.
  if (small.pointSizeF() > 0)
    small.setPointSizeF(small.pointSizeF() * 0.9);
  else
    small.setPixelSize(std::max(8, small.pixelSize() * 9 / 10));
  // Each panel is as wide as its text (at least its base width); the last one
  // stays empty and takes what is left.
  const int rest = static_cast<int>(Panel::Rest);
  // One entry for each panel, in index order. A width of 0 sets no minimum, and the entry of the
  // rest panel is not read, since that panel is a plain label.
  const int base_widths[kPanelCount] = {120, 150, 0, 0, 0};
  for (int i = 0; i < kPanelCount; ++i) {
    if (i == rest) {
      panels_[i] = new QLabel(bar);
      panels_[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      auto* panel = new StatusPanel(Qt::AlignHCenter, bar);
      panel->set_base_width(base_widths[i]);
      panels_[i] = panel;
    }
    panels_[i]->setObjectName(QString("status_panel%1").arg(i));
    panels_[i]->setFont(small);
    bar->addWidget(panels_[i], i == rest ? 1 : 0);
  }
  // The casts to StatusPanel here and in apply_captions hold because the loop made each panel
  // except Panel::Rest as one. Casting the rest panel this way would be undefined behaviour.
  static_cast<StatusPanel*>(panels_[static_cast<int>(Panel::Progress)])->set_reserve("100 %");
  // What the run is doing comes before the account's name.
  static_cast<StatusPanel*>(panels_[static_cast<int>(Panel::Status)])->set_keeps_text(true);
  set_panel(Panel::Account, "Free User");
}

// Comes after build_upload_tab, because the Add menu is attached to add_button_. run_ is made only
// later, so the handlers reach it through the window when an entry is chosen.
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
  pause_action = named_action(upload_menu, "pause_action", "Pause");
  pause_now_action = named_action(upload_menu, "pause_now_action", "Pause now");
  resume_action = named_action(upload_menu, "resume_action", "Resume");
  connect(upload_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->start_upload_run(); }); });
  connect(abort_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->abort_upload(); }); });
  // The check marks are driven by the handlers, not by Qt's own toggling.
  connect(quit_after_upload_action, &QAction::triggered, this, [this] {
    // Qt has already flipped the mark of a checkable action when triggered arrives. Flipping it
    // back gives the toggle method the state from before the click: an unchecked entry is checked
    // by Qt, unchecked here, and then left to the method. setChecked does not emit triggered, so
    // this handler does not call itself.
    quit_after_upload_action->setChecked(!quit_after_upload_action->isChecked());
    guarded([&] { toggle_quit_after_upload(); });
  });
  connect(shutdown_after_upload_action, &QAction::triggered, this, [this] {
    shutdown_after_upload_action->setChecked(!shutdown_after_upload_action->isChecked());
    guarded([&] { toggle_shutdown_after_upload(); });
  });

  // The Add button's menu. Its actions belong to the window as well, so
  // their keys work on every page; the menu shows the keys.
  add_menu = new QMenu(this);
  add_menu->setObjectName("add_menu");
  add_files_action = named_action(add_menu, "add_files_action", "Add Files...");
  add_files_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  add_folder_action = named_action(add_menu, "add_folder_action", "Add Folder...");
  add_folder_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  paste_action = named_action(add_menu, "paste_files_action", "Paste Files");
  // An editable text field that has the focus claims Ctrl+V before window shortcuts are tried, so
  // pasting text into a settings field still works there.
  paste_action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V),
                              QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  for (QAction* a : {add_files_action, add_folder_action, paste_action}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(add_files_action, &QAction::triggered, this, [this] { guarded([&] { add_files(); }); });
  connect(add_folder_action, &QAction::triggered, this,
          [this] { guarded([&] { add_folder(); }); });
  connect(paste_action, &QAction::triggered, this,
          [this] { guarded([&] { add_clipboard_paths(); }); });
  // With a menu set, the button opens it by itself when pressed, so it needs no click handler and
  // no MenuButton. The menu stays owned by the window, not by the button.
  add_button_->setMenu(add_menu);

  // The keys of these entries work through the window's own actions
  // (build_shortcuts); the menus only show them.
  upload_action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return),
                               QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // start_upload_key is the action that answers these keys. If two actions held the same keys for
  // the whole window, Qt would report the shortcut as ambiguous and trigger neither.
  upload_action->setShortcutContext(Qt::WidgetShortcut);

  tray_menu = new QMenu(this);
  tray_menu->setObjectName("tray_menu");
  restore_action = named_action(tray_menu, "restore_action", "Restore");
  // The same three actions as in the upload menu.
  tray_menu->addAction(pause_action);
  tray_menu->addAction(pause_now_action);
  tray_menu->addAction(resume_action);
  exit_action = named_action(tray_menu, "exit_action", "Exit");
  connect(restore_action, &QAction::triggered, this,
          [this] { guarded([&] { restore_from_tray(); }); });
  connect(pause_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->pause_upload(false); }); });
  connect(pause_now_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->pause_upload(true); }); });
  connect(resume_action, &QAction::triggered, this,
          [this] { guarded([&] { run_->resume_upload(); }); });
  // The upload menu gets its states from open_upload_menu, but the tray menu does not pass through
  // there. It is brought up to date just before it shows, so it does not offer Pause for a run
  // that has ended.
  connect(tray_menu, &QMenu::aboutToShow, this, [this] { update_pause_actions(); });
  // Goes through closeEvent like the close button, so the questions about a running upload or
  // unsaved links are still asked, and a window hidden in the tray ends the program from there.
  connect(exit_action, &QAction::triggered, this, [this] { close(); });
  // Ctrl+Q as desktops have it (the platform's own binding may be none).
  exit_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exit_action->setShortcutContext(Qt::WidgetShortcut);
}

void MainWindow::build_shortcuts() {
  // Makes an action owned by the window. Its keys work only because addAction also attaches it to
  // the window: a parent alone does not make a shortcut active.
  const auto window_key = [this](const char* name, const QList<QKeySequence>& keys) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
  };
  start_upload_key = window_key("start_upload_key", {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  connect(start_upload_key, &QAction::triggered, this, [this] {
    guarded([&] {
      // The key can be pressed at any time, without open_upload_menu having greyed anything out,
      // so a run already going is ruled out here.
      if (!run_->uploading()) run_->start_upload_run();
    });
  });
  quit_key = window_key("quit_key", {QKeySequence(Qt::CTRL | Qt::Key_Q)});
  connect(quit_key, &QAction::triggered, this, [this] { close(); });
  help_key = window_key("help_key", {QKeySequence(Qt::Key_F1)});
  connect(help_key, &QAction::triggered, this, [this] {
    // The focus goes to the tab bar, from where the arrow keys lead on to the other pages.
    pages_->setCurrentWidget(about_tab_);
    pages_->tabBar()->setFocus(Qt::ShortcutFocusReason);
  });
  // The Menu key and Shift+F10 open the context menu of the focused control.
  qApp->installEventFilter(this);
}

// Called at the end of apply_captions, so what a screen reader says changes language together with
// the visible texts.
void MainWindow::apply_accessible_names() {
  pages_->setAccessibleName(msg(Msg::NamePages));
  grid_->setAccessibleName(msg(Msg::NameQueue));
  grid_->setAccessibleDescription(msg(Msg::DescQueue));
  debug_box_->setAccessibleName(msg(Msg::NameDebugBox));
  statusBar()->setAccessibleName(msg(Msg::NameStatusBar));
  upload_button_->setAccessibleDescription(msg(Msg::DescUpload));
  abort_button_->setAccessibleDescription(msg(Msg::DescAbort));
  add_button_->setAccessibleDescription(msg(Msg::DescAdd));
  delete_button_->setAccessibleDescription(msg(Msg::DescDelete));
  links_button_->setAccessibleDescription(msg(Msg::DescLinks));
  // The labels of the About page are not kept in members, so they are looked up by object name.
  // The label's own text is an HTML link; the name gives the plain words.
  if (auto* support = findChild<QLabel*>("support_link"))
    support->setAccessibleName(msg(Msg::AboutSupport));
  if (auto* link = findChild<QLabel*>("site_link"))
    link->setAccessibleName(service_origin(settings_.service.site));
}

// Both buttons share one menu, and its states are worked out anew at each opening. From the upload
// button, Upload is enabled once the queue has a row and Abort is grey; from the abort button it
// is the reverse. The quit and shutdown entries stay available in both cases. popup returns at
// once, so the chosen entry arrives later through its own handler.
void MainWindow::open_upload_menu(bool from_abort_button, QPoint at) {
  upload_action->setEnabled(!from_abort_button && queue_->row_count() > 0);
  abort_action->setEnabled(from_abort_button);
  update_pause_actions();
  upload_menu->popup(at);
}

// With no run all three entries are grey; while uploading, Pause and Pause now are enabled; once
// paused, only Resume is. The test for paused keeps the two pause entries grey even if uploading
// still holds during a pause. Both menus hold the same action objects, so one call serves both.
void MainWindow::update_pause_actions() {
  const bool running = run_->uploading() && !run_->paused();
  pause_action->setEnabled(running);
  pause_now_action->setEnabled(running);
  resume_action->setEnabled(run_->paused());
}

void MainWindow::show_upload_page() { pages_->setCurrentWidget(upload_tab_); }

void MainWindow::show_history_page() { pages_->setCurrentWidget(history_tab_); }

// Runs through the hook set in the constructor, and again whenever the captions have to follow the
// language. It uses the pages, menus, status panels and queue editor without null checks, so all
// of them must have been built. Labels and windows found by name may be absent and are then
// skipped.
void MainWindow::apply_captions() {
  // The tab's number is looked up from its page, so the captions stay right if the tabs are added
  // in another order.
  pages_->setTabText(pages_->indexOf(upload_tab_), msg(Msg::TabUpload));
  pages_->setTabText(pages_->indexOf(settings_tab_), msg(Msg::TabSettings));
  pages_->setTabText(pages_->indexOf(about_tab_), msg(Msg::TabAbout));
  pages_->setTabText(pages_->indexOf(history_tab_), msg(Msg::TabHistory));
  queue_model_->set_header(COL_FILENAME, msg(Msg::ColFilename));
  queue_model_->set_header(COL_SIZE, msg(Msg::ColSize));
  queue_model_->set_header(COL_NR, msg(Msg::ColNumber));
  queue_model_->set_header(COL_STATUS, msg(Msg::ColStatus));
  queue_model_->set_header(COL_ETA, msg(Msg::ColEta));
  upload_button_->setText(msg(Msg::ButtonUpload));
  abort_button_->setText(msg(Msg::ButtonAbort));
  add_button_->setText(msg(Msg::ButtonAdd));
  delete_button_->setText(msg(Msg::ButtonDelete));
  links_button_->setText(msg(Msg::ButtonLinks));
  add_files_action->setText(msg(Msg::AddFiles));
  add_folder_action->setText(msg(Msg::AddFolder));
  paste_action->setText(msg(Msg::AddPaste));
  if (auto* version = findChild<QLabel*>("about_version"))
    version->setText(msg(Msg::AboutVersion).arg(QString(program_version).replace(',', '.')));
  if (auto* support = findChild<QLabel*>("support_link"))
    support->setText(QString("<a href='#'>%1</a>").arg(msg(Msg::AboutSupport).toHtmlEscaped()));
  // The account panel's "free user" in the language now in force.
  const MessageRow& free_user = message_table()[static_cast<std::size_t>(Msg::FreeUser)];
  // The panel may still hold the wording of the language used before, so it is compared with both.
  // After a change from German to English the German text matches and is replaced, while a text
  // that matches neither, such as an account name, is left alone.
  if (panel(Panel::Account) == QString::fromUtf8(free_user.english) ||
      panel(Panel::Account) == QString::fromUtf8(free_user.german))
    set_panel(Panel::Account, msg(Msg::FreeUser));
  grid_->set_empty_text(msg(Msg::QueueEmpty));
  upload_action->setText(msg(Msg::MenuUpload));
  shutdown_after_upload_action->setText(msg(Msg::MenuShutdown));
  abort_action->setText(msg(Msg::MenuAbort));
  pause_action->setText(msg(Msg::MenuPause));
  pause_now_action->setText(msg(Msg::MenuPauseNow));
  resume_action->setText(msg(Msg::MenuResume));
  quit_after_upload_action->setText(msg(Msg::MenuQuit));
  restore_action->setText(msg(Msg::TrayRestore));
  exit_action->setText(msg(Msg::TrayExit));
  about_more_info_->setText(msg(Msg::AboutMoreInfo));
  if (auto* link = findChild<QLabel*>("site_link"))
    link->setText(
        QString("<a href='#'>%1</a>").arg(service_origin(settings_.service.site).toHtmlEscaped()));
  if (auto* alert = findChild<AlertWindow*>("finish_alert"))
    alert->set_lines(msg(Msg::NotifyLine1), msg(Msg::NotifyLine2));
  // These three set texts of their own, so they must run before the mnemonics are assigned below.
  history_->apply_captions();
  settings_page_->apply_captions();
  queue_editor_->apply_captions();
  // The panel holds a finished text with no record of the message it came from, so it is not
  // translated in place but set to the ready text.
  set_panel(Panel::Status, msg(Msg::Ready));
  apply_accessible_names();
  // Last: the letters follow the captions just set.
  assign_mnemonics(this);
  // Room for a speed as high as a fast line gives, in the language's words.
  static_cast<StatusPanel*>(panels_[static_cast<int>(Panel::Speed)])
      ->set_reserve(msg(Msg::Speed) + " 99999.99 KB/s");
}
