// The value phase of the start-up apply: the loaded settings into the
// controls and the window options, in a fixed order.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <optional>
#include <vector>

#include "settings/globals.h"
#include "settings/program_constants.h"
#include "text/language.h"
#include "ui/settings_page.h"
#include "ui/settings_page_detail.h"

// ---- the value phase of the start-up apply ----

namespace {

// A stored whole number, or nothing when the text is not one.
std::optional<int> stored_number(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

std::vector<SettingsPage::UnusableValue> SettingsPage::apply_values() {
  std::vector<UnusableValue> unusable;
  const auto process = [this] {
    if (hooks_.process_messages) hooks_.process_messages();
  };
  // A value that cannot be used is taken as its default and noted; every
  // other step still runs, so one bad line never costs the language, the
  // lists or the saved queue.
  const auto use_default = [&](const char* section, const char* key, QString* variable,
                               const QString& fallback) {
    unusable.push_back({section, key, *variable});
    *variable = fallback;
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
    // 7: without a usable value (the default is none) the track bar keeps
    // its position.
    if (cfg_alphablend == QLatin1String("1")) {
      if (const auto value = stored_number(cfg_alphablend_value))
        alphablend_slider->setValue(*value);
      else
        use_default("display", "value", &cfg_alphablend_value, QString());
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
    desktop_notify_check->setChecked(cfg_desktop_notify == QLatin1String("1"));
    copy_links_check->setChecked(cfg_copy_links == QLatin1String("1"));
    // 12: a language the program does not have would leave every message
    // empty; it is read as English.
    if (cfg_language != QLatin1String("english") && cfg_language != QLatin1String("german"))
      use_default("display", "language", &cfg_language, QStringLiteral("english"));
    if (cfg_language == QLatin1String("english")) {
      language_choice->setItemIndex(0);
      apply_english_texts();
      process();
    } else {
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
    // 18: a carrier that is not a number is the default "0"; a number
    // outside the list shows no entry.
    std::optional<int> network = stored_number(cfg_network);
    if (!network) {
      use_default("upload", "network", &cfg_network, QStringLiteral("0"));
      network = 0;
    }
    network_list->setCurrentIndex(*network >= 0 && *network < network_list->count() ? *network
                                                                                    : -1);
    // 19
    if (cfg_auto_upload == QLatin1String("0")) auto_upload_check->setChecked(false);
    // 20 (the saved queue) is the window's.
    // 21
    if (cfg_save_queue == QLatin1String("0")) save_queue_check->setChecked(false);
    // 22
    if (cfg_sound == QLatin1String("0")) sound_check->setChecked(false);
    // The service's hosts may have changed with the file.
    update_password_note();
  } catch (const std::exception& e) {
    // Nothing above is expected to fail; should a step fail all the same,
    // the window still restores the queue and runs the closing steps.
    unusable.push_back({QString(), QString(), QString::fromLocal8Bit(e.what())});
  }
  return unusable;
}
