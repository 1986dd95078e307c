#pragma once
// Small helpers shared by the reference service tests.

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "support/local_service.h"

namespace vx::test {

// The headers the uploader sends on every request.
inline HeaderList program_headers(quint16 port) {
  return {{"Referer", "http://127.0.0.1:" + QByteArray::number(port) + "/"},
          {"Accept", "text/xml, */*"},
          {"Accept-Charset", "iSO-8859-1,utf-8;q=0.7,*;q=0.7"},
          {"Accept-Language", "de-de;q=0.5,en;q=0.3"},
          {"User-Agent", "VondrixUploader[v1,2]"}};
}

// The program's password encoding: A-Z a-z * @ . _ - kept, blank -> '+',
// every other byte -> %XX.
inline QByteArray program_encode(const QByteArray& in) {
  QByteArray out;
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '*' || c == '@' || c == '.' ||
        c == '_' || c == '-')
      out += c;
    else if (c == ' ')
      out += '+';
    else
      out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
  }
  return out;
}

inline QByteArray test_bytes(qsizetype n, quint32 seed = 7) {
  QRandomGenerator gen(seed);
  QByteArray out(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(gen.generate() & 0xff);
  return out;
}

// Writes `program` as update.exe into `dir` and returns the config line that
// makes the service serve it.
inline QString update_file_config(const QTemporaryDir& dir, const QByteArray& program) {
  QFile f(dir.filePath("update.exe"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_EQ(f.write(program), program.size());
  f.close();
  return "[service]\nupdate_file=" + f.fileName() + "\n";
}

inline FormPart file_part(const QByteArray& name, const QByteArray& data) {
  return {"filecontent", data, name, "multipart/form-data"};
}

inline HttpReply upload(const LocalService& svc, const QList<FormPart>& parts,
                        const QByteArray& host = {}, int timeout_ms = 30000) {
  const QByteArray boundary = "----vx" + QByteArray::number(QRandomGenerator::global()->generate());
  HeaderList headers = program_headers(svc.port());
  headers += {"Content-Type", "multipart/form-data; boundary=" + boundary};
  if (!host.isEmpty()) headers += {"Host", host};
  return http_request("POST", svc.base_url() + "/cgi-bin/upload.cgi",
                      multipart_body(parts, boundary), headers, timeout_ms);
}

}  // namespace vx::test
