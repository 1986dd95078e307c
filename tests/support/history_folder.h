#pragma once
// A test with a scratch program folder for history.dat: the globals back at
// their defaults, English texts in force, app_dir in a temporary folder.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include "settings/globals.h"
#include "text/language.h"

class HistoryDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_globals();
    apply_english_texts();
    ASSERT_TRUE(dir.isValid());
    app_dir = dir.path() + u'/';
    path = app_dir + QStringLiteral("history.dat");
  }
  void TearDown() override { reset_globals(); }

  QTemporaryDir dir;
  QString path;  // history.dat in the scratch folder
};
