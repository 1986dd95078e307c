// The page's controls as the user works them: login and reset, the sound
// choice, the number fields, transparency, the help buttons, the expiry
// question, and a login against the local reference service.
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "settings_page_fixture.h"
#include "support/local_service.h"

namespace {

// Typing as the keyboard delivers it: one key press with its text per character.
void type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    // Qt numbers its digit and letter keys like the characters themselves, with letters in upper
    // case. So "5" gives Key_0 + 5, which is Key_5, and "a" becomes "A", which is Key_A.
    const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    // sendEvent() delivers before it returns, so the event may live on the stack. It takes the
    // path of a real key press, including event filters, which setText() would bypass.
    QCoreApplication::sendEvent(w, &press);
  }
}

// The backspace key brings the control character \b as its text. A filter that looks for digits in
// the text has to let this one through, or the field could not be corrected.
void press_backspace(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(QChar('\b')));
  QCoreApplication::sendEvent(w, &press);
}

// Sends the event directly instead of moving the real focus, which would depend on an active
// window. Tab is the reason given, as when the user goes on to the next field.
void leave(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &out);
}

TEST_F(SettingsPageTest, DesignedPagesAndControls) {
  page->resize(644, 479);
  // Stops the test if the number of pages is different, because the loop below would otherwise use
  // a null widget.
  ASSERT_EQ(page->settings_tabs->count(), 6);
  // The order matters beyond this test: others address the tabs by number, for example 3 for the
  // display page.
  const char* tabs[] = {"login_page",   "general_page",    "upload_page",
                        "display_page", "connection_page", "proxy_page"};
  const char* captions[] = {"Login", "General", "Upload", "Appereance", "Connection", "Proxy"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(page->settings_tabs->widget(i)->objectName(), tabs[i]);
    EXPECT_EQ(page->settings_tabs->tabText(i), captions[i]);
  }
  // findChild() searches by object name, so renaming a control breaks this list. Each missing
  // control is reported by its name, and the loop goes on to the next.
  for (const char* name :
       {"account_kind_choice",    "username_edit",      "password_edit",       "login_button",
        "reset_login_button",     "history_check",      "save_queue_check",    "always_tray_check",
        "update_on_start_check",  "autozip_check",      "autozip_size_edit",   "archiver_path_edit",
        "archiver_browse_button", "file_on_top_check",  "notify_check",        "sound_check",
        "auto_upload_check",      "alphablend_check",   "alphablend_slider",   "language_choice",
        "stay_on_top_check",      "context_menu_check", "send_buffer_list",    "recv_buffer_list",
        "max_rate_edit",          "network_list",       "send_buffer_help",    "recv_buffer_help",
        "network_help",           "proxy_check",        "proxy_auth_check",    "proxy_server_edit",
        "proxy_port_edit",        "proxy_user_edit",    "proxy_password_edit", "login_head1",
        "proxy_password_label"})
    EXPECT_NE(page->findChild<QWidget*>(name), nullptr) << name;
  // No kind is chosen on a new page, which is why the name field in the next line is still
  // disabled.
  EXPECT_EQ(page->account_kind_choice->itemIndex(), -1);
  EXPECT_FALSE(page->username_edit->isEnabled());
  EXPECT_EQ(page->password_edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->proxy_password_edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->reset_login_button->text(), "Restore");
  // The lower end of 100 keeps the window visible: 100 / 255 is an opacity of about 0.39, and the
  // slider cannot go below it.
  EXPECT_EQ(page->alphablend_slider->minimum(), 100);
  EXPECT_EQ(page->alphablend_slider->maximum(), 255);
  EXPECT_EQ(page->alphablend_slider->tickInterval(), 5);
  EXPECT_EQ(page->alphablend_slider->value(), 255);
  EXPECT_FALSE(page->alphablend_slider->isEnabled());
  EXPECT_TRUE(page->max_rate_edit->alignment() & Qt::AlignRight);
  EXPECT_EQ(page->max_rate_edit->text(), "0");
  EXPECT_TRUE(page->notify_check->isChecked());
  EXPECT_FALSE(page->sound_check->isChecked());
}

TEST_F(SettingsPageTest, LoginClickNeedsAKindAndBothFields) {
  const struct {
    int kind;
    // Each row lacks exactly one of the three things a login needs: the password, the name, or the
    // kind.
    QString user, password;
  } refused[] = {{0, "alice", ""}, {0, "", "secret"}, {-1, "alice", "secret"}};
  for (const auto& c : refused) {
    page->account_kind_choice->setItemIndex(c.kind);
    // Removed after the kind is set, so that a file written by that choice is not mistaken for one
    // written by the click.
    remove_file();
    page->username_edit->setText(c.user);
    page->password_edit->setText(c.password);
    page->login_button->click();
    // A refused click has no effect at all: no text in the panel, no check, no changed account and
    // no file.
    EXPECT_TRUE(panel.isEmpty());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_EQ(settings.account.username, "");
    EXPECT_FALSE(file_exists());
  }

  // The kind is chosen before the typing because switching to trovians refills both fields from
  // the stored account and would overwrite the text.
  page->account_kind_choice->item(1)->click();
  page->username_edit->setText("bob");
  page->password_edit->setText("pw2");
  page->login_button->click();
  EXPECT_EQ(settings.account.username, "bob");
  EXPECT_EQ(settings.account.password, "pw2");
  EXPECT_EQ(panel, QStringList{"Try to login .."});
  EXPECT_EQ(checks, QStringList{"trovian"});
  EXPECT_EQ(stored("member", "username"), "bob");
  EXPECT_EQ(stored("trovians", "enabled"), "1");
}

TEST_F(SettingsPageTest, ResetEmptiesTheAccountAndShowsFreeUser) {
  page->account_kind_choice->item(0)->click();
  page->username_edit->setText("alice");
  page->password_edit->setText("secret");
  page->login_button->click();
  // Set by hand because no real check runs here: the request is just recorded in checks. The reset
  // then has something to clear.
  account_checks.state().login_state = "VALiD";
  page->reset_login_button->click();
  EXPECT_EQ(page->selected_account_kind(), -1);
  EXPECT_EQ(panel.last(), "Free User");
  EXPECT_EQ(settings.account.username, "");
  EXPECT_EQ(settings.account.password, "");
  EXPECT_EQ(account_checks.state().login_state, "");
  EXPECT_FALSE(page->username_edit->isEnabled());
  // Both kinds are stored as off, although premium alone had been on.
  EXPECT_EQ(stored("premium", "enabled"), "0");
  EXPECT_EQ(stored("trovians", "enabled"), "0");
  EXPECT_EQ(checks, QStringList{"premium"});  // the reset starts no check
}

TEST_F(SettingsPageTest, SoundChoiceAsksForAWaveFile) {
  settings.upload.sound = false;
  // One answer is queued for three clicks. The first takes it, switching off asks nothing, and the
  // last finds the queue empty, which counts as a cancelled dialog.
  dialogs->open_names.push_back({"/sounds/done.wav"});
  page->sound_check->click();  // on: the file dialog opens
  EXPECT_EQ(settings.upload.sound.text(), "1");
  EXPECT_EQ(settings.upload.sound_path, "/sounds/done.wav");
  EXPECT_TRUE(page->sound_check->isChecked());
  EXPECT_EQ(stored("upload", "spath"), "/sounds/done.wav");
  EXPECT_EQ(stored("upload", "sound"), "1");

  page->sound_check->click();  // off
  EXPECT_EQ(settings.upload.sound.text(), "0");
  EXPECT_FALSE(page->sound_check->isChecked());
  // Switching the sound off keeps the path of the chosen file.
  EXPECT_EQ(settings.upload.sound_path, "/sounds/done.wav");

  page->sound_check->click();  // on, dialog cancelled: off again
  EXPECT_EQ(settings.upload.sound.text(), "0");
  EXPECT_FALSE(page->sound_check->isChecked());
  EXPECT_TRUE(dialogs->open_names.empty());
}

TEST_F(SettingsPageTest, NumberFieldsTakeDigitsOnlyAndAreFixedWhenLeft) {
  // A disabled widget ignores key presses, and this field starts disabled while archiving is off.
  page->autozip_size_edit->setEnabled(true);
  page->autozip_size_edit->clear();
  type(page->autozip_size_edit, "2a5 -0");
  // The letter, the space and the minus are dropped one by one. 250 may stand for now although it
  // is above 100, since the range is applied when the field is left.
  EXPECT_EQ(page->autozip_size_edit->text(), "250");
  press_backspace(page->autozip_size_edit);
  EXPECT_EQ(page->autozip_size_edit->text(), "25");
  type(page->autozip_size_edit, "0");

  // Leaving the threshold field cuts 250 down to 100 and turns an empty or blank text into 0. The
  // rate field also turns empty into 0 but has no limit at 100, so its 250 stays.
  const struct {
    QLineEdit* field;
    QString typed, shown;
    std::function<QString()> variable;
    QString value;
  } cases[] = {
      {page->autozip_size_edit, "250", "100",
       [this] { return QString::number(settings.general.autozip_at); }, "100"},
      {page->autozip_size_edit, "", "0",
       [this] { return QString::number(settings.general.autozip_at); }, "0"},
      {page->autozip_size_edit, "   ", "0",
       [this] { return QString::number(settings.general.autozip_at); }, "0"},
      {page->autozip_size_edit, "77", "77",
       [this] { return QString::number(settings.general.autozip_at); }, "77"},
      {page->max_rate_edit, "", "0", [this] { return settings.upload.max_rate.text(); }, "0"},
      {page->max_rate_edit, "250", "250", [this] { return settings.upload.max_rate.text(); },
       "250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field->objectName().toStdString() + " '" + c.typed.toStdString() + "'");
    // Each case has to write the file anew, even where the value comes out as it was before, as in
    // the second case that gives 0.
    remove_file();
    c.field->setText(c.typed);
    leave(c.field);
    EXPECT_EQ(c.field->text(), c.shown);
    EXPECT_EQ(c.variable(), c.value);
    EXPECT_TRUE(file_exists());
  }
}

TEST_F(SettingsPageTest, LeavingProxyFieldsStoresThem) {
  // Each field is stored by its own focus change, so they are left one after the other, not
  // together at the end.
  page->proxy_server_edit->setText("proxy.example");
  leave(page->proxy_server_edit);
  page->proxy_port_edit->setText("3128");
  leave(page->proxy_port_edit);
  EXPECT_EQ(settings.proxy.server, "proxy.example");
  EXPECT_EQ(stored("connection", "port"), "3128");
}

TEST_F(SettingsPageTest, TransparencyBoxAndTrackBar) {
  page->alphablend_slider->setValue(200);
  EXPECT_TRUE(opacity_log.empty());  // transparency off: the window is not touched
  page->alphablend_check->click();
  EXPECT_TRUE(page->alphablend_slider->isEnabled());
  EXPECT_EQ(settings.display.alphablend.text(), "1");
  ASSERT_EQ(opacity_log.size(), 1u);
  // The slider was moved to 200 while transparency was off; ticking the box makes that position
  // take effect.
  EXPECT_DOUBLE_EQ(opacity_log[0], 200 / 255.0);
  // Ticking the box stores the position too: the file never holds the
  // option without its value.
  EXPECT_EQ(settings.display.alphablend_value.text(), "200");
  EXPECT_EQ(stored("display", "value"), "200");

  page->alphablend_slider->setValue(150);  // follows at once, saved on leaving
  EXPECT_DOUBLE_EQ(opacity_log.back(), 150 / 255.0);
  // While the slider moves, the window already shows 150 / 255, about 0.59, but the variable keeps
  // 200. That way the file is not written for each step of a drag.
  EXPECT_EQ(settings.display.alphablend_value.text(), "200");
  leave(page->alphablend_slider);
  EXPECT_EQ(settings.display.alphablend_value.text(), "150");
  EXPECT_EQ(stored("display", "value"), "150");

  page->alphablend_check->click();
  EXPECT_FALSE(page->alphablend_slider->isEnabled());
  // Switching off has to set the window back to full opacity, or it would stay at the last 150 /
  // 255.
  EXPECT_DOUBLE_EQ(opacity_log.back(), 1.0);
  EXPECT_EQ(stored("display", "enabled"), "0");
}

TEST_F(SettingsPageTest, ContextMenuBoxUpdatesTheVerbsAfterItsCode) {
  // Tells three outcomes apart: -1 if the hook is never called, 0 if it runs before the code has
  // set the variable, and 1 if it runs after.
  int stored_when_updated = -1;
  page->hooks().update_shell_verbs = [&] { stored_when_updated = settings.display.context_menu; };
  page->context_menu_check->click();
  EXPECT_EQ(stored_when_updated, 1);
  EXPECT_EQ(stored("display", "context"), "1");
}

TEST_F(SettingsPageTest, HelpButtonsShowTheirTexts) {
  // msg() reads from the table in force, so a language has to be applied before the texts can be
  // compared.
  apply_english_texts();
  page->send_buffer_help->click();
  page->recv_buffer_help->click();
  page->network_help->click();
  ASSERT_EQ(dialogs->asked.size(), 3u);
  const char* titles[] = {"Send Buffer-Size", "Receive Buffer-Size", "Default Upload-Network"};
  const QString texts[] = {msg(Msg::HelpSendBuffer), msg(Msg::HelpRecvBuffer),
                           msg(Msg::HelpNetwork)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialogs->asked[i].caption, titles[i]);
    EXPECT_EQ(dialogs->asked[i].icon, Dialogs::Icon::Information);
    EXPECT_FALSE(dialogs->asked[i].text.contains('\r'));
    // The texts use \r for a line break and the dialogs get \n instead, so the expected text is
    // converted in the same way.
    EXPECT_EQ(dialogs->asked[i].text, QString(texts[i]).replace('\r', '\n'));
  }
  // The loop takes both sides from the same message table. This fixed beginning makes sure that
  // the table really holds the intended text.
  EXPECT_TRUE(dialogs->asked[0].text.startsWith(
      "The send buffer-size is important for the way you upload files.\nA fast"));
}

TEST_F(SettingsPageTest, ExpiryQuestionGoesThroughTheDialogs) {
  apply_german_texts();
  // The answers are used up in this order, so the first question gets No and returns false, and
  // the second gets Yes and returns true.
  dialogs->answers = {Dialogs::No, Dialogs::Yes};
  EXPECT_FALSE(ask_upload_though_expired());
  EXPECT_TRUE(ask_upload_though_expired());
  ASSERT_EQ(dialogs->asked.size(), 2u);
  EXPECT_EQ(dialogs->asked[0].caption, "Account Abgelaufen!");
  EXPECT_EQ(dialogs->asked[0].text, "Ihr Account ist abgelaufen, wollen Sie trotzdem hochladen ?");
  EXPECT_EQ(dialogs->asked[0].icon, Dialogs::Icon::Question);
  EXPECT_EQ(dialogs->asked[0].buttons, Dialogs::Buttons::YesNo);
}

// The whole way: click, settings written, check thread, reply, panel - and
// for an expired account the question through the Dialogs seam.
TEST_F(SettingsPageTest, LoginAgainstTheLocalService) {
  // Two accounts with name, password and a number that decides on expiry: alice's large one still
  // counts as valid, while the 4711 of old leads to the expired reply.
  vx::test::LocalService service("[premium]\nalice=secret,4102444800\nold=pw,4711\n");
  ASSERT_TRUE(service.start());
  // The port is known once the service has started, so the address is put together after start().
  settings.service.site = QString("127.0.0.1:%1").arg(service.port());
  apply_english_texts();
  page->hooks().start_account_check = nullptr;  // the page starts the check itself
  const auto login = [&](const QString& user, const QString& password, const QString& until) {
    // Without this the closing line of an earlier login would still be the last one and end the
    // wait at once.
    panel.clear();
    page->username_edit->setText(user);
    page->password_edit->setText(password);
    page->login_button->click();
    // The reply comes in through the event loop, so the wait has to keep it running. After 20
    // seconds it gives up without failing itself; the expectations after the call then show what
    // is missing.
    QDeadlineTimer deadline(20000);
    while ((panel.isEmpty() || panel.last() != until) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  page->account_kind_choice->item(0)->click();
  login("alice", "secret", "Logged in [alice]");
  EXPECT_EQ(panel, (QStringList{"Try to login ..", "Logged in [alice]"}));
  EXPECT_EQ(account_checks.state().login_state, "VALiD");

  // Queued before the login, because the question comes up while login() is still waiting for its
  // closing line.
  dialogs->answers = {Dialogs::Yes};
  login("old", "pw", "Premium account expired!");
  EXPECT_EQ(account_checks.state().login_state, "Premium account expired!");
  // Exactly one question in the whole test, so the valid login of alice asked nothing.
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].caption, "Account Expired!");
  // The Yes is kept in the state of the account check, where it can be read after the login is
  // over.
  EXPECT_TRUE(account_checks.state().upload_though_expired);
}

}  // namespace
