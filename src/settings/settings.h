// The settings of settings.ini as one typed value. Each section is a struct;
// a member's initial value is its default (what a first start without a file
// gets), and the field table in settings_file.cpp names its section and key.
// Adding a setting: a member here, one line in that table, and its use.
#pragma once

#include <QString>
#include <optional>

enum class Language { English, German };

// How the compression dialog packs by default: one archive, or an archive
// in volumes.
enum class PackKind { CompressOnly, Split };

// The text form of each stored type, as settings.ini holds it: flags "1"/"0",
// whole numbers in decimal, languages "english"/"german". A text reads back
// only in exactly that form.
inline QString stored_text(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
inline QString stored_text(int value) { return QString::number(value); }
inline QString stored_text(Language value) {
  return value == Language::German ? QStringLiteral("german") : QStringLiteral("english");
}
inline QString stored_text(PackKind value) {
  return value == PackKind::CompressOnly ? QStringLiteral("1") : QStringLiteral("2");
}
inline std::optional<bool> read_stored(const QString& text, bool*) {
  if (text == QLatin1String("1")) return true;
  if (text == QLatin1String("0")) return false;
  return std::nullopt;
}
// Only the form stored_text writes, so every text that reads is written back
// as it was ("007", "+7" and " 7" stay texts).
inline std::optional<int> read_stored(const QString& text, int*) {
  bool ok = false;
  const int n = text.toInt(&ok, 10);
  if (!ok || stored_text(n) != text) return std::nullopt;
  return n;
}
inline std::optional<Language> read_stored(const QString& text, Language*) {
  if (text == QLatin1String("english")) return Language::English;
  if (text == QLatin1String("german")) return Language::German;
  return std::nullopt;
}
inline std::optional<PackKind> read_stored(const QString& text, PackKind*) {
  if (text == QLatin1String("1")) return PackKind::CompressOnly;
  if (text == QLatin1String("2")) return PackKind::Split;
  return std::nullopt;
}

// A setting whose stored text may not read as a T (a hand-edited "yes" for a
// flag, "12k" for a rate). Such a text is kept as it is, so the file gets it
// back unchanged and the places that report it see it; the value is then T{}
// (off, 0, English). Assigning a value forgets the text.
template <typename T>
class Stored {
 public:
  Stored() = default;
  Stored(T value) : value_(value) {}  // NOLINT: a setting is assigned its value
  // A text is no value (a pointer would become true): from_text reads one.
  Stored(const char*) = delete;
  Stored& operator=(const char*) = delete;
  Stored& operator=(T value) {
    value_ = value;
    unread_.reset();
    return *this;
  }

  // The text as settings.ini holds it.
  static Stored from_text(const QString& text) {
    Stored s;
    if (const std::optional<T> v = read_stored(text, static_cast<T*>(nullptr)))
      s.value_ = *v;
    else
      s.unread_ = text;
    return s;
  }

  operator T() const { return value_; }  // NOLINT: read like the value it is
  T value() const { return value_; }
  // False for a stored text that is not a T.
  bool readable() const { return !unread_.has_value(); }
  // What settings.ini gets: the value's text, or the text that did not read.
  QString text() const { return unread_ ? *unread_ : stored_text(value_); }

  // For flags: on only when stored as "1", off only when stored as "0"; a
  // text that is neither is neither.
  bool off() const { return readable() && !value_; }

 private:
  T value_{};
  std::optional<QString> unread_;
};

using Flag = Stored<bool>;

struct Settings {
  // [premium] enabled, [trovians] enabled, [member]
  struct Account {
    Flag premium = false;
    Flag trovians = false;
    QString username;
    QString password;  // plain in memory, sealed in the file
    // A stored password that is sealed but does not open with this user's
    // key (secret.key lost, a folder copied from another machine). The
    // password is then empty; the sealed text goes back into the file
    // unchanged until a new password is entered, so it is not lost should
    // the key return.
    QString password_unopened;
  } account;

  struct General {
    Flag history = true;
    Flag autozip = true;
    Flag save_queue = true;  // key "queue"
    int autozip_at = 0;      // MB
    QString archiver;        // key "winrar": the archiver's path
    bool always_tray = true;
    bool check_update = true;  // key "update"
    Flag auto_upload = true;   // key "aupos"
    // Where the Add dialogs open: the folder the user last took files or a
    // folder from (key "lastfolder"; empty: the dialog's own start).
    QString last_folder;
  } general;

  struct Upload {
    Stored<int> max_rate = 0;  // KB/s, 0 unlimited; an empty text too
    Stored<int> network = 0;   // the carrier, 0..3
    Flag file_on_top = false;
    Flag notify = false;  // stored as a whole number
    Flag sound = false;
    QString sound_path;   // key "spath"
    int send_buffer = 1;  // 0..3
    int recv_buffer = 1;  // 0..3
    // Beyond the original options; written only once they differ from their
    // defaults (or the file has them), so an older file keeps its bytes.
    Flag copy_links = false;
    Flag desktop_notify = true;
    // How many files are uploaded at the same time (key "simultaneous"):
    // 1 sends one after another.
    Stored<int> simultaneous = 1;

    static constexpr int kMaxSimultaneous = 8;
    // The number of uploads at once in force: the stored number held to
    // 1..kMaxSimultaneous (spaces around it allowed); a text that is no
    // whole number is 1.
    int simultaneous_uploads() const {
      bool ok = false;
      const int n = simultaneous.text().trimmed().toInt(&ok, 10);
      if (!ok) return 1;
      return qBound(1, n, kMaxSimultaneous);
    }

    // The rate limit in KB/s: the stored number (spaces around it allowed),
    // 0 for an empty text; nothing for a text that is no whole number.
    std::optional<qint64> max_rate_kb() const {
      if (max_rate.readable()) return max_rate.value();
      const QString text = max_rate.text().trimmed();
      if (text.isEmpty()) return 0;
      bool ok = false;
      const qint64 n = text.toLongLong(&ok, 10);
      if (!ok) return std::nullopt;
      return n;
    }
  } upload;

  // [display]
  struct Display {
    Flag alphablend = false;                                           // key "enabled"
    Stored<int> alphablend_value = Stored<int>::from_text(QString());  // 100..255; none
    Stored<Language> language = Language::English;
    Flag stay_on_top = true;
    Flag context_menu = false;  // key "context"
  } display;

  // [connection]: the proxy
  struct Proxy {
    Flag enabled = false;
    QString server;
    Stored<int> port = Stored<int>::from_text(QString());  // none
    Flag basic_auth = false;                               // key "basicauth"
    QString user;                                          // key "username"
    QString password;                                      // sealed in the file
    QString password_unopened;                             // as for the account's
  } proxy;

  // [service]: where the hosting service lives. The upload host is a
  // template with {server} and {carrier}. Each may begin with "https://"
  // (TLS, verified) or "http://"; a value without a scheme is plain HTTP
  // (service_hosts.h).
  struct Service {
    QString site = QStringLiteral("vondrix.example");
    QString download = QStringLiteral("download.vondrix.example");
    QString upload_host = QStringLiteral("up{server}{carrier}.vondrix.example");
    // A PEM file of certificate authorities trusted besides the system's (a
    // self-hosted service); relative to app_dir; empty: none.
    QString ca_file;
    QString update_key;  // hex Ed25519 key that signs updates
    QString support_mail = QStringLiteral("support@vondrix.example");
  } service;

  // [compressor]: the compression dialog's defaults. Written by the dialog
  // alone (save_compressor_settings), never by save_settings.
  struct Compressor {
    Stored<PackKind> kind = PackKind::Split;  // key "type"
    Stored<int> level = 1;                    // key "weight": 0 (store) .. 5
    Stored<int> split_mb = 100;               // key "splitsize": volume size, 1..100
    QString password;                         // plain in memory, sealed in the file
    QString password_unopened;                // as for the account's

    // The stored level when it is a whole number 0..5, else 1.
    int usable_level() const { return whole_number_in(level.text(), 0, 5).value_or(1); }
    // The stored volume size when it is a whole number 1..100, else 100.
    int usable_split_mb() const { return whole_number_in(split_mb.text(), 1, 100).value_or(100); }

   private:
    // Spaces around the digits are allowed, as the dialog always read them.
    static std::optional<int> whole_number_in(const QString& text, int low, int high) {
      bool ok = false;
      const int n = text.trimmed().toInt(&ok, 10);
      if (!ok || n < low || n > high) return std::nullopt;
      return n;
    }
  } compressor;
};
