#include "checks/update.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <stdexcept>

#include "engine/http_client.h"
#include "files/app_dir.h"
#include "files/regular_file.h"
#include "platform/process.h"
#include "checks/service_query.h"
#include "settings/program_constants.h"
#include "settings/service_hosts.h"
#include "text/language.h"

namespace {

// From the question until the download's outcome is in: a second query's
// offer must neither ask again nor start a second download into the same file.
bool offer_busy = false;
// The missing key is told once per program run, not at every query.
bool key_note_given = false;

QString not_started(const QString& why) {
  return QStringLiteral("Update not started: %1").arg(why);
}

}  // namespace

// ---- versions ----

std::optional<double> version_number(const QString& text) {
  // Plain decimal numbers only: sign, digits, one decimal comma. A point is
  // not a decimal separator here, so "1.3" is unreadable like any letter.
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)$"));
  const QString t = text.trimmed();
  if (!number.match(t).hasMatch()) return std::nullopt;
  QString c = t;
  c.replace(QChar(','), QChar('.'));
  bool ok = false;
  const double value = c.toDouble(&ok);  // always the C number format
  if (!ok) return std::nullopt;
  return value;
}

bool is_newer_version(const QString& latest, const QString& current) {
  const std::optional<double> l = version_number(latest);
  const std::optional<double> c = version_number(current);
  return l && c && *l > 0 && *l > *c;
}

// ---- addresses ----

QString update_program_url(const QString& download_site) {
  return service_origin(download_site) + "/software/vondrixuploader/update.exe";
}

QString new_program_url(const QString& download_site) {
  return service_origin(download_site) + "/software/vondrixuploader/VondrixUploader.exe";
}

// ---- keys ----

#ifndef VX_DEFAULT_UPDATE_KEY
#define VX_DEFAULT_UPDATE_KEY ""
#endif

QString builtin_update_key() { return QStringLiteral(VX_DEFAULT_UPDATE_KEY); }

QString update_key_in_force(const QString& setting, const QString& builtin) {
  return setting.trimmed().isEmpty() ? builtin.trimmed() : setting.trimmed();
}

void forget_update_key_note() { key_note_given = false; }

// ---- main thread ----

void offer_update(QObject* context, const Settings& settings, const UpdateHooks& hooks) {
  if (!settings.general.check_update || offer_busy) return;
  if (!is_newer_version(hooks.latest_version, program_version)) return;
  if (hooks.installed) {
    // Nothing is fetched, so no key is needed to say so. Shown the way the
    // About page shows versions: with a point.
    const QString version = QString(hooks.latest_version).replace(u',', u'.');
    offer_busy = true;
    if (hooks.tell)
      hooks.tell(QString(msg(Msg::UpdateInstalled)).replace(QStringLiteral("%s"), version),
                 msg(Msg::UpdateInstalledCaption));
    offer_busy = false;
    return;
  }
  // A "Yes" could only end in a refused download: no question at all.
  const QString key = update_key_in_force(settings.service.update_key, builtin_update_key());
  if (!update_key_from_hex(key)) {
    if (!key_note_given && hooks.report)
      hooks.report(
          QStringLiteral("Update %1 not offered: %2")
              .arg(hooks.latest_version,
                   key.isEmpty()
                       ? QStringLiteral("no update key is set ([service] updatekey)")
                       : QStringLiteral(
                             "the update key ([service] updatekey) is not 64 hex digits")));
    key_note_given = true;
    return;
  }
  offer_busy = true;
  const bool yes = hooks.ask && hooks.ask(msg(Msg::UpdateQuestion), msg(Msg::UpdateCaption));
  if (!yes) {
    offer_busy = false;
    return;
  }
  // On the thread: the download and its check; on the main thread exactly
  // one of the two: the verified file is started, or why not is reported.
  // The owner's settings outlive the window the result is applied to.
  auto job = [url = update_program_url(settings.service.download), folder = app_dir, hooks,
              in_force = &settings](ServiceQuery& query) {
    const UpdateDownload result = download_update(query.settings(), url, folder, query.limits);
    query.post([result, hooks, in_force] {
      offer_busy = false;
      if (result.ok)
        run_update(result.path, *in_force, hooks);
      else if (hooks.report)
        hooks.report(result.reason);
    });
  };
  ServiceQuery* thread = nullptr;
  try {
    thread = new ServiceQuery(settings, context, std::move(job));
  } catch (const std::exception& e) {
    offer_busy = false;
    if (hooks.report) hooks.report(not_started(QString::fromLocal8Bit(e.what())));
    return;
  }
  thread->dispatch = hooks.dispatch;
  thread->start();
}

void run_update(const QString& update_path, const Settings& settings, const UpdateHooks& hooks) {
  if (hooks.save_queue) hooks.save_queue();
  // A download is written as a plain file; it may only run once it passed.
  QFile::setPermissions(update_path, QFile::permissions(update_path) | QFile::ReadOwner |
                                         QFile::ExeOwner | QFile::ExeUser);
  // Started directly with one argument per value, so a path with blanks or
  // quotes arrives as it is; no quoting is needed or wanted.
  Process::get().start_detached(
      update_path,
      {settings.display.language.text(), program_version, hooks.latest_version,
       QCoreApplication::applicationFilePath(), new_program_url(settings.service.download)});
  if (hooks.quit) hooks.quit();
}

// ---- worker thread ----

std::optional<QByteArray> update_key_from_hex(const QString& hex) {
  const QByteArray text = hex.trimmed().toLatin1();
  if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  QByteArray key(crypto_sign_PUBLICKEYBYTES, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), text.constData(),
                     text.size(), nullptr, &length, &end) != 0 ||
      length != crypto_sign_PUBLICKEYBYTES || end != text.constData() + text.size())
    return std::nullopt;
  return key;
}

bool update_signature_valid(const QString& path, const QByteArray& signature,
                            const QByteArray& key) {
  if (sodium_init() < 0) return false;
  if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  QFile f(path);
  // The bytes that would run: a regular file only, read in pieces.
  if (open_regular_file(f, QIODevice::ReadOnly) != FileUse::Usable) return false;
  crypto_sign_state state;
  crypto_sign_init(&state);
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(chunk.data(), chunk.size());
    if (n < 0) return false;
    if (n == 0) break;
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                       static_cast<unsigned long long>(n));
  }
  // The signature is copied: final_verify takes a non-const pointer.
  QByteArray sig = signature;
  return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(sig.data()),
                                  reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

UpdateDownload download_update(const SettingsSnapshot& settings, const QString& url,
                               const QString& folder, const HttpLimits& limits) {
  UpdateDownload result;
  result.path = folder + update_file_name;
  // An older update program never waits there to be started: it goes first.
  QFile::remove(result.path);
  // The download lands in a private file of its own name and becomes
  // update.exe only once its signature passed, by a rename (which replaces
  // whatever stands there instead of writing through it).
  QString part;
  {
    QTemporaryFile reserve(folder + "update.XXXXXX.part");
    reserve.setAutoRemove(false);
    if (reserve.open()) part = reserve.fileName();
  }
  const auto fail = [&](const QString& why) {
    if (!part.isEmpty()) QFile::remove(part);
    result.reason = not_started(why);
    return result;
  };
  if (part.isEmpty()) return fail(QStringLiteral("the folder %1 cannot be written").arg(folder));
  const QString key_hex =
      update_key_in_force(settings.settings.service.update_key, builtin_update_key());
  const std::optional<QByteArray> key = update_key_from_hex(key_hex);
  if (!key) {
    return fail(key_hex.isEmpty()
                    ? QStringLiteral("no update key is set ([service] updatekey)")
                    : QStringLiteral("the update key ([service] updatekey) is not 64 hex digits"));
  }
  try {
    HttpClient http(settings, limits);
    const HttpResult file = http.get_to_file(url, part);
    if (!file.ok) return fail(QStringLiteral("download failed (%1)").arg(file.error));
    const HttpResult signature = http.get(url + ".sig");
    if (!signature.ok)
      return fail(QStringLiteral("signature download failed (%1)").arg(signature.error));
    // The bytes checked are the bytes on disk, the ones that would run.
    if (!update_signature_valid(part, signature.body, *key))
      return fail(QStringLiteral("the signature does not match"));
  } catch (const std::exception& e) {
    return fail(QString::fromLocal8Bit(e.what()));
  }
  QFile::remove(result.path);
  if (!QFile::rename(part, result.path))
    return fail(QStringLiteral("%1 cannot be replaced").arg(result.path));
  result.ok = true;
  return result;
}
