// The next row's server query, asked while the row in work goes up: its
// answer is used only when the run goes straight on to that row. After a
// stop in between, the row asks the service anew before its upload.
#include "run_fixture.h"

namespace {

enum class Break { DeleteRowInWork, PauseAfterTheFile, MoveTheNextRow };

struct BreakCase {
  const char* name;
  Break what;
};

TEST_F(EngineRun, AnAnswerAskedAheadIsDroppedWhenTheRunDoesNotGoStraightOn) {
  const BreakCase cases[] = {
      {"the row in work deleted, then a new start", Break::DeleteRowInWork},
      {"paused after the file, then resumed", Break::PauseAfterTheFile},
      {"the next row moved down", Break::MoveTheNextRow},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    // Each answer names another server, so the upload's host tells which
    // answer it went on.
    service_->name_server("1", true);
    queue_->clear();
    rc_->book() = {};
    QStringList paths = {add_file("a.bin", 60000), add_file("b.bin", 3000),
                         add_file("c.bin", 4000)};
    // The first file is read slowly (about three seconds): the next row's
    // query is asked while it goes up.
    service_->fault("upload", "slow", "rate=20000");
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] {
      return rc_->server_look_ahead().asked() > 0 && requests("info").size() == 2;
    }));
    const int asked_before = rc_->server_look_ahead().asked();
    QString next = paths[1];
    switch (c.what) {
      case Break::DeleteRowInWork:
        rc_->remove_rows({0});
        paths.removeFirst();
        ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
        rc_->start_upload_run();
        break;
      case Break::PauseAfterTheFile:
        rc_->pause_upload(false);
        ASSERT_TRUE(wait_for([&] { return queue_->progress(0) == 100; }));
        ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
        rc_->resume_upload();
        break;
      case Break::MoveTheNextRow:
        ASSERT_TRUE(rc_->move_row(1, 2));
        paths.swapItemsAt(1, 2);
        next = paths[1];
        break;
    }
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(queue_->row_count(), paths.size());
    const QList<QJsonObject> infos = requests("info"), ups = requests("upload");
    QStringList sent;
    for (const QJsonObject& up : ups)
      if (up["complete"].toBool()) sent << up["file_sha256"].toString();
    QStringList expected;
    for (const QString& p : paths) expected << QString::fromLatin1(file_sha(p));
    // A deleted row's upload cut midway may be on record too, now or (the
    // service noticing the cut late) in the next case.
    sent.removeIf([&](const QString& sha) { return !expected.contains(sha); });
    EXPECT_EQ(sent, expected);
    // The file after the break went to the server of a query of its own,
    // the third, not on the answer asked before the break; the last file
    // on the answer asked ahead for it.
    ASSERT_EQ(infos.size(), 4);
    QJsonObject after;
    for (const QJsonObject& up : ups)
      if (up["complete"].toBool() && up["file_sha256"].toString().toLatin1() == file_sha(next))
        after = up;
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after["host"].toString(),
              QString("up%1cg.localhost:%2").arg(infos[2]["server"].toString()).arg(service_->port()));
    // The run asks ahead again once it goes on.
    EXPECT_GT(rc_->server_look_ahead().asked(), asked_before);
  }
}

// A run that goes straight on: one query per file, every one asked ahead
// but the first, and each file on the answer asked for it.
TEST_F(EngineRun, EachFileAfterTheFirstGoesOnTheAnswerAskedAheadForIt) {
  service_->name_server("5", true);
  QStringList paths;
  for (int i = 0; i < 4; ++i) paths << add_file(QString("f%1.bin").arg(i), 5000 + i);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  const QList<QJsonObject> infos = requests("info"), ups = requests("upload");
  ASSERT_EQ(ups.size(), 4);
  ASSERT_EQ(infos.size(), 4);
  EXPECT_EQ(rc_->server_look_ahead().asked(), 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ups[i]["file_sha256"].toString().toLatin1(), file_sha(paths[i]));
    EXPECT_EQ(ups[i]["host"].toString(),
              QString("up%1cg.localhost:%2").arg(5 + i).arg(service_->port()));
    EXPECT_LE(infos[i]["started_ms"].toInteger(), ups[i]["started_ms"].toInteger());
  }
}

}  // namespace
