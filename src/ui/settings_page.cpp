#include "ui/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "archive/archiver.h"
#include "platform/shell.h"
#include "service/account_check.h"
#include "service/service_query.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/settings_file.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"

namespace {

const QStringList buffer_entries = {"8192 Bytes (Dial-Up)", "32768 Bytes (Normal)",
                                    "512000 Bytes (Broadband)", "1024000 Bytes (Leased)"};
const QStringList network_entries = {"Cogent", "Level 3", "TeliaSonera", "TeliaSonera#2"};

// Hints and help texts break their lines with CR.
QString with_line_breaks(QString text) { return text.replace(QChar('\r'), QChar('\n')); }

// A stored number the way the settings always read it: a whole decimal
// number or an error that ends what is being done.
int whole_number(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  if (!ok) throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
  return n;
}

}  // namespace

// ---------------------------------------------------------------- RadioGroup

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(16);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    b->setObjectName(QString("%1_item%2").arg(objectName()).arg(i));
    buttons_->addButton(b, i);
    grid->addWidget(b, i / columns, i % columns);
  }
  // Exclusive by hand, so that "nothing chosen" stays possible.
  buttons_->setExclusive(false);
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == index_) {
      item(id)->setChecked(true);  // a click on the chosen item keeps it chosen
      return;
    }
    setItemIndex(id);
  });
}

QAbstractButton* RadioGroup::item(int i) const { return buttons_->button(i); }

void RadioGroup::setItemIndex(int index) {
  if (!item(index)) index = -1;
  const bool changed = index != index_;
  index_ = index;
  for (QAbstractButton* b : buttons_->buttons()) b->setChecked(buttons_->id(b) == index);
  if (changed) emit itemClicked(index);
}

// ---------------------------------------------------------------- the page

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName("SettingsPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  settings_tabs = new QTabWidget(this);
  settings_tabs->setObjectName("settings_tabs");
  layout->addWidget(settings_tabs);

  login_page = build_login_page();
  general_page = build_general_page();
  upload_page = build_upload_page();
  display_page = build_display_page();
  connection_page = build_connection_page();
  proxy_page = build_proxy_page();
  settings_tabs->addTab(login_page, "Login");
  settings_tabs->addTab(general_page, "General");
  settings_tabs->addTab(upload_page, "Upload");
  settings_tabs->addTab(display_page, "Appereance");
  settings_tabs->addTab(connection_page, "Connection");
  settings_tabs->addTab(proxy_page, "Proxy");

  set_login_result_display([this](const QString& text) { show_panel(text); });
  set_expiry_question([] { return ask_upload_though_expired(); });
}

SettingsPage::~SettingsPage() {
  set_login_result_display({});
  set_expiry_question({});
}

// ---- building blocks ----

QLabel* SettingsPage::label(const char* name, const QString& text) {
  auto* l = new QLabel(text, this);
  l->setObjectName(name);
  return l;
}

QLabel* SettingsPage::head_label(const char* name, const QString& text) {
  QLabel* l = label(name, text);
  l->setWordWrap(true);
  return l;
}

QLineEdit* SettingsPage::edit(const char* name) {
  auto* e = new QLineEdit(this);
  e->setObjectName(name);
  return e;
}

QCheckBox* SettingsPage::check_box(const char* name, const QString& text, bool checked,
                                   const char* on, const char* off) {
  auto* c = new QCheckBox(text, this);
  c->setObjectName(name);
  c->setChecked(checked);
  if (on) {
    const QString on_code = on, off_code = off;
    // clicked: only the user's change reports a code, never a change from code.
    connect(c, &QCheckBox::clicked, this, [this, on_code, off_code](bool now_checked) {
      guarded([&] { change_setting(now_checked ? on_code : off_code); });
    });
  }
  return c;
}

QToolButton* SettingsPage::help_button(int which) {
  auto* b = new QToolButton(this);
  static const char* const names[] = {"send_buffer_help", "recv_buffer_help", "network_help"};
  b->setObjectName(names[which - 1]);
  b->setText("?");
  b->setAutoRaise(true);
  b->setFixedSize(22, 22);
  connect(b, &QToolButton::clicked, this,
          [this, which] { guarded([&] { help_button_click(which); }); });
  return b;
}

namespace {

// Head lines at the top of each page, a rule below them, then the page.
QVBoxLayout* page_layout(QWidget* page, std::initializer_list<QLabel*> heads) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(8);
  bool first = true;
  auto* head_box = new QVBoxLayout;
  head_box->setSpacing(2);
  for (QLabel* h : heads) {
    if (first) {
      QFont f = h->font();
      f.setBold(true);
      h->setFont(f);
      first = false;
    }
    head_box->addWidget(h);
  }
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
  auto* page = new QWidget(this);
  page->setObjectName("login_page");
  login_head1 =
      head_label("login_head1", "This option is available for registered members of Vondrix.");
  login_head2 =
      head_label("login_head2", "Enable this option and type your Login-Data to upload the files");
  login_head3 = head_label("login_head3",
                           "into your Premium- or Trovian's-Zone to collect points and links.");
  auto* v = page_layout(page, {login_head1, login_head2, login_head3});

  account_kind_choice =
      new RadioGroup(" Login-Type ", {"Premium Account", "Trovian's Account"}, 2, page);
  account_kind_choice->setObjectName("account_kind_choice");
  connect(account_kind_choice, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { account_kind_clicked(i); }); });
  v->addWidget(account_kind_choice);

  auto* account = new QGroupBox(page);
  account->setObjectName("account_box");
  auto* form = new QFormLayout(account);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  username_edit = edit("username_edit");
  password_edit = edit("password_edit");
  password_edit->setEchoMode(QLineEdit::Password);
  password_edit->setStyleSheet("lineedit-password-character: 42");
  for (QLineEdit* e : {username_edit, password_edit}) {
    e->setEnabled(false);
    e->setMinimumWidth(220);
  }
  username_label = label("username_label", "Username:");
  password_label = label("password_label", "Password:");
  form->addRow(username_label, username_edit);
  form->addRow(password_label, password_edit);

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
  auto* get_account = new QLabel("<a href='#'>Get an Account!</a>", page);
  get_account->setObjectName("get_account_link");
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

  history_check = check_box("history_check", "Enable history (save upload info)", true,
                            "general_history", "general_history_no");
  save_queue_check = check_box("save_queue_check", "Save unfinished upload queue entries", true,
                               "general_queue", "general_queue_aus");
  always_tray_check = check_box("always_tray_check", "Always minimize to tray", true,
                                "general_AM2T", "general_AM2T_aus");
  update_on_start_check = check_box("update_on_start_check", "Check for updates on startup", true,
                                    "general_update", "general_update_aus");
  for (QCheckBox* c : {history_check, save_queue_check, always_tray_check, update_on_start_check})
    v->addWidget(c);

  auto* archive = new QGroupBox(page);
  archive->setObjectName("archive_box");
  auto* grid = new QGridLayout(archive);
  autozip_check = check_box("autozip_check", "Auto-Archive files bigger than", true,
                            "general_autozip", "general_autozip_no");
  autozip_size_edit = edit("autozip_size_edit");
  autozip_size_edit->setEnabled(false);
  autozip_size_edit->setAlignment(Qt::AlignRight);
  autozip_size_edit->setFixedWidth(60);
  autozip_size_edit->installEventFilter(this);
  auto* row = new QHBoxLayout;
  row->addWidget(autozip_check);
  row->addWidget(autozip_size_edit);
  row->addWidget(label("autozip_unit_label", "MB"));
  row->addStretch();
  grid->addLayout(row, 0, 0, 1, 3);

  archiver_path_edit = edit("archiver_path_edit");
  archiver_path_edit->setEnabled(false);
  archiver_path_edit->setReadOnly(true);
  connect(archiver_path_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { change_setting("general_winrar"); }); });
  archiver_browse_button = new QPushButton("...", page);
  archiver_browse_button->setObjectName("archiver_browse_button");
  archiver_browse_button->setFixedWidth(32);
  connect(archiver_browse_button, &QPushButton::clicked, this, [this] {
    guarded([&] {
      QString path;
      if (hooks_.choose_archiver) {
        path = hooks_.choose_archiver();
      } else {
        const QStringList files = Dialogs::get().open_files("", archiver_file_filter());
        if (!files.isEmpty()) path = files.first();
      }
      if (!path.isEmpty()) archiver_path_edit->setText(path);
    });
  });
  grid->addWidget(label("archiver_label", "WinRar:"), 1, 0);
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
                                "upload_ontop", "upload_ontop_no");
  notify_check =
      check_box("notify_check", "Notify me on upload finished", true, "notify_on", "notify_off");
  sound_check = check_box("sound_check", "Play sound on upload finished", false, nullptr, nullptr);
  connect(sound_check, &QCheckBox::clicked, this,
          [this](bool checked) { guarded([&] { sound_clicked(checked); }); });
  auto_upload_check = check_box("auto_upload_check", "Start upload automatically", true,
                                "general_aupos_an", "general_aupos_aus");
  for (QCheckBox* c : {file_on_top_check, notify_check, sound_check, auto_upload_check})
    v->addWidget(c);
  v->addStretch();
  return page;
}

// ---- Appereance ----

QWidget* SettingsPage::build_display_page() {
  auto* page = new QWidget(this);
  page->setObjectName("display_page");
  display_head1 = head_label("display_head1", "This options are for the display of the program.");
  display_head2 = head_label("display_head2",
                             "Remember: Alpha-Blend is only available on windows XP or higher.");
  auto* v = page_layout(page, {display_head1, display_head2});

  auto* blend = new QGroupBox(page);
  blend->setObjectName("alphablend_box");
  auto* bv = new QVBoxLayout(blend);
  alphablend_check =
      check_box("alphablend_check", "Enable Alpha-Blend (transparency)", false, nullptr, nullptr);
  connect(alphablend_check, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      alphablend_slider->setEnabled(checked);
      if (checked) {
        set_opacity_from(alphablend_slider->value());
      } else if (hooks_.set_window_opacity) {
        hooks_.set_window_opacity(1.0);
      }
      change_setting(checked ? "alphablend_enabled" : "alphablend_disabled");
    });
  });
  alphablend_slider = new QSlider(Qt::Horizontal, page);
  alphablend_slider->setObjectName("alphablend_slider");
  alphablend_slider->setRange(100, 255);
  alphablend_slider->setTickInterval(5);
  alphablend_slider->setTickPosition(QSlider::TicksBelow);
  alphablend_slider->setValue(255);
  alphablend_slider->setEnabled(false);
  alphablend_slider->installEventFilter(this);
  connect(alphablend_slider, &QSlider::valueChanged, this, [this](int position) {
    if (alphablend_check->isChecked()) set_opacity_from(position);
  });
  bv->addWidget(alphablend_check);
  bv->addWidget(alphablend_slider);
  v->addWidget(blend);

  auto* row = new QHBoxLayout;
  language_choice = new RadioGroup(" Language ", {"English", "Deutsch"}, 2, page);
  language_choice->setObjectName("language_choice");
  language_choice->setItemIndex(0);
  connect(language_choice, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { language_clicked(i); }); });
  row->addWidget(language_choice, 0, Qt::AlignTop);
  auto* options = new QVBoxLayout;
  stay_on_top_check =
      check_box("stay_on_top_check", "Always Stay on Top", true, "sotop_enable", "sotop_disable");
  context_menu_check =
      check_box("context_menu_check", "Windows context menu", false, nullptr, nullptr);
  connect(context_menu_check, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      change_setting(checked ? "context_menu" : "context_menu_no");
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
  const auto list = [&](const char* name, const QStringList& entries, const char* code) {
    auto* c = new QComboBox(page);
    c->setObjectName(name);
    c->addItems(entries);
    c->setCurrentIndex(-1);
    c->setMinimumWidth(200);
    const QString change = code;
    // activated: the user's choice only.
    connect(c, &QComboBox::activated, this,
            [this, change] { guarded([&] { change_setting(change); }); });
    return c;
  };
  send_buffer_list = list("send_buffer_list", buffer_entries, "upload_sbs");
  recv_buffer_list = list("recv_buffer_list", buffer_entries, "upload_rbs");
  network_list = list("network_list", network_entries, "upload_network");
  send_buffer_help = help_button(1);
  recv_buffer_help = help_button(2);
  network_help = help_button(3);
  network_label = label("network_label", "Default Upload Network:");
  grid->addWidget(label("send_buffer_label", "Send Buffer Size:"), 0, 0);
  grid->addWidget(send_buffer_list, 0, 1);
  grid->addWidget(send_buffer_help, 0, 2);
  grid->addWidget(label("recv_buffer_label", "Receive Buffer Size:"), 1, 0);
  grid->addWidget(recv_buffer_list, 1, 1);
  grid->addWidget(recv_buffer_help, 1, 2);
  grid->addWidget(network_label, 2, 0);
  grid->addWidget(network_list, 2, 1);
  grid->addWidget(network_help, 2, 2);

  max_rate_label = label("max_rate_label", "Max. Upload Rate:");
  max_rate_unit_label = label("max_rate_unit_label", "KB/s (0: unlimited)");
  max_rate_edit = edit("max_rate_edit");
  max_rate_edit->setAlignment(Qt::AlignRight);
  max_rate_edit->setText("0");
  max_rate_edit->setFixedWidth(80);
  max_rate_edit->installEventFilter(this);
  auto* rate = new QHBoxLayout;
  rate->addWidget(max_rate_edit);
  rate->addWidget(max_rate_unit_label);
  rate->addStretch();
  grid->addWidget(max_rate_label, 3, 0);
  grid->addLayout(rate, 3, 1, 1, 2);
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
  proxy_check =
      check_box("proxy_check", "Enable Proxyserver", false, "proxy_enable", "proxy_disable");
  proxy_server_edit = edit("proxy_server_edit");
  proxy_port_edit = edit("proxy_port_edit");
  proxy_port_edit->setFixedWidth(80);
  sv->addRow(proxy_check);
  sv->addRow(label("proxy_server_label", "Server:"), proxy_server_edit);
  sv->addRow(label("proxy_port_label", "Port:"), proxy_port_edit);
  v->addWidget(server);

  auto* auth = new QGroupBox(page);
  auth->setObjectName("proxy_auth_box");
  auto* av = new QFormLayout(auth);
  proxy_auth_check = check_box("proxy_auth_check", "Basic Authentication", false,
                               "proxy_authenable", "proxy_authdisable");
  proxy_user_edit = edit("proxy_user_edit");
  proxy_password_edit = edit("proxy_password_edit");
  proxy_password_edit->setEchoMode(QLineEdit::Password);
  proxy_password_edit->setStyleSheet("lineedit-password-character: 42");
  proxy_password_label = label("proxy_password_label", "Password:");
  av->addRow(proxy_auth_check);
  av->addRow(label("proxy_user_label", "Username:"), proxy_user_edit);
  av->addRow(proxy_password_label, proxy_password_edit);
  v->addWidget(auth);
  for (QLineEdit* e : {proxy_server_edit, proxy_port_edit, proxy_user_edit, proxy_password_edit})
    e->installEventFilter(this);
  v->addStretch();
  return page;
}

// ---- keys and leaving ----

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  const bool number_field = watched == autozip_size_edit || watched == max_rate_edit;
  if (number_field && event->type() == QEvent::KeyPress) {
    // Typed characters: digits only (backspace and the other editing keys
    // carry no printable text). Pasting is not filtered here.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.size() == 1 && text[0].isPrint() && !(text[0] >= '0' && text[0] <= '9')) return true;
  }
  if (event->type() == QEvent::FocusOut) {
    guarded([&] {
      if (number_field) {
        number_field_left(static_cast<QLineEdit*>(watched));
      } else if (watched == alphablend_slider) {
        change_setting("alphablend_value");
      } else if (watched == proxy_server_edit) {
        change_setting("proxy_server");
      } else if (watched == proxy_port_edit) {
        change_setting("proxy_port");
      } else if (watched == proxy_user_edit) {
        change_setting("proxy_username");
      } else if (watched == proxy_password_edit) {
        change_setting("proxy_password");
      }
    });
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::number_field_left(QLineEdit* field) {
  if (field->text().trimmed().isEmpty()) field->setText("0");
  if (field == autozip_size_edit) {
    bool ok = false;
    if (field->text().trimmed().toInt(&ok) > max_autozip_mb && ok)
      field->setText(QString::number(max_autozip_mb));
    change_setting("general_autozipat");
  } else {
    change_setting("upload_maxrate");
  }
}

// ---- handlers ----

void SettingsPage::account_kind_clicked(int index) {
  if (index == 0) change_setting("premium_enabled");
  if (index == 1) change_setting("trovians_enable");
}

void SettingsPage::login_clicked() {
  const int kind = account_kind_choice->itemIndex();
  if (kind == -1 || username_edit->text().isEmpty() || password_edit->text().isEmpty()) return;
  change_setting("username");
  change_setting("password");
  show_panel(panel_try_login);
  start_check(kind == 0 ? "premium" : "trovian");
}

void SettingsPage::get_account_clicked() {
  Shell::get().open_url("http://" + service_site + "/en/premium.html");
  if (QWidget* top = window()) top->showMinimized();
}

void SettingsPage::reset_login_clicked() {
  account_kind_choice->setItemIndex(-1);
  show_panel(panel_free_user);
  change_setting("premium_disabled");
  change_setting("trovians_disable");
}

void SettingsPage::sound_clicked(bool checked) {
  if (!checked) {
    change_setting("sound_off");
    return;
  }
  if (cfg_sound != QLatin1String("0")) {
    change_setting("sound_on");
    return;
  }
  const QStringList files = Dialogs::get().open_files("", "Wave files (*.wav)");
  if (files.isEmpty()) {
    change_setting("sound_off");  // unchecks the box again
    return;
  }
  cfg_sound_path = files.first();
  change_setting("sound_on");
  change_setting("sound_path");
}

void SettingsPage::language_clicked(int index) {
  if (index == 0) change_setting("language_english");
  if (index == 1) change_setting("language_deutsch");
  QThread::msleep(1);
  if (hooks_.process_messages) hooks_.process_messages();
  if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
}

void SettingsPage::help_button_click(int which) {
  static const char* const titles[] = {"Send Buffer-Size", "Receive Buffer-Size",
                                       "Default Upload-Network"};
  const QString* texts[] = {&msg_help_send_buffer, &msg_help_recv_buffer, &msg_help_network};
  if (which < 1 || which > 3) return;
  Dialogs::get().message(with_line_breaks(*texts[which - 1]), titles[which - 1],
                         Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void SettingsPage::start_check(const QString& kind) {
  if (hooks_.start_account_check)
    hooks_.start_account_check(kind);
  else
    start_service_query(kind, this);
}

void SettingsPage::show_panel(const QString& text) {
  if (hooks_.show_login_panel) hooks_.show_login_panel(text);
}

void SettingsPage::set_opacity_from(int position) {
  if (hooks_.set_window_opacity) hooks_.set_window_opacity(position / 255.0);
}

int SettingsPage::selected_account_kind() const { return account_kind_choice->itemIndex(); }

void SettingsPage::set_save_queue_checked(bool checked) { save_queue_check->setChecked(checked); }

// ---- change codes ----

void SettingsPage::change_setting(const QString& code) {
  const auto common_tail = [this] {
    if (cfg_sound == QLatin1String("1")) sound_check->setChecked(true);
    if (cfg_sound == QLatin1String("0")) sound_check->setChecked(false);
    save_settings();
  };
  try {
    apply_code(code);
  } catch (...) {
    // The file is written all the same; the error goes on to the caller's
    // error display.
    common_tail();
    throw;
  }
  common_tail();
}

void SettingsPage::apply_code(const QString& c) {
  const auto fields_enabled = [this](bool on) {
    username_edit->setEnabled(on);
    password_edit->setEnabled(on);
  };
  const auto account_off = [&] {
    fields_enabled(false);
    username_edit->clear();
    password_edit->clear();
    cfg_username.clear();
    cfg_password.clear();
    login_state.clear();
  };

  if (c == "premium_enabled") {
    cfg_premium = "1";
    cfg_trovians = "0";
    fields_enabled(true);
  } else if (c == "premium_disabled") {
    cfg_premium = "0";
    account_off();
  } else if (c == "trovians_enable") {
    cfg_trovians = "1";
    cfg_premium = "0";
    fields_enabled(true);
    username_edit->setText(cfg_username);
    password_edit->setText(cfg_password);
  } else if (c == "trovians_disable") {
    cfg_trovians = "0";
    account_off();
  } else if (c == "username") {
    cfg_username = username_edit->text();
  } else if (c == "password") {
    cfg_password = password_edit->text();
  } else if (c == "general_history" || c == "general_history_no") {
    cfg_history = c == "general_history" ? "1" : "0";
  } else if (c == "general_autozip") {
    cfg_autozip = "1";
    autozip_size_edit->setEnabled(true);
  } else if (c == "general_autozip_no") {
    cfg_autozip = "0";
    autozip_size_edit->setEnabled(false);
  } else if (c == "upload_maxrate") {
    cfg_max_rate = max_rate_edit->text();
  } else if (c == "general_AM2T" || c == "general_AM2T_aus") {
    cfg_always_tray = c == "general_AM2T";
  } else if (c == "general_update" || c == "general_update_aus") {
    cfg_check_update = c == "general_update";
  } else if (c == "sound_on") {
    cfg_sound = "1";
  } else if (c == "sound_off") {
    cfg_sound = "0";
    sound_check->setChecked(false);
  } else if (c == "sound_path") {
    // cfg_sound_path was set by the caller; only the file is written.
  } else if (c == "alphablend_enabled" || c == "alphablend_disabled") {
    cfg_alphablend = c == "alphablend_enabled" ? "1" : "0";
  } else if (c == "alphablend_value") {
    cfg_alphablend_value = QString::number(alphablend_slider->value());
  } else if (c == "general_autozipat") {
    cfg_autozip_at = whole_number(autozip_size_edit->text());
  } else if (c == "general_winrar") {
    cfg_winrar_path = archiver_path_edit->text();
  } else if (c == "upload_network") {
    cfg_network = QString::number(network_list->currentIndex());
  } else if (c == "general_queue" || c == "general_queue_aus") {
    cfg_save_queue = c == "general_queue" ? "1" : "0";
  } else if (c == "notify_on" || c == "notify_off") {
    cfg_notify = c == "notify_on" ? 1 : 0;
  } else if (c == "language_english") {
    cfg_language = "english";
    apply_english_texts();
  } else if (c == "language_deutsch") {
    cfg_language = "german";
    apply_german_texts();
  } else if (c == "upload_ontop" || c == "upload_ontop_no") {
    cfg_file_on_top = c == "upload_ontop" ? "1" : "0";
  } else if (c == "upload_sbs") {
    cfg_send_buffer = send_buffer_list->currentIndex();
  } else if (c == "upload_rbs") {
    cfg_recv_buffer = recv_buffer_list->currentIndex();
  } else if (c == "context_menu" || c == "context_menu_no") {
    cfg_context_menu = c == "context_menu" ? "1" : "0";
  } else if (c == "sotop_enable" || c == "sotop_disable") {
    const bool on = c == "sotop_enable";
    cfg_stay_on_top = on ? "1" : "0";
    stay_on_top_check->setChecked(on);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on);
  } else if (c == "proxy_enable" || c == "proxy_disable") {
    cfg_proxy_enabled = c == "proxy_enable" ? "1" : "0";
  } else if (c == "proxy_server") {
    cfg_proxy_server = proxy_server_edit->text();
  } else if (c == "proxy_port") {
    cfg_proxy_port = proxy_port_edit->text();
  } else if (c == "proxy_authenable" || c == "proxy_authdisable") {
    cfg_proxy_auth = c == "proxy_authenable" ? "1" : "0";
  } else if (c == "proxy_username") {
    cfg_proxy_user = proxy_user_edit->text();
  } else if (c == "proxy_password") {
    cfg_proxy_pass = proxy_password_edit->text();
  } else if (c == "general_aupos_an" || c == "general_aupos_aus") {
    cfg_auto_upload = c == "general_aupos_an" ? "1" : "0";
  }
}

// ---- the value phase of the start-up apply ----

bool SettingsPage::apply_values() {
  const auto process = [this] {
    if (hooks_.process_messages) hooks_.process_messages();
  };
  try {
    // 1, 2: choosing premium issues "premium_enabled", which switches the
    // Trovian kind off; so a file with both kinds on ends with premium alone.
    if (cfg_premium == QLatin1String("1")) {
      account_kind_choice->setItemIndex(0);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(cfg_username);
      password_edit->setText(cfg_password);
    }
    if (cfg_trovians == QLatin1String("1")) {
      account_kind_choice->setItemIndex(1);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(cfg_username);
      password_edit->setText(cfg_password);
    }
    // 3
    if (cfg_history == QLatin1String("0")) history_check->setChecked(false);
    // 4
    if (cfg_autozip == QLatin1String("0") || cfg_winrar_path.isEmpty()) {
      autozip_check->setChecked(false);
      cfg_autozip = "0";
    }
    autozip_size_edit->setEnabled(cfg_autozip == QLatin1String("1"));
    // 5
    always_tray_check->setChecked(cfg_always_tray);
    update_on_start_check->setChecked(cfg_check_update);
    // 6
    if (cfg_max_rate != QLatin1String("0")) max_rate_edit->setText(cfg_max_rate);
    // 7
    if (cfg_alphablend == QLatin1String("1")) {
      alphablend_slider->setValue(whole_number(cfg_alphablend_value));
      alphablend_check->setChecked(true);
      alphablend_slider->setEnabled(true);
      // The track bar keeps the value within 100..255, so a stored value
      // cannot make the window (nearly) invisible.
      set_opacity_from(alphablend_slider->value());
    }
    // 8, 9: a threshold outside 1..100 becomes 100.
    if (cfg_autozip_at < 1 || cfg_autozip_at > max_autozip_mb) cfg_autozip_at = max_autozip_mb;
    autozip_size_edit->setText(QString::number(cfg_autozip_at));
    if (cfg_autozip != QLatin1String("1")) cfg_autozip_at = max_autozip_mb;
    // 10
    if (cfg_winrar_path.isEmpty() || !QFileInfo(cfg_winrar_path).isFile()) {
      if (hooks_.find_archiver) hooks_.find_archiver();
    }
    if (!cfg_winrar_path.isEmpty()) archiver_path_edit->setText(cfg_winrar_path);
    // 11
    notify_check->setChecked(cfg_notify == 1);
    // 12
    if (cfg_language == QLatin1String("english")) {
      language_choice->setItemIndex(0);
      apply_english_texts();
      process();
    } else if (cfg_language == QLatin1String("german")) {
      language_choice->setItemIndex(1);
      apply_german_texts();
      process();
    }
    // 13
    file_on_top_check->setChecked(cfg_file_on_top == QLatin1String("1"));
    // 14
    const bool on_top = cfg_stay_on_top == QLatin1String("1");
    stay_on_top_check->setChecked(on_top);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on_top);
    // 15: with the proxy off its fields stay empty, whatever is stored.
    if (cfg_proxy_enabled == QLatin1String("1")) {
      proxy_check->setChecked(true);
      proxy_server_edit->setText(cfg_proxy_server);
      proxy_port_edit->setText(cfg_proxy_port);
      if (cfg_proxy_auth == QLatin1String("1")) {
        proxy_auth_check->setChecked(true);
        proxy_user_edit->setText(cfg_proxy_user);
        proxy_password_edit->setText(cfg_proxy_pass);
      }
    }
    // 16
    if (cfg_context_menu == QLatin1String("0")) context_menu_check->setChecked(false);
    if (cfg_context_menu == QLatin1String("1")) context_menu_check->setChecked(true);
    if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    // 17
    send_buffer_list->setCurrentIndex(cfg_send_buffer >= 0 && cfg_send_buffer <= 3 ? cfg_send_buffer
                                                                                   : 1);
    recv_buffer_list->setCurrentIndex(cfg_recv_buffer >= 0 && cfg_recv_buffer <= 3 ? cfg_recv_buffer
                                                                                   : 1);
    // 18: an index outside the list shows no entry.
    const int network = whole_number(cfg_network);
    network_list->setCurrentIndex(network >= 0 && network < network_list->count() ? network : -1);
    // 19
    if (cfg_auto_upload == QLatin1String("0")) auto_upload_check->setChecked(false);
    // 20 (the saved queue) is the window's.
    // 21
    if (cfg_save_queue == QLatin1String("0")) save_queue_check->setChecked(false);
    // 22
    if (cfg_sound == QLatin1String("0")) sound_check->setChecked(false);
  } catch (const std::exception&) {
    // A stored value that cannot be used ends the value phase without a
    // message; the controls not reached keep their state.
    return false;
  }
  return true;
}

// ---- captions ----

void SettingsPage::apply_captions() {
  settings_tabs->setTabText(settings_tabs->indexOf(login_page), "Login");
  settings_tabs->setTabText(settings_tabs->indexOf(general_page), msg_tab_general);
  settings_tabs->setTabText(settings_tabs->indexOf(upload_page), msg_tab_upload);
  settings_tabs->setTabText(settings_tabs->indexOf(display_page), msg_tab_display);
  settings_tabs->setTabText(settings_tabs->indexOf(connection_page), msg_tab_connection);

  login_head1->setText(msg_login_head1);
  login_head2->setText(msg_login_head2);
  login_head3->setText(msg_login_head3);
  username_label->setText(msg_login_user);
  password_label->setText(msg_login_password);
  login_button->setText(msg_login_button);
  reset_login_button->setText(msg_reset_button);

  general_head1->setText(msg_general_head1);
  general_head2->setText(msg_general_head2);
  history_check->setText(msg_opt_history);
  autozip_check->setText(msg_opt_autozip);
  always_tray_check->setText(msg_opt_tray);
  save_queue_check->setText(msg_opt_save_queue);

  upload_head1->setText(msg_upload_head1);
  upload_head2->setText(msg_upload_head2);
  file_on_top_check->setText(msg_opt_file_on_top);
  notify_check->setText(msg_opt_notify);
  sound_check->setText(msg_opt_sound);
  auto_upload_check->setText(msg_opt_auto_upload);
  auto_upload_check->setToolTip(with_line_breaks(msg_hint_auto_upload));

  display_head1->setText(msg_display_head1);
  display_head2->setText(msg_display_head2);
  alphablend_check->setText(msg_opt_alphablend);
  stay_on_top_check->setText(msg_opt_stay_on_top);
  context_menu_check->setText(msg_opt_context_menu);
  context_menu_check->setToolTip(with_line_breaks(msg_hint_context_menu));

  connection_head1->setText(msg_connection_head1);
  connection_head2->setText(msg_connection_head2);
  max_rate_label->setText(msg_max_rate);
  max_rate_unit_label->setText(msg_max_rate_unit);
  network_label->setText(msg_network);

  proxy_head1->setText(msg_proxy_head1);
  proxy_head2->setText(msg_proxy_head2);
  proxy_check->setText(msg_opt_proxy);
  proxy_auth_check->setText(msg_opt_proxy_auth);
  proxy_password_label->setText(msg_proxy_password);
}

// ---- the expiry question ----

bool ask_upload_though_expired() {
  return Dialogs::get().message(msg_account_expired_question, msg_account_expired_caption,
                                Dialogs::Icon::Question, Dialogs::Buttons::YesNo) == Dialogs::Yes;
}
