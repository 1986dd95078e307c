#pragma once
// Certificates for TLS tests, made with the openssl tool in a temporary
// folder: a certificate authority of the test's own and server
// certificates it signs (or another authority signs), for chosen names.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vx::test {

// A certificate and its key, as PEM files.
struct CertFiles {
  QString cert, key;
};

class TestCa {
 public:
  // Makes the authority (a key and a self-signed certificate); `name` is
  // its common name. Records a test failure when openssl fails.
  explicit TestCa(const QString& name = "Vondrix Test CA");

  bool valid() const { return valid_; }
  QString ca_file() const { return dir_.filePath("ca.pem"); }

  // A server certificate signed by this authority for `names` (DNS names
  // or IPv4 addresses). `days` below 0 makes one that has already expired.
  CertFiles issue(const QString& file_stem, const QStringList& names, int days = 2);

 private:
  bool openssl(const QStringList& args);
  QTemporaryDir dir_;
  bool valid_ = false;
};

// The names a local service answers to: 127.0.0.1, localhost and the
// upload hosts of point_program_at_tls (*.vx.localhost).
QStringList local_service_names();

}  // namespace vx::test
