// The program's HTTP client over libcurl. One instance belongs to one thread
// (a worker or a check thread); it is built from a settings copy so it never
// reads program-wide variables while it works.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "settings/globals.h"

typedef void CURL;

struct HttpResult {
  bool ok = false;  // transfer finished and the status was below 400
  long status = 0;  // HTTP status, 0 when no reply came
  QByteArray body;  // reply body (also for an error status)
  QString error;    // libcurl's error text, or "HTTP <status>"
};

// One part of a multipart form. A file part is streamed from disk while the
// request is sent; the file is never loaded whole.
struct FormPart {
  QString name;
  QString value;         // text parts
  QString file_path;     // file parts: the file to stream
  QString file_name;     // file parts: the name sent in the part header
  QString content_type;  // file parts: the part's Content-Type
  bool is_file() const { return !file_path.isEmpty(); }
};

// Buffer size for a settings index: 0 -> 8192, 1 -> 32768,
// 2 -> 512000, 3 -> 1024000; anything else -> 0 (keep the system's size).
int socket_buffer_bytes(int index);

class HttpClient {
 public:
  // A dead connection must not hang a worker for ever. 30 s to connect covers
  // a slow proxy or name lookup; 60 s without a single byte moving (either
  // way, also while the service stores a big upload before it answers) is
  // far beyond any live connection, yet short enough that the 30 s reconnect
  // cycle takes over soon.
  static constexpr long default_connect_timeout_s = 30;
  static constexpr long default_low_speed_time_s = 60;

  // Throws std::runtime_error when a connection setting cannot be used: a
  // proxy port (proxy enabled) or a maximum rate that is not a whole number.
  explicit HttpClient(const SettingsSnapshot& settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void set_connect_timeout(long seconds) { connect_timeout_s_ = seconds; }
  // The request fails when no byte moved for `seconds`.
  void set_low_speed_time(long seconds) { low_speed_time_s_ = seconds; }

  // Begin-of-work: total bytes of the request body, once per request that
  // sends a body. Work: bytes of the body sent so far, at every change.
  using BeginWork = std::function<void(qint64 total)>;
  using Work = std::function<void(qint64 count)>;
  // Asked at every progress call (several times a second, also while
  // nothing moves); true closes the connection and fails the request.
  using StopCheck = std::function<bool()>;
  void set_work_handlers(BeginWork begin, Work work) {
    begin_work_ = std::move(begin);
    work_ = std::move(work);
  }
  void set_stop_check(StopCheck stop) { stop_ = std::move(stop); }

  HttpResult get(const QString& url);
  // Writes the reply body into `path` (replaced); a failed request removes it.
  HttpResult get_to_file(const QString& url, const QString& path);
  HttpResult post_form(const QString& url, const std::vector<FormPart>& parts);

  // What the client was set up with, for tests and diagnostics.
  long max_rate_bytes() const { return max_rate_bytes_; }
  bool uses_proxy() const { return !proxy_.isEmpty(); }

 private:
  struct Transfer;
  HttpResult perform(Transfer& t);
  void prepare(Transfer& t, const QString& url);
  static int xferinfo(void* self, qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow);
  static size_t write_body(char* data, size_t size, size_t n, void* transfer);

  CURL* curl_ = nullptr;
  QByteArray referer_;
  QByteArray proxy_, proxy_user_, proxy_pass_;
  long max_rate_bytes_ = 0;
  int send_buffer_ = 0, recv_buffer_ = 0;
  long connect_timeout_s_ = default_connect_timeout_s;
  long low_speed_time_s_ = default_low_speed_time_s;
  BeginWork begin_work_;
  Work work_;
  StopCheck stop_;
  // per request
  bool work_begun_ = false;
  qint64 last_ulnow_ = -1;
};
