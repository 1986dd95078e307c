// The finish notification: it slides to its place, and leaves by its close
// button, by a click (which restores the window) or by itself.
#include "ui/alert_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "support/wait.h"

namespace {

enum class Leave { CloseButton, ClickOnText, ByItself };

struct LeaveCase {
  const char* name;
  Leave how;
  int clicked;  // times the window was asked to come back
};

class AlertLeaves : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(AlertLeaves, AndRestoresTheWindowOnlyWhenClicked) {
  AlertWindow alert(nullptr, GetParam().how == Leave::ByItself ? 600 : 60000);
  int clicked = 0;
  QObject::connect(&alert, &AlertWindow::clicked, [&] { ++clicked; });
  alert.set_lines("The Upload has finished", "uploading all files in queue.");
  alert.popup();
  ASSERT_TRUE(alert.isVisible());
  ASSERT_TRUE(wait_for([&] { return alert.pos() == alert.resting_position(); }, 3000))
      << "still sliding in";

  auto* close_button = alert.findChild<QToolButton*>("finish_alert_close");
  ASSERT_NE(close_button, nullptr);
  ASSERT_TRUE(close_button->isVisible());
  switch (GetParam().how) {
    case Leave::CloseButton:
      QTest::mouseClick(close_button, Qt::LeftButton);
      break;
    case Leave::ClickOnText:
      QTest::mouseClick(alert.findChild<QLabel*>("finish_alert_line1"), Qt::LeftButton);
      break;
    case Leave::ByItself:
      break;
  }
  EXPECT_TRUE(wait_for([&] { return !alert.isVisible(); }, 5000));
  EXPECT_EQ(clicked, GetParam().clicked);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertLeaves,
                         ::testing::Values(LeaveCase{"close_button", Leave::CloseButton, 0},
                                           LeaveCase{"click_on_text", Leave::ClickOnText, 1},
                                           LeaveCase{"by_itself", Leave::ByItself, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second finish while the first notice is leaving brings it back to rest.
TEST(Alert, PoppedUpAgainWhileLeavingComesBack) {
  AlertWindow alert(nullptr, 60000);
  alert.popup();
  ASSERT_TRUE(wait_for([&] { return alert.pos() == alert.resting_position(); }, 3000));
  QTest::mouseClick(alert.findChild<QToolButton*>("finish_alert_close"), Qt::LeftButton);
  alert.popup();
  pump_for(600);
  EXPECT_TRUE(alert.isVisible());
  EXPECT_EQ(alert.pos(), alert.resting_position());
}

}  // namespace
