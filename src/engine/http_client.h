// The program's HTTP client over libcurl. One instance belongs to one thread
// (a worker or a check thread); it is built from a settings copy so it never
// reads program-wide variables while it works.
#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <vector>

#include "settings/settings_snapshot.h"

// Why a request to an https:// address did not get through. Apart from
// Downgrade, each one ends the request before anything of it is sent.
enum class TlsProblem {
  None,
  Untrusted,  // the certificate's issuer is not trusted (another CA, self-signed)
  WrongHost,  // the certificate names another host
  Expired,    // the certificate has expired (or is not valid yet)
  Handshake,  // no TLS connection came about (the peer speaks plain HTTP, say)
  CaFile,     // the cafile setting names no usable file
  Downgrade,  // an https:// address redirected to plain http://
};

struct HttpResult {
  bool ok = false;  // transfer finished and the status was below 400
  long status = 0;  // HTTP status, 0 when no reply came
  QByteArray body;  // reply body (also for an error status)
  QString error;    // libcurl's error text, or "HTTP <status>"; never the address
  TlsProblem tls = TlsProblem::None;
  QString retry_after;  // the Retry-After header of an error reply, as sent
  // A request with a body that ended without an answer (cut, timed out,
  // broken) after every byte of the body had gone out on the wire: the
  // peer may have had all of it, so the service may keep what it carried.
  bool body_may_have_arrived = false;
};

// A text as the service reads it: Latin-1 bytes ("\u00e4" is the byte E4);
// a text holding a character beyond Latin-1 goes whole as UTF-8 instead,
// one encoding per value, never a mix.
QByteArray service_text_bytes(const QString& text);

// One part of a multipart form. A file part is streamed from disk while the
// request is sent; the file is never loaded whole.
struct FormPart {
  QString name;
  QString value;         // text parts, sent as service_text_bytes()
  QString file_path;     // file parts: the file to stream
  QString file_name;     // file parts: the name sent in the part header
  QString content_type;  // file parts: the part's Content-Type
  bool is_file() const { return !file_path.isEmpty(); }
};

// How long a request may take and how much it may bring back. The program's
// values are the defaults; tests shorten them.
struct HttpLimits {
  // 30 s to connect covers a slow proxy or name lookup.
  long connect_timeout_s = 30;
  // No byte moving for 60 s (either way) ends any request; for the upload,
  // only while its body is on its way (then reply_wait_ms applies).
  long low_speed_time_s = 60;
  // A query (server information, account check, signature) must end within
  // this time, whatever trickles in meanwhile.
  long query_timeout_ms = 60000;
  // The update download as a whole.
  long download_timeout_ms = 600000;
  // From the upload's last byte sent to the end of its reply. A service may
  // look at a large file for a while before it answers: that is no stall.
  long reply_wait_ms = 120000;
  // Reply sizes: a query's reply, the upload's reply, a downloaded file.
  qint64 query_reply_bytes = 64 * 1024;
  qint64 upload_reply_bytes = 1024 * 1024;
  qint64 download_bytes = 256LL * 1024 * 1024;
  // Redirects a query or download follows (the upload post follows none).
  int max_redirects = 5;
};

// Buffer size for a settings index: 0 -> 8192, 1 -> 32768,
// 2 -> 512000, 3 -> 1024000; anything else -> 0 (keep the system's size).
int socket_buffer_bytes(int index);

// Whether `url` lies on one of the service's hosts: the site, the download
// host, or a host the upload host template can give (any server number and
// carrier). A host named without a port takes the scheme's default port.
// The address's scheme must be the one the setting names (service_hosts.h):
// http:// for a bare setting, https:// for an "https://" one.
bool is_service_address(const SettingsSnapshot& settings, const QString& url);

class HttpClient {
 public:
  // Throws std::runtime_error when the proxy is on and its port is not a
  // whole number. libcurl's handles come with the first request, on the
  // thread that sends it. The rate limit is set apart (limit_send_rate), so that only
  // the upload depends on it.
  explicit HttpClient(const SettingsSnapshot& settings, const HttpLimits& limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpLimits& limits() const { return limits_; }
  // Whether `other` was made for the same hosts, certificates, proxy and
  // buffers, so that either may send the other's requests.
  bool same_setup(const HttpClient& other) const;
  void set_limits(const HttpLimits& limits) { limits_ = limits; }

  // Limits the sending of request bodies to `kb_per_s` KB/s of 1000 bytes
  // (0 or less: no limit); replies are never held back.
  void limit_send_rate(qint64 kb_per_s);

  // Begin-of-work: total bytes of the request body, once per request that
  // sends a body. Work: bytes of the body that have left the machine so far
  // (acknowledged by the peer where the system can tell, else written to
  // the socket), at every change.
  using BeginWork = std::function<void(qint64 total)>;
  using Work = std::function<void(qint64 count)>;
  // Asked at every progress call (several times a second, also while
  // nothing moves); true resets the connection and fails the request.
  // Every connection the client opens ends with a reset whenever it is cut
  // (by this check, a timeout, or the end of the process): what the system
  // still held of a body is thrown away, so the peer never gets a cut
  // upload whole.
  using StopCheck = std::function<bool()>;
  void set_work_handlers(BeginWork begin, Work work) {
    begin_work_ = std::move(begin);
    work_ = std::move(work);
  }
  void set_stop_check(StopCheck stop) { stop_ = std::move(stop); }
  // Called once per post, on the sending thread, when the last byte of its
  // body has been handed to the socket: what follows is the body's way
  // over the wire and the reply.
  using BodyWritten = std::function<void()>;
  void set_body_written_handler(BodyWritten written) { body_written_ = std::move(written); }

  // A query: ends after limits().query_timeout_ms, a reply over
  // query_reply_bytes fails it. Redirects are followed up to max_redirects
  // times, and only to the service's own hosts (is_service_address); never
  // from an https:// address to a plain http:// one.
  //
  // Every https:// request verifies the peer's certificate and host name
  // against the system's certificate store and the cafile setting.
  HttpResult get(const QString& url);
  // Writes the reply body into `path` (replaced); a failed request removes
  // it. Redirects as for get(); download_timeout_ms and download_bytes apply.
  HttpResult get_to_file(const QString& url, const QString& path);
  // The upload. Follows no redirect: a 3xx answer fails the request, so the
  // form (and the password in it) goes to `url` only. The reply must end
  // within reply_wait_ms after the last body byte and stay under
  // upload_reply_bytes.
  HttpResult post_form(const QString& url, const std::vector<FormPart>& parts);

  // What the client was set up with, for tests and diagnostics.
  long max_rate_bytes() const { return max_rate_bytes_; }
  bool uses_proxy() const { return !proxy_.isEmpty(); }

 private:
  struct Transfer;
  // libcurl's handles, made at the first request (false: they could not be).
  bool make_handles();
  static HttpResult no_handles();
  HttpResult perform(Transfer& t);
  CURLcode run_transfer(QString* multi_error);
  void prepare(Transfer& t, const QString& url);
  // get() and get_to_file(): one request per hop of a redirect chain.
  HttpResult get_following(const QString& url, QFile* file);
  // Of the `written` body bytes, those the peer has acknowledged.
  qint64 bytes_left_machine(qint64 written) const;
  static int xferinfo(void* self, qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow);
  // Notes each socket the client opens; request_begins() finds the one
  // that carries the request among them.
  static int socket_opened(void* self, curl_socket_t socket, curlsocktype purpose);
  static int request_begins(void* self, char* peer_ip, char* local_ip, int peer_port,
                            int local_port);
  static size_t write_body(char* data, size_t size, size_t n, void* transfer);

  CURL* curl_ = nullptr;
  CURLM* multi_ = nullptr;
  SettingsSnapshot settings_;
  HttpLimits limits_;
  QByteArray referer_;
  QByteArray ca_file_;  // the cafile setting's path, encoded for the file system
  QByteArray ca_blob_;  // the system's bundle and the cafile, when needed (prepare)
  QByteArray proxy_, proxy_authorization_;  // the whole header line, or empty
  long max_rate_bytes_ = 0;
  int send_buffer_ = 0, recv_buffer_ = 0;
  BeginWork begin_work_;
  Work work_;
  StopCheck stop_;
  BodyWritten body_written_;
  std::vector<qintptr> sockets_;  // the sockets opened last, newest last
  // per request
  bool work_begun_ = false;
  qintptr request_socket_ = -1;
  qint64 last_sent_ = -1;     // body bytes reported by the last work event
  long reply_wait_ms_ = 0;    // post only: the limit after the last body byte
  qint64 body_sent_at_ = -1;  // when the last body byte left (ms), -1 not yet
  bool reply_overdue_ = false;
  bool body_out_ = false;  // every body byte has gone out on the wire
  bool body_handed_ = false;  // every body byte has been handed to the socket
  // post only: libcurl sends a request again by itself when a kept
  // connection dies before any reply; an upload is not sent twice unasked.
  bool posting_ = false;
  int request_starts_ = 0;
  bool resend_refused_ = false;
  // post only: the stall check on the bytes that left the machine
  qint64 stall_limit_ms_ = 0;
  qint64 moved_sent_ = -1, moved_received_ = -1, moved_at_ = 0;
  bool stalled_ = false;
};
