#include "ui/vx_application.h"

#include "ui/error_display.h"

VxApplication::VxApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VxApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    AppEventException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    AppEventException(QStringLiteral("Unknown error"));
  }
  return false;
}
