/*
 * Packs rows of a queue with an archiver steered by environment variables and checks which
 * archives are handed on, in which order, and what a failed row leaves behind. Tests fill the
 * queue, set the run's defaults and start the run; its outcome comes back through the hooks into
 * plain lists of the fixture, and the status cells show each row's state. Two tests call the check
 * of a finished archive set directly, without a run.
 */
#include "archive/pack_run.h"

#include "archive/pack_queue.h"
#include "archive_fixture.h"
#include "files/app_dir.h"
#include "text/language.h"

namespace {

class PackRunTest : public ArchiveFixture {
 protected:
  void SetUp() override {
    ArchiveFixture::SetUp();
    app_dir.clear();
    apply_english_texts();
    PackRun::Hooks hooks;
    // The files of every set go into one flat list, which cannot tell one set of three volumes
    // from three sets of one. The counter of calls settles that.
    hooks.intake = [this](const QStringList& files) {
      handed << files;
      ++sets;
    };
    hooks.refuse = [this](const QString& text) { refused << text; };
    hooks.report = [this](const QString& text) { reported << text; };
    // Kept as the run control keeps them for the end of the next upload run.
    hooks.not_queued = [this](const QString& file_name, bool not_queued) {
      if (not_queued)
        not_queued_files << file_name;
      else
        not_queued_files.removeAll(file_name);
    };
    run.set_hooks(hooks);
  }

  // Without a split or an archive name the row takes the run's volume size and a name made from
  // its file, as a.bin becomes a.rar. The result is the row index that cell() and set_cell()
  // expect.
  int add_row(const QString& name, const QByteArray& content, const QString& split = {},
              const QString& archive_name = {}) {
    PackQueue::Cells cells;
    cells[PACK_FILENAME] = name;
    cells[PACK_PATH] = file(name, content);
    cells[PACK_SPLIT] = split;
    cells[PACK_ARCHIVE_NAME] = archive_name;
    return rows.append_row(cells);
  }

  // Connects before the start, so that an end reported from inside start() is noticed too. False
  // means that no end came within a minute. The connection is cut because the lambda refers to a
  // local variable, while the run lives on and may be started again.
  bool run_all(const QString& archiver) {
    bool finished = false;
    auto c = QObject::connect(&run, &PackRun::finished, [&] { finished = true; });
    run.start(archiver, defaults);
    const bool ok = wait_for([&] { return finished; }, 60000);
    QObject::disconnect(c);
    return ok;
  }

  PackQueue rows;
  PackRun run{&rows};
  PackDefaults defaults;  // what the dialog's OK would give the run
  QStringList handed, refused, reported, not_queued_files;
  int sets = 0;
};

TEST_F(PackRunTest, SplitRowsAreQueuedInVolumeOrderAsOneSet) {
  defaults.volume_mb = 1;
  add_row("film.avi", random_bytes(2 * 1048576 + 10));
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed,
            QStringList({path("film.part1.rar"), path("film.part2.rar"), path("film.part3.rar")}));
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Splitting done");
  EXPECT_TRUE(refused.isEmpty());
  EXPECT_TRUE(run.failed_files().isEmpty());
}

// More volumes than a probe up to 5000 would find: the listing finds all.
TEST_F(PackRunTest, EveryVolumeIsFoundBeyondFiveThousand) {
  // With one byte per volume, 5101 bytes of content give 5101 volumes. The run's size of 1 MB is
  // still needed, as 0 would make a single archive.
  qputenv("VX_STANDIN_VOLUME_BYTES", "1");
  defaults.volume_mb = 1;
  add_row("many.bin", QByteArray(5101, 'm'));
  ASSERT_TRUE(run_all(standin_rar()));
  qunsetenv("VX_STANDIN_VOLUME_BYTES");
  ASSERT_EQ(handed.size(), 5101);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(handed[0], path("many.part1.rar"));
  // Index i must hold part i + 1. Sorting the names as text would put part10 before part2, so
  // these positions also show that the volumes are ordered by number.
  EXPECT_EQ(handed[4999], path("many.part5000.rar"));
  EXPECT_EQ(handed[5100], path("many.part5101.rar"));
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Splitting done");
}

TEST_F(PackRunTest, CompressOnlyRowsWithoutASplitOfTheirOwnMakeOneArchive) {
  defaults.volume_mb = 0;
  add_row("a.bin", QByteArray(4000, 'a'));
  add_row("b.bin", random_bytes(2 * 1048576), "1");  // a split size of its own
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed, QStringList({path("a.rar"), path("b.part1.rar"), path("b.part2.rar")}));
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compression done");
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Splitting done");
  ASSERT_EQ(calls().size(), 2);
  // The joined text is searched so that a -v switch with any size is noticed. The next line wants
  // a whole argument: 1 MB goes out as 1048576 bytes.
  EXPECT_FALSE(calls()[0].join(' ').contains("-v"));
  EXPECT_TRUE(calls()[1].contains("-v1048576b"));
}

TEST_F(PackRunTest, RowsTakeTheDefaultsTheyLackAndKeepTheirOwn) {
  defaults.volume_mb = 0;
  defaults.level = 4;
  defaults.password = "def ault";
  // The given name replaces the base name, so own.bin goes into chosen.rar. The default password
  // has a space in it and must still arrive as a single argument.
  const int own = add_row("own.bin", "x", {}, "chosen");
  rows.set_cell(own, PACK_LEVEL, "2");
  rows.set_cell(own, PACK_PASSWORD, "mine");
  add_row("other.bin", "y");
  ASSERT_TRUE(run_all(standin_rar()));
  ASSERT_EQ(calls().size(), 2);
  EXPECT_EQ(calls()[0],
            QStringList({"a", path("chosen.rar"), path("own.bin"), "-ep", "-m2", "-hpmine"}));
  EXPECT_EQ(calls()[1],
            QStringList({"a", path("other.rar"), path("other.bin"), "-ep", "-m4", "-hpdef ault"}));
}

struct FailureCase {
  const char* env;
  const char* value;
  const char* split;  // the run's volume size in MB
  const char* status;
  const char* reason;  // a part of the message
};

class RowFailures : public PackRunTest, public ::testing::WithParamInterface<FailureCase> {};

// A row that cannot go up whole goes not at all: one message names the file
// and why, the memo has it too, what the archiver made is removed, and the
// next row is still packed.
TEST_P(RowFailures, NothingOfAFailedRowIsQueuedAndTheNextRowIsStillPacked) {
  const FailureCase& c = GetParam();
  // A size of 0 makes the first row compress-only, which is why those cases expect the other
  // status text.
  defaults.volume_mb = QString(c.split).toInt();
  add_row("bad.bin", random_bytes(2 * 1048576 + 10));
  // Its own split keeps this row independent of the case: 1048576 + 10 bytes give two parts even
  // where the run's size is 0.
  add_row("good.bin", random_bytes(1048576 + 10), "1");
  // Relies on row_started being emitted before the row's archiver is launched, since a process
  // gets its environment at launch.
  QObject::connect(&run, &PackRun::row_started, [&](int row, const QString&) {
    // Only the first row meets the fault.
    if (row == 0) qputenv(c.env, c.value);
    if (row == 1) qunsetenv(c.env);
  });
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(rows.cell(0, PACK_STATUS), QString(c.status));
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(
      refused[0].startsWith("\"bad.bin\" could not be packed, so nothing of it is uploaded.\n"))
      << refused[0].toStdString();
  EXPECT_TRUE(refused[0].contains(c.reason)) << refused[0].toStdString();
  EXPECT_EQ(reported, refused);
  EXPECT_EQ(run.failed_files(), QStringList({"bad.bin"}));
  EXPECT_EQ(not_queued_files, QStringList({"bad.bin"}));
  EXPECT_EQ(handed, QStringList({path("good.part1.rar"), path("good.part2.rar")}));
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Splitting done");
  // The filter matches the source and the archives named after it, so a count of one means that
  // only bad.bin itself is left.
  EXPECT_TRUE(names().filter("bad.").size() == 1) << names().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowFailures,
    ::testing::Values(
        FailureCase{
            "VX_STANDIN_FAIL", "2", "1", "Splitting failed!",
            "The archiver ended with exit code 2.\nCreating archive\ncannot write: disk full"},
        FailureCase{"VX_STANDIN_FAIL", "2", "0", "Compression failed",
                    "The archiver ended with exit code 2."},
        FailureCase{"VX_STANDIN_BIG", "1", "1", "Splitting failed!",
                    "bad.part1.rar: The selected file is too big and already compressed."},
        // a compress-only archive above the limit fails its row too
        FailureCase{"VX_STANDIN_BIG", "1", "0", "Compression failed",
                    "bad.rar: The selected file is too big and already compressed."},
        FailureCase{"VX_STANDIN_EMPTY", "1", "1", "Splitting failed!",
                    "bad.part4.rar: The selected file is too small."},
        FailureCase{"VX_STANDIN_ONLY_FIRST", "1", "1", "Splitting failed!",
                    "The archiver left no file "},
        // an archiver that exits 0 after a volume vanished
        FailureCase{"VX_STANDIN_GAP", "2", "1", "Splitting failed!",
                    "Volume 2 of bad.rar is missing."}));

// Rows stay in the list after a run; a later OK (a file that was too big
// came in afterwards) packs only what no run handed over yet, so a file is
// never queued twice. A row whose packing failed is tried again.
TEST_F(PackRunTest, ALaterRunPacksOnlyTheRowsNotHandedOverYet) {
  defaults.volume_mb = 0;
  add_row("first.bin", QByteArray(4000, 'a'));
  add_row("broken.bin", QByteArray(4000, 'b'));
  // broken.bin fails the first time only.
  int broken_starts = 0;
  QObject::connect(&run, &PackRun::row_started, [&](int row, const QString&) {
    // The count rises only for row 1, since && stops at a false left side. The first start of
    // broken.bin sets the fault; its second, in the later run, finds a count of 1 and removes it.
    if (row == 1 && broken_starts++ == 0)
      qputenv("VX_STANDIN_FAIL", "2");
    else
      qunsetenv("VX_STANDIN_FAIL");
  });
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed, QStringList({path("first.rar")}));
  EXPECT_TRUE(rows.handed_over(0));
  EXPECT_FALSE(rows.handed_over(1));
  EXPECT_EQ(not_queued_files, QStringList({"broken.bin"}));

  handed.clear();
  add_row("later.bin", QByteArray(4000, 'c'));
  ASSERT_TRUE(run_all(standin_rar()));
  qunsetenv("VX_STANDIN_FAIL");
  EXPECT_EQ(handed, QStringList({path("broken.rar"), path("later.rar")}));
  EXPECT_TRUE(not_queued_files.isEmpty());  // packed after all
  EXPECT_EQ(calls().size(), 4);             // first, broken (failed), broken again, later
  EXPECT_EQ(rows.row_count(), 3);
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compression done");
}

TEST_F(PackRunTest, ASetWithAVanishedFileCannotGo) {
  const QStringList set = {file("v.part1.rar", "1"), path("v.part2.rar"), file("v.part3.rar", "3")};
  EXPECT_EQ(check_archive_set(set, 100), "The archiver left no file " + path("v.part2.rar") + ".");
}

TEST_F(PackRunTest, AFileOfExactlyTheLimitGoesOneByteMoreDoesNot) {
  QStringList set = {file("v.part1.rar", "1"), file("v.part2.rar", "2")};
  QFile::resize(set[0], 104857600);
  // The limit is 100 * 1048576 bytes. Only this second file grows by a byte afterwards, so the
  // message must name it and not the first.
  QFile::resize(set[1], 104857600);
  EXPECT_EQ(check_archive_set(set, 104857600), "");
  QFile::resize(set[1], 104857601);
  EXPECT_EQ(check_archive_set(set, 104857600),
            "v.part2.rar: The selected file is too big and already compressed.");
}

TEST_F(PackRunTest, WithoutAnArchiverNothingIsProduced) {
  defaults.volume_mb = 1;
  add_row("a.bin", "a");
  defaults.volume_mb = 0;
  add_row("b.bin", "b", "0");
  // Rows do not copy the defaults when they are added; only this last value reaches the run. So
  // a.bin counts as split, while the 0 of b.bin wins over the run's 1 and makes it compress-only.
  defaults.volume_mb = 1;
  ASSERT_TRUE(run_all(""));
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Splitting failed!");
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Compression failed");
  ASSERT_EQ(refused.size(), 2);
  EXPECT_TRUE(refused[1].startsWith("\"b.bin\" could not be packed"));
  EXPECT_TRUE(refused[1].endsWith(msg(Msg::NoArchiver)));
}

TEST_F(PackRunTest, CancellingEndsTheArchiverAndPacksNoFurtherRow) {
  qputenv("VX_STANDIN_SLEEP", "20000");
  defaults.volume_mb = 1;
  add_row("a.bin", random_bytes(2 * 1048576));
  add_row("b.bin", "b");
  bool finished = false;
  QObject::connect(&run, &PackRun::finished, [&] { finished = true; });
  run.start(standin_rar(), defaults);
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compressing a.bin ..");
  // The first volume must exist before the cancel, or there would be nothing whose removal the
  // name list below could show.
  ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(path("a.part1.rar")); }));
  run.cancel();
  EXPECT_FALSE(run.running());
  // Gives late signals of the ended process time to arrive; they must neither report an end nor
  // hand files on.
  pump_for(200);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(names(), QStringList({"a.bin", "args.log", "b.bin"}));
  EXPECT_EQ(calls().size(), 1);
}

}  // namespace
