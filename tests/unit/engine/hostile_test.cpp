// The HTTP client and the upload run against a server that misbehaves:
// redirects elsewhere, replies that trickle or never end, replies that carry
// no usable link.
#include "run_fixture.h"
#include "support/hostile_server.h"

using vx::test::HostileServer;

namespace {

const QByteArray kStoredReply =
    "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\nhttp://127.0.0.1:9/delete/1/s\n";

// The first server-information answer of the local service as the client
// sees it.
bool is_info_reply(const HttpResult& r) { return r.ok && r.body.startsWith("1,"); }

}  // namespace

// A redirected upload would reach another host with the form (the password
// in it) or turn into a GET whose answer counts as the upload.
TEST_F(EngineRun, UploadPostFollowsNoRedirect) {
  HostileServer elsewhere(HostileServer::fixed(200, kStoredReply));
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    HostileServer upload_host(
        HostileServer::redirect(status, elsewhere.url("/cgi-bin/upload.cgi")));
    settings_.service.upload_host =
        "up{server}{carrier}.localhost:" + QString::number(upload_host.port());
    settings_.account.premium = true;
    settings_.account.username = "alice";
    settings_.account.password = "secret";
    account_.login_state = "VALiD";
    queue_->clear();
    rc_->book().active_row = -1;
    rc_->book().links.clear();
    add_file("r.bin", 20000);

    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
    EXPECT_EQ(upload_host.requests().size(), 1);
    EXPECT_TRUE(rc_->book().links.isEmpty());
    EXPECT_TRUE(view_.history.isEmpty());
    EXPECT_LT(queue_->progress(0), 100);
    rc_->abort_upload();
    ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  }
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(EngineRun, QueriesFollowRedirectsOnlyToTheServicesHosts) {
  HostileServer elsewhere(HostileServer::fixed(200, "1,V9.9"));
  const QString info_path = "/cgi-bin/upload.cgi?intsysdata=1";
  const QString svc = "127.0.0.1:" + QString::number(service_->port());
  struct Case {
    const char* what;
    QString location;
    bool ok;
  } cases[] = {
      {"another host", elsewhere.url(info_path), false},
      {"the same address with user info", "http://user:pw@" + svc + info_path, false},
      {"the download host", "http://" + svc + info_path, true},
      {"an upload host", "http://up7cg.localhost:" + QString::number(service_->port()) + info_path,
       true},
      {"a file address", "file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileServer site(HostileServer::redirect(302, c.location));
    SettingsSnapshot s = SettingsSnapshot::take(settings_);
    s.settings.service.site = site.authority();
    s.settings.service.download = svc;
    s.settings.service.upload_host =
        "up{server}{carrier}.localhost:" + QString::number(service_->port());
    HttpClient http(s);
    const HttpResult r =
        http.get(site.url("/cgi-bin/premium.cgi?accountid=alice&password=secret&ru=1"));
    EXPECT_EQ(is_info_reply(r), c.ok) << r.error.toStdString();
    if (!c.ok) {
      EXPECT_FALSE(r.ok);
    }
  }
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(EngineRun, RedirectChainEndsAfterAFewHops) {
  std::unique_ptr<HostileServer> site;
  site =
      std::make_unique<HostileServer>([&](const HostileServer::Request&, HostileServer::Peer& p) {
        p.reply(302, "again\n", "Location: " + site->url("/loop").toUtf8() + "\r\n");
      });
  SettingsSnapshot s = SettingsSnapshot::take(settings_);
  s.settings.service.site = site->authority();
  HttpLimits limits;
  limits.max_redirects = 3;
  HttpClient http(s, limits);
  const HttpResult r = http.get(site->url("/start"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(site->requests().size(), 4);  // the request and three redirects
  site.reset();
}

// A server that sends a byte now and then never trips the low-speed limit:
// only the whole request's limit ends it.
TEST_F(EngineRun, TricklingRepliesEndAtTheirLimit) {
  HostileServer drip(HostileServer::drip(200, 15000));
  SettingsSnapshot s = SettingsSnapshot::take(settings_);
  s.settings.service.site = drip.authority();
  HttpLimits limits;
  limits.query_timeout_ms = 1500;
  limits.download_timeout_ms = 1500;
  limits.reply_wait_ms = 1500;
  HttpClient http(s, limits);

  const HttpResult query = http.get(drip.url("/cgi-bin/upload.cgi?intsysdata=1"));
  EXPECT_FALSE(query.ok);
  const HttpResult file = http.get_to_file(drip.url("/x"), dir_.path() + "/dripped");
  EXPECT_FALSE(file.ok);
  EXPECT_FALSE(QFile::exists(dir_.path() + "/dripped"));
  // The upload's body goes out at once; its reply then trickles.
  const QString src = add_file("d.bin", 30000);
  const HttpResult up = http.post_form(
      drip.url("/cgi-bin/upload.cgi"),
      {{"toolmode2", "1", {}, {}, {}}, {"filecontent", {}, src, "d.bin", "multipart/form-data"}});
  EXPECT_FALSE(up.ok);
  EXPECT_TRUE(up.error.contains("No reply within")) << up.error.toStdString();
}

// Abort ends the worker in every request, the server information too.
TEST_F(EngineRun, AbortEndsAWorkerWaitingForTheServerInformation) {
  HttpLimits limits = rc_->http_limits();
  limits.low_speed_time_s = 60;
  rc_->set_http_limits(limits);
  service_->fault("info", "stall", "seconds=60");
  add_file("a.bin", 1000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return requests("info").size() == 1; }));
  rc_->abort_upload();
  EXPECT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }, 5000));
}

TEST_F(EngineRun, RepliesOverTheirCapFailTheRequest) {
  HttpLimits limits;
  limits.query_reply_bytes = 1000;
  limits.upload_reply_bytes = 2000;
  limits.download_bytes = 3000;
  struct Case {
    qint64 bytes;
    int kind;  // 0 query, 1 upload, 2 file
    bool ok;
  } cases[] = {
      {1000, 0, true}, {1001, 0, false}, {2000, 1, true},      {2001, 1, false},
      {3000, 2, true}, {3001, 2, false}, {50000000, 0, false},  // far beyond: no waiting for it all
  };
  const QString src = add_file("c.bin", 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " kind " + std::to_string(c.kind));
    HostileServer big(HostileServer::endless(c.bytes));
    SettingsSnapshot s = SettingsSnapshot::take(settings_);
    HttpClient http(s, limits);
    HttpResult r;
    if (c.kind == 0) r = http.get(big.url("/q"));
    if (c.kind == 1)
      r = http.post_form(big.url("/cgi-bin/upload.cgi"),
                         {{"toolmode2", "1", {}, {}, {}},
                          {"filecontent", {}, src, "c.bin", "multipart/form-data"}});
    if (c.kind == 2) r = http.get_to_file(big.url("/f"), dir_.path() + "/big");
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    EXPECT_LE(r.body.size(), 3000);  // never more than a cap in memory
    EXPECT_EQ(QFile::exists(dir_.path() + "/big"), c.kind == 2 && c.ok);
    QFile::remove(dir_.path() + "/big");
  }
}

// The rate setting holds back what the upload sends, never what comes in.
TEST_F(EngineRun, RateLimitLeavesDownloadsAtFullSpeed) {
  // Far more than the socket buffers hold, so a receive limit would show.
  HostileServer big(HostileServer::endless(8000000));
  SettingsSnapshot s = SettingsSnapshot::take(settings_);
  s.settings.upload.max_rate = 1;  // 1000 bytes a second: hours for this file if it applied
  HttpLimits limits;
  limits.download_timeout_ms = 20000;
  HttpClient http(s, limits);
  http.limit_send_rate(s.settings.upload.max_rate);
  const HttpResult r = http.get_to_file(big.url("/f"), dir_.path() + "/full");
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(QFileInfo(dir_.path() + "/full").size(), 8000000);
}

// A reply that names no usable download link is a failed request: the
// reconnect sends the file again, and nothing is recorded for the bad reply.
TEST_F(EngineRun, ReplyWithoutAUsableLinkIsRetried) {
  const QByteArray replies[] = {
      "<html><body>Service unavailable</body></html>\n",
      "savedfiles=1\n",
      "savedfiles=1\nhttp://127.0.0.1:9/d/1|2048|x.html\nhttp://127.0.0.1:9/delete/1/s\n",
      "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\nhttp://127.0.0.1:9/del\rete/1/s\n",
      QByteArray("savedfiles=1\nhttp://127.0.0.1:9/d/") + '\0' +
          QByteArray("1.html\nhttp://127.0.0.1:9/delete/1/s\n"),
      "savedfiles=1\nlinks are off today\nhttp://127.0.0.1:9/delete/1/s\n",
      // A blank, a delete link that is no link, none at all, a C1 character:
      // history.dat would read such an entry back shifted.
      "savedfiles=1\nhttp://127.0.0.1:9/d/1 2048.html\nhttp://127.0.0.1:9/delete/1/s\n",
      "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\n2\n",
      "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\n",
      "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\nhttp://127.0.0.1:9/delete/1/\xC2\x85s\n",
  };
  rc_->set_links_file(dir_.path() + "/links.txt");
  for (const QByteArray& bad : replies) {
    SCOPED_TRACE(bad.toStdString());
    int posts = 0;
    HostileServer upload_host([&](const HostileServer::Request&, HostileServer::Peer& p) {
      p.reply(200, ++posts == 1 ? bad : kStoredReply);
    });
    settings_.service.upload_host =
        "up{server}{carrier}.localhost:" + QString::number(upload_host.port());
    queue_->clear();
    rc_->book().active_row = -1;
    rc_->book().links.clear();
    view_.history.clear();
    view_.panel_log[Panel::Status].clear();
    QFile::remove(rc_->links_file());
    add_file("x.bin", 5000);

    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
    EXPECT_TRUE(rc_->book().links.isEmpty());
    EXPECT_TRUE(view_.history.isEmpty());
    EXPECT_FALSE(QFile::exists(rc_->links_file()));
    EXPECT_FALSE(view_.panel_log[Panel::Status].contains(msg(Msg::AllUploaded)));
    // The retry gets a proper reply and the run ends with one link.
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(upload_host.requests().size(), 2);
    EXPECT_EQ(download_links(), QStringList{"http://127.0.0.1:9/d/1"});
    EXPECT_EQ(view_.history.size(), 1);
  }
}

// A page that echoes the form it got (a network's login portal, say): the
// reason in the debug memo shows the reply's first line, never the password.
TEST_F(EngineRun, AReplyThatEchoesThePasswordIsShownWithoutIt) {
  const QString password = "pa55 w&rd";
  const struct {
    const char* what;
    QByteArray first_line;
  } cases[] = {
      {"as sent", "login=alice password=pa55 w&rd"},
      {"percent-encoded", "GET /?password=pa55%20w%26rd"},
      {"as a query encodes it", "GET /?password=pa%35%35+w%26rd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostileServer upload_host(HostileServer::fixed(200, c.first_line + "\nno links\n"));
    settings_.service.upload_host =
        "up{server}{carrier}.localhost:" + QString::number(upload_host.port());
    settings_.account.premium = true;
    settings_.account.username = "alice";
    settings_.account.password = password;
    account_.login_state = "VALiD";
    queue_->clear();
    rc_->book().active_row = -1;
    view_.errors.clear();
    add_file("e.bin", 2000);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
    rc_->abort_upload();
    ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
    ASSERT_FALSE(view_.errors.isEmpty());
    const QString shown = view_.errors.join('\n');
    EXPECT_TRUE(shown.contains("***")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("pa55")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("w%26rd")) << shown.toStdString();
  }
}
