// The two message tables. Messages cannot be reset, so the state before any
// table was applied is taken by a test environment, which gtest sets up
// before the first test of this program whatever their order.
#include "settings/language.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <utility>
#include <vector>

namespace {

const std::vector<std::pair<const char*, QString*>>& all_messages() {
  static const std::vector<std::pair<const char*, QString*>> list = {
      {"msg_compressing", &msg_compressing},
      {"msg_too_big_compressed", &msg_too_big_compressed},
      {"msg_upload_aborted", &msg_upload_aborted},
      {"msg_too_small", &msg_too_small},
      {"msg_split_failed", &msg_split_failed},
      {"msg_file_too_small", &msg_file_too_small},
      {"msg_name_line_break", &msg_name_line_break},
      {"msg_name_not_text", &msg_name_not_text},
      {"msg_more_refusals", &msg_more_refusals},
      {"msg_autozip_disabled", &msg_autozip_disabled},
      {"msg_over_limit_question", &msg_over_limit_question},
      {"msg_not_too_big", &msg_not_too_big},
      {"msg_compression_done", &msg_compression_done},
      {"msg_split_done", &msg_split_done},
      {"msg_compression_failed", &msg_compression_failed},
      {"msg_pack_failed", &msg_pack_failed},
      {"msg_archiver_exit_code", &msg_archiver_exit_code},
      {"msg_archiver_crashed", &msg_archiver_crashed},
      {"msg_archiver_not_started", &msg_archiver_not_started},
      {"msg_archive_name_taken", &msg_archive_name_taken},
      {"msg_source_changed", &msg_source_changed},
      {"msg_volume_missing", &msg_volume_missing},
      {"msg_archive_missing", &msg_archive_missing},
      {"msg_not_packed", &msg_not_packed},
      {"msg_uploaded_not_all", &msg_uploaded_not_all},
      {"msg_account_expired_question", &msg_account_expired_question},
      {"msg_account_expired_caption", &msg_account_expired_caption},
      {"msg_speed", &msg_speed},
      {"msg_premium_not_found", &msg_premium_not_found},
      {"msg_premium_wrong_password", &msg_premium_wrong_password},
      {"msg_premium_expired", &msg_premium_expired},
      {"msg_trovian_not_found", &msg_trovian_not_found},
      {"msg_trovian_wrong_password", &msg_trovian_wrong_password},
      {"msg_too_many_wrong_passwords", &msg_too_many_wrong_passwords},
      {"msg_komp_compress_only", &msg_komp_compress_only},
      {"msg_komp_compress_split", &msg_komp_compress_split},
      {"msg_komp_split_size", &msg_komp_split_size},
      {"msg_komp_compression", &msg_komp_compression},
      {"msg_komp_store", &msg_komp_store},
      {"msg_komp_strong", &msg_komp_strong},
      {"msg_komp_password", &msg_komp_password},
      {"msg_komp_cancel", &msg_komp_cancel},
      {"msg_komp_default_title", &msg_komp_default_title},
      {"msg_komp_file_title", &msg_komp_file_title},
      {"msg_komp_archive_name", &msg_komp_archive_name},
      {"msg_update_question", &msg_update_question},
      {"msg_update_caption", &msg_update_caption},
      {"msg_update_installed", &msg_update_installed},
      {"msg_update_installed_caption", &msg_update_installed_caption},
      {"msg_all_uploaded", &msg_all_uploaded},
      {"msg_abort_done", &msg_abort_done},
      {"msg_label_file", &msg_label_file},
      {"msg_label_download", &msg_label_download},
      {"msg_label_delete", &msg_label_delete},
      {"msg_label_uploaded", &msg_label_uploaded},
      {"msg_label_size", &msg_label_size},
      {"msg_reconnecting", &msg_reconnecting},
      {"msg_measuring", &msg_measuring},
      {"msg_account_checking", &msg_account_checking},
      {"msg_account_unchecked", &msg_account_unchecked},
      {"msg_close_question", &msg_close_question},
      {"msg_confirm_caption", &msg_confirm_caption},
      {"msg_shutdown_question", &msg_shutdown_question},
      {"msg_no_archiver", &msg_no_archiver},
      {"msg_menu_copy", &msg_menu_copy},
      {"msg_menu_clear", &msg_menu_clear},
      {"msg_menu_save", &msg_menu_save},
      {"msg_menu_copy_as", &msg_menu_copy_as},
      {"msg_remove_prefix", &msg_remove_prefix},
      {"msg_ready", &msg_ready},
      {"msg_setting_unusable", &msg_setting_unusable},
      {"msg_settings_not_used", &msg_settings_not_used},
      {"msg_file_not_regular", &msg_file_not_regular},
      {"msg_file_too_large", &msg_file_too_large},
      {"msg_settings_bad_encoding", &msg_settings_bad_encoding},
      {"msg_file_unreadable", &msg_file_unreadable},
      {"msg_file_not_used", &msg_file_not_used},
      {"msg_app_dir_read_only", &msg_app_dir_read_only},
      {"msg_settings_not_saved", &msg_settings_not_saved},
      {"msg_queue_not_saved", &msg_queue_not_saved},
      {"msg_links_file_not_written", &msg_links_file_not_written},
      {"msg_row_refused", &msg_row_refused},
      {"msg_file_over_limit", &msg_file_over_limit},
      {"msg_service_too_large", &msg_service_too_large},
      {"msg_password_unopened", &msg_password_unopened},
      {"msg_proxy_password_unopened", &msg_proxy_password_unopened},
      {"msg_panel_enter_password", &msg_panel_enter_password},
      {"msg_queue_empty", &msg_queue_empty},
      {"msg_col_filename", &msg_col_filename},
      {"msg_col_date", &msg_col_date},
      {"msg_col_time", &msg_col_time},
      {"msg_history_empty", &msg_history_empty},
      {"msg_col_size", &msg_col_size},
      {"msg_tab_settings", &msg_tab_settings},
      {"msg_tab_about", &msg_tab_about},
      {"msg_tab_history", &msg_tab_history},
      {"msg_login_head1", &msg_login_head1},
      {"msg_login_head2", &msg_login_head2},
      {"msg_login_head3", &msg_login_head3},
      {"msg_login_user", &msg_login_user},
      {"msg_login_password", &msg_login_password},
      {"msg_general_head1", &msg_general_head1},
      {"msg_general_head2", &msg_general_head2},
      {"msg_opt_history", &msg_opt_history},
      {"msg_opt_autozip", &msg_opt_autozip},
      {"msg_opt_tray", &msg_opt_tray},
      {"msg_upload_head1", &msg_upload_head1},
      {"msg_upload_head2", &msg_upload_head2},
      {"msg_max_rate", &msg_max_rate},
      {"msg_max_rate_unit", &msg_max_rate_unit},
      {"msg_network", &msg_network},
      {"msg_opt_file_on_top", &msg_opt_file_on_top},
      {"msg_display_head1", &msg_display_head1},
      {"msg_display_head2", &msg_display_head2},
      {"msg_opt_alphablend", &msg_opt_alphablend},
      {"msg_tab_general", &msg_tab_general},
      {"msg_tab_upload", &msg_tab_upload},
      {"msg_tab_display", &msg_tab_display},
      {"msg_opt_stay_on_top", &msg_opt_stay_on_top},
      {"msg_opt_context_menu", &msg_opt_context_menu},
      {"msg_opt_save_queue", &msg_opt_save_queue},
      {"msg_opt_notify", &msg_opt_notify},
      {"msg_connection_head1", &msg_connection_head1},
      {"msg_connection_head2", &msg_connection_head2},
      {"msg_proxy_head1", &msg_proxy_head1},
      {"msg_proxy_head2", &msg_proxy_head2},
      {"msg_opt_proxy", &msg_opt_proxy},
      {"msg_opt_proxy_auth", &msg_opt_proxy_auth},
      {"msg_proxy_password", &msg_proxy_password},
      {"msg_tab_connection", &msg_tab_connection},
      {"msg_opt_auto_upload", &msg_opt_auto_upload},
      {"msg_opt_sound", &msg_opt_sound},
      {"msg_login_button", &msg_login_button},
      {"msg_reset_button", &msg_reset_button},
      {"msg_history_delete", &msg_history_delete},
      {"msg_history_clear", &msg_history_clear},
      {"msg_menu_upload", &msg_menu_upload},
      {"msg_menu_shutdown", &msg_menu_shutdown},
      {"msg_menu_abort", &msg_menu_abort},
      {"msg_menu_copy_all", &msg_menu_copy_all},
      {"msg_menu_copy_download", &msg_menu_copy_download},
      {"msg_menu_copy_remove", &msg_menu_copy_remove},
      {"msg_queue_delete_selected", &msg_queue_delete_selected},
      {"msg_queue_delete_all", &msg_queue_delete_all},
      {"msg_queue_move", &msg_queue_move},
      {"msg_queue_up", &msg_queue_up},
      {"msg_queue_down", &msg_queue_down},
      {"msg_history_read_all", &msg_history_read_all},
      {"msg_menu_save_all", &msg_menu_save_all},
      {"msg_menu_save_download", &msg_menu_save_download},
      {"msg_menu_save_remove", &msg_menu_save_remove},
      {"msg_menu_save_both", &msg_menu_save_both},
      {"msg_tray_restore", &msg_tray_restore},
      {"msg_tray_exit", &msg_tray_exit},
      {"msg_history_read_selected", &msg_history_read_selected},
      {"msg_menu_copy_both", &msg_menu_copy_both},
      {"msg_menu_quit", &msg_menu_quit},
      {"msg_about_more_info", &msg_about_more_info},
      {"msg_notify_line1", &msg_notify_line1},
      {"msg_notify_line2", &msg_notify_line2},
      {"msg_hint_auto_upload", &msg_hint_auto_upload},
      {"msg_hint_context_menu", &msg_hint_context_menu},
      {"msg_help_send_buffer", &msg_help_send_buffer},
      {"msg_help_recv_buffer", &msg_help_recv_buffer},
      {"msg_help_network", &msg_help_network},
      {"msg_cli_description", &msg_cli_description},
      {"msg_cli_files_argument", &msg_cli_files_argument},
      {"msg_cli_opt_json", &msg_cli_opt_json},
      {"msg_cli_opt_retries", &msg_cli_opt_retries},
      {"msg_cli_opt_no_history", &msg_cli_opt_no_history},
      {"msg_cli_opt_links_file", &msg_cli_opt_links_file},
      {"msg_cli_opt_settings", &msg_cli_opt_settings},
      {"msg_cli_opt_quiet", &msg_cli_opt_quiet},
      {"msg_cli_no_files", &msg_cli_no_files},
      {"msg_cli_bad_retries", &msg_cli_bad_retries},
      {"msg_cli_no_folder", &msg_cli_no_folder},
      {"msg_cli_missing", &msg_cli_missing},
      {"msg_cli_not_regular", &msg_cli_not_regular},
      {"msg_cli_too_big", &msg_cli_too_big},
      {"msg_cli_uploaded", &msg_cli_uploaded},
      {"msg_cli_retrying", &msg_cli_retrying},
      {"msg_cli_failed", &msg_cli_failed},
      {"msg_cli_gave_up", &msg_cli_gave_up},
      {"msg_cli_interrupted", &msg_cli_interrupted},
      {"msg_cli_summary", &msg_cli_summary},
      {"msg_cli_all", &msg_cli_all},
      {"msg_cli_refused", &msg_cli_refused},
      {"msg_tls_untrusted", &msg_tls_untrusted},
      {"msg_tls_wrong_host", &msg_tls_wrong_host},
      {"msg_tls_expired", &msg_tls_expired},
      {"msg_tls_handshake", &msg_tls_handshake},
      {"msg_tls_cafile", &msg_tls_cafile},
      {"msg_tls_downgrade", &msg_tls_downgrade},
      {"msg_check_premium", &msg_check_premium},
      {"msg_check_trovian", &msg_check_trovian},
      {"msg_check_server", &msg_check_server},
      {"msg_password_unencrypted", &msg_password_unencrypted},
      {"msg_opt_copy_links", &msg_opt_copy_links},
      {"msg_opt_desktop_notify", &msg_opt_desktop_notify},
      {"msg_links_copied", &msg_links_copied},
      {"msg_retry_in", &msg_retry_in},
      {"msg_retry_in_one_minute", &msg_retry_in_one_minute},
      {"msg_menu_pause", &msg_menu_pause},
      {"msg_menu_pause_now", &msg_menu_pause_now},
      {"msg_menu_resume", &msg_menu_resume},
      {"msg_paused", &msg_paused},
  };
  return list;
}

std::vector<QString> messages_at_start;

class RecordMessagesAtStart : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const auto& [name, msg] : all_messages()) messages_at_start.push_back(*msg);
  }
};

const auto* const record_env =
    ::testing::AddGlobalTestEnvironment(new RecordMessagesAtStart);  // NOLINT

}  // namespace

TEST(Language, EveryMessageIsEmptyBeforeATableIsApplied) {
  ASSERT_EQ(messages_at_start.size(), all_messages().size());
  for (size_t i = 0; i < messages_at_start.size(); ++i)
    EXPECT_TRUE(messages_at_start[i].isEmpty()) << all_messages()[i].first;
}

// The list above must name every message the unit declares, or the checks
// below miss the ones it forgot.
TEST(Language, MessageListCoversTheUnit) {
  QFile header(qEnvironmentVariable("VX_SOURCE_DIR") + "/src/settings/language.h");
  if (!header.open(QIODevice::ReadOnly)) GTEST_SKIP() << "VX_SOURCE_DIR not set";
  const QString text = QString::fromUtf8(header.readAll());
  qsizetype declared = 0;
  auto it = QRegularExpression(R"(^inline QString msg_\w+;)", QRegularExpression::MultilineOption)
                .globalMatch(text);
  while (it.hasNext()) {
    it.next();
    ++declared;
  }
  EXPECT_EQ(static_cast<size_t>(declared), all_messages().size());
}

TEST(Language, EachTableFillsEveryMessage) {
  apply_english_texts();
  for (const auto& [name, msg] : all_messages()) EXPECT_FALSE(msg->isEmpty()) << "english " << name;
  apply_german_texts();
  for (const auto& [name, msg] : all_messages()) EXPECT_FALSE(msg->isEmpty()) << "german " << name;
}

// Texts compared as UTF-8 bytes, so a source file saved in another encoding
// or a lost line break shows up.
TEST(Language, TextsAreExactBytes) {
  struct Case {
    const char* name;
    const QString* msg;
    QByteArray english;
    QByteArray german;
  };
  const std::vector<Case> cases = {
      {"history_clear", &msg_history_clear, "Clear history", "Log leeren"},
      {"menu_copy_remove", &msg_menu_copy_remove, "All RemoveLinks", "Alle L\xc3\xb6schLinks"},
      {"label_delete", &msg_label_delete, "DeleteLink:", "L\xc3\xb6schLink:"},
      {"premium_expired", &msg_premium_expired, "Premium account expired!",
       "Premium Account abgelaufen!"},
      {"too_big_compressed", &msg_too_big_compressed,
       "The selected file is too big and already compressed.",
       "Die gew\xc3\xa4hlte Datei ist zu gro\xc3\x9f und bereits komprimiert."},
      {"autozip_disabled", &msg_autozip_disabled,
       "The selected files are too big.\nYou disabled Auto-Zip to compress and upload files "
       "automatically.\nCheck your settings.",
       "Die gew\xc3\xa4hlten Dateien sind zu gro\xc3\x9f.\nSie haben Auto-Kompression zur "
       "automatischen Komprimierung und Upload der Dateien deaktiviert.\n\xc3\x9c"
       "berpr\xc3\xbc"
       "fen Sie ihre Einstellungen."},
      {"hint_auto_upload", &msg_hint_auto_upload,
       "If you enable this option files are uploaded immediately\rwhen you add them to the "
       "upload queue",
       "Wenn Sie diese Option w\xc3\xa4hlen, werden die Dateien, die Sie in\rdie Uploadliste "
       "hinzuf\xc3\xbcgen, sofort hochgeladen"},
#ifdef Q_OS_WIN
      {"opt_context_menu", &msg_opt_context_menu, "Windows context menu",
       "Windows Kontextmen\xc3\xbc"},
      {"display_head2", &msg_display_head2,
       "Remember: Alpha-Blend is only available on windows XP or higher.",
       "Alpha-Blend ist nur unter Windows XP oder h\xc3\xb6her verf\xc3\xbc"
       "gbar."},
#else
      // The file manager's context menu and a compositing window manager are
      // what these options depend on here.
      {"opt_context_menu", &msg_opt_context_menu, "Context menu of the file manager",
       "Kontextmen\xc3\xbc des Dateimanagers"},
      {"display_head2", &msg_display_head2,
       "Remember: transparency is only available with a compositing window manager.",
       "Transparenz ist nur mit einem Compositing-Fenstermanager verf\xc3\xbc"
       "gbar."},
      {"hint_context_menu", &msg_hint_context_menu,
       "If you select this an option will be added to the\rcontext menu of the file manager "
       "(rightclick) with\rwhich you can upload files automatically with the Vondrix Uploader",
       "Wenn Sie dies anw\xc3\xa4hlen wird eine Option ins Kontextmen\xc3\xbc des "
       "Dateimanagers\r(Rechtsklick) integriert, womit Sie Dateien automatisch mit dem\rVondrix "
       "Uploader hochladen k\xc3\xb6nnen"},
#endif
  };
  apply_english_texts();
  for (const Case& c : cases) EXPECT_EQ(c.msg->toUtf8(), c.english) << "english " << c.name;
  apply_german_texts();
  for (const Case& c : cases) EXPECT_EQ(c.msg->toUtf8(), c.german) << "german " << c.name;
}

#ifndef Q_OS_WIN
// Away from Windows no text may send the user looking for Windows features.
TEST(Language, NoTextNamesWindowsOnThisPlatform) {
  const QRegularExpression windows(R"(\bWindows\b)", QRegularExpression::CaseInsensitiveOption);
  for (auto apply : {&apply_english_texts, &apply_german_texts}) {
    apply();
    for (const auto& [name, msg] : all_messages())
      EXPECT_FALSE(windows.match(*msg).hasMatch()) << name << ": " << msg->toStdString();
  }
}
#endif
