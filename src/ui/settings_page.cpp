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
#include "service/get_thread.h"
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
  SettingsMenu = new QTabWidget(this);
  SettingsMenu->setObjectName("SettingsMenu");
  layout->addWidget(SettingsMenu);

  tabLogin = build_login_page();
  tabGeneral = build_general_page();
  tab_Upload = build_upload_page();
  tabDisplay = build_display_page();
  tabConnection = build_connection_page();
  tabProxy = build_proxy_page();
  SettingsMenu->addTab(tabLogin, "Login");
  SettingsMenu->addTab(tabGeneral, "General");
  SettingsMenu->addTab(tab_Upload, "Upload");
  SettingsMenu->addTab(tabDisplay, "Appereance");
  SettingsMenu->addTab(tabConnection, "Connection");
  SettingsMenu->addTab(tabProxy, "Proxy");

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
  b->setObjectName(QString("NxGlyphButton%1").arg(which));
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
  page->setObjectName("tabLogin");
  lbl_loginhead1 =
      head_label("lbl_loginhead1", "This option is available for registered members of Vondrix.");
  lbl_loginhead2 = head_label("lbl_loginhead2",
                              "Enable this option and type your Login-Data to upload the files");
  lbl_loginhead3 = head_label("lbl_loginhead3",
                              "into your Premium- or Trovian's-Zone to collect points and links.");
  auto* v = page_layout(page, {lbl_loginhead1, lbl_loginhead2, lbl_loginhead3});

  cbx_acctype = new RadioGroup(" Login-Type ", {"Premium Account", "Trovian's Account"}, 2, page);
  cbx_acctype->setObjectName("cbx_acctype");
  connect(cbx_acctype, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { cbx_acctypeClick(i); }); });
  v->addWidget(cbx_acctype);

  auto* account = new QGroupBox(page);
  account->setObjectName("grp_account");
  auto* form = new QFormLayout(account);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  edt_username = edit("edt_username");
  edt_password = edit("edt_password");
  edt_password->setEchoMode(QLineEdit::Password);
  edt_password->setStyleSheet("lineedit-password-character: 42");
  for (QLineEdit* e : {edt_username, edt_password}) {
    e->setEnabled(false);
    e->setMinimumWidth(220);
  }
  lbl_loginuser = label("lbl_loginuser", "Username:");
  lbl_loginpass = label("lbl_loginpass", "Password:");
  form->addRow(lbl_loginuser, edt_username);
  form->addRow(lbl_loginpass, edt_password);

  btn_login = new QPushButton("Apply && Login", page);
  btn_login->setObjectName("btn_login");
  btn_logout = new QPushButton("Restore", page);
  btn_logout->setObjectName("btn_logout");
  connect(btn_login, &QPushButton::clicked, this, [this] { guarded([&] { btn_loginClick(); }); });
  connect(btn_logout, &QPushButton::clicked, this, [this] { guarded([&] { btn_logoutClick(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btn_login);
  buttons->addWidget(btn_logout);
  buttons->addStretch();
  form->addRow(buttons);
  v->addWidget(account);
  // "Get an Account!" opens the service's premium page, then the window
  // steps aside (minimised, which goes to the tray when that is chosen).
  auto* get_account = new QLabel("<a href='#'>Get an Account!</a>", page);
  get_account->setObjectName("Label3");
  connect(get_account, &QLabel::linkActivated, this, [this] { guarded([&] { Label3Click(); }); });
  v->addWidget(get_account);
  v->addStretch();
  return page;
}

// ---- General ----

QWidget* SettingsPage::build_general_page() {
  auto* page = new QWidget(this);
  page->setObjectName("tabGeneral");
  lbl_genhead1 = head_label("lbl_genhead1", "Here you can set general options.");
  lbl_genhead2 = head_label("lbl_genhead2",
                            "All settings are saved in a separate file in your install folder.");
  auto* v = page_layout(page, {lbl_genhead1, lbl_genhead2});

  cbx_genenablehistory = check_box("cbx_genenablehistory", "Enable history (save upload info)",
                                   true, "general_history", "general_history_no");
  cbx_gensavequeue = check_box("cbx_gensavequeue", "Save unfinished upload queue entries", true,
                               "general_queue", "general_queue_aus");
  cbx_genalwtray = check_box("cbx_genalwtray", "Always minimize to tray", true, "general_AM2T",
                             "general_AM2T_aus");
  cbx_genUpdate = check_box("cbx_genUpdate", "Check for updates on startup", true, "general_update",
                            "general_update_aus");
  for (QCheckBox* c : {cbx_genenablehistory, cbx_gensavequeue, cbx_genalwtray, cbx_genUpdate})
    v->addWidget(c);

  auto* archive = new QGroupBox(page);
  archive->setObjectName("grp_archive");
  auto* grid = new QGridLayout(archive);
  cbx_genautozip = check_box("cbx_genautozip", "Auto-Archive files bigger than", true,
                             "general_autozip", "general_autozip_no");
  edt_autozipat = edit("edt_autozipat");
  edt_autozipat->setEnabled(false);
  edt_autozipat->setAlignment(Qt::AlignRight);
  edt_autozipat->setFixedWidth(60);
  edt_autozipat->installEventFilter(this);
  auto* row = new QHBoxLayout;
  row->addWidget(cbx_genautozip);
  row->addWidget(edt_autozipat);
  row->addWidget(label("lbl_mb", "MB"));
  row->addStretch();
  grid->addLayout(row, 0, 0, 1, 3);

  edt_winrar = edit("edt_winrar");
  edt_winrar->setEnabled(false);
  edt_winrar->setReadOnly(true);
  connect(edt_winrar, &QLineEdit::textChanged, this,
          [this] { guarded([&] { change_setting("general_winrar"); }); });
  NxButton2 = new QPushButton("...", page);
  NxButton2->setObjectName("NxButton2");
  NxButton2->setFixedWidth(32);
  connect(NxButton2, &QPushButton::clicked, this, [this] {
    guarded([&] {
      QString path;
      if (hooks_.choose_archiver) {
        path = hooks_.choose_archiver();
      } else {
        const QStringList files = Dialogs::get().open_files("", archiver_file_filter());
        if (!files.isEmpty()) path = files.first();
      }
      if (!path.isEmpty()) edt_winrar->setText(path);
    });
  });
  grid->addWidget(label("lbl_winrar", "WinRar:"), 1, 0);
  grid->addWidget(edt_winrar, 1, 1);
  grid->addWidget(NxButton2, 1, 2);
  grid->setColumnStretch(1, 1);
  v->addWidget(archive);
  v->addStretch();
  return page;
}

// ---- Upload ----

QWidget* SettingsPage::build_upload_page() {
  auto* page = new QWidget(this);
  page->setObjectName("tab_Upload");
  lbl_uphead1 = head_label("lbl_uphead1", "Options about your upload.");
  lbl_uphead2 =
      head_label("lbl_uphead2", "All changes are automaticly saved without a single button click.");
  auto* v = page_layout(page, {lbl_uphead1, lbl_uphead2});
  cbx_delmufileafterupload =
      check_box("cbx_delmufileafterupload", "Active file on top in Upload Queue", false,
                "upload_ontop", "upload_ontop_no");
  cbx_notifyonfinished = check_box("cbx_notifyonfinished", "Notify me on upload finished", true,
                                   "notify_on", "notify_off");
  cbx_playsoundonfinish =
      check_box("cbx_playsoundonfinish", "Play sound on upload finished", false, nullptr, nullptr);
  connect(cbx_playsoundonfinish, &QCheckBox::clicked, this,
          [this](bool checked) { guarded([&] { cbx_playsoundonfinishClick(checked); }); });
  cbx_genenableautoupload = check_box("cbx_genenableautoupload", "Start upload automatically", true,
                                      "general_aupos_an", "general_aupos_aus");
  for (QCheckBox* c : {cbx_delmufileafterupload, cbx_notifyonfinished, cbx_playsoundonfinish,
                       cbx_genenableautoupload})
    v->addWidget(c);
  v->addStretch();
  return page;
}

// ---- Appereance ----

QWidget* SettingsPage::build_display_page() {
  auto* page = new QWidget(this);
  page->setObjectName("tabDisplay");
  lbl_dishead1 = head_label("lbl_dishead1", "This options are for the display of the program.");
  lbl_dishead2 = head_label("lbl_dishead2",
                            "Remember: Alpha-Blend is only available on windows XP or higher.");
  auto* v = page_layout(page, {lbl_dishead1, lbl_dishead2});

  auto* blend = new QGroupBox(page);
  blend->setObjectName("grp_blend");
  auto* bv = new QVBoxLayout(blend);
  cbx_displenable =
      check_box("cbx_displenable", "Enable Alpha-Blend (transparency)", false, nullptr, nullptr);
  connect(cbx_displenable, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      tbar_displblending->setEnabled(checked);
      if (checked) {
        set_opacity_from(tbar_displblending->value());
      } else if (hooks_.set_window_opacity) {
        hooks_.set_window_opacity(1.0);
      }
      change_setting(checked ? "alphablend_enabled" : "alphablend_disabled");
    });
  });
  tbar_displblending = new QSlider(Qt::Horizontal, page);
  tbar_displblending->setObjectName("tbar_displblending");
  tbar_displblending->setRange(100, 255);
  tbar_displblending->setTickInterval(5);
  tbar_displblending->setTickPosition(QSlider::TicksBelow);
  tbar_displblending->setValue(255);
  tbar_displblending->setEnabled(false);
  tbar_displblending->installEventFilter(this);
  connect(tbar_displblending, &QSlider::valueChanged, this, [this](int position) {
    if (cbx_displenable->isChecked()) set_opacity_from(position);
  });
  bv->addWidget(cbx_displenable);
  bv->addWidget(tbar_displblending);
  v->addWidget(blend);

  auto* row = new QHBoxLayout;
  cbx_language = new RadioGroup(" Language ", {"English", "Deutsch"}, 2, page);
  cbx_language->setObjectName("cbx_language");
  cbx_language->setItemIndex(0);
  connect(cbx_language, &RadioGroup::itemClicked, this,
          [this](int i) { guarded([&] { cbx_languageClick(i); }); });
  row->addWidget(cbx_language, 0, Qt::AlignTop);
  auto* options = new QVBoxLayout;
  cbx_stay_on_top =
      check_box("cbx_stay_on_top", "Always Stay on Top", true, "sotop_enable", "sotop_disable");
  cbx_contextmenu = check_box("cbx_contextmenu", "Windows context menu", false, nullptr, nullptr);
  connect(cbx_contextmenu, &QCheckBox::clicked, this, [this](bool checked) {
    guarded([&] {
      change_setting(checked ? "context_menu" : "context_menu_no");
      if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    });
  });
  options->addWidget(cbx_stay_on_top);
  options->addWidget(cbx_contextmenu);
  options->addStretch();
  row->addLayout(options, 1);
  v->addLayout(row);
  v->addStretch();
  return page;
}

// ---- Connection ----

QWidget* SettingsPage::build_connection_page() {
  auto* page = new QWidget(this);
  page->setObjectName("tabConnection");
  lbl_connection_head1 =
      head_label("lbl_connection_head1", "Here you can change specific connection details.");
  lbl_connection_head2 = head_label("lbl_connection_head2",
                                    "Please note these values are depending on your connection.");
  auto* v = page_layout(page, {lbl_connection_head1, lbl_connection_head2});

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
  NxComboBox1 = list("NxComboBox1", buffer_entries, "upload_sbs");
  NxComboBox2 = list("NxComboBox2", buffer_entries, "upload_rbs");
  cmbx_upnetwork = list("cmbx_upnetwork", network_entries, "upload_network");
  NxGlyphButton1 = help_button(1);
  NxGlyphButton2 = help_button(2);
  NxGlyphButton3 = help_button(3);
  lbl_upnetwork = label("lbl_upnetwork", "Default Upload Network:");
  grid->addWidget(label("lbl_sbuffer", "Send Buffer Size:"), 0, 0);
  grid->addWidget(NxComboBox1, 0, 1);
  grid->addWidget(NxGlyphButton1, 0, 2);
  grid->addWidget(label("lbl_rbuffer", "Receive Buffer Size:"), 1, 0);
  grid->addWidget(NxComboBox2, 1, 1);
  grid->addWidget(NxGlyphButton2, 1, 2);
  grid->addWidget(lbl_upnetwork, 2, 0);
  grid->addWidget(cmbx_upnetwork, 2, 1);
  grid->addWidget(NxGlyphButton3, 2, 2);

  lbl_upmaxrate1 = label("lbl_upmaxrate1", "Max. Upload Rate:");
  lbl_upmaxrate2 = label("lbl_upmaxrate2", "KB/s (0: unlimited)");
  edt_upmaxrate = edit("edt_upmaxrate");
  edt_upmaxrate->setAlignment(Qt::AlignRight);
  edt_upmaxrate->setText("0");
  edt_upmaxrate->setFixedWidth(80);
  edt_upmaxrate->installEventFilter(this);
  auto* rate = new QHBoxLayout;
  rate->addWidget(edt_upmaxrate);
  rate->addWidget(lbl_upmaxrate2);
  rate->addStretch();
  grid->addWidget(lbl_upmaxrate1, 3, 0);
  grid->addLayout(rate, 3, 1, 1, 2);
  grid->setColumnStretch(3, 1);
  v->addLayout(grid);
  v->addStretch();
  return page;
}

// ---- Proxy ----

QWidget* SettingsPage::build_proxy_page() {
  auto* page = new QWidget(this);
  page->setObjectName("tabProxy");
  lbl_proxy_head1 = head_label("lbl_proxy_head1", "Change your proxy details here.");
  lbl_proxy_head2 = head_label("lbl_proxy_head2",
                               "All settings are saved in a seperate file in your install folder.");
  auto* v = page_layout(page, {lbl_proxy_head1, lbl_proxy_head2});

  auto* server = new QGroupBox(page);
  server->setObjectName("grp_proxy");
  auto* sv = new QFormLayout(server);
  cbx_proxyenabled =
      check_box("cbx_proxyenabled", "Enable Proxyserver", false, "proxy_enable", "proxy_disable");
  edt_proxyserver = edit("edt_proxyserver");
  edt_proxyport = edit("edt_proxyport");
  edt_proxyport->setFixedWidth(80);
  sv->addRow(cbx_proxyenabled);
  sv->addRow(label("lbl_proxyserver", "Server:"), edt_proxyserver);
  sv->addRow(label("lbl_proxyport", "Port:"), edt_proxyport);
  v->addWidget(server);

  auto* auth = new QGroupBox(page);
  auth->setObjectName("grp_proxyauth");
  auto* av = new QFormLayout(auth);
  cbx_proxyauth = check_box("cbx_proxyauth", "Basic Authentication", false, "proxy_authenable",
                            "proxy_authdisable");
  edt_proxyuser = edit("edt_proxyuser");
  edt_proxypass = edit("edt_proxypass");
  edt_proxypass->setEchoMode(QLineEdit::Password);
  edt_proxypass->setStyleSheet("lineedit-password-character: 42");
  lbl_connection_pwd = label("lbl_connection_pwd", "Password:");
  av->addRow(cbx_proxyauth);
  av->addRow(label("lbl_proxyuser", "Username:"), edt_proxyuser);
  av->addRow(lbl_connection_pwd, edt_proxypass);
  v->addWidget(auth);
  for (QLineEdit* e : {edt_proxyserver, edt_proxyport, edt_proxyuser, edt_proxypass})
    e->installEventFilter(this);
  v->addStretch();
  return page;
}

// ---- keys and leaving ----

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  const bool number_field = watched == edt_autozipat || watched == edt_upmaxrate;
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
      } else if (watched == tbar_displblending) {
        change_setting("alphablend_value");
      } else if (watched == edt_proxyserver) {
        change_setting("proxy_server");
      } else if (watched == edt_proxyport) {
        change_setting("proxy_port");
      } else if (watched == edt_proxyuser) {
        change_setting("proxy_username");
      } else if (watched == edt_proxypass) {
        change_setting("proxy_password");
      }
    });
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::number_field_left(QLineEdit* field) {
  if (field->text().trimmed().isEmpty()) field->setText("0");
  if (field == edt_autozipat) {
    bool ok = false;
    if (field->text().trimmed().toInt(&ok) > max_autozip_mb && ok)
      field->setText(QString::number(max_autozip_mb));
    change_setting("general_autozipat");
  } else {
    change_setting("upload_maxrate");
  }
}

// ---- handlers ----

void SettingsPage::cbx_acctypeClick(int index) {
  if (index == 0) change_setting("premium_enabled");
  if (index == 1) change_setting("trovians_enable");
}

void SettingsPage::btn_loginClick() {
  const int kind = cbx_acctype->itemIndex();
  if (kind == -1 || edt_username->text().isEmpty() || edt_password->text().isEmpty()) return;
  change_setting("username");
  change_setting("password");
  show_panel(panel_try_login);
  start_check(kind == 0 ? "premium" : "trovian");
}

void SettingsPage::Label3Click() {
  Shell::get().open_url("http://" + service_site + "/en/premium.html");
  if (QWidget* top = window()) top->showMinimized();
}

void SettingsPage::btn_logoutClick() {
  cbx_acctype->setItemIndex(-1);
  show_panel(panel_free_user);
  change_setting("premium_disabled");
  change_setting("trovians_disable");
}

void SettingsPage::cbx_playsoundonfinishClick(bool checked) {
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

void SettingsPage::cbx_languageClick(int index) {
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

int SettingsPage::selected_account_kind() const { return cbx_acctype->itemIndex(); }

void SettingsPage::set_save_queue_checked(bool checked) { cbx_gensavequeue->setChecked(checked); }

// ---- change codes ----

void SettingsPage::change_setting(const QString& code) {
  const auto common_tail = [this] {
    if (cfg_sound == QLatin1String("1")) cbx_playsoundonfinish->setChecked(true);
    if (cfg_sound == QLatin1String("0")) cbx_playsoundonfinish->setChecked(false);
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
    edt_username->setEnabled(on);
    edt_password->setEnabled(on);
  };
  const auto account_off = [&] {
    fields_enabled(false);
    edt_username->clear();
    edt_password->clear();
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
    edt_username->setText(cfg_username);
    edt_password->setText(cfg_password);
  } else if (c == "trovians_disable") {
    cfg_trovians = "0";
    account_off();
  } else if (c == "username") {
    cfg_username = edt_username->text();
  } else if (c == "password") {
    cfg_password = edt_password->text();
  } else if (c == "general_history" || c == "general_history_no") {
    cfg_history = c == "general_history" ? "1" : "0";
  } else if (c == "general_autozip") {
    cfg_autozip = "1";
    edt_autozipat->setEnabled(true);
  } else if (c == "general_autozip_no") {
    cfg_autozip = "0";
    edt_autozipat->setEnabled(false);
  } else if (c == "upload_maxrate") {
    cfg_max_rate = edt_upmaxrate->text();
  } else if (c == "general_AM2T" || c == "general_AM2T_aus") {
    cfg_always_tray = c == "general_AM2T";
  } else if (c == "general_update" || c == "general_update_aus") {
    cfg_check_update = c == "general_update";
  } else if (c == "sound_on") {
    cfg_sound = "1";
  } else if (c == "sound_off") {
    cfg_sound = "0";
    cbx_playsoundonfinish->setChecked(false);
  } else if (c == "sound_path") {
    // cfg_sound_path was set by the caller; only the file is written.
  } else if (c == "alphablend_enabled" || c == "alphablend_disabled") {
    cfg_alphablend = c == "alphablend_enabled" ? "1" : "0";
  } else if (c == "alphablend_value") {
    cfg_alphablend_value = QString::number(tbar_displblending->value());
  } else if (c == "general_autozipat") {
    cfg_autozip_at = whole_number(edt_autozipat->text());
  } else if (c == "general_winrar") {
    cfg_winrar_path = edt_winrar->text();
  } else if (c == "upload_network") {
    cfg_network = QString::number(cmbx_upnetwork->currentIndex());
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
    cfg_send_buffer = NxComboBox1->currentIndex();
  } else if (c == "upload_rbs") {
    cfg_recv_buffer = NxComboBox2->currentIndex();
  } else if (c == "context_menu" || c == "context_menu_no") {
    cfg_context_menu = c == "context_menu" ? "1" : "0";
  } else if (c == "sotop_enable" || c == "sotop_disable") {
    const bool on = c == "sotop_enable";
    cfg_stay_on_top = on ? "1" : "0";
    cbx_stay_on_top->setChecked(on);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on);
  } else if (c == "proxy_enable" || c == "proxy_disable") {
    cfg_proxy_enabled = c == "proxy_enable" ? "1" : "0";
  } else if (c == "proxy_server") {
    cfg_proxy_server = edt_proxyserver->text();
  } else if (c == "proxy_port") {
    cfg_proxy_port = edt_proxyport->text();
  } else if (c == "proxy_authenable" || c == "proxy_authdisable") {
    cfg_proxy_auth = c == "proxy_authenable" ? "1" : "0";
  } else if (c == "proxy_username") {
    cfg_proxy_user = edt_proxyuser->text();
  } else if (c == "proxy_password") {
    cfg_proxy_pass = edt_proxypass->text();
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
      cbx_acctype->setItemIndex(0);
      edt_username->setEnabled(true);
      edt_password->setEnabled(true);
      edt_username->setText(cfg_username);
      edt_password->setText(cfg_password);
    }
    if (cfg_trovians == QLatin1String("1")) {
      cbx_acctype->setItemIndex(1);
      edt_username->setEnabled(true);
      edt_password->setEnabled(true);
      edt_username->setText(cfg_username);
      edt_password->setText(cfg_password);
    }
    // 3
    if (cfg_history == QLatin1String("0")) cbx_genenablehistory->setChecked(false);
    // 4
    if (cfg_autozip == QLatin1String("0") || cfg_winrar_path.isEmpty()) {
      cbx_genautozip->setChecked(false);
      cfg_autozip = "0";
    }
    edt_autozipat->setEnabled(cfg_autozip == QLatin1String("1"));
    // 5
    cbx_genalwtray->setChecked(cfg_always_tray);
    cbx_genUpdate->setChecked(cfg_check_update);
    // 6
    if (cfg_max_rate != QLatin1String("0")) edt_upmaxrate->setText(cfg_max_rate);
    // 7
    if (cfg_alphablend == QLatin1String("1")) {
      tbar_displblending->setValue(whole_number(cfg_alphablend_value));
      cbx_displenable->setChecked(true);
      tbar_displblending->setEnabled(true);
      // The track bar keeps the value within 100..255, so a stored value
      // cannot make the window (nearly) invisible.
      set_opacity_from(tbar_displblending->value());
    }
    // 8, 9: a threshold outside 1..100 becomes 100.
    if (cfg_autozip_at < 1 || cfg_autozip_at > max_autozip_mb) cfg_autozip_at = max_autozip_mb;
    edt_autozipat->setText(QString::number(cfg_autozip_at));
    if (cfg_autozip != QLatin1String("1")) cfg_autozip_at = max_autozip_mb;
    // 10
    if (cfg_winrar_path.isEmpty() || !QFileInfo(cfg_winrar_path).isFile()) {
      if (hooks_.find_archiver) hooks_.find_archiver();
    }
    if (!cfg_winrar_path.isEmpty()) edt_winrar->setText(cfg_winrar_path);
    // 11
    cbx_notifyonfinished->setChecked(cfg_notify == 1);
    // 12
    if (cfg_language == QLatin1String("english")) {
      cbx_language->setItemIndex(0);
      apply_english_texts();
      process();
    } else if (cfg_language == QLatin1String("german")) {
      cbx_language->setItemIndex(1);
      apply_german_texts();
      process();
    }
    // 13
    cbx_delmufileafterupload->setChecked(cfg_file_on_top == QLatin1String("1"));
    // 14
    const bool on_top = cfg_stay_on_top == QLatin1String("1");
    cbx_stay_on_top->setChecked(on_top);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on_top);
    // 15: with the proxy off its fields stay empty, whatever is stored.
    if (cfg_proxy_enabled == QLatin1String("1")) {
      cbx_proxyenabled->setChecked(true);
      edt_proxyserver->setText(cfg_proxy_server);
      edt_proxyport->setText(cfg_proxy_port);
      if (cfg_proxy_auth == QLatin1String("1")) {
        cbx_proxyauth->setChecked(true);
        edt_proxyuser->setText(cfg_proxy_user);
        edt_proxypass->setText(cfg_proxy_pass);
      }
    }
    // 16
    if (cfg_context_menu == QLatin1String("0")) cbx_contextmenu->setChecked(false);
    if (cfg_context_menu == QLatin1String("1")) cbx_contextmenu->setChecked(true);
    if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    // 17
    NxComboBox1->setCurrentIndex(cfg_send_buffer >= 0 && cfg_send_buffer <= 3 ? cfg_send_buffer
                                                                              : 1);
    NxComboBox2->setCurrentIndex(cfg_recv_buffer >= 0 && cfg_recv_buffer <= 3 ? cfg_recv_buffer
                                                                              : 1);
    // 18: an index outside the list shows no entry.
    const int network = whole_number(cfg_network);
    cmbx_upnetwork->setCurrentIndex(network >= 0 && network < cmbx_upnetwork->count() ? network
                                                                                      : -1);
    // 19
    if (cfg_auto_upload == QLatin1String("0")) cbx_genenableautoupload->setChecked(false);
    // 20 (the saved queue) is the window's.
    // 21
    if (cfg_save_queue == QLatin1String("0")) cbx_gensavequeue->setChecked(false);
    // 22
    if (cfg_sound == QLatin1String("0")) cbx_playsoundonfinish->setChecked(false);
  } catch (const std::exception&) {
    // A stored value that cannot be used ends the value phase without a
    // message; the controls not reached keep their state.
    return false;
  }
  return true;
}

// ---- captions ----

void SettingsPage::apply_captions() {
  SettingsMenu->setTabText(SettingsMenu->indexOf(tabLogin), "Login");
  SettingsMenu->setTabText(SettingsMenu->indexOf(tabGeneral), msg_tab_general);
  SettingsMenu->setTabText(SettingsMenu->indexOf(tab_Upload), msg_tab_upload);
  SettingsMenu->setTabText(SettingsMenu->indexOf(tabDisplay), msg_tab_display);
  SettingsMenu->setTabText(SettingsMenu->indexOf(tabConnection), msg_tab_connection);

  lbl_loginhead1->setText(msg_login_head1);
  lbl_loginhead2->setText(msg_login_head2);
  lbl_loginhead3->setText(msg_login_head3);
  lbl_loginuser->setText(msg_login_user);
  lbl_loginpass->setText(msg_login_password);
  btn_login->setText(msg_login_button);
  btn_logout->setText(msg_reset_button);

  lbl_genhead1->setText(msg_general_head1);
  lbl_genhead2->setText(msg_general_head2);
  cbx_genenablehistory->setText(msg_opt_history);
  cbx_genautozip->setText(msg_opt_autozip);
  cbx_genalwtray->setText(msg_opt_tray);
  cbx_gensavequeue->setText(msg_opt_save_queue);

  lbl_uphead1->setText(msg_upload_head1);
  lbl_uphead2->setText(msg_upload_head2);
  cbx_delmufileafterupload->setText(msg_opt_file_on_top);
  cbx_notifyonfinished->setText(msg_opt_notify);
  cbx_playsoundonfinish->setText(msg_opt_sound);
  cbx_genenableautoupload->setText(msg_opt_auto_upload);
  cbx_genenableautoupload->setToolTip(with_line_breaks(msg_hint_auto_upload));

  lbl_dishead1->setText(msg_display_head1);
  lbl_dishead2->setText(msg_display_head2);
  cbx_displenable->setText(msg_opt_alphablend);
  cbx_stay_on_top->setText(msg_opt_stay_on_top);
  cbx_contextmenu->setText(msg_opt_context_menu);
  cbx_contextmenu->setToolTip(with_line_breaks(msg_hint_context_menu));

  lbl_connection_head1->setText(msg_connection_head1);
  lbl_connection_head2->setText(msg_connection_head2);
  lbl_upmaxrate1->setText(msg_max_rate);
  lbl_upmaxrate2->setText(msg_max_rate_unit);
  lbl_upnetwork->setText(msg_network);

  lbl_proxy_head1->setText(msg_proxy_head1);
  lbl_proxy_head2->setText(msg_proxy_head2);
  cbx_proxyenabled->setText(msg_opt_proxy);
  cbx_proxyauth->setText(msg_opt_proxy_auth);
  lbl_connection_pwd->setText(msg_proxy_password);
}

// ---- the expiry question ----

bool ask_upload_though_expired() {
  return Dialogs::get().message(msg_account_expired_question, msg_account_expired_caption,
                                Dialogs::Icon::Question, Dialogs::Buttons::YesNo) == Dialogs::Yes;
}
