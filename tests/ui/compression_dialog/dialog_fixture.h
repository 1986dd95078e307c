#pragma once
// A compression dialog on its own: the program folder in a temporary folder,
// scripted message boxes, and hooks that record what it asked of the window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "archive/pack_queue.h"
#include "archive/pack_run.h"
#include "files/app_dir.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/print_qt.h"
#include "support/program_home.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/compression_dialog.h"
#include "ui/dialogs.h"

class DialogTest : public ProgramHomeTest {
 protected:
  void SetUp() override {
    ProgramHomeTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* v : {"VX_STANDIN_LOG", "VX_STANDIN_FAIL", "VX_STANDIN_SLEEP"}) qunsetenv(v);
    app_dir = home.path() + "/";
    apply_english_texts();
    dialog = std::make_unique<CompressionDialog>(settings);
    CompressionDialog::Hooks h;
    h.find_archiver = [this] { ++archiver_searches; };
    h.show_archiver_path = [this](const QString& p) { shown_paths << p; };
    h.intake = [this](const QStringList& files) { handed << files; };
    h.show_upload_page = [this] { ++upload_pages; };
    h.show_status = [this](const QString& text) { statuses << text; };
    dialog->set_hooks(h);
  }
  void TearDown() override {
    dialog.reset();
    ProgramHomeTest::TearDown();
  }

  // An archiver of the given name (it is never started unless a test says so).
  QString archiver(const QString& name) {
    QDir(home.path()).mkpath("bin");
    const QString p = write("bin/" + name, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
    return p;
  }
  // settings.ini with an archiver and the [compressor] lines given, loaded
  // into the settings as the window loads it at the start.
  void settings_with(const QString& archiver_path, const QByteArray& compressor = {}) {
    write_ini("[general]\r\nwinrar=" + archiver_path.toUtf8() + "\r\nautozip=1\r\n" +
              (compressor.isEmpty() ? QByteArray() : "[compressor]\r\n" + compressor));
    load_settings(settings);
  }
  // The intake's hand-over of one file.
  int hand_over(const QString& name, const QByteArray& content = "data") {
    const QString p = write(name, content);
    dialog->hand_over(p, name, content.size());
    return dialog->rows()->row_count() - 1;
  }
  QString cell(int row, int col) const { return dialog->rows()->cell(row, col); }

  std::unique_ptr<CompressionDialog> dialog;
  int archiver_searches = 0;
  int upload_pages = 0;
  QStringList shown_paths, handed, statuses;
};
