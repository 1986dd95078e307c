/*
 * Builds the tabs of the settings page and turns what the user does there into Change codes for
 * change_setting(). Check boxes report on a click, while the number fields, the proxy fields and
 * the opacity slider report when they lose the focus, through eventFilter(). Login checks run
 * through start_check(), and their results come back as a signal that ends in show_panel().
 * Effects outside the page go through the callbacks in hooks_, each of which may be unset and is
 * tested before its call.
 */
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
#include "checks/account_checks.h"
#include "settings/program_constants.h"
#include "settings/service_hosts.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/settings_page_detail.h"

using settings_page_detail::whole_number;
using settings_page_detail::with_line_breaks;

// ---------------------------------------------------------------- RadioGroup

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(16);
  // The button's id is its item index, which the rest of the class relies on. Items fill row by
  // row: with 2 columns, item 3 lands in row 1, column 1. `columns` must be at least 1.
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    b->setObjectName(QString("%1_item%2").arg(objectName()).arg(i));
    buttons_->addButton(b, i);
    grid->addWidget(b, i / columns, i % columns);
  }
  // Exclusive by hand, so that "nothing chosen" stays possible.
  buttons_->setExclusive(false);
  // In a group that is not exclusive, a click on a checked button unchecks it and leaves the
  // others alone; both are put right here. setChecked() emits no click, so this does not call
  // itself.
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
  // button() gives null for an unknown id, so any index without an item, -1 included, clears the
  // choice.
  if (!item(index)) index = -1;
  const bool changed = index != index_;
  index_ = index;
  for (QAbstractButton* b : buttons_->buttons()) b->setChecked(buttons_->id(b) == index);
  // Also sent for changes made from code, and with -1 when the choice is cleared. index_ and the
  // buttons already show the new state by then.
  if (changed) emit itemClicked(index);
}

// ---------------------------------------------------------------- the page

SettingsPage::SettingsPage(Settings& settings, AccountChecks& checks, QWidget* parent)
    : QWidget(parent), settings_(settings), checks_(checks) {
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

  connect(&checks_, &AccountChecks::result, this, [this](const QString& text) { show_panel(text); });
  // The answer goes back through the pointer, so the signal has to be delivered directly, while
  // the sender's variable still exists.
  connect(&checks_, &AccountChecks::expiry_question, this,
          [](bool* upload_anyway) { *upload_anyway = ask_upload_though_expired(); });
}

SettingsPage::~SettingsPage() = default;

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

void SettingsPage::set_desktop_notifications_available(bool available) {
  desktop_notify_check->setEnabled(available);
}

QCheckBox* SettingsPage::check_box(const char* name, const QString& text, bool checked,
                                   std::optional<Change> on, std::optional<Change> off) {
  auto* c = new QCheckBox(text, this);
  c->setObjectName(name);
  c->setChecked(checked);
  // With only one of the two codes given, the box is made but reports nothing. The codes are
  // captured by value because the parameters are gone when the click comes.
  if (on && off) {
    // clicked: only the user's change reports a code, never a change from code.
    connect(c, &QCheckBox::clicked, this, [this, on = *on, off = *off](bool now_checked) {
      guarded([&] { change_setting(now_checked ? on : off); });
    });
  }
  return c;
}

QToolButton* SettingsPage::help_button(int which) {
  auto* b = new QToolButton(this);
  // `which` counts from 1 to 3 and is not checked here; help_button_click() takes the same
  // numbers.
  static const char* const names[] = {"send_buffer_help", "recv_buffer_help", "network_help"};
  b->setObjectName(names[which - 1]);
  b->setText("?");
  b->setAutoRaise(true);
  b->setFixedSize(22, 22);
  connect(b, &QToolButton::clicked, this,
          [this, which] { guarded([&] { help_button_click(which); }); });
  return b;
}

// ---- keys and leaving ----

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  const bool number_field = watched == autozip_size_edit || watched == max_rate_edit;
  if (number_field && event->type() == QEvent::KeyPress) {
    // Typed characters: digits only (backspace and the other editing keys
    // carry no printable text). Pasting is not filtered here.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Returning true swallows the key: "a", a space or a minus sign never reaches the field, "7"
    // does.
    if (text.size() == 1 && text[0].isPrint() && !(text[0] >= '0' && text[0] <= '9')) return true;
  }
  // Leaving reports the setting even if the text is unchanged. Qt also sends this event when the
  // whole window loses the focus, so a report can come more than once.
  if (event->type() == QEvent::FocusOut) {
    guarded([&] {
      if (number_field) {
        number_field_left(static_cast<QLineEdit*>(watched));
      } else if (watched == alphablend_slider) {
        change_setting(Change::AlphablendValue);
      } else if (watched == proxy_server_edit) {
        change_setting(Change::ProxyServer);
      } else if (watched == proxy_port_edit) {
        change_setting(Change::ProxyPort);
      } else if (watched == proxy_user_edit) {
        change_setting(Change::ProxyUsername);
      } else if (watched == proxy_password_edit) {
        change_setting(Change::ProxyPassword);
      }
    });
  }
  // The focus event is passed on as well, as the widget needs it for its own state, such as the
  // cursor.
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::number_field_left(QLineEdit* field) {
  if (field->text().trimmed().isEmpty()) field->setText("0");
  if (field == autozip_size_edit) {
    bool ok = false;
    // toInt() sets `ok` while the left side is evaluated, so the test of `ok` has to stay on the
    // right. The field is capped before the change is reported.
    if (field->text().trimmed().toInt(&ok) > max_autozip_mb && ok)
      field->setText(QString::number(max_autozip_mb));
    change_setting(Change::AutozipAt);
  } else {
    // eventFilter() calls this for the two number fields only, so here it is max_rate_edit.
    change_setting(Change::MaxRate);
  }
}

// ---- handlers ----

void SettingsPage::account_kind_clicked(int index) {
  // An index of -1, the cleared choice, matches neither line; reset_login_clicked() reports the
  // disabling codes itself.
  if (index == 0) change_setting(Change::PremiumEnabled);
  if (index == 1) change_setting(Change::TroviansEnable);
}

void SettingsPage::login_clicked() {
  const int kind = account_kind_choice->itemIndex();
  if (kind == -1 || username_edit->text().isEmpty() || password_edit->text().isEmpty()) return;
  // Both go out before the check starts, since start_check() is given only the kind of account.
  change_setting(Change::Username);
  change_setting(Change::Password);
  // Shown before the check starts, so that a result arriving at once is not overwritten by this
  // text.
  show_panel(panel_try_login);
  start_check(kind == 0 ? "premium" : "trovian");
}

void SettingsPage::get_account_clicked() {
  Shell::get().open_url(service_origin(settings_.service.site) + "/en/premium.html");
  // window() is the top-level widget around the page, so the whole window is minimized.
  if (QWidget* top = window()) top->showMinimized();
}

void SettingsPage::reset_login_clicked() {
  account_kind_choice->setItemIndex(-1);
  show_panel(msg(Msg::FreeUser).isEmpty() ? panel_free_user : msg(Msg::FreeUser));
  // Both kinds are switched off, whichever was chosen, because the choice has already been cleared
  // above.
  change_setting(Change::PremiumDisabled);
  change_setting(Change::TroviansDisable);
}

void SettingsPage::sound_clicked(bool checked) {
  if (!checked) {
    change_setting(Change::SoundOff);
    return;
  }
  // The file dialog is needed only while the sound setting counts as off; otherwise the box simply
  // switches it on.
  if (!settings_.upload.sound.off()) {
    change_setting(Change::SoundOn);
    return;
  }
  const QStringList files = Dialogs::get().open_files("", msg(Msg::FilterWaveFiles));
  if (files.isEmpty()) {
    change_setting(Change::SoundOff);  // unchecks the box again
    return;
  }
  // The dialog can return several files; the first one counts. The path is stored before either
  // code is reported.
  settings_.upload.sound_path = files.first();
  change_setting(Change::SoundOn);
  change_setting(Change::SoundPath);
}

void SettingsPage::language_clicked(int index) {
  if (index == 0) change_setting(Change::LanguageEnglish);
  if (index == 1) change_setting(Change::LanguageGerman);
  QThread::msleep(1);
  // Handles waiting events after the language change and before the shell verbs are updated. Both
  // hooks run for any index, even one that changes no language.
  if (hooks_.process_messages) hooks_.process_messages();
  if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
}

void SettingsPage::help_button_click(int which) {
  const Msg titles[] = {Msg::HelpSendBufferTitle, Msg::HelpRecvBufferTitle,
                        Msg::HelpNetworkTitle};
  const Msg texts[] = {Msg::HelpSendBuffer, Msg::HelpRecvBuffer, Msg::HelpNetwork};
  // Has to stand before the arrays are read. The two run in parallel: 2 gives the title and text
  // for the receive buffer.
  if (which < 1 || which > 3) return;
  Dialogs::get().message(with_line_breaks(msg(texts[which - 1])), msg(titles[which - 1]),
                         Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void SettingsPage::start_check(const QString& kind) {
  // A set hook replaces the page's own check entirely. Without it, any kind other than "premium"
  // is checked as Trovian.
  if (hooks_.start_account_check)
    hooks_.start_account_check(kind);
  else
    checks_.start(kind == QLatin1String("premium") ? AccountKind::Premium : AccountKind::Trovian);
}

void SettingsPage::show_panel(const QString& text) {
  if (hooks_.show_login_panel) hooks_.show_login_panel(text);
}

void SettingsPage::set_opacity_from(int position) {
  // Maps 0..255 to 0.0..1.0, so position 51 gives 0.2.
  if (hooks_.set_window_opacity) hooks_.set_window_opacity(position / 255.0);
}

int SettingsPage::selected_account_kind() const { return account_kind_choice->itemIndex(); }

// setChecked() emits no clicked signal, so a box made by check_box() reports no code for this.
void SettingsPage::set_save_queue_checked(bool checked) { save_queue_check->setChecked(checked); }

// ---- the expiry question ----

bool ask_upload_though_expired() {
  // Any answer other than Yes counts as no.
  return Dialogs::get().message(msg(Msg::AccountExpiredQuestion), msg(Msg::AccountExpiredCaption),
                                Dialogs::Icon::Question, Dialogs::Buttons::YesNo) == Dialogs::Yes;
}

void SettingsPage::update_password_note() {
  // One plain HTTP address, site or upload host, is enough for the note. It is worked out only on
  // a call, so a change of the service or the password text needs another one.
  const bool plain = service_is_plain_http(settings_.service.site) ||
                     service_is_plain_http(settings_.service.upload_host);
  // The field holds the account's password whenever an account kind is chosen.
  password_plain_note->setHidden(!plain || password_edit->text().isEmpty());
}
