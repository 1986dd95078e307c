#include "settings/settings_file.h"

#include <exception>
#include <vector>

#include "files/app_dir.h"
#include "settings/ini_file.h"
#include "settings/secret.h"
#include "settings/settings.h"
#include "text/language.h"

namespace {

SettingsLoad& last_load() {
  static SettingsLoad load;
  return load;
}

// A sealed password that does not open here is no password: it is kept aside
// for the file and never used.
void read_password(const IniFile& ini, const char* section, QString* password, QString* unopened) {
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

// How each type is stored: texts as they are, whole numbers and booleans by
// the profile rules, typed values (Stored) as their text, so a text that does
// not read goes back as it came.
void read_value(const IniFile& ini, const char* s, const char* k, QString* v, const QString& def) {
  *v = ini.read_string(s, k, def);
}
void read_value(const IniFile& ini, const char* s, const char* k, int* v, int def) {
  *v = ini.read_integer(s, k, def);
}
void read_value(const IniFile& ini, const char* s, const char* k, bool* v, bool def) {
  *v = ini.read_bool(s, k, def);
}
template <typename T>
void read_value(const IniFile& ini, const char* s, const char* k, Stored<T>* v,
                const Stored<T>& def) {
  *v = Stored<T>::from_text(ini.read_string(s, k, def.text()));
}

void write_value(IniFile& ini, const char* s, const char* k, const QString& v) {
  ini.write_string(s, k, v);
}
void write_value(IniFile& ini, const char* s, const char* k, int v) { ini.write_integer(s, k, v); }
void write_value(IniFile& ini, const char* s, const char* k, bool v) { ini.write_bool(s, k, v); }
template <typename T>
void write_value(IniFile& ini, const char* s, const char* k, const Stored<T>& v) {
  ini.write_string(s, k, v.text());
}

template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}
template <typename T>
bool same(const Stored<T>& a, const Stored<T>& b) {
  return a.text() == b.text();
}

enum class When {
  Always,
  // A key the program added later: a file that never had it and a value at
  // its default stay as they were, so older files keep their bytes.
  ChangedOrPresent,
};

// Who writes a setting: save_settings, or the compression dialog's save of
// its defaults (save_compressor_settings).
enum class Writer { Program, Compressor };

// One setting of the file. The table below lists them in the order they are
// written, which is also the order of sections and keys in a new file.
struct Field {
  const char* section;
  const char* key;
  void (*read)(const IniFile&, const Field&, Settings&);
  void (*write)(IniFile&, const Field&, const Settings&);
  When when = When::Always;
  Writer writer = Writer::Program;
};

// A setting of the compression dialog's defaults.
Field compressor(Field f) {
  f.writer = Writer::Compressor;
  return f;
}

const Settings& defaults() {
  static const Settings d;
  return d;
}

// A member of a section, read and written by its type; its default is its
// initial value in Settings.
template <auto Section, auto Member>
Field field(const char* section, const char* key, When when = When::Always) {
  return {section, key,
          [](const IniFile& ini, const Field& f, Settings& s) {
            read_value(ini, f.section, f.key, &((s.*Section).*Member),
                       (defaults().*Section).*Member);
          },
          [](IniFile& ini, const Field& f, const Settings& s) {
            const auto& v = (s.*Section).*Member;
            if (f.when == When::ChangedOrPresent && same(v, (defaults().*Section).*Member) &&
                !ini.has_key(f.section, f.key))
              return;
            write_value(ini, f.section, f.key, v);
          },
          when};
}

// A flag stored as a whole number (1/0; any other number is kept).
template <auto Section, auto Member>
Field integer_flag(const char* section, const char* key) {
  return {section, key,
          [](const IniFile& ini, const Field& f, Settings& s) {
            const Flag& def = (defaults().*Section).*Member;
            (s.*Section).*Member =
                Flag::from_text(QString::number(ini.read_integer(f.section, f.key, def.value())));
          },
          [](IniFile& ini, const Field& f, const Settings& s) {
            ini.write_string(f.section, f.key, ((s.*Section).*Member).text());
          }};
}

// An account kind is only selected at the next start when it can log in (or
// could again, once the key of a password that did not open is back).
template <auto Member>
Field account_kind(const char* section) {
  return {section, "enabled",
          [](const IniFile& ini, const Field& f, Settings& s) {
            read_value(ini, f.section, f.key, &(s.account.*Member), defaults().account.*Member);
          },
          [](IniFile& ini, const Field& f, const Settings& s) {
            const Settings::Account& a = s.account;
            const bool account =
                !a.username.isEmpty() && (!a.password.isEmpty() || !a.password_unopened.isEmpty());
            ini.write_string(f.section, f.key, account ? (a.*Member).text() : QStringLiteral("0"));
          }};
}

// A password, sealed in the file; one that did not open goes back as it was.
template <auto Section, auto Password, auto Unopened>
Field password(const char* section) {
  return {section, "password",
          [](const IniFile& ini, const Field& f, Settings& s) {
            read_password(ini, f.section, &((s.*Section).*Password), &((s.*Section).*Unopened));
          },
          [](IniFile& ini, const Field& f, const Settings& s) {
            ini.write_string(f.section, f.key,
                             stored_password((s.*Section).*Password, (s.*Section).*Unopened));
          }};
}

using S = Settings;
using A = Settings::Account;
using G = Settings::General;
using U = Settings::Upload;
using D = Settings::Display;
using P = Settings::Proxy;
using V = Settings::Service;
using C = Settings::Compressor;

const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      account_kind<&A::premium>("premium"),
      account_kind<&A::trovians>("trovians"),
      field<&S::account, &A::username>("member", "username"),
      password<&S::account, &A::password, &A::password_unopened>("member"),

      field<&S::general, &G::history>("general", "history"),
      field<&S::general, &G::archiver>("general", "winrar"),
      field<&S::general, &G::autozip>("general", "autozip"),
      field<&S::general, &G::autozip_at>("general", "autozipat"),
      field<&S::general, &G::save_queue>("general", "queue"),
      field<&S::general, &G::auto_upload>("general", "aupos"),
      field<&S::general, &G::always_tray>("general", "alwaystray"),
      field<&S::general, &G::check_update>("general", "update"),
      field<&S::general, &G::last_folder>("general", "lastfolder", When::ChangedOrPresent),

      field<&S::upload, &U::max_rate>("upload", "maxrate"),
      field<&S::upload, &U::network>("upload", "network"),
      field<&S::upload, &U::file_on_top>("upload", "fileontop"),
      integer_flag<&S::upload, &U::notify>("upload", "notify"),
      field<&S::upload, &U::sound>("upload", "sound"),
      field<&S::upload, &U::sound_path>("upload", "spath"),
      field<&S::upload, &U::send_buffer>("upload", "sbuffer"),
      field<&S::upload, &U::recv_buffer>("upload", "rbuffer"),
      field<&S::upload, &U::copy_links>("upload", "copylinks", When::ChangedOrPresent),
      field<&S::upload, &U::desktop_notify>("upload", "desktopnotify", When::ChangedOrPresent),
      field<&S::upload, &U::simultaneous>("upload", "simultaneous", When::ChangedOrPresent),

      field<&S::display, &D::alphablend>("display", "enabled"),
      field<&S::display, &D::alphablend_value>("display", "value"),
      field<&S::display, &D::language>("display", "language"),
      field<&S::display, &D::stay_on_top>("display", "stayontop"),
      field<&S::display, &D::context_menu>("display", "context"),

      field<&S::proxy, &P::enabled>("connection", "enabled"),
      field<&S::proxy, &P::server>("connection", "server"),
      field<&S::proxy, &P::port>("connection", "port"),
      field<&S::proxy, &P::basic_auth>("connection", "basicauth"),
      field<&S::proxy, &P::user>("connection", "username"),
      password<&S::proxy, &P::password, &P::password_unopened>("connection"),

      field<&S::service, &V::site>("service", "site"),
      field<&S::service, &V::download>("service", "download"),
      field<&S::service, &V::upload_host>("service", "uploadhost"),
      field<&S::service, &V::ca_file>("service", "cafile"),
      field<&S::service, &V::update_key>("service", "updatekey"),
      field<&S::service, &V::support_mail>("service", "supportmail"),

      compressor(field<&S::compressor, &C::kind>("compressor", "type")),
      compressor(password<&S::compressor, &C::password, &C::password_unopened>("compressor")),
      compressor(field<&S::compressor, &C::split_mb>("compressor", "splitsize")),
      compressor(field<&S::compressor, &C::level>("compressor", "weight")),
  };
  return table;
}

}  // namespace

void read_settings(const IniFile& ini, Settings* settings) {
  for (const Field& f : fields()) f.read(ini, f, *settings);
}

void write_settings(IniFile& ini, const Settings& settings) {
  for (const Field& f : fields())
    if (f.writer == Writer::Program) f.write(ini, f, settings);
}

void write_compressor_settings(IniFile& ini, const Settings& settings) {
  for (const Field& f : fields())
    if (f.writer == Writer::Compressor) f.write(ini, f, settings);
}

QString settings_path() {
  // A save before the first load still goes to the program folder.
  const QString dir = app_dir.isEmpty() ? compute_app_dir() : app_dir;
  return dir + QStringLiteral("settings.ini");
}

SettingsLoad last_settings_load() { return last_load(); }

void load_settings(Settings& settings, const std::function<void()>& apply) {
  last_load() = {};
  try {
    app_dir = compute_app_dir();
    IniFile ini;
    last_load().result = ini.load(settings_path(), &last_load().why);
    // A file that cannot be used gives every default, as no file does; it is
    // left as it is (save_settings will not write over it).
    read_settings(ini, &settings);
  } catch (const std::exception&) {
    // Reading stops; what was not read keeps its value.
  }
  if (apply) apply();
}

namespace {

// The file as it is, with what `write` changes in it, replaced in one step.
QString save_with(const Settings& settings, void (*write)(IniFile&, const Settings&)) {
  try {
    const QString path = settings_path();
    IniFile ini;
    // Writing over a file we could not read would lose the other writer's
    // and the user's lines.
    const IniFile::LoadResult found = ini.load(path);
    if (found != IniFile::LoadResult::Loaded && found != IniFile::LoadResult::Missing) return {};
    write(ini, settings);
    QString why;
    ini.save(path, &why);
    return why;
  } catch (const std::exception& e) {
    // The settings keep their values.
    return QString::fromLocal8Bit(e.what());
  }
}

}  // namespace

QString save_settings(const Settings& settings) { return save_with(settings, &write_settings); }

QString save_compressor_settings(const Settings& settings) {
  return save_with(settings, &write_compressor_settings);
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
