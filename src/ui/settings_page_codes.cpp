// The change codes: every control reports a change by a code; the code
// updates the variable (and the controls that follow it) and the settings
// file is written.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include "service/account_check.h"
#include "settings/globals.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/error_display.h"
#include "ui/settings_page.h"
#include "ui/settings_page_detail.h"

using settings_page_detail::whole_number;

// ---- change codes ----

void SettingsPage::change_setting(const QString& code) {
  const auto common_tail = [this] {
    if (cfg_sound == QLatin1String("1")) sound_check->setChecked(true);
    if (cfg_sound == QLatin1String("0")) sound_check->setChecked(false);
    // A full disk or a write-protected folder: the user learns that the
    // change lasts only until the program ends.
    // (The start's first codes can come before a message table is applied.)
    if (const QString why = save_settings(); !why.isEmpty())
      AppEventException(msg(Msg::SettingsNotSaved).isEmpty()
                            ? why
                            : QString(msg(Msg::SettingsNotSaved)).arg(why));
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
    cfg_password_unopened.clear();
    account_state().login_state.clear();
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
    // A new password replaces one that could not be opened.
    if (!cfg_password.isEmpty()) cfg_password_unopened.clear();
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
    // The slider's position goes with it, so the next start finds a value.
    if (c == "alphablend_enabled")
      cfg_alphablend_value = QString::number(alphablend_slider->value());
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
  } else if (c == "upload_copylinks" || c == "upload_copylinks_no") {
    cfg_copy_links = c == "upload_copylinks" ? "1" : "0";
  } else if (c == "desktop_notify" || c == "desktop_notify_no") {
    cfg_desktop_notify = c == "desktop_notify" ? "1" : "0";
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
    if (!cfg_proxy_pass.isEmpty()) cfg_proxy_pass_unopened.clear();
  } else if (c == "general_aupos_an" || c == "general_aupos_aus") {
    cfg_auto_upload = c == "general_aupos_an" ? "1" : "0";
  }
}
