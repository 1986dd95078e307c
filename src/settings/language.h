// The program's texts in the language in force. Every message is empty until
// apply_english_texts() or apply_german_texts() has run once.
#pragma once

#include <QString>
#include <functional>

inline QString msg_compressing;
inline QString msg_too_big_compressed;
inline QString msg_upload_aborted;
inline QString msg_too_small;
inline QString msg_split_failed;
inline QString msg_file_too_small;
// "%1" is the file's path.
inline QString msg_name_line_break;
inline QString msg_name_not_text;
// Closes a box that lists only the first refusals; "%1" is how many more.
inline QString msg_more_refusals;
inline QString msg_autozip_disabled;
inline QString msg_over_limit_question;
inline QString msg_not_too_big;
inline QString msg_compression_done;
inline QString msg_split_done;
// The pack run's failures.
inline QString msg_compression_failed;
// "%1" is the file's name, "%2" the reason.
inline QString msg_pack_failed;
inline QString msg_archiver_exit_code;
inline QString msg_archiver_crashed;
inline QString msg_archiver_not_started;
inline QString msg_archive_name_taken;
inline QString msg_source_changed;
inline QString msg_volume_missing;
inline QString msg_archive_missing;
inline QString msg_not_packed;
inline QString msg_uploaded_not_all;
inline QString msg_account_expired_question;
inline QString msg_account_expired_caption;
inline QString msg_speed;
inline QString msg_premium_not_found;
inline QString msg_premium_wrong_password;
inline QString msg_premium_expired;
inline QString msg_trovian_not_found;
inline QString msg_trovian_wrong_password;
inline QString msg_too_many_wrong_passwords;
inline QString msg_komp_compress_only;
inline QString msg_komp_compress_split;
inline QString msg_komp_split_size;
inline QString msg_komp_compression;
inline QString msg_komp_store;
inline QString msg_komp_strong;
inline QString msg_komp_password;
inline QString msg_komp_cancel;
inline QString msg_komp_default_title;
inline QString msg_komp_file_title;
inline QString msg_komp_archive_name;
inline QString msg_update_question;
inline QString msg_update_caption;
inline QString msg_update_installed;
inline QString msg_update_installed_caption;
inline QString msg_all_uploaded;
inline QString msg_abort_done;
inline QString msg_label_file;
inline QString msg_label_download;
inline QString msg_label_delete;
inline QString msg_label_uploaded;
inline QString msg_label_size;
inline QString msg_reconnecting;
inline QString msg_measuring;
inline QString msg_account_checking;
inline QString msg_account_unchecked;
inline QString msg_close_question;
inline QString msg_confirm_caption;
inline QString msg_shutdown_question;
inline QString msg_no_archiver;
inline QString msg_menu_copy;
inline QString msg_menu_clear;
inline QString msg_menu_save;
inline QString msg_menu_copy_as;
inline QString msg_remove_prefix;
inline QString msg_ready;
inline QString msg_setting_unusable;
inline QString msg_settings_not_used;
inline QString msg_settings_bad_encoding;
// Why a file the program reads is not used; "%1" of msg_file_too_large is the
// limit in MB, of msg_file_unreadable the system's reason.
inline QString msg_file_not_regular;
inline QString msg_file_too_large;
inline QString msg_file_unreadable;
// "%1" names the file, "%2" says why.
inline QString msg_file_not_used;
// "%1" is the program folder.
inline QString msg_app_dir_read_only;
// "%1" says why (the file and the system's reason).
inline QString msg_settings_not_saved;
inline QString msg_queue_not_saved;
inline QString msg_links_file_not_written;
// "%1" is the file's path, "%2" the reason (msg_file_too_small,
// msg_file_over_limit or msg_service_too_large).
inline QString msg_row_refused;
inline QString msg_file_over_limit;
inline QString msg_service_too_large;
inline QString msg_password_unopened;
inline QString msg_proxy_password_unopened;
inline QString msg_panel_enter_password;
inline QString msg_queue_empty;
inline QString msg_col_filename;
inline QString msg_col_date;
inline QString msg_col_time;
inline QString msg_history_empty;
inline QString msg_col_size;
inline QString msg_tab_settings;
inline QString msg_tab_about;
inline QString msg_tab_history;
inline QString msg_login_head1;
inline QString msg_login_head2;
inline QString msg_login_head3;
inline QString msg_login_user;
inline QString msg_login_password;
inline QString msg_general_head1;
inline QString msg_general_head2;
inline QString msg_opt_history;
inline QString msg_opt_autozip;
inline QString msg_opt_tray;
inline QString msg_upload_head1;
inline QString msg_upload_head2;
inline QString msg_max_rate;
inline QString msg_max_rate_unit;
inline QString msg_network;
inline QString msg_opt_file_on_top;
inline QString msg_display_head1;
inline QString msg_display_head2;
inline QString msg_opt_alphablend;
inline QString msg_tab_general;
inline QString msg_tab_upload;
inline QString msg_tab_display;
inline QString msg_opt_stay_on_top;
inline QString msg_opt_context_menu;
inline QString msg_opt_save_queue;
inline QString msg_opt_notify;
inline QString msg_connection_head1;
inline QString msg_connection_head2;
inline QString msg_proxy_head1;
inline QString msg_proxy_head2;
inline QString msg_opt_proxy;
inline QString msg_opt_proxy_auth;
inline QString msg_proxy_password;
inline QString msg_tab_connection;
inline QString msg_opt_auto_upload;
inline QString msg_opt_sound;
inline QString msg_login_button;
inline QString msg_reset_button;
inline QString msg_history_delete;
inline QString msg_history_clear;
inline QString msg_menu_upload;
inline QString msg_menu_shutdown;
inline QString msg_menu_abort;
inline QString msg_menu_copy_all;
inline QString msg_menu_copy_download;
inline QString msg_menu_copy_remove;
inline QString msg_queue_delete_selected;
inline QString msg_queue_delete_all;
inline QString msg_queue_move;
inline QString msg_queue_up;
inline QString msg_queue_down;
inline QString msg_history_read_all;
inline QString msg_menu_save_all;
inline QString msg_menu_save_download;
inline QString msg_menu_save_remove;
inline QString msg_menu_save_both;
inline QString msg_tray_restore;
inline QString msg_tray_exit;
inline QString msg_history_read_selected;
inline QString msg_menu_copy_both;
inline QString msg_menu_quit;
inline QString msg_about_more_info;
inline QString msg_notify_line1;
inline QString msg_notify_line2;
// The Upload page's choices beyond the notification window, and the note
// in panel 1 once the run's download links are on the clipboard.
inline QString msg_opt_copy_links;
inline QString msg_opt_desktop_notify;
inline QString msg_links_copied;
// Panel 1 and the tray tip while a service that asked to wait is waited for;
// "%1" is the minutes.
inline QString msg_retry_in;
inline QString msg_retry_in_one_minute;
// The upload and tray menus' pause entries, and panel 1 while paused.
inline QString msg_menu_pause;
inline QString msg_menu_pause_now;
inline QString msg_menu_resume;
inline QString msg_paused;
inline QString msg_hint_auto_upload;
inline QString msg_hint_context_menu;
inline QString msg_help_send_buffer;
inline QString msg_help_recv_buffer;
inline QString msg_help_network;
// Why an https:// request did not get through (status panel 1 and the debug memo).
inline QString msg_tls_untrusted;
inline QString msg_tls_wrong_host;
inline QString msg_tls_expired;
inline QString msg_tls_handshake;
inline QString msg_tls_cafile;
inline QString msg_tls_downgrade;
// Which request a failure in the debug memo belongs to.
inline QString msg_check_premium;
inline QString msg_check_trovian;
inline QString msg_check_server;
// Beside the account password while the service is reached over plain HTTP.
inline QString msg_password_unencrypted;

// The command-line uploader (vondrix-upload): its messages on standard error
// and the descriptions of --help. "%1" is a file's path or name.
inline QString msg_cli_description;
inline QString msg_cli_files_argument;
inline QString msg_cli_opt_json;
inline QString msg_cli_opt_retries;
inline QString msg_cli_opt_no_history;
inline QString msg_cli_opt_links_file;
inline QString msg_cli_opt_settings;
inline QString msg_cli_opt_quiet;
inline QString msg_cli_no_files;
inline QString msg_cli_bad_retries;
inline QString msg_cli_no_folder;
inline QString msg_cli_missing;
inline QString msg_cli_not_regular;
inline QString msg_cli_too_big;
inline QString msg_cli_uploaded;  // %1 name, %2 MB, %3 seconds
inline QString msg_cli_retrying;  // %1 name, %2 why, %3 seconds to the next try
inline QString msg_cli_failed;    // %1 path, %2 why
inline QString msg_cli_gave_up;   // %1 tries
inline QString msg_cli_interrupted;
inline QString msg_cli_summary;  // %1 failed files, %2 files
inline QString msg_cli_all;      // the run's part of the progress bar
inline QString msg_cli_refused;

// Fill every message from the English or the German table, then run the
// captions hook (the main window copies its captions from the messages).
void apply_english_texts();
void apply_german_texts();

// The main window registers the routine that copies messages into its
// controls; without one, applying a table only fills the messages.
void set_apply_captions_hook(std::function<void()> hook);
