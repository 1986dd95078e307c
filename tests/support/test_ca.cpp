/*
 * Runs the openssl tool as a child process to make a throwaway authority and sign server
 * certificates with it. The constructor writes ca.key and ca.pem, and issue() signs with that
 * pair, so it needs a constructor that succeeded. All files lie in the object's temporary folder
 * and go with it, so returned paths are good only while the TestCa lives.
 */
#include "support/test_ca.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QProcess>

namespace vx::test {

TestCa::TestCa(const QString& name) {
  if (!dir_.isValid()) {
    ADD_FAILURE() << "no temporary folder for the test CA";
    return;
  }
  valid_ = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", dir_.filePath("ca.key"), "-out", ca_file(), "-days", "2",
                    "-subj", "/CN=" + name});
}

bool TestCa::openssl(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("openssl", args);
  // waitForFinished is also false when the program could not be started, so a missing openssl
  // fails here too.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << "openssl " << args.join(' ').toStdString()
                  << " failed: " << p.errorString().toStdString() << "\n"
                  << p.readAll().toStdString();
    return false;
  }
  return true;
}

CertFiles TestCa::issue(const QString& file_stem, const QStringList& names, int days) {
  CertFiles out{dir_.filePath(file_stem + ".pem"), dir_.filePath(file_stem + ".key")};
  const QString csr = dir_.filePath(file_stem + ".csr");
  const QString ext = dir_.filePath(file_stem + ".ext");
  QStringList alt;
  for (const QString& n : names) alt << (QHostAddress(n).isNull() ? "DNS:" : "IP:") + n;
  QFile f(ext);
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(("subjectAltName=" + alt.join(',') + "\n").toUtf8()) < 0) {
    ADD_FAILURE() << "cannot write " << ext.toStdString();
    return out;
  }
  // Closing flushes the buffered line, which another process is about to read.
  f.close();
  const bool ok = openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                           "-keyout", out.key, "-out", csr, "-subj", "/CN=" + names.value(0)}) &&
                  openssl({"x509", "-req", "-in", csr, "-CA", ca_file(), "-CAkey",
                           dir_.filePath("ca.key"), "-CAcreateserial", "-days",
                           QString::number(days), "-extfile", ext, "-out", out.cert});
  if (!ok) return {};
  return out;
}

QStringList local_service_names() { return {"127.0.0.1", "localhost", "*.vx.localhost"}; }

}  // namespace vx::test
