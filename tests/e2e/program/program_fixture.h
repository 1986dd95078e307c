#pragma once
// The whole program in one process against the local reference service: the
// window and its intake, the program folder in a temporary folder, the
// service's addresses in force and message boxes answered from a script.
// A test's own settings go in configure(), which runs before the window is made.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/intake.h"
#include "engine/run_control.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/test_settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

class ProgramAtService : public ::testing::Test {
 protected:
  explicit ProgramAtService(const QString& service_config = {}) : service(service_config) {}

  virtual void configure() {}

  void SetUp() override {
    app_dir.clear();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(service.start());
    app_dir = home.path() + "/";
    settings = SettingsBuilder().at(service).build();
    settings.upload.file_on_top = false;
    settings.general.auto_upload = false;
    settings.general.autozip_at = 100;
    configure();
    apply_english_texts();
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    window = std::make_unique<MainWindow>(settings, 300);
    intake = std::make_unique<Intake>(window.get(), settings);
    window->set_intake([this](const QString& p) { intake->intake_path(p); });
    window->run()->set_upload_server(upload_server);
  }
  void TearDown() override {
    if (window->run()->book().uploading) window->run()->abort_upload();
    intake.reset();
    window.reset();
    Dialogs::install(nullptr);
  }

  // A file of `content` in the program folder; returns its path.
  QString make_file(const QString& name, const QByteArray& content) {
    const QString path = home.filePath(name);
    put_file(path, content);
    return path;
  }

  // The upload server known from the start, as if a server query had named
  // it (configure() sets it); empty: none yet.
  QString upload_server;
  QTemporaryDir home;
  vx::test::LocalService service;
  // The settings in force, handed to the window and the intake; configure()
  // and the tests change them by plain assignment.
  Settings settings;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Intake> intake;
};
