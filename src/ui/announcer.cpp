/*
 * Makes a text audible by hiding a one-pixel widget, renaming it and showing it again; an
 * accessibility factory gives that widget the alert role. It then stays shown until the next
 * say().
 */
#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* announcer_accessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("Announcer") && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
  return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  // Factories are registered process-wide, so the static installs this one once however many
  // announcers are made.
  static const bool factory_installed = [] {
    QAccessible::installFactory(announcer_accessible);
    return true;
  }();
  (void)factory_installed;
  setObjectName("announcer");
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 1, 1);
  hide();
}

void Announcer::say(const QString& text) {
  // Hidden first, so that the same text said twice appears twice.
  hide();
  // Set before show(), so the alert already carries its new name when it appears.
  setAccessibleName(text);
  show();
  raise();
}
