#pragma once
// Files, the stand-in archiver and a way to wait for one pack.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "archive/pack_job.h"
#include "support/print_qt.h"
#include "support/wait.h"
#include "text/language.h"

// The stand-in "rar" built with the tests.
inline QString standin_rar() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../standin/rar");
}

inline QString seven_zip() { return QStandardPaths::findExecutable("7zz"); }

inline QByteArray random_bytes(qint64 size) {
  QByteArray data(size, Qt::Uninitialized);
  // The fixed seed yields the same bytes in each run, and such data hardly compresses, so 7-Zip
  // still fills several volumes with it.
  QRandomGenerator gen(42);
  for (qint64 i = 0; i < size; ++i) data[i] = char(gen.bounded(256));
  return data;
}

class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    apply_english_texts();
    for (const char* v :
         {"VX_STANDIN_LOG", "VX_STANDIN_FAIL", "VX_STANDIN_WIDTH", "VX_STANDIN_LONE",
          "VX_STANDIN_ONLY_FIRST", "VX_STANDIN_BIG", "VX_STANDIN_EMPTY", "VX_STANDIN_SLEEP",
          "VX_STANDIN_GAP", "VX_STANDIN_VOLUME_BYTES"})
      qunsetenv(v);
    log_path = dir.path() + "/args.log";
    qputenv("VX_STANDIN_LOG", log_path.toUtf8());
    ASSERT_TRUE(QFileInfo(standin_rar()).isExecutable()) << standin_rar().toStdString();
  }

  QString file(const QString& name, const QByteArray& content) {
    QFile f(dir.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  }
  QString path(const QString& name) const { return dir.path() + "/" + name; }
  QStringList names() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  // The argument lists the stand-in was started with, in order.
  QList<QStringList> calls() const {
    // The log holds one argument per line, and "--end--" closes a call. Empty arguments are
    // skipped, and a call without its end mark is left out.
    QList<QStringList> result;
    QFile f(log_path);
    if (!f.open(QIODevice::ReadOnly)) return result;
    QStringList current;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
      if (line == "--end--") {
        result << current;
        current.clear();
      } else if (!line.isEmpty()) {
        current << line;
      }
    }
    return result;
  }

  // Packs and waits for the outcome (nothing when it never came).
  std::optional<PackOutcome> pack(const QString& archiver, const QString& archive_name,
                                  const QString& source, const QString& password, int split_mb,
                                  const QString& level = "1", QList<int>* percents = nullptr) {
    PackJob job;
    std::optional<PackOutcome> outcome;
    // Connected before start(), so an outcome reported from within that call is caught too.
    QObject::connect(&job, &PackJob::finished, [&](const PackOutcome& o) { outcome = o; });
    if (percents) QObject::connect(&job, &PackJob::progress, [&](int p) { *percents << p; });
    job.start(archiver, archive_name, source, password, split_mb, level);
    wait_for([&] { return outcome.has_value(); }, 120000);
    return outcome;
  }

  QTemporaryDir dir;
  QString log_path;
};
