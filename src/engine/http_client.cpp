#include "engine/http_client.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <mutex>
#include <stdexcept>

#include "files/regular_file.h"
#include "platform/socket_queue.h"
#include "settings/service_hosts.h"

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A setting read "as an integer": blanks around it are allowed, anything else
// that is not a whole number is refused.
bool whole_number(const QString& text, long* out) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (ok) *out = static_cast<long>(v);
  return ok;
}

qint64 steady_ms() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int default_port(const QString& scheme) { return scheme == "https" ? 443 : 80; }

// A host setting ("name", "name:port", either with a scheme) against an
// address's scheme, host and port. Without a port in the setting, the
// scheme's default port applies.
bool same_authority(const QString& setting, const QString& host, int port, const QString& scheme) {
  if (service_scheme(setting) != scheme) return false;
  const QUrl s("http://" + service_authority(setting));
  if (!s.isValid() || s.host().isEmpty()) return false;
  const int wanted = s.port(-1) == -1 ? default_port(scheme) : s.port();
  return s.host().compare(host, Qt::CaseInsensitive) == 0 && wanted == port;
}

bool matches_upload_template(const QString& tmpl, const QString& host, int port,
                             const QString& scheme) {
  if (service_scheme(tmpl) != scheme) return false;
  // The template's places become the characters a server number and a
  // carrier code can have; everything else must match as it stands.
  QString pattern = QRegularExpression::escape(service_authority(tmpl));
  pattern.replace(QRegularExpression::escape("{server}"), "[A-Za-z0-9-]+");
  pattern.replace(QRegularExpression::escape("{carrier}"), "[a-z0-9]+");
  const QString authority =
      port == default_port(scheme) ? host : host + ":" + QString::number(port);
  const QRegularExpression re("^(?:" + pattern + ")$", QRegularExpression::CaseInsensitiveOption);
  if (re.match(authority).hasMatch()) return true;
  // A template written with the default port spelled out.
  return port == default_port(scheme) && re.match(host + ":" + QString::number(port)).hasMatch();
}

// What stopped a request on its way to a TLS connection. libcurl says
// "certificate refused" with one code; OpenSSL's verification result tells
// why (its X509_V_ERR_* numbers). libcurl checks the host name itself once
// the chain has passed, before it stores the chain's result: then the result
// still holds the 1 it starts from (or 0, or OpenSSL's own name mismatch codes).
TlsProblem tls_problem_of(CURL* c, CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
      constexpr long kOk = 0, kNotStored = 1, kNotYetValid = 9, kExpired = 10, kHostMismatch = 62,
                     kIpMismatch = 64;
      if (verify == kOk || verify == kNotStored || verify == kHostMismatch || verify == kIpMismatch)
        return TlsProblem::WrongHost;
      if (verify == kNotYetValid || verify == kExpired) return TlsProblem::Expired;
      return TlsProblem::Untrusted;
    }
    case CURLE_SSL_ISSUER_ERROR:
      return TlsProblem::Untrusted;
    case CURLE_SSL_CONNECT_ERROR:
      return TlsProblem::Handshake;
    case CURLE_SSL_CACERT_BADFILE:
      return TlsProblem::CaFile;
    default:
      return TlsProblem::None;
  }
}

// libcurl's own certificate folder, where it has one.
QByteArray default_ca_path() {
  CURL* c = curl_easy_init();
  if (!c) return {};
  char* path = nullptr;
  curl_easy_getinfo(c, CURLINFO_CAPATH, &path);
  const QByteArray out = path ? QByteArray(path) : QByteArray();
  curl_easy_cleanup(c);
  return out;
}

// The system's bundle as libcurl would read it, with `extra` after it.
QByteArray default_bundle_with(const QByteArray& extra_path) {
  CURL* c = curl_easy_init();
  if (!c) return {};
  char* bundle = nullptr;
  curl_easy_getinfo(c, CURLINFO_CAINFO, &bundle);
  QByteArray out;
  if (bundle) {
    QFile system(QFile::decodeName(bundle));
    if (system.open(QIODevice::ReadOnly)) out = system.readAll() + "\n";
  }
  curl_easy_cleanup(c);
  QFile own(QFile::decodeName(extra_path));
  if (!own.open(QIODevice::ReadOnly)) return {};
  return out + own.readAll();
}

}  // namespace

bool is_service_address(const SettingsSnapshot& s, const QString& url) {
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty()) return false;
  if (!u.userInfo().isEmpty()) return false;
  const QString host = u.host();
  const int port = u.port(default_port(scheme));
  return same_authority(s.settings.service.site, host, port, scheme) ||
         same_authority(s.settings.service.download, host, port, scheme) ||
         matches_upload_template(s.settings.service.upload_host, host, port, scheme);
}

QByteArray service_text_bytes(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0xFF) return text.toUtf8();
  return text.toLatin1();
}

int socket_buffer_bytes(int index) {
  switch (index) {
    case 0:
      return 8192;
    case 1:
      return 32768;
    case 2:
      return 512000;
    case 3:
      return 1024000;
    default:
      return 0;
  }
}

struct HttpClient::Transfer {
  QByteArray body;
  QFile* file = nullptr;  // get_to_file writes here instead of `body`
  bool write_failed = false;
  qint64 max_bytes = 0;  // the reply's cap
  qint64 received = 0;
  bool too_large = false;
  curl_slist* headers = nullptr;
  curl_slist* proxy_headers = nullptr;
  curl_mime* mime = nullptr;
  ~Transfer() {
    curl_slist_free_all(headers);
    curl_slist_free_all(proxy_headers);
    curl_mime_free(mime);
  }
};

HttpClient::HttpClient(const SettingsSnapshot& s, const HttpLimits& limits)
    : settings_(s), limits_(limits) {
  global_init_once();
  referer_ = (service_origin(s.settings.service.site) + "/").toUtf8();
  if (!s.ca_file.isEmpty()) {
    ca_file_ = QFile::encodeName(s.ca_file);
    // A cafile given to libcurl replaces its bundle; its certificate folder
    // stays in force beside it, so the system's authorities are still
    // trusted. Where libcurl has no such folder, the bundle and the cafile
    // go in together.
    if (default_ca_path().isEmpty()) ca_blob_ = default_bundle_with(ca_file_);
  }
  if (s.settings.proxy.enabled) {
    long port = 0;
    if (!whole_number(s.settings.proxy.port.text(), &port))
      throw std::runtime_error("The proxy port \"" + s.settings.proxy.port.text().toStdString() +
                               "\" is not a whole number.");
    proxy_ = (s.settings.proxy.server.trimmed() + ":" + QString::number(port)).toUtf8();
    // Basic credentials as typed, in UTF-8. libcurl before 8.8 decodes
    // %XX even in its separate user and password options, so the header is
    // built here and handed over whole.
    if (s.settings.proxy.basic_auth &&
        (!s.settings.proxy.user.isEmpty() || !s.settings.proxy.password.isEmpty()))
      proxy_authorization_ =
          "Proxy-Authorization: Basic " +
          (s.settings.proxy.user.toUtf8() + ":" + s.settings.proxy.password.toUtf8()).toBase64();
  }
  send_buffer_ = socket_buffer_bytes(s.settings.upload.send_buffer);
  recv_buffer_ = socket_buffer_bytes(s.settings.upload.recv_buffer);
}

bool HttpClient::same_setup(const HttpClient& other) const {
  const auto& mine = settings_.settings.service;
  const auto& theirs = other.settings_.settings.service;
  return mine.site == theirs.site && mine.download == theirs.download &&
         mine.upload_host == theirs.upload_host && referer_ == other.referer_ &&
         ca_file_ == other.ca_file_ && ca_blob_ == other.ca_blob_ && proxy_ == other.proxy_ &&
         proxy_authorization_ == other.proxy_authorization_ &&
         send_buffer_ == other.send_buffer_ && recv_buffer_ == other.recv_buffer_;
}

HttpClient::~HttpClient() {
  if (curl_) curl_easy_cleanup(curl_);
  // The connections kept open for the next request live in the multi handle.
  if (multi_) curl_multi_cleanup(multi_);
}

bool HttpClient::make_handles() {
  // Made at the first request, on the thread that sends it: a client set up
  // on the window thread for a worker costs that thread no handles.
  if (curl_ && multi_) return true;
  if (!curl_) curl_ = curl_easy_init();
  if (!multi_) multi_ = curl_multi_init();
  return curl_ && multi_;
}

HttpResult HttpClient::no_handles() {
  HttpResult r;
  r.error = QStringLiteral("The HTTP client could not be created.");
  return r;
}

void HttpClient::limit_send_rate(qint64 kb_per_s) {
  max_rate_bytes_ = kb_per_s > 0 ? static_cast<long>(kb_per_s * 1000) : 0;
}

void HttpClient::prepare(Transfer& t, const QString& url) {
  CURL* c = curl_;
  // The handle is reused so the connection stays open between the requests
  // of one thread (keep-alive); every option is set again for each request.
  curl_easy_reset(c);
  const QByteArray u = url.toUtf8();
  curl_easy_setopt(c, CURLOPT_URL, u.constData());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Redirects are looked at one by one (get_following), never by libcurl.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits_.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_time_s);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VondrixUploader[v1,2]");
  curl_easy_setopt(c, CURLOPT_REFERER, referer_.constData());
  // libcurl's defaults, stated: an https:// peer proves who it is with a
  // certificate from a trusted authority that names the host asked for.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_blob_.isEmpty()) {
    curl_blob blob{const_cast<char*>(ca_blob_.constData()), static_cast<size_t>(ca_blob_.size()),
                   CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!ca_file_.isEmpty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_file_.constData());
  }

  t.headers = curl_slist_append(t.headers, "Accept: text/xml, */*");
  t.headers = curl_slist_append(t.headers, "Accept-Charset: iSO-8859-1,utf-8;q=0.7,*;q=0.7");
  t.headers = curl_slist_append(t.headers, "Accept-Language: de-de;q=0.5,en;q=0.3");
  t.headers = curl_slist_append(t.headers, "Connection: Keep-Alive");
  // The service answers the whole post at once; waiting for "100 Continue"
  // would only add a round trip.
  t.headers = curl_slist_append(t.headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);

  if (!proxy_.isEmpty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxy_.constData());
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!proxy_authorization_.isEmpty()) {
      // Only requests to the proxy carry it (also a tunnel's CONNECT), never
      // the ones a tunnel passes on to the host.
      t.proxy_headers = curl_slist_append(t.proxy_headers, proxy_authorization_.constData());
      curl_easy_setopt(c, CURLOPT_PROXYHEADER, t.proxy_headers);
      curl_easy_setopt(c, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    }
  } else {
    // No proxy from the environment either: the settings decide.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  }
  // The rate setting is about uploads: replies and downloads come at full speed.
  if (max_rate_bytes_ > 0)
    curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(max_rate_bytes_));
  // The buffer settings size the chunks the client writes and reads at a
  // time, as the settings page explains them ("the packet size of your
  // uploads"). They are not the kernel's socket buffers: squeezing those to
  // 32 KB would stall every loopback or jumbo-frame connection on delayed
  // acknowledgements. libcurl keeps an upload chunk between 16 KB and 2 MB.
  if (send_buffer_ > 0)
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(send_buffer_));
  if (recv_buffer_ > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(recv_buffer_));
  // Which of the client's sockets carries the request, for the bytes that
  // have left the machine (bytes_left_machine); each socket is also made to
  // end with a reset (socket_opened).
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &HttpClient::socket_opened);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &HttpClient::request_begins);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpClient::xferinfo);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpClient::write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  work_begun_ = false;
  last_sent_ = -1;
  request_socket_ = -1;
  reply_wait_ms_ = 0;
  body_sent_at_ = -1;
  reply_overdue_ = false;
  body_out_ = false;
  body_handed_ = false;
  posting_ = false;
  request_starts_ = 0;
  resend_refused_ = false;
  stall_limit_ms_ = 0;
  stalled_ = false;
}

int HttpClient::socket_opened(void* self, curl_socket_t socket, curlsocktype) {
  auto* me = static_cast<HttpClient*>(self);
  // Sockets that closed since stay in the list; request_begins() tells the
  // live one by its ends.
  me->sockets_.push_back(static_cast<qintptr>(socket));
  // An upload cut midway must not reach the service whole. An orderly close
  // would still deliver what the send buffers hold (megabytes of the
  // body), and the service would store a file whose links nobody gets;
  // with a reset the rest is dropped and the service sees a broken
  // request. A connection closes only after its reply is in (or when it is
  // given up), so nothing wanted is lost by this.
  reset_on_close(static_cast<qintptr>(socket));
  if (me->sockets_.size() > 8) me->sockets_.erase(me->sockets_.begin());
  return CURL_SOCKOPT_OK;
}

int HttpClient::request_begins(void* self, char* peer_ip, char* local_ip, int peer_port,
                               int local_port) {
  auto* me = static_cast<HttpClient*>(self);
  // A second start of the same upload is libcurl trying again on a new
  // connection after the kept one closed without a reply. The service may
  // have read the whole file: the run decides what to do, as for any
  // failed upload.
  if (++me->request_starts_ > 1 && me->posting_) {
    me->resend_refused_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  const QHostAddress peer(QString::fromLatin1(peer_ip)), local(QString::fromLatin1(local_ip));
  constexpr auto kSame = QHostAddress::ConvertV4MappedToIPv4;
  // The connection's four ends name it; a descriptor number alone may by
  // now belong to another socket.
  for (auto it = me->sockets_.rbegin(); it != me->sockets_.rend(); ++it) {
    SocketEnds ends;
    if (connected_socket_ends(*it, &ends) && ends.local_port == local_port &&
        ends.peer_port == peer_port && ends.peer.isEqual(peer, kSame) &&
        ends.local.isEqual(local, kSame)) {
      me->request_socket_ = *it;
      break;
    }
  }
  return CURL_PREREQFUNC_OK;
}

qint64 HttpClient::bytes_left_machine(qint64 written) const {
  if (request_socket_ < 0) return written;
  const qint64 unacknowledged = unacknowledged_socket_bytes(request_socket_);
  if (unacknowledged < 0) return written;
  // The bytes the peer has not acknowledged are the newest of the
  // connection, so they come off the end of the body written so far (all
  // of it while the request's head is not acknowledged). Never backwards.
  return qBound(qMin(last_sent_, written), written - unacknowledged, written);
}

int HttpClient::xferinfo(void* self, qint64, qint64 dlnow, qint64 ultotal, qint64 ulnow) {
  auto* me = static_cast<HttpClient*>(self);
  if (ultotal > 0 && !me->work_begun_) {
    me->work_begun_ = true;
    me->last_sent_ = 0;
    if (me->begin_work_) me->begin_work_(ultotal);
  }
  // Work counts the body bytes that have left the machine, not those handed
  // to the socket: its send buffer can take megabytes at once.
  qint64 sent = ulnow;
  if (me->work_begun_) {
    sent = ulnow > 0 ? me->bytes_left_machine(ulnow) : 0;
    if (sent != me->last_sent_) {
      me->last_sent_ = sent;
      if (me->work_) me->work_(sent);
    }
  }
  if (me->posting_ && ultotal > 0 && ulnow >= ultotal && !me->body_handed_) {
    me->body_handed_ = true;
    if (me->body_written_) me->body_written_();
  }
  // Whether the peer may have the whole body: all of it written, and none
  // of it still waiting in the socket for its first sending.
  if (me->work_begun_ && ultotal > 0 && ulnow >= ultotal && !me->body_out_)
    me->body_out_ = sent >= ultotal || unsent_socket_bytes(me->request_socket_) <= 0;
  const qint64 now = steady_ms();
  const bool body_acknowledged = ultotal > 0 && sent >= ultotal;
  // No byte moving either way for too long ends the request, while its
  // body goes out; once the peer has all of it, the reply wait applies.
  if (me->stall_limit_ms_ > 0 && !body_acknowledged) {
    if (sent != me->moved_sent_ || dlnow != me->moved_received_) {
      me->moved_sent_ = sent;
      me->moved_received_ = dlnow;
      me->moved_at_ = now;
    } else if (now - me->moved_at_ > me->stall_limit_ms_) {
      me->stalled_ = true;
      return 1;
    }
  }
  // Once the whole body is out, the reply has a limited time to come.
  if (me->reply_wait_ms_ > 0 && body_acknowledged) {
    if (me->body_sent_at_ < 0) {
      me->body_sent_at_ = now;
    } else if (now - me->body_sent_at_ > me->reply_wait_ms_) {
      me->reply_overdue_ = true;
      return 1;
    }
  }
  return (me->stop_ && me->stop_()) ? 1 : 0;
}

size_t HttpClient::write_body(char* data, size_t size, size_t n, void* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  const size_t bytes = size * n;
  t->received += static_cast<qint64>(bytes);
  if (t->max_bytes > 0 && t->received > t->max_bytes) {
    t->too_large = true;
    return 0;
  }
  if (t->file) {
    if (t->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
      t->write_failed = true;
      return 0;
    }
  } else {
    t->body.append(data, static_cast<qsizetype>(bytes));
  }
  return bytes;
}

// What curl_easy_perform does, but the progress function (xferinfo) runs
// at least every 100 ms rather than once a second while nothing moves: once
// the body is all in the send buffer, that is the only way the bytes leaving
// it are seen, and an abort closes the connection within that time.
CURLcode HttpClient::run_transfer(QString* multi_error) {
  constexpr int kProgressIntervalMs = 100;
  CURLMcode mc = curl_multi_add_handle(multi_, curl_);
  if (mc != CURLM_OK) {
    *multi_error = QString::fromUtf8(curl_multi_strerror(mc));
    return CURLE_FAILED_INIT;
  }
  int running = 0;
  mc = curl_multi_perform(multi_, &running);
  while (mc == CURLM_OK && running > 0) {
    mc = curl_multi_poll(multi_, nullptr, 0, kProgressIntervalMs, nullptr);
    if (mc == CURLM_OK) mc = curl_multi_perform(multi_, &running);
  }
  CURLcode result = CURLE_FAILED_INIT;
  if (mc != CURLM_OK) *multi_error = QString::fromUtf8(curl_multi_strerror(mc));
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &left))
    if (m->msg == CURLMSG_DONE && m->easy_handle == curl_) result = m->data.result;
  curl_multi_remove_handle(multi_, curl_);
  return result;
}

HttpResult HttpClient::perform(Transfer& t) {
  HttpResult r;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
  QString multi_error;
  const CURLcode rc = run_transfer(&multi_error);
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  r.body = std::move(t.body);
  if (rc != CURLE_OK) {
    r.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    r.body_may_have_arrived = body_out_;
    // libcurl refuses a header line above its 100 KB limit as if memory ran out.
    if (rc == CURLE_OUT_OF_MEMORY && !errbuf[0])
      r.error = QStringLiteral("The reply has a header line longer than 100 KB.");
    r.tls = tls_problem_of(curl_, rc);
    if (!multi_error.isEmpty()) r.error = multi_error;
    if (t.write_failed) r.error = "Could not write the downloaded file.";
    if (t.too_large) r.error = QString("The reply is larger than %1 bytes.").arg(t.max_bytes);
    if (reply_overdue_)
      r.error = QString("No reply within %1 s after the file was sent.")
                    .arg(static_cast<double>(reply_wait_ms_) / 1000);
    if (resend_refused_) r.error = QStringLiteral("The connection closed before the service answered.");
    if (stalled_)
      r.error = QString("Nothing moved for %1 s.").arg(static_cast<double>(stall_limit_ms_) / 1000);
    return r;
  }
  if (r.status >= 300 && r.status < 400) {
    r.error = "HTTP " + QString::number(r.status) + " (redirect not followed)";
    return r;
  }
  if (r.status >= 400) {
    r.error = "HTTP " + QString::number(r.status);
    curl_header* retry_after = nullptr;
    if (curl_easy_header(curl_, "Retry-After", 0, CURLH_HEADER, -1, &retry_after) == CURLHE_OK &&
        retry_after)
      r.retry_after = QString::fromLatin1(retry_after->value);
    return r;
  }
  r.ok = true;
  return r;
}

HttpResult HttpClient::get_following(const QString& url, QFile* file) {
  if (!make_handles()) return no_handles();
  // One deadline for the whole chain of redirects.
  const qint64 limit_ms = file ? limits_.download_timeout_ms : limits_.query_timeout_ms;
  const qint64 deadline = steady_ms() + limit_ms;
  QString current = url;
  for (int hop = 0;; ++hop) {
    Transfer t;
    t.file = file;
    t.max_bytes = file ? limits_.download_bytes : limits_.query_reply_bytes;
    if (file) {
      file->resize(0);
      file->seek(0);
    }
    prepare(t, current);
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    if (limit_ms > 0)
      curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(qMax<qint64>(1, deadline - steady_ms())));
    HttpResult r = perform(t);
    if (!is_redirect(r.status)) return r;
    char* location = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &location);
    const QString next = location ? QString::fromUtf8(location) : QString();
    if (next.isEmpty()) return r;
    if (hop >= limits_.max_redirects) {
      r.error = QString("More than %1 redirects.").arg(limits_.max_redirects);
      return r;
    }
    // What went encrypted must not go on in the clear.
    if (QUrl(current).scheme().compare("https", Qt::CaseInsensitive) == 0 &&
        QUrl(next).scheme().compare("https", Qt::CaseInsensitive) != 0) {
      r.error =
          "Redirect from a secure address to the unencrypted " + QUrl(next).host() + " refused.";
      r.tls = TlsProblem::Downgrade;
      return r;
    }
    // The address carries the query (for an account check the password):
    // it goes to the service's own hosts only.
    if (!is_service_address(settings_, next)) {
      r.error = "Redirect to " + QUrl(next).host() + " refused: not a host of the service.";
      return r;
    }
    if (limit_ms > 0 && steady_ms() >= deadline) {
      r.error = "Timeout after redirects.";
      return r;
    }
    current = next;
  }
}

HttpResult HttpClient::get(const QString& url) { return get_following(url, nullptr); }

HttpResult HttpClient::get_to_file(const QString& url, const QString& path) {
  QFile file(path);
  QString why;
  // Written only as a regular file: a pipe put in its place would hold the
  // download up.
  const FileUse use = open_regular_file(file, QIODevice::WriteOnly | QIODevice::Truncate, &why);
  if (use != FileUse::Usable) {
    HttpResult r;
    r.error = "Could not write " + path + ": " + file_use_reason(use, 0, why);
    return r;
  }
  HttpResult r = get_following(url, &file);
  file.close();
  if (!r.ok) QFile::remove(path);  // the file was opened by its descriptor
  return r;
}

HttpResult HttpClient::post_form(const QString& url, const std::vector<FormPart>& parts) {
  if (!make_handles()) return no_handles();
  Transfer t;
  t.max_bytes = limits_.upload_reply_bytes;
  prepare(t, url);
  posting_ = true;
  reply_wait_ms_ = limits_.reply_wait_ms;
  // libcurl's own check counts the bytes handed to the socket, which a
  // large send buffer takes long before the peer gets them: a slow line
  // would look stalled while the buffer drains. The post checks the bytes
  // that left the machine instead (xferinfo).
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 0L);
  stall_limit_ms_ = limits_.low_speed_time_s * 1000;
  moved_sent_ = moved_received_ = -1;
  moved_at_ = steady_ms();
  t.mime = curl_mime_init(curl_);
  for (const FormPart& p : parts) {
    curl_mimepart* part = curl_mime_addpart(t.mime);
    curl_mime_name(part, p.name.toUtf8().constData());
    if (p.is_file()) {
      // curl opens the file when the part is sent and reads it in pieces.
      if (curl_mime_filedata(part, QFile::encodeName(p.file_path).constData()) != CURLE_OK) {
        HttpResult r;
        r.error = "Could not open " + p.file_path;
        return r;
      }
      curl_mime_filename(part, p.file_name.toUtf8().constData());
      if (!p.content_type.isEmpty()) curl_mime_type(part, p.content_type.toUtf8().constData());
    } else {
      const QByteArray v = service_text_bytes(p.value);
      curl_mime_data(part, v.constData(), static_cast<size_t>(v.size()));
    }
  }
  curl_easy_setopt(curl_, CURLOPT_MIMEPOST, t.mime);
  return perform(t);
}
