// Building the six settings pages (Login, General, Upload, Appearance,
// Connection, Proxy) and putting the language's captions on them.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

#include "archive/archiver.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/link_label.h"
#include "ui/settings_page.h"
#include "ui/settings_page_detail.h"

using settings_page_detail::with_line_breaks;

namespace {

// The position of an entry is the number the settings use: apply_values selects by
// upload.send_buffer or upload.recv_buffer, accepts 0 to 3 and takes anything else as 1, "32768
// Bytes (Normal)". So the order and the count of four must stay in step with that check and with
// buffer_texts in apply_captions. Both buffer lists are filled from this one table.
const QStringList buffer_entries = {"8192 Bytes (Dial-Up)", "32768 Bytes (Normal)",
                                    "512000 Bytes (Broadband)", "1024000 Bytes (Leased)"};
// Position is the value of upload.network. With four entries, apply_values shows a stored 2 as
// "TeliaSonera", text that is no number as entry 0, and a stored 4 as no selection at all. A new
// entry belongs at the end, since inserting one would shift the meaning of numbers already stored.
// apply_captions leaves these names untranslated.
const QStringList network_entries = {"Cogent", "Level 3", "TeliaSonera", "TeliaSonera#2"};

}  // namespace

namespace {

// Head lines at the top of each page, a rule below them, then the page.
QVBoxLayout* page_layout(QWidget* page, std::initializer_list<QLabel*> heads) {
  // Constructing the layout on the page installs it there, so the page owns it. Callers append
  // their own widgets to the returned layout, below the rule, and finish with a stretch that keeps
  // everything at the top.
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(8);
  bool first = true;
  auto* head_box = new QVBoxLayout;
  head_box->setSpacing(2);
  for (QLabel* h : heads) {
    if (first) {
      // A copy of the label's own font is changed and set back, so family and size stay as they
      // were and only the weight differs. Just the first head line is made bold.
      QFont f = h->font();
      f.setBold(true);
      h->setFont(f);
      first = false;
    }
    head_box->addWidget(h);
  }
  // Until this call head_box has no parent. Adding it hands its ownership to the outer layout and
  // makes the head labels children of the page.
  v->addLayout(head_box);
  auto* rule = new QFrame(page);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  v->addWidget(rule);
  return v;
}

}  // namespace

// ---- Login ----

QWidget* SettingsPage::build_login_page() {
  // Creates the controls and stores them in the public members that apply_values and
  // apply_captions dereference without a null check, so the pages must be built before either of
  // those runs. The same holds for the other five build methods.
  auto* page = new QWidget(this);
  page->setObjectName("login_page");
  login_head1 =
      head_label("login_head1", "This option is available for registered members of Vondrix.");
  login_head2 =
      head_label("login_head2", "Enable this option and type your Login-Data to upload the files");
  login_head3 = head_label("login_head3",
                           "into your Premium- or Trovian's-Zone to collect points and links.");
  auto* v = page_layout(page, {login_head1, login_head2, login_head3});

  // The item order is a contract: 0 is premium and 1 is Trovian, as apply_values,
  // selected_account_kind and apply_captions all assume.
  account_kind_choice =
      new RadioGroup(" Login-Type ", {"Premium Account", "Trovian's Account"}, 2, page);
  account_kind_choice->setObjectName("account_kind_choice");
  // itemClicked is emitted for changes made from code too, so setItemIndex in apply_values runs
  // account_kind_clicked just as a user's click does. Choosing the item already chosen runs
  // nothing.
  connect(account_kind_choice, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { account_kind_clicked(i); }); });
  v->addWidget(account_kind_choice);

  auto* account = new QGroupBox(page);
  account->setObjectName("account_box");
  auto* form = new QFormLayout(account);
  // Fields keep the width of their size hint instead of growing with the window, which is why the
  // loop below gives them a minimum width of 220.
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  username_edit = edit("username_edit");
  password_edit = edit("password_edit");
  password_edit->setEchoMode(QLineEdit::Password);
  // The property takes the mask character as a Unicode number; 42 is the asterisk, used in place
  // of the style's own mask character.
  password_edit->setStyleSheet("lineedit-password-character: 42");
  // Both fields start locked, as no account kind is chosen yet. apply_values unlocks them when the
  // settings hold a premium or a Trovian account.
  for (QLineEdit* e : {username_edit, password_edit}) {
    e->setEnabled(false);
    e->setMinimumWidth(220);
  }
  username_label = label("username_label", "Username:");
  password_label = label("password_label", "Password:");
  username_label->setBuddy(username_edit);
  password_label->setBuddy(password_edit);
  form->addRow(username_label, username_edit);
  form->addRow(password_label, password_edit);
  // The note starts empty and hidden: apply_captions supplies its words and update_password_note
  // decides whether it shows. Passed to addRow alone, it spans both columns of the form.
  password_plain_note = label("password_plain_note", QString());
  password_plain_note->setWordWrap(true);
  password_plain_note->setHidden(true);
  form->addRow(password_plain_note);
  // textChanged also fires for setText, so a password filled in by apply_values refreshes the note
  // like typing does. Setting the same text again emits nothing, so a change of host alone needs
  // its own call of update_password_note.
  connect(password_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { update_password_note(); }); });

  // The doubled ampersand shows as one; a single one would be taken as the marker of a keyboard
  // shortcut.
  login_button = new QPushButton("Apply && Login", page);
  login_button->setObjectName("login_button");
  reset_login_button = new QPushButton("Restore", page);
  reset_login_button->setObjectName("reset_login_button");
  connect(login_button, &QPushButton::clicked, this, [this] { guarded([&] { login_clicked(); }); });
  connect(reset_login_button, &QPushButton::clicked, this,
          [this] { guarded([&] { reset_login_clicked(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(login_button);
  buttons->addWidget(reset_login_button);
  buttons->addStretch();
  form->addRow(buttons);
  v->addWidget(account);
  // "Get an Account!" opens the service's premium page, then the window
  // steps aside (minimised, which goes to the tray when that is chosen).
  get_account = new LinkLabel("<a href='#'>Get an Account!</a>", page);
  get_account->setObjectName("get_account_link");
  // The link's address "#" is only a placeholder that makes the text clickable. The lambda ignores
  // it, and get_account_clicked decides what happens.
  connect(get_account, &QLabel::linkActivated, this,
          [this] { guarded([&] { get_account_clicked(); }); });
  v->addWidget(get_account);
  v->addStretch();
  return page;
}

// ---- General ----

QWidget* SettingsPage::build_general_page() {
  auto* page = new QWidget(this);
  page->setObjectName("general_page");
  general_head1 = head_label("general_head1", "Here you can set general options.");
  general_head2 = head_label("general_head2",
                             "All settings are saved in a separate file in your install folder.");
  auto* v = page_layout(page, {general_head1, general_head2});

  // Must start ticked: apply_values clears this box when the stored option is off but has no step
  // that ticks it. Built unticked, it would show a stored "on" as off. The same goes for
  // save_queue_check and autozip_check here, and for auto_upload_check on the Upload page.
  history_check = check_box("history_check", "Enable history (save upload info)", true,
                            Change::History, Change::HistoryNo);
  save_queue_check = check_box("save_queue_check", "Save unfinished upload queue entries", true,
                               Change::SaveQueue, Change::SaveQueueOff);
  // The starting state of this box and of the update check matters less, as apply_values sets both
  // to the stored value either way.
  always_tray_check = check_box("always_tray_check", "Always minimize to tray", true,
                                Change::AlwaysTray, Change::AlwaysTrayOff);
  update_on_start_check = check_box("update_on_start_check", "Check for updates on startup", true,
                                    Change::CheckUpdate, Change::CheckUpdateOff);
  for (QCheckBox* c : {history_check, save_queue_check, always_tray_check, update_on_start_check})
    v->addWidget(c);

  auto* archive = new QGroupBox(page);
  archive->setObjectName("archive_box");
  auto* grid = new QGridLayout(archive);
  // Besides a stored "off", an empty archiver path also clears this box in apply_values, and the
  // setting is then switched off with it.
  autozip_check = check_box("autozip_check", "Auto-Archive files bigger than", true,
                            Change::Autozip, Change::AutozipNo);
  autozip_size_edit = edit("autozip_size_edit");
  autozip_size_edit->setEnabled(false);
  autozip_size_edit->setAlignment(Qt::AlignRight);
  autozip_size_edit->setFixedWidth(60);
  // The page's eventFilter sees this field's events before the field does. No textChanged
  // connection is made here, unlike for the archiver path below.
  autozip_size_edit->installEventFilter(this);
  auto* row = new QHBoxLayout;
  row->addWidget(autozip_check);
  row->addWidget(autozip_size_edit);
  autozip_unit_label = label("autozip_unit_label", "MB");
  row->addWidget(autozip_unit_label);
  row->addStretch();
  // The row spans all three grid columns, so its width does not dictate the columns of label, path
  // and button underneath.
  grid->addLayout(row, 0, 0, 1, 3);

  archiver_path_edit = edit("archiver_path_edit");
  // The user cannot type here; the path arrives through setText, from the browse button or from
  // apply_values.
  archiver_path_edit->setEnabled(false);
  archiver_path_edit->setReadOnly(true);
  // Since setText triggers this too, whoever puts a different path into the field also has it
  // reported and the settings file written. Code that sets the path needs no change_setting call
  // of its own, and picking the same path again writes nothing.
  connect(archiver_path_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { change_setting(Change::Archiver); }); });
  archiver_browse_button = new QPushButton("...", page);
  archiver_browse_button->setObjectName("archiver_browse_button");
  archiver_browse_button->setFixedWidth(32);
  connect(archiver_browse_button, &QPushButton::clicked, this, [this] {
    guarded([&] {
      QString path;
      // The window's hook has priority; without one the page opens the file dialog itself. Both
      // ways report a cancelled choice as an empty path.
      if (hooks_.choose_archiver) {
        path = hooks_.choose_archiver();
      } else {
        const QStringList files = Dialogs::get().open_files("", archiver_file_filter());
        // The dialog can return several files; the first one counts.
        if (!files.isEmpty()) path = files.first();
      }
      // An empty path means nothing was picked, and the former archiver stays. Passing it on would
      // empty the field and report that as a change.
      if (!path.isEmpty()) archiver_path_edit->setText(path);
    });
  });
  archiver_label = label("archiver_label", "WinRar:");
  archiver_label->setBuddy(archiver_path_edit);
  grid->addWidget(archiver_label, 1, 0);
  grid->addWidget(archiver_path_edit, 1, 1);
  grid->addWidget(archiver_browse_button, 1, 2);
  grid->setColumnStretch(1, 1);
  v->addWidget(archive);
  v->addStretch();
  return page;
}

// ---- Upload ----

QWidget* SettingsPage::build_upload_page() {
  auto* page = new QWidget(this);
  page->setObjectName("upload_page");
  upload_head1 = head_label("upload_head1", "Options about your upload.");
  upload_head2 = head_label("upload_head2",
                            "All changes are automaticly saved without a single button click.");
  auto* v = page_layout(page, {upload_head1, upload_head2});
  file_on_top_check = check_box("file_on_top_check", "Active file on top in Upload Queue", false,
                                Change::FileOnTop, Change::FileOnTopNo);
  notify_check = check_box("notify_check", "Notify me on upload finished", true, Change::NotifyOn,
                           Change::NotifyOff);
  // No change codes are passed because a click on this box goes to sound_clicked instead. The
  // signal is clicked, which setChecked does not emit, so the start-up apply can alter the box
  // without running the handler.
  sound_check =
      check_box("sound_check", "Play sound on upload finished", false, std::nullopt, std::nullopt);
  connect(sound_check, &QCheckBox::clicked, this,
          [this](bool checked) { guarded([&] { sound_clicked(checked); }); });
  auto_upload_check = check_box("auto_upload_check", "Start upload automatically", true,
                                Change::AutoUploadOn, Change::AutoUploadOff);
  // apply_values puts the stored choice into this box even while it is disabled, so the tick is
  // already right when set_desktop_notifications_available unlocks it.
  desktop_notify_check = check_box("desktop_notify_check", "Use the desktop's notifications", true,
                                   Change::DesktopNotify, Change::DesktopNotifyNo);
  // Until (unless) the desktop's service answers.
  desktop_notify_check->setEnabled(false);
  copy_links_check =
      check_box("copy_links_check", "Copy the download links to the clipboard when the run ends",
                false, Change::CopyLinks, Change::CopyLinksNo);
  for (QCheckBox* c : {file_on_top_check, notify_check, desktop_notify_check, sound_check,
                       auto_upload_check, copy_links_check})
    v->addWidget(c);
  simultaneous_label = label("simultaneous_label", "Simultaneous uploads:");
  simultaneous_spin = new QSpinBox(page);
  simultaneous_spin->setObjectName("simultaneous_spin");
  // The spin box clamps to this range, so the control cannot hold 0 or more than kMaxSimultaneous,
  // whether the number is typed or set from code.
  simultaneous_spin->setRange(1, Settings::Upload::kMaxSimultaneous);
  // Range and value are set before valueChanged is connected. In the other order, moving from the
  // spin box's own starting value of 0 to 1 would report a change and write the settings file
  // while the page is still being built.
  simultaneous_spin->setValue(1);
  simultaneous_label->setBuddy(simultaneous_spin);
  // The user's steps only: the start-up apply sets the value with signals held.
  connect(simultaneous_spin, &QSpinBox::valueChanged, this,
          [this] { guarded([&] { change_setting(Change::Simultaneous); }); });
  auto* simultaneous = new QHBoxLayout;
  simultaneous->addWidget(simultaneous_label);
  simultaneous->addWidget(simultaneous_spin);
  simultaneous->addStretch();
  v->addLayout(simultaneous);
  v->addStretch();
  return page;
}

// ---- Appereance ----

QWidget* SettingsPage::build_display_page() {
  auto* page = new QWidget(this);
  page->setObjectName("display_page");
  display_head1 = head_label("display_head1", "This options are for the display of the program.");
#ifdef Q_OS_WIN
  // Both wordings stand only until apply_captions puts the text of Msg::DisplayHead2 in their
  // place.
  display_head2 = head_label("display_head2",
                             "Remember: Alpha-Blend is only available on windows XP or higher.");
#else
  display_head2 =
      head_label("display_head2",
                 "Remember: transparency is only available with a compositing window manager.");
#endif
  auto* v = page_layout(page, {display_head1, display_head2});

  auto* blend = new QGroupBox(page);
  blend->setObjectName("alphablend_box");
  auto* bv = new QVBoxLayout(blend);
  // Built without change codes: a click must also lock or unlock the track bar and alter the
  // window, so the handler below does all of it and reports the change itself.
  alphablend_check = check_box("alphablend_check", "Enable Alpha-Blend (transparency)", false,
                               std::nullopt, std::nullopt);
  // The visible effect comes before change_setting, which writes the file and may pass on an
  // error; the window then already matches the box. As clicked is not emitted by setChecked,
  // apply_values has to enable the track bar and set the opacity on its own.
  connect(alphablend_check, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      alphablend_slider->setEnabled(checked);
      if (checked) {
        // Uses the track bar's present position, for example 204 / 255 = 0.8. Switching off leaves
        // the bar where it is, so ticking the box again brings back the same transparency.
        set_opacity_from(alphablend_slider->value());
      } else if (hooks_.set_window_opacity) {
        hooks_.set_window_opacity(1.0);
      }
      change_setting(checked ? Change::AlphablendEnabled : Change::AlphablendDisabled);
    });
  });
  alphablend_slider = new QSlider(Qt::Horizontal, page);
  alphablend_slider->setObjectName("alphablend_slider");
  // The range must come before setValue: a new slider runs from 0 to 99 and would cut 255 down.
  // The lower end keeps the window at 100 / 255, about 0.39, or more; a stored 20 passed to
  // setValue becomes 100.
  alphablend_slider->setRange(100, 255);
  alphablend_slider->setTickInterval(5);
  alphablend_slider->setTickPosition(QSlider::TicksBelow);
  alphablend_slider->setValue(255);
  alphablend_slider->setEnabled(false);
  alphablend_slider->installEventFilter(this);
  // Moves of the bar count only while the box is ticked. apply_values sets the bar before it ticks
  // the box, so this does nothing then, and apply_values calls set_opacity_from itself afterwards.
  // No change is reported from here, so dragging does not write the settings file at every step.
  connect(alphablend_slider, &QSlider::valueChanged, this, [this](int position) {
    if (alphablend_check->isChecked()) set_opacity_from(position);
  });
  bv->addWidget(alphablend_check);
  bv->addWidget(alphablend_slider);
  v->addWidget(blend);

  auto* row = new QHBoxLayout;
  // Index 0 is English and 1 is German, as apply_values assumes. The two names stay the same in
  // either language; apply_captions replaces just the group's title.
  language_choice = new RadioGroup(" Language ", {"English", "Deutsch"}, 2, page);
  language_choice->setObjectName("language_choice");
  // Chosen before the connection below, because setItemIndex emits itemClicked and would otherwise
  // run language_clicked during building. As a result, apply_values setting 0 for English changes
  // nothing and emits nothing, which is why it applies the texts itself.
  language_choice->setItemIndex(0);
  connect(language_choice, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { language_clicked(i); }); });
  row->addWidget(language_choice, 0, Qt::AlignTop);
  auto* options = new QVBoxLayout;
  stay_on_top_check = check_box("stay_on_top_check", "Always Stay on Top", true, Change::StayOnTop,
                                Change::StayOnTopOff);
#ifdef Q_OS_WIN
  context_menu_check =
      check_box("context_menu_check", "Windows context menu", false, std::nullopt, std::nullopt);
#else
  context_menu_check = check_box("context_menu_check", "Context menu of the file manager", false,
                                 std::nullopt, std::nullopt);
#endif
  // The order matters: change_setting updates the option first, and the hook then adds or removes
  // the shell verbs according to it. If change_setting throws, the hook is not called.
  // apply_values calls the hook itself, since its setChecked does not get here.
  connect(context_menu_check, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      change_setting(checked ? Change::ContextMenu : Change::ContextMenuNo);
      if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    });
  });
  options->addWidget(stay_on_top_check);
  options->addWidget(context_menu_check);
  options->addStretch();
  row->addLayout(options, 1);
  v->addLayout(row);
  v->addStretch();
  return page;
}

// ---- Connection ----

QWidget* SettingsPage::build_connection_page() {
  auto* page = new QWidget(this);
  page->setObjectName("connection_page");
  connection_head1 =
      head_label("connection_head1", "Here you can change specific connection details.");
  connection_head2 =
      head_label("connection_head2", "Please note these values are depending on your connection.");
  auto* v = page_layout(page, {connection_head1, connection_head2});

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  // Builds one list and ties it to its change. The change is captured by value because the
  // parameter is gone by the time the user picks an entry.
  const auto list = [&](const char* name, const QStringList& entries, Change change) {
    auto* c = new QComboBox(page);
    c->setObjectName(name);
    c->addItems(entries);
    // Adding entries to an empty list selects the first one. Clearing that leaves the list blank
    // until apply_values selects an entry, rather than showing a choice nobody made.
    c->setCurrentIndex(-1);
    c->setMinimumWidth(200);
    // activated: the user's choice only.
    connect(c, &QComboBox::activated, this,
            [this, change] { guarded([&] { change_setting(change); }); });
    return c;
  };
  send_buffer_list = list("send_buffer_list", buffer_entries, Change::SendBuffer);
  recv_buffer_list = list("recv_buffer_list", buffer_entries, Change::RecvBuffer);
  network_list = list("network_list", network_entries, Change::Network);
  // The numbers are those help_button_click tells apart, so each must match the list it is placed
  // beside in the grid.
  send_buffer_help = help_button(1);
  recv_buffer_help = help_button(2);
  network_help = help_button(3);
  network_label = label("network_label", "Default Upload Network:");
  send_buffer_label = label("send_buffer_label", "Send Buffer Size:");
  recv_buffer_label = label("recv_buffer_label", "Receive Buffer Size:");
  send_buffer_label->setBuddy(send_buffer_list);
  recv_buffer_label->setBuddy(recv_buffer_list);
  network_label->setBuddy(network_list);
  grid->addWidget(send_buffer_label, 0, 0);
  grid->addWidget(send_buffer_list, 0, 1);
  grid->addWidget(send_buffer_help, 0, 2);
  grid->addWidget(recv_buffer_label, 1, 0);
  grid->addWidget(recv_buffer_list, 1, 1);
  grid->addWidget(recv_buffer_help, 1, 2);
  grid->addWidget(network_label, 2, 0);
  grid->addWidget(network_list, 2, 1);
  grid->addWidget(network_help, 2, 2);

  max_rate_label = label("max_rate_label", "Max. Upload Rate:");
  max_rate_unit_label = label("max_rate_unit_label", "KB/s (0: unlimited)");
  max_rate_edit = edit("max_rate_edit");
  max_rate_edit->setAlignment(Qt::AlignRight);
  // This "0" is what a user without a limit sees: apply_values writes to the field only when the
  // stored rate is not 0 or is unreadable.
  max_rate_edit->setText("0");
  max_rate_edit->setFixedWidth(80);
  // As with the size field on the General page, events go through the page's eventFilter first.
  max_rate_edit->installEventFilter(this);
  max_rate_label->setBuddy(max_rate_edit);
  auto* rate = new QHBoxLayout;
  rate->addWidget(max_rate_edit);
  rate->addWidget(max_rate_unit_label);
  rate->addStretch();
  grid->addWidget(max_rate_label, 3, 0);
  grid->addLayout(rate, 3, 1, 1, 2);
  // Column 3 holds nothing, as the rate row spans columns 1 and 2. Giving the spare width to this
  // empty column keeps lists and help buttons together on the left.
  grid->setColumnStretch(3, 1);
  v->addLayout(grid);
  v->addStretch();
  return page;
}

// ---- Proxy ----

QWidget* SettingsPage::build_proxy_page() {
  auto* page = new QWidget(this);
  page->setObjectName("proxy_page");
  proxy_head1 = head_label("proxy_head1", "Change your proxy details here.");
  proxy_head2 = head_label("proxy_head2",
                           "All settings are saved in a seperate file in your install folder.");
  auto* v = page_layout(page, {proxy_head1, proxy_head2});

  auto* server = new QGroupBox(page);
  server->setObjectName("proxy_server_box");
  auto* sv = new QFormLayout(server);
  // With the proxy off in the settings, apply_values leaves this box unticked and all four fields
  // empty, even when the file holds a server or a login.
  proxy_check = check_box("proxy_check", "Enable Proxyserver", false, Change::ProxyEnable,
                          Change::ProxyDisable);
  proxy_server_edit = edit("proxy_server_edit");
  proxy_port_edit = edit("proxy_port_edit");
  proxy_port_edit->setFixedWidth(80);
  sv->addRow(proxy_check);
  proxy_server_label = label("proxy_server_label", "Server:");
  proxy_port_label = label("proxy_port_label", "Port:");
  proxy_server_label->setBuddy(proxy_server_edit);
  proxy_port_label->setBuddy(proxy_port_edit);
  sv->addRow(proxy_server_label, proxy_server_edit);
  sv->addRow(proxy_port_label, proxy_port_edit);
  v->addWidget(server);

  auto* auth = new QGroupBox(page);
  auth->setObjectName("proxy_auth_box");
  auto* av = new QFormLayout(auth);
  // Depends on the box above during the start-up apply: user name and password are filled in only
  // when both the proxy and basic authentication are on.
  proxy_auth_check = check_box("proxy_auth_check", "Basic Authentication", false,
                               Change::ProxyAuthEnable, Change::ProxyAuthDisable);
  proxy_user_edit = edit("proxy_user_edit");
  proxy_password_edit = edit("proxy_password_edit");
  proxy_password_edit->setEchoMode(QLineEdit::Password);
  proxy_password_edit->setStyleSheet("lineedit-password-character: 42");
  proxy_password_label = label("proxy_password_label", "Password:");
  av->addRow(proxy_auth_check);
  proxy_user_label = label("proxy_user_label", "Username:");
  proxy_user_label->setBuddy(proxy_user_edit);
  proxy_password_label->setBuddy(proxy_password_edit);
  av->addRow(proxy_user_label, proxy_user_edit);
  av->addRow(proxy_password_label, proxy_password_edit);
  v->addWidget(auth);
  // All four fields share the page's eventFilter; no other signal of theirs is connected in this
  // method. A field added to this page has to be listed here to be watched as well.
  for (QLineEdit* e : {proxy_server_edit, proxy_port_edit, proxy_user_edit, proxy_password_edit})
    e->installEventFilter(this);
  v->addStretch();
  return page;
}

// ---- captions ----

void SettingsPage::apply_captions() {
  // Copies what msg returns at this moment, so it must run again after the message texts switch
  // language. It changes words only: ticks, positions and typed values stay, and no change is
  // reported.
  settings_tabs->setAccessibleName(msg(Msg::NameSettingsPages));
  // Tabs are found through their page and not by number, so their order can change without
  // touching these lines.
  settings_tabs->setTabText(settings_tabs->indexOf(login_page), "Login");
  settings_tabs->setTabText(settings_tabs->indexOf(general_page), msg(Msg::TabGeneral));
  settings_tabs->setTabText(settings_tabs->indexOf(upload_page), msg(Msg::TabUpload));
  settings_tabs->setTabText(settings_tabs->indexOf(display_page), msg(Msg::TabDisplay));
  settings_tabs->setTabText(settings_tabs->indexOf(connection_page), msg(Msg::TabConnection));

  login_head1->setText(msg(Msg::LoginHead1));
  login_head2->setText(msg(Msg::LoginHead2));
  login_head3->setText(msg(Msg::LoginHead3));
  username_label->setText(msg(Msg::LoginUser));
  password_label->setText(msg(Msg::LoginPassword));
  password_plain_note->setText(msg(Msg::PasswordUnencrypted));
  login_button->setText(msg(Msg::LoginButton));
  reset_login_button->setText(msg(Msg::ResetButton));
  account_kind_choice->setTitle(msg(Msg::LoginType));
  account_kind_choice->item(0)->setText(msg(Msg::LoginTypePremium));
  account_kind_choice->item(1)->setText(msg(Msg::LoginTypeTrovian));
  // The label's text is HTML, so the caption is escaped before it goes into the link; an ampersand
  // or angle bracket in a translation would otherwise be read as markup.
  get_account->setText(
      QStringLiteral("<a href='#'>%1</a>").arg(msg(Msg::GetAccount).toHtmlEscaped()));
  // The bare caption, without the link markup around it, for screen readers.
  get_account->setAccessibleName(msg(Msg::GetAccount));

  general_head1->setText(msg(Msg::GeneralHead1));
  general_head2->setText(msg(Msg::GeneralHead2));
  history_check->setText(msg(Msg::OptHistory));
  autozip_check->setText(msg(Msg::OptAutozip));
  always_tray_check->setText(msg(Msg::OptTray));
  save_queue_check->setText(msg(Msg::OptSaveQueue));
  update_on_start_check->setText(msg(Msg::OptCheckUpdate));
  archiver_label->setText(msg(Msg::ArchiverLabel));
  autozip_unit_label->setText(msg(Msg::SizeUnitMb));
  // The size field and the "..." button have no caption that tells their purpose, so screen
  // readers get a name for each.
  autozip_size_edit->setAccessibleName(msg(Msg::NameAutozipSize));
  archiver_browse_button->setAccessibleName(msg(Msg::NameArchiverBrowse));

  upload_head1->setText(msg(Msg::UploadHead1));
  upload_head2->setText(msg(Msg::UploadHead2));
  file_on_top_check->setText(msg(Msg::OptFileOnTop));
  notify_check->setText(msg(Msg::OptNotify));
  desktop_notify_check->setText(msg(Msg::OptDesktopNotify));
  copy_links_check->setText(msg(Msg::OptCopyLinks));
  simultaneous_label->setText(msg(Msg::OptSimultaneous));
  simultaneous_spin->setAccessibleName(msg(Msg::NameSimultaneous));
  sound_check->setText(msg(Msg::OptSound));
  auto_upload_check->setText(msg(Msg::OptAutoUpload));
  auto_upload_check->setToolTip(with_line_breaks(msg(Msg::HintAutoUpload)));
  // The tooltip keeps its line breaks, while the description for screen readers has them turned
  // into spaces and reads as one line.
  auto_upload_check->setAccessibleDescription(
      with_line_breaks(msg(Msg::HintAutoUpload)).replace('\n', ' '));

  display_head1->setText(msg(Msg::DisplayHead1));
  display_head2->setText(msg(Msg::DisplayHead2));
  alphablend_check->setText(msg(Msg::OptAlphablend));
  stay_on_top_check->setText(msg(Msg::OptStayOnTop));
  context_menu_check->setText(msg(Msg::OptContextMenu));
  context_menu_check->setToolTip(with_line_breaks(msg(Msg::HintContextMenu)));
  context_menu_check->setAccessibleDescription(
      with_line_breaks(msg(Msg::HintContextMenu)).replace('\n', ' '));
  language_choice->setTitle(msg(Msg::LanguageGroup));
  alphablend_slider->setAccessibleName(msg(Msg::NameTransparency));

  connection_head1->setText(msg(Msg::ConnectionHead1));
  connection_head2->setText(msg(Msg::ConnectionHead2));
  max_rate_label->setText(msg(Msg::MaxRate));
  max_rate_unit_label->setText(msg(Msg::MaxRateUnit));
  network_label->setText(msg(Msg::Network));
  send_buffer_label->setText(msg(Msg::SendBufferLabel));
  recv_buffer_label->setText(msg(Msg::RecvBufferLabel));
  // The entries keep their places; only their words change.
  const Msg buffer_texts[] = {Msg::BufferDialUp, Msg::BufferNormal, Msg::BufferBroadband,
                              Msg::BufferLeased};
  // The loop stops at the shorter of list and table, so a fifth buffer entry without a text here
  // would keep its built-in words and not read past the table. setItemText leaves the selected
  // index alone and does not emit activated, so nothing is saved.
  for (QComboBox* list : {send_buffer_list, recv_buffer_list})
    for (int i = 0; i < list->count() && i < int(std::size(buffer_texts)); ++i)
      list->setItemText(i, msg(buffer_texts[i]));
  send_buffer_help->setAccessibleName(msg(Msg::NameHelpSendBuffer));
  recv_buffer_help->setAccessibleName(msg(Msg::NameHelpRecvBuffer));
  network_help->setAccessibleName(msg(Msg::NameHelpNetwork));

  proxy_head1->setText(msg(Msg::ProxyHead1));
  proxy_head2->setText(msg(Msg::ProxyHead2));
  proxy_check->setText(msg(Msg::OptProxy));
  proxy_auth_check->setText(msg(Msg::OptProxyAuth));
  proxy_password_label->setText(msg(Msg::ProxyPassword));
  proxy_server_label->setText(msg(Msg::ProxyServer));
  proxy_port_label->setText(msg(Msg::ProxyPort));
  proxy_user_label->setText(msg(Msg::ProxyUser));
}
