#include "ui/vx_application.h"

#include "ui/error_display.h"

VxApplication::VxApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void VxApplication::set_identity() {
  setApplicationName("VondrixUploader");
  // The desktop entry the window belongs to (task bar icon, Wayland app id).
  setDesktopFileName("vondrix-uploader");
}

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
