#pragma once
// A test with a scratch program folder for history.dat: English texts in
// force, app_dir in a temporary folder (and forgotten again afterwards).

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include "files/app_dir.h"
#include "text/language.h"

class HistoryDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apply_english_texts();
    ASSERT_TRUE(dir.isValid());
    app_dir = dir.path() + u'/';
    path = app_dir + QStringLiteral("history.dat");
  }
  void TearDown() override { app_dir.clear(); }

  QTemporaryDir dir;
  QString path;  // history.dat in the scratch folder
};
