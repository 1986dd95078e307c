/*
 * Fills the program's msg_ strings with English or German texts, so the language can be switched
 * while the program runs by calling the other apply function. Each table assigns its strings,
 * swaps the translator for Qt's own texts and runs the captions hook as its last step, so the hook
 * finds a complete set of strings. The hook and the installed translator outlive the calls as
 * function-local statics. Set the hook before applying a table whose texts it must carry to the
 * screen, and create the application object first if Qt's texts are to follow. Both tables assign
 * the same variables, and a new text has to go into both.
 */
#include "settings/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// Returns a reference, so one function serves for setting the hook and for calling it. The static
// inside is built on first use, which lets other static objects reach it during start-up whatever
// the order in which source files are initialised. It begins as an empty std::function.
std::function<void()>& captions_hook() {
  static std::function<void()> hook;
  return hook;
}

// Runs the hook if one is set. The test is needed because calling an empty std::function throws
// std::bad_function_call, and a table may be applied before a hook is set, or in a program that
// has no captions to refresh.
void apply_captions() {
  if (captions_hook()) captions_hook()();
}

// Qt's own texts (standard buttons, the file dialog, edit menus) in the
// language of the table: its German translation from the system's Qt
// translations, or Qt's built-in English when `file` is empty.
void use_qt_texts(const QString& file) {
  // Translators are installed in the application object, so without one there is nothing to
  // change. The return comes before the stored translator is touched. A table applied this early
  // still sets the msg_ strings, but Qt's texts stay as they are until a table is applied again
  // with the application in place.
  if (!QCoreApplication::instance()) return;
  // Remembers the installed translator between calls. The application is its parent and deletes it
  // when it goes down itself; QPointer then turns null, so a later call does not follow a dangling
  // pointer or delete the object a second time.
  static QPointer<QTranslator> translator;
  // The previous translator goes before a new one comes, whichever language is asked for. Applying
  // the German table twice therefore leaves one translator installed, not two stacked on each
  // other. It is taken out of the application first and deleted after that, and the delete also
  // resets the QPointer to null.
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  // For English the work ends with the removal above: with no translator installed for them, Qt
  // falls back to the texts built into its code. Going from German to English thus takes the
  // German translator out and loads nothing in its place.
  if (file.isEmpty()) return;
  // The parent makes the application the owner once the translator is installed. Until then this
  // function is responsible for it, which is why the failure branch deletes it.
  auto* t = new QTranslator(QCoreApplication::instance());
  // The && keeps the order: a translator is installed after its file was loaded, and a failed load
  // skips the installation. Both have to succeed before the pointer is remembered.
  if (t->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(t)) {
    translator = t;
  } else {
    // Reached when the translation file is not found or cannot be installed, for example on a
    // system without Qt's translation package. Nothing is reported: the stored pointer is still
    // null from the removal above, Qt's texts appear in English and the program's own msg_ texts
    // are in the chosen language all the same.
    delete t;
  }
}

}  // namespace

// Replaces any hook set before; there is one slot, not a list. Setting does not call the hook, so
// captions already on screen change with the next applied table. An empty function switches the
// refresh off. The slot has no lock, so set it on the thread that applies the tables.
void set_apply_captions_hook(std::function<void()> hook) { captions_hook() = std::move(hook); }

// Assigns the whole English table, removes a Qt translation left by the German one and then
// refreshes the captions. Values are overwritten in place: a msg_ string that was copied into a
// widget earlier keeps the old language until the hook, or other code, copies it again. Calling it
// twice in a row gives the same strings.
void apply_english_texts() {
  // This text, msg_komp_file_title and msg_update_installed mark their gap with %s, while the
  // other texts with a gap use %1, %2 and %3. QString::arg() fills the numbered form and leaves %s
  // alone, so the two kinds need different ways of filling. Keep the kind of marker when a text is
  // changed, and keep it the same in both tables.
  msg_compressing = QStringLiteral("Compressing %s ..");
  msg_too_big_compressed = QStringLiteral("The selected file is too big and already compressed.");
  msg_upload_aborted = QStringLiteral("Upload aborted!");
  msg_too_small = QStringLiteral("The selected file is too small.");
  msg_split_failed = QStringLiteral("Splitting failed!");
  msg_file_too_small = QStringLiteral("FiLE TOO SMALL (< 1 byte)");
  // The name goes last, on a line of its own. In this case it contains a line break itself, and at
  // the end it can run over several lines without tearing the sentence apart.
  msg_name_line_break =
      QStringLiteral("This file cannot be queued: its name holds a line break.\n%1");
  msg_name_not_text = QStringLiteral(
      "This file cannot be queued: its name is not valid text in the system's encoding.\n%1");
  msg_more_refusals = QStringLiteral("... and %1 more files that cannot be queued.");
  // The compiler joins neighbouring literals with nothing between them, so the blank before a
  // closing quote is what separates the words: without it "files " and "automatically" would
  // become "filesautomatically". The pieces need no u prefix of their own, as QStringLiteral puts
  // one in front of the first and the joined literal takes it over.
  msg_autozip_disabled = QStringLiteral(
      "The selected files are too big.\nYou disabled Auto-Zip to compress and upload files "
      "automatically.\nCheck your settings.");
  msg_over_limit_question = QStringLiteral(
      "Some files are bigger than your adjusted limit.\nShall these files be uploaded though?");
  msg_not_too_big = QStringLiteral("Not too big for Vondrix ..");
  msg_compression_done = QStringLiteral("Compression done");
  msg_split_done = QStringLiteral("Splitting done");
  msg_compression_failed = QStringLiteral("Compression failed");
  // %1 is the name of what was to be packed and %2 the reason, on a second line. A file name may
  // itself contain characters such as %2, so both values should go in with one arg() call that
  // takes them together; with chained calls the second one would also fill the marker inside the
  // name.
  msg_pack_failed = QStringLiteral("\"%1\" could not be packed, so nothing of it is uploaded.\n%2");
  msg_archiver_exit_code = QStringLiteral("The archiver ended with exit code %1.");
  // Has no gap for a number, unlike the text above, because a process that ended abnormally leaves
  // no meaningful exit code. The text below covers the third case, a process that did not start at
  // all, and has room for the reason.
  msg_archiver_crashed = QStringLiteral("The archiver ended abnormally.");
  msg_archiver_not_started = QStringLiteral("The archiver could not be started: %1");
  msg_archive_name_taken = QStringLiteral("There is no free archive name beside %1.");
  msg_source_changed = QStringLiteral("The file %1 changed while it was packed.");
  // The first number is the missing volume and the second the total, so 3 and 5 give "Volume 3 of
  // 5 is missing." The numbers in the markers, not their position in the sentence, decide which
  // value goes where, so a translation may turn the order round.
  msg_volume_missing = QStringLiteral("Volume %1 of %2 is missing.");
  msg_archive_missing = QStringLiteral("The archiver left no file %1.");
  msg_not_packed = QStringLiteral("Not packed: %1");
  msg_uploaded_not_all = QStringLiteral("Uploaded, except: %1");
  msg_account_expired_question =
      QStringLiteral("Your account expired! Do you want to upload though ?");
  msg_account_expired_caption = QStringLiteral("Account Expired!");
  msg_speed = QStringLiteral("Speed:");
  msg_premium_not_found = QStringLiteral("Premium account not found!");
  msg_premium_wrong_password = QStringLiteral("Invalid premium password!");
  msg_premium_expired = QStringLiteral("Premium account expired!");
  msg_trovian_not_found = QStringLiteral("Trovians account not found!");
  msg_trovian_wrong_password = QStringLiteral("Invalid trovians password!");
  msg_too_many_wrong_passwords = QStringLiteral("Too many wrong passwords!");
  msg_komp_compress_only = QStringLiteral("Compress file(s) only");
  msg_komp_compress_split = QStringLiteral("Compress and split file(s)");
  msg_komp_split_size = QStringLiteral("Split partsize:");
  msg_komp_compression = QStringLiteral("Compression:");
  msg_komp_store = QStringLiteral("(store)");
  msg_komp_strong = QStringLiteral("(strong)");
  msg_komp_password = QStringLiteral("Password:");
  msg_komp_cancel = QStringLiteral("Cancel");
  // Both compression titles start with a blank, in the German table as well. It is part of the
  // text, so comparing or trimming these strings has to take it into account.
  msg_komp_default_title = QStringLiteral(" Default compression settings");
  msg_komp_file_title = QStringLiteral(" Compression settings for \"%s\"");
  msg_komp_archive_name = QStringLiteral("Archive name:");
  msg_update_question =
      QStringLiteral("A new update is available.\nDo you wish to Auto-Update your version?");
  msg_update_caption = QStringLiteral("Auto-Update");
  // Differs from msg_update_question in what it asks of the user: that one offers to update
  // automatically, this one points to the package manager and asks nothing. Each has its own
  // caption, and the pairs should not be mixed.
  msg_update_installed = QStringLiteral(
      "A new version (%s) is available.\nPlease update the program with your package manager.");
  msg_update_installed_caption = QStringLiteral("New version");
  msg_all_uploaded = QStringLiteral("All files uploaded.");
  msg_abort_done = QStringLiteral("Upload successfully aborted.");
  msg_label_file = QStringLiteral("File:");
  msg_label_download = QStringLiteral("DownloadLink:");
  msg_label_delete = QStringLiteral("DeleteLink:");
  msg_label_uploaded = QStringLiteral("Uploaded:");
  msg_label_size = QStringLiteral("File-Size:");
  // The 30 seconds are written into the sentence here and in msg_account_unchecked, in both
  // languages. A different interval means changing four strings, whereas msg_retry_in further down
  // takes its number as a value.
  msg_reconnecting = QStringLiteral("Trying reconnect every 30 seconds");
  msg_measuring = QStringLiteral("Measuring Speed ..");
  msg_account_checking = QStringLiteral("Checking the account ..");
  msg_account_unchecked = QStringLiteral("Account not checked, new try every 30 seconds");
  msg_close_question =
      QStringLiteral("There are active uploads\nDo you really want to abort and close ?");
  msg_confirm_caption = QStringLiteral("Confirmation required");
  msg_shutdown_question =
      QStringLiteral("Do You really want to shutdown the computer when all uploads are done ?");
  msg_no_archiver =
      QStringLiteral("The application for archiving files could not be found. Process aborted.");
  msg_menu_copy = QStringLiteral("Copy");
  msg_menu_clear = QStringLiteral("Clear");
  msg_menu_save = QStringLiteral("Save");
  msg_menu_copy_as = QStringLiteral("Copy All As ..");
  // Ends in a blank because it is put in front of another text; without it the two words would run
  // together. The German counterpart has a hyphen before the blank, so code should not add a
  // separator of its own.
  msg_remove_prefix = QStringLiteral("Remove ");
  msg_ready = QStringLiteral("Ready for uploading ..");
  // The gaps are the unusable value, the key and the section, in this order. The value abc for a
  // key Rate in section Upload gives: settings.ini: "abc" is no valid value for Rate in [Upload];
  // the default is used. That agrees with IniFile::read_integer, which returns its default when
  // parse_integer cannot read the text.
  msg_setting_unusable =
      QStringLiteral("settings.ini: \"%1\" is no valid value for %2 in [%3]; the default is used.");
  // The gap in the brackets is for a reason, and the reason texts below are worded for it: they
  // begin in lower case and have no full stop. With msg_file_too_large and the number 1 the result
  // starts "settings.ini is not used (it is larger than 1 MB); the defaults apply".
  msg_settings_not_used = QStringLiteral(
      "settings.ini is not used (%1); the defaults apply and the file is left as it is.");
  // The reasons from here to msg_file_unreadable run parallel to the IniFile::LoadResult values
  // NotAFile, TooLarge, BadEncoding and Unreadable. Missing has no reason text among them, as
  // IniFile::load treats a missing file as an empty one.
  msg_file_not_regular = QStringLiteral("it is not a regular file");
  msg_file_too_large = QStringLiteral("it is larger than %1 MB");
  msg_settings_bad_encoding = QStringLiteral("its text encoding cannot be read");
  msg_file_unreadable = QStringLiteral("it cannot be read: %1");
  msg_file_not_used = QStringLiteral("%1 is not used (%2); it is left as it is.");
  msg_app_dir_read_only = QStringLiteral(
      "The program folder %1 cannot be written: settings, the upload history and the saved "
      "queue are not kept. Uploads still work.");
  // The brackets hold the reason for the failure, which IniFile::save hands out through its `why`
  // argument. The second half tells the user that the values in memory remain valid although the
  // file was not written.
  msg_settings_not_saved = QStringLiteral(
      "The settings could not be saved (%1); they stay in force until the program ends.");
  msg_queue_not_saved = QStringLiteral("The queue could not be saved for the next start (%1).");
  msg_links_file_not_written =
      QStringLiteral("The download link could not be added to the links file (%1).");
  // Has no full stop of its own, because the sentences that fit behind the colon, such as
  // msg_file_over_limit, bring theirs: "a.zip was taken out of the queue: The file is larger than
  // 100 MB now."
  msg_row_refused = QStringLiteral("%1 was taken out of the queue: %2");
  // The limit is part of the wording, not a gap to fill. It appears again in msg_cli_too_big and
  // in both German versions, so a changed limit has to be carried into all four strings by hand.
  msg_file_over_limit = QStringLiteral("The file is larger than 100 MB now.");
  msg_service_too_large = QStringLiteral("The service refused the file as too large.");
  msg_password_unopened = QStringLiteral(
      "The stored password cannot be opened on this computer (its key is missing). Please enter "
      "your password again.");
  msg_proxy_password_unopened = QStringLiteral(
      "The stored proxy password cannot be opened on this computer. Please enter it again.");
  msg_panel_enter_password = QStringLiteral("Please enter password again");
  msg_queue_empty = QStringLiteral("Drop files here or add manually ..");
  msg_col_filename = QStringLiteral("Filename");
  msg_col_date = QStringLiteral("Date");
  msg_col_time = QStringLiteral("Time");
  msg_history_empty = QStringLiteral(
      "There are no entries - ensure that the history is enabled and upload a file ..");
  msg_col_size = QStringLiteral("Size");
  msg_tab_settings = QStringLiteral("Settings");
  msg_tab_about = QStringLiteral("About");
  msg_tab_history = QStringLiteral("History");
  msg_login_head1 = QStringLiteral("This option is available for registered members of Vondrix.");
  // This line and the next form one sentence that is cut in two, so they have to be shown directly
  // below each other and translated as a pair. A change to one half has to be read together with
  // the other.
  msg_login_head2 =
      QStringLiteral("Enable this option and type your Login-Data to upload the files");
  msg_login_head3 =
      QStringLiteral("into your Premium- or Trovian's-Zone to collect points and links.");
  msg_login_user = QStringLiteral("Username:");
  msg_login_password = QStringLiteral("Password:");
  msg_general_head1 = QStringLiteral("Here you can set general options.");
  msg_general_head2 =
      QStringLiteral("All settings are saved in a separate file in your install folder.");
  msg_opt_history = QStringLiteral("Enable history (save upload info)");
  msg_opt_autozip = QStringLiteral("Auto-Archive files bigger than");
  msg_opt_tray = QStringLiteral("Always minimize to tray");
  msg_upload_head1 = QStringLiteral("Options about your upload.");
  msg_upload_head2 =
      QStringLiteral("All changes are automaticly saved without a single button click.");
  msg_max_rate = QStringLiteral("Max. Upload Rate:");
  // The label states a rule for the number in front of it: 0 stands for no limit, not for a
  // stopped upload. If the handling of 0 changes, this text changes with it in both tables.
  msg_max_rate_unit = QStringLiteral("KB/s (0: unlimited)");
  msg_network = QStringLiteral("Default Upload Network:");
  msg_opt_file_on_top = QStringLiteral("Active file on top in Upload Queue");
  msg_display_head1 = QStringLiteral("This options are for the display of the program.");
  // Transparency and the context-menu entries are named as the platform the
  // program is built for offers them.
#ifdef Q_OS_WIN
  msg_display_head2 =
      QStringLiteral("Remember: Alpha-Blend is only available on windows XP or higher.");
#else
  // Each branch repeats the complete assignment instead of switching just the words. A
  // preprocessor directive inside the arguments of a macro such as QStringLiteral is undefined
  // behaviour, so the #ifdef has to stay outside the call.
  msg_display_head2 =
      QStringLiteral("Remember: transparency is only available with a compositing window manager.");
#endif
  msg_opt_alphablend = QStringLiteral("Enable Alpha-Blend (transparency)");
  msg_tab_general = QStringLiteral("General");
  msg_tab_upload = QStringLiteral("Upload");
  msg_tab_display = QStringLiteral("Display");
  msg_opt_stay_on_top = QStringLiteral("Always Stay on Top");
#ifdef Q_OS_WIN
  msg_opt_context_menu = QStringLiteral("Windows context menu");
#else
  // The same condition selects msg_hint_context_menu further down, so that the option and its hint
  // speak of the same menu. Change both places together.
  msg_opt_context_menu = QStringLiteral("Context menu of the file manager");
#endif
  msg_opt_save_queue = QStringLiteral("Save unfinished upload queue entries");
  msg_opt_notify = QStringLiteral("Notify me on upload finished");
  msg_connection_head1 = QStringLiteral("Here you can change specific connection details.");
  msg_connection_head2 =
      QStringLiteral("Please note these values are depending on your connection.");
  msg_proxy_head1 = QStringLiteral("Change your proxy details here.");
  msg_proxy_head2 =
      QStringLiteral("All settings are saved in a seperate file in your install folder.");
  msg_opt_proxy = QStringLiteral("Enable Proxyserver");
  msg_opt_proxy_auth = QStringLiteral("Basic Authentication");
  // Reads the same as msg_komp_password and msg_login_password, yet is a variable of its own. The
  // three belong to different parts of the program and can be reworded one by one.
  msg_proxy_password = QStringLiteral("Password:");
  msg_tab_connection = QStringLiteral("Connection");
  msg_opt_auto_upload = QStringLiteral("Start upload automatically");
  msg_opt_sound = QStringLiteral("Play sound on upload finished");
  // The doubled ampersand is shown as a single one. Qt takes a lone & in a button or menu text as
  // the mark of the shortcut letter that follows and does not display it. The same applies to the
  // menu texts that join Download and Remove links.
  msg_login_button = QStringLiteral("Apply && Login");
  msg_reset_button = QStringLiteral("Reset");
  msg_history_delete = QStringLiteral("Delete Selected");
  msg_history_clear = QStringLiteral("Clear history");
  msg_menu_upload = QStringLiteral("Upload");
  msg_menu_shutdown = QStringLiteral("Shutdown after upload");
  msg_menu_abort = QStringLiteral("Abort upload");
  msg_menu_copy_all = QStringLiteral("Copy all");
  msg_menu_copy_download = QStringLiteral("All DownloadLinks");
  msg_menu_copy_remove = QStringLiteral("All RemoveLinks");
  // Equal to msg_history_delete in English but not in German, where the two are worded
  // differently. They cannot be merged into one variable without changing the German program.
  msg_queue_delete_selected = QStringLiteral("Delete Selected");
  msg_queue_delete_all = QStringLiteral("Delete All");
  msg_queue_move = QStringLiteral("Move File");
  msg_queue_up = QStringLiteral("Up");
  msg_queue_down = QStringLiteral("Down");
  msg_history_read_all = QStringLiteral("Read All");
  msg_menu_save_all = QStringLiteral("Save all");
  msg_menu_save_download = QStringLiteral("All Downloadlinks");
  msg_menu_save_remove = QStringLiteral("All Removelinks");
  msg_menu_save_both = QStringLiteral("All Download- && Removelinks");
  msg_tray_restore = QStringLiteral("Restore");
  msg_tray_exit = QStringLiteral("Exit");
  msg_history_read_selected = QStringLiteral("Read Selected");
  msg_menu_copy_both = QStringLiteral("All Download- && Removelinks");
  msg_menu_quit = QStringLiteral("Quit after Upload");
  msg_about_more_info = QStringLiteral("Further information can be found in the imprint on");
  // The notice is one statement spread over two strings, and the cut falls at a different point in
  // each language. Neither line is meant to stand alone.
  msg_notify_line1 = QStringLiteral("The Upload has finished");
  msg_notify_line2 = QStringLiteral("uploading all files in queue.");
  msg_opt_copy_links = QStringLiteral("Copy the download links to the clipboard when the run ends");
  msg_opt_desktop_notify = QStringLiteral("Use the desktop's notifications");
  msg_links_copied = QStringLiteral("The download links are on the clipboard.");
  // The gap takes a number of minutes, and 5 gives "Trying reconnect in 5 minutes". arg() inserts
  // the number without adapting the noun, so one minute has a text of its own right below, and the
  // caller has to choose between them.
  msg_retry_in = QStringLiteral("Trying reconnect in %1 minutes");
  msg_retry_in_one_minute = QStringLiteral("Trying reconnect in 1 minute");
  msg_menu_pause = QStringLiteral("Pause");
  msg_menu_pause_now = QStringLiteral("Pause now");
  msg_menu_resume = QStringLiteral("Resume");
  msg_paused = QStringLiteral("Paused");
  // The hint and help texts from here on break their lines with a single \r, whereas message texts
  // such as msg_close_question use \n. Code that splits or measures them by \n would see one long
  // line. The breaks are set by hand, so a reworded text needs them placed anew.
  msg_hint_auto_upload = QStringLiteral(
      "If you enable this option files are uploaded immediately\rwhen you add them to the upload "
      "queue");
#ifdef Q_OS_WIN
  msg_hint_context_menu = QStringLiteral(
      "If you select this an option will be added to the\rWindows context menu (rightclick) with "
      "which you\rcan upload files automatically with the Vondrix Uploader");
#else
  msg_hint_context_menu = QStringLiteral(
      "If you select this an option will be added to the\rcontext menu of the file manager "
      "(rightclick) with\rwhich you can upload files automatically with the Vondrix Uploader");
#endif
  msg_help_send_buffer = QStringLiteral(
      "The send buffer-size is important for the way you upload files.\rA fast connections needs "
      "higher values than a slow connection.\rThis option sets the packetsize of your uploads.");
  msg_help_recv_buffer = QStringLiteral(
      "The receive buffer-size is important to refresh the status values.\rThe higher this value, "
      "the more time takes it to update the status.\rThis option sets the packetsize that you must "
      "receive until the next refresh.");
  msg_help_network = QStringLiteral(
      "The carrier is important for improving your upload-speed.\rOur servers have a several "
      "upload-carriers with different ports.\rChoose the fastest for your connection to upload as "
      "fast as possible.");
  // The wording separates two outcomes. "Refused" stands where the server's certificate was judged
  // unacceptable, and "failed" where the connection could not be completed or checked, as with the
  // handshake and the unreadable cafile. The texts carry no full stop, so they can be placed
  // inside a longer line such as msg_cli_retrying.
  msg_tls_untrusted = QStringLiteral(
      "Secure connection refused: the server's certificate is not from a trusted authority");
  msg_tls_wrong_host = QStringLiteral(
      "Secure connection refused: the server's certificate is for another host name");
  msg_tls_expired =
      QStringLiteral("Secure connection refused: the server's certificate has expired");
  msg_tls_handshake =
      QStringLiteral("Secure connection failed: the server did not complete the TLS handshake");
  msg_tls_cafile =
      QStringLiteral("Secure connection failed: the certificate file (cafile) cannot be read");
  msg_tls_downgrade = QStringLiteral("Refused: a secure address redirected to unencrypted HTTP");
  msg_check_premium = QStringLiteral("Premium account check");
  msg_check_trovian = QStringLiteral("Trovian account check");
  msg_check_server = QStringLiteral("Server information");
  msg_password_unencrypted =
      QStringLiteral("The service is reached over plain HTTP: this password travels unencrypted.");
  // The braces make an empty QString, which use_qt_texts takes as the request for Qt's built-in
  // English. The call has to come before apply_captions() at the end, so that the hook runs with
  // Qt's texts already switched.
  use_qt_texts({});
  msg_cli_description = QStringLiteral(
      "Uploads files to the Vondrix service with the settings of the Vondrix Uploader and "
      "prints, for every file, its download link and its delete link.");
  msg_cli_files_argument = QStringLiteral("Files to upload; a folder stands for the files in it.");
  msg_cli_opt_json = QStringLiteral("Print one JSON object per file instead of the two links.");
  // N is an ordinary letter here, not a gap, and arg() would not fill it. It names the value the
  // user types after the option, as PATH does in the texts below, and both stay untranslated in
  // the German table so that they agree with the name of the option's value.
  msg_cli_opt_retries =
      QStringLiteral("Try a failed upload again at most N times (default: until it works).");
  msg_cli_opt_no_history = QStringLiteral("Do not record the uploads in history.dat.");
  msg_cli_opt_links_file = QStringLiteral("Also append every download link to the file PATH.");
  msg_cli_opt_settings =
      QStringLiteral("Take settings.ini and history.dat from the program folder PATH.");
  msg_cli_opt_quiet = QStringLiteral("Show no progress; only errors.");
  msg_cli_no_files = QStringLiteral("No file given.");
  msg_cli_bad_retries = QStringLiteral("--retries takes a whole number of 0 or more: %1");
  msg_cli_no_folder = QStringLiteral("The program folder does not exist: %1");
  msg_cli_missing = QStringLiteral("No such file or folder: %1");
  msg_cli_not_regular = QStringLiteral(
      "This file cannot be queued: it is no regular file (a pipe, a socket or a device).\n%1");
  msg_cli_too_big = QStringLiteral(
      "This file is bigger than 100 MB: upload it with the window, which packs it into "
      "smaller archives.\n%1");
  // The gaps are the file, its size and the seconds taken: a.zip, 12 and 8 give "a.zip: uploaded,
  // 12 MB in 8 s". The units are part of the text, so the values have to be converted to MB and
  // seconds before they are filled in.
  msg_cli_uploaded = QStringLiteral("%1: uploaded, %2 MB in %3 s");
  msg_cli_retrying = QStringLiteral("%1: %2 - trying again in %3 s");
  msg_cli_failed = QStringLiteral("Not uploaded: %1: %2");
  // Starts in lower case because it is a reason to be set into another text. As the second value
  // of msg_cli_failed it gives "Not uploaded: a.zip: given up after 3 tries".
  msg_cli_gave_up = QStringLiteral("given up after %1 tries");
  msg_cli_interrupted = QStringLiteral("Interrupted; not uploaded: %1");
  // The first number counts the failures, not the successes: with 5 files of which 2 did not get
  // through, the values are 2 and 5.
  msg_cli_summary = QStringLiteral("%1 of %2 files not uploaded.");
  msg_cli_all = QStringLiteral("all");
  msg_cli_refused = QStringLiteral("The account cannot be used");
  // Has to remain the last statement. The hook reads the strings as they are at this moment, so a
  // text assigned after it would still show its former language until the next switch.
  apply_captions();
}

// Overwrites the variables of the English table with German texts, loads Qt's German translation
// and refreshes the captions. There is no fallback from one table to the other: a variable left
// out here would keep whatever it held before, English after a switch and empty if no table had
// set it. The umlauts stand directly in the literals, so this source has to be saved and compiled
// as UTF-8.
void apply_german_texts() {
  msg_compressing = QStringLiteral("Komprimiere %s ..");
  msg_too_big_compressed =
      QStringLiteral("Die gewählte Datei ist zu groß und bereits komprimiert.");
  msg_upload_aborted = QStringLiteral("Upload abgebrochen!");
  msg_too_small = QStringLiteral("Die gewählte Datei ist zu klein.");
  msg_split_failed = QStringLiteral("Zerteilung fehlgeschlagen!");
  msg_file_too_small = QStringLiteral("Datei zu klein (< 1 byte)");
  msg_name_line_break = QStringLiteral(
      "Diese Datei kann nicht in die Queue: ihr Name enthält einen Zeilenumbruch.\n%1");
  msg_name_not_text = QStringLiteral(
      "Diese Datei kann nicht in die Queue: ihr Name ist im Zeichensatz des Systems kein "
      "gültiger Text.\n%1");
  msg_more_refusals = QStringLiteral("... und %1 weitere Dateien, die nicht in die Queue können.");
  msg_autozip_disabled = QStringLiteral(
      "Die gewählten Dateien sind zu groß.\nSie haben Auto-Kompression zur automatischen "
      "Komprimierung und Upload der Dateien deaktiviert.\nÜberprüfen Sie ihre Einstellungen.");
  msg_over_limit_question = QStringLiteral(
      "Einige Dateien sind größer als Ihr eingestelltes Limit.\nSollen sie trotzdem hochgeladen "
      "werden?");
  msg_not_too_big = QStringLiteral("Nicht zu groß für Vondrix ..");
  msg_compression_done = QStringLiteral("Archivierung fertig");
  msg_split_done = QStringLiteral("Zerteilung  fertig");
  msg_compression_failed = QStringLiteral("Archivierung fehlgeschlagen");
  // The German quotation marks are characters of their own and need no backslash, unlike the
  // straight quotes in the English text. The closing one looks much like a straight quote in some
  // fonts; typed as one, it would end the literal.
  msg_pack_failed =
      QStringLiteral("„%1“ konnte nicht gepackt werden, daher wird nichts davon hochgeladen.\n%2");
  msg_archiver_exit_code = QStringLiteral("Das Packprogramm endete mit dem Exit-Code %1.");
  msg_archiver_crashed = QStringLiteral("Das Packprogramm endete unerwartet.");
  msg_archiver_not_started = QStringLiteral("Das Packprogramm konnte nicht gestartet werden: %1");
  msg_archive_name_taken = QStringLiteral("Neben %1 ist kein Archivname mehr frei.");
  msg_source_changed = QStringLiteral("Die Datei %1 wurde während des Packens verändert.");
  msg_volume_missing = QStringLiteral("Teil %1 von %2 fehlt.");
  msg_archive_missing = QStringLiteral("Das Packprogramm hat keine Datei %1 hinterlassen.");
  msg_not_packed = QStringLiteral("Nicht gepackt: %1");
  msg_uploaded_not_all = QStringLiteral("Hochgeladen, außer: %1");
  msg_account_expired_question =
      QStringLiteral("Ihr Account ist abgelaufen, wollen Sie trotzdem hochladen ?");
  msg_account_expired_caption = QStringLiteral("Account Abgelaufen!");
  msg_speed = QStringLiteral("Geschwindigkeit:");
  msg_premium_not_found = QStringLiteral("Premium Account nicht gefunden!");
  msg_premium_wrong_password = QStringLiteral("Falsches Premium-Passwort!");
  msg_premium_expired = QStringLiteral("Premium Account abgelaufen!");
  msg_trovian_not_found = QStringLiteral("Trovian Account nicht gefunden!");
  msg_trovian_wrong_password = QStringLiteral("Falsches Trovian-Passwort!");
  msg_too_many_wrong_passwords = QStringLiteral("Zu viele falsche Passwort-Eingaben!");
  msg_komp_compress_only = QStringLiteral("Datei(en) nur komprimieren");
  msg_komp_compress_split = QStringLiteral("Komprimieren und zerteilen");
  msg_komp_split_size = QStringLiteral("Teilgröße:");
  msg_komp_compression = QStringLiteral("Kompression:");
  msg_komp_store = QStringLiteral("(keine)");
  msg_komp_strong = QStringLiteral("(stark)");
  msg_komp_password = QStringLiteral("Passwort:");
  msg_komp_cancel = QStringLiteral("Abbrechen");
  msg_komp_default_title = QStringLiteral(" Standard Komprimierungseinstellungen");
  msg_komp_file_title = QStringLiteral(" Komprimierungseinstellungen für \"%s\"");
  msg_komp_archive_name = QStringLiteral("Archivname:");
  msg_update_question = QStringLiteral(
      "Ein neues Update ist verfügbar.\nMöchten Sie ihre Version automatisch updaten?");
  msg_update_caption = QStringLiteral("Automatisches Update");
  msg_update_installed = QStringLiteral(
      "Eine neue Version (%s) ist verfügbar.\nBitte aktualisieren Sie das Programm mit Ihrer "
      "Paketverwaltung.");
  msg_update_installed_caption = QStringLiteral("Neue Version");
  msg_all_uploaded = QStringLiteral("Alle Dateien hochgeladen.");
  msg_abort_done = QStringLiteral("Upload abgebrochen.");
  msg_label_file = QStringLiteral("Datei:");
  msg_label_download = QStringLiteral("DownloadLink:");
  msg_label_delete = QStringLiteral("LöschLink:");
  msg_label_uploaded = QStringLiteral("Hochgeladen:");
  msg_label_size = QStringLiteral("Dateigröße:");
  msg_reconnecting = QStringLiteral("Wiederverbindung alle 30 Sekunden");
  msg_measuring = QStringLiteral("Messe Geschwindigkeit ..");
  msg_account_checking = QStringLiteral("Prüfe den Account ..");
  msg_account_unchecked = QStringLiteral("Account nicht geprüft, neuer Versuch alle 30 Sek.");
  msg_close_question = QStringLiteral(
      "Es werden noch Dateien hochgeladen.\nWollen Sie das Programm wirklich schließen ?");
  msg_confirm_caption = QStringLiteral("Bestätigung notwendig");
  msg_shutdown_question =
      QStringLiteral("Wollen Sie den Computer nach erfolgreichem Upload wirklich herunterfahren ?");
  msg_no_archiver =
      QStringLiteral("Der angegebene Pfad zum Packprogramm ist fehlerhaft. Aktion abgebrochen.");
  msg_menu_copy = QStringLiteral("Kopieren");
  msg_menu_clear = QStringLiteral("Leeren");
  msg_menu_save = QStringLiteral("Speichern");
  msg_menu_copy_as = QStringLiteral("Kopiere alle als ..");
  // The hyphen ties the word to the noun that follows it, in the German manner, and the blank
  // after it belongs to the text as in English.
  msg_remove_prefix = QStringLiteral("Lösch- ");
  msg_ready = QStringLiteral("Bereit zum Hochladen ..");
  msg_setting_unusable = QStringLiteral(
      "settings.ini: \"%1\" ist kein gültiger Wert für %2 in [%3]; es gilt der Standardwert.");
  msg_settings_not_used = QStringLiteral(
      "settings.ini wird nicht verwendet (%1); es gelten die Standardwerte, die Datei bleibt "
      "unverändert.");
  // These reasons fill the brackets of msg_settings_not_used and msg_file_not_used. The pronoun
  // "sie" in the ones that follow refers to "die Datei", so they fit whatever file name stands in
  // front of the brackets.
  msg_file_not_regular = QStringLiteral("es ist keine normale Datei");
  msg_file_too_large = QStringLiteral("sie ist größer als %1 MB");
  msg_settings_bad_encoding = QStringLiteral("ihre Textkodierung ist nicht lesbar");
  msg_file_unreadable = QStringLiteral("sie ist nicht lesbar: %1");
  msg_file_not_used = QStringLiteral("%1 wird nicht verwendet (%2); die Datei bleibt unverändert.");
  msg_app_dir_read_only = QStringLiteral(
      "In den Programmordner %1 kann nicht geschrieben werden: Einstellungen, Upload-Verlauf und "
      "gespeicherte Warteschlange werden nicht behalten. Hochladen geht trotzdem.");
  msg_settings_not_saved = QStringLiteral(
      "Die Einstellungen konnten nicht gespeichert werden (%1); sie gelten, bis das Programm "
      "endet.");
  msg_queue_not_saved = QStringLiteral(
      "Die Warteschlange konnte nicht für den nächsten Start gespeichert werden (%1).");
  msg_links_file_not_written =
      QStringLiteral("Der Download-Link konnte nicht in die Linkdatei geschrieben werden (%1).");
  msg_row_refused = QStringLiteral("%1 wurde aus der Warteschlange genommen: %2");
  msg_file_over_limit = QStringLiteral("Die Datei ist jetzt größer als 100 MB.");
  msg_service_too_large = QStringLiteral("Der Dienst hat die Datei als zu groß abgelehnt.");
  msg_password_unopened = QStringLiteral(
      "Das gespeicherte Passwort lässt sich auf diesem Computer nicht öffnen (der Schlüssel "
      "fehlt). Bitte geben Sie Ihr Passwort erneut ein.");
  msg_proxy_password_unopened = QStringLiteral(
      "Das gespeicherte Proxy-Passwort lässt sich auf diesem Computer nicht öffnen. Bitte geben "
      "Sie es erneut ein.");
  msg_panel_enter_password = QStringLiteral("Bitte Passwort neu eingeben");
  msg_queue_empty = QStringLiteral("Datei(en) hier reinziehen ..");
  msg_col_filename = QStringLiteral("Dateiname");
  msg_col_date = QStringLiteral("Datum");
  msg_col_time = QStringLiteral("Uhrzeit");
  msg_history_empty = QStringLiteral(
      "Keine Einträge vorhanden - Aktiviere die History und lade eine Datei hoch ..");
  msg_col_size = QStringLiteral("Größe");
  msg_tab_settings = QStringLiteral("Optionen");
  msg_tab_about = QStringLiteral("Info");
  msg_tab_history = QStringLiteral("Log");
  msg_login_head1 = QStringLiteral("Diese Option ist nur für registrierte Anwender.");
  // Ends in a comma because the clause goes on in msg_login_head3 with "um Dateien". As in the
  // English pair, the two lines are one sentence.
  msg_login_head2 =
      QStringLiteral("Aktivieren Sie diese Option und geben Sie ihre Login-Daten ein,");
  msg_login_head3 = QStringLiteral("um Dateien in die Premium- oder Trovian's-Zone hochzuladen.");
  msg_login_user = QStringLiteral("Benutzer:");
  msg_login_password = QStringLiteral("Passwort:");
  msg_general_head1 = QStringLiteral("Hier können Sie allgemeine Einstellungen ändern.");
  msg_general_head2 =
      QStringLiteral("Alle Einstellungen werden im Installationsordner gespeichert.");
  msg_opt_history = QStringLiteral("Uploads protokollieren");
  msg_opt_autozip = QStringLiteral("Autom. Packen von Dateien");
  msg_opt_tray = QStringLiteral("Programm zur Uhr minimieren");
  msg_upload_head1 = QStringLiteral("Optionen für das Hochladen.");
  msg_upload_head2 = QStringLiteral("Alle Änderungen werden komplett automatisch gespeichert.");
  msg_max_rate = QStringLiteral("Max. Upload Rate:");
  msg_max_rate_unit = QStringLiteral("KB/s (0: unlimitiert)");
  msg_network = QStringLiteral("Standard Uploadnetzwerk:");
  msg_opt_file_on_top = QStringLiteral("Aktive Datei immer oben");
  msg_display_head1 = QStringLiteral("Diese Optionen bestimmt die Darstellung des Programms.");
#ifdef Q_OS_WIN
  msg_display_head2 = QStringLiteral("Alpha-Blend ist nur unter Windows XP oder höher verfügbar.");
#else
  // The conditions in this table have to match those in the English one. Otherwise a platform
  // would be offered different features depending on the language.
  msg_display_head2 =
      QStringLiteral("Transparenz ist nur mit einem Compositing-Fenstermanager verfügbar.");
#endif
  msg_opt_alphablend = QStringLiteral("Aktiviere Alpha-Blend (Transparenz)");
  msg_tab_general = QStringLiteral("Allgemein");
  msg_tab_upload = QStringLiteral("Upload");
  msg_tab_display = QStringLiteral("Anzeige");
  msg_opt_stay_on_top = QStringLiteral("Immer im Vordergrund");
#ifdef Q_OS_WIN
  msg_opt_context_menu = QStringLiteral("Windows Kontextmenü");
#else
  msg_opt_context_menu = QStringLiteral("Kontextmenü des Dateimanagers");
#endif
  msg_opt_save_queue = QStringLiteral("Unfertige Uploads der Queue speichern");
  msg_opt_notify = QStringLiteral("Hinweisfenster wenn Upload komplett");
  msg_connection_head1 =
      QStringLiteral("Hier können Sie spezifische Verbindungsdetails einstellen.");
  msg_connection_head2 =
      QStringLiteral("Beachten Sie, dass diese von Ihrer Verbindung abhängig sind.");
  msg_proxy_head1 = QStringLiteral("Hier können Sie einen Proxy-Server einstellen.");
  msg_proxy_head2 = QStringLiteral("Alle Änderungen werden komplett automatisch gespeichert.");
  msg_opt_proxy = QStringLiteral("Proxyserver aktivieren");
  msg_opt_proxy_auth = QStringLiteral("Autentifizierung");
  msg_proxy_password = QStringLiteral("Passwort:");
  msg_tab_connection = QStringLiteral("Verbindung");
  msg_opt_auto_upload = QStringLiteral("Upload automatisch starten");
  msg_opt_sound = QStringLiteral("Sound abspielen wenn Upload komplett");
  msg_login_button = QStringLiteral("Anmelden");
  msg_reset_button = QStringLiteral("Reset");
  msg_history_delete = QStringLiteral("Gewählte Einträge löschen");
  msg_history_clear = QStringLiteral("Log leeren");
  msg_menu_upload = QStringLiteral("Hochladen");
  msg_menu_shutdown = QStringLiteral("PC Herunterfahren nach Upload");
  msg_menu_abort = QStringLiteral("Upload abbrechen");
  msg_menu_copy_all = QStringLiteral("Alles kopieren");
  msg_menu_copy_download = QStringLiteral("Alle DownloadLinks");
  msg_menu_copy_remove = QStringLiteral("Alle LöschLinks");
  msg_queue_delete_selected = QStringLiteral("Lösche ausgewählte Einträge");
  msg_queue_delete_all = QStringLiteral("Lösche gesamte Liste");
  msg_queue_move = QStringLiteral("Datei Verschieben");
  msg_queue_up = QStringLiteral("Hoch");
  msg_queue_down = QStringLiteral("Runter");
  msg_history_read_all = QStringLiteral("Alle Lesen");
  msg_menu_save_all = QStringLiteral("Alles speichern");
  msg_menu_save_download = QStringLiteral("Alle Downloadlinks");
  msg_menu_save_remove = QStringLiteral("Alle Löschlinks");
  // The ampersand is doubled here for the same reason as in the English menu text; a single one
  // would vanish from the entry.
  msg_menu_save_both = QStringLiteral("Alle Download- && Löschlinks");
  msg_tray_restore = QStringLiteral("Wiederherstellen");
  msg_tray_exit = QStringLiteral("Beenden");
  msg_history_read_selected = QStringLiteral("Ausgewählte Lesen");
  msg_menu_copy_both = QStringLiteral("Alle Download- && Löschlinks");
  msg_menu_quit = QStringLiteral("Beenden nach Upload");
  msg_about_more_info = QStringLiteral(" Weitere Informationen auf unserer Website unter:");
  // The subject stands in this line and the verb in the next, while the English first line already
  // holds a whole clause. Showing just one of the two lines would leave the German notice
  // incomplete.
  msg_notify_line1 = QStringLiteral("Alle Dateien aus der Queue");
  msg_notify_line2 = QStringLiteral("wurden erfolgreich hochgeladen");
  msg_opt_copy_links =
      QStringLiteral("Download-Links am Ende des Uploads in die Zwischenablage kopieren");
  msg_opt_desktop_notify = QStringLiteral("Benachrichtigungen des Desktops verwenden");
  msg_links_copied = QStringLiteral("Die Download-Links sind in der Zwischenablage.");
  msg_retry_in = QStringLiteral("Wiederverbindung in %1 Minuten");
  msg_retry_in_one_minute = QStringLiteral("Wiederverbindung in 1 Minute");
  msg_menu_pause = QStringLiteral("Pause");
  msg_menu_pause_now = QStringLiteral("Sofort pausieren");
  msg_menu_resume = QStringLiteral("Fortsetzen");
  msg_paused = QStringLiteral("Pausiert");
  msg_hint_auto_upload = QStringLiteral(
      "Wenn Sie diese Option wählen, werden die Dateien, die Sie in\rdie Uploadliste hinzufügen, "
      "sofort hochgeladen");
#ifdef Q_OS_WIN
  msg_hint_context_menu = QStringLiteral(
      "Wenn Sie dies anwählen wird eine Option ins Windows Kontextmenü\r(Rechtsklick) integriert, "
      "womit Sie Dateien automatisch mit dem\rVondrix Uploader hochladen können");
#else
  msg_hint_context_menu = QStringLiteral(
      "Wenn Sie dies anwählen wird eine Option ins Kontextmenü des Dateimanagers\r(Rechtsklick) "
      "integriert, womit Sie Dateien automatisch mit dem\rVondrix Uploader hochladen können");
#endif
  // The breaks are \r as in the English help texts, but they fall at other places, since German
  // sentences run longer. Nothing here wraps the text, so the length of each line is decided in
  // this literal.
  msg_help_send_buffer = QStringLiteral(
      "Die Send Buffer Size ist wichtig um Daten richtig hochzuladen.\rEine schnelle Verbindung "
      "benötigt höhere Werte, als eine langsamere.\rDiese Option ändert die Paketgröße des "
      "Uploads.");
  msg_help_recv_buffer = QStringLiteral(
      "Die Receive Buffer Size ist wichtig, um den Fortschritt zu aktualisieren.\rDesto höher "
      "dieser Wert, desto höher ist der aktualisierungsintervall.\rDiese Option ändert die "
      "Paketgröße, die bis zur nächsten Aktualisierung empfangen werden muss.");
  msg_help_network = QStringLiteral(
      "Der Carrier ist wichtig, um die bestmögliche Geschwindigkeit zu erreichen.\rUnsere Server "
      "verfügen über mehrere upload-carrier auf verschiedenen Ports.\rDie Höchstgeschwindigkeit "
      "über einen Carrier hängt von der Verbindung ab.");
  // The command-line texts come before the TLS texts here and after them in the English table. The
  // order of the assignments has no effect on the result, but when the two tables are compared, go
  // by the variable names and not by position.
  msg_cli_description = QStringLiteral(
      "Lädt Dateien mit den Einstellungen des Vondrix Uploaders zum Vondrix-Dienst hoch und "
      "gibt für jede Datei ihren Download-Link und ihren Lösch-Link aus.");
  msg_cli_files_argument =
      QStringLiteral("Hochzuladende Dateien; ein Ordner steht für die Dateien darin.");
  msg_cli_opt_json =
      QStringLiteral("Für jede Datei ein JSON-Objekt statt der beiden Links ausgeben.");
  msg_cli_opt_retries = QStringLiteral(
      "Einen fehlgeschlagenen Upload höchstens N-mal wiederholen (Vorgabe: bis er gelingt).");
  msg_cli_opt_no_history = QStringLiteral("Die Uploads nicht in history.dat eintragen.");
  msg_cli_opt_links_file = QStringLiteral("Jeden Download-Link auch an die Datei PATH anhängen.");
  msg_cli_opt_settings =
      QStringLiteral("settings.ini und history.dat aus dem Programmordner PATH nehmen.");
  msg_cli_opt_quiet = QStringLiteral("Keinen Fortschritt zeigen, nur Fehler.");
  msg_cli_no_files = QStringLiteral("Keine Datei angegeben.");
  // The option name and the smallest number allowed are part of the sentence, in both languages.
  // The gap takes what the user typed, so it can be any text and not just a number.
  msg_cli_bad_retries = QStringLiteral("--retries braucht eine ganze Zahl ab 0: %1");
  msg_cli_no_folder = QStringLiteral("Den Programmordner gibt es nicht: %1");
  msg_cli_missing = QStringLiteral("Datei oder Ordner nicht gefunden: %1");
  msg_cli_not_regular = QStringLiteral(
      "Diese Datei kann nicht in die Queue: sie ist keine gewöhnliche Datei (eine Pipe, ein "
      "Socket oder ein Gerät).\n%1");
  msg_cli_too_big = QStringLiteral(
      "Diese Datei ist größer als 100 MB: laden Sie sie mit dem Fenster hoch, das sie in "
      "kleinere Archive packt.\n%1");
  msg_cli_uploaded = QStringLiteral("%1: hochgeladen, %2 MB in %3 s");
  msg_cli_retrying = QStringLiteral("%1: %2 - neuer Versuch in %3 s");
  msg_cli_failed = QStringLiteral("Nicht hochgeladen: %1: %2");
  msg_cli_gave_up = QStringLiteral("nach %1 Versuchen aufgegeben");
  msg_cli_interrupted = QStringLiteral("Abgebrochen; nicht hochgeladen: %1");
  msg_cli_summary = QStringLiteral("%1 von %2 Dateien nicht hochgeladen.");
  msg_cli_all = QStringLiteral("gesamt");
  msg_cli_refused = QStringLiteral("Das Konto kann nicht benutzt werden");
  msg_tls_untrusted = QStringLiteral(
      "Sichere Verbindung abgelehnt: das Zertifikat des Servers stammt von keiner "
      "vertrauenswürdigen Stelle");
  msg_tls_wrong_host = QStringLiteral(
      "Sichere Verbindung abgelehnt: das Zertifikat des Servers gilt für einen anderen "
      "Hostnamen");
  msg_tls_expired =
      QStringLiteral("Sichere Verbindung abgelehnt: das Zertifikat des Servers ist abgelaufen");
  msg_tls_handshake = QStringLiteral(
      "Sichere Verbindung fehlgeschlagen: der Server hat den TLS-Handshake nicht abgeschlossen");
  msg_tls_cafile = QStringLiteral(
      "Sichere Verbindung fehlgeschlagen: die Zertifikatsdatei (cafile) ist nicht lesbar");
  msg_tls_downgrade =
      QStringLiteral("Abgelehnt: eine sichere Adresse leitete auf unverschlüsseltes HTTP um");
  msg_check_premium = QStringLiteral("Premium-Kontoprüfung");
  msg_check_trovian = QStringLiteral("Trovian-Kontoprüfung");
  msg_check_server = QStringLiteral("Serverinformation");
  msg_password_unencrypted = QStringLiteral(
      "Der Dienst wird über einfaches HTTP erreicht: dieses Passwort wird unverschlüsselt "
      "übertragen.");
  // The name is given without its ending; QTranslator adds .qm itself when it looks in Qt's
  // translations folder. If German is applied again, the translator from the last time is removed
  // and the file loaded afresh.
  use_qt_texts(QStringLiteral("qtbase_de"));
  // Runs after Qt's translator is in place, so a hook that also rebuilds Qt's standard buttons or
  // menus gets them in German together with the msg_ texts.
  apply_captions();
}
