// Whole runs against the local reference service.
#include "run_fixture.h"

TEST_F(EngineRun, QueueModeZeroSendsThreeFilesInOrder) {
  cfg_history = "1";
  const QStringList paths = {add_file("one.bin", 300 * 1024), add_file("two.txt", 500),
                             add_file("three.dat", 2 * 1024 * 1024)};
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());

  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ups[i]["file_sha256"].toString().toLatin1(), file_sha(paths[i])) << i;
    EXPECT_TRUE(ups[i]["complete"].toBool());
    EXPECT_EQ(queue_->progress(i), 100) << i;  // also the 500-byte file
  }
  // Four-line blocks in order; each download link gives back the exact bytes.
  ASSERT_EQ(links_list.size(), 12);
  const QStringList dls = download_links();
  ASSERT_EQ(dls.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(links_list[i * 4], "File: " + QFileInfo(paths[i]).fileName());
    EXPECT_FALSE(dls[i].endsWith(".html")) << dls[i];
    EXPECT_TRUE(links_list[i * 4 + 2].startsWith("DeleteLink: http://"));
    EXPECT_EQ(links_list[i * 4 + 3], QString(94, '-'));
    EXPECT_EQ(sha256_hex(vx::test::http_get(dls[i])), file_sha(paths[i])) << dls[i];
  }
  ASSERT_EQ(view_.history.size(), 3);
  EXPECT_EQ(view_.history[1].file_name, "two.txt");
  EXPECT_EQ(view_.history[2].size_mb, "2.00");
  EXPECT_EQ(active_row, 2);
  EXPECT_TRUE(view_.upload_button);
  EXPECT_EQ(view_.tray_tip, "Vondrix Uploader");
  EXPECT_EQ(view_.panels[3], "");
  EXPECT_EQ(view_.notifications, 0);
  EXPECT_EQ(view_.auto_shutter, 0);
}

TEST_F(EngineRun, QueueModeOneRowsLeaveTheQueue) {
  cfg_file_on_top = "1";
  cfg_notify = 1;
  quit_after_upload = 1;
  const QStringList paths = {add_file("a.bin", 10000), add_file("b.bin", 20000),
                             add_file("c.bin", 30000)};
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(queue_->row_count(), 0);
  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ups[i]["file_sha256"].toString().toLatin1(), file_sha(paths[i]));
  EXPECT_EQ(links_list.size(), 12);
  EXPECT_EQ(view_.notifications, 1);
  EXPECT_EQ(view_.auto_shutter, 1);
}

TEST_F(EngineRun, EveryRequestCarriesTheHeadersAndTheCarrierInTheHost) {
  cfg_network = "3";
  add_file("x.bin", 1000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(network_code, "tl2");
  EXPECT_EQ(upload_server, "1");
  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 1);
  EXPECT_EQ(ups[0]["host"].toString(), "up1tl2.localhost:" + QString::number(service_->port()));
  for (const char* call : {"info", "upload"}) {
    const auto reqs = requests(call);
    ASSERT_FALSE(reqs.isEmpty()) << call;
    QJsonObject h = reqs[0]["headers"].toObject();
    auto header = [&](const QString& name) {
      for (auto it = h.begin(); it != h.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toString();
      return QString("<missing>");
    };
    EXPECT_EQ(header("Referer"), "http://" + service_site + "/");
    EXPECT_EQ(header("Accept"), "text/xml, */*");
    EXPECT_EQ(header("Accept-Charset"), "iSO-8859-1,utf-8;q=0.7,*;q=0.7");
    EXPECT_EQ(header("Accept-Language"), "de-de;q=0.5,en;q=0.3");
    EXPECT_EQ(header("Connection"), "Keep-Alive");
    EXPECT_EQ(header("User-Agent"), "VondrixUploader[v1,2]");
  }
}

class EngineAccounts : public EngineRun {
  QString service_config() const override {
    return "[premium]\nalice=secret,4102444800\n[trovians]\nbob=pw2,4711\n";
  }
};

TEST_F(EngineAccounts, FormPartsForAnonymousPremiumAndFreeAccount) {
  struct Case {
    const char* name;
    const char* premium;
    const char* trovians;
    const char* user;
    const char* pass;
    const char* member;
    QStringList fields;
    QStringList values;  // "name=value" of the text fields after filecontent
  } cases[] = {
      {"anonymous", "0", "0", "", "", "", {"toolmode2", "filecontent"}, {}},
      {"premium",
       "1",
       "0",
       "alice",
       "secret",
       "",
       {"toolmode2", "filecontent", "login", "password"},
       {"login=alice", "password=secret"}},
      {"free account",
       "0",
       "1",
       "bob",
       "pw2",
       "4711",
       {"toolmode2", "filecontent", "freeaccountid", "password"},
       {"freeaccountid=4711", "password=pw2"}},
  };
  for (const Case& c : cases) {
    service_->reset();
    links_list.clear();
    queue_->clear();
    active_row = -1;
    cfg_premium = c.premium;
    cfg_trovians = c.trovians;
    cfg_username = c.user;
    cfg_password = c.pass;
    cfg_member_id = c.member;
    login_state = (QString(c.premium) == "1" || QString(c.trovians) == "1") ? "VALiD" : "";
    const QString path = add_file(QString("f_%1.bin").arg(c.name[0]), 4000);
    view_.panels[1].clear();
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end()) << c.name;
    const auto ups = requests("upload");
    ASSERT_EQ(ups.size(), 1) << c.name;
    QStringList fields;
    for (const auto& f : ups[0]["fields"].toArray()) fields << f.toString();
    EXPECT_EQ(fields, c.fields) << c.name;
    const QJsonObject values = ups[0]["values"].toObject();
    for (const QString& nv : c.values) {
      const QString n = nv.section('=', 0, 0), v = nv.section('=', 1);
      EXPECT_EQ(values[n].toString(), v) << c.name << " " << n.toStdString();
    }
    EXPECT_EQ(values["toolmode2"].toString(), "1");
    EXPECT_EQ(ups[0]["file_name"].toString(), QFileInfo(path).fileName());
    EXPECT_EQ(ups[0]["file_content_type"].toString(), "multipart/form-data");
    EXPECT_TRUE(download_links().value(0).startsWith("http://")) << c.name;
  }
}

TEST_F(EngineAccounts, RefusedPremiumLoginEmptiesTheQueue) {
  cfg_premium = "1";
  cfg_username = "alice";
  cfg_password = "wrong";
  login_state = "Wrong password!";
  add_file("a.bin", 1000);
  add_file("b.bin", 1000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return queue_->row_count() == 0; }));
  EXPECT_EQ(view_.empty_text, login_state);
  EXPECT_FALSE(uploading);
  EXPECT_EQ(active_row, -1);
  EXPECT_TRUE(view_.upload_button);
  EXPECT_EQ(view_.panels[1], "");
  EXPECT_TRUE(requests("upload").isEmpty());
}

// The service answers an account it does not know with a reply that carries
// neither "savedfiles=1" nor "forbiddenfiles=1".
TEST_F(EngineAccounts, ReplyWithoutLinksIsShownAndTheRowIsNotMarkedFinished) {
  cfg_premium = "1";
  cfg_username = "nobody";
  cfg_password = "x";
  login_state = "VALiD";
  links_file = dir_.path() + "/links.txt";
  add_file("a.bin", 200 * 1024);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_LT(queue_->progress(0), 100);
  ASSERT_EQ(view_.errors.size(), 1);
  EXPECT_EQ(view_.errors[0], "loginerror=1");
  EXPECT_EQ(links_list,
            (QStringList{"File: a.bin", "DownloadLink: ", "DeleteLink: ", QString(94, '-')}));
  EXPECT_TRUE(view_.history.isEmpty());
  QFile f(links_file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\r\n"));
}

TEST_F(EngineRun, LinksFileKeepsOlderContentAndGetsOneLinePerUpload) {
  links_file = dir_.path() + "/links.txt";
  {
    QFile f(links_file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older line\r\nsecond older\r\n");
  }
  for (int i = 0; i < 3; ++i) add_file(QString("l%1.bin").arg(i), 5000 + i);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  QByteArray expected = "older line\r\nsecond older\r\n";
  for (const QString& l : download_links()) expected += l.toLatin1() + "\r\n";
  QFile f(links_file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), expected);
  EXPECT_EQ(download_links().size(), 3);
}
