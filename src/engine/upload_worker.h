// UploadWorker: the upload worker. One worker uploads one file on its own thread:
// it asks the service for the upload server, checks the account gate, posts
// the file and hands every effect to the run control on the main thread.
// It frees itself when it ends; nobody waits for it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/account_state.h"
#include "engine/http_client.h"
#include "engine/http_client_pool.h"
#include "engine/server_look_ahead.h"
#include "engine/worker_threads.h"
#include "settings/settings_snapshot.h"

struct ProgressShare;

// What a worker reports, each on the main thread, to whoever runs the
// uploads (the run control). Every report names the worker by its id.
class WorkerReports {
 public:
  virtual void worker_begins(quint64 id) = 0;
  // The service named the upload server and carrier.
  virtual void worker_server(quint64 id, const QString& server, const QString& carrier) = 0;
  // The file's body is on its way.
  virtual void worker_posting(quint64 id) = 0;
  // The last byte of the file's body has been handed to the connection: the
  // reply comes one round trip from now at the earliest.
  virtual void worker_body_written(quint64 id) = 0;
  // A request failed: `retry_after` is the header of a reply that asked the
  // client to wait; `may_have_it`: the whole file went out and no answer came.
  virtual void worker_failed(quint64 id, const QString& error, TlsProblem tls,
                             const QString& retry_after, bool may_have_it) = 0;
  // A worker that was told to stop had sent the whole file at `path`.
  virtual void worker_cut_late(quint64 id, const QString& path) = 0;
  virtual void worker_account_unusable(quint64 id) = 0;
  virtual void worker_account_unknown(quint64 id) = 0;
  // The service's reply to the file; `sent_bytes`: its size as it was sent.
  virtual void worker_done(quint64 id, const QString& reply, qint64 sent_bytes) = 0;
  // The size failed the size rules (status 0), or the service answered 413.
  virtual void worker_refused(quint64 id, qint64 size, long status) = 0;
  virtual void show_progress(quint64 id, const std::shared_ptr<ProgressShare>& share) = 0;

 protected:
  ~WorkerReports() = default;
};

// Where a worker hands its reports: `target`, run on the thread of
// `receiver`, while they exist. Their owner clears both (under the lock)
// when it goes away.
struct RunMailbox {
  std::mutex lock;
  QObject* receiver = nullptr;
  WorkerReports* target = nullptr;
};

// The latest progress counters of one worker, handed to the main thread.
// Guarded by `lock` (the progress lock); `pending` says an update is posted
// and not yet applied, so at most one is in the event queue at a time.
struct ProgressShare {
  struct Values {
    qint64 count = 0;       // bytes reported by this work event
    qint64 work_count = 0;  // bytes of the previous work event
    qint64 work_max = 0;    // total announced at begin-of-work
    QString speed_text;     // as it stood before this event ("" until the first sample)
    double speed = 0;
    QString eta_cell;  // remaining time of the file, "" while nothing was sent
  };
  std::mutex lock;
  Values latest;
  bool pending = false;
  // When the last update was posted: the display needs no more than
  // fifty a second, however fast the bytes move.
  qint64 last_post_ms = -1000;
  quint64 updates_posted = 0;
};

class UploadWorker : public std::enable_shared_from_this<UploadWorker> {
 public:
  // Sets up the worker for one file on the calling (main) thread, with a
  // client of `clients` (given back when the worker ends, its connections
  // open for the next file); its thread counts in `threads`. Throws
  // std::runtime_error when a connection setting cannot be used (the proxy
  // port or the maximum rate).
  static std::shared_ptr<UploadWorker> create(std::shared_ptr<RunMailbox> mailbox, quint64 id,
                                              const QString& file_path,
                                              const SettingsSnapshot& settings,
                                              const AccountState& account,
                                              const QString& network_code,
                                              const HttpLimits& limits,
                                              std::shared_ptr<HttpClientPool> clients,
                                              std::shared_ptr<WorkerThreads> threads);
  ~UploadWorker();

  // The run's server queries: the file's own goes over their client, and
  // `early` is the answer asked for the file ahead of its turn (may be null).
  // Set before start().
  void use_server_queries(std::shared_ptr<ServerLookAhead> queries,
                          std::shared_ptr<ServerAnswer> early) {
    queries_ = std::move(queries);
    early_answer_ = std::move(early);
  }

  // Runs the worker's body on a new thread, which owns the worker from then on.
  void start();
  // Asks the worker to stop: its connection is closed at the next progress
  // call and its effects are dropped.
  void request_stop() { stop_requested_ = true; }
  bool stop_requested() const { return stop_requested_; }

  quint64 id() const { return id_; }
  const QString& file_path() const { return file_path_; }
  std::shared_ptr<ProgressShare> progress() const { return progress_; }

 private:
  UploadWorker(std::shared_ptr<RunMailbox> mailbox, quint64 id, const QString& file_path,
               const SettingsSnapshot& settings, const AccountState& account,
               const QString& network_code);
  void execute();
  // The server information for the file: the answer asked ahead when it
  // names a server, else the worker's own query.
  HttpResult server_information(const QString& url);
  void begin_work(qint64 total);
  void work(qint64 count);
  bool should_stop() const;
  template <class F>
  void post(F&& fn);

  std::shared_ptr<RunMailbox> mailbox_;
  const quint64 id_;
  const QString file_path_;
  const SettingsSnapshot settings_;
  const AccountState account_;
  const QString network_code_;
  std::shared_ptr<HttpClientPool> clients_;
  std::shared_ptr<WorkerThreads> threads_;
  std::unique_ptr<HttpClient> http_;
  std::shared_ptr<ServerLookAhead> queries_;
  std::shared_ptr<ServerAnswer> early_answer_;
  HttpLimits limits_;
  std::atomic<bool> stop_requested_{false};

  // Worker-thread counters (see ProgressShare for what the main thread gets).
  std::shared_ptr<ProgressShare> progress_;
  qint64 work_max_ = 0, work_total_ = 0, work_count_ = 0;
  // last_tick_ and last_count_: the speed's measuring point (measure_speed).
  qint64 start_tick_ = 0, last_tick_ = 0, last_count_ = 0;
  QString speed_text_;
  double speed_ = 0;
};
