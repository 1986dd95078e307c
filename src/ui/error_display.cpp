/*
 * Error text goes to the handler held by the running application, or to Qt's warning log when
 * there is none.
 */
#include "ui/error_display.h"

#include <QDebug>
#include <cstdio>

#include "ui/vx_application.h"

void log_message(const QString& message) {
  // The whole message is built first and written with a single call.
  QByteArray out;
  for (const QString& line : message.split(u'\n'))
    out += "vondrix-uploader: " + line.toLocal8Bit() + "\n";
  std::fputs(out.constData(), stderr);
  std::fflush(stderr);
}

void set_error_display(std::function<void(const QString&)> d) {
  if (VxApplication* app = VxApplication::running()) app->error_display = std::move(d);
}

void AppEventException(const QString& message) {
  VxApplication* app = VxApplication::running();
  if (app && app->error_display)
    app->error_display(message);
  else
    qWarning().noquote() << message;
}
