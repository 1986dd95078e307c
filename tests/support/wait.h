#pragma once
// Waiting in tests without blocking the event loop the code under test needs.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <functional>

// Processes events until `cond` holds or `ms` pass; returns whether it held.
inline bool wait_for(const std::function<bool()>& cond, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Processes events for `ms` (to see that something does NOT happen).
inline void pump_for(int ms) {
  wait_for([] { return false; }, ms);
}

// QCoreApplication::exit() called while the application's own loop is not
// running (as in a test that lets the program end itself) leaves the thread's
// quit mark set, and from then on every nested loop (a message box, a menu's
// exec, QEventLoop::exec) returns at once. Running the application's loop once
// and ending it clears the mark for the tests that follow.
inline void clear_quit_request() {
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}
