#pragma once
// A test with a scratch program folder for history.dat: the globals back at
// their defaults, English texts in force, app_dir in a temporary folder.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include "files/app_dir.h"
#include "text/language.h"

class HistoryDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    apply_english_texts();
    ASSERT_TRUE(dir.isValid());
    app_dir = dir.path() + u'/';
    path = app_dir + QStringLiteral("history.dat");
  }
  void TearDown() override { app_dir.clear(); }

  QTemporaryDir dir;
  QString path;  // history.dat in the scratch folder
};
