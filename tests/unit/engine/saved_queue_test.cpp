// ~queue.tmp kept in step with the queue, and the links file left as the
// user has it.
#include <stdexcept>

#include "engine/queue_saver.h"
#include "run_fixture.h"

namespace {

QByteArray lines_of(const QStringList& paths) {
  QByteArray b;
  for (const QString& p : paths) b += p.toLocal8Bit() + "\r\n";
  return b;
}

}  // namespace

class SavedQueue : public EngineRun {
 protected:
  void SetUp() override {
    EngineRun::SetUp();
    cfg_save_queue = "1";
    saver_ = rc_->queue_saver();
    file_ = QueueSaver::file_path();
  }
  // Lets the gathering timer run out.
  bool wait_saved() {
    return wait_for([this] { return !saver_->timer()->isActive(); }, 5000);
  }
  QStringList paths(int n, const QString& stem = "f") {
    QStringList l;
    for (int i = 0; i < n; ++i) l << dir_.path() + QString("/%1%2.bin").arg(stem).arg(i);
    return l;
  }

  QueueSaver* saver_ = nullptr;
  QString file_;
};

// One file added after a quiet spell is on disk before the call that added it
// returns. A whole folder handed over at once: the rows after that first
// write are gathered into one more write, not one per file; flush() writes a
// gathered edit at once.
TEST_F(SavedQueue, AnEditIsWrittenAtOnceAndABurstIsGathered) {
  const QStringList added = paths(1000);
  const int before = saver_->writes();
  queue_row(added[0], 2048);
  EXPECT_EQ(saver_->writes(), before + 1);
  EXPECT_EQ(file_bytes(file_), lines_of({added[0]}));
  for (const QString& p : added.mid(1)) queue_row(p, 2048);
  EXPECT_EQ(saver_->writes(), before + 1);
  EXPECT_TRUE(saver_->timer()->isActive());
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(saver_->writes(), before + 2);
  EXPECT_EQ(file_bytes(file_), lines_of(added));

  // Right after a write: gathered, until flush() ends the burst.
  const QString late = dir_.path() + "/late.bin";
  queue_row(late, 10);
  EXPECT_EQ(file_bytes(file_), lines_of(added));
  rc_->flush_saved_queue();
  EXPECT_EQ(saver_->writes(), before + 3);
  EXPECT_FALSE(saver_->timer()->isActive());
  EXPECT_EQ(file_bytes(file_), lines_of(added + QStringList{late}));
  rc_->flush_saved_queue();  // nothing waits: no write
  EXPECT_EQ(saver_->writes(), before + 3);

  // After a quiet spell a removal is written at once too.
  pump_for(QueueSaver::kGatherMs + 50);
  queue_->remove_row(0);
  EXPECT_EQ(saver_->writes(), before + 4);
  EXPECT_EQ(file_bytes(file_), lines_of(added.mid(1) + QStringList{late}));
}

TEST_F(SavedQueue, MovedAndRemovedRowsReachTheFile) {
  const QStringList p = paths(4);
  for (const QString& path : p) queue_row(path, 100);
  queue_->move_row(3, 0);
  queue_->remove_row(2);  // p[1] after the move
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(file_bytes(file_), lines_of({p[3], p[0], p[2]}));
  queue_->clear();
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(file_bytes(file_), "<unreadable>");
}

// A finished row leaves the file before anything else runs, so a crash right
// after it does not send it again; with none unfinished the file goes.
TEST_F(SavedQueue, AFinishedRowLeavesTheFileAtOnce) {
  const QStringList p = paths(3);
  for (const QString& path : p) queue_row(path, 100);
  rc_->save_queue();
  ASSERT_EQ(file_bytes(file_), lines_of(p));
  rc_->book().active_row = 0;
  queue_->set_progress(0, 100);
  EXPECT_EQ(file_bytes(file_), lines_of({p[1], p[2]}));
  queue_->set_progress(1, 57);  // progress alone writes nothing
  EXPECT_FALSE(saver_->timer()->isActive());
  queue_->set_progress(1, 100);
  queue_->set_progress(2, 100);
  EXPECT_EQ(file_bytes(file_), "<unreadable>");
  queue_->set_progress(2, 99);  // unfinished again: back in the file
  EXPECT_EQ(file_bytes(file_), lines_of({p[2]}));
}

// A sent file's links are on disk (history and links file) before its row
// leaves ~queue.tmp: a kill between the two writes sends the file again at
// the next start, at worst, and never loses its links.
TEST_F(SavedQueue, LinksAreWrittenBeforeTheRowLeavesTheFile) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("queue mode ") + mode);
    cfg_file_on_top = mode;
    queue_->clear();
    rc_->book().active_row = -1;
    view_.history.clear();
    links_file = dir_.path() + "/links.txt";
    QFile::remove(links_file);
    add_file("a.bin", 3000);
    add_file("b.bin", 4000);
    rc_->save_queue();
    int checked = 0;
    // Runs right after the saver has written the file without the row.
    const auto conn = QObject::connect(queue_.get(), &UploadQueue::finished_changed, [&](int row) {
      if (queue_->progress(row) != 100) return;
      const QString path = queue_->cell(row, COL_PATH);
      EXPECT_FALSE(QueueSaver::saved_lines().contains(path));
      ASSERT_FALSE(view_.history.isEmpty());
      EXPECT_EQ(view_.history.last().file_name, QFileInfo(path).fileName());
      EXPECT_TRUE(file_bytes(links_file).endsWith(last_download_link.toLatin1() + "\r\n"));
      ++checked;
    });
    rc_->start_upload_run();
    const bool ended = wait_run_end();
    QObject::disconnect(conn);
    ASSERT_TRUE(ended);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(view_.history.size(), 2);
    EXPECT_EQ(file_bytes(file_), "<unreadable>");
  }
}

// A first path that begins with a byte-order mark's character keeps it:
// read back, the file gives the same paths in the same order.
TEST_F(SavedQueue, AFirstPathStartingWithAByteOrderMarkReadsBackTheSame) {
  const QStringList p = {QString(QChar(0xFEFF)) + dir_.path() + "/marked.bin",
                         dir_.path() + "/plain.bin"};
  for (const QString& path : p) queue_row(path, 100);
  rc_->save_queue();
  EXPECT_EQ(QueueSaver::saved_lines(), p);
}

TEST_F(SavedQueue, WithSavingOffAnEditRemovesTheFile) {
  const QStringList p = paths(2);
  queue_row(p[0], 100);
  ASSERT_TRUE(wait_saved());
  ASSERT_EQ(file_bytes(file_), lines_of({p[0]}));
  cfg_save_queue = "0";
  queue_row(p[1], 100);
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(file_bytes(file_), "<unreadable>");
}

// The saved lines are read at the program's start, before hand-overs are
// taken. An edit before or during the restore (a file handed over by a
// second copy) is written at once, and every line not yet through the intake
// stays in the file beside it; a line the intake refused leaves it.
TEST_F(SavedQueue, LinesNotYetRestoredStayInEveryWrite) {
  const QStringList p = paths(3);
  const QString handed = dir_.path() + "/handed.bin", during = dir_.path() + "/during.bin";
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p)));
  EXPECT_EQ(rc_->take_saved_queue(), p);

  queue_row(handed, 100);  // before the restore
  EXPECT_EQ(file_bytes(file_), lines_of(QStringList{handed} + p));
  QList<QByteArray> seen;
  rc_->restore_saved_queue([&](const QString& line) {
    if (line != p[1]) queue_row(line, 100);  // p[1] is gone from the disk
    if (line == p[0]) queue_row(during, 100);
    pump_for(QueueSaver::kGatherMs + 100);
    seen << file_bytes(file_);
  });
  EXPECT_EQ(seen, (QList<QByteArray>{lines_of({handed, p[0], during, p[1], p[2]}),
                                     lines_of({handed, p[0], during, p[1], p[2]}),
                                     lines_of({handed, p[0], during, p[2]})}));
  EXPECT_EQ(file_bytes(file_), lines_of({handed, p[0], during, p[2]}));
  EXPECT_TRUE(saver_->lines_not_restored().isEmpty());

  // A line that throws ends the restore; it and the lines after it stay in
  // the file for the next start.
  queue_->clear();
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p)));
  rc_->take_saved_queue();
  EXPECT_THROW(rc_->restore_saved_queue([&](const QString& line) {
    if (line == p[1]) throw std::runtime_error("cannot open");
    queue_row(line, 100);
  }),
               std::runtime_error);
  rc_->save_queue();
  EXPECT_EQ(file_bytes(file_), lines_of(p));
}

// Saving off at the start: nothing is restored, and when the user switches
// saving on later, the old lines do not come back into the file.
TEST_F(SavedQueue, WithSavingOffTheTakenLinesAreNotKept) {
  const QStringList p = paths(2);
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p)));
  rc_->take_saved_queue();
  cfg_save_queue = "0";
  rc_->forget_saved_queue();
  cfg_save_queue = "1";
  queue_row(dir_.path() + "/new.bin", 100);
  EXPECT_EQ(file_bytes(file_), lines_of({dir_.path() + "/new.bin"}));
}

// A run with saving on: after a normal end nothing is left to send again.
TEST_F(SavedQueue, AfterTheRunEndsTheFileIsGone) {
  add_file("a.bin", 3000);
  add_file("b.bin", 3000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(file_bytes(file_), "<unreadable>");
  EXPECT_FALSE(saver_->timer()->isActive());
}

// The links file is the user's: whatever bytes it holds stay, and each link
// is added after them.
TEST_F(EngineRun, LinksFileKeepsItsBytesExactly) {
  struct Case {
    const char* name;
    QByteArray before;
    QByteArray joint;  // what goes between the old bytes and the link
  } cases[] = {
      {"LF line ends, Latin-1, NUL", QByteArray("caf\xe9 \xfc\n\0tail\n", 13), ""},
      {"no line end at the end", QByteArray("na\xefve\0x", 7), "\r\n"},
      {"ends with CR alone", "old\r", ""},
      {"empty file", "", ""},
      {"no file yet", "<unreadable>", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    links_file = dir_.path() + QString("/links%1.txt").arg(n);
    if (c.before != "<unreadable>") {
      ASSERT_NO_FATAL_FAILURE(put_file(links_file, c.before));
    }
    add_file(QString("l%1.bin").arg(n++), 3000);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end()) << c.name;
    const QString link = download_links().last();
    const QByteArray old = c.before == "<unreadable>" ? QByteArray() : c.before;
    EXPECT_EQ(file_bytes(links_file), old + c.joint + link.toLocal8Bit() + "\r\n") << c.name;
  }
}
