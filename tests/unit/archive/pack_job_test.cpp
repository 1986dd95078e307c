#include "archive/pack_job.h"

#include <QDir>

#include "archive/pack_run.h"
#include "archive_fixture.h"
#include "files/app_dir.h"
#include "text/language.h"

namespace {

using PackJobTest = ArchiveFixture;

TEST_F(PackJobTest, RarGetsThePartsExampleCommandLine) {
  const QString source = file("film.avi", QByteArray(1000, 'x'));
  // An empty archive name makes the job take the source's base name, so film.avi becomes film.rar
  // in the same folder. The split of 50 is in units of 1048576 bytes.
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
  // The two leading blanks must survive, and the password must not be broken up at its inner ones.
  EXPECT_EQ(calls()[0],
            QStringList({"a", path("holiday.rar"), source, "-ep", "-m5", "-hp  my secret words"}));
  EXPECT_TRUE(outcome->produced);
  EXPECT_EQ(outcome->archive_path, path("holiday.rar"));
  // Without a split the result is named by archive_path alone and the volume list stays empty.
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
  // 2 * 1048576 + 100 bytes, split at 1048576, make two full volumes and a third of 100 bytes.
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

// The 5000 bytes are far below the split of 10 * 1048576. An archiver may then leave a plain
// film.rar without a part number, and the list must name that file instead of being empty.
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
  // A single numbered volume is suspicious, so the plain archive name is added although no such
  // file exists. That is what lets check_archive_set() report the missing file in the next step.
  EXPECT_EQ(outcome->volumes, QStringList({path("film.part1.rar"), path("film.rar")}));
  EXPECT_EQ(check_archive_set(outcome->volumes, 104857600),
            "The archiver left no file " + path("film.rar") + ".");
}

TEST_F(PackJobTest, AFailingArchiverProducedNothingAndLeavesNothing) {
  qputenv("VX_STANDIN_FAIL", "3");
  const QString source = file("film.avi", random_bytes(2 * 1048576));
  // Once with volumes and once without, as the output to be removed has different names in the two
  // cases.
  for (int split : {1, 0}) {
    auto outcome = pack(standin_rar(), "", source, "", split);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->produced);
    EXPECT_TRUE(outcome->volumes.isEmpty());
    // The exit code comes first, followed by what the archiver printed, so the reason for the
    // failure reaches the user.
    EXPECT_EQ(outcome->failure,
              "The archiver ended with exit code 3.\nCreating archive\ncannot write: disk full");
    // Only the source and the fixture's own log may remain.
    EXPECT_EQ(names(), QStringList({"args.log", "film.avi"})) << split;
  }
}

// The finished signal has to come even when no process ever ran; otherwise pack() would wait out
// its limit and return nothing.
TEST_F(PackJobTest, AnArchiverThatCannotStartProducedNothing) {
  auto outcome = pack(path("missing/rar"), "", file("film.avi", "abc"), "", 1);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
  EXPECT_TRUE(outcome->failure.startsWith("The archiver could not be started: "))
      << outcome->failure.toStdString();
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
  // film.rar takes the plain name and the old volume takes "film (2)", even though "film (2).rar"
  // itself is free. Packing under that stem would mix new volumes with old ones, so the job moves
  // on to 3.
  EXPECT_EQ(outcome->archive_path, path("film (3).rar"));
  QFile f(path("film.rar"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), mine);
  // The same for a chosen archive name.
  outcome = pack(standin_rar(), "film", source, "", 0);
  ASSERT_TRUE(outcome);
  // The first pack left "film (3).rar" behind, so the next free number is 4.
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
    // Waiting for the first volume makes sure there is output to remove when the block ends and
    // the job's destructor runs.
    ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(path("film.part1.rar")); }));
    // Read while the job still exists, because the check below needs the number after it is gone.
    pid = job.archiver_pid();
    EXPECT_TRUE(job.running());
    EXPECT_FALSE(finished);
  }
  EXPECT_EQ(names(), QStringList({"args.log", "film.avi"}));
  ASSERT_GT(pid, 0);
  // A process that ended but was not reaped would still have its entry in /proc, so a missing one
  // shows that the job also collected its child.
  EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1/cmdline").arg(pid)));
}

// An archiver that is a script with children: the whole group is ended,
// and what the child was writing is removed with the rest.
TEST_F(PackJobTest, EndingTheJobEndsTheArchiversChildrenToo) {
  QDir().mkpath(path("bin"));
  // The script starts a child that appends to the first volume every 0.05 seconds, notes the
  // child's process number and then waits for it. The second argument is the archive path, from
  // which ${2%.rar} cuts the extension. The file must be named rar, as the job tells the kind of
  // archiver by its name.
  const QString script =
      file("bin/rar",
           "#!/bin/sh\n"
           "(while :; do echo x >> \"${2%.rar}.part1.rar\"; sleep 0.05; done) &\n"
           "echo $! > '" +
               path("child.pid").toUtf8() +
               "'\n"
               "wait\n");
  // file() creates the script without execute permission, so the job could not start it yet.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString source = file("film.avi", "abc");
  {
    PackJob job;
    job.start(script, "", source, "", 1, "1");
    ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(path("film.part1.rar")); }));
    // The shell creates child.pid before echo writes into it, so the test waits for content and
    // not just for the file.
    ASSERT_TRUE(wait_for([&] { return QFileInfo(path("child.pid")).size() > 0; }));
  }
  QFile pid_file(path("child.pid"));
  ASSERT_TRUE(pid_file.open(QIODevice::ReadOnly));
  const QString child = QString::fromLatin1(pid_file.readAll()).trimmed();
  // Gone, or a zombie that nobody has reaped yet: either way it writes no more.
  const auto ended = [&] {
    QFile stat("/proc/" + child + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return true;
    // In /proc/<pid>/stat the state letter follows the program name in parentheses, and Z marks a
    // zombie.
    return stat.readAll().contains(") Z ");
  };
  EXPECT_TRUE(wait_for(ended, 5000)) << child.toStdString();
  // 200 milliseconds cover about four rounds of the child's loop, so a survivor would have created
  // the removed volume again.
  pump_for(200);
  EXPECT_FALSE(QFileInfo::exists(path("film.part1.rar")));
}

TEST(ArchiveNames, BaseNameDropsEveryOccurrenceOfTheExtension) {
  // The extension is .txt, and both of its occurrences go. For .profile the same rule would leave
  // nothing, so the whole name is kept.
  EXPECT_EQ(archive_base_name("/d/a.b.txt.txt"), "a.b");
  EXPECT_EQ(archive_base_name("/d/film.avi"), "film");
  EXPECT_EQ(archive_base_name("/d/README"), "README");
  EXPECT_EQ(archive_base_name("/d/.profile"), ".profile");
}

// Separates finished output from leftovers. A finished name is the stem plus the archive
// extension, with a part or volume number where there is one; a leftover may carry one ".tmp"
// behind such a name, but not two. Since clean-up removes files by name, "film (2)" must not pass
// for "film".
TEST(ArchiveNames, OutputOfAnArchiveIsToldByName) {
  EXPECT_TRUE(is_archive_output(ArchiverKind::Rar, "film", "film.rar"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::Rar, "film", "film.part0012.rar"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film.avi"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film (2).rar"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::Rar, "film", "film.7z"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z"));
  EXPECT_TRUE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z.004"));
  EXPECT_FALSE(is_archive_output(ArchiverKind::SevenZip, "film", "film.7z.tmp"));
  // What the archiver writes before its end counts as its output too.
  EXPECT_TRUE(is_archive_leftover(ArchiverKind::SevenZip, "film", "film.7z.tmp"));
  EXPECT_TRUE(is_archive_leftover(ArchiverKind::SevenZip, "film", "film.7z.001.tmp"));
  EXPECT_TRUE(is_archive_leftover(ArchiverKind::Rar, "film", "film.part2.rar.tmp"));
  EXPECT_FALSE(is_archive_leftover(ArchiverKind::SevenZip, "film", "film.avi.tmp"));
  EXPECT_FALSE(is_archive_leftover(ArchiverKind::SevenZip, "film", "film (2).7z.tmp"));
  EXPECT_FALSE(is_archive_leftover(ArchiverKind::SevenZip, "film", "film.7z.tmp.tmp"));
}

TEST_F(PackJobTest, TheListingFindsTheVolumesInOrderAndTellsAGap) {
  for (const char* n :
       {"s.part1.rar", "s.part02.rar", "s.part0003.rar", "s.txt", "s (2).part4.rar"})
    file(n, "x");
  // Numbers of different widths belong to one set and are ordered by value. A text file and the
  // volume of another stem, "s (2)", do not count.
  VolumeListing l = list_volumes(ArchiverKind::Rar, path("s"));
  EXPECT_EQ(l.volumes,
            QStringList({path("s.part1.rar"), path("s.part02.rar"), path("s.part0003.rar")}));
  EXPECT_EQ(l.gap, 0);
  file("s.part5.rar", "x");
  l = list_volumes(ArchiverKind::Rar, path("s"));
  // With parts 1, 2, 3 and 5 present, the gap is the first missing number, 4; 0 stands for no gap.
  EXPECT_EQ(l.gap, 4);
  EXPECT_TRUE(list_volumes(ArchiverKind::Rar, path("none")).volumes.isEmpty());

  // 7-Zip's numbers go on past 999 and past a probe's 5000.
  for (int n = 1; n <= 5001; ++n) file(QString("z.7z.%1").arg(n, 3, 10, QChar('0')), "");
  // A temporary file is not a volume yet, so the count below must stay at 5001.
  file("z.7z.002.tmp", "");
  l = list_volumes(ArchiverKind::SevenZip, path("z"));
  ASSERT_EQ(l.volumes.size(), 5001);
  EXPECT_EQ(l.volumes[1], path("z.7z.002"));
  // Sorted as text, 5001 would come before 501 and 999 would be last; finding it at the end shows
  // that the order is numeric.
  EXPECT_EQ(l.volumes[5000], path("z.7z.5001"));
  EXPECT_EQ(l.gap, 0);
  QFile::remove(path("z.7z.001"));
  l = list_volumes(ArchiverKind::SevenZip, path("z"));
  EXPECT_EQ(l.gap, 1);
  // Without volume 1 there is no start to list from, so the list is empty although 5000 volumes
  // are still there.
  EXPECT_TRUE(l.volumes.isEmpty());
}

TEST(ProgressText, TheLastPercentageCounts) {
  // Archivers overwrite their progress in place with backspaces, so one chunk of output can hold
  // several percentages, and the newest is the last. Text without one gives -1, as does a value
  // above 100.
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
    // A missing 7zz fails these tests instead of skipping them.
    ASSERT_FALSE(seven_zip().isEmpty()) << "7zz is missing (./dev deps installs 7zip)";
  }
};

TEST_F(SevenZipJob, ThreeMegabytesInOneMegabyteVolumes) {
  const QString source = file("film.avi", random_bytes(3000000));
  QList<int> percents;
  // Level 0 stores without compressing, so 3000000 bytes fill two volumes of 1048576 and leave
  // 902848 for the third. 7-Zip adds its own headers there, which is why the size of the third is
  // not compared.
  auto outcome = pack(seven_zip(), "", source, "", 1, "0", &percents);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->produced);
  EXPECT_EQ(outcome->volumes,
            QStringList({path("film.7z.001"), path("film.7z.002"), path("film.7z.003")}));
  EXPECT_EQ(QFileInfo(path("film.7z.001")).size(), 1048576);
  EXPECT_EQ(QFileInfo(path("film.7z.002")).size(), 1048576);
}

TEST_F(SevenZipJob, ALoneVolumeGetsTheArchivesName) {
  // 7-Zip numbers its output even when everything fits into one volume, so small.7z.001 has to be
  // renamed to small.7z once the pack is done.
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

// A script named 7zz that runs the real 7-Zip with `before` and `after`
// around it (shell lines; $src is the source, $stem the archive stem).
QString seven_zip_wrapper(const QString& folder, const QByteArray& before,
                          const QByteArray& after) {
  QDir().mkpath(folder);
  const QString p = folder + "/7zz";
  QFile f(p);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // The first loop leaves src at the last argument, which is the source; the second takes the
  // argument ending in .7z and cuts that extension off. The exit code is saved in rc right after
  // 7-Zip ends, so the lines in `after` cannot change what the job sees.
  f.write(
      "#!/bin/sh\n"
      "for a; do src=\"$a\"; done\n"
      "stem=\"\"\nfor a; do case \"$a\" in *.7z) stem=\"${a%.7z}\";; esac; done\n" +
      before + "\n'" + seven_zip().toUtf8() + "' \"$@\"\nrc=$?\n" + after + "\nexit $rc\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return p;
}

// 7-Zip exits 0 although a volume vanished: the set has a gap, the pack
// failed, and no lone volume is taken for the whole archive.
TEST_F(SevenZipJob, AVolumeThatVanishedFailsThePack) {
  // The volume is deleted after 7-Zip has ended but before the wrapper exits, so the job finds
  // volumes 1 and 3 next to exit code 0.
  const QString archiver = seven_zip_wrapper(path("bin"), "", "rm -f \"$stem.7z.002\"");
  const QString source = file("film.avi", random_bytes(3000000));
  auto outcome = pack(archiver, "", source, "", 1, "0");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
  EXPECT_EQ(outcome->failure, "Volume 2 of film.7z is missing.");
  EXPECT_EQ(names(), QStringList({"film.avi"}));
}

// The source shrinks while 7-Zip writes its second volume (7-Zip itself
// exits 0, its volumes holding more than the file now has): the pack fails
// with a message that names the file, and nothing of it stays.
TEST_F(SevenZipJob, ASourceThatChangedWhileItWasPackedFailsThePack) {
  // The watcher looks for volume 2 under its temporary and its final name, since 7-Zip may rename
  // it between two looks, and then cuts the source from 4194304 to 1000000 bytes. Waiting for the
  // watcher keeps the wrapper alive until the cut is made, so the job cannot finish before the
  // change.
  const QString archiver = seven_zip_wrapper(
      path("bin"),
      "(while [ ! -e \"$stem.7z.002.tmp\" ] && [ ! -e \"$stem.7z.002\" ]; do sleep 0.01; done\n"
      " truncate -s 1000000 \"$src\") & watcher=$!",
      "wait $watcher");
  const QString source = file("film.avi", random_bytes(4 * 1048576));
  auto outcome = pack(archiver, "", source, "", 1, "5");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->produced);
  EXPECT_EQ(outcome->failure, "The file " + source + " changed while it was packed.");
  EXPECT_EQ(names(), QStringList({"film.avi"}));
}

// Cancelled while 7-Zip writes its volumes under temporary names: the
// folder is as it was before, the files that merely look like the archive's
// included.
TEST_F(SevenZipJob, CancelledMidPackTheFolderIsAsBefore) {
  const QString source = file("film.avi", random_bytes(6 * 1048576));
  // This leftover name makes the stem "film" count as taken, so the job packs as "film (2)". The
  // text file below does not block that stem, as it is no archive output.
  file("film.7z.001.tmp", "the user's own");
  file("film (2).txt", "notes");
  const QStringList before = names();
  PackJob job;
  job.start(seven_zip(), "", source, "", 1, "5");  // the strongest level: slow enough
  // The wait also ends when the job stops running, so a 7-Zip that was too quick is reported by
  // the next line and not by a timeout.
  ASSERT_TRUE(wait_for(
      [&] { return QFileInfo::exists(path("film (2).7z.002.tmp")) || !job.running(); }, 60000));
  ASSERT_TRUE(job.running()) << "7-Zip ended before the test could cancel it";
  EXPECT_TRUE(QFileInfo::exists(path("film (2).7z.001.tmp")));
  job.cancel();
  // Compared right after cancel() with no waiting in between, so the archiver must have ended and
  // its files must be gone by the time that call returns.
  EXPECT_EQ(names(), before);
}

}  // namespace
