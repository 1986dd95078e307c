// Update check and self-update: whether the service's newest version is worth
// offering, the question, the download of the update program (on a
// ServiceQuery thread), its signature check, and the start of a verified
// update program.
//
// The update program is signed by the service with Ed25519 in its pre-hashed
// form (Ed25519ph, so the file is checked piece by piece); the program trusts
// one public key: the setting settings.service.update_key ([service] updatekey) when it is
// set, else the key the build was given (VX_DEFAULT_UPDATE_KEY, empty unless
// a build names one). Without a key no update is offered.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "engine/http_client.h"
#include "settings/program_constants.h"
#include "settings/settings_snapshot.h"

// ---- versions ----

// A version text read as a decimal number with the comma as decimal separator
// ("1,10" is 1.1), whatever number format the user's system uses. A text
// with a ".", letters, or anything else that is not such a number: nullopt.
std::optional<double> version_number(const QString& text);

// True when `latest` is readable, greater than 0 and greater than `current`.
bool is_newer_version(const QString& latest, const QString& current);

// ---- addresses and files ----

inline const QString update_file_name = QStringLiteral("update.exe");
// The download host's origin + "/software/vondrixuploader/update.exe"; the signature
// is the same address + ".sig" (64 raw bytes).
QString update_program_url(const QString& download_site);
// The download host's origin + "/software/vondrixuploader/VondrixUploader.exe"
QString new_program_url(const QString& download_site);

// ---- the main window's side ----

// What the update needs from the main window. All run on the main thread.
struct UpdateHooks {
  // The modal question (text, caption; question icon, Yes/No). Yes = true.
  // Without one the answer is No.
  std::function<bool(const QString& text, const QString& caption)> ask;
  // Saves the queue before the program ends.
  std::function<void()> save_queue;
  // Asks the application to end and starts the main window's forced close timer.
  std::function<void()> quit;
  // A short note for the debug memo when a downloaded update is not started.
  std::function<void(const QString& message)> report;
  // Where the download's outcome is applied (it may ask): the window waits
  // until no message box is open. Without one it applies at once.
  std::function<void(std::function<void()>)> dispatch;
  // A modal note (text, caption; information icon, OK).
  std::function<void(const QString& text, const QString& caption)> tell;
  // The newest version the service named in its server information ("1,3");
  // "0" before any reply named one.
  QString latest_version = QStringLiteral("0");
  // The program runs from an installation (program_installed()): the package
  // manager updates it, so a newer version is told about, never fetched.
  bool installed = false;
};

// The key the build was given (hex; empty in a build that names none).
QString builtin_update_key();
// The key in force: the setting when it holds anything, else the build's.
QString update_key_in_force(const QString& setting, const QString& builtin);

// Called after every server-information reply, with the settings in force
// (read again when the download is done). Does nothing when
// settings.general.check_update is false, when hooks.latest_version is not newer than
// program_version (is_newer_version), or while an earlier offer is still
// asking or downloading. An installed program (hooks.installed) only tells
// Msg::UpdateInstalled / Msg::UpdateInstalledCaption with the new version
// and fetches and starts nothing, key or no key. Without a usable key in
// force it makes no offer and reports why, once per program run. Otherwise
// asks Msg::UpdateQuestion /
// Msg::UpdateCaption; on Yes starts a ServiceQuery thread that downloads
// update_program_url(download_site) into app_dir and verifies it. A verified
// file goes to run_update; any failure removes the file and calls
// hooks.report. A connection setting that cannot be used is reported too.
void offer_update(QObject* context, const Settings& settings, const UpdateHooks& hooks);

// Saves the queue, makes `update_path` executable and starts it directly
// with five arguments: settings.display.language, program_version, hooks.latest_version,
// the running program's full path, new_program_url(settings.service.download). Then
// hooks.quit. The start's result is not examined: the program ends anyway.
void run_update(const QString& update_path, const Settings& settings, const UpdateHooks& hooks);

// ---- the worker's side ----

// The 32-byte public key from its 64 hex digits (blanks around are ignored);
// nullopt for anything else.
std::optional<QByteArray> update_key_from_hex(const QString& hex);

// True when `signature` is a valid detached Ed25519ph signature of the file
// at `path` by `key`. The file is read in pieces, never whole.
bool update_signature_valid(const QString& path, const QByteArray& signature,
                            const QByteArray& key);

// Tests: lets the "no update key" note come again.
void forget_update_key_note();

struct UpdateDownload {
  bool ok = false;
  QString path;    // folder + update_file_name
  QString reason;  // why it failed, for the debug memo
};

// On the query's thread: removes folder + "update.exe", downloads
// `url` into it and `url` + ".sig", and checks the file on disk against the
// key in force. Without a usable key nothing is requested. On any failure
// the file is removed again.
UpdateDownload download_update(const SettingsSnapshot& settings, const QString& url,
                               const QString& folder, const HttpLimits& limits = {});
