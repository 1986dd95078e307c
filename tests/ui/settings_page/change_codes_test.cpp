// Every change code: the variable it sets, the controls it touches, and the
// settings file written after each one.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <functional>

#include "settings_page_fixture.h"

namespace {

// One row of the table: the test runs prepare on the page, issues the code, compares variable()
// with expected, and then looks for the same text in the file under section and key.
struct CodeCase {
  const char* code;
  // Codes such as upload_maxrate carry no value themselves: they read it from their control, which
  // therefore has to be filled first.
  std::function<void(SettingsPage&)> prepare;  // control state before the code
  // A function rather than a value, because it has to be read after the code has run; a plain
  // QString would be fixed while the table is being built.
  std::function<QString()> variable;
  QString expected;
  // Left empty where the file does not hold the expected text as it is: for the sealed passwords,
  // and for defaults that are not added to the file.
  QString section, key;  // where the file holds it ("" = not checked)
};

// Booleans are held as bool and stored as "1"/"0".
QString b(bool v) { return v ? "1" : "0"; }

TEST_F(SettingsPageTest, EachCodeSetsItsVariableAndWritesTheFile) {
  const auto none = [](SettingsPage&) {};
  // The rows run in this order on one page and one settings object, so what a row sets is still in
  // force for the rows after it. Where the row for the opposite code follows directly, it has to
  // flip a value that was just set, as general_history_no does after general_history.
  const std::vector<CodeCase> cases = {
      {"general_history", none, [this] { return settings.general.history.text(); }, "1", "general",
       "history"},
      {"general_history_no", none, [this] { return settings.general.history.text(); }, "0",
       "general", "history"},
      {"general_autozip", none, [this] { return settings.general.autozip.text(); }, "1", "general",
       "autozip"},
      {"general_autozip_no", none, [this] { return settings.general.autozip.text(); }, "0",
       "general", "autozip"},
      {"upload_maxrate", [](SettingsPage& p) { p.max_rate_edit->setText("64"); },
       [this] { return settings.upload.max_rate.text(); }, "64", "upload", "maxrate"},
      {"general_AM2T_aus", none, [this] { return b(settings.general.always_tray); }, "0", "general",
       "alwaystray"},
      {"general_AM2T", none, [this] { return b(settings.general.always_tray); }, "1", "general",
       "alwaystray"},
      {"general_update_aus", none, [this] { return b(settings.general.check_update); }, "0",
       "general", "update"},
      {"general_update", none, [this] { return b(settings.general.check_update); }, "1", "general",
       "update"},
      {"sound_on", none, [this] { return settings.upload.sound.text(); }, "1", "upload", "sound"},
      {"sound_off", none, [this] { return settings.upload.sound.text(); }, "0", "upload", "sound"},
      {"alphablend_enabled", none, [this] { return settings.display.alphablend.text(); }, "1",
       "display", "enabled"},
      {"alphablend_disabled", none, [this] { return settings.display.alphablend.text(); }, "0",
       "display", "enabled"},
      {"alphablend_value", [](SettingsPage& p) { p.alphablend_slider->setValue(180); },
       [this] { return settings.display.alphablend_value.text(); }, "180", "display", "value"},
      {"general_autozipat", [](SettingsPage& p) { p.autozip_size_edit->setText("42"); },
       [this] { return QString::number(settings.general.autozip_at); }, "42", "general",
       "autozipat"},
      {"general_winrar", [](SettingsPage& p) { p.archiver_path_edit->setText("/opt/rar/rar"); },
       [this] { return settings.general.archiver; }, "/opt/rar/rar", "general", "winrar"},
      {"upload_network", [](SettingsPage& p) { p.network_list->setCurrentIndex(2); },
       [this] { return settings.upload.network.text(); }, "2", "upload", "network"},
      {"general_queue_aus", none, [this] { return settings.general.save_queue.text(); }, "0",
       "general", "queue"},
      {"general_queue", none, [this] { return settings.general.save_queue.text(); }, "1", "general",
       "queue"},
      {"notify_on", none, [this] { return settings.upload.notify.text(); }, "1", "upload",
       "notify"},
      {"notify_off", none, [this] { return settings.upload.notify.text(); }, "0", "upload",
       "notify"},
      {"language_deutsch", none, [this] { return settings.display.language.text(); }, "german",
       "display", "language"},
      {"language_english", none, [this] { return settings.display.language.text(); }, "english",
       "display", "language"},
      {"upload_ontop", none, [this] { return settings.upload.file_on_top.text(); }, "1", "upload",
       "fileontop"},
      {"upload_ontop_no", none, [this] { return settings.upload.file_on_top.text(); }, "0",
       "upload", "fileontop"},
      {"upload_copylinks", none, [this] { return settings.upload.copy_links.text(); }, "1",
       "upload", "copylinks"},
      {"desktop_notify_no", none, [this] { return settings.upload.desktop_notify.text(); }, "0",
       "upload", "desktopnotify"},
      // Back at their defaults they are not added to a file that lacks them
      // (the settings file's own tests show what a file that has them gets).
      {"upload_copylinks_no", none, [this] { return settings.upload.copy_links.text(); }, "0", "",
       ""},
      {"desktop_notify", none, [this] { return settings.upload.desktop_notify.text(); }, "1", "",
       ""},
      {"upload_simultaneous", [](SettingsPage& p) { p.simultaneous_spin->setValue(3); },
       [this] { return settings.upload.simultaneous.text(); }, "3", "upload", "simultaneous"},
      {"upload_sbs", [](SettingsPage& p) { p.send_buffer_list->setCurrentIndex(3); },
       [this] { return QString::number(settings.upload.send_buffer); }, "3", "upload", "sbuffer"},
      {"upload_rbs", [](SettingsPage& p) { p.recv_buffer_list->setCurrentIndex(0); },
       [this] { return QString::number(settings.upload.recv_buffer); }, "0", "upload", "rbuffer"},
      {"context_menu", none, [this] { return settings.display.context_menu.text(); }, "1",
       "display", "context"},
      {"context_menu_no", none, [this] { return settings.display.context_menu.text(); }, "0",
       "display", "context"},
      {"sotop_disable", none, [this] { return settings.display.stay_on_top.text(); }, "0",
       "display", "stayontop"},
      {"sotop_enable", none, [this] { return settings.display.stay_on_top.text(); }, "1", "display",
       "stayontop"},
      {"proxy_enable", none, [this] { return settings.proxy.enabled.text(); }, "1", "connection",
       "enabled"},
      {"proxy_disable", none, [this] { return settings.proxy.enabled.text(); }, "0", "connection",
       "enabled"},
      {"proxy_server", [](SettingsPage& p) { p.proxy_server_edit->setText("proxy.example"); },
       [this] { return settings.proxy.server; }, "proxy.example", "connection", "server"},
      {"proxy_port", [](SettingsPage& p) { p.proxy_port_edit->setText("3128"); },
       [this] { return settings.proxy.port.text(); }, "3128", "connection", "port"},
      {"proxy_authenable", none, [this] { return settings.proxy.basic_auth.text(); }, "1",
       "connection", "basicauth"},
      {"proxy_authdisable", none, [this] { return settings.proxy.basic_auth.text(); }, "0",
       "connection", "basicauth"},
      {"proxy_username", [](SettingsPage& p) { p.proxy_user_edit->setText("pu"); },
       [this] { return settings.proxy.user; }, "pu", "connection", "username"},
      // Stored sealed: the file never holds the plain password.
      {"proxy_password", [](SettingsPage& p) { p.proxy_password_edit->setText("s3cret"); },
       [this] { return settings.proxy.password; }, "s3cret", "", ""},
      {"general_aupos_aus", none, [this] { return settings.general.auto_upload.text(); }, "0",
       "general", "aupos"},
      {"general_aupos_an", none, [this] { return settings.general.auto_upload.text(); }, "1",
       "general", "aupos"},
      {"username", [](SettingsPage& p) { p.username_edit->setText("carol"); },
       [this] { return settings.account.username; }, "carol", "member", "username"},
      {"password", [](SettingsPage& p) { p.password_edit->setText("pw&1"); },
       [this] { return settings.account.password; }, "pw&1", "", ""},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    // The file goes before each row, so that a file left by an earlier code cannot pass for the
    // result of this one.
    remove_file();
    c.prepare(*page);
    page->change_setting(c.code);
    EXPECT_EQ(c.variable(), c.expected);
    // Stops the test when the file is missing, since the reads that follow would just repeat the
    // same failure.
    ASSERT_TRUE(file_exists());
    if (!c.section.isEmpty()) {
      EXPECT_EQ(stored(c.section, c.key), c.expected);
    }
  }
  // The file was last written by the password row, yet the proxy password set several rows earlier
  // is in it: each write stores the settings as a whole. The second check is needed because a
  // missing key would also differ from the plain text.
  EXPECT_NE(stored("connection", "password"), "s3cret");
  EXPECT_NE(stored("connection", "password"), "<none>");
}

TEST_F(SettingsPageTest, UnknownCodeChangesNothingButWritesTheFile) {
  // Both variables are set directly, without a code, so their presence in the file can come just
  // from the write at the end of the unknown code.
  settings.general.history = true;
  settings.display.language = Language::English;
  // Close to general_history_no, which would store 0. With the flag at 1 beforehand, a lenient
  // match would show up in the next line.
  page->change_setting("general_history_nein");
  EXPECT_EQ(settings.general.history.text(), "1");
  // An unknown code is no error: the call returns normally and the file is written as after a
  // known one.
  ASSERT_TRUE(file_exists());
  EXPECT_EQ(stored("general", "history"), "1");
  EXPECT_EQ(stored("display", "language"), "english");
}

TEST_F(SettingsPageTest, FailingCodeKeepsTheVariableWritesTheFileAndPassesTheErrorOn) {
  // 30 is neither the default of 100 nor the 12 that a partial reading of "12x" would give, so
  // each wrong outcome would be seen.
  settings.general.autozip_at = 30;
  page->autozip_size_edit->setText("12x");  // pasted: not filtered
  // The error reaches the caller after the file has been written. Letting it pass straight through
  // would skip the write that the last line checks.
  EXPECT_THROW(page->change_setting("general_autozipat"), std::exception);
  EXPECT_EQ(settings.general.autozip_at, 30);
  ASSERT_TRUE(file_exists());
  EXPECT_EQ(stored("general", "autozipat"), "30");
}

TEST_F(SettingsPageTest, AccountCodesDriveTheLoginFields) {
  // The stored name differs from the text in the field, so the test can tell a code that refills
  // the fields from one that leaves them alone.
  settings.account.username = "dave";
  settings.account.password = "pw";
  page->username_edit->setText("typed");

  page->change_setting("premium_enabled");
  EXPECT_EQ(settings.account.premium.text(), "1");
  // Each kind's code for on also switches the other kind off; the trovians code below does the
  // same to premium.
  EXPECT_EQ(settings.account.trovians.text(), "0");
  EXPECT_TRUE(page->username_edit->isEnabled());
  EXPECT_TRUE(page->password_edit->isEnabled());
  EXPECT_EQ(page->username_edit->text(), "typed");  // premium leaves the fields as they are
  EXPECT_EQ(stored("premium", "enabled"), "1");

  page->change_setting("trovians_enable");  // refills from the stored account
  EXPECT_EQ(settings.account.trovians.text(), "1");
  EXPECT_EQ(settings.account.premium.text(), "0");
  EXPECT_EQ(page->username_edit->text(), "dave");
  EXPECT_EQ(page->password_edit->text(), "pw");
  EXPECT_EQ(stored("trovians", "enabled"), "1");

  // Both codes for off clean up alike: they empty the stored login, the login state and both
  // fields, and they disable the fields. Everything is set up again inside the loop because the
  // first pass has emptied it.
  for (const char* off : {"premium_disabled", "trovians_disable"}) {
    SCOPED_TRACE(off);
    settings.account.username = "dave";
    settings.account.password = "pw";
    // The same text that a successful login leaves in LoginAgainstTheLocalService. The spelling,
    // with its small i, is part of the value.
    account_checks.state().login_state = "VALiD";
    page->username_edit->setText("dave");
    page->password_edit->setText("pw");
    // Enabled by hand, since otherwise the second pass would find the field disabled from the
    // first and prove nothing.
    page->username_edit->setEnabled(true);
    page->change_setting(off);
    EXPECT_EQ(settings.account.username, "");
    EXPECT_EQ(settings.account.password, "");
    EXPECT_EQ(account_checks.state().login_state, "");
    EXPECT_EQ(page->username_edit->text(), "");
    EXPECT_EQ(page->password_edit->text(), "");
    EXPECT_FALSE(page->username_edit->isEnabled());
    EXPECT_FALSE(page->password_edit->isEnabled());
  }
  // Checked after both passes: by now each kind has been switched off by its own code.
  EXPECT_EQ(settings.account.premium.text(), "0");
  EXPECT_EQ(settings.account.trovians.text(), "0");
}

TEST_F(SettingsPageTest, CodesThatTouchControls) {
  // The size field is usable just while archiving is on, and the code itself sees to that, whether
  // or not the box was clicked.
  page->change_setting("general_autozip");
  EXPECT_TRUE(page->autozip_size_edit->isEnabled());
  page->change_setting("general_autozip_no");
  EXPECT_FALSE(page->autozip_size_edit->isEnabled());

  page->change_setting("sotop_disable");
  EXPECT_FALSE(page->stay_on_top_check->isChecked());
  page->change_setting("sotop_enable");
  EXPECT_TRUE(page->stay_on_top_check->isChecked());
  // One entry for each code and in their order. The codes also set the box, and that change must
  // not reach the window as a second report.
  EXPECT_EQ(on_top_log, (std::vector<bool>{false, true}));

  // The common tail keeps the sound box in step with the variable.
  settings.upload.sound = true;
  page->change_setting("general_history");
  EXPECT_TRUE(page->sound_check->isChecked());
  page->change_setting("sound_off");
  EXPECT_FALSE(page->sound_check->isChecked());
  settings.upload.sound = Flag::from_text("yes");  // neither "1" nor "0": the box stays as it is
  // Ticked by hand because sound_off has just cleared the box; left cleared, a box that is kept
  // and one that is switched off would look the same.
  page->sound_check->setChecked(true);
  page->change_setting("general_history");
  EXPECT_TRUE(page->sound_check->isChecked());

  // The code changes the captions of a page that already exists, so no restart or new page is
  // needed, and the way back works too.
  page->change_setting("language_deutsch");
  EXPECT_EQ(page->login_button->text(), "Anmelden");
  page->change_setting("language_english");
  // In a Qt caption a doubled ampersand shows as a single one; a single one would mark the next
  // character as a shortcut.
  EXPECT_EQ(page->login_button->text(), "Apply && Login");
}

// Each change has a code of its own, and that code names the change again.
TEST(ChangeCodes, EveryChangeHasItsOwnCode) {
  QSet<QString> seen;
  // The loop covers the values from 0 to AutoUploadOff without a gap. A new Change belongs before
  // AutoUploadOff, or this bound has to move, or else its code goes untested.
  for (int i = 0; i <= static_cast<int>(Change::AutoUploadOff); ++i) {
    const Change c = static_cast<Change>(i);
    const QString code = change_code(c);
    SCOPED_TRACE(code.toStdString());
    EXPECT_FALSE(code.isEmpty());
    // Two changes sharing a code could not be told apart when the code is looked up.
    EXPECT_FALSE(seen.contains(code));
    seen.insert(code);
    // The way back from code to change. A code that the lookup does not know gives an empty
    // result, which is unequal to every change.
    EXPECT_EQ(change_named(code), c);
  }
  // Beginning like a known code is not enough: the lookup needs the whole text, and by the next
  // line the same case as well.
  EXPECT_FALSE(change_named("general_history_nein"));
  EXPECT_FALSE(change_named("General_History"));
}

}  // namespace
