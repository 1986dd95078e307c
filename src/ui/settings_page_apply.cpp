// The value phase of the start-up apply: the loaded settings into the
// controls and the window options, in a fixed order.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <optional>
#include <vector>

#include "settings/program_constants.h"
#include "settings/settings.h"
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
    // The account kinds. Choosing premium issues "premium_enabled", which
    // switches the Trovian kind off; so a file with both kinds on ends with
    // premium alone.
    if (settings_.account.premium) {
      account_kind_choice->setItemIndex(0);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(settings_.account.username);
      password_edit->setText(settings_.account.password);
    }
    if (settings_.account.trovians) {
      account_kind_choice->setItemIndex(1);
      username_edit->setEnabled(true);
      password_edit->setEnabled(true);
      username_edit->setText(settings_.account.username);
      password_edit->setText(settings_.account.password);
    }
    // The history.
    if (settings_.general.history.off()) history_check->setChecked(false);
    // Packing big files: off without an archiver.
    if (settings_.general.autozip.off() || settings_.general.archiver.isEmpty()) {
      autozip_check->setChecked(false);
      settings_.general.autozip = false;
    }
    autozip_size_edit->setEnabled(settings_.general.autozip);
    // The tray and the update check.
    always_tray_check->setChecked(settings_.general.always_tray);
    update_on_start_check->setChecked(settings_.general.check_update);
    // The upload rate limit.
    if (!settings_.upload.max_rate.readable() || settings_.upload.max_rate != 0)
      max_rate_edit->setText(settings_.upload.max_rate.text());
    // Transparency: without a usable value (the default is none) the track
    // bar keeps its position.
    if (settings_.display.alphablend) {
      if (const auto value = stored_number(settings_.display.alphablend_value.text()))
        alphablend_slider->setValue(*value);
      else
        use_default("display", "value", &settings_.display.alphablend_value,
                    Stored<int>::from_text(QString()));
      alphablend_check->setChecked(true);
      alphablend_slider->setEnabled(true);
      // The track bar keeps the value within 100..255, so a stored value
      // cannot make the window (nearly) invisible.
      set_opacity_from(alphablend_slider->value());
    }
    // The size at which files are packed: outside 1..100 it becomes 100.
    if (settings_.general.autozip_at < 1 || settings_.general.autozip_at > max_autozip_mb)
      settings_.general.autozip_at = max_autozip_mb;
    autozip_size_edit->setText(QString::number(settings_.general.autozip_at));
    if (!settings_.general.autozip) settings_.general.autozip_at = max_autozip_mb;
    // The archiver: searched for when the stored one is missing.
    if (settings_.general.archiver.isEmpty() || !QFileInfo(settings_.general.archiver).isFile()) {
      if (hooks_.find_archiver) hooks_.find_archiver();
    }
    if (!settings_.general.archiver.isEmpty())
      archiver_path_edit->setText(settings_.general.archiver);
    // What the end of a run does.
    notify_check->setChecked(settings_.upload.notify);
    desktop_notify_check->setChecked(settings_.upload.desktop_notify);
    copy_links_check->setChecked(settings_.upload.copy_links);
    // Files at the same time: the number in force (1..8); the stored text stays.
    {
      const QSignalBlocker hold(simultaneous_spin);
      simultaneous_spin->setValue(settings_.upload.simultaneous_uploads());
    }
    // The language: one the program does not have would leave every
    // message empty; it is read as English.
    if (!settings_.display.language.readable())
      use_default("display", "language", &settings_.display.language, Language::English);
    if (settings_.display.language == Language::English) {
      language_choice->setItemIndex(0);
      apply_english_texts();
      process();
    } else {
      language_choice->setItemIndex(1);
      apply_german_texts();
      process();
    }
    // The queue mode.
    file_on_top_check->setChecked(settings_.upload.file_on_top);
    // The window above others.
    const bool on_top = settings_.display.stay_on_top;
    stay_on_top_check->setChecked(on_top);
    if (hooks_.set_stay_on_top) hooks_.set_stay_on_top(on_top);
    // The proxy: off, its fields stay empty, whatever is stored.
    if (settings_.proxy.enabled) {
      proxy_check->setChecked(true);
      proxy_server_edit->setText(settings_.proxy.server);
      proxy_port_edit->setText(settings_.proxy.port.text());
      if (settings_.proxy.basic_auth) {
        proxy_auth_check->setChecked(true);
        proxy_user_edit->setText(settings_.proxy.user);
        proxy_password_edit->setText(settings_.proxy.password);
      }
    }
    // The file manager's context menu.
    if (settings_.display.context_menu.off()) context_menu_check->setChecked(false);
    if (settings_.display.context_menu) context_menu_check->setChecked(true);
    if (hooks_.update_shell_verbs) hooks_.update_shell_verbs();
    // The socket buffers: an index outside the lists is the default.
    send_buffer_list->setCurrentIndex(settings_.upload.send_buffer >= 0 &&
                                              settings_.upload.send_buffer <= 3
                                          ? settings_.upload.send_buffer
                                          : 1);
    recv_buffer_list->setCurrentIndex(settings_.upload.recv_buffer >= 0 &&
                                              settings_.upload.recv_buffer <= 3
                                          ? settings_.upload.recv_buffer
                                          : 1);
    // The network: a value that is not a number is the default, the first
    // entry; a number outside the list shows no entry.
    std::optional<int> network = stored_number(settings_.upload.network.text());
    if (!network) {
      use_default("upload", "network", &settings_.upload.network, 0);
      network = 0;
    }
    network_list->setCurrentIndex(*network >= 0 && *network < network_list->count() ? *network
                                                                                    : -1);
    // The automatic start of a run.
    if (settings_.general.auto_upload.off()) auto_upload_check->setChecked(false);
    // Keeping the queue (its restore is the window's).
    if (settings_.general.save_queue.off()) save_queue_check->setChecked(false);
    // The sound at the end of a run.
    if (settings_.upload.sound.off()) sound_check->setChecked(false);
    // The service's hosts may have changed with the file.
    update_password_note();
  } catch (const std::exception& e) {
    // Nothing above is expected to fail; should a step fail all the same,
    // the window still restores the queue and runs the closing steps.
    unusable.push_back({QString(), QString(), QString::fromLocal8Bit(e.what())});
  }
  return unusable;
}
