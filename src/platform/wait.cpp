#include "platform/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void wait_with_messages(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::yieldCurrentThread();
  }
}

void process_messages() { QCoreApplication::processEvents(); }
