// Far from the service every new connection costs round trips (and over
// https a handshake): a run's files go over the connections its first file
// opened. The delay proxy in front of the service counts them.

#include "command_fixture.h"
#include "settings/settings.h"
#include "support/delay_proxy.h"
#include "support/test_ca.h"

using namespace vx::test;

namespace {

struct Link {
  const char* name;
  bool tls;
};

class ConnectionReuse : public UploadCommandTest, public ::testing::WithParamInterface<Link> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(files.isValid());
    if (GetParam().tls) {
      ASSERT_TRUE(ca.valid());
      const CertFiles cert = ca.issue("service", local_service_names());
      service.set_tls(cert.cert, cert.key);
    }
    ASSERT_TRUE(service.start());
  }
  TestCa ca;
};

TEST_P(ConnectionReuse, EveryFileOfARunGoesOverTheSameTwoConnections) {
  const bool tls = GetParam().tls;
  DelayProxy proxy(tls ? service.tls_port() : service.port(), 2);
  ASSERT_NE(proxy.port(), 0);
  const QByteArray port = QByteArray::number(proxy.port());
  const QByteArray scheme = tls ? "https://" : "";
  const QByteArray upload_domain = tls ? ".vx.localhost:" : ".localhost:";
  QByteArray ini = "[service]\r\nsite=" + scheme + "127.0.0.1:" + port + "\r\ndownload=" + scheme +
                   "127.0.0.1:" + port + "\r\nuploadhost=" + scheme + "up{server}{carrier}" +
                   upload_domain + port + "\r\n";
  if (tls) ini += "cafile=" + ca.ca_file().toUtf8() + "\r\n";
  put_file(home.filePath("settings.ini"), ini);

  constexpr int kFiles = 12;
  QStringList paths;
  for (int i = 0; i < kFiles; ++i)
    paths << make_file(QString("file%1.bin").arg(i), QByteArray(1000 + i, char('a' + i)));
  const Result r = run(QStringList{"--no-history"} + paths);
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), kFiles);
  // One connection to the site for the server queries, one to the upload
  // host for the files; a new pair per file before.
  EXPECT_LE(proxy.accepted(), 2) << "connections opened for " << kFiles << " files";
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionReuse,
                         ::testing::Values(Link{"http", false}, Link{"https", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
