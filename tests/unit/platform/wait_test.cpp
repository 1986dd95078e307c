// wait_with_messages: events that arrive during the wait run, and the wait
// lasts its whole time, also while the application is quitting.
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

struct WaitCase {
  const char* name;
  bool quitting;  // QCoreApplication::exit() was called before the wait
  bool nested;    // an event inside the wait waits again
};

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, RunsEventsForTheWholeTime) {
  int argc = 1;
  char arg0[] = "wait_test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  if (GetParam().quitting) QCoreApplication::exit(0);

  bool timer_ran = false, posted_ran = false, inner_returned = false;
  QTimer::singleShot(30, &app, [&] { timer_ran = true; });
  QMetaObject::invokeMethod(
      &app,
      [&] {
        posted_ran = true;
        if (GetParam().nested) {
          wait_with_messages(20);
          inner_returned = true;
        }
      },
      Qt::QueuedConnection);

  QElapsedTimer elapsed;
  elapsed.start();
  wait_with_messages(120);
  EXPECT_GE(elapsed.elapsed(), 120);
  EXPECT_TRUE(posted_ran);
  EXPECT_TRUE(timer_ran);
  EXPECT_EQ(inner_returned, GetParam().nested);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitTest,
                         ::testing::Values(WaitCase{"plain", false, false},
                                           WaitCase{"quitting", true, false},
                                           WaitCase{"nested", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitWithoutApplication, StillWaits) {
  QElapsedTimer elapsed;
  elapsed.start();
  wait_with_messages(40);
  EXPECT_GE(elapsed.elapsed(), 40);
}

}  // namespace
