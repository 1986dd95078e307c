// The value phase of the start-up apply, from a settings.ini on disk.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "settings_page_fixture.h"

namespace {

// No ini file is written before the apply, so each value expected here comes from the defaults of
// the settings and from what the apply does with them.
TEST_F(SettingsPageTest, FirstStartWithoutAFileShowsTheDefaults) {
  load_and_apply();
  SettingsPage& p = *page;
  EXPECT_TRUE(p.history_check->isChecked());
  EXPECT_TRUE(p.save_queue_check->isChecked());
  EXPECT_TRUE(p.always_tray_check->isChecked());
  EXPECT_TRUE(p.update_on_start_check->isChecked());
  EXPECT_TRUE(p.auto_upload_check->isChecked());
  EXPECT_TRUE(p.stay_on_top_check->isChecked());
  // The whole log is compared, so the apply has to report the state to the window exactly once; a
  // second report from the box changing would make the vector longer and fail.
  EXPECT_EQ(on_top_log, std::vector<bool>{true});
  EXPECT_FALSE(p.autozip_check->isChecked());  // no archiver yet
  EXPECT_FALSE(p.autozip_size_edit->isEnabled());
  EXPECT_EQ(p.autozip_size_edit->text(), "100");
  EXPECT_EQ(archiver_searches, 1);
  // DesignedPagesAndControls finds this box ticked on a page that has not been applied, so the
  // cleared box shows that the stored 0 was really carried over.
  EXPECT_FALSE(p.notify_check->isChecked());  // designed checked, stored 0
  EXPECT_FALSE(p.sound_check->isChecked());
  EXPECT_FALSE(p.file_on_top_check->isChecked());
  EXPECT_FALSE(p.context_menu_check->isChecked());
  EXPECT_EQ(shell_verb_updates, 1);
  EXPECT_FALSE(p.alphablend_check->isChecked());
  // With transparency off the apply leaves the window's opacity alone; it does not even set it to
  // 1.0.
  EXPECT_TRUE(opacity_log.empty());
  EXPECT_EQ(p.language_choice->itemIndex(), 0);
  // The page is built with a different caption on this tab, so an apply that skipped the texts
  // would fail here.
  EXPECT_EQ(p.settings_tabs->tabText(3), "Display");  // English table applied
  EXPECT_EQ(p.send_buffer_list->currentText(), "32768 Bytes (Normal)");
  EXPECT_EQ(p.recv_buffer_list->currentText(), "32768 Bytes (Normal)");
  EXPECT_EQ(p.network_list->currentText(), "Cogent");
  EXPECT_EQ(p.max_rate_edit->text(), "0");
  // Index -1 means that neither kind is chosen; 0 is premium and 1 is trovians, as the next two
  // tests show.
  EXPECT_EQ(p.selected_account_kind(), -1);
  EXPECT_FALSE(file_exists());  // nothing issued a code
}

TEST_F(SettingsPageTest, BothAccountKindsOnEndsWithPremiumAlone) {
  // The two kinds exclude each other, so this file contradicts itself. The apply settles it in
  // favour of premium.
  write_ini(
      "[premium]\r\nenabled=1\r\n[trovians]\r\nenabled=1\r\n"
      "[member]\r\nusername=erin\r\npassword=plainpw\r\n");
  load_and_apply();
  EXPECT_EQ(page->selected_account_kind(), 0);
  EXPECT_EQ(settings.account.premium.text(), "1");
  EXPECT_EQ(settings.account.trovians.text(), "0");
  EXPECT_TRUE(page->username_edit->isEnabled());
  // Switching a kind off through its change code empties the account
  // (AccountCodesDriveTheLoginFields). These two lines guard against settling the conflict in a
  // way that loses the login.
  EXPECT_EQ(page->username_edit->text(), "erin");
  EXPECT_EQ(page->password_edit->text(), "plainpw");
  // Read back from the file, which had 1 for both kinds: the settled pair has been written, so the
  // next start finds no conflict.
  EXPECT_EQ(stored("premium", "enabled"), "1");
  EXPECT_EQ(stored("trovians", "enabled"), "0");
  EXPECT_TRUE(checks.isEmpty());  // the check is the window's closing phase
}

TEST_F(SettingsPageTest, TrovianAloneIsChosenAndFilled) {
  // Name and password come from the member section, which both account kinds share; the kind's own
  // section holds just the switch.
  write_ini("[trovians]\r\nenabled=1\r\n[member]\r\nusername=bob\r\npassword=pw2\r\n");
  load_and_apply();
  EXPECT_EQ(page->selected_account_kind(), 1);
  EXPECT_EQ(page->password_edit->text(), "pw2");
  EXPECT_EQ(settings.account.premium.text(), "0");
}

TEST_F(SettingsPageTest, AutoArchiveNeedsTheOptionAndAnArchiverPath) {
  const QString rar = home.filePath("rar");
  {
    // Opening the file creates it empty, and the inner scope closes it before the cases run. The
    // stored archiver path then names a file that exists.
    QFile f(rar);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const struct {
    QByteArray autozip, winrar;
    bool checked;
  } cases[] = {
      {"0", rar.toUtf8(), false},
      {"1", "", false},
      {"1", rar.toUtf8(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autozip.toStdString() + " " + c.winrar.toStdString());
    // Each case gets a new page, so a box ticked or a field enabled by an earlier case cannot
    // satisfy the next one.
    page = std::make_unique<SettingsPage>(settings, account_checks);
    write_ini("[general]\r\nautozip=" + c.autozip + "\r\nwinrar=" + c.winrar +
              "\r\nautozipat=40\r\n");
    load_and_apply();
    EXPECT_EQ(page->autozip_check->isChecked(), c.checked);
    EXPECT_EQ(page->autozip_size_edit->isEnabled(), c.checked);
    // In the second case the file says 1 but gives no archiver path, and the variable drops to 0
    // together with the box.
    EXPECT_EQ(settings.general.autozip.text(), c.checked ? "1" : "0");
    EXPECT_EQ(page->autozip_size_edit->text(), "40");
    // The field shows the stored 40 in all three cases, but the variable takes it over just when
    // archiving is really on. In the first two cases it stays at its default of 100.
    EXPECT_EQ(settings.general.autozip_at, c.checked ? 40 : 100);
  }
}

TEST_F(SettingsPageTest, ThresholdOutsideOneToHundredBecomesHundred) {
  // A bad threshold does not move to the nearest bound: 0 and -5 become 100 just as 250 does, not
  // 1.
  for (const QByteArray v : {"0", "-5", "250"}) {
    SCOPED_TRACE(v.toStdString());
    write_ini("[general]\r\nautozipat=" + v + "\r\n");
    load_and_apply();
    EXPECT_EQ(page->autozip_size_edit->text(), "100");
    EXPECT_EQ(settings.general.autozip_at, 100);
  }
}

TEST_F(SettingsPageTest, GermanLanguageGivesGermanCaptions) {
  write_ini("[display]\r\nlanguage=german\r\n");
  load_and_apply();
  SettingsPage& p = *page;
  EXPECT_EQ(p.language_choice->itemIndex(), 1);
  // "Login" and "Proxy" are also the captions the page is built with, so it is the tabs between
  // them that prove the switch to German.
  EXPECT_EQ(p.settings_tabs->tabText(0), "Login");
  EXPECT_EQ(p.settings_tabs->tabText(1), "Allgemein");
  EXPECT_EQ(p.settings_tabs->tabText(3), "Anzeige");
  EXPECT_EQ(p.settings_tabs->tabText(4), "Verbindung");
  EXPECT_EQ(p.settings_tabs->tabText(5), "Proxy");
  EXPECT_EQ(p.login_button->text(), "Anmelden");
  // The page is built with "Restore" here, while the English and the German texts both say
  // "Reset". This line therefore tells applied texts from untouched ones, not one language from
  // the other.
  EXPECT_EQ(p.reset_login_button->text(), "Reset");
  EXPECT_EQ(p.history_check->text(), "Uploads protokollieren");
  EXPECT_EQ(p.proxy_password_label->text(), "Passwort:");
  EXPECT_EQ(p.auto_upload_check->toolTip(),
            QString::fromUtf8("Wenn Sie diese Option wählen, werden die Dateien, die Sie in\n"
                              "die Uploadliste hinzufügen, sofort hochgeladen"));
  // Choosing Deutsch issued its code: the file is written and the verbs updated.
  EXPECT_EQ(stored("display", "language"), "german");
  // A start with the defaults counts exactly one update. The language code adds at least one more,
  // and the test leaves open how many.
  EXPECT_GE(shell_verb_updates, 2);
}

TEST_F(SettingsPageTest, UnknownLanguageIsReadAsEnglish) {
  write_ini("[display]\r\nlanguage=klingon\r\n");
  // Loading and applying are called one by one here because the test needs the list of unusable
  // values that apply_values() returns.
  load_settings(settings);
  const auto unusable = page->apply_values();
  EXPECT_EQ(page->language_choice->itemIndex(), 0);
  EXPECT_EQ(page->settings_tabs->tabText(3), "Display");
  EXPECT_EQ(page->reset_login_button->text(), "Reset");
  // The message texts live outside the page, so they are checked apart from the captions: the
  // fallback has to reach both.
  EXPECT_EQ(msg(Msg::Ready), "Ready for uploading ..");
  EXPECT_EQ(settings.display.language.text(), "english");
  // An assertion that stops the test, since the next line reads entry 0 and must not do so on an
  // empty list.
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_EQ(unusable[0].value, "klingon");
}

TEST_F(SettingsPageTest, ProxyFieldsStayEmptyWhileTheProxyIsOff) {
  // With the proxy off, all four fields stay empty even though basicauth is 1. With it on, server
  // and port appear, and user and password need basicauth as well.
  const struct {
    QByteArray enabled, auth;
    QString server, user;
  } cases[] = {
      {"0", "1", "", ""},
      {"1", "0", "proxy.example", ""},
      {"1", "1", "proxy.example", "pu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enabled.toStdString() + c.auth.toStdString());
    page = std::make_unique<SettingsPage>(settings, account_checks);
    // The file holds the same server, port, user and password in each case and just the two
    // switches vary, so an empty field means a value held back, not one that is missing.
    write_ini("[connection]\r\nenabled=" + c.enabled +
              "\r\nserver=proxy.example\r\nport=3128\r\n"
              "basicauth=" +
              c.auth + "\r\nusername=pu\r\npassword=pp\r\n");
    load_and_apply();
    EXPECT_EQ(page->proxy_check->isChecked(), c.enabled == "1");
    EXPECT_EQ(page->proxy_server_edit->text(), c.server);
    // The port goes with the server and the password with the user, so the table needs no columns
    // of its own for them.
    EXPECT_EQ(page->proxy_port_edit->text(), c.server.isEmpty() ? "" : "3128");
    EXPECT_EQ(page->proxy_user_edit->text(), c.user);
    EXPECT_EQ(page->proxy_password_edit->text(), c.user.isEmpty() ? "" : "pp");
  }
}

TEST_F(SettingsPageTest, ListsShowTheStoredEntryOrTheirFallback) {
  // 7 lies outside both lists, but they treat it differently: the send buffer falls back to entry
  // 1, while the network list shows no entry at all. The receive buffer has a valid 2 and shows
  // it.
  write_ini("[upload]\r\nsbuffer=7\r\nrbuffer=2\r\nnetwork=7\r\n");
  load_and_apply();
  EXPECT_EQ(page->send_buffer_list->currentIndex(), 1);
  EXPECT_EQ(page->recv_buffer_list->currentIndex(), 2);
  // -1 is how a QComboBox reports that nothing is selected. A network that is not a number, such
  // as "abc", ends at entry 0 instead, because it is read as the default.
  EXPECT_EQ(page->network_list->currentIndex(), -1);
  EXPECT_EQ(settings.upload.send_buffer, 7);  // kept until the user picks an entry
  EXPECT_EQ(settings.upload.network.text(), "7");
}

// The box shows the number of uploads in force; the file keeps what it
// holds until the user steps the box, and each step is written at once.
TEST_F(SettingsPageTest, SimultaneousUploadsShowTheNumberInForce) {
  // A missing line gives 1, 4 is taken as it is, 12 is held down to 8, 0 is raised to 1, and a
  // word counts as 1.
  const struct {
    QByteArray stored;
    int shown;
  } cases[] = {{"", 1}, {"simultaneous=4\r\n", 4}, {"simultaneous=12\r\n", 8},
               {"simultaneous=0\r\n", 1}, {"simultaneous=many\r\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    // Kept in a variable so that the file can be compared byte for byte after the apply. The
    // notify line gives the section some content in the case without a stored number.
    const QByteArray file = "[upload]\r\nnotify=0\r\n" + c.stored;
    write_ini(file);
    // Drops what the previous case loaded, so that an old 4 cannot stand in for an unusable
    // number. The object is assigned in place because the page works on this very one.
    settings = Settings{};
    load_and_apply();
    EXPECT_EQ(page->simultaneous_spin->value(), c.shown);
    QFile ini(ini_path());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), file);  // showing it wrote nothing
  }
  // The last case left the box at 1, so one step has to give 2, in the variable and in the file.
  page->simultaneous_spin->stepUp();
  EXPECT_EQ(settings.upload.simultaneous_uploads(), 2);
  EXPECT_EQ(stored("upload", "simultaneous"), "2");
  page->simultaneous_spin->setValue(8);
  page->simultaneous_spin->stepUp();  // no further than 8
  EXPECT_EQ(stored("upload", "simultaneous"), "8");
}

TEST_F(SettingsPageTest, TransparencyFromTheFile) {
  write_ini("[display]\r\nenabled=1\r\nvalue=180\r\n");
  load_and_apply();
  EXPECT_TRUE(page->alphablend_check->isChecked());
  EXPECT_TRUE(page->alphablend_slider->isEnabled());
  EXPECT_EQ(page->alphablend_slider->value(), 180);
  ASSERT_FALSE(opacity_log.empty());
  // 180 of 255 is an opacity of about 0.706. Dividing by 255.0 keeps the calculation out of
  // integers, where the result would be 0.
  EXPECT_DOUBLE_EQ(opacity_log.back(), 180 / 255.0);
}

// A stored value that cannot be used is read as its default and named; every
// later step runs all the same (the German language here comes after it).
struct BadValueCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores.
  const char* name;
  // Each text goes in directly before the next section header and so has to end with a line break,
  // or be empty.
  QByteArray display, upload;  // the bad lines of these sections
  // These three are what the single reported entry has to say: where the value stands and its text
  // as the file holds it.
  const char* section;
  const char* key;
  const char* value;
};

class BadStoredValue : public SettingsPageTest,
                       public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadStoredValue, IsReadAsItsDefaultAndTheLaterStepsRun) {
  const BadValueCase& c = GetParam();
  // notify=0 and queue=0 are chosen because both boxes would be ticked otherwise: one is built
  // that way, the other has 1 as its default. A skipped step would leave its box ticked.
  write_ini("[display]\r\nlanguage=german\r\n" + c.display + "[upload]\r\nnotify=0\r\n" + c.upload +
            "[general]\r\nqueue=0\r\n");
  load_settings(settings);
  const auto unusable = page->apply_values();
  // Exactly one entry: the good lines around the bad one must not be reported.
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_EQ(unusable[0].section, c.section);
  EXPECT_EQ(unusable[0].key, c.key);
  EXPECT_EQ(unusable[0].value, c.value);
  // The steps after it ran: notification box, language, lists, save queue.
  EXPECT_FALSE(page->notify_check->isChecked());
  EXPECT_EQ(page->language_choice->itemIndex(), 1);
  EXPECT_EQ(page->settings_tabs->tabText(3), "Anzeige");
  EXPECT_EQ(msg(Msg::Ready), "Bereit zum Hochladen ..");
  // The file has no sbuffer line, so entry 1 is the default that the list step has to select.
  EXPECT_EQ(page->send_buffer_list->currentIndex(), 1);
  EXPECT_FALSE(page->save_queue_check->isChecked());
}

// The function at the end names each instance after its case, so a failure reads as BadStoredValue
// with CarrierWord, for instance, and not with a bare number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStoredValue,
    ::testing::Values(
        // The box ticked without moving the slider (as an older version stored it).
        BadValueCase{"EmptyTransparency", "enabled=1\r\nvalue=\r\n", "", "display", "value", ""},
        BadValueCase{"TransparencyWord", "enabled=1\r\nvalue=half\r\n", "", "display", "value",
                     "half"},
        BadValueCase{"CarrierWord", "", "network=abc\r\n", "upload", "network", "abc"}),
    [](const ::testing::TestParamInfo<BadValueCase>& i) { return std::string(i.param.name); });

TEST_F(SettingsPageTest, TheDefaultsOfBadValuesAreWhatTheControlsShow) {
  write_ini("[display]\r\nenabled=1\r\nvalue=\r\n[upload]\r\nnetwork=abc\r\n");
  load_and_apply();
  // Transparency on, at the slider's own position (no value was stored).
  EXPECT_TRUE(page->alphablend_check->isChecked());
  // The slider is built at 255, its maximum, so transparency is on and yet the window is fully
  // opaque: 255 / 255 is 1.0.
  EXPECT_EQ(page->alphablend_slider->value(), 255);
  // With transparency off nothing is logged at all, so an entry of 1.0 here differs from no entry.
  ASSERT_FALSE(opacity_log.empty());
  EXPECT_DOUBLE_EQ(opacity_log.back(), 1.0);
  EXPECT_EQ(page->network_list->currentText(), "Cogent");
  EXPECT_EQ(settings.upload.network.text(), "0");
}

TEST_F(SettingsPageTest, SaveQueueBoxFollowsTheStoredFlagAndTheWindow) {
  write_ini("[general]\r\nqueue=0\r\n");
  load_and_apply();
  EXPECT_FALSE(page->save_queue_check->isChecked());
  // The window's call has to win over the 0 that the apply took from the file.
  page->set_save_queue_checked(true);
  EXPECT_TRUE(page->save_queue_check->isChecked());
}

}  // namespace

// The note under the password: only while there is one and a host that
// receives it (the site or the upload host) is reached over plain HTTP.
TEST_F(SettingsPageTest, PasswordNoteWhileThePasswordWouldTravelInTheClear) {
  apply_english_texts();
  // One plain host is enough for the note, and an address without a scheme counts as plain. It
  // goes away with https on both hosts, or with an empty password as in the last row.
  const struct {
    const char* site;
    const char* upload_host;
    const char* password;
    bool shown;
  } cases[] = {
      {"vondrix.example", "up{server}{carrier}.vondrix.example", "pw", true},
      {"http://vondrix.example", "https://up{server}{carrier}.vondrix.example", "pw", true},
      {"https://vondrix.example", "up{server}{carrier}.vondrix.example", "pw", true},
      {"https://vondrix.example", "https://up{server}{carrier}.vondrix.example", "pw", false},
      {"vondrix.example", "up{server}{carrier}.vondrix.example", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.site) + " " + c.upload_host + " '" + c.password + "'");
    // The arg() call with three values fills all places in one pass, so a percent sign inside a
    // value would not be taken for another place.
    write_ini(QString("[premium]\r\nenabled=1\r\n[member]\r\nusername=erin\r\npassword=%1\r\n"
                      "[service]\r\nsite=%2\r\nuploadhost=%3\r\n")
                  .arg(c.password, c.site, c.upload_host)
                  .toUtf8());
    // Emptied so that the password of the previous case cannot keep the note up; this matters for
    // the last row, whose stored password is empty.
    page->password_edit->clear();
    load_and_apply();
    // isHidden() gives the note's own state even while the page is not on screen, where
    // isVisible() would be false in each case.
    EXPECT_EQ(!page->password_plain_note->isHidden(), c.shown);
    EXPECT_EQ(page->password_plain_note->text(), msg(Msg::PasswordUnencrypted));
  }
  // Typing one in, or emptying the field, is seen at once (plain hosts still).
  page->password_edit->setText("typed");
  EXPECT_FALSE(page->password_plain_note->isHidden());
  page->password_edit->clear();
  EXPECT_TRUE(page->password_plain_note->isHidden());
}
