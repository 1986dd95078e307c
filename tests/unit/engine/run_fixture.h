// A run against the local reference service: a queue, a recording view,
// the run control with short intervals, and helpers to make files and wait.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "files/app_dir.h"
#include "settings/settings_snapshot.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/print_qt.h"
#include "support/run_support.h"
#include "support/test_settings.h"
#include "support/wait.h"
#include "text/language.h"
#include "text/number_format.h"

class EngineRun : public ::testing::Test {
 protected:
  static constexpr int kReconnectMs = 400;

  virtual QString service_config() const { return {}; }

  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    apply_english_texts();
    ASSERT_TRUE(dir_.isValid());
    app_dir = dir_.path() + "/";
    service_ = std::make_unique<vx::test::LocalService>(service_config());
    ASSERT_TRUE(service_->start());
    settings_ = SettingsBuilder().at(*service_).save_queue(false).build();
    settings_.upload.file_on_top = false;
    settings_.upload.max_rate = 0;
    queue_ = std::make_unique<UploadQueue>();
    view_.queue = queue_.get();
    rc_ = std::make_unique<RunControl>(queue_.get(), &view_, settings_, kReconnectMs);
    rc_->set_account_source(&account_checks_);
    rc_->set_http_timeouts(5, 2);
  }

  void TearDown() override {
    end_run(*rc_);
    rc_.reset();
    QCoreApplication::processEvents();
    QLocale::setDefault(QLocale::c());
  }

  // A file of `bytes` random bytes, queued the way the intake queues it.
  QString add_file(const QString& name, qint64 bytes) {
    const QString path = dir_.path() + "/" + name;
    write_random_file(path, bytes);
    queue_row(path, bytes);
    return path;
  }

  void queue_row(const QString& path, qint64 bytes) {
    queue_row_as_intake(*queue_, path, static_cast<double>(bytes) / 1024);
  }

  static QByteArray file_sha(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return sha256_hex(f.readAll());
  }

  // The service's recorded requests of one call ("upload", "info", ...).
  QList<QJsonObject> requests(const QString& call) {
    QList<QJsonObject> out;
    for (const auto& v : service_->requests())
      if (v.toObject().value("call").toString() == call) out << v.toObject();
    return out;
  }

  bool run_ended() const {
    return !rc_->book().uploading && view_.panels[Panel::Status] == msg(Msg::AllUploaded);
  }
  bool wait_run_end(int ms = 30000) {
    return wait_for([this] { return run_ended(); }, ms);
  }
  // The end of a run that uploaded `uploaded` of `files` files.
  bool wait_run_end_uploading(int uploaded, int files, int ms = 30000) {
    const QString end = msg(Msg::RunEndSomeRefused).arg(uploaded).arg(files).arg(files - uploaded);
    return wait_for(
        [&] { return !rc_->book().uploading && view_.panels[Panel::Status] == end; }, ms);
  }

  QStringList download_links() const {
    QStringList l;
    for (const QString& line : rc_->book().links)
      if (line.startsWith(msg(Msg::LabelDownload) + " "))
        l << line.mid(msg(Msg::LabelDownload).size() + 1);
    return l;
  }

  QTemporaryDir dir_;
  std::unique_ptr<vx::test::LocalService> service_;
  // The settings in force, handed to the run control (and whatever else a
  // test builds); a test changes them by plain assignment.
  Settings settings_;
  std::unique_ptr<UploadQueue> queue_;
  RecordingView view_;
  // What the account checks found, as the window's checks would write it.
  AccountState account_;
  StandInAccount account_checks_{account_};
  std::unique_ptr<RunControl> rc_;
};
