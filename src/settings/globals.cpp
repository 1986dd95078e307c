#include "settings/globals.h"

#include "settings/service_hosts.h"

void reset_globals() {
  cfg_premium.clear();
  cfg_trovians.clear();
  cfg_username.clear();
  cfg_password.clear();
  cfg_password_unopened.clear();
  cfg_proxy_pass_unopened.clear();
  cfg_history.clear();
  cfg_autozip = "0";
  cfg_save_queue.clear();
  cfg_autozip_at = 0;
  cfg_winrar_path.clear();
  cfg_always_tray = true;
  cfg_check_update = true;
  cfg_auto_upload.clear();
  cfg_max_rate.clear();
  cfg_network.clear();
  cfg_file_on_top.clear();
  cfg_notify = 0;
  cfg_sound.clear();
  cfg_sound_path.clear();
  cfg_send_buffer = 1;
  cfg_recv_buffer = 1;
  cfg_copy_links = "0";
  cfg_desktop_notify = "1";
  cfg_alphablend.clear();
  cfg_alphablend_value.clear();
  cfg_language.clear();
  cfg_stay_on_top.clear();
  cfg_context_menu.clear();
  cfg_proxy_enabled.clear();
  cfg_proxy_server.clear();
  cfg_proxy_port.clear();
  cfg_proxy_auth.clear();
  cfg_proxy_user.clear();
  cfg_proxy_pass.clear();
  service_site = "vondrix.example";
  download_site = "download.vondrix.example";
  upload_host_template = "up{server}{carrier}.vondrix.example";
  cfg_ca_file.clear();
  cfg_update_key.clear();
  cfg_support_mail = "support@vondrix.example";

  // The folder settings.ini is read from: found again at the next load.
  app_dir.clear();
}

// Members share names with the globals; "::" picks the global.
SettingsSnapshot SettingsSnapshot::take() {
  SettingsSnapshot s;
  s.premium = cfg_premium;
  s.trovians = cfg_trovians;
  s.username = cfg_username;
  s.password = cfg_password;
  s.max_rate = cfg_max_rate;
  s.network = cfg_network;
  s.send_buffer = cfg_send_buffer;
  s.recv_buffer = cfg_recv_buffer;
  s.proxy_enabled = cfg_proxy_enabled;
  s.proxy_server = cfg_proxy_server;
  s.proxy_port = cfg_proxy_port;
  s.proxy_auth = cfg_proxy_auth;
  s.proxy_user = cfg_proxy_user;
  s.proxy_pass = cfg_proxy_pass;
  s.service_site = ::service_site;
  s.download_site = ::download_site;
  s.upload_host_template = ::upload_host_template;
  s.ca_file = ca_file_path(cfg_ca_file, ::app_dir);
  s.update_key = cfg_update_key;
  s.auto_upload = cfg_auto_upload;
  s.check_update = cfg_check_update;
  return s;
}
