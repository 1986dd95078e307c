// SIGTERM and SIGINT reach the program on its event loop, each one, in the
// order sent, never inside the signal handler; a program started later
// inherits no end of the signal pair.
#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <vector>

namespace {

TEST(TerminationSignals, EachSignalRunsTheReactionOnTheEventLoopInOrder) {
  int argc = 1;
  char arg0[] = "termination_signals_test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  std::vector<int> seen;
  ASSERT_TRUE(
      watch_termination_signals(&app, [&](int signal_number) { seen.push_back(signal_number); }));

  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  // Still nothing: the handler only notes the signals.
  EXPECT_TRUE(seen.empty());
  QElapsedTimer t;
  t.start();
  while (seen.size() < 3 && t.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));

  // A second watch takes the place of the first; the reaction stops with
  // the watch's owner, at once, before the event loop runs again.
  std::vector<int> seen_by_owner;
  auto* owner = new QObject;
  ASSERT_TRUE(watch_termination_signals(
      owner, [&](int signal_number) { seen_by_owner.push_back(signal_number); }));
  ASSERT_EQ(::raise(SIGINT), 0);
  t.restart();
  while (seen_by_owner.empty() && t.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(seen_by_owner, std::vector<int>{SIGINT});
  delete owner;
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The signal's byte is in the pair once raise() returns: a reaction still
  // in force would run here.
  deliver_waiting_termination_signals();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen_by_owner, std::vector<int>{SIGINT});
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));

  // A child's open files: no socket among them (its standard channels are pipes).
  QProcess child;
  child.start("/bin/sh", {"-c", "ls -l /proc/$$/fd"});
  ASSERT_TRUE(child.waitForFinished(10000));
  const QByteArray fds = child.readAllStandardOutput();
  EXPECT_TRUE(fds.contains("pipe:")) << fds.constData();
  EXPECT_FALSE(fds.contains("socket:")) << fds.constData();
}

}  // namespace
