#include "settings/settings_file.h"

#include <exception>

#include "files/app_dir.h"
#include "settings/globals.h"
#include "settings/ini_file.h"
#include "settings/secret.h"
#include "text/language.h"

namespace {

std::function<void()>& apply_hook() {
  static std::function<void()> hook;
  return hook;
}

SettingsLoad& last_load() {
  static SettingsLoad load;
  return load;
}

// A sealed password that does not open here is no password: it is kept aside
// for the file and never used.
void read_password(const IniFile& ini, const QString& section, QString* password,
                   QString* unopened) {
  const QString stored = ini.read_string(section, QStringLiteral("password"), QString());
  if (const std::optional<QString> opened = unprotect_secret(stored)) {
    *password = *opened;
    unopened->clear();
  } else {
    password->clear();
    *unopened = stored;
  }
}

QString stored_password(const QString& password, const QString& unopened) {
  if (password.isEmpty() && !unopened.isEmpty()) return unopened;
  return protect_secret(password);
}

// In the order the loader has always read them; the defaults are those of a
// first start without a file.
void read_all(const IniFile& ini) {
  cfg_premium = ini.read_string("premium", "enabled", "0");
  cfg_trovians = ini.read_string("trovians", "enabled", "0");
  cfg_username = ini.read_string("member", "username", "");
  read_password(ini, "member", &cfg_password, &cfg_password_unopened);
  cfg_history = ini.read_string("general", "history", "1");
  cfg_autozip = ini.read_string("general", "autozip", "1");
  cfg_save_queue = ini.read_string("general", "queue", "1");
  cfg_autozip_at = ini.read_integer("general", "autozipat", 0);
  cfg_winrar_path = ini.read_string("general", "winrar", "");
  cfg_always_tray = ini.read_bool("general", "alwaystray", true);
  cfg_check_update = ini.read_bool("general", "update", true);
  cfg_max_rate = ini.read_string("upload", "maxrate", "0");
  cfg_network = ini.read_string("upload", "network", "0");
  cfg_file_on_top = ini.read_string("upload", "fileontop", "0");
  cfg_notify = ini.read_integer("upload", "notify", 0);
  cfg_auto_upload = ini.read_string("general", "aupos", "1");
  cfg_sound = ini.read_string("upload", "sound", "0");
  cfg_sound_path = ini.read_string("upload", "spath", "");
  cfg_send_buffer = ini.read_integer("upload", "sbuffer", 1);
  cfg_recv_buffer = ini.read_integer("upload", "rbuffer", 1);
  cfg_copy_links = ini.read_string("upload", "copylinks", "0");
  cfg_desktop_notify = ini.read_string("upload", "desktopnotify", "1");
  cfg_alphablend = ini.read_string("display", "enabled", "0");
  cfg_alphablend_value = ini.read_string("display", "value", "");
  cfg_language = ini.read_string("display", "language", "english");
  cfg_stay_on_top = ini.read_string("display", "stayontop", "1");
  cfg_context_menu = ini.read_string("display", "context", "0");
  cfg_proxy_enabled = ini.read_string("connection", "enabled", "0");
  cfg_proxy_server = ini.read_string("connection", "server", "");
  cfg_proxy_port = ini.read_string("connection", "port", "");
  cfg_proxy_auth = ini.read_string("connection", "basicauth", "0");
  cfg_proxy_user = ini.read_string("connection", "username", "");
  read_password(ini, "connection", &cfg_proxy_pass, &cfg_proxy_pass_unopened);

  service_site = ini.read_string("service", "site", "vondrix.example");
  download_site = ini.read_string("service", "download", "download.vondrix.example");
  upload_host_template =
      ini.read_string("service", "uploadhost", "up{server}{carrier}.vondrix.example");
  cfg_ca_file = ini.read_string("service", "cafile", "");
  cfg_update_key = ini.read_string("service", "updatekey", "");
  cfg_support_mail = ini.read_string("service", "supportmail", "support@vondrix.example");
}

// A key the program added later: a file that never had it and a value at
// its default stay as they were, so older files keep their bytes.
void write_unless_default(IniFile& ini, const char* section, const char* key, const QString& value,
                          const char* def) {
  if (value != QLatin1String(def) || ini.has_key(section, key))
    ini.write_string(section, key, value);
}

void write_all(IniFile& ini) {
  // An account is only selected at the next start when it can log in (or
  // could again, once the key of a password that did not open is back).
  const bool account =
      !cfg_username.isEmpty() && (!cfg_password.isEmpty() || !cfg_password_unopened.isEmpty());
  ini.write_string("premium", "enabled", account ? cfg_premium : QStringLiteral("0"));
  ini.write_string("trovians", "enabled", account ? cfg_trovians : QStringLiteral("0"));

  ini.write_string("member", "username", cfg_username);
  ini.write_string("member", "password", stored_password(cfg_password, cfg_password_unopened));

  ini.write_string("general", "history", cfg_history);
  ini.write_string("general", "winrar", cfg_winrar_path);
  ini.write_string("general", "autozip", cfg_autozip);
  ini.write_integer("general", "autozipat", cfg_autozip_at);
  ini.write_string("general", "queue", cfg_save_queue);
  ini.write_string("general", "aupos", cfg_auto_upload);
  ini.write_bool("general", "alwaystray", cfg_always_tray);
  ini.write_bool("general", "update", cfg_check_update);

  ini.write_string("upload", "maxrate", cfg_max_rate);
  ini.write_string("upload", "network", cfg_network);
  ini.write_string("upload", "fileontop", cfg_file_on_top);
  ini.write_integer("upload", "notify", cfg_notify);
  ini.write_string("upload", "sound", cfg_sound);
  ini.write_string("upload", "spath", cfg_sound_path);
  ini.write_integer("upload", "sbuffer", cfg_send_buffer);
  ini.write_integer("upload", "rbuffer", cfg_recv_buffer);
  write_unless_default(ini, "upload", "copylinks", cfg_copy_links, "0");
  write_unless_default(ini, "upload", "desktopnotify", cfg_desktop_notify, "1");

  ini.write_string("display", "enabled", cfg_alphablend);
  ini.write_string("display", "value", cfg_alphablend_value);
  ini.write_string("display", "language", cfg_language);
  ini.write_string("display", "stayontop", cfg_stay_on_top);
  ini.write_string("display", "context", cfg_context_menu);

  ini.write_string("connection", "enabled", cfg_proxy_enabled);
  ini.write_string("connection", "server", cfg_proxy_server);
  ini.write_string("connection", "port", cfg_proxy_port);
  ini.write_string("connection", "basicauth", cfg_proxy_auth);
  ini.write_string("connection", "username", cfg_proxy_user);
  ini.write_string("connection", "password",
                   stored_password(cfg_proxy_pass, cfg_proxy_pass_unopened));

  ini.write_string("service", "site", service_site);
  ini.write_string("service", "download", download_site);
  ini.write_string("service", "uploadhost", upload_host_template);
  ini.write_string("service", "cafile", cfg_ca_file);
  ini.write_string("service", "updatekey", cfg_update_key);
  ini.write_string("service", "supportmail", cfg_support_mail);
}

}  // namespace

void set_apply_settings_hook(std::function<void()> hook) { apply_hook() = std::move(hook); }

QString settings_path() {
  // A save before the first load still goes to the program folder.
  const QString dir = app_dir.isEmpty() ? compute_app_dir() : app_dir;
  return dir + QStringLiteral("settings.ini");
}

SettingsLoad last_settings_load() { return last_load(); }

void load_settings() {
  last_load() = {};
  try {
    app_dir = compute_app_dir();
    IniFile ini;
    last_load().result = ini.load(settings_path(), &last_load().why);
    // A file that cannot be used gives every default, as no file does; it is
    // left as it is (save_settings will not write over it).
    read_all(ini);
  } catch (const std::exception&) {
    // Reading stops; what was not read keeps its value.
  }
  if (apply_hook()) apply_hook()();
}

QString save_settings() {
  try {
    const QString path = settings_path();
    IniFile ini;
    // Writing over a file we could not read would lose the compressor's and
    // the user's lines.
    const IniFile::LoadResult found = ini.load(path);
    if (found != IniFile::LoadResult::Loaded && found != IniFile::LoadResult::Missing) return {};
    write_all(ini);
    QString why;
    ini.save(path, &why);
    return why;
  } catch (const std::exception& e) {
    // The variables keep their values.
    return QString::fromLocal8Bit(e.what());
  }
}

QString settings_file_note() {
  const SettingsLoad load = last_settings_load();
  QString reason;
  switch (load.result) {
    case IniFile::LoadResult::Loaded:
    case IniFile::LoadResult::Missing:
      return {};
    case IniFile::LoadResult::NotAFile:
      reason = msg(Msg::FileNotRegular);
      break;
    case IniFile::LoadResult::TooLarge:
      reason = QString(msg(Msg::FileTooLarge)).arg(IniFile::max_file_bytes / (1024 * 1024));
      break;
    case IniFile::LoadResult::BadEncoding:
      reason = msg(Msg::SettingsBadEncoding);
      break;
    case IniFile::LoadResult::Unreadable:
      reason = QString(msg(Msg::FileUnreadable)).arg(load.why);
      break;
  }
  return QString(msg(Msg::SettingsNotUsed)).arg(reason);
}
