// The saved queue, the HTTP client's settings, the proxy and the rate limit.
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>

#include "engine/http_client.h"
#include "engine/queue_saver.h"
#include "run_fixture.h"
#include "support/hostile_server.h"

namespace {
QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}
}  // namespace

// Sets the row taken last and each row's progress by hand, then compares the bytes save_queue()
// leaves on disk. The file lists the rows from the active one on whose progress is below 100, each
// path ended by CRLF. With active row 1 and progress 100, 40, 0 that is b and c. Row -1 starts at
// the first row, and row 7 of three falls back to the last, so only c is written.
TEST_F(EngineRun, SavedQueueKeepsUnfinishedRowsFromTheActiveOne) {
  const QString a = add_file("a.bin", 10), b = add_file("b.bin", 10), c = add_file("c.bin", 10);
  const QString tmp = app_dir + "~queue.tmp";
  struct Case {
    const char* name;
    const char* save;
    int active;
    QList<int> progress;
    QByteArray expected;  // "<none>": no file
  } cases[] = {
      {"from the active row", "1", 1, {100, 40, 0}, (b + "\r\n" + c + "\r\n").toLocal8Bit()},
      {"no row taken yet",
       "1",
       -1,
       {0, 0, 0},
       (a + "\r\n" + b + "\r\n" + c + "\r\n").toLocal8Bit()},
      {"finished rows skipped", "1", 0, {100, 0, 100}, (b + "\r\n").toLocal8Bit()},
      {"beyond the last row", "1", 7, {0, 0, 0}, (c + "\r\n").toLocal8Bit()},
      {"all finished", "1", 0, {100, 100, 100}, "<none>"},
      {"saving off", "0", 0, {0, 0, 0}, "<none>"},
  };
  for (const Case& k : cases) {
    QFile old(tmp);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale\r\n");
    old.close();
    settings_.general.save_queue = Flag::from_text(k.save);
    rc_->book().active_row = k.active;
    for (int r = 0; r < 3; ++r) queue_->set_progress(r, k.progress[r]);
    rc_->save_queue();
    EXPECT_EQ(read_all(tmp), k.expected) << k.name;
    // The fallback for -1 and 7 belongs to the saving alone. The book must keep its own value,
    // because the run picks its next row from it.
    EXPECT_EQ(rc_->book().active_row, k.active) << k.name;
  }
  settings_.general.save_queue = true;
  rc_->book().active_row = 0;
  for (int r = 0; r < 3; ++r) queue_->set_progress(r, 0);
  rc_->save_queue();
  EXPECT_EQ(QueueSaver::saved_lines(), (QStringList{a, b, c}));
  // The removal has to succeed, which shows that saved_lines() reads the file and leaves it on
  // disk. Once it is gone, the same call gives an empty list.
  ASSERT_TRUE(QFile::remove(tmp));
  EXPECT_TRUE(QueueSaver::saved_lines().isEmpty());
}

// A ~queue.tmp that is no regular file, or far too big to be one the program
// wrote, is not read (a device would never end), is named once, and is never
// written over or removed, however the queue changes.
TEST_F(EngineRun, ASavedQueueThatCannotBeOneIsLeftAsItIs) {
  const QString tmp = app_dir + "~queue.tmp";
  const QString a = add_file("a.bin", 10);
  struct Case {
    const char* name;
    std::function<void()> make;
    FileUse use;
  } cases[] = {
      {"device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", tmp)); }, FileUse::NotAFile},
      {"link_to_nothing", [&] { ASSERT_TRUE(QFile::link(app_dir + "gone", tmp)); },
       FileUse::NotAFile},
      {"too_big",
       [&] {
         QFile f(tmp);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // One byte over the limit is the smallest size that must be refused. resize() only sets
         // the length, so no data has to be written for it.
         ASSERT_TRUE(f.resize(QueueSaver::kMaxFileBytes + 1));  // sparse
       },
       FileUse::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For a symbolic link this removes the link and not its target, so /dev/zero is not touched
    // and the next case can create its own entry under the same name.
    QFile::remove(tmp);
    c.make();
    const QFileInfo before(tmp);
    // Each case builds its own saver, so a refusal remembered from the case before cannot hide the
    // one message expected here.
    QueueSaver saver(queue_.get(), settings_, [] { return -1; });
    QStringList failures;
    QObject::connect(&saver, &QueueSaver::failed, [&](const QString& why) { failures << why; });
    // Starts as Usable, the one value no case expects, so the check below passes only if
    // saved_lines() really reports its finding.
    FileUse use = FileUse::Usable;
    EXPECT_TRUE(QueueSaver::saved_lines(&use).isEmpty());
    EXPECT_EQ(use, c.use);
    EXPECT_TRUE(saver.take_saved_lines().isEmpty());
    EXPECT_EQ(saver.refused_at_start(), c.use);
    settings_.general.save_queue = true;
    // The two saves take different paths. With the row at 0 there is a line to write; with it at
    // 100 nothing is left to save, which for an ordinary file means removing it. Both must leave
    // this entry alone.
    saver.save_now();
    queue_->set_progress(0, 100);
    saver.save_now();
    // One message in total for the read at the start and both saves.
    EXPECT_EQ(failures.size(), 1);
    if (!failures.isEmpty()) {
      EXPECT_TRUE(failures[0].contains(tmp));
    }
    const QFileInfo after(tmp);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
    if (!before.isSymLink()) {
      EXPECT_EQ(after.size(), before.size());
    }
    // Puts the row back to unfinished, so the first save of the next case has a line to write
    // again.
    queue_->set_progress(0, 0);
  }
  (void)a;
}

// Nothing here calls save_queue(): the file must come from the run itself as it takes its rows.
// The row in work is still unfinished, so b is listed along with the waiting c, while the finished
// a is gone.
TEST_F(EngineRun, SavedQueueWhileTheSecondRowIsInWork) {
  settings_.general.save_queue = true;
  const QString a = add_file("a.bin", 1000), b = add_file("b.bin", 1000),
                c = add_file("c.bin", 1000);
  QStringList during_second;
  service_->fault("upload", "stall", "seconds=1", 2);  // keeps rows in work for a moment
  rc_->start_upload_run();
  // Waiting for posting as well as for the row number means the file is read while b is being
  // sent.
  ASSERT_TRUE(wait_for([&] { return rc_->book().active_row == 1 && rc_->book().posting; }));
  during_second = QueueSaver::saved_lines();
  EXPECT_EQ(during_second, (QStringList{b, c}));
  ASSERT_TRUE(wait_run_end());
  (void)a;
}

// The proxy port refuses the client; the rate refuses only the send limit,
// which the upload alone sets, so checks never depend on it.
TEST(HttpClientSetup, SettingsThatCannotBeUsedRefuseConstruction) {
  struct Case {
    const char* proxy_enabled;
    const char* port;
    const char* rate;
    bool client_throws;
    // True where max_rate_kb() comes back empty. The client can still be built with such a rate.
    bool rate_throws;
    // The expected limit in bytes, counting 1000 to the KB: "50" gives 50000. Empty text and "-3"
    // end at 0, the same as "0".
    long rate_bytes;
  } cases[] = {
      {"1", "8080", "0", false, false, 0},  {"1", "80x", "0", true, false, 0},
      {"1", "", "0", true, false, 0},       {"1", "80.5", "0", true, false, 0},
      {"0", "junk", "0", false, false, 0},  // port unused without proxy
      {"0", "", "50", false, false, 50000}, {"0", "", "5.5", false, true, 0},
      {"0", "", "abc", false, true, 0},     {"0", "", "12k", false, true, 0},
      {"0", "", "", false, false, 0},       {"0", "", "-3", false, false, 0},
  };
  for (const Case& c : cases) {
    SettingsSnapshot s;
    s.settings.proxy.enabled = Flag::from_text(c.proxy_enabled);
    s.settings.proxy.server = "127.0.0.1";
    s.settings.proxy.port = Stored<int>::from_text(c.port);
    s.settings.upload.max_rate = Stored<int>::from_text(c.rate);
    if (c.client_throws) {
      EXPECT_THROW(HttpClient{s}, std::runtime_error) << c.port << " " << c.rate;
      // A client that could not be built has no proxy or rate left to look at.
      continue;
    }
    HttpClient h(s);
    EXPECT_EQ(h.uses_proxy(), QString(c.proxy_enabled) == "1");
    // A rate that is no whole number gives no limit to set: the upload
    // worker refuses to start with it.
    const std::optional<qint64> rate = s.settings.upload.max_rate_kb();
    if (c.rate_throws) {
      EXPECT_FALSE(rate.has_value()) << c.rate;
    } else {
      ASSERT_TRUE(rate.has_value()) << c.rate;
      h.limit_send_rate(*rate);
      EXPECT_EQ(h.max_rate_bytes(), c.rate_bytes) << c.rate;
    }
  }
}

TEST(HttpClientSetup, SocketBufferSizesByIndex) {
  const int expected[] = {8192, 32768, 512000, 1024000, 0, 0};
  // 4 and -1 lie just outside the known indexes 0 to 3 and must give 0 instead of reading past
  // either end.
  const int index[] = {0, 1, 2, 3, 4, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(socket_buffer_bytes(index[i]), expected[i]) << index[i];
}

TEST_F(EngineRun, HttpClientGetsTextAndFilesAndFailsOnErrorStatus) {
  SettingsSnapshot s = SettingsSnapshot::take(settings_);
  HttpClient http(s);
  const QString base = service_->base_url();
  HttpResult info = http.get(base + "/cgi-bin/upload.cgi?intsysdata=1");
  EXPECT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.status, 200);
  EXPECT_TRUE(info.body.startsWith("1,"));

  service_->fault("info", "status", "status=503");
  HttpResult bad = http.get(base + "/cgi-bin/upload.cgi?intsysdata=1");
  // An error status counts as a failure although a complete reply arrived; the status stays
  // readable beside the error text.
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.status, 503);
  EXPECT_FALSE(bad.error.isEmpty());

  // Upload a file, then fetch it into a file through the download link.
  const QString src = add_file("g.bin", 300000);
  // A text part carries its value and leaves the rest empty. The file part leaves the value empty
  // and names the path to read, the file name to send and the content type.
  HttpResult up = http.post_form(base + "/cgi-bin/upload.cgi",
                                 {{"toolmode2", "1", {}, {}, {}},
                                  {"filecontent", {}, src, "g.bin", "application/octet-stream"}});
  ASSERT_TRUE(up.ok) << up.error;
  const QStringList lines = QString::fromUtf8(up.body).split('\n');
  ASSERT_GE(lines.size(), 2);
  // The second line of the reply is the download link. Without its ".html" ending it leads to the
  // file's bytes, which the hash comparison below confirms.
  QString link = lines[1];
  link.chop(5);  // ".html"
  const QString dst = dir_.path() + "/got.bin";
  HttpResult got = http.get_to_file(link, dst);
  EXPECT_TRUE(got.ok) << got.error;
  EXPECT_EQ(file_sha(dst), file_sha(src));

  HttpResult missing = http.get_to_file(base + "/d/0000", dir_.path() + "/missing.bin");
  EXPECT_FALSE(missing.ok);
  // A failed download must leave no file behind, or an error page could pass for the wanted
  // content.
  EXPECT_FALSE(QFile::exists(dir_.path() + "/missing.bin"));

  // A refused connection is a failure with libcurl's text.
  QTcpServer probe;
  // Listening without a port number lets the system pick a free one. After close() nothing listens
  // there, so connecting to it is refused.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 closed = probe.serverPort();
  probe.close();
  HttpResult refused = http.get("http://127.0.0.1:" + QString::number(closed) + "/");
  EXPECT_FALSE(refused.ok);
  // No HTTP reply ever came, so the status is 0, unlike the 503 above.
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.isEmpty());
}

namespace {
// tinyproxy on a free loopback port with basic authentication, stopped by
// its own process id.
class Tinyproxy {
 public:
  // Finds a free port, writes the configuration, launches the program and waits until it answers.
  // False means one of these steps failed, and the destructor copes with a process that never ran.
  bool start(const QString& dir) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return false;
    port_ = probe.serverPort();
    probe.close();
    const QString conf = dir + "/tinyproxy.conf";
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QString("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                    "BasicAuth user pass\nLogLevel Critical\nDisableViaHeader Yes\n")
                .arg(port_)
                .toLatin1());
    f.close();
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    // With -d tinyproxy stays in the foreground, so proc_ holds the process that really serves and
    // the destructor can stop it.
    proc_.start("tinyproxy", {"-d", "-c", conf});
    // This only tells that the program was launched; its port may open later, hence the connection
    // attempts that follow.
    if (!proc_.waitForStarted(5000)) return false;
    // Ready once it accepts connections.
    return wait_for(
        [this] {
          QTcpSocket s;
          s.connectToHost(QHostAddress::LocalHost, port_);
          return s.waitForConnected(200);
        },
        10000);
  }
  ~Tinyproxy() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();  // SIGTERM to this process id only
      if (!proc_.waitForFinished(5000)) proc_.kill();
    }
  }
  quint16 port() const { return port_; }

 private:
  QProcess proc_;
  quint16 port_ = 0;
};
}  // namespace

// Two runs over one queued file. A wrong password must leave the run waiting to reconnect with
// nothing reaching the service; the right one must then upload the same row.
TEST_F(EngineRun, UploadThroughAProxyWithBasicAuthentication) {
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.start(dir_.path())) << "tinyproxy did not start";
  // The proxy resolves host names itself, so the upload host is the plain address.
  settings_.service.upload_host = "127.0.0.1:" + QString::number(service_->port());
  settings_.proxy.enabled = true;
  settings_.proxy.server = "127.0.0.1";
  settings_.proxy.port = proxy.port();
  settings_.proxy.basic_auth = true;
  settings_.proxy.user = "user";

  settings_.proxy.password = "wrong";
  const QString path = add_file("p.bin", 200000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  EXPECT_TRUE(requests("info").isEmpty());
  EXPECT_TRUE(rc_->book().links.isEmpty());
  rc_->abort_upload();
  // Waits for the first run's threads to finish, so that none of them is still working when the
  // password changes and the second run starts.
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));

  settings_.proxy.password = "pass";
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  const auto ups = requests("upload");
  // The recorded requests cover both runs, so a single upload also shows that the first run sent
  // none.
  ASSERT_EQ(ups.size(), 1);
  EXPECT_EQ(ups[0]["file_sha256"].toString().toLatin1(), file_sha(path));
  EXPECT_EQ(download_links().size(), 1);
}

// The proxy gets user and password exactly as typed: no character of
// either is decoded, split or dropped on the way (a recording proxy).
TEST_F(EngineRun, ProxyGetsTheCredentialsByteForByte) {
  vx::test::HostileServer proxy(vx::test::HostileServer::fixed(200, "1,V1.2"));
  struct Case {
    const char* what;
    QString user, pass;
  } cases[] = {
      {"percent signs, colons and at signs", "us:er@x%41", "p@ss:w%41rd%25 1"},
      {"empty password", "user", ""},
      {"empty user", "", "secret%20"},
      {"encoded zero byte and broken escapes", "a%00b", "%%%zz%4"},
      {"beyond ASCII", QString::fromUtf8("j\xc3\xbcrgen\xe2\x82\xac"),
       QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd \xe2\x9c\x93")},
      {"blanks and a line break", " lead", "trail \r\nX-Injected: 1"},
      {"plus and slash", "a+b/c", "=?&#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes its own snapshot, so the fixture's settings stay as they were for the next
    // one.
    SettingsSnapshot s = SettingsSnapshot::take(settings_);
    s.settings.proxy.enabled = true;
    s.settings.proxy.server = "127.0.0.1";
    s.settings.proxy.port = proxy.port();
    s.settings.proxy.basic_auth = true;
    s.settings.proxy.user = c.user;
    s.settings.proxy.password = c.pass;
    HttpClient http(s);
    // The server's record grows over all cases; the count taken here lets mid() pick out this
    // case's requests.
    const qsizetype before = proxy.requests().size();
    // A query and the upload post both go through the proxy.
    EXPECT_TRUE(http.get("http://site.localhost:9/cgi-bin/upload.cgi?intsysdata=1").ok);
    const HttpResult post = http.post_form("http://up1cg.localhost:9/cgi-bin/upload.cgi",
                                           {FormPart{"toolmode2", "1", {}, {}, {}}});
    EXPECT_TRUE(post.ok) << post.error.toStdString();
    const auto recorded = proxy.requests().mid(before);
    // Exactly two requests for two calls: the credentials go out with the first attempt, without
    // an extra round in which the proxy has to ask for them.
    ASSERT_EQ(recorded.size(), 2);
    // Basic authentication joins user and password with a colon and encodes the result as base64.
    // "user" with an empty password becomes "user:", sent as "dXNlcjo=", so the colon stays even
    // when one side is empty.
    const QByteArray expected = "Basic " + (c.user.toUtf8() + ":" + c.pass.toUtf8()).toBase64();
    for (const auto& r : recorded) {
      QByteArrayList auth;
      for (const QByteArray& line : r.head.split('\n'))
        if (line.toLower().startsWith("proxy-authorization:"))
          auth << line.mid(line.indexOf(':') + 1).trimmed();
      ASSERT_EQ(auth.size(), 1) << r.head.toStdString();
      EXPECT_EQ(auth[0], expected) << QByteArray::fromBase64(auth[0].mid(6)).toStdString();
      // Sent raw, the line break in one of the passwords would begin a header line of its own;
      // inside the base64 text it stays part of the value.
      EXPECT_FALSE(r.head.contains("X-Injected")) << r.head.toStdString();
    }
  }
}

// A floor only: with 200 KB/s the upload cannot be faster than the limit.
TEST_F(EngineRun, RateLimitHoldsTheUploadBackToTheSetRate) {
  settings_.upload.max_rate = 200;
  const qint64 bytes = 4 * 1024 * 1024;
  add_file("rate.bin", bytes);
  QElapsedTimer t;
  // Started before the run, so set-up time is measured too. That can only lengthen the result,
  // which does no harm to a lower bound.
  t.start();
  rc_->start_upload_run();
  // The upload alone needs about 21 seconds, so the usual 30 second wait would leave little room
  // on a slow machine.
  ASSERT_TRUE(wait_run_end(120000));
  // 4194304 bytes at 200000 bytes per second take about 20972 ms. The 5 percent allowance puts the
  // floor near 19923 ms.
  const double ideal_ms = static_cast<double>(bytes) / 200000.0 * 1000.0;
  EXPECT_GE(static_cast<double>(t.elapsed()), 0.95 * ideal_ms);
  EXPECT_EQ(download_links().size(), 1);
}
