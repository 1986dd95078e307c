#pragma once
// Where the built programs lie: $VX_BIN_DIR, or bin/ beside the test's own folder.

#include <QCoreApplication>
#include <QString>

inline QString built_program(const QString& name) {
  const QString bin = qEnvironmentVariable("VX_BIN_DIR");
  return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) + "/" + name;
}

inline QString program_binary() { return built_program("vondrix-uploader"); }
