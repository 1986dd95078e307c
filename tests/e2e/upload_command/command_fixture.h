#pragma once
// vondrix-upload as a real process against the local reference service: a
// program folder of the test's own whose settings.ini points at the service.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "support/files.h"
#include "support/local_service.h"
#include "support/program_binary.h"

class UploadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(service.start());
    write_settings({});
  }

  // settings.ini: the service's hosts and `more` (further sections).
  void write_settings(const QByteArray& more) {
    const QByteArray port = QByteArray::number(service.port());
    put_file(home.filePath("settings.ini"),
             "[service]\r\nsite=127.0.0.1:" + port + "\r\ndownload=127.0.0.1:" + port +
                 "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n" + more);
  }

  QString make_file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    put_file(path, bytes);
    return path;
  }

  // The test's settings folder and a short reconnect interval come first.
  QStringList command_args(const QStringList& args) const {
    return QStringList{"--settings", home.path(), "--reconnect-interval-ms", "300"} + args;
  }

  void prepare(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VONDRIX_HOME");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    p.setProcessEnvironment(env);
    p.setProgram(built_program("vondrix-upload"));
    p.setArguments(command_args(args));
  }

  struct Result {
    int exit_code = -1;
    QByteArray out, err;
  };
  // Runs the command to its end; `during` runs once it has started.
  Result run(const QStringList& args, const std::function<void(QProcess&)>& during = {}) {
    QProcess p;
    prepare(p, args);
    p.start();
    EXPECT_TRUE(p.waitForStarted()) << p.errorString().toStdString();
    if (during) during(p);
    if (p.state() != QProcess::NotRunning) {
      EXPECT_TRUE(p.waitForFinished(120000));
    }
    Result r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  QString history_path() const { return home.filePath("history.dat"); }

  QTemporaryDir home, files;
  vx::test::LocalService service;
};
