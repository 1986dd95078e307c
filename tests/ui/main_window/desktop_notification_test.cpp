// The finish notification on a desktop with a notification service (a real
// session bus with a service of the test's own) and without one, and the
// run's links on the clipboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "files/app_dir.h"
#include "notification_service.h"
#include "platform/desktop_notifications.h"
#include "settings/settings.h"
#include "support/session_bus.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/alert_window.h"
#include "ui/main_window.h"
#include "ui/settings_page.h"

namespace {

class DesktopNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    apply_english_texts();
    ASSERT_TRUE(home.isValid());
    app_dir = home.path() + "/";
    settings.upload.notify = true;
    window = std::make_unique<MainWindow>(settings);
  }
  void TearDown() override {
    window.reset();
    service.reset();
  }

  // The window's notifications go to `address` (nothing listens there
  // when it is not a bus); returns once the window knows whether a
  // service answers.
  void use_bus(const QString& address) {
    auto* notifications = new DesktopNotifications(address);
    bool probed = false;
    QObject::connect(notifications, &DesktopNotifications::probed, [&] { probed = true; });
    window->set_desktop_notifications(notifications);
    ASSERT_TRUE(wait_for([&] { return probed; }, 10000));
  }
  bool start_bus_and_service(QStringList capabilities = {"actions", "body"}) {
    if (!bus.start()) {
      ADD_FAILURE() << bus.error().toStdString();
      return false;
    }
    service = std::make_unique<NotificationService>(bus.address(), capabilities);
    return service->start();
  }
  AlertWindow* own_window() const { return window->findChild<AlertWindow*>("finish_alert"); }
  bool own_window_shown() const { return own_window() && own_window()->isVisible(); }
  QCheckBox* desktop_check() const { return window->settings_page()->desktop_notify_check; }

  QTemporaryDir home;
  vx::test::SessionBus bus;
  std::unique_ptr<NotificationService> service;
  Settings settings;  // the settings in force, handed to what the test builds
  std::unique_ptr<MainWindow> window;
};

TEST_F(DesktopNotificationTest, GoesToTheDesktopsServiceWithTitleTextAndIcon) {
  ASSERT_TRUE(start_bus_and_service());
  use_bus(bus.address());
  EXPECT_TRUE(desktop_check()->isEnabled());
  EXPECT_TRUE(desktop_check()->isChecked());

  window->show_finish_notification();
  ASSERT_TRUE(wait_for([&] { return service->received.size() == 1; }, 10000));
  const RecordedNotification& n = service->received[0];
  EXPECT_EQ(n.app_name, "Vondrix Uploader");
  EXPECT_EQ(n.summary, "Upload Finished");
  EXPECT_EQ(n.body, "The Upload has finished uploading all files in queue.");
  EXPECT_TRUE(n.actions.contains("default"));
  EXPECT_EQ(n.hints.value("desktop-entry").toString(), "vondrix-uploader");
  const ReceivedImage image = read_image_hint(n.hints.value("image-data"));
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(image.channels, 4);
  EXPECT_TRUE(image.alpha);
  EXPECT_EQ(image.pixels.size(), image.stride * image.height);
  // The icon is drawn: not every pixel is transparent.
  EXPECT_NE(image.pixels.count('\0'), image.pixels.size());
  QTest::qWait(100);
  EXPECT_FALSE(own_window_shown());

  // German texts go out as German, the title too.
  apply_german_texts();
  window->show_finish_notification();
  ASSERT_TRUE(wait_for([&] { return service->received.size() == 2; }, 10000));
  EXPECT_EQ(service->received[1].summary, "Upload abgeschlossen");
  EXPECT_EQ(service->received[1].body, msg(Msg::NotifyLine1) + " " + msg(Msg::NotifyLine2));
}

TEST_F(DesktopNotificationTest, AClickOnTheDesktopsNotificationRestoresTheWindow) {
  ASSERT_TRUE(start_bus_and_service());
  use_bus(bus.address());
  window->show();
  window->minimize_to_tray();
  ASSERT_TRUE(window->in_tray());
  window->show_finish_notification();
  ASSERT_TRUE(wait_for([&] { return service->received.size() == 1; }, 10000));
  QTest::qWait(50);  // the reply with the notification's id comes back
  // A click on another notification is not ours.
  service->click(service->received[0].id + 100);
  QTest::qWait(200);
  EXPECT_TRUE(window->in_tray());
  service->click(service->received[0].id);
  ASSERT_TRUE(wait_for([&] { return !window->in_tray(); }, 10000));
  EXPECT_TRUE(window->isVisible());
}

// Where the desktop's service is not there, or the user chose the program's
// own window, the own window slides in and the service gets nothing.
TEST_F(DesktopNotificationTest, TheOwnWindowWhereNoServiceTakesItOrTheUserChoseIt) {
  enum class Desktop { service, bus_without_service, service_gone, no_bus };
  const struct {
    const char* name;
    Desktop desktop;
    const char* setting;
    bool check_enabled;
  } cases[] = {
      {"setting off", Desktop::service, "0", true},
      {"bus without a service", Desktop::bus_without_service, "1", false},
      {"service gone after it answered", Desktop::service_gone, "1", true},
      {"no bus", Desktop::no_bus, "1", false},
  };
  ASSERT_TRUE(start_bus_and_service());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_unique<MainWindow>(settings);
    settings.upload.desktop_notify = Flag::from_text(c.setting);
    const int received_before = static_cast<int>(service->received.size());
    if (c.desktop == Desktop::bus_without_service) service->stop();
    use_bus(c.desktop == Desktop::no_bus ? "unix:path=" + home.filePath("no-bus-here")
                                         : bus.address());
    EXPECT_EQ(desktop_check()->isEnabled(), c.check_enabled);
    if (c.desktop == Desktop::service_gone) service->stop();

    window->show_finish_notification();
    ASSERT_TRUE(wait_for([&] { return own_window_shown(); }, 10000));
    EXPECT_EQ(own_window()->findChild<QLabel*>("finish_alert_line1")->text(),
              msg(Msg::NotifyLine1));
    EXPECT_EQ(service->received.size(), received_before);
    if (c.desktop != Desktop::service) {
      ASSERT_TRUE(service->start());
    }
  }
}

TEST_F(DesktopNotificationTest, TheRunsLinksGoToTheClipboardWhenChosen) {
  const QStringList links = {"http://d.localhost/1", "http://d.localhost/2"};
  window->set_panel(Panel::Status, msg(Msg::AllUploaded));
  QGuiApplication::clipboard()->setText("before");
  window->run_links(links);  // the setting is off by default
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded));

  settings.upload.copy_links = true;
  window->run_links({});  // a run without links leaves the clipboard alone
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  window->run_links(links);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "http://d.localhost/1\r\nhttp://d.localhost/2\r\n");
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded) + " " + msg(Msg::LinksCopied));
}

}  // namespace
