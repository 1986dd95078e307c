#pragma once
// A run without the main window: a view that records what the run shows, the
// queue rows the way the intake adds them, and the end of a run at tear-down.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cmath>
#include <functional>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/upload_queue.h"
#include "engine/upload_worker.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "support/wait.h"
#include "text/number_format.h"

// The account checks as an engine test plays them: the state is the test's
// own, and a check runs and starts as the test says (by default none does).
class StandInAccount : public AccountSource {
 public:
  explicit StandInAccount(const AccountState& state) : state_(state) {}
  const AccountState& state() const override { return state_; }
  bool check_running() const override { return running && running(); }
  bool start_check() override { return start && start(); }
  std::function<bool()> running;
  std::function<bool()> start;

 private:
  const AccountState& state_;
};

// One item per status-bar panel, addressed by the panel's name.
template <class T>
struct PerPanel {
  T items[kPanelCount];
  T& operator[](Panel p) { return items[static_cast<int>(p)]; }
  const T& operator[](Panel p) const { return items[static_cast<int>(p)]; }
};

class RecordingView : public RunView {
 public:
  PerPanel<QString> panels;
  PerPanel<QStringList> panel_log;  // every text a panel was given, in order
  bool upload_button = true;
  QString tray_tip, refused_account;
  int notifications = 0, auto_shutter = 0;
  QStringList sounds, errors;
  struct History {
    QString path, file_name, download, del, size_mb;
  };
  QList<History> history;
  UploadQueue* queue = nullptr;
  std::function<void(Panel, const QString&)> on_panel;
  // May throw, as a failing history write would.
  std::function<void(const FinishedUpload&)> on_history;

  void set_panel(Panel p, const QString& t) override {
    panels[p] = t;
    panel_log[p] << t;
    if (on_panel) on_panel(p, t);
  }
  QString panel(Panel p) const override { return panels[p]; }
  void show_upload_button(bool upload) override { upload_button = upload; }
  void set_tray_tip(const QString& tip) override { tray_tip = tip; }
  void account_refused(const QString& state) override { refused_account = state; }
  void show_finish_notification() override { ++notifications; }
  void play_sound(const QString& p) override { sounds << p; }
  void start_quit_after_upload() override { ++auto_shutter; }
  void show_error(const QString& m) override { errors << m; }
  void upload_finished(const FinishedUpload& u) override {
    if (on_history) on_history(u);
    history.append(
        {u.path, u.name, u.download_link, u.delete_link, size_mb_text(u.sent_bytes)});
  }
  void process_messages() override { QCoreApplication::processEvents(); }
  QList<QStringList> run_links_given;  // each end of a run: its download links
  void run_links(const QStringList& links) override { run_links_given << links; }
};

// A finished upload of `bytes` bytes from `path`, as the run reports one now.
inline FinishedUpload finished_upload(const QString& path, const QString& download,
                                      const QString& del, qint64 bytes) {
  return {path, QFileInfo(path).fileName(), bytes, download, del, QDateTime::currentDateTime()};
}

// A row for the file at `path` of `kb` KB, the way the intake adds it (no file
// need be behind it); the run control counts it in the queue's total.
inline void queue_row_as_intake(UploadQueue& queue, const QString& path, double kb) {
  queue.append_row(path, std::llround(kb * 1024));
}

// Writes `bytes` random bytes to `path`.
inline void write_random_file(const QString& path, qint64 bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (qint64 left = bytes; left > 0;) {
    const qint64 n = qMin<qint64>(left, chunk.size());
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                          chunk.size() / 4);
    ASSERT_EQ(f.write(chunk.constData(), n), n) << path.toStdString();
    left -= n;
  }
}

// Ends a run still going (or waiting to reconnect) and waits until no upload
// worker is left, so that none outlives the test.
inline void end_run(RunControl& run) {
  if (run.book().uploading || run.reconnector()->isActive()) run.abort_upload();
  EXPECT_TRUE(wait_for([&run] { return run.worker_threads()->live() == 0; }, 30000));
}
