// The change codes: every control reports a change by a code; the code
// updates the setting (and the controls that follow it) and the settings
// file is written.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <iterator>

#include "checks/account_checks.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/error_display.h"
#include "ui/settings_page.h"
#include "ui/settings_page_detail.h"

using settings_page_detail::whole_number;

namespace {

// The codes as the page has always spelled them, with their mixed endings
// ("_no", "_aus" off, "_an" on) and "language_deutsch" for the stored
// "german".
struct ChangeName {
  // Each entry pairs a Change with its code. The code is a string literal, so the pointer stays
  // valid for the whole run.
  Change change;
  const char* code;
};
// Both lookups below search this table by value, so the order of the entries doesn't matter to
// them.
constexpr ChangeName kChangeNames[] = {
    {Change::PremiumEnabled, "premium_enabled"},
    {Change::PremiumDisabled, "premium_disabled"},
    {Change::TroviansEnable, "trovians_enable"},
    {Change::TroviansDisable, "trovians_disable"},
    {Change::Username, "username"},
    {Change::Password, "password"},
    {Change::History, "general_history"},
    {Change::HistoryNo, "general_history_no"},
    {Change::Autozip, "general_autozip"},
    {Change::AutozipNo, "general_autozip_no"},
    {Change::MaxRate, "upload_maxrate"},
    {Change::AlwaysTray, "general_AM2T"},
    {Change::AlwaysTrayOff, "general_AM2T_aus"},
    {Change::CheckUpdate, "general_update"},
    {Change::CheckUpdateOff, "general_update_aus"},
    {Change::SoundOn, "sound_on"},
    {Change::SoundOff, "sound_off"},
    {Change::SoundPath, "sound_path"},
    {Change::AlphablendEnabled, "alphablend_enabled"},
    {Change::AlphablendDisabled, "alphablend_disabled"},
    {Change::AlphablendValue, "alphablend_value"},
    {Change::AutozipAt, "general_autozipat"},
    {Change::Archiver, "general_winrar"},
    {Change::Network, "upload_network"},
    {Change::SaveQueue, "general_queue"},
    {Change::SaveQueueOff, "general_queue_aus"},
    {Change::NotifyOn, "notify_on"},
    {Change::NotifyOff, "notify_off"},
    {Change::CopyLinks, "upload_copylinks"},
    {Change::CopyLinksNo, "upload_copylinks_no"},
    {Change::DesktopNotify, "desktop_notify"},
    {Change::DesktopNotifyNo, "desktop_notify_no"},
    {Change::LanguageEnglish, "language_english"},
    {Change::LanguageGerman, "language_deutsch"},
    {Change::FileOnTop, "upload_ontop"},
    {Change::FileOnTopNo, "upload_ontop_no"},
    {Change::SendBuffer, "upload_sbs"},
    {Change::RecvBuffer, "upload_rbs"},
    {Change::ContextMenu, "context_menu"},
    {Change::ContextMenuNo, "context_menu_no"},
    {Change::StayOnTop, "sotop_enable"},
    {Change::StayOnTopOff, "sotop_disable"},
    {Change::ProxyEnable, "proxy_enable"},
    {Change::ProxyDisable, "proxy_disable"},
    {Change::ProxyServer, "proxy_server"},
    {Change::ProxyPort, "proxy_port"},
    {Change::ProxyAuthEnable, "proxy_authenable"},
    {Change::ProxyAuthDisable, "proxy_authdisable"},
    {Change::ProxyUsername, "proxy_username"},
    {Change::ProxyPassword, "proxy_password"},
    {Change::AutoUploadOn, "general_aupos_an"},
    {Change::AutoUploadOff, "general_aupos_aus"},
    {Change::Simultaneous, "upload_simultaneous"},
};
// Compares counts only, so it relies on Simultaneous staying the last enumerator, on the values
// running from 0 without gaps, and on each Change being listed once.
static_assert(std::size(kChangeNames) == static_cast<size_t>(Change::Simultaneous) + 1,
              "every change has its code");

}  // namespace

// Searches the table from the top; a value without an entry gives a null string.
QString change_code(Change change) {
  for (const ChangeName& n : kChangeNames)
    if (n.change == change) return QString::fromLatin1(n.code);
  return {};
}

// The inverse of change_code. The comparison is exact and case-sensitive, so "general_AM2T" is
// found but "general_am2t" gives nullopt.
std::optional<Change> change_named(const QString& code) {
  for (const ChangeName& n : kChangeNames)
    if (code == QLatin1String(n.code)) return n.change;
  return std::nullopt;
}

// ---- change codes ----

void SettingsPage::change_setting(const QString& code) {
  const std::optional<Change> change = change_named(code);
  // An unknown code is passed on as null, so it still reaches the save. The pointer refers to the
  // local optional, which is fine because run_change uses it only during the call.
  run_change(change ? &*change : nullptr);
}

void SettingsPage::change_setting(Change change) { run_change(&change); }

// Both overloads of change_setting end here. The change is applied in memory first and the
// settings are saved afterwards, whether apply_change returns or throws.
void SettingsPage::run_change(const Change* change) {
  const auto common_tail = [this] {
    // The two tests are separate because a stored value can satisfy neither; the box then stays as
    // it is. SoundOn relies on this line for its tick.
    if (settings_.upload.sound) sound_check->setChecked(true);
    if (settings_.upload.sound.off()) sound_check->setChecked(false);
    // A full disk or a write-protected folder: the user learns that the
    // change lasts only until the program ends.
    // (The start's first codes can come before a message table is applied.)
    if (const QString why = save_settings(settings_); !why.isEmpty())
      AppEventException(msg(Msg::SettingsNotSaved).isEmpty()
                            ? why
                            : QString(msg(Msg::SettingsNotSaved)).arg(why));
  };
  try {
    // An unknown code changes nothing, but the file is written all the same.
    if (change) apply_change(*change);
  } catch (...) {
    // The file is written all the same; the error goes on to the caller's
    // error display.
    common_tail();
    // Rethrown only after the save, so whatever apply_change had already stored before the error
    // is in the file too.
    throw;
  }
  common_tail();
}

// Changes only the settings in memory and the controls that depend on them. Writing the file is
// left to run_change, so a call that bypasses it would not be saved.
void SettingsPage::apply_change(Change c) {
  Settings& s = settings_;
  const auto fields_enabled = [this](bool on) {
    username_edit->setEnabled(on);
    password_edit->setEnabled(on);
  };
  // Premium and Trovians share one username and password, so switching either off erases them from
  // the fields and the settings alike, together with the unopened password and the login state.
  const auto account_off = [&] {
    fields_enabled(false);
    username_edit->clear();
    password_edit->clear();
    s.account.username.clear();
    s.account.password.clear();
    s.account.password_unopened.clear();
    checks_.state().login_state.clear();
  };

  // There is no default case, which lets the compiler warn when a new Change is not handled here.
  switch (c) {
    case Change::PremiumEnabled:
      s.account.premium = true;
      // The two account kinds exclude each other: enabling one clears the other's flag, here and
      // in TroviansEnable.
      s.account.trovians = false;
      fields_enabled(true);
      break;
    case Change::PremiumDisabled:
      s.account.premium = false;
      account_off();
      break;
    case Change::TroviansEnable:
      s.account.trovians = true;
      s.account.premium = false;
      fields_enabled(true);
      // The fields are refilled from the settings, so they show what is stored and not what was
      // left in them.
      username_edit->setText(s.account.username);
      password_edit->setText(s.account.password);
      break;
    case Change::TroviansDisable:
      s.account.trovians = false;
      account_off();
      break;
    case Change::Username:
      s.account.username = username_edit->text();
      break;
    case Change::Password:
      // Stored before the test below, which looks at the new value: emptying the field leaves
      // password_unopened alone.
      s.account.password = password_edit->text();
      // A new password replaces one that could not be opened.
      if (!s.account.password.isEmpty()) s.account.password_unopened.clear();
      break;
    case Change::History:
    case Change::HistoryNo:
      // Paired codes share a case, and the comparison yields the new value: History stores true,
      // HistoryNo stores false.
      s.general.history = c == Change::History;
      break;
    case Change::Autozip:
    case Change::AutozipNo:
      s.general.autozip = c == Change::Autozip;
      // The size can be edited only while automatic zipping is on; its stored value is not
      // touched.
      autozip_size_edit->setEnabled(c == Change::Autozip);
      break;
    case Change::MaxRate:
      s.upload.max_rate = Stored<int>::from_text(max_rate_edit->text());
      break;
    case Change::AlwaysTray:
    case Change::AlwaysTrayOff:
      s.general.always_tray = c == Change::AlwaysTray;
      break;
    case Change::CheckUpdate:
    case Change::CheckUpdateOff:
      s.general.check_update = c == Change::CheckUpdate;
      break;
    case Change::SoundOn:
      s.upload.sound = true;
      break;
    case Change::SoundOff:
      s.upload.sound = false;
      sound_check->setChecked(false);
      break;
    case Change::SoundPath:
      // The sound's path was set by the caller; only the file is written.
      break;
    case Change::AlphablendEnabled:
    case Change::AlphablendDisabled:
      s.display.alphablend = c == Change::AlphablendEnabled;
      // The slider's position goes with it, so the next start finds a value.
      if (c == Change::AlphablendEnabled) s.display.alphablend_value = alphablend_slider->value();
      break;
    case Change::AlphablendValue:
      s.display.alphablend_value = alphablend_slider->value();
      break;
    case Change::AutozipAt:
      // whole_number throws before the assignment happens. " 12 " stores 12, while "", "12 MB" or
      // a number too big for an int keeps the old threshold, and run_change saves that old value
      // and passes the error on.
      s.general.autozip_at = whole_number(autozip_size_edit->text());
      break;
    case Change::Archiver:
      s.general.archiver = archiver_path_edit->text();
      break;
    case Change::Network:
      // The position in the list is stored, not its text, so reordering the entries would change
      // what a saved number means. Without a selection the index is -1.
      s.upload.network = network_list->currentIndex();
      break;
    case Change::SaveQueue:
    case Change::SaveQueueOff:
      s.general.save_queue = c == Change::SaveQueue;
      break;
    case Change::NotifyOn:
    case Change::NotifyOff:
      s.upload.notify = c == Change::NotifyOn;
      break;
    case Change::CopyLinks:
    case Change::CopyLinksNo:
      s.upload.copy_links = c == Change::CopyLinks;
      break;
    case Change::DesktopNotify:
    case Change::DesktopNotifyNo:
      s.upload.desktop_notify = c == Change::DesktopNotify;
      break;
    case Change::LanguageEnglish:
      s.display.language = Language::English;
      apply_english_texts();
      break;
    case Change::LanguageGerman:
      s.display.language = Language::German;
      apply_german_texts();
      break;
    case Change::FileOnTop:
    case Change::FileOnTopNo:
      s.upload.file_on_top = c == Change::FileOnTop;
      break;
    case Change::SendBuffer:
      // Stored as a list position, like the network, and so is the receive buffer below.
      s.upload.send_buffer = send_buffer_list->currentIndex();
      break;
    case Change::RecvBuffer:
      s.upload.recv_buffer = recv_buffer_list->currentIndex();
      break;
    case Change::ContextMenu:
    case Change::ContextMenuNo:
      s.display.context_menu = c == Change::ContextMenu;
      break;
    case Change::StayOnTop:
    case Change::StayOnTopOff: {
      const bool on = c == Change::StayOnTop;
      s.display.stay_on_top = on;
      stay_on_top_check->setChecked(on);
      // The hook is optional; without it the setting and the check box still change.
      if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on);
      break;
    }
    case Change::ProxyEnable:
    case Change::ProxyDisable:
      // Only the flag changes. Unlike switching an account off, disabling the proxy keeps its
      // server, port, user and password for the next time.
      s.proxy.enabled = c == Change::ProxyEnable;
      break;
    case Change::ProxyServer:
      s.proxy.server = proxy_server_edit->text();
      break;
    case Change::ProxyPort:
      s.proxy.port = Stored<int>::from_text(proxy_port_edit->text());
      break;
    case Change::ProxyAuthEnable:
    case Change::ProxyAuthDisable:
      s.proxy.basic_auth = c == Change::ProxyAuthEnable;
      break;
    case Change::ProxyUsername:
      s.proxy.user = proxy_user_edit->text();
      break;
    case Change::ProxyPassword:
      s.proxy.password = proxy_password_edit->text();
      // The same rule as for the account password: only a non-empty entry replaces the unopened
      // one.
      if (!s.proxy.password.isEmpty()) s.proxy.password_unopened.clear();
      break;
    case Change::AutoUploadOn:
    case Change::AutoUploadOff:
      s.general.auto_upload = c == Change::AutoUploadOn;
      break;
    case Change::Simultaneous:
      s.upload.simultaneous = simultaneous_spin->value();
      break;
  }
}
