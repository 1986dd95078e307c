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
#include "print_qt.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "settings/number_format.h"
#include "support/local_service.h"
#include "support/wait.h"

class RecordingView : public RunView {
 public:
  QString panels[5];
  QStringList panel_log[5];  // every text a panel was given, in order
  bool upload_button = true;
  QString tray_tip, empty_text;
  int notifications = 0, auto_shutter = 0;
  QStringList sounds, errors;
  struct History {
    int row;
    QString file_name, download, del, size_mb;
  };
  QList<History> history;
  UploadQueue* queue = nullptr;
  std::function<void(int, const QString&)> on_panel;
  std::function<void(int row)> on_history;  // may throw, as a failing history write would

  void set_panel(int i, const QString& t) override {
    panels[i] = t;
    panel_log[i] << t;
    if (on_panel) on_panel(i, t);
  }
  QString panel(int i) const override { return panels[i]; }
  void show_upload_button(bool upload) override { upload_button = upload; }
  void set_tray_tip(const QString& tip) override { tray_tip = tip; }
  void set_queue_empty_text(const QString& t) override { empty_text = t; }
  void show_finish_notification() override { ++notifications; }
  void play_sound(const QString& p) override { sounds << p; }
  void start_quit_after_upload() override { ++auto_shutter; }
  void show_error(const QString& m) override { errors << m; }
  void append_history(int row, const QString& dl, const QString& del,
                      const QString& size) override {
    if (on_history) on_history(row);
    history.append({row, queue ? queue->cell(row, COL_FILENAME) : QString(), dl, del, size});
  }
  void process_messages() override { QCoreApplication::processEvents(); }
};

inline QByteArray sha256_hex(const QByteArray& b) {
  return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

class EngineRun : public ::testing::Test {
 protected:
  static constexpr int kReconnectMs = 400;

  virtual QString service_config() const { return {}; }

  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    reset_globals();
    apply_english_texts();
    ASSERT_TRUE(dir_.isValid());
    app_dir = dir_.path() + "/";
    service_ = std::make_unique<vx::test::LocalService>(service_config());
    ASSERT_TRUE(service_->start());
    const QString port = QString::number(service_->port());
    service_site = "127.0.0.1:" + port;
    upload_host_template = "up{server}{carrier}.localhost:" + port;
    cfg_file_on_top = "0";
    cfg_max_rate = "0";
    cfg_save_queue = "0";
    queue_ = std::make_unique<UploadQueue>();
    view_.queue = queue_.get();
    rc_ = std::make_unique<RunControl>(queue_.get(), &view_, kReconnectMs);
    rc_->set_http_timeouts(5, 2);
  }

  void TearDown() override {
    if (uploading || rc_->reconnector()->isActive()) rc_->abort_upload();
    EXPECT_TRUE(wait_for([] { return UploadWorker::live_workers() == 0; }, 30000));
    rc_.reset();
    QCoreApplication::processEvents();
    QLocale::setDefault(QLocale::c());
  }

  // A file of `bytes` random bytes, queued the way the intake queues it.
  QString add_file(const QString& name, qint64 bytes) {
    const QString path = dir_.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qint64 left = bytes; left > 0;) {
      const qint64 n = qMin<qint64>(left, chunk.size());
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                            chunk.size() / 4);
      f.write(chunk.constData(), n);
      left -= n;
    }
    f.close();
    queue_row(path, bytes);
    return path;
  }

  void queue_row(const QString& path, qint64 bytes) {
    const double kb = static_cast<double>(bytes) / 1024;
    queue_->append_row(QFileInfo(path).fileName(), path, format_fixed(kb, 18),
                       format_fixed(kb / 1024, 1) + " MB");
    queue_total_kb += kb;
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

  bool run_ended() const { return !uploading && view_.panels[1] == msg_all_uploaded; }
  bool wait_run_end(int ms = 30000) {
    return wait_for([this] { return run_ended(); }, ms);
  }

  QStringList download_links() const {
    QStringList l;
    for (const QString& line : links_list)
      if (line.startsWith(msg_label_download + " ")) l << line.mid(msg_label_download.size() + 1);
    return l;
  }

  QTemporaryDir dir_;
  std::unique_ptr<vx::test::LocalService> service_;
  std::unique_ptr<UploadQueue> queue_;
  RecordingView view_;
  std::unique_ptr<RunControl> rc_;
};
