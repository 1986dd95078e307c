#pragma once
// Waiting in tests without blocking the event loop the code under test needs.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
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
