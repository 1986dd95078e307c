#include "support/session_bus.h"

#include <QFile>
#include <QStandardPaths>

namespace vx::test {

SessionBus::~SessionBus() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

bool SessionBus::start() {
  const QString exe = QStandardPaths::findExecutable("dbus-daemon");
  if (exe.isEmpty()) {
    error_ = "dbus-daemon not found (package dbus-daemon)";
    return false;
  }
  if (!dir_.isValid()) {
    error_ = "no temporary folder";
    return false;
  }
  const QString config_path = dir_.filePath("session.conf");
  QFile config(config_path);
  if (!config.open(QIODevice::WriteOnly)) {
    error_ = config.errorString();
    return false;
  }
  config.write(
      QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:path=%1</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
          .arg(dir_.filePath("bus"))
          .toUtf8());
  config.close();
  daemon_.setProgram(exe);
  daemon_.setArguments(
      {"--config-file=" + config_path, "--nofork", "--nopidfile", "--print-address=1"});
  daemon_.setProcessChannelMode(QProcess::SeparateChannels);
  daemon_.start();
  if (!daemon_.waitForStarted(10000)) {
    error_ = daemon_.errorString();
    return false;
  }
  while (!daemon_.canReadLine()) {
    if (!daemon_.waitForReadyRead(10000)) {
      error_ = "dbus-daemon printed no address: " +
               QString::fromLocal8Bit(daemon_.readAllStandardError());
      return false;
    }
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  return !address_.isEmpty();
}

}  // namespace vx::test
