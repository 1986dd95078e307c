// ~queue.tmp kept in step with the queue, and the links file left as the
// user has it.
#include <sys/mman.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <cstring>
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
    settings_.general.save_queue = true;
    saver_ = rc_->queue_saver();
    file_ = QueueSaver::file_path();
    journal_ = QueueSaver::journal_path();
  }
  // What the next start would restore: the list with its journal.
  static QStringList saved() { return QueueSaver::saved_lines(); }
  bool nothing_saved() const { return !QFile::exists(file_) && !QFile::exists(journal_); }
  // Lets the gathering timer run out and a rewrite under way land.
  bool wait_saved() {
    return wait_for([this] { return !saver_->timer()->isActive() && !saver_->rewriting(); }, 5000);
  }
  QStringList paths(int n, const QString& stem = "f") {
    QStringList l;
    for (int i = 0; i < n; ++i) l << dir_.path() + QString("/%1%2.bin").arg(stem).arg(i);
    return l;
  }

  QueueSaver* saver_ = nullptr;
  QString file_, journal_;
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
  EXPECT_EQ(saved(), added);

  // Right after a write: gathered, until flush() ends the burst.
  const QString late = dir_.path() + "/late.bin";
  queue_row(late, 10);
  EXPECT_EQ(saved(), added);
  rc_->flush_saved_queue();
  EXPECT_EQ(saver_->writes(), before + 3);
  EXPECT_FALSE(saver_->timer()->isActive());
  EXPECT_EQ(saved(), added + QStringList{late});
  rc_->flush_saved_queue();  // nothing waits: no write
  EXPECT_EQ(saver_->writes(), before + 3);

  // After a quiet spell a removal is written at once too.
  pump_for(QueueSaver::kGatherMs + 50);
  queue_->remove_row(0);
  EXPECT_EQ(saver_->writes(), before + 4);
  EXPECT_EQ(saved(), added.mid(1) + QStringList{late});
}

TEST_F(SavedQueue, MovedAndRemovedRowsReachTheFile) {
  const QStringList p = paths(4);
  for (const QString& path : p) queue_row(path, 100);
  queue_->move_row(3, 0);
  queue_->remove_row(2);  // p[1] after the move
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(saved(), (QStringList{p[3], p[0], p[2]}));
  queue_->clear();
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(nothing_saved());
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
  EXPECT_EQ(saved(), (QStringList{p[1], p[2]}));
  queue_->set_progress(1, 57);  // progress alone writes nothing
  EXPECT_FALSE(saver_->timer()->isActive());
  queue_->set_progress(1, 100);
  queue_->set_progress(2, 100);
  EXPECT_TRUE(nothing_saved());
  queue_->set_progress(2, 99);  // unfinished again: back in the file
  EXPECT_EQ(saved(), QStringList{p[2]});
}

// Each finished row leaves the saved queue with a write of its own, before
// the next thing runs (a kill right after it loses nothing), but the disk is
// asked to sync the journal at most once per gathering interval: a sync per
// row would make the disk write the journal's last page again for every file.
TEST_F(SavedQueue, FinishedRowsAreWrittenAtOnceAndTheirSyncsGathered) {
  const QStringList p = paths(200);
  for (const QString& path : p) queue_row(path, 10);
  rc_->save_queue();
  const int syncs_before = saver_->journal_syncs();
  QElapsedTimer clock;
  clock.start();
  // The last row stays unfinished, so the journal is not dropped with the list.
  for (int r = 0; r + 1 < p.size(); ++r) {
    rc_->book().active_row = r;
    queue_->set_progress(r, 100);
    ASSERT_EQ(saved(), p.mid(r + 1)) << "row " << r;
  }
  ASSERT_TRUE(wait_for([&] { return saver_->journal_syncs() > syncs_before; }, 5000));
  pump_for(2 * QueueSaver::kGatherMs);  // the gathered sync comes
  const int syncs = saver_->journal_syncs() - syncs_before;
  EXPECT_GE(syncs, 1);
  EXPECT_LE(syncs, 2 + clock.elapsed() / QueueSaver::kGatherMs)
      << "for " << p.size() - 1 << " finished rows in " << clock.elapsed() << " ms";
}

// A folder comes in slices (one insertion each, as the intake makes them):
// the first slice writes the list, every later one goes to the journal, so
// the window is not held up by rewrites of an ever longer list. When the run
// has finished every row, both files go.
TEST_F(SavedQueue, AGrowingFolderGoesToTheJournalWithoutRewritingTheList) {
  const int before = saver_->list_writes();
  QStringList all;
  for (int slice = 0; slice < 30; ++slice) {
    QVector<QueueRow> rows;
    for (int i = 0; i < 100; ++i) {
      const QString path =
          dir_.path() + QString("/piece %1.bin").arg(all.size(), 5, 10, QChar('0'));
      rows << QueueRow{path, QFileInfo(path).fileName(), 10, 0, {}};
      all << path;
    }
    queue_->append_rows(rows);
    rc_->flush_saved_queue();
  }
  EXPECT_EQ(saver_->list_writes() - before, 1);
  EXPECT_EQ(saved(), all);
  int& active_row = rc_->book().active_row;
  for (int r = 0; r < queue_->row_count(); ++r) {
    active_row = r;
    queue_->set_progress(r, 100);
  }
  EXPECT_TRUE(nothing_saved());
}

// A sent file's links are on disk (history and links file) before its row
// leaves ~queue.tmp: a kill between the two writes sends the file again at
// the next start, at worst, and never loses its links.
TEST_F(SavedQueue, LinksAreWrittenBeforeTheRowLeavesTheFile) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("queue mode ") + mode);
    settings_.upload.file_on_top = Flag::from_text(mode);
    queue_->clear();
    rc_->book().active_row = -1;
    view_.history.clear();
    rc_->set_links_file(dir_.path() + "/links.txt");
    QFile::remove(rc_->links_file());
    add_file("a.bin", 3000);
    add_file("b.bin", 4000);
    rc_->save_queue();
    int checked = 0;
    // Runs right after the saver has written the file without the row.
    const auto conn = QObject::connect(queue_.get(), &UploadQueue::finished_changed, [&](int row) {
      if (queue_->progress(row) != 100) return;
      const QString path = queue_->path(row);
      EXPECT_FALSE(QueueSaver::saved_lines().contains(path));
      ASSERT_FALSE(view_.history.isEmpty());
      EXPECT_EQ(view_.history.last().file_name, QFileInfo(path).fileName());
      EXPECT_TRUE(file_bytes(rc_->links_file())
                      .endsWith(view_.history.last().download.toLatin1() + "\r\n"));
      ++checked;
    });
    rc_->start_upload_run();
    const bool ended = wait_run_end();
    QObject::disconnect(conn);
    ASSERT_TRUE(ended);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(view_.history.size(), 2);
    EXPECT_TRUE(nothing_saved());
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
  settings_.general.save_queue = false;
  queue_row(p[1], 100);
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(nothing_saved());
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
  QList<QStringList> seen;
  rc_->restore_saved_queue([&](const QStringList& lines) {
    for (const QString& line : lines) {
      if (line != p[1]) queue_row(line, 100);  // p[1] is gone from the disk
      if (line == p[0]) queue_row(during, 100);
      pump_for(QueueSaver::kGatherMs + 100);
      seen << saved();
    }
    return lines.size();
  });
  EXPECT_EQ(seen, (QList<QStringList>{{handed, p[0], during, p[1], p[2]},
                                      {handed, p[0], during, p[1], p[2]},
                                      {handed, p[0], during, p[2]}}));
  // The restore ends with the list written whole, in its old form.
  EXPECT_EQ(file_bytes(file_), lines_of({handed, p[0], during, p[2]}));
  EXPECT_FALSE(QFile::exists(journal_));
  EXPECT_TRUE(saver_->lines_not_restored().isEmpty());

  // A line that throws ends the restore; it and the lines after it stay in
  // the file for the next start.
  queue_->clear();
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p)));
  rc_->take_saved_queue();
  EXPECT_THROW(rc_->restore_saved_queue([&](const QStringList& lines) {
    for (const QString& line : lines) {
      if (line == p[1]) throw std::runtime_error("cannot open");
      queue_row(line, 100);
    }
    return lines.size();
  }),
               std::runtime_error);
  rc_->save_queue();
  EXPECT_EQ(saved(), p);
}

// A long saved queue comes back in batches, each batch's rows in one insert
// (a row of another origin among them, as a hand-over inside a batch): the
// lines the intake passed over leave the file, and when a stop cuts a batch
// short, the lines it did not take stay after the queue's rows, in order.
TEST_F(SavedQueue, ALongQueueComesBackInBatchesAndAStopKeepsTheRest) {
  const QStringList lines = paths(2500);
  const QString handed = dir_.path() + "/handed.bin";
  const qsizetype stop_at = 2200;
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(lines)));
  rc_->take_saved_queue();
  QHash<QString, qsizetype> index;
  for (qsizetype i = 0; i < lines.size(); ++i) index[lines[i]] = i;
  const auto refused = [&](const QString& line) { return index[line] % 7 == 3; };
  int batches = 0, inserts = 0;
  QObject::connect(queue_.get(), &UploadQueue::rows_inserted, [&] { ++inserts; });
  rc_->restore_saved_queue([&](const QStringList& batch) {
    ++batches;
    QVector<QueueRow> rows;
    qsizetype taken = 0;
    for (const QString& line : batch) {
      if (index[line] == stop_at) break;
      if (!refused(line)) rows << QueueRow{line, QFileInfo(line).fileName(), 100, 0, {}};
      if (line == lines[10]) rows << QueueRow{handed, "handed.bin", 100, 0, {}};
      ++taken;
    }
    queue_->append_rows(rows);
    return taken;
  });
  EXPECT_EQ(batches, 3);
  EXPECT_EQ(inserts, 3);
  QStringList expected;
  for (qsizetype i = 0; i < stop_at; ++i) {
    if (!refused(lines[i])) expected << lines[i];
    if (i == 10) expected << handed;
  }
  ASSERT_EQ(queue_->row_count(), expected.size());
  expected += lines.mid(stop_at);
  EXPECT_EQ(saved(), expected);
  EXPECT_EQ(saver_->lines_left(), lines.size() - stop_at);
}

// What the saver writes the next start reads back, however long: a queue
// of long paths takes tens of MB (here some 70 MB).
TEST_F(SavedQueue, AQueueOfLongPathsComesBackWhole) {
  const QString stem = dir_.path() + "/" + QString(250, u'd') + "/";
  QString deep = stem;
  while (deep.size() < 3900) deep += QString(250, u'e') + "/";
  QVector<QueueRow> rows;
  QStringList expected;
  for (int i = 0; i < 18000; ++i) {
    const QString name = QString("f%1.bin").arg(i);
    rows << QueueRow{deep + name, name, 100, 0, {}};
    expected << deep + name;
  }
  queue_->append_rows(rows);
  rc_->save_queue();
  ASSERT_GT(QFileInfo(file_).size(), 64 * 1024 * 1024);
  FileUse use = FileUse::Missing;
  EXPECT_EQ(QueueSaver::saved_lines(&use), expected);
  EXPECT_EQ(use, FileUse::Usable);
}

// Saving off at the start: nothing is restored, and when the user switches
// saving on later, the old lines do not come back into the file.
TEST_F(SavedQueue, WithSavingOffTheTakenLinesAreNotKept) {
  const QStringList p = paths(2);
  ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p)));
  rc_->take_saved_queue();
  settings_.general.save_queue = false;
  rc_->forget_saved_queue();
  settings_.general.save_queue = true;
  queue_row(dir_.path() + "/new.bin", 100);
  EXPECT_EQ(saved(), QStringList{dir_.path() + "/new.bin"});
}

// A run with saving on: after a normal end nothing is left to send again.
TEST_F(SavedQueue, AfterTheRunEndsTheFileIsGone) {
  add_file("a.bin", 3000);
  add_file("b.bin", 3000);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_TRUE(nothing_saved());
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
    rc_->set_links_file(dir_.path() + QString("/links%1.txt").arg(n));
    if (c.before != "<unreadable>") {
      ASSERT_NO_FATAL_FAILURE(put_file(rc_->links_file(), c.before));
    }
    add_file(QString("l%1.bin").arg(n++), 3000);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end()) << c.name;
    const QString link = download_links().last();
    const QByteArray old = c.before == "<unreadable>" ? QByteArray() : c.before;
    EXPECT_EQ(file_bytes(rc_->links_file()), old + c.joint + link.toLocal8Bit() + "\r\n") << c.name;
  }
}

// ---------------------------------------------------------------- the journal

// The list with its journal applied, as the next start reads them: edits in
// order, a removal taking the first line of that path, a journal made for
// other list bytes ignored, and a last line cut short (a kill or a full disk
// in the middle of an append) or a line that is no edit never giving a path.
TEST(QueueJournal, ReplayGivesTheSavedLines) {
  const QByteArray list = "/q/a\r\n/q/b\r\n/q/a\r\n";
  const QByteArray head = QueueSaver::journal_header(list);
  const QByteArray bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    QByteArray journal;
    QStringList lines;
    bool whole;
  } cases[] = {
      {"no journal", "", {"/q/a", "/q/b", "/q/a"}, true},
      {"header alone", head, {"/q/a", "/q/b", "/q/a"}, true},
      {"added and removed",
       head + "+/q/c\r\n-/q/b\r\n+/q/d\r\n-/q/c\r\n",
       {"/q/a", "/q/a", "/q/d"},
       true},
      {"a removal takes the first of two",
       head + "-/q/a\r\n+/q/a\r\n",
       {"/q/b", "/q/a", "/q/a"},
       true},
      {"removing what is not there", head + "-/q/x\r\n-/q/b\r\n-/q/b\r\n", {"/q/a", "/q/a"}, true},
      {"LF line ends", head + "+/q/c\n-/q/a\n", {"/q/b", "/q/a", "/q/c"}, true},
      {"made for another list",
       QueueSaver::journal_header("/q/a\r\n") + "-/q/a\r\n",
       {"/q/a", "/q/b", "/q/a"},
       false},
      {"cut in the header", head.left(10), {"/q/a", "/q/b", "/q/a"}, false},
      {"last removal cut short", head + "+/q/c\r\n-/q/", {"/q/a", "/q/b", "/q/a", "/q/c"}, false},
      {"last addition cut short", head + "-/q/b\r\n+/q/ha", {"/q/a", "/q/a"}, false},
      {"cut between CR and LF", head + "-/q/b\r", {"/q/a", "/q/b", "/q/a"}, false},
      {"a line that is no edit ends it",
       head + "-/q/b\r\n" + QByteArray(3, '\0') + "\r\n-/q/a\r\n",
       {"/q/a", "/q/a"},
       false},
      {"an empty path ends it", head + "+\r\n-/q/a\r\n", {"/q/a", "/q/b", "/q/a"}, false},
      // The journal's line ends are CR LF; a CR alone inside a line is no
      // part of a path (none is written, and the list would split there).
      {"a CR inside a line ends it",
       head + "+/q/c\r\n+/q/d\r1-/q/a\r\n+/q/e\r\n",
       {"/q/a", "/q/b", "/q/a", "/q/c"},
       false},
      {"a NUL inside a path is read as it stands",
       head + "+/q/c" + QByteArray("\0.txt", 5) + "\r\n",
       {"/q/a", "/q/b", "/q/a", "/q/c" + QString(QChar(0)) + ".txt"},
       true},
      {"a later line names the list: the edits after it",
       QueueSaver::journal_header("/q/a\r\n") + "+/q/b\r\n+/q/x\r\n" + head + "-/q/b\r\n+/q/y\r\n",
       {"/q/a", "/q/a", "/q/y"},
       true},
      {"named at the start and further down: the edits after the last",
       head + "+/q/x\r\n" + head + "-/q/a\r\n",
       {"/q/b", "/q/a"},
       true},
      {"a line naming another list ends the edits",
       head + "+/q/x\r\n" + QueueSaver::journal_header("/q/b\r\n") + "-/q/a\r\n",
       {"/q/a", "/q/b", "/q/a", "/q/x"},
       false},
      {"a path beginning with a byte-order mark",
       head + "+" + bom + "/q/m\r\n-/q/a\r\n",
       {"/q/b", "/q/a", QString(QChar(0xFEFF)) + "/q/m"},
       true},
  };
  for (const Case& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(QueueSaver::replay(list, c.journal, &whole), c.lines) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
}

// A journal shorter than its list's header is no journal for it, and
// nothing before its bytes is read (they sit right after a page that may not
// be read).
TEST(QueueJournal, AJournalShorterThanItsHeaderGivesTheList) {
  const long page = ::sysconf(_SC_PAGESIZE);
  char* pages = static_cast<char*>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(::mprotect(pages, page, PROT_NONE), 0);
  const QByteArray list = "/q/a\r\n/q/b\r\n";
  for (const QByteArray& bytes : {QByteArray("-/q/a"), QueueSaver::journal_header(list).chopped(1),
                                  QueueSaver::journal_header(list)}) {
    std::memcpy(pages + page, bytes.constData(), bytes.size());
    const QByteArray journal = QByteArray::fromRawData(pages + page, bytes.size());
    EXPECT_EQ(QueueSaver::replay(list, journal), (QStringList{"/q/a", "/q/b"})) << bytes.constData();
  }
  ::munmap(pages, 2 * page);
}

// Every edit of a long, mixed session: after each one (and its gathered
// write) the list with its journal reads back as the queue's unfinished rows
// from the row in work on, as the whole list would. The journal carries most
// of the edits; the list alone is written at the end of a normal session.
TEST_F(SavedQueue, TheListWithItsJournalFollowsEveryEdit) {
  int& active_row = rc_->book().active_row;
  const auto expected = [&] {
    QStringList l;
    const int rows = queue_->row_count();
    for (int r = qMin(qMax(active_row, 0), rows - 1); rows > 0 && r < rows; ++r)
      if (queue_->progress(r) != 100) l << queue_->path(r);
    return l;
  };
  QRandomGenerator rng(24);
  int added = 0, appended_writes = 0, rewrites = 0;
  for (int step = 0; step < 600; ++step) {
    const int rows = queue_->row_count();
    const int pick = int(rng.bounded(100));
    const qint64 journal_before = QFileInfo(journal_).size();
    QString what;
    if (rows < 3 || pick < 30) {
      what = "add";
      queue_row(dir_.path() + QString("/row %1.bin").arg(added++), 10);
    } else if (pick < 65) {
      what = "finish the next row";  // the run walking down (queue mode "0")
      const int next = qMax(active_row, 0);
      if (next >= rows) continue;
      active_row = next;
      queue_->set_progress(next, 100);
      if (next + 1 < rows) active_row = next + 1;
    } else if (pick < 75) {
      what = "finished row leaves";  // queue mode "1"
      const int r = int(rng.bounded(rows));
      if (queue_->progress(r) != 100) continue;
      queue_->remove_row(r);
      if (r < active_row) --active_row;
    } else if (pick < 85) {
      what = "unfinished row deleted";
      const int from = qMax(active_row, 0);
      if (from >= rows) continue;
      const int r = from + int(rng.bounded(rows - from));
      queue_->remove_row(r);
      if (r < active_row) --active_row;
      if (active_row >= queue_->row_count()) active_row = queue_->row_count() - 1;
    } else if (pick < 93) {
      what = "move";
      const int from = qMax(active_row, 0) + 1, span = rows - from;
      if (span < 2) continue;
      queue_->move_row(from + int(rng.bounded(span)), from + int(rng.bounded(span)));
    } else if (pick < 96) {
      what = "sent again";
      const int r = int(rng.bounded(rows));
      if (r < active_row || queue_->progress(r) != 100) continue;
      queue_->set_progress(r, 0);
    } else {
      what = "clear";
      if (rng.bounded(4) != 0) continue;
      queue_->clear();
      active_row = -1;
    }
    rc_->flush_saved_queue();
    const qint64 journal_after = QFileInfo(journal_).size();
    if (journal_after > journal_before && journal_before > 0) ++appended_writes;
    // Which files are saved is on disk at once; their order once a rewrite
    // under way (a move) has landed. Most steps go on with it still under
    // way, so edits come while it is written.
    const auto sorted = [](QStringList l) {
      l.sort();
      return l;
    };
    ASSERT_EQ(sorted(saved()), sorted(expected())) << "step " << step << ": " << what.toStdString();
    rewrites += saver_->rewriting() ? 1 : 0;
    if (rng.bounded(4) == 0) {
      ASSERT_TRUE(wait_saved());
      ASSERT_EQ(saved(), expected()) << "step " << step << ": " << what.toStdString();
    }
  }
  EXPECT_GT(appended_writes, 100);
  EXPECT_GT(rewrites, 20);
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(saved(), expected());
  // A normal close writes the list whole: the old form, and no journal.
  rc_->save_queue();
  EXPECT_FALSE(QFile::exists(journal_));
  if (expected().isEmpty())
    EXPECT_TRUE(nothing_saved());
  else
    EXPECT_EQ(file_bytes(file_), QueueSaver::bytes_of(expected()));
}

// A kill between the list's rewrite and the journal's removal leaves the new
// list beside the old journal: the journal names the old list and is not
// applied, so no edit counts twice (a row added before would come back twice).
TEST_F(SavedQueue, AJournalLeftFromBeforeTheListWasRewrittenIsIgnored) {
  int& active_row = rc_->book().active_row;
  const QStringList p = paths(6);
  for (const QString& path : p.mid(0, 4)) queue_row(path, 100);
  rc_->save_queue();
  active_row = 0;
  queue_->set_progress(0, 100);
  queue_row(p[4], 100);
  rc_->flush_saved_queue();
  const QByteArray old_journal = file_bytes(journal_);
  ASSERT_TRUE(old_journal.contains("+" + p[4].toLocal8Bit()));
  ASSERT_EQ(saved(), (QStringList{p[1], p[2], p[3], p[4]}));

  queue_row(p[5], 100);
  rc_->save_queue();  // the list whole, as at a close
  ASSERT_FALSE(QFile::exists(journal_));
  ASSERT_NO_FATAL_FAILURE(put_file(journal_, old_journal));
  EXPECT_EQ(saved(), (QStringList{p[1], p[2], p[3], p[4], p[5]}));
}

// A ~queue.tmp as the program wrote it before the journal came, with no
// journal beside it: every line comes back as it stands, whatever the line
// ends, and a first line kept apart from a byte-order mark keeps its mark.
TEST_F(SavedQueue, AnOldListWithoutJournalIsRestoredExactly) {
  const QString d = dir_.path();
  const QString marked = QString(QChar(0xFEFF)) + d + "/marked.bin";
  const QByteArray old = "\r\n" + marked.toUtf8() + "\r\n" + (d + "/caf\u00e9 1.bin").toUtf8() +
                         "\n" + (d + "/two.bin").toUtf8() + "\r" + (d + "/last.bin").toUtf8();
  ASSERT_NO_FATAL_FAILURE(put_file(file_, old));
  const QStringList lines = {marked, d + "/caf\u00e9 1.bin", d + "/two.bin", d + "/last.bin"};
  EXPECT_EQ(rc_->take_saved_queue(), lines);
  rc_->restore_saved_queue([&](const QStringList& lines) {
    for (const QString& line : lines) queue_row(line, 100);
    return lines.size();
  });
  EXPECT_EQ(saved(), lines);
  EXPECT_EQ(file_bytes(file_), QueueSaver::bytes_of(lines));
  EXPECT_FALSE(QFile::exists(journal_));
}

// A journal that cannot be one (a device, a link to nothing, a file far
// too big) is not read, is named once at the start, and is never written
// over or removed: the list alone carries the queue, written whole.
TEST_F(SavedQueue, AJournalThatCannotBeOneIsLeftAsItIs) {
  int& active_row = rc_->book().active_row;
  const QStringList p = paths(3);
  struct Case {
    const char* name;
    std::function<void()> make;
    FileUse use;
  } cases[] = {
      {"device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", journal_)); }, FileUse::NotAFile},
      {"link_to_nothing", [&] { ASSERT_TRUE(QFile::link(app_dir + "gone", journal_)); },
       FileUse::NotAFile},
      {"too_big",
       [&] {
         QFile f(journal_);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(QueueSaver::kMaxFileBytes + 1));  // sparse
       },
       FileUse::TooLarge},
  };
  saver_->keep_nothing();  // the saver under test is the only one
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_->clear();
    active_row = -1;
    QFile::remove(journal_);
    ASSERT_NO_FATAL_FAILURE(put_file(file_, lines_of(p.mid(0, 2))));
    c.make();
    const QFileInfo before(journal_);
    QueueSaver saver(queue_.get(), settings_, [&] { return active_row; });
    EXPECT_EQ(saver.take_saved_lines(), p.mid(0, 2));
    EXPECT_EQ(saver.refused_at_start(), c.use);
    EXPECT_EQ(saver.refused_path(), journal_);
    saver.hand_out_lines(2);
    for (const QString& path : p) queue_row(path, 100);
    saver.lines_restored(2);
    saver.save_now();
    active_row = 0;
    queue_->set_progress(0, 100);
    EXPECT_EQ(file_bytes(file_), lines_of(p.mid(1)));
    const QFileInfo after(journal_);
    EXPECT_EQ(after.exists(), before.exists());  // a link to nothing stays one
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
    if (!before.isSymLink()) {
      EXPECT_EQ(after.size(), before.size());
    }
    QFile::remove(journal_);
  }
}

// The bytes written over a whole run grow with the number of files, not
// with its square: four times the files write at most five times the bytes,
// and no run writes more than ten times its whole list. Both queue modes,
// the folder handed over in one burst.
TEST_F(SavedQueue, BytesWrittenOverARunGrowLinearly) {
  int& active_row = rc_->book().active_row;
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("queue mode ") + mode);
    settings_.upload.file_on_top = Flag::from_text(mode);
    qint64 bytes[2] = {};
    const int sizes[2] = {100, 400};
    for (int i = 0; i < 2; ++i) {
      queue_->clear();
      active_row = -1;
      ASSERT_TRUE(wait_saved());
      pump_for(QueueSaver::kGatherMs + 20);
      QStringList all;
      for (int n = 0; n < sizes[i]; ++n)
        all << dir_.path() + QString("/holiday photo %1.jpg").arg(n, 4, 10, QChar('0'));
      const qint64 start = saver_->bytes_written();
      for (const QString& path : all) queue_row(path, 10);
      rc_->flush_saved_queue();
      ASSERT_EQ(saved(), all);
      // The run: each row taken in turn and finished.
      for (int n = 0; n < sizes[i]; ++n) {
        const int row = *mode == '1' ? 0 : n;
        active_row = row;
        rc_->flush_saved_queue();  // as each file starts
        queue_->set_progress(row, 100);
        if (*mode == '1') {
          queue_->remove_row(row);
          active_row = -1;
        }
      }
      EXPECT_TRUE(nothing_saved());
      bytes[i] = saver_->bytes_written() - start;
      EXPECT_LE(bytes[i], 10 * QueueSaver::bytes_of(all).size()) << sizes[i] << " files";
    }
    EXPECT_GT(bytes[0], 0);
    EXPECT_LE(bytes[1], 5 * bytes[0])
        << bytes[0] << " bytes for 100 files, " << bytes[1] << " for 400";
  }
}

// The whole list is written off the window thread while the queue goes on
// changing: rows added, finished and deleted meanwhile are in what the next
// start reads at every moment (they go into the old journal), and once the
// new list is in place, the journal beside it holds them as edits of the new
// list, in the old form (its first line names the list).
TEST_F(SavedQueue, EditsMadeWhileTheListIsRewrittenAreKept) {
  int& active_row = rc_->book().active_row;
  const QStringList p = paths(3000, "long name of a file in a folder ");
  QVector<QueueRow> rows;
  for (const QString& path : p) rows << QueueRow{path, QFileInfo(path).fileName(), 10, 0, {}};
  queue_->append_rows(rows);
  rc_->flush_saved_queue();
  rc_->save_queue();
  const QStringList added = paths(5, "added");
  QStringList want;  // the queue's unfinished rows as the rewrite lands
  QList<QStringList> seen;
  // What a kill leaves at each step of putting the new list in place.
  saver_->set_landing_probe([&] { seen << saved(); });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int list_writes = saver_->list_writes();
    rc_->remove_rows({int(queue_->row_count()) - 1});  // a deletion rewrites the list
    ASSERT_TRUE(saver_->rewriting());
    // The window thread goes on while the list is written.
    queue_row(added[round], 10);
    rc_->flush_saved_queue();
    active_row = round;
    queue_->set_progress(round, 100);
    queue_->remove_row(queue_->row_count() - 2);
    rc_->flush_saved_queue();
    const auto expected = [&] {
      QStringList l;
      for (int r = active_row; r < queue_->row_count(); ++r)
        if (queue_->progress(r) != 100) l << queue_->path(r);
      return l;
    };
    EXPECT_TRUE(saved() == expected());
    want = expected();
    seen.clear();
    if (round == 2) {
      // A move while the rewrite is under way: the order follows with the
      // next rewrite.
      queue_->move_row(queue_->row_count() - 1, active_row + 1);
    }
    ASSERT_TRUE(wait_saved());
    EXPECT_TRUE(saved() == expected());
    EXPECT_EQ(saver_->list_writes() - list_writes, round == 2 ? 2 : 1);
    // Which files are saved, at every step; in the rows' order too, but for
    // the steps before the second rewrite's list is in place after a move.
    ASSERT_EQ(seen.size(), round < 2 ? 3 : 6);
    const auto files = [](const QStringList& l) { return QSet<QString>(l.cbegin(), l.cend()); };
    for (int i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(files(seen[i]) == files(want)) << "step " << i;
      if (round < 2 || i >= 4) {
        EXPECT_TRUE(seen[i] == expected()) << "step " << i;
      }
    }
    if (round < 2) {
      const QByteArray head = QueueSaver::journal_header(file_bytes(file_));
      EXPECT_TRUE(file_bytes(journal_).startsWith(head + "+" + added[round].toLocal8Bit()));
    } else {
      EXPECT_FALSE(QFile::exists(journal_));  // the second rewrite had no edits beside it
    }
    EXPECT_FALSE(QFile::exists(file_ + ".new"));
    EXPECT_FALSE(QFile::exists(journal_ + ".new"));
  }
}

// A normal close while the list is rewritten waits for it and writes the
// list whole, with every edit, and no journal; so does a saver that ends
// with a rewrite under way leave nothing half-made behind.
TEST_F(SavedQueue, ACloseDuringARewriteLeavesTheListAlone) {
  const QStringList p = paths(2000, "a file to send ");
  for (const QString& path : p) queue_row(path, 10);
  rc_->flush_saved_queue();
  rc_->save_queue();
  queue_->remove_row(0);
  rc_->remove_rows({0});
  ASSERT_TRUE(saver_->rewriting());
  queue_row(dir_.path() + "/late.bin", 10);
  rc_->save_queue();  // the close
  EXPECT_FALSE(saver_->rewriting());
  const QStringList expected = p.mid(2) + QStringList{dir_.path() + "/late.bin"};
  EXPECT_EQ(file_bytes(file_), QueueSaver::bytes_of(expected));
  EXPECT_FALSE(QFile::exists(journal_));
  pump_for(100);  // the rewrite's own landing, if it came, changes nothing
  EXPECT_EQ(file_bytes(file_), QueueSaver::bytes_of(expected));
  EXPECT_FALSE(QFile::exists(journal_));
  EXPECT_FALSE(QFile::exists(file_ + ".new"));

  {
    saver_->keep_nothing();  // the saver under test is the only one
    QueueSaver saver(queue_.get(), settings_, [] { return -1; });
    saver.save_now();
    saver.rewrite();
    ASSERT_TRUE(saver.rewriting());
  }
  EXPECT_FALSE(QFile::exists(file_ + ".new"));
  EXPECT_EQ(saved(), expected);

  // What a kill in the middle of a rewrite left beside the files goes with
  // the next whole write.
  ASSERT_NO_FATAL_FAILURE(put_file(file_ + ".new", "half a list"));
  ASSERT_NO_FATAL_FAILURE(put_file(journal_ + ".new", "half a journal"));
  QueueSaver saver(queue_.get(), settings_, [] { return -1; });
  saver.save_now();
  EXPECT_FALSE(QFile::exists(file_ + ".new"));
  EXPECT_FALSE(QFile::exists(journal_ + ".new"));
  EXPECT_EQ(saved(), expected);
}
