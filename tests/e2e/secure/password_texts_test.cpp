// Every way the program uses the account's password, over plain HTTP and
// over TLS, with the answers and the failures the service can give: no text
// the program writes (the debug memo and its copy on standard error, the
// status panels, the links, every file in its folder) holds the password.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryFile>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "secure_fixture.h"
#include "support/files.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/settings_page.h"

namespace {

using namespace secure;

// Standard error goes into a file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    file_.open();
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(file_.handle(), 2);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QString text() {
    std::fflush(stderr);
    return QString::fromLocal8Bit(file_bytes(file_.fileName()));
  }

 private:
  QTemporaryFile file_;
  int saved_ = -1;
};

class PasswordTexts : public SecureService {
 protected:
  // What the program shows now: the memo, the panels, the links.
  void note_shown_texts() {
    shown_ << window->debug_text();
    for (int i = 0; i < kPanelCount; ++i) shown_ << window->panel(Panel(i));
    shown_ << window->run()->book().links.toList();
  }

  void check(const char* kind) {
    ASSERT_TRUE(run_premium_check()) << kind;
    note_shown_texts();
  }

  void configure() override {
    SecureService::configure();
    // The key that seals the saved password lies in the test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
  }
  void TearDown() override {
    SecureService::TearDown();
    qunsetenv("XDG_CONFIG_HOME");
  }

  // One file through the run: it goes up, or its attempt fails and waits.
  void upload(const char* name) {
    intake->intake_path(make_file(name, QByteArray(3000, 'u')));
    window->run()->start_upload_run();
    wait_for([&] { return !window->run()->book().uploading || window->run()->worker_threads()->live() == 0; },
             20000);
    pump_for(300);
    note_shown_texts();
    if (window->run()->book().uploading) window->run()->abort_upload();
    while (window->queue()->row_count() > 0) window->queue()->remove_row(0);
  }

  QStringList shown_;
};

TEST_F(PasswordTexts, NoTextTheProgramWritesHoldsThePassword) {
  StderrCapture err;
  auto* dialogs = dynamic_cast<ScriptedDialogs*>(&Dialogs::get());
  ASSERT_NE(dialogs, nullptr);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "over TLS" : "over plain HTTP");
    if (tls)
      vx::test::point_program_at_tls(settings, service);
    else
      vx::test::point_program_at(settings, service);

    use_premium();
    // The login button: the fields into the settings (and settings.ini),
    // then the check.
    SettingsPage* page = window->settings_page();
    ASSERT_NE(page, nullptr);
    page->account_kind_choice->item(0)->click();
    page->username_edit->setText("alice");
    page->password_edit->setText(kPassword);
    page->login_clicked();
    ASSERT_TRUE(wait_for([&] { return window->account_checks()->running() == 0; }));
    ASSERT_EQ(window->account_checks()->state().login_state, "VALiD");
    note_shown_texts();

    // Uploads with the account: stored, and refused or cut off on the way.
    upload("stored.bin");
    for (const char* fault : {"status", "empty", "drop"}) {
      service.fault("upload", fault);
      upload(fault);
    }

    // The check's answers and failures.
    settings.account.password = kPassword + "x";
    check("wrong password");
    settings.account.username = "nobody";
    check("no such account");
    use_premium();
    for (const char* fault : {"status", "empty", "drop", "redirect"}) {
      service.fault("premium", fault);
      check(fault);
    }

    // The Trovian account.
    settings.account.premium = false;
    settings.account.trovians = true;
    settings.account.username = "bob";
    window->account_checks()->start(AccountKind::Trovian);
    ASSERT_TRUE(wait_for([&] { return window->account_checks()->running() == 0; }));
    EXPECT_EQ(window->account_checks()->state().login_state, "VALiD");
    note_shown_texts();
    upload("trovian.bin");
    settings.account.trovians = false;
  }

  // An account that has expired, uploaded with all the same.
  {
    LocalService expired_accounts("[premium]\nalice=Tr0ub4dor&3xq,1000\n");
    expired_accounts.set_tls(certs().good.cert, certs().good.key);
    ASSERT_TRUE(expired_accounts.start());
    vx::test::point_program_at_tls(settings, expired_accounts);
    use_premium();
    dialogs->answers.push_back(Dialogs::Yes);
    check("expired");
    EXPECT_TRUE(window->account_checks()->state().upload_though_expired);
    upload("expired.bin");
  }

  // The service gone, and a certificate from elsewhere.
  const quint16 gone = service.port();
  service.stop();
  settings.service.site = "127.0.0.1:" + QString::number(gone);
  check("no service");
  {
    LocalService other(kAccounts);
    other.set_tls(certs().other_issuer.cert, certs().other_issuer.key);
    ASSERT_TRUE(other.start());
    vx::test::point_program_at_tls(settings, other);
    check("untrusted certificate");
    window->account_checks()->state().login_state = "VALiD";
    upload("untrusted.bin");
  }

  for (const QString& text : shown_) EXPECT_FALSE(holds_password(text)) << text.toStdString();
  const QString log = err.text();
  EXPECT_FALSE(log.isEmpty());  // the memo's lines did reach it
  EXPECT_FALSE(holds_password(log)) << log.toStdString();
  QDirIterator files(app_dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    EXPECT_FALSE(holds_password(QString::fromLatin1(file_bytes(path)))) << path.toStdString();
  }
}

}  // namespace
