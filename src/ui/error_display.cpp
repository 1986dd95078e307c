#include "ui/error_display.h"

#include <QDebug>

namespace {
std::function<void(const QString&)>& display() {
  static std::function<void(const QString&)> d;
  return d;
}
}  // namespace

void set_error_display(std::function<void(const QString&)> d) { display() = std::move(d); }

void AppEventException(const QString& message) {
  if (display())
    display()(message);
  else
    qWarning().noquote() << message;
}
