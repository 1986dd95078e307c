#include "platform/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

void wait_with_messages(int ms) {
  if (ms <= 0) return;
  if (!QCoreApplication::instance()) {
    QThread::msleep(static_cast<unsigned long>(ms));
    return;
  }
  // A nested event loop sleeps until an event or the timer arrives; the
  // precise timer does not end the wait before `ms` have passed.
  const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
  {
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
  }
  // The loop ends early, or does not run at all, once the application has
  // been told to quit; the rest of the wait still lets events run.
  for (qint64 left = deadline.remainingTime(); left > 0; left = deadline.remainingTime()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(left));
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 5)));
  }
}

void process_messages() { QCoreApplication::processEvents(); }
