// Program-wide settings (cfg_*) that mirror settings.ini. The run-time
// state lives with its owners: the run control, the window, the intake and
// the account check; the program folder (app_dir) in files/app_dir.h.
//
// Everything here is owned by the main thread. Worker threads never read these
// directly except the atomic flags below; they take a SettingsSnapshot when
// they are created.
#pragma once

#include <QString>
#include <QStringList>

#include "files/app_dir.h"

// ---- settings (settings.ini) ----
inline QString cfg_premium;           // [premium] enabled      "1"/"0"
inline QString cfg_trovians;          // [trovians] enabled     "1"/"0"
inline QString cfg_username;          // [member] username
inline QString cfg_password;          // [member] password (plain in memory, sealed in the file)
inline QString cfg_history;           // [general] history      "1"/"0"
inline QString cfg_autozip = "0";     // [general] autozip      "1"/"0"
inline QString cfg_save_queue;        // [general] queue        "1"/"0"
inline int cfg_autozip_at = 0;        // [general] autozipat    MB
inline QString cfg_winrar_path;       // [general] winrar
inline bool cfg_always_tray = true;   // [general] alwaystray
inline bool cfg_check_update = true;  // [general] update
inline QString cfg_auto_upload;       // [general] aupos        "1"/"0"
inline QString cfg_max_rate;          // [upload] maxrate       KB/s, "0" unlimited
inline QString cfg_network;           // [upload] network       "0".."3"
inline QString cfg_file_on_top;       // [upload] fileontop     "1"/"0"
inline int cfg_notify = 0;            // [upload] notify        1/0
inline QString cfg_sound;             // [upload] sound         "1"/"0"
inline QString cfg_sound_path;        // [upload] spath
inline int cfg_send_buffer = 1;       // [upload] sbuffer       0..3
inline int cfg_recv_buffer = 1;       // [upload] rbuffer       0..3
// Beyond the original options; written only once they differ from their
// defaults (or the file has them), so an older file keeps its bytes.
inline QString cfg_copy_links = "0";      // [upload] copylinks     "1"/"0"
inline QString cfg_desktop_notify = "1";  // [upload] desktopnotify "1"/"0"
inline QString cfg_alphablend;            // [display] enabled      "1"/"0"
inline QString cfg_alphablend_value;      // [display] value        100..255
inline QString cfg_language;              // [display] language     "english"/"german"
inline QString cfg_stay_on_top;           // [display] stayontop    "1"/"0"
inline QString cfg_context_menu;          // [display] context      "1"/"0"
inline QString cfg_proxy_enabled;         // [connection] enabled   "1"/"0"
inline QString cfg_proxy_server;          // [connection] server
inline QString cfg_proxy_port;            // [connection] port
inline QString cfg_proxy_auth;            // [connection] basicauth "1"/"0"
inline QString cfg_proxy_user;            // [connection] username
inline QString cfg_proxy_pass;            // [connection] password (sealed in the file)
// A stored password that is sealed but does not open with this user's key
// (secret.key lost, a folder copied from another machine). The password
// itself is then empty; the sealed text goes back into the file unchanged
// until a new password is entered, so it is not lost should the key return.
inline QString cfg_password_unopened;
inline QString cfg_proxy_pass_unopened;

// [service]: where the hosting service lives. The upload host is a template
// with {server} and {carrier}. Each may begin with "https://" (TLS, verified)
// or "http://"; a value without a scheme is plain HTTP (service_hosts.h).
inline QString service_site = "vondrix.example";
inline QString download_site = "download.vondrix.example";
inline QString upload_host_template = "up{server}{carrier}.vondrix.example";
// [service] cafile: a PEM file of certificate authorities trusted besides the
// system's (a self-hosted service); relative to app_dir; empty: none.
inline QString cfg_ca_file;
inline QString cfg_update_key;  // [service] updatekey    hex Ed25519 key that signs updates
inline QString cfg_support_mail = "support@vondrix.example";  // [service] supportmail

// Puts every variable above back to its start value (tests use it between cases).
void reset_globals();

// The settings a worker thread needs, copied on the main thread when the
// worker is created so it never reads variables that the main thread writes.
struct SettingsSnapshot {
  QString premium, trovians, username, password;
  QString max_rate, network;
  int send_buffer = 1, recv_buffer = 1;
  QString proxy_enabled, proxy_server, proxy_port, proxy_auth, proxy_user, proxy_pass;
  QString service_site, download_site, upload_host_template;
  QString ca_file;  // cfg_ca_file made absolute (empty: none)
  QString update_key;
  QString auto_upload;
  bool check_update = true;
  static SettingsSnapshot take();
};
