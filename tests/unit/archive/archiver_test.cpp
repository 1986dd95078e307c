/*
 * Checks how an archiver is recognised by its name, found on the search path and given its command
 * line. Tables cover the name rules, while the search tests put small script files into a
 * temporary folder and pass that folder as the path. The FindArchiver tests go through the real
 * PATH variable and look at what find_archiver() writes back into the settings. The argument tests
 * compare whole lists, so the order of the switches counts as well.
 */
#include "archive/archiver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/archiver_location.h"
#include "settings/settings.h"
#include "text/language.h"

namespace {

struct KindCase {
  const char* program;
  ArchiverKind kind;
};

class Kinds : public ::testing::TestWithParam<KindCase> {};

// Only the last part of the path decides, in either letter case for rar: "unrar" is a different
// program although it contains the word, and "/opt/rar/" ends in a slash and so leaves no name to
// compare.
TEST_P(Kinds, AreToldApartByTheProgramsName) {
  EXPECT_EQ(archiver_kind(GetParam().program), GetParam().kind) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Kinds,
    ::testing::Values(KindCase{"/usr/bin/rar", ArchiverKind::Rar},
                      KindCase{"C:/Program Files/WinRAR/WinRAR.exe", ArchiverKind::Rar},
                      KindCase{"C:/Program Files/WinRAR/Rar.exe", ArchiverKind::Rar},
                      KindCase{"/usr/bin/7zz", ArchiverKind::SevenZip},
                      KindCase{"/usr/lib/p7zip/7z", ArchiverKind::SevenZip},
                      KindCase{"/opt/7za", ArchiverKind::SevenZip},
                      KindCase{"/usr/bin/unrar", ArchiverKind::None},
                      KindCase{"/usr/bin/zip", ArchiverKind::None},
                      KindCase{"/opt/rar/", ArchiverKind::None}, KindCase{"", ArchiverKind::None}));

TEST(ArchiverExtension, FollowsTheKindAndIsZipWithoutOne) {
  EXPECT_EQ(archive_extension(ArchiverKind::Rar), ".rar");
  EXPECT_EQ(archive_extension(ArchiverKind::SevenZip), ".7z");
  EXPECT_EQ(archive_extension(ArchiverKind::None), ".zip");
}

TEST(ArchiverFilter, ListsTheArchiverNamesOnlyInTheLanguageInForce) {
  apply_english_texts();
  EXPECT_EQ(archiver_file_filter(), "Archiver (rar 7zz 7z 7za)");
  apply_german_texts();
  EXPECT_EQ(archiver_file_filter(), "Packprogramm (rar 7zz 7z 7za)");
  // The language in force outlives the test, so English is put back for those that run after it.
  apply_english_texts();
}

class PathSearch : public ::testing::Test {
 protected:
  // Creates a file that looks like a program and returns its path. A search test needs only the
  // name and the execute permission; the script itself is not run here.
  QString program(const QString& folder, const QString& name, bool executable = true) {
    QDir(dir.path()).mkpath(folder);
    const QString path = dir.path() + "/" + folder + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // A newly written file has no execute permission, so leaving this out gives the file that
    // cannot run.
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
  }
  QString folder(const QString& name) const { return dir.path() + "/" + name; }
  QTemporaryDir dir;
};

// The order of the names outranks the order of the folders. Folder a comes first in the path, yet
// rar from b beats 7z from a, and once b holds a 7zz it also beats that 7z.
TEST_F(PathSearch, RarComesFirstThenTheSevenZipNamesInOrder) {
  const QString seven = program("a", "7z");
  const QString rar = program("b", "rar");
  const QString path = folder("a") + ":" + folder("b");
  EXPECT_EQ(find_program_in_path(archiver_names(), path), rar);
  EXPECT_EQ(find_program_in_path({"7zz", "7z", "7za"}, path), seven);
  const QString zz = program("b", "7zz");
  EXPECT_EQ(find_program_in_path({"7zz", "7z", "7za"}, path), zz);
}

TEST_F(PathSearch, SkipsFilesThatCannotRunAndFoldersThatAreNotAbsolute) {
  program("a", "rar", /*executable=*/false);
  program("rel", "7zz");
  EXPECT_EQ(find_program_in_path(archiver_names(), folder("a")), "");
  // An empty entry (the current folder) and a relative one are not searched.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // The path splits into "rel", an empty entry, folder a and another empty entry. With the current
  // folder set to the temporary one, rel/7zz could be run, so an empty result shows that the
  // relative entry was passed over; the rar in a lacks its permission.
  EXPECT_EQ(find_program_in_path(archiver_names(), "rel::" + folder("a") + ":"), "");
  EXPECT_EQ(find_program_in_path(archiver_names(), ""), "");
}

class FindArchiver : public PathSearch {
 protected:
  // PATH is shared by the whole process, so each test puts back what it found.
  void SetUp() override { saved_path = qgetenv("PATH"); }
  void TearDown() override { qputenv("PATH", saved_path); }
  QByteArray saved_path;
  Settings settings;
};

TEST_F(FindArchiver, TakesTheSystemsArchiverOverAnotherChoice) {
  const QString rar = program("bin", "rar");
  const QString chosen = program("opt", "7zz");
  qputenv("PATH", folder("bin").toUtf8());
  settings.general.archiver = chosen;
  settings.general.autozip = true;
  EXPECT_TRUE(find_archiver(settings));
  EXPECT_EQ(settings.general.archiver, rar);
  EXPECT_EQ(settings.general.autozip.text(), "1");
}

TEST_F(FindArchiver, KeepsAChosenArchiverWhenTheSystemHasNone) {
  const QString chosen = program("opt", "7zz");
  // The folder "empty" is not created, so the search finds nothing and the chosen program is all
  // that is left.
  qputenv("PATH", folder("empty").toUtf8());
  settings.general.archiver = chosen;
  settings.general.autozip = true;
  EXPECT_TRUE(find_archiver(settings));
  EXPECT_EQ(settings.general.archiver, chosen);
  EXPECT_EQ(settings.general.autozip.text(), "1");
}

TEST_F(FindArchiver, WithoutAnyArchiverEmptiesThePathAndSwitchesAutoArchiveOff) {
  qputenv("PATH", folder("empty").toUtf8());
  // Three ways to have no usable choice: no path at all, a path to a file that does not exist, and
  // a file that may be executed but whose name is not an archiver's.
  for (const QString& before : {QString(), folder("gone/rar"), program("opt", "notes.txt")}) {
    settings.general.archiver = before;
    // Set again in each round, since the call before has switched it off.
    settings.general.autozip = true;
    EXPECT_FALSE(find_archiver(settings)) << before.toStdString();
    EXPECT_EQ(settings.general.archiver, "");
    EXPECT_EQ(settings.general.autozip.text(), "0");
  }
}

TEST(ArchiverArguments, RarGetsThePartsCommandLine) {
  PackRequest r;
  r.archive_stem = "/data/film";
  r.source = "/data/film.avi";
  r.level = "3";
  // 50 * 1048576 is 52428800, the byte count that must appear in "-v52428800b".
  r.volume_bytes = 50LL * 1048576;
  EXPECT_EQ(archiver_arguments(ArchiverKind::Rar, r),
            QStringList({"a", "/data/film.rar", "/data/film.avi", "-ep", "-m3", "-v52428800b"}));
  // Zero bytes per volume means no splitting, so the -v switch goes away. The password sits
  // directly behind -hp and keeps its trailing blank.
  r.volume_bytes = 0;
  r.password = "two words ";
  EXPECT_EQ(archiver_arguments(ArchiverKind::Rar, r),
            QStringList({"a", "/data/film.rar", "/data/film.avi", "-ep", "-m3", "-hptwo words "}));
  EXPECT_FALSE(password_on_stdin(ArchiverKind::Rar));
}

TEST(ArchiverArguments, SevenZipKeepsThePasswordOffItsCommandLine) {
  PackRequest r;
  r.archive_stem = "/data/-film";
  r.source = "/data/-film.avi";
  r.level = "4";
  r.volume_bytes = 1048576;
  r.password = "secret";
  const QStringList args = archiver_arguments(ArchiverKind::SevenZip, r);
  // The bare -p makes 7-Zip ask for the password, which then comes through standard input, and
  // -mhe=on encrypts the file names too. The "--" ends the switches, so what follows is read as
  // names.
  EXPECT_EQ(args, QStringList({"a", "-t7z", "-mx=7", "-spd", "-y", "-bso0", "-bsp1", "-v1048576b",
                               "-p", "-mhe=on", "--", "/data/-film.7z", "/data/-film.avi"}));
  EXPECT_FALSE(args.join(' ').contains("secret"));
  EXPECT_TRUE(password_on_stdin(ArchiverKind::SevenZip));
  // Without a password both -p and -mhe=on have to disappear, otherwise 7-Zip would ask for one.
  r.password.clear();
  r.volume_bytes = 0;
  r.level = "0";
  EXPECT_EQ(archiver_arguments(ArchiverKind::SevenZip, r),
            QStringList({"a", "-t7z", "-mx=0", "-spd", "-y", "-bso0", "-bsp1", "--",
                         "/data/-film.7z", "/data/-film.avi"}));
}

TEST(ArchiverArguments, LevelsMapOntoSevenZipsScale) {
  // Level 0 stays 0 and each level n above it becomes 2n - 1, so 3 gives 5 and the top level 5
  // gives 9.
  const int expected[] = {0, 1, 3, 5, 7, 9};
  for (int level = 0; level <= 5; ++level) EXPECT_EQ(seven_zip_level(level), expected[level]);
}

TEST(SevenZipNames, ArchivesAndVolumesAreKnown) {
  for (const char* yes : {"a.7z", "film.7z.001", "film.7z.002", "film (2).7z.1000"})
    EXPECT_TRUE(is_seven_zip_archive_name(yes)) << yes;
  // The match is case-sensitive, needs at least three digits in a volume number and lets nothing
  // follow them.
  for (const char* no : {"a.7Z", "film.7z.01", "film.7z.001.txt", "film.7zip", "film.001", "7z"})
    EXPECT_FALSE(is_seven_zip_archive_name(no)) << no;
}

}  // namespace
