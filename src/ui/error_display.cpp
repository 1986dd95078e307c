#include "ui/error_display.h"

#include <QDebug>
#include <cstdio>

namespace {
std::function<void(const QString&)>& display() {
  static std::function<void(const QString&)> d;
  return d;
}
}  // namespace

void log_message(const QString& message) {
  QByteArray out;
  for (const QString& line : message.split(u'\n'))
    out += "vondrix-uploader: " + line.toLocal8Bit() + "\n";
  std::fputs(out.constData(), stderr);
  std::fflush(stderr);
}

void set_error_display(std::function<void(const QString&)> d) { display() = std::move(d); }

void AppEventException(const QString& message) {
  if (display())
    display()(message);
  else
    qWarning().noquote() << message;
}
