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
  const auto use_default = [&](const char* section, const char* key, auto* setting,
                               const auto& fallback) {
    unusable.push_back({section, key, setting->text()});
    *setting = fallback;
  };
  try {
    // 1, 2: choosing premium issues "premium_enabled", which switches the
    // Trovian kind off; so a file with both kinds on ends with premium alone.
    if (cfg().account.premium) {
      account_kind_choice->setItemIndex(0);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(cfg().account.username);
      password_edit->setText(cfg().account.password);
    }
    if (cfg().account.trovians) {
      account_kind_choice->setItemIndex(1);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(cfg().account.username);
      password_edit->setText(cfg().account.password);
    }
    // 3
    if (cfg().general.history.off()) history_check->setChecked(false);
    // 4
    if (cfg().general.autozip.off() || cfg().general.archiver.isEmpty()) {
      autozip_check->setChecked(false);
      cfg().general.autozip = false;
    }
    autozip_size_edit->setEnabled(cfg().general.autozip);
    // 5
    always_tray_check->setChecked(cfg().general.always_tray);
    update_on_start_check->setChecked(cfg().general.check_update);
    // 6
    if (!cfg().upload.max_rate.readable() || cfg().upload.max_rate != 0)
      max_rate_edit->setText(cfg().upload.max_rate.text());
    // 7: without a usable value (the default is none) the track bar keeps
    // its position.
    if (cfg().display.alphablend) {
      if (const auto value = stored_number(cfg().display.alphablend_value.text()))
        alphablend_slider->setValue(*value);
      else
        use_default("display", "value", &cfg().display.alphablend_value,
                    Stored<int>::from_text(QString()));
      alphablend_check->setChecked(true);
      alphablend_slider->setEnabled(true);
      // The track bar keeps the value within 100..255, so a stored value
      // cannot make the window (nearly) invisible.
      set_opacity_from(alphablend_slider->value());
    }
    // 8, 9: a threshold outside 1..100 becomes 100.
    if (cfg().general.autozip_at < 1 || cfg().general.autozip_at > max_autozip_mb)
      cfg().general.autozip_at = max_autozip_mb;
    autozip_size_edit->setText(QString::number(cfg().general.autozip_at));
    if (!cfg().general.autozip) cfg().general.autozip_at = max_autozip_mb;
    // 10
    if (cfg().general.archiver.isEmpty() || !QFileInfo(cfg().general.archiver).isFile()) {
      if (hooks_.find_archiver) hooks_.find_archiver();
    }
    if (!cfg().general.archiver.isEmpty()) archiver_path_edit->setText(cfg().general.archiver);
    // 11
    notify_check->setChecked(cfg().upload.notify);
    desktop_notify_check->setChecked(cfg().upload.desktop_notify);
    copy_links_check->setChecked(cfg().upload.copy_links);
    // 12: a language the program does not have would leave every message
    // empty; it is read as English.
    if (!cfg().display.language.readable())
      use_default("display", "language", &cfg().display.language, Language::English);
    if (cfg().display.language == Language::English) {
      language_choice->setItemIndex(0);
      apply_english_texts();
      process();
    } else {
      language_choice->setItemIndex(1);
      apply_german_texts();
      process();
    }
    // 13
    file_on_top_check->setChecked(cfg().upload.file_on_top);
    // 14
    const bool on_top = cfg().display.stay_on_top;
    stay_on_top_check->setChecked(on_top);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on_top);
    // 15: with the proxy off its fields stay empty, whatever is stored.
    if (cfg().proxy.enabled) {
      proxy_check->setChecked(true);
      proxy_server_edit->setText(cfg().proxy.server);
      proxy_port_edit->setText(cfg().proxy.port.text());
      if (cfg().proxy.basic_auth) {
        proxy_auth_check->setChecked(true);
        proxy_user_edit->setText(cfg().proxy.user);
        proxy_password_edit->setText(cfg().proxy.password);
      }
    }
    // 16
    if (cfg().display.context_menu.off()) context_menu_check->setChecked(false);
    if (cfg().display.context_menu) context_menu_check->setChecked(true);
    if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    // 17
    send_buffer_list->setCurrentIndex(cfg().upload.send_buffer >= 0 && cfg().upload.send_buffer <= 3
                                          ? cfg().upload.send_buffer
                                          : 1);
    recv_buffer_list->setCurrentIndex(cfg().upload.recv_buffer >= 0 && cfg().upload.recv_buffer <= 3
                                          ? cfg().upload.recv_buffer
                                          : 1);
    // 18: a carrier that is not a number is the default "0"; a number
    // outside the list shows no entry.
    std::optional<int> network = stored_number(cfg().upload.network.text());
    if (!network) {
      use_default("upload", "network", &cfg().upload.network, 0);
      network = 0;
    }
    network_list->setCurrentIndex(*network >= 0 && *network < network_list->count() ? *network
                                                                                    : -1);
    // 19
    if (cfg().general.auto_upload.off()) auto_upload_check->setChecked(false);
    // 20 (the saved queue) is the window's.
    // 21
    if (cfg().general.save_queue.off()) save_queue_check->setChecked(false);
    // 22
    if (cfg().upload.sound.off()) sound_check->setChecked(false);
    // The service's hosts may have changed with the file.
    update_password_note();
  } catch (const std::exception& e) {
    // Nothing above is expected to fail; should a step fail all the same,
    // the window still restores the queue and runs the closing steps.
    unusable.push_back({QString(), QString(), QString::fromLocal8Bit(e.what())});
  }
  return unusable;
}
