// The next file's server query, asked while the current file's body is on
// its way: far from the service its answer is then in when the file's turn
// comes, instead of one round trip later. Every file still has a query of
// its own before its upload; only its start moves ahead. The run's server
// queries go over one client (the look-ahead's, on a thread of its own, or a
// worker's that asks itself), so they share one connection to the site.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/http_client.h"

// The answer to one look-ahead query, handed from the query's thread to the
// worker of the file it was asked for.
class ServerAnswer {
 public:
  // The query's outcome once it is in; nothing when `stop` says so first or
  // the query was dropped.
  std::optional<HttpResult> wait(const std::function<bool()>& stop);
  bool dropped() const { return dropped_; }

 private:
  friend class ServerLookAhead;
  void fulfil(HttpResult result);
  std::mutex lock_;
  std::condition_variable in_;
  bool done_ = false;
  HttpResult result_;
  std::atomic<bool> dropped_{false};
};

class ServerLookAhead {
 public:
  ServerLookAhead() = default;
  // Ends a query in flight (its connection is reset) and the thread with it.
  ~ServerLookAhead();
  ServerLookAhead(const ServerLookAhead&) = delete;
  ServerLookAhead& operator=(const ServerLookAhead&) = delete;

  // The run control's side (main thread).
  //
  // Asks for the upload server at `url` for the file at `path`, the one the
  // run takes next. A look-ahead asked earlier and not taken is dropped.
  void ask_for(const QString& path, const QString& url, const SettingsSnapshot& settings,
               const HttpLimits& limits);
  // The answer asked for `path` at `url`, or none. Either way the look-ahead
  // is used up: an answer is for the file's next start only.
  std::shared_ptr<ServerAnswer> take(const QString& path, const QString& url);
  // The file asked for will not be the next to start (deleted, moved, the
  // run aborted, paused or failed): its answer is thrown away, its query
  // ended if still in flight.
  void drop();
  // Look-aheads asked so far (tests).
  int asked() const { return asked_; }

  // A worker's own query: over the shared query client when it is free,
  // else over `own`. `stop` ends the request as the worker's stop does.
  HttpResult ask_now(const QString& url, const SettingsSnapshot& settings,
                     const HttpLimits& limits, const HttpClient::StopCheck& stop, HttpClient& own);

 private:
  struct Job {
    std::shared_ptr<ServerAnswer> answer;
    QString url;
    std::optional<SettingsSnapshot> settings;
    HttpLimits limits;
  };
  void run();
  // The shared client, made anew when `settings` need another setup.
  // Called with client_lock_ held.
  HttpClient& query_client(const SettingsSnapshot& settings, const HttpLimits& limits);

  // Main thread only.
  std::shared_ptr<ServerAnswer> pending_;
  QString pending_path_, pending_url_;
  int asked_ = 0;

  std::mutex client_lock_;
  std::unique_ptr<HttpClient> client_;

  std::mutex jobs_lock_;
  std::condition_variable wake_;
  std::optional<Job> job_;
  bool quit_ = false;
  std::atomic<bool> quitting_{false};
  std::thread thread_;
};
