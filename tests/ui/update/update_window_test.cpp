// The update as the main window runs it: the question through the dialog
// seam, the queue saved before the update program starts, the window closed
// by its forced close timer, and a refused download noted in the debug memo.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "unit/checks/update_fixture.h"

namespace {

using update_test::KeyPair;
using update_test::wait_until;

// The window's hooks as they are once a server-information reply named `version`.
UpdateHooks with_latest_version(UpdateHooks hooks, const QString& version) {
  hooks.latest_version = version;
  return hooks;
}

class UpdateWindowTest : public update_test::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
  }
  void TearDown() override {
    Dialogs::install(nullptr);
    UpdateTest::TearDown();
  }
  ScriptedDialogs* dialogs = nullptr;
  KeyPair keys;
};

TEST_F(UpdateWindowTest, AcceptedUpdateSavesQueueStartsProgramAndClosesWindow) {
  vx::test::LocalService service(service_config(QByteArray(3000, 'u'), &keys));
  ASSERT_TRUE(service.start());
  settings.service.download = QString("127.0.0.1:%1").arg(service.port());
  settings.service.update_key = keys.public_hex();
  settings.general.save_queue = true;

  MainWindow w(settings);
  w.show();
  w.queue()->append_row("/data/a.bin", 1024);
  dialogs->answers = {Dialogs::Yes};
  offer_update(&w, settings, with_latest_version(w.update_hooks(), "1,3"));

  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].caption, msg(Msg::UpdateCaption));
  EXPECT_EQ(dialogs->asked[0].icon, Dialogs::Icon::Question);
  EXPECT_EQ(dialogs->asked[0].buttons, Dialogs::Buttons::YesNo);
  ASSERT_TRUE(wait_until([&] { return !w.isVisible(); }, 20000))
      << "window still open; memo: " << w.debug_text().toStdString();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, downloaded_path());
  QFile queue(app_dir + "~queue.tmp");
  ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
  EXPECT_TRUE(queue.readAll().contains("/data/a.bin"));
  EXPECT_EQ(dialogs->asked.size(), 1u);  // closed without asking about it
}

TEST_F(UpdateWindowTest, RefusedDownloadIsNotedInTheMemoAndTheWindowStays) {
  vx::test::LocalService service(service_config(QByteArray(3000, 'u'), &keys));
  ASSERT_TRUE(service.start());
  settings.service.download = QString("127.0.0.1:%1").arg(service.port());
  settings.service.update_key = KeyPair().public_hex();  // not the key the service signs with

  MainWindow w(settings);
  w.show();
  dialogs->answers = {Dialogs::Yes};
  offer_update(&w, settings, with_latest_version(w.update_hooks(), "1,3"));
  ASSERT_TRUE(wait_until([&] { return !w.debug_text().isEmpty(); }));
  EXPECT_TRUE(w.debug_text().startsWith("Update not started")) << w.debug_text().toStdString();
  wait_until([] { return false; }, 400);  // longer than the forced close timer's 200 ms
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(QFile::exists(downloaded_path()));
}

}  // namespace
