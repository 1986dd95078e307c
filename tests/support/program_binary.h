#pragma once
// Where the built program lies: $VX_BIN_DIR, or bin/ beside the test's own folder.

#include <QCoreApplication>
#include <QString>

inline QString program_binary() {
  const QString bin = qEnvironmentVariable("VX_BIN_DIR");
  return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) +
         "/vondrix-uploader";
}
