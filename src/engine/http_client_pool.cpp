/*
 * Lends out idle clients newest first and takes them back stripped of per-file state, one mutex
 * guarding the list.
 */
#include "engine/http_client_pool.h"

std::unique_ptr<HttpClient> HttpClientPool::take(const SettingsSnapshot& settings,
                                                 const HttpLimits& limits) {
  // Serves as the yardstick for same_setup(); a throwing constructor leaves the pool untouched.
  auto fresh = std::make_unique<HttpClient>(settings, limits);
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
    if ((*it)->same_setup(*fresh)) {
      std::unique_ptr<HttpClient> kept = std::move(*it);
      // base() lies one past the element: with `it` on index 2, next(it).base() is index 2.
      idle_.erase(std::next(it).base());
      kept->set_limits(limits);
      return kept;
    }
  }
  return fresh;
}

void HttpClientPool::give_back(std::unique_ptr<HttpClient> client) {
  if (!client) return;
  client->set_work_handlers({}, {});
  client->set_stop_check({});
  client->set_body_written_handler({});
  // The next borrower starts unlimited and must set its own rate.
  client->limit_send_rate(0);
  std::lock_guard<std::mutex> g(lock_);
  idle_.push_back(std::move(client));
  // The oldest go first: their connections are the likeliest to be closed.
  if (idle_.size() > kMaxIdle) idle_.erase(idle_.begin());
}

int HttpClientPool::idle_count() {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(idle_.size());
}
