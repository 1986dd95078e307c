#pragma once

#include <QApplication>

// The application object: every event handler runs inside notify(), so an
// exception escaping one is caught here and shown in the debug memo.
class VxApplication : public QApplication {
  Q_OBJECT
 public:
  VxApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
