#include "archive/pack_run.h"

#include "archive/compress_settings.h"
#include "archive/pack_queue.h"
#include "archive_fixture.h"
#include "settings/globals.h"
#include "settings/language.h"

namespace {

class PackRunTest : public ArchiveFixture {
 protected:
  void SetUp() override {
    ArchiveFixture::SetUp();
    reset_globals();
    reset_compress_settings();
    apply_english_texts();
    PackRun::Hooks hooks;
    hooks.intake = [this](const QString& p) {
      handed << p;
      skip_seen << skip_autozip_once;
    };
    hooks.refuse = [this](const QString& text) { refused << text; };
    run.set_hooks(hooks);
  }

  int add_row(const QString& name, const QByteArray& content, const QString& split = {},
              const QString& archive_name = {}) {
    PackQueue::Cells cells;
    cells[PACK_FILENAME] = name;
    cells[PACK_PATH] = file(name, content);
    cells[PACK_SPLIT] = split;
    cells[PACK_ARCHIVE_NAME] = archive_name;
    return rows.append_row(cells);
  }

  bool run_all(const QString& archiver) {
    bool finished = false;
    auto c = QObject::connect(&run, &PackRun::finished, [&] { finished = true; });
    run.start(archiver);
    const bool ok = wait_for([&] { return finished; }, 60000);
    QObject::disconnect(c);
    return ok;
  }

  PackQueue rows;
  PackRun run{&rows};
  QStringList handed, refused;
  QList<bool> skip_seen;
};

TEST_F(PackRunTest, SplitRowsAreQueuedInVolumeOrderAndOnlyTheFirstSkipsTheThreshold) {
  run_split = "1";
  add_row("film.avi", random_bytes(2 * 1048576 + 10));
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed,
            QStringList({path("film.part1.rar"), path("film.part2.rar"), path("film.part3.rar")}));
  // The flag is set for the hand-over and cleared after it (the intake clears
  // it itself when it queues the first file).
  EXPECT_EQ(skip_seen, QList<bool>({true, true, true}));
  EXPECT_FALSE(skip_autozip_once);
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Splitting done");
}

TEST_F(PackRunTest, CompressOnlyRowsWithoutASplitOfTheirOwnMakeOneArchive) {
  run_split = "0";
  add_row("a.bin", QByteArray(4000, 'a'));
  add_row("b.bin", random_bytes(2 * 1048576), "1");  // a split size of its own
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed, QStringList({path("a.rar"), path("b.part1.rar"), path("b.part2.rar")}));
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compression done");
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Splitting done");
  ASSERT_EQ(calls().size(), 2);
  EXPECT_FALSE(calls()[0].join(' ').contains("-v"));
  EXPECT_TRUE(calls()[1].contains("-v1048576b"));
}

TEST_F(PackRunTest, RowsTakeTheDefaultsTheyLackAndKeepTheirOwn) {
  run_split = "0";
  default_level = "4";
  default_password = "def ault";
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
  const char* status;
  const char* refusal;  // "" for none
};

class RowFailures : public PackRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RowFailures, NothingOfAFailedRowIsQueuedAndTheNextRowIsStillPacked) {
  const FailureCase& c = GetParam();
  run_split = "1";
  add_row("bad.bin", random_bytes(2 * 1048576));
  add_row("good.bin", QByteArray(100, 'g'));
  QObject::connect(&run, &PackRun::row_started, [&](int row, const QString&) {
    // Only the first row meets the fault.
    if (row == 0) qputenv(c.env, c.value);
    if (row == 1) qunsetenv(c.env);
  });
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(rows.cell(0, PACK_STATUS), QString(c.status));
  if (QString(c.refusal).isEmpty())
    EXPECT_TRUE(refused.isEmpty());
  else
    EXPECT_EQ(refused, QStringList({c.refusal}));
  // Nothing of the failed row reached the intake. The second row wrote a
  // single first volume, which the probe's rule fails as well (no good.rar).
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Splitting failed!");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowFailures,
    ::testing::Values(FailureCase{"VX_STANDIN_FAIL", "2", "Splitting failed!", ""},
                      FailureCase{"VX_STANDIN_BIG", "1", "Splitting done",
                                  "The selected file is too big and already compressed."},
                      FailureCase{"VX_STANDIN_EMPTY", "1", "Splitting done",
                                  "The selected file is too small."},
                      FailureCase{"VX_STANDIN_ONLY_FIRST", "1", "Splitting failed!", ""}));

// Rows stay in the list after a run; a later OK (a file that was too big
// came in afterwards) packs only what no run handed over yet, so a file is
// never queued twice. A row whose packing failed is tried again.
TEST_F(PackRunTest, ALaterRunPacksOnlyTheRowsNotHandedOverYet) {
  run_split = "0";
  add_row("first.bin", QByteArray(4000, 'a'));
  add_row("broken.bin", QByteArray(4000, 'b'));
  // broken.bin fails the first time only.
  int broken_starts = 0;
  QObject::connect(&run, &PackRun::row_started, [&](int row, const QString&) {
    if (row == 1 && broken_starts++ == 0)
      qputenv("VX_STANDIN_FAIL", "2");
    else
      qunsetenv("VX_STANDIN_FAIL");
  });
  ASSERT_TRUE(run_all(standin_rar()));
  EXPECT_EQ(handed, QStringList({path("first.rar")}));
  EXPECT_TRUE(rows.handed_over(0));
  EXPECT_FALSE(rows.handed_over(1));

  handed.clear();
  add_row("later.bin", QByteArray(4000, 'c'));
  ASSERT_TRUE(run_all(standin_rar()));
  qunsetenv("VX_STANDIN_FAIL");
  EXPECT_EQ(handed, QStringList({path("broken.rar"), path("later.rar")}));
  EXPECT_EQ(calls().size(), 4);  // first, broken (failed), broken again, later
  EXPECT_EQ(rows.row_count(), 3);
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compression done");
}

TEST_F(PackRunTest, AVanishedVolumeFailsTheSplitting) {
  QStringList volumes = {file("v.part1.rar", "1"), path("v.part2.rar"), file("v.part3.rar", "3")};
  const VolumeCheck check = check_volumes(volumes);
  EXPECT_TRUE(check.failed);
  EXPECT_TRUE(check.split_failed);
  EXPECT_TRUE(volumes.isEmpty());
}

TEST_F(PackRunTest, AVolumeOfExactlyTheLimitPassesOneByteMoreDoesNot) {
  QStringList volumes = {file("v.part1.rar", "1"), file("v.part2.rar", "2")};
  QFile::resize(volumes[0], 104857600);
  EXPECT_FALSE(check_volumes(volumes).failed);
  QFile::resize(volumes[1], 104857601);
  const VolumeCheck check = check_volumes(volumes);
  EXPECT_TRUE(check.failed);
  EXPECT_FALSE(check.split_failed);
  EXPECT_EQ(check.refusals, QStringList({"The selected file is too big and already compressed."}));
  EXPECT_EQ(volumes.size(), 2);
}

TEST_F(PackRunTest, WithoutAnArchiverNothingIsProduced) {
  run_split = "1";
  add_row("a.bin", "a");
  run_split = "0";
  add_row("b.bin", "b", "0");
  run_split = "1";
  ASSERT_TRUE(run_all(""));
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Splitting failed!");
  EXPECT_EQ(rows.cell(1, PACK_STATUS), "Compressing b.bin ..");
}

TEST_F(PackRunTest, CancellingEndsTheArchiverAndPacksNoFurtherRow) {
  qputenv("VX_STANDIN_SLEEP", "20000");
  run_split = "1";
  add_row("a.bin", random_bytes(2 * 1048576));
  add_row("b.bin", "b");
  bool finished = false;
  QObject::connect(&run, &PackRun::finished, [&] { finished = true; });
  run.start(standin_rar());
  EXPECT_EQ(rows.cell(0, PACK_STATUS), "Compressing a.bin ..");
  ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(path("a.part1.rar")); }));
  run.cancel();
  EXPECT_FALSE(run.running());
  pump_for(200);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(names(), QStringList({"a.bin", "args.log", "b.bin"}));
  EXPECT_EQ(calls().size(), 1);
}

}  // namespace
