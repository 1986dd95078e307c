// The run's HTTP clients, kept between files. A client keeps the connections
// (and TLS sessions) of its requests open for the next one; handing the next
// file the client of the last saves a new connection, and over https a new
// handshake, for every file: the round trips that count far from the service.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/http_client.h"

class HttpClientPool {
 public:
  // A client for `settings` and `limits`: an idle one made for the same
  // hosts, certificates, proxy and buffers when there is one, else a new
  // one. It belongs to the caller until give_back(). Throws as HttpClient's
  // constructor does.
  std::unique_ptr<HttpClient> take(const SettingsSnapshot& settings, const HttpLimits& limits);
  // A client whose request ended, with its connections, for the next file.
  // Its handlers are cleared: nothing of the last file's worker stays.
  void give_back(std::unique_ptr<HttpClient> client);
  // Clients kept now (tests).
  int idle_count();

 private:
  // More clients than this are only ever in use after an abort, whose
  // worker is still finishing: they are not worth keeping.
  static constexpr std::size_t kMaxIdle = 8;
  std::mutex lock_;
  std::vector<std::unique_ptr<HttpClient>> idle_;
};
