// A run with a premium account whose check has no answer yet: the window's
// real check threads against the local service and its faults.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/intake.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "program_fixture.h"
#include "checks/account_checks.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"

namespace {

class AccountWait : public ProgramAtService {
 protected:
  AccountWait() : ProgramAtService("[premium]\nalice=secret,4102444800\n") {}

  void configure() override {
    settings.general.history = false;
    settings.general.save_queue = false;
    settings.general.check_update = false;
    settings.account.premium = true;
    settings.account.username = "alice";
  }

  int calls(const QString& call) {
    int n = 0;
    for (const auto& v : service.requests())
      if (v.toObject().value("call").toString() == call) ++n;
    return n;
  }
};

// The start-up check gets 503: "Upload" keeps the queue, the status says the
// account could not be checked, the check is asked again, and the files go
// up with the account once it answers.
TEST_F(AccountWait, AFailedCheckIsAskedAgainAndTheFilesGoUpWithTheAccount) {
  settings.account.password = "secret";
  service.fault("premium", "status", "status=503");
  window->apply_settings();
  ASSERT_TRUE(wait_for([&] { return window->account_checks()->running() == 0; }));
  ASSERT_EQ(window->account_checks()->state().login_state, "");
  intake->intake_path(make_file("one.bin", QByteArray(3000, 'v')));
  intake->intake_path(make_file("two.bin", QByteArray(4000, 'v')));

  window->run()->start_upload_run();
  ASSERT_TRUE(
      wait_for([&] { return window->panel(Panel::Status) == msg(Msg::AccountUnchecked); }, 10000));
  EXPECT_EQ(window->queue()->row_count(), 2);
  EXPECT_EQ(calls("upload"), 0);

  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 20000))
      << window->panel(Panel::Status).toStdString();
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded));
  EXPECT_EQ(window->account_checks()->state().login_state, "VALiD");
  EXPECT_EQ(window->panel(Panel::Account), "Logged in [alice]");
  EXPECT_EQ(calls("premium"), 2);
  const QJsonArray reqs = service.requests();
  int uploads = 0;
  for (const auto& v : reqs) {
    const QJsonObject o = v.toObject();
    if (o.value("call").toString() != "upload") continue;
    ++uploads;
    EXPECT_EQ(o.value("values").toObject().value("login").toString(), "alice");
  }
  EXPECT_EQ(uploads, 2);
  EXPECT_EQ(window->queue()->progress(0), 100);
  EXPECT_EQ(window->queue()->progress(1), 100);
}

// "Upload" while the check is still on its way: the run waits for it.
TEST_F(AccountWait, ARunStartedWhileTheCheckRunsWaitsForItsAnswer) {
  settings.account.password = "secret";
  service.fault("premium", "stall", "seconds=2");
  window->apply_settings();
  ASSERT_EQ(window->account_checks()->running(), 1);
  intake->intake_path(make_file("one.bin", QByteArray(3000, 'v')));
  window->run()->start_upload_run();
  ASSERT_TRUE(
      wait_for([&] { return window->panel(Panel::Status) == msg(Msg::AccountChecking); }, 10000));
  EXPECT_EQ(window->queue()->row_count(), 1);
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 20000))
      << window->panel(Panel::Status).toStdString();
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded));
  EXPECT_EQ(calls("premium"), 1);
  EXPECT_EQ(calls("upload"), 1);
}

// A wrong password stops the run with its reason and keeps the queue and the
// saved queue; once the password is put right, the check that accepts it
// starts the run (auto-upload on).
TEST_F(AccountWait, AWrongPasswordKeepsTheQueueAndTheFixedPasswordStartsTheRun) {
  settings.general.save_queue = true;
  settings.account.password = "not the password";
  window->apply_settings();
  ASSERT_TRUE(wait_for([&] { return window->account_checks()->running() == 0; }));
  ASSERT_EQ(window->account_checks()->state().login_state, msg(Msg::PremiumWrongPassword));
  const QString one = make_file("one.bin", QByteArray(3000, 'v'));
  const QString two = make_file("two.bin", QByteArray(4000, 'w'));
  intake->intake_path(one);
  intake->intake_path(two);
  window->run()->flush_saved_queue();
  const QString saved = home.filePath("~queue.tmp");
  ASSERT_TRUE(wait_for([&] { return file_bytes(saved).contains("two.bin"); }));
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 10000));
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::PremiumWrongPassword));
  EXPECT_EQ(window->debug_text(), msg(Msg::AccountStopped).arg(msg(Msg::PremiumWrongPassword)));
  ASSERT_EQ(window->queue()->row_count(), 2);
  window->run()->flush_saved_queue();
  const QByteArray kept = file_bytes(saved);
  EXPECT_TRUE(kept.contains(QFile::encodeName(one))) << kept.toStdString();
  EXPECT_TRUE(kept.contains(QFile::encodeName(two))) << kept.toStdString();
  EXPECT_EQ(calls("upload"), 0);

  settings.general.auto_upload = true;
  settings.account.password = "secret";
  window->apply_settings();
  ASSERT_TRUE(wait_for([&] { return window->panel(Panel::Status) == msg(Msg::AllUploaded); },
                       20000))
      << window->panel(Panel::Status).toStdString();
  EXPECT_EQ(calls("upload"), 2);
  EXPECT_EQ(window->queue()->progress(0), 100);
  EXPECT_EQ(window->queue()->progress(1), 100);
}

}  // namespace
