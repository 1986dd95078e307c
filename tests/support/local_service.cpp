/*
 * Runs the vondrix-service program as a child process for tests and talks to it with a small
 * blocking HTTP client that connects to loopback addresses only. A start launches the binary on a
 * free or fixed port and learns the real port from the first line of its standard output, and the
 * URLs and the settings helpers build on that port. The control calls go through the same client
 * and turn a bad answer into a test failure. Standard error is gathered across runs in one buffer,
 * which stop() searches for sanitizer reports. TLS files must be set before a start, since
 * launching reads them.
 */
#include "support/local_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include "settings/settings.h"

namespace vx::test {

namespace {

// QProcess and QTcpSocket want an application object; unit tests run under
// gtest_main without one.
void ensure_app() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are
  // static like the application itself.
  static int argc = 1;
  static char name[] = "vx-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Only loopback: 127.0.0.0/8, ::1, localhost and *.localhost.
QString loopback_address(const QString& host) {
  const QString h = host.toLower();
  if (h == "localhost" || h.endsWith(".localhost")) return "127.0.0.1";
  QHostAddress a;
  if (a.setAddress(h) && a.isLoopback()) return a.toString();
  return {};
}

// Walks size line, data, size line until a chunk of size 0: "5\r\nhello\r\n0\r\n\r\n" gives
// "hello". False means the input ended or a size was unreadable before that last chunk; `out` then
// holds the chunks read so far.
bool decode_chunked(const QByteArray& in, QByteArray& out) {
  qsizetype pos = 0;
  while (true) {
    const qsizetype eol = in.indexOf("\r\n", pos);
    if (eol < 0) return false;
    bool ok = false;
    // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=1" is 26 bytes.
    const qsizetype size = in.mid(pos, eol - pos).split(';').first().trimmed().toLongLong(&ok, 16);
    if (!ok) return false;
    pos = eol + 2;
    if (size == 0) return true;
    if (pos + size > in.size()) return false;
    out += in.mid(pos, size);
    // Skips the data and the line end behind it. If the input stops there, the next search finds
    // no line end and the body counts as truncated.
    pos += size + 2;
  }
}

}  // namespace

// The first match wins. A missing header and one with an empty value both give empty bytes.
QByteArray HttpReply::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// Sends one request and reads until the peer closes or the time is up. Failures are told in
// `error`; `status` is filled in only at the very end, once the body has passed its length checks.
HttpReply http_request(const QByteArray& method, const QString& url_text, const QByteArray& body,
                       const HeaderList& headers, int timeout_ms) {
  ensure_app();
  HttpReply reply;
  // One clock covers connecting, sending and reading, so a slow connect leaves less time for the
  // answer.
  QElapsedTimer clock;
  clock.start();
  const QUrl url(url_text);
  if (url.scheme() != "http") {
    reply.error = "only http URLs: " + url_text;
    return reply;
  }
  // Only the connection uses this address. The Host header further down keeps the name from the
  // URL, so the service still sees which host was asked for.
  const QString address = loopback_address(url.host());
  if (address.isEmpty()) {
    reply.error = "refusing a non-loopback host: " + url.host();
    return reply;
  }
  const int port = url.port(80);

  QTcpSocket sock;
  sock.connectToHost(address, static_cast<quint16>(port));
  if (!sock.waitForConnected(timeout_ms)) {
    reply.error = "connect: " + sock.errorString();
    return reply;
  }
  QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
  QByteArray head = method + " " + target + " HTTP/1.1\r\n";
  bool has_host = false, has_length = false;
  for (const auto& [k, v] : headers) {
    // The end of the reply is found by the connection closing, so the caller's own Connection
    // header is dropped in favour of "close". Its Host or Content-Length replaces the computed
    // one, even with a wrong value.
    if (k.compare("Connection", Qt::CaseInsensitive) == 0) continue;
    has_host |= k.compare("Host", Qt::CaseInsensitive) == 0;
    has_length |= k.compare("Content-Length", Qt::CaseInsensitive) == 0;
    head += k + ": " + v + "\r\n";
  }
  if (!has_host) head += "Host: " + url.host().toUtf8() + ":" + QByteArray::number(port) + "\r\n";
  // A POST states its length even when the body is empty; other methods do so only with a body.
  if (!has_length && (!body.isEmpty() || method == "POST"))
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";

  // Written in pieces: the service may answer (or hang up) before the end.
  const QByteArray all = head + body;
  qsizetype sent = 0;
  // Pieces are at most 65536 bytes: 150000 bytes go out as 65536, 65536 and 18928. Leaving the
  // loop early is no error, because an answer may already be waiting to be read.
  while (sent < all.size() && sock.state() == QAbstractSocket::ConnectedState) {
    const qint64 n =
        sock.write(all.constData() + sent, std::min<qsizetype>(all.size() - sent, 1 << 16));
    if (n < 0) break;
    sent += n;
    // Short waits let the loop notice a closed connection or the deadline while data is still
    // queued.
    while (sock.bytesToWrite() > 0 && sock.state() == QAbstractSocket::ConnectedState &&
           clock.elapsed() < timeout_ms)
      sock.waitForBytesWritten(100);
    if (clock.elapsed() >= timeout_ms) break;
  }
  QByteArray raw;
  while (clock.elapsed() < timeout_ms) {
    raw += sock.readAll();
    if (sock.state() != QAbstractSocket::ConnectedState) break;
    sock.waitForReadyRead(50);
  }
  // Picks up bytes that arrived between the last read and the moment the close was noticed.
  raw += sock.readAll();
  reply.elapsed_ms = clock.elapsed();

  const qsizetype end = raw.indexOf("\r\n\r\n");
  if (end < 0) {
    reply.error = raw.isEmpty() ? "no answer (" + sock.errorString() + ")" : "incomplete answer";
    return reply;
  }
  // Splitting at the line feed leaves a carriage return on each line, which the trimming below
  // removes.
  const QList<QByteArray> lines = raw.left(end).split('\n');
  const QList<QByteArray> status_line = lines.first().trimmed().split(' ');
  if (status_line.size() < 2 || !status_line[0].startsWith("HTTP/1.")) {
    reply.error = "bad status line";
    return reply;
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Lines without a colon, or with nothing before it, are skipped.
    if (colon > 0)
      reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
  }
  QByteArray content = raw.mid(end + 4);
  // Chunked coding goes before Content-Length. With neither header, the body is all that arrived
  // before the close or the deadline.
  if (reply.header("Transfer-Encoding").toLower() == "chunked") {
    QByteArray decoded;
    if (!decode_chunked(content, decoded)) {
      reply.error = "truncated chunked body";
      return reply;
    }
    content = decoded;
  } else if (!reply.header("Content-Length").isEmpty()) {
    const qint64 length = reply.header("Content-Length").toLongLong();
    // A short body is still handed back beside the error, unlike a broken chunked one. Bytes
    // beyond the stated length are cut off.
    if (content.size() < length) {
      reply.error = "truncated body";
      reply.body = content;
      return reply;
    }
    content.truncate(length);
  }
  reply.status = status_line[1].toInt();
  reply.reason = status_line.mid(2).join(' ');
  reply.body = content;
  return reply;
}

// Errors are not visible here: a failed connection looks like an empty body.
QByteArray http_get(const QString& url) { return http_request("GET", url).body; }

// Names and values go in as they are, so the boundary must not occur in a value and names must not
// hold quotes.
QByteArray multipart_body(const QList<FormPart>& parts, const QByteArray& boundary) {
  QByteArray out;
  for (const auto& p : parts) {
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.filename.isEmpty()) {
      out += "; filename=\"" + p.filename + "\"\r\nContent-Type: " +
             (p.content_type.isEmpty() ? QByteArray("application/octet-stream") : p.content_type);
    }
    // The line end after the value belongs to the next boundary, not to the value.
    out += "\r\n\r\n" + p.value + "\r\n";
  }
  return out + "--" + boundary + "--\r\n";
}

// VX_BIN_DIR goes first; if it holds no executable service, the bin folder beside the test
// program's own folder is tried. Empty when neither has one.
QString service_binary() {
  const QByteArray env = qgetenv("VX_BIN_DIR");
  if (!env.isEmpty()) {
    const QString p = QString::fromLocal8Bit(env) + "/vondrix-service";
    if (QFileInfo(p).isExecutable()) return p;
  }
  const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
  const QString p = QFileInfo(self).dir().absoluteFilePath("../bin/vondrix-service");
  if (QFileInfo(p).isExecutable()) return QFileInfo(p).canonicalFilePath();
  return {};
}

LocalService::LocalService(const QString& config_ini_text, bool control)
    : config_text_(config_ini_text), control_(control) {
  ensure_app();
}

// Stopping here also gives tests that never call stop() the sanitizer check.
LocalService::~LocalService() {
  if (running()) stop();
}

QString LocalService::root() const { return dir_.filePath("root"); }
QString LocalService::config_path() const { return dir_.filePath("service.ini"); }
QString LocalService::base_url() const { return "http://127.0.0.1:" + QString::number(port_); }
QString LocalService::tls_base_url() const {
  return "https://127.0.0.1:" + QString::number(tls_port_);
}

void LocalService::set_tls(const QString& cert_file, const QString& key_file) {
  tls_cert_ = cert_file;
  tls_key_ = key_file;
}

// Differs from the plain variant in naming the https scheme and using the TLS port. Call it after
// a successful start, when the port is known.
void point_program_at_tls(Settings& settings, const LocalService& service) {
  const QString port = QString::number(service.tls_port());
  settings.service.site = "https://127.0.0.1:" + port;
  settings.service.download = settings.service.site;
  settings.service.upload_host = "https://up{server}{carrier}.vx.localhost:" + port;
}

void point_program_at(Settings& settings, const LocalService& service) {
  const QString port = QString::number(service.port());
  settings.service.site = "127.0.0.1:" + port;
  settings.service.download = settings.service.site;
  settings.service.upload_host = "up{server}{carrier}.localhost:" + port;
}
qint64 LocalService::pid() const { return proc_ ? proc_->processId() : 0; }
bool LocalService::running() const { return proc_ && proc_->state() != QProcess::NotRunning; }

QByteArray LocalService::stderr_output() {
  // Reading drains the process's buffer, so the text is appended to what was read before and
  // survives a restart.
  if (proc_) stderr_ += proc_->readAllStandardError();
  return stderr_;
}

// Port 0 lets the system choose a free one.
bool LocalService::start(int timeout_ms) { return launch(0, timeout_ms, true); }

// Keeps the first start's port, so URLs and settings already handed out stay valid. Failed tries
// are silent until the time is up, then reported once.
bool LocalService::start_again(int timeout_ms) {
  if (port_ == 0) {
    ADD_FAILURE() << "start_again before a first start";
    return false;
  }
  if (running()) stop();
  QElapsedTimer clock;
  clock.start();
  // A killed service's port can stay taken for a moment.
  while (!launch(port_, timeout_ms, false)) {
    // Checked only after a failed launch, so there is at least one try, and the last one can run
    // past the limit.
    if (clock.elapsed() > timeout_ms) {
      ADD_FAILURE() << "vondrix-service did not start again on port " << port_
                    << ", stderr: " << stderr_output().toStdString();
      return false;
    }
    QThread::msleep(200);
  }
  return true;
}

void LocalService::kill_now() {
  if (!running()) return;
  ::kill(static_cast<pid_t>(proc_->processId()), SIGKILL);
  // Waiting makes the process state final, so running() is false afterwards and a new start can
  // follow.
  proc_->waitForFinished(10000);
  stderr_output();
}

// Port 0 means a first start, any other value a restart that must get exactly that port. The root
// folder is the same each time, so files stored by an earlier run are still there.
bool LocalService::launch(quint16 port, int timeout_ms, bool report_failure) {
  const QString bin = service_binary();
  if (bin.isEmpty()) {
    ADD_FAILURE() << "vondrix-service not found (set VX_BIN_DIR)";
    return false;
  }
  if (!dir_.isValid()) {
    ADD_FAILURE() << "no temporary folder for the service";
    return false;
  }
  QStringList args{"--listen", QString("127.0.0.1:%1").arg(port), "--root", root()};
  if (!config_text_.isEmpty()) {
    QFile f(config_path());
    if (!f.open(QIODevice::WriteOnly) || f.write(config_text_.toUtf8()) < 0) {
      ADD_FAILURE() << "cannot write " << config_path().toStdString();
      return false;
    }
    args << "--config" << config_path();
  }
  if (control_) args << "--control";
  if (!tls_cert_.isEmpty())
    args << "--tls-cert" << tls_cert_ << "--tls-key" << tls_key_ << "--tls-listen"
         << QString("127.0.0.1:%1").arg(port == 0 ? 0 : tls_port_);
  if (proc_) stderr_output();  // what an earlier run said stays readable
  proc_ = std::make_unique<QProcess>();
  proc_->setProgram(bin);
  proc_->setArguments(args);
  proc_->start();
  if (!proc_->waitForStarted(timeout_ms)) {
    ADD_FAILURE() << "vondrix-service did not start: " << proc_->errorString().toStdString();
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  // Ends at the first whole line, when the process exits, or at the deadline; the parsing below
  // sorts out which.
  while (!proc_->canReadLine() && proc_->state() == QProcess::Running &&
         clock.elapsed() < timeout_ms)
    proc_->waitForReadyRead(100);
  const QByteArray line = proc_->readLine().trimmed();
  const QByteArray prefix = "listening on 127.0.0.1:";
  bool ok = false;
  const uint p = line.startsWith(prefix) ? line.mid(prefix.size()).toUInt(&ok) : 0;
  // Without the prefix `ok` stays false, so a stray first line fails like a missing one.
  if (!ok || p == 0 || p > 65535 || (port != 0 && p != port)) {
    if (report_failure)
      ADD_FAILURE() << "vondrix-service gave no port within " << timeout_ms << " ms; first line '"
                    << line.toStdString() << "', stderr: " << stderr_output().toStdString();
    stop(2000);
    return false;
  }
  port_ = static_cast<quint16>(p);
  if (tls_cert_.isEmpty()) return true;
  // The TLS line must come second, and waiting for it uses what is left of the same time limit.
  while (!proc_->canReadLine() && proc_->state() == QProcess::Running &&
         clock.elapsed() < timeout_ms)
    proc_->waitForReadyRead(100);
  const QByteArray tls_line = proc_->readLine().trimmed();
  const QByteArray tls_prefix = "listening with tls on 127.0.0.1:";
  const uint t = tls_line.startsWith(tls_prefix) ? tls_line.mid(tls_prefix.size()).toUInt(&ok) : 0;
  // `ok` may still be true from the first port; a line without the prefix is caught by `t` being
  // 0.
  if (!ok || t == 0 || t > 65535) {
    if (report_failure)
      ADD_FAILURE() << "vondrix-service gave no TLS port; line '" << tls_line.toStdString()
                    << "', stderr: " << stderr_output().toStdString();
    stop(2000);
    return false;
  }
  tls_port_ = static_cast<quint16>(t);
  return true;
}

// Returns the exit code, or -1 if never started, ended by a signal or killed for being too slow. A
// process that has already exited can still be asked for its code.
int LocalService::stop(int timeout_ms) {
  if (!proc_) return -1;
  if (proc_->state() != QProcess::NotRunning) {
    ::kill(static_cast<pid_t>(proc_->processId()), SIGTERM);
    if (!proc_->waitForFinished(timeout_ms)) {
      proc_->kill();
      proc_->waitForFinished(5000);
      stderr_output();
      return -1;
    }
  }
  stderr_output();
  // The buffer covers all runs so far, so a report from an earlier run fails the test here too.
  const QByteArray err = stderr_;
  if (err.contains("ERROR: AddressSanitizer") || err.contains("runtime error:"))
    ADD_FAILURE() << "vondrix-service sanitizer report:\n" << err.toStdString();
  return proc_->exitStatus() == QProcess::NormalExit ? proc_->exitCode() : -1;
}

void LocalService::fault(const QString& call, const QString& mode, const QString& params,
                         int count) {
  QString url = base_url() + "/_control/fault?call=" + call + "&mode=" + mode +
                "&count=" + QString::number(count);
  // `params` is added as it stands: ready-made "name=value" pairs joined by "&", already encoded
  // for a URL.
  if (!params.isEmpty()) url += "&" + params;
  const HttpReply r = http_request("POST", url);
  if (r.status != 200)
    ADD_FAILURE() << "fault " << url.toStdString() << ": " << r.status << " "
                  << r.body.toStdString() << r.error.toStdString();
}

void LocalService::name_server(const QString& number, bool count_up) {
  const QString url = base_url() + "/_control/server?number=" + number +
                      (count_up ? QStringLiteral("&count_up=1") : QString());
  const HttpReply r = http_request("POST", url);
  if (r.status != 200)
    ADD_FAILURE() << "server " << url.toStdString() << ": " << r.status << " "
                  << r.body.toStdString() << r.error.toStdString();
}

QJsonArray LocalService::requests() {
  const HttpReply r = http_request("GET", base_url() + "/_control/requests");
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
  // An empty list alone does not prove that nothing was requested, but a failed query also marks
  // the test as failed.
  if (r.status != 200 || !doc.isArray()) {
    ADD_FAILURE() << "requests: " << r.status << " " << err.errorString().toStdString();
    return {};
  }
  return doc.array();
}

void LocalService::reset() {
  const HttpReply r = http_request("POST", base_url() + "/_control/reset");
  if (r.status != 200) ADD_FAILURE() << "reset: " << r.status << r.error.toStdString();
}

QStringList LocalService::stored_files() const {
  QStringList out;
  QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root()).relativeFilePath(it.next());
  // Folder order is not fixed, so sorting lets tests compare the list directly.
  out.sort();
  return out;
}

}  // namespace vx::test
