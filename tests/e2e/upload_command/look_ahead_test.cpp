// Far from the service the next file's server query goes out while the file
// before it is on its way, so its answer is in when the file's turn comes.
// Every file still asks before its upload and goes to the server its own
// answer names; the run's requests go over the connections it keeps. The
// delay proxy in front of the service makes the link a far one.

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

#include "command_fixture.h"
#include "support/delay_proxy.h"
#include "support/test_ca.h"

using namespace vx::test;

namespace {

class FarLink : public UploadCommandTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(files.isValid());
    if (tls) {
      ASSERT_TRUE(ca.valid());
      const CertFiles cert = ca.issue("service", local_service_names());
      service.set_tls(cert.cert, cert.key);
    }
    ASSERT_TRUE(service.start());
  }

  // settings.ini with every host behind `proxy`.
  void point_at(const DelayProxy& proxy) {
    const QByteArray port = QByteArray::number(proxy.port());
    const QByteArray scheme = tls ? "https://" : "";
    const QByteArray upload_domain = tls ? ".vx.localhost:" : ".localhost:";
    QByteArray ini = "[service]\r\nsite=" + scheme + "127.0.0.1:" + port + "\r\ndownload=" +
                     scheme + "127.0.0.1:" + port + "\r\nuploadhost=" + scheme +
                     "up{server}{carrier}" + upload_domain + port + "\r\n";
    if (tls) ini += "cafile=" + ca.ca_file().toUtf8() + "\r\n";
    put_file(home.filePath("settings.ini"), ini);
  }

  QList<QJsonObject> calls(const QString& call) {
    QList<QJsonObject> out;
    for (const auto& v : service.requests())
      if (v.toObject().value("call").toString() == call) out << v.toObject();
    return out;
  }

  // Each line of `out` (download link, tab, delete link) gives the bytes of
  // the file in the same place of `paths`. The stored file is read over the
  // service's plain port: the link's path is what names it.
  void expect_links_give_the_files(const QByteArray& out, const QStringList& paths) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), paths.size()) << out.toStdString();
    for (int i = 0; i < paths.size(); ++i) {
      const QUrl link(QString::fromUtf8(lines[i].split('\t').value(0)));
      ASSERT_TRUE(link.isValid()) << lines[i].toStdString();
      EXPECT_EQ(http_get(service.base_url() + link.path()), file_bytes(paths[i]))
          << paths[i].toStdString();
    }
  }

  // The uploads in order went to the servers the answers named in order:
  // each file to the answer of its own query, none to an earlier file's.
  // (Each query of a file ends before its upload, and the next file's query
  // begins after it: the service saw them in that order.)
  void expect_each_upload_on_its_own_answer() {
    const auto by_start = [](QList<QJsonObject> l) {
      std::stable_sort(l.begin(), l.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("started_ms").toInteger() < b.value("started_ms").toInteger();
      });
      return l;
    };
    QStringList servers;
    for (const QJsonObject& info : by_start(calls("info")))
      if (info.contains("server")) servers << info.value("server").toString();
    const QList<QJsonObject> ups = by_start(calls("upload"));
    ASSERT_EQ(ups.size(), servers.size()) << servers.join(' ').toStdString();
    const QString domain = tls ? "cg.vx.localhost:" : "cg.localhost:";
    for (qsizetype i = 0; i < ups.size(); ++i)
      EXPECT_TRUE(ups[i].value("host").toString().startsWith("up" + servers[i] + domain))
          << ups[i].value("host").toString().toStdString() << " for the answer "
          << servers[i].toStdString();
  }

  bool tls = false;
  TestCa ca;
};

class FarLinkBothSchemes : public FarLink, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    tls = GetParam();
    FarLink::SetUp();
  }
};

TEST_P(FarLinkBothSchemes, FilesOfMixedSizesGoUpWholeOverTheRunsConnections) {
  DelayProxy proxy(tls ? service.tls_port() : service.port(), 5);
  ASSERT_NE(proxy.port(), 0);
  point_at(proxy);

  constexpr int kFiles = 20;
  const qint64 sizes[] = {1, 1000, 70000, 300000, 17};
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    QByteArray bytes(sizes[i % 5] + i, '\0');
    for (qsizetype b = 0; b < bytes.size(); ++b) bytes[b] = char((b * 131 + i * 7) % 251);
    paths << make_file(QString("file%1.bin").arg(i, 2, 10, QChar('0')), bytes);
  }
  const Result r = run(QStringList{"--no-history"} + paths);
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  expect_links_give_the_files(r.out, paths);
  // One query per file, each before its upload.
  EXPECT_EQ(calls("info").size(), kFiles);
  EXPECT_EQ(calls("upload").size(), kFiles);
  // One connection for the queries, one for the uploads.
  EXPECT_LE(proxy.accepted(), 2) << "connections opened for " << kFiles << " files";
}

INSTANTIATE_TEST_SUITE_P(Table, FarLinkBothSchemes, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "https" : "http"); });

// The next file's query is asked while the file before it is still going
// up, not after its reply: the service reads the first file slowly (about
// five seconds), and the second file's query comes in meanwhile.
TEST_F(FarLink, TheNextFilesQueryComesWhileTheFileBeforeItGoesUp) {
  DelayProxy proxy(service.port(), 5);
  ASSERT_NE(proxy.port(), 0);
  point_at(proxy);
  service.fault("upload", "slow", "rate=8000");
  const QStringList paths = {make_file("slow.bin", QByteArray(40000, 's')),
                             make_file("next.bin", QByteArray(1000, 'n'))};
  const Result r = run(QStringList{"--no-history"} + paths);
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  expect_links_give_the_files(r.out, paths);
  const QList<QJsonObject> infos = calls("info"), ups = calls("upload");
  ASSERT_EQ(infos.size(), 2);
  ASSERT_EQ(ups.size(), 2);
  EXPECT_LT(infos[1].value("started_ms").toInteger(), ups[0].value("ended_ms").toInteger())
      << "the second file's query waited for the first file's reply";
}

// An answer asked ahead that cannot be used: the file's worker asks itself,
// and the file goes to the server of that answer.
struct Stale {
  const char* name;
  const char* mode;  // the fault on one query asked ahead ("" none)
  const char* params;
};

void PrintTo(const Stale& s, std::ostream* os) { *os << s.name; }

class StaleAnswer : public FarLink, public ::testing::WithParamInterface<Stale> {};

TEST_P(StaleAnswer, EveryFileGoesToTheServerItsOwnAnswerNames) {
  const Stale& c = GetParam();
  DelayProxy proxy(service.port(), 5);
  ASSERT_NE(proxy.port(), 0);
  point_at(proxy);
  // The service names another server in every answer; the third query (the
  // one asked ahead for the third file) fails as the case says.
  service.name_server("7", true);
  if (*c.mode) service.fault("info", c.mode, QString(c.params) + "&skip=2");
  QStringList paths;
  for (int i = 0; i < 6; ++i)
    paths << make_file(QString("s%1.bin").arg(i), QByteArray(2000 + i, char('a' + i)));
  // No try of a file fails: a look-ahead that does is no try of its own.
  const Result r = run(QStringList{"--no-history", "--retries", "0"} + paths);
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  expect_links_give_the_files(r.out, paths);
  EXPECT_EQ(calls("upload").size(), paths.size());
  // The failed one is asked again by the file's worker.
  EXPECT_EQ(calls("info").size(), paths.size() + (*c.mode ? 1 : 0));
  expect_each_upload_on_its_own_answer();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StaleAnswer,
    ::testing::Values(Stale{"server_changes_between_files", "", ""},
                      Stale{"query_dropped", "drop", "after=0"},
                      Stale{"query_answered_503", "status", "status=503"},
                      Stale{"empty_answer", "empty", ""}),
    [](const ::testing::TestParamInfo<Stale>& info) { return std::string(info.param.name); });

}  // namespace
