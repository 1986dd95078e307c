#include "archive/pack_job.h"

#include "archive/pack_run.h"
#include "archive_fixture.h"
#include "settings/globals.h"
#include "settings/language.h"

namespace {

using PackJobTest = ArchiveFixture;

TEST_F(PackJobTest, RarGetsThePartsExampleCommandLine) {
  const QString source = file("film.avi", QByteArray(1000, 'x'));
  auto outcome = pack(standin_rar(), "", source, "", 50, "3");
  ASSERT_TRUE(outcome);
  ASSERT_EQ(calls().size(), 1);
  EXPECT_EQ(calls()[0], QStringList({"a", path("film.rar"), source, "-ep", "-m3", "-v52428800b"}));
}

TEST_F(PackJobTest, APasswordWithBlanksFollowsHpAsOneArgument) {
  const QString source = file("film.avi", QByteArray(1000, 'x'));
  auto outcome = pack(standin_rar(), "holiday", source, "  my secret words", 0, "5");
  ASSERT_TRUE(outcome);
  ASSERT_EQ(calls().size(), 1);
  EXPECT_EQ(calls()[0],
            QStringList({"a", path("holiday.rar"), source, "-ep", "-m5", "-hp  my secret words"}));
  EXPECT_TRUE(outcome->produced);
  EXPECT_EQ(outcome->archive_path, path("holiday.rar"));
  EXPECT_TRUE(outcome->volumes.isEmpty());
  EXPECT_EQ(QFileInfo(path("holiday.rar")).size(), 1000);
}

struct WidthCase {
  const char* width;
  const char* first;
};

class VolumeWidths : public PackJobTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(VolumeWidths, EveryNumberWidthIsFoundInOrder) {
  qputenv("VX_STANDIN_WIDTH", GetParam().width);
  const QString source = file("film.avi", random_bytes(2 * 1048576 + 100));
  QList<int> percents;
  auto outcome = pack(standin_rar(), "", source, "", 1, "1", &percents);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->produced);
  ASSERT_EQ(outcome->volumes.size(), 3);
  EXPECT_EQ(outcome->volumes[0], path(GetParam().first));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(outcome->volumes[i].contains(QString::number(i + 1)));
  EXPECT_EQ(QFileInfo(outcome->volumes[0]).size(), 1048576);
  EXPECT_EQ(QFileInfo(outcome->volumes[2]).size(), 100);
  EXPECT_FALSE(percents.isEmpty());
  EXPECT_EQ(percents.last(), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeWidths,
                         ::testing::Values(WidthCase{"1", "film.part1.rar"},
                                           WidthCase{"2", "film.part01.rar"},
                                           WidthCase{"3", "film.part001.rar"},
                                           WidthCase{"4", "film.part0001.rar"}));

TEST_F(PackJobTest, ALoneArchiveIsTakenForTheVolumes) {
  qputenv("VX_STANDIN_LONE", "1");
  auto outcome = pack(standin_rar(), "", file("film.avi", QByteArray(5000, 'x')), "", 10);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->volumes, QStringList({path("film.rar")}));
}

TEST_F(PackJobTest, AFirstVolumeAloneBringsTheMissingArchiveIntoTheList) {
  qputenv("VX_STANDIN_ONLY_FIRST", "1");
  auto outcome = pack(standin_rar(), "", file("film.avi", random_bytes(2 * 1048576)), "", 1);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->volumes, QStringList({path("film.part1.rar"), path("film.rar")}));
  QStringList volumes = outcome->volumes;
  const VolumeCheck check = check_volumes(volumes);
  EXPECT_TRUE(check.failed);
  EXPECT_TRUE(check.split_failed);
}

TEST_F(PackJobTest, AFailingArchiverProducedNothingAndLeavesNothing) {
  qputenv("VX_STANDIN_FAIL", "3");
  const QString source = file("film.avi", random_bytes(2 * 1048576));
  for (int split : {1, 0}) {
    auto outcome = pack(standin_rar(), "", source, "", split);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->produced);
    EXPECT_TRUE(outcome->volumes.isEmpty());
    EXPECT_EQ(names(), QStringList({"args.log", "film.avi"})) << split;
  }
}

TEST_F(PackJobTest, AnArchiverThatCannotStartProducedNothing) {
  auto outcome = pack(path("missing/rar"), "", file("film.avi", "abc"), "", 1);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
  outcome = pack(path("notes.txt"), "", file("film.avi", "abc"), "", 1);  // no archiver name
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
}

TEST_F(PackJobTest, AnExistingArchiveIsNeverDeletedNorAddedTo) {
  const QByteArray mine = "the user's own archive";
  file("film.rar", mine);
  file("film (2).part1.rar", "an old volume");
  const QString source = file("film.avi", QByteArray(3000, 'x'));
  auto outcome = pack(standin_rar(), "", source, "", 0);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->archive_path, path("film (3).rar"));
  QFile f(path("film.rar"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), mine);
  // The same for a chosen archive name.
  outcome = pack(standin_rar(), "film", source, "", 0);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->archive_path, path("film (4).rar"));
}

TEST_F(PackJobTest, EndingTheJobEndsTheArchiverAndRemovesItsOutput) {
  qputenv("VX_STANDIN_SLEEP", "20000");
  const QString source = file("film.avi", random_bytes(2 * 1048576));
  qint64 pid = 0;
  {
    PackJob job;
    bool finished = false;
    QObject::connect(&job, &PackJob::finished, [&] { finished = true; });
    job.start(standin_rar(), "", source, "", 1, "1");
    ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(path("film.part1.rar")); }));
    pid = job.archiver_pid();
    EXPECT_TRUE(job.running());
    EXPECT_FALSE(finished);
  }
  EXPECT_EQ(names(), QStringList({"args.log", "film.avi"}));
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1/cmdline").arg(pid)));
}

TEST(ArchiveNames, BaseNameDropsEveryOccurrenceOfTheExtension) {
  EXPECT_EQ(archive_base_name("/d/a.b.txt.txt"), "a.b");
  EXPECT_EQ(archive_base_name("/d/film.avi"), "film");
  EXPECT_EQ(archive_base_name("/d/README"), "README");
  EXPECT_EQ(archive_base_name("/d/.profile"), ".profile");
}

TEST(ArchiveNames, OutputOfAnArchiveIsToldByName) {
  EXPECT_TRUE(is_archive_output(ArchiverKind::Rar, "film", "film.rar"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::Rar, "film", "film.part0012.rar"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film.avi"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film (2).rar"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film.7z"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z.004"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z.tmp"));
}

TEST_F(PackJobTest, TheProbeStopsAtTheFirstMissingNumber) {
  for (const char* n : {"s.part1.rar", "s.part02.rar", "s.part0003.rar", "s.part5.rar"})
    file(n, "x");
  EXPECT_EQ(probe_rar_volumes(path("s")),
            QStringList({path("s.part1.rar"), path("s.part02.rar"), path("s.part0003.rar")}));
  file("s.part0.rar", "x");  // number 0 is never a volume
  EXPECT_EQ(probe_rar_volumes(path("s")).size(), 3);
  EXPECT_TRUE(probe_rar_volumes(path("none")).isEmpty());
}

TEST(ProgressText, TheLastPercentageCounts) {
  EXPECT_EQ(last_percentage("  0%\b\b\b\b    \b\b\b\b 35% + film.avi\b\b\b"), 35);
  EXPECT_EQ(last_percentage("Creating archive"), -1);
  EXPECT_EQ(last_percentage(" 99%\b\b\b\b100%"), 100);
  EXPECT_EQ(last_percentage("500%"), -1);
}

// ---- the real 7-Zip ----

class SevenZipJob : public PackJobTest {
 protected:
  void SetUp() override {
    PackJobTest::SetUp();
    ASSERT_FALSE(seven_zip().isEmpty()) << "7zz is missing (./dev deps installs 7zip)";
  }
};

TEST_F(SevenZipJob, ThreeMegabytesInOneMegabyteVolumes) {
  const QString source = file("film.avi", random_bytes(3000000));
  QList<int> percents;
  auto outcome = pack(seven_zip(), "", source, "", 1, "0", &percents);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->produced);
  EXPECT_EQ(outcome->volumes,
            QStringList({path("film.7z.001"), path("film.7z.002"), path("film.7z.003")}));
  EXPECT_EQ(QFileInfo(path("film.7z.001")).size(), 1048576);
  EXPECT_EQ(QFileInfo(path("film.7z.002")).size(), 1048576);
}

TEST_F(SevenZipJob, ALoneVolumeGetsTheArchivesName) {
  auto outcome = pack(seven_zip(), "small", file("notes.txt", QByteArray(5000, 'n')), "", 1, "5");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->produced);
  EXPECT_EQ(outcome->volumes, QStringList({path("small.7z")}));
  EXPECT_FALSE(QFileInfo::exists(path("small.7z.001")));
}

TEST_F(SevenZipJob, AFailureRemovesThePartialArchive) {
  auto outcome = pack(seven_zip(), "", path("vanished.avi"), "", 0);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
  EXPECT_EQ(names(), QStringList({}));
}

}  // namespace
