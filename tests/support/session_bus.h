// A D-Bus session bus of the test's own: a dbus-daemon started with a
// configuration written for it, listening on a socket in a temporary
// folder, and stopped (by its process) when the object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vx::test {

class SessionBus {
 public:
  SessionBus() = default;
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts the daemon; false (with the reason in error()) when it did not come up.
  bool start();
  // The address clients connect to ("unix:path=...").
  QString address() const { return address_; }
  QString error() const { return error_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  QString error_;
};

}  // namespace vx::test
