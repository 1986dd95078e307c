// Says a text to a screen reader: an alert that appears with the text as its
// name. Qt 6.4's bridge to the desktop's accessibility bus forwards no
// QAccessible::Alert, while it does forward an object that shows, with its
// role and name ("object:state-changed:showing" of an "alert"), and screen
// readers speak an alert as it appears. The widget takes a single pixel and
// draws nothing: the window shows the same text in its status panel.
#pragma once

#include <QString>
#include <QWidget>

class Announcer : public QWidget {
  Q_OBJECT
 public:
  explicit Announcer(QWidget* parent);
  // Shows the alert anew with `text` as its name.
  void say(const QString& text);
};
