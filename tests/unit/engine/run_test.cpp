// Whole runs against the local reference service.
#include <QMap>

#include "run_fixture.h"
#include "text/refusal_texts.h"

TEST_F(EngineRun, QueueModeZeroSendsThreeFilesInOrder) {
  settings_.general.history = true;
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
  ASSERT_EQ(rc_->book().links.size(), 12);
  const QStringList dls = download_links();
  ASSERT_EQ(dls.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rc_->book().links[i * 4], "File: " + QFileInfo(paths[i]).fileName());
    EXPECT_FALSE(dls[i].endsWith(".html")) << dls[i];
    EXPECT_TRUE(rc_->book().links[i * 4 + 2].startsWith("DeleteLink: http://"));
    EXPECT_EQ(rc_->book().links[i * 4 + 3], QString(94, '-'));
    EXPECT_EQ(sha256_hex(vx::test::http_get(dls[i])), file_sha(paths[i])) << dls[i];
    // The finished row holds its own links.
    EXPECT_EQ(queue_->download_link(i), dls[i]) << i;
    EXPECT_EQ("DeleteLink: " + queue_->delete_link(i), rc_->book().links[i * 4 + 2]) << i;
  }
  ASSERT_EQ(view_.history.size(), 3);
  EXPECT_EQ(view_.history[1].file_name, "two.txt");
  EXPECT_EQ(view_.history[2].size_mb, "2.00");
  EXPECT_EQ(rc_->book().active_row, 2);
  EXPECT_TRUE(view_.upload_button);
  EXPECT_EQ(view_.tray_tip, "Vondrix Uploader");
  EXPECT_EQ(view_.panels[Panel::Progress], "");
  EXPECT_EQ(view_.notifications, 0);
  EXPECT_EQ(view_.auto_shutter, 0);
}

// The window copies them to the clipboard when the user chose so; each run
// hands over its own links only.
TEST_F(EngineRun, EachRunHandsItsDownloadLinksToTheWindowWhenItEnds) {
  settings_.general.history = true;
  add_file("one.bin", 1000);
  add_file("two.bin", 2000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  ASSERT_EQ(view_.run_links_given.size(), 1);
  EXPECT_EQ(view_.run_links_given[0], download_links());
  EXPECT_EQ(view_.run_links_given[0].size(), 2);

  view_.set_panel(Panel::Status, QString());
  add_file("three.bin", 3000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  ASSERT_EQ(view_.run_links_given.size(), 2);
  EXPECT_EQ(view_.run_links_given[1], QStringList{download_links().last()});
}

TEST_F(EngineRun, QueueModeOneRowsLeaveTheQueue) {
  settings_.upload.file_on_top = true;
  settings_.upload.notify = true;
  rc_->set_quit_after_upload(true);
  const QStringList paths = {add_file("a.bin", 10000), add_file("b.bin", 20000),
                             add_file("c.bin", 30000)};
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(queue_->row_count(), 0);
  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ups[i]["file_sha256"].toString().toLatin1(), file_sha(paths[i]));
  EXPECT_EQ(rc_->book().links.size(), 12);
  EXPECT_EQ(view_.notifications, 1);
  EXPECT_EQ(view_.auto_shutter, 1);
}

TEST_F(EngineRun, EveryRequestCarriesTheHeadersAndTheCarrierInTheHost) {
  settings_.upload.network = 3;
  add_file("x.bin", 1000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(rc_->carrier(), "tl2");
  EXPECT_EQ(rc_->upload_server(), "1");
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
    EXPECT_EQ(header("Referer"), "http://" + settings_.service.site + "/");
    EXPECT_EQ(header("Accept"), "text/xml, */*");
    EXPECT_EQ(header("Accept-Charset"), "iSO-8859-1,utf-8;q=0.7,*;q=0.7");
    EXPECT_EQ(header("Accept-Language"), "de-de;q=0.5,en;q=0.3");
    EXPECT_EQ(header("Connection"), "Keep-Alive");
    EXPECT_EQ(header("User-Agent"), "VondrixUploader[v1,2]");
  }
}

// The queue mode switched between runs or while one runs: every file is
// sent once, finished rows are never sent again, waiting rows are sent.
TEST_F(EngineRun, QueueModeSwitchSendsEveryFileOnce) {
  struct Case {
    const char* name;
    const char* first_mode;
    QStringList first_files;
    int switch_at_file;       // switch when this file (1-based) starts; 0: after the run
    QStringList later_files;  // handed over after the switch, then a second run
    QStringList rows_left;
  } cases[] = {
      {"0 to 1 after a run", "0", {"a", "b"}, 0, {"c"}, {"a", "b"}},
      {"1 to 0 after a run", "1", {"a"}, 0, {"c"}, {"c"}},
      {"0 to 1 during a run", "0", {"a", "b", "c"}, 2, {}, {"a"}},
      {"1 to 0 during a run", "1", {"a", "b", "c"}, 2, {}, {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    queue_->clear();
    rc_->book().links.clear();
    rc_->book().active_row = -1;
    settings_.upload.file_on_top = Flag::from_text(c.first_mode);
    const QString other_mode = QString(c.first_mode) == "1" ? "0" : "1";
    QMap<QString, QByteArray> sha;
    for (const QString& n : c.first_files) sha[n] = file_sha(add_file(n + ".bin", 5000));
    int started = 0;
    view_.on_panel = [&](Panel i, const QString& t) {
      if (i == Panel::Status && t == msg(Msg::Measuring) && ++started == c.switch_at_file)
        settings_.upload.file_on_top = Flag::from_text(other_mode);
    };
    view_.panels[Panel::Status].clear();
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end());
    view_.on_panel = nullptr;
    if (c.switch_at_file == 0) {
      settings_.upload.file_on_top = Flag::from_text(other_mode);
      // Handed over (not "Add"), so nothing resets the row taken last.
      for (const QString& n : c.later_files) sha[n] = file_sha(add_file(n + ".bin", 6000));
      view_.panels[Panel::Status].clear();
      rc_->start_upload_run();
      ASSERT_TRUE(wait_run_end());
    }
    QList<QByteArray> sent, expected;
    for (const auto& u : requests("upload")) sent << u["file_sha256"].toString().toLatin1();
    for (const QString& n : c.first_files + c.later_files) expected << sha[n];
    EXPECT_EQ(sent, expected);
    QStringList left;
    for (int r = 0; r < queue_->row_count(); ++r) {
      left << QFileInfo(queue_->path(r)).completeBaseName();
      EXPECT_EQ(queue_->progress(r), 100) << r;
    }
    EXPECT_EQ(left, c.rows_left);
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
    rc_->book().links.clear();
    queue_->clear();
    rc_->book().active_row = -1;
    settings_.account.premium = Flag::from_text(c.premium);
    settings_.account.trovians = Flag::from_text(c.trovians);
    settings_.account.username = c.user;
    settings_.account.password = c.pass;
    account_.member_id = c.member;
    account_.login_state = (QString(c.premium) == "1" || QString(c.trovians) == "1") ? "VALiD" : "";
    const QString path = add_file(QString("f_%1.bin").arg(c.name[0]), 4000);
    view_.panels[Panel::Status].clear();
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

// A refused account stops the run and keeps every row; what the check found
// is in the status panel and what to do about it in the error display. With
// auto-upload on, the next check that accepts the account starts the run.
TEST_F(EngineAccounts, ARefusedAccountStopsTheRunAndKeepsTheQueue) {
  for (const bool auto_upload : {false, true}) {
    SCOPED_TRACE(auto_upload ? "auto-upload" : "no auto-upload");
    service_->reset();
    queue_->clear();
    rc_->book() = {};
    view_.errors.clear();
    settings_.general.auto_upload = auto_upload;
    settings_.account.premium = true;
    settings_.account.username = "alice";
    settings_.account.password = "wrong";
    account_.login_state = msg(Msg::PremiumWrongPassword);
    const QString a = add_file("a.bin", 1000);
    const QString b = add_file("b.bin", 2000);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return !rc_->book().uploading; }));
    pump_for(kReconnectMs * 2);
    ASSERT_EQ(queue_->row_count(), 2);
    EXPECT_EQ(queue_->path(0), a);
    EXPECT_EQ(queue_->path(1), b);
    EXPECT_NEAR(rc_->queue_total_kb(), 3000.0 / 1024, 1e-9);
    EXPECT_EQ(view_.refused_account, msg(Msg::PremiumWrongPassword));
    EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::PremiumWrongPassword));
    EXPECT_EQ(view_.errors,
              QStringList{msg(Msg::AccountStopped).arg(msg(Msg::PremiumWrongPassword))});
    EXPECT_TRUE(view_.upload_button);
    EXPECT_FALSE(rc_->reconnector()->isActive());
    EXPECT_TRUE(requests("upload").isEmpty());
    EXPECT_EQ(rc_->next_row(), 0);

    // Another refusal changes nothing; an accepted account starts the run
    // when files start by themselves.
    rc_->account_check_ended();
    EXPECT_FALSE(rc_->book().uploading);
    settings_.account.password = "secret";
    account_.login_state = "VALiD";
    rc_->account_check_ended();
    if (auto_upload) {
      ASSERT_TRUE(wait_run_end());
      ASSERT_EQ(requests("upload").size(), 2);
      EXPECT_EQ(requests("upload")[0]["file_sha256"].toString().toLatin1(), file_sha(a));
    } else {
      pump_for(kReconnectMs);
      EXPECT_FALSE(rc_->book().uploading);
      EXPECT_TRUE(requests("upload").isEmpty());
      EXPECT_EQ(queue_->row_count(), 2);
    }
  }
}

// Nothing known about the account (its check failed or still runs): the
// queue stays and the run waits for an answer. A check that gets no answer
// is asked again one reconnect interval later.
TEST_F(EngineAccounts, AnUncheckedAccountKeepsTheQueueUntilTheCheckAnswers) {
  struct Case {
    const char* name;
    QString answer;  // login_state when the check ends
    bool uploads;
  } cases[] = {
      {"accepted", "VALiD", true},
      {"wrong password", "Invalid premium password!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    queue_->clear();
    rc_->book().active_row = -1;
    view_.refused_account.clear();
    settings_.account.premium = true;
    settings_.account.username = "alice";
    settings_.account.password = "secret";
    account_.login_state.clear();  // the start-up check found no service
    bool check_running = false;
    int checks = 0;
    account_checks_.running = [&] { return check_running; };
    account_checks_.start = [&] {
      ++checks;
      check_running = true;
      account_.login_state.clear();
      return true;
    };
    add_file("a.bin", 3000);
    add_file("b.bin", 3000);

    rc_->start_upload_run();
    ASSERT_TRUE(
        wait_for([&] { return view_.panels[Panel::Status] == msg(Msg::AccountUnchecked); }));
    EXPECT_EQ(queue_->row_count(), 2);
    EXPECT_TRUE(rc_->book().uploading);
    EXPECT_FALSE(view_.upload_button);
    EXPECT_TRUE(rc_->reconnector()->isActive());
    // The next tick asks again; the run waits for that check however long it takes.
    ASSERT_TRUE(wait_for([&] { return checks == 1; }));
    EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AccountChecking));
    pump_for(kReconnectMs * 3);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(requests("upload").isEmpty());
    EXPECT_EQ(queue_->row_count(), 2);

    account_.login_state = c.answer;
    check_running = false;
    rc_->account_check_ended();
    if (c.uploads) {
      ASSERT_TRUE(wait_run_end());
      const auto ups = requests("upload");
      ASSERT_EQ(ups.size(), 2);
      EXPECT_EQ(ups[0]["values"].toObject()["login"].toString(), "alice");
    } else {
      // A definite refusal stops the run with its reason; the rows stay.
      EXPECT_EQ(queue_->row_count(), 2);
      EXPECT_EQ(view_.refused_account, c.answer);
      EXPECT_EQ(view_.panels[Panel::Status], c.answer);
      EXPECT_FALSE(rc_->book().uploading);
      pump_for(kReconnectMs * 2);
      EXPECT_TRUE(requests("upload").isEmpty());
    }
    EXPECT_FALSE(rc_->reconnector()->isActive());
    account_checks_.running = nullptr;
    account_checks_.start = nullptr;
  }
}

// The service answers an account it does not know with a reply that carries
// neither "savedfiles=1" nor "forbiddenfiles=1": no link, so the request
// failed and is tried again; nothing is recorded and the run does not end.
TEST_F(EngineAccounts, ReplyWithoutLinksIsAFailedRequest) {
  settings_.account.premium = true;
  settings_.account.username = "nobody";
  settings_.account.password = "x";
  account_.login_state = "VALiD";
  rc_->set_links_file(dir_.path() + "/links.txt");
  add_file("a.bin", 200 * 1024);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return requests("upload").size() >= 2; }));
  EXPECT_TRUE(rc_->book().uploading);
  EXPECT_LT(queue_->progress(0), 100);
  EXPECT_TRUE(rc_->book().links.isEmpty());
  EXPECT_TRUE(view_.history.isEmpty());
  EXPECT_FALSE(QFile::exists(rc_->links_file()));
  EXPECT_FALSE(view_.panel_log[Panel::Status].contains(msg(Msg::AllUploaded)));
  EXPECT_TRUE(view_.panel_log[Panel::Status].contains(msg(Msg::Reconnecting)));
}

TEST_F(EngineRun, LinksFileKeepsOlderContentAndGetsOneLinePerUpload) {
  rc_->set_links_file(dir_.path() + "/links.txt");
  {
    QFile f(rc_->links_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older line\r\nsecond older\r\n");
  }
  for (int i = 0; i < 3; ++i) add_file(QString("l%1.bin").arg(i), 5000 + i);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  QByteArray expected = "older line\r\nsecond older\r\n";
  for (const QString& l : download_links()) expected += l.toLatin1() + "\r\n";
  QFile f(rc_->links_file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), expected);
  EXPECT_EQ(download_links().size(), 3);
}

// A file the service refuses is not reported as uploaded: its row says it
// was refused, the run's end says how many went up, and only real links
// reach the run's links, the history and the links file.
class EngineForbidden : public EngineRun {
  QString service_config() const override { return "[service]\nforbidden=*.exe\n"; }
};

TEST_F(EngineForbidden, ARefusedFileIsShownAsRefusedAndCountedAtTheRunsEnd) {
  for (const bool on_top : {false, true}) {
    SCOPED_TRACE(on_top ? "queue mode 1" : "queue mode 0");
    service_->reset();
    queue_->clear();
    rc_->book() = {};
    view_.history.clear();
    view_.run_links_given.clear();
    settings_.upload.file_on_top = on_top;
    rc_->set_links_file(dir_.path() + "/links.txt");
    QFile::remove(rc_->links_file());
    add_file("a.bin", 1000);
    const QString refused = add_file("b.exe", 2000);
    add_file("c.bin", 3000);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return !rc_->book().uploading; }));
    EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::RunEndSomeRefused).arg(2).arg(3).arg(1));
    const int row = queue_->find_path(refused);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(queue_->refused(row));
    EXPECT_EQ(queue_->progress(row), 100);
    EXPECT_EQ(queue_->row_count(), on_top ? 1 : 3);
    for (int r = 0; r < queue_->row_count(); ++r) EXPECT_EQ(queue_->refused(r), r == row) << r;
    // A refused row has no links to copy; an uploaded one has its own.
    EXPECT_EQ(queue_->download_link(row), "");
    EXPECT_EQ(queue_->delete_link(row), "");
    for (int r = 0; r < queue_->row_count(); ++r) {
      if (r != row) {
        EXPECT_TRUE(queue_->download_link(r).startsWith("http://")) << r;
      }
    }
    ASSERT_EQ(view_.run_links_given.size(), 1);
    const QStringList links = view_.run_links_given[0];
    ASSERT_EQ(links.size(), 2);
    for (const QString& link : links) EXPECT_TRUE(link.startsWith("http://")) << link;
    EXPECT_EQ(view_.history.size(), 2);
    EXPECT_EQ(QString::fromLocal8Bit(file_bytes(rc_->links_file())),
              links[0] + "\r\n" + links[1] + "\r\n");
    // The links box keeps the refused file's block with its texts.
    EXPECT_TRUE(rc_->book().links.toList().contains(msg(Msg::LabelDelete) + " " + forbidden_delete_text));

    // The next run that uploads everything says so again.
    add_file("d.bin", 500);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end());
  }
}

// In German the run's remaining time reads German in the status panel.
TEST_F(EngineRun, TheRemainingTimeSpeaksTheLanguageInForce) {
  apply_german_texts();
  add_file("film.bin", 3 * 1024 * 1024);
  service_->fault("upload", "slow", "rate=400000");
  rc_->start_upload_run();
  const bool shown = wait_for([&] {
    return view_.panels[Panel::Status].startsWith(QString::fromUtf8("Restzeit: "));
  });
  const QString panel = view_.panels[Panel::Status];
  const bool ended = wait_run_end();
  apply_english_texts();
  EXPECT_TRUE(shown) << panel.toStdString();
  EXPECT_TRUE(ended);
}

// The run knows an abort from its own state, not from the words in the
// status panel: a note of the window's that happens to hold "aborted" or
// "abgebrochen" (the name of a file that could not be packed) while a file
// goes up stops neither the progress shown nor the end of the run.
TEST_F(EngineRun, AStatusNoteNamingAbortedIsNoAbort) {
  for (const char* name : {"aborted.avi", "abgebrochen.avi"}) {
    SCOPED_TRACE(name);
    add_file(QString(name) + ".bin", 3 * 1024 * 1024);
    service_->fault("upload", "slow", "rate=400000");
    view_.set_panel(Panel::Status, QString());
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return queue_->progress(queue_->row_count() - 1) > 5; }));
    view_.set_panel(Panel::Status, msg(Msg::NotPacked).arg(name));
    ASSERT_TRUE(wait_for([&] { return view_.panels[Panel::Status].startsWith("ETA: "); }));
    ASSERT_TRUE(wait_run_end());
  }
}
