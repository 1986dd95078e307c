#pragma once

#include <QApplication>
#include <functional>

// The application object: every event handler runs inside notify(), so an
// exception escaping one is caught here and shown in the debug memo.
class VxApplication : public QApplication {
  Q_OBJECT
 public:
  VxApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Where an error that no code caught is shown (the window's debug memo);
  // without one it goes to the warning log. The application running now:
  // null when it is none.
  static VxApplication* running() { return qobject_cast<VxApplication*>(instance()); }
  std::function<void(const QString&)> error_display;

  // Names the program for the desktop. No display name is set: Qt would append
  // it to every window title, so a message box caption would no longer be the
  // caption alone and the window manager would cut off the part that matters.
  static void set_identity();
};
