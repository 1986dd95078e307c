#pragma once
// Test fixture around the local reference service (tools/service): starts
// vondrix-service on a free loopback port with a temporary root, scripts
// faults and reads back what requests carried, and stops it again.
//
// The binary is taken from $VX_BIN_DIR/vondrix-service, else from
// ../bin/vondrix-service next to the running test program.

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

struct Settings;

namespace vx::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
  int status = 0;  // 0: no HTTP answer (refused, closed, timed out)
  QByteArray reason;
  HeaderList headers;
  QByteArray body;
  QString error;  // why status is 0
  qint64 elapsed_ms = 0;

  QByteArray header(const QByteArray& name) const;  // first match, any case
};

// One blocking HTTP/1.1 request with "Connection: close". Only loopback hosts
// are contacted: 127.x.x.x, localhost and *.localhost (sent to 127.0.0.1 with
// the name in the Host header). Anything else fails without a connection.
HttpReply http_request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                       const HeaderList& headers = {}, int timeout_ms = 30000);
QByteArray http_get(const QString& url);

// Body of a multipart/form-data request, parts in the given order.
struct FormPart {
  FormPart(QByteArray n, QByteArray v, QByteArray file = {}, QByteArray type = {})
      : name(std::move(n)),
        value(std::move(v)),
        filename(std::move(file)),
        content_type(std::move(type)) {}
  QByteArray name;
  QByteArray value;
  QByteArray filename;      // non-empty: a file part
  QByteArray content_type;  // file parts only
};
QByteArray multipart_body(const QList<FormPart>& parts, const QByteArray& boundary);

class LocalService {
 public:
  explicit LocalService(const QString& config_ini_text = {}, bool control = true);
  ~LocalService();  // SIGTERM to the child, then waits (kills after 10 s)
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // Starts the service; on failure it records a test failure and returns false.
  bool start(int timeout_ms = 15000);
  // SIGTERM and wait; returns the exit code, or -1 if it had to be killed.
  int stop(int timeout_ms = 10000);
  // SIGKILL and wait: the service ends as a crash ends it, mid-request.
  void kill_now();
  // After a stop or a kill: a new service on the same port, root and
  // configuration (faults and the request record start empty). The port
  // may take a moment to come free; this retries for `timeout_ms`.
  bool start_again(int timeout_ms = 15000);
  bool running() const;

  // Before start(): the service serves HTTPS too, with this certificate
  // (PEM chain) and key, on a port of its own.
  void set_tls(const QString& cert_file, const QString& key_file);

  quint16 port() const { return port_; }
  quint16 tls_port() const { return tls_port_; }  // 0 without set_tls
  QString root() const;                           // the service's --root
  QString base_url() const;                       // "http://127.0.0.1:PORT"
  QString tls_base_url() const;                   // "https://127.0.0.1:TLS_PORT"
  QString config_path() const;
  qint64 pid() const;
  QByteArray stderr_output();  // what the service wrote to stderr so far

  // POST /_control/fault?call=..&mode=..&count=..[&params], e.g.
  // fault("upload", "drop", "after=65536"). Records a failure unless 200.
  void fault(const QString& call, const QString& mode, const QString& params = {}, int count = 1);
  // POST /_control/server: the server information names upload server
  // `number` from now on; with `count_up` each answer the next number.
  void name_server(const QString& number, bool count_up = false);
  QJsonArray requests();  // GET /_control/requests
  void reset();           // POST /_control/reset

  // Regular files anywhere below root(), relative paths, sorted.
  QStringList stored_files() const;

 private:
  bool launch(quint16 port, int timeout_ms, bool report_failure);

  QString config_text_;
  bool control_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> proc_;
  quint16 port_ = 0;
  QString tls_cert_, tls_key_;
  quint16 tls_port_ = 0;
  QByteArray stderr_;
};

// Path of the vondrix-service binary (see above); empty if not found.
QString service_binary();

// Points `settings` at `service`: the site and the download host are
// 127.0.0.1:PORT, the upload host template up{server}{carrier}.localhost:PORT
// (every upload host name is loopback, and the port is the service's).
void point_program_at(Settings& settings, const LocalService& service);
// The same over HTTPS: site and download host https://127.0.0.1:TLS_PORT, the
// upload host template https://up{server}{carrier}.vx.localhost:TLS_PORT.
void point_program_at_tls(Settings& settings, const LocalService& service);

}  // namespace vx::test
