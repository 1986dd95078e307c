/*
 * Runs one server query ahead of need on a thread of its own and hands the outcome over in a
 * shared ServerAnswer. ask_for fills the single slot job_, run empties it, asks over client_ and
 * fulfils the answer, and take passes that same answer to whoever will wait on it. ask_now sends a
 * worker's own query over the same client. client_lock_ is held for a whole request but jobs_lock_
 * only around the slot, so ask_for does not wait for the network.
 */
#include "engine/server_look_ahead.h"

#include <chrono>
#include <stdexcept>
#include <utility>

std::optional<HttpResult> ServerAnswer::wait(const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> l(lock_);
  // The stop is a flag another thread sets without telling anyone: looked
  // at as often as the client's own progress calls look at it.
  while (!in_.wait_for(l, std::chrono::milliseconds(100), [&] { return done_; })) {
    if (dropped_ || (stop && stop())) {
      // Nobody waits for it any more: the query thread may end it.
      dropped_ = true;
      return std::nullopt;
    }
  }
  // An answer can be dropped and still be fulfilled later, so a result that came in after the drop
  // is withheld here.
  if (dropped_) return std::nullopt;
  return result_;
}

void ServerAnswer::fulfil(HttpResult result) {
  {
    std::lock_guard<std::mutex> g(lock_);
    result_ = std::move(result);
    done_ = true;
  }
  in_.notify_all();
}

ServerLookAhead::~ServerLookAhead() {
  drop();
  {
    std::lock_guard<std::mutex> g(jobs_lock_);
    // Set under jobs_lock_ so that run cannot test it, miss the wake-up and then sleep for good.
    // quitting_ says the same to the stop check, which reads it in mid-request without that lock.
    quit_ = true;
    quitting_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ServerLookAhead::ask_for(const QString& path, const QString& url,
                              const SettingsSnapshot& settings, const HttpLimits& limits) {
  drop();
  pending_ = std::make_shared<ServerAnswer>();
  pending_path_ = path;
  pending_url_ = url;
  ++asked_;
  {
    std::lock_guard<std::mutex> g(jobs_lock_);
    // A job not begun yet was dropped above; this one takes its place.
    job_ = Job{pending_, url, settings, limits};
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_all();
}

std::shared_ptr<ServerAnswer> ServerLookAhead::take(const QString& path, const QString& url) {
  std::shared_ptr<ServerAnswer> answer = std::exchange(pending_, nullptr);
  if (!answer) return nullptr;
  if (path != pending_path_ || url != pending_url_) {
    answer->dropped_ = true;
    return nullptr;
  }
  return answer;
}

void ServerLookAhead::drop() {
  if (pending_) pending_->dropped_ = true;
  pending_.reset();
}

HttpClient& ServerLookAhead::query_client(const SettingsSnapshot& settings,
                                          const HttpLimits& limits) {
  auto fresh = std::make_unique<HttpClient>(settings, limits);
  // Kept with its connection while the hosts, certificates and proxy stay.
  if (!client_ || !client_->same_setup(*fresh))
    client_ = std::move(fresh);
  else
    client_->set_limits(limits);
  return *client_;
}

HttpResult ServerLookAhead::ask_now(const QString& url, const SettingsSnapshot& settings,
                                    const HttpLimits& limits, const HttpClient::StopCheck& stop,
                                    HttpClient& own) {
  // The query thread keeps this lock for its whole request, so waiting for it could cost a round
  // trip; a busy client means asking over `own` at once.
  std::unique_lock<std::mutex> l(client_lock_, std::try_to_lock);
  if (!l.owns_lock()) return own.get(url);
  HttpClient* client = nullptr;
  try {
    client = &query_client(settings, limits);
  } catch (const std::exception&) {
    return own.get(url);
  }
  client->set_stop_check(stop);
  HttpResult r = client->get(url);
  // The client outlives this call, so the worker's stop must not stay behind in it.
  client->set_stop_check({});
  return r;
}

void ServerLookAhead::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> l(jobs_lock_);
      wake_.wait(l, [&] { return quit_ || job_.has_value(); });
      if (quit_) return;
      job = std::move(*job_);
      job_.reset();
    }
    HttpResult r;
    if (job.answer->dropped()) {
      r.error = QStringLiteral("The query was dropped.");
    } else {
      std::lock_guard<std::mutex> g(client_lock_);
      try {
        HttpClient& client = query_client(*job.settings, job.limits);
        ServerAnswer* answer = job.answer.get();
        client.set_stop_check([this, answer] { return quitting_ || answer->dropped(); });
        r = client.get(job.url);
        client.set_stop_check({});
      } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
      }
    }
    // Reached for a dropped job and a caught exception too, so a waiter gets an error result
    // instead of waiting on.
    job.answer->fulfil(std::move(r));
  }
}
