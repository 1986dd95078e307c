#pragma once
// A window-level test whose program folder is a temporary folder: VONDRIX_HOME
// points there, the per-user key and data folders lie inside it, the settings
// (`settings`, handed to what the test builds) are at their defaults and message boxes are answered
// from a script. app_dir is left empty: a test sets it, or lets load_settings find it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "files/app_dir.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "ui/dialogs.h"

class ProgramHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    qputenv("VONDRIX_HOME", QFile::encodeName(home.path()));
    // The per-user key that seals passwords stays in the temporary folder too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    app_dir.clear();
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
  }
  void TearDown() override {
    Dialogs::install(nullptr);
    qunsetenv("VONDRIX_HOME");
  }

  // Writes `bytes` to `name` in the program folder; returns its path.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = home.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
    return path;
  }

  QString ini_path() const { return home.filePath("settings.ini"); }
  void write_ini(const QByteArray& text) { write("settings.ini", text); }
  // The file's stored value, or "<none>" when the file or the key is missing.
  QString stored(const QString& section, const QString& key) const {
    IniFile ini;
    if (ini.load(ini_path()) != IniFile::LoadResult::Loaded) return "<none>";
    return ini.value(section, key).value_or("<none>");
  }

  QTemporaryDir home;
  Settings settings;
  ScriptedDialogs* dialogs = nullptr;
};
