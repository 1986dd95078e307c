// A settings page on its own, with the program folder in a temporary folder,
// scripted dialogs and hooks that record what the page asked of its window.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

#include "files/app_dir.h"
#include "checks/account_checks.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/print_qt.h"
#include "support/program_home.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/settings_page.h"

class SettingsPageTest : public ProgramHomeTest {
 protected:
  void SetUp() override {
    ProgramHomeTest::SetUp();
    if (HasFatalFailure()) return;
    app_dir = home.path() + "/";
    page = std::make_unique<SettingsPage>(settings, account_checks);
    SettingsPage::Hooks h;
    h.set_window_opacity = [this](double o) { opacity_log.push_back(o); };
    h.set_stay_on_top = [this](bool on) { on_top_log.push_back(on); };
    h.update_shell_verbs = [this] { ++shell_verb_updates; };
    h.find_archiver = [this] { ++archiver_searches; };
    h.start_account_check = [this](const QString& kind) { checks << kind; };
    h.show_login_panel = [this](const QString& t) { panel << t; };
    page->set_hooks(h);
    set_apply_captions_hook([this] { page->apply_captions(); });
  }
  void TearDown() override {
    set_apply_captions_hook({});
    page.reset();
    ProgramHomeTest::TearDown();
  }

  // Loads settings.ini the way the program does, then the page's value phase.
  void load_and_apply() {
    load_settings(settings);
    page->apply_values();
  }
  bool file_exists() const { return QFileInfo::exists(ini_path()); }
  void remove_file() { QFile::remove(ini_path()); }

  // The page's account checks, over the settings in force.
  AccountChecks account_checks{settings};
  std::unique_ptr<SettingsPage> page;
  std::vector<double> opacity_log;
  std::vector<bool> on_top_log;
  int shell_verb_updates = 0;
  int archiver_searches = 0;
  QStringList checks;
  QStringList panel;
};
