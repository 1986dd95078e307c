#include "platform/shell_verbs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <optional>

#include "support/desktop_entry.h"
#include "support/wait.h"

namespace {

const QString kKdeFile = "kio/servicemenus/vondrix-uploader.desktop";
const QString kKdeFolder = "kio/servicemenus/vondrix-uploader-folder.desktop";
const QString kScriptEn = "nautilus/scripts/Upload file to Vondrix";
const QString kScriptDe = "nautilus/scripts/Datei auf Vondrix hochladen";
const QByteArray kOld = "old entry\n";

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file below `root`, relative to it.
QStringList files_below(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

using vx::test::exec_command;
using vx::test::Groups;
using vx::test::read_desktop_file;

// --- A stand-in for the program that records how it was started. ----------

// Each run leaves one file in $VX_RECORD_DIR holding its arguments, each
// ended by a NUL byte.
const QByteArray kStandIn =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" > \"$VX_RECORD_DIR/$$.part\" && "
    "mv \"$VX_RECORD_DIR/$$.part\" \"$VX_RECORD_DIR/$$.run\"\n";

bool make_executable(const QString& path, const QByteArray& bytes) {
  return put(path, bytes) &&
         QFile::setPermissions(
             path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool is_executable(const QString& path) {
  return QFileInfo(path).permission(QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                    QFileDevice::ExeOther);
}

// The argument lists of the stand-in's runs, once `count` of them have ended.
std::vector<QStringList> recorded_runs(const QString& record_dir, int count) {
  const auto runs_in = [&] {
    return QDir(record_dir).entryList({"*.run"}, QDir::Files, QDir::Name);
  };
  wait_for([&] { return runs_in().size() >= count; }, 10000);
  std::vector<QStringList> runs;
  for (const QString& name : runs_in()) {
    QStringList args;
    for (const QByteArray& a : read_all(record_dir + "/" + name).split('\0'))
      args << QFile::decodeName(a);
    args.removeLast();  // after the last NUL
    runs.push_back(args);
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

// Runs `program` with `args` in `cwd`, the record folder in its environment.
int run(const QString& program, const QStringList& args, const QString& cwd,
        const QString& record_dir) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VX_RECORD_DIR", record_dir);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(cwd);
  p.start(program, args);
  if (!p.waitForFinished(10000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// --- Which entries exist after a call. ---------------------------------------

constexpr std::optional<VerbLanguage> kEnglish = VerbLanguage::English;
constexpr std::optional<VerbLanguage> kGerman = VerbLanguage::German;
constexpr std::optional<VerbLanguage> kNoLanguage = std::nullopt;

struct LayoutCase {
  const char* name;
  QStringList before;  // entries present before the call
  bool on;
  std::optional<VerbLanguage> language;
  bool ok;
  std::map<QString, bool> after;  // the entries afterwards; true: freshly written
};

const QStringList kEnglishSet{kKdeFile, kKdeFolder, kScriptEn};
const QStringList kGermanSet{kKdeFile, kKdeFolder, kScriptDe};
const QStringList kBothSets{kKdeFile, kKdeFolder, kScriptEn, kScriptDe};

const std::map<QString, bool> kFreshEnglish{
    {kKdeFile, true}, {kKdeFolder, true}, {kScriptEn, true}};
const std::map<QString, bool> kFreshGerman{{kKdeFile, true}, {kKdeFolder, true}, {kScriptDe, true}};

class ShellVerbsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ShellVerbsLayout, ExactlyTheEntriesOfTheLanguage) {
  const LayoutCase& c = GetParam();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString home = tmp.filePath("data");
  for (const QString& f : c.before) ASSERT_TRUE(put(home + "/" + f, kOld));
  const QString exe = tmp.filePath("bin/vondrix");

  EXPECT_EQ(update_shell_verbs(exe, c.on, c.language, home), c.ok);

  QStringList expected;
  for (const auto& [f, fresh] : c.after) expected << f;
  expected.sort();
  ASSERT_EQ(files_below(home), expected);
  for (const auto& [f, fresh] : c.after) {
    SCOPED_TRACE(f.toStdString());
    EXPECT_EQ(read_all(home + "/" + f) != kOld, fresh);
    if (fresh) {
      EXPECT_TRUE(is_executable(home + "/" + f));
    }
  }
  // The KDE entries carry the words of the language and the mime types of
  // their kind.
  if (c.after.count(kKdeFile) && c.after.at(kKdeFile)) {
    const bool german = c.language == VerbLanguage::German;
    Groups file = read_desktop_file(home + "/" + kKdeFile);
    Groups folder = read_desktop_file(home + "/" + kKdeFolder);
    EXPECT_EQ(file["Desktop Entry"]["Type"], "Service");
    EXPECT_EQ(file["Desktop Entry"]["MimeType"], "all/allfiles;");
    EXPECT_EQ(folder["Desktop Entry"]["MimeType"], "inode/directory;");
    EXPECT_EQ(file["Desktop Entry"]["Actions"], "upload;");
    EXPECT_EQ(folder["Desktop Entry"]["Actions"], "upload;");
    EXPECT_EQ(file["Desktop Action upload"]["Name"],
              german ? QString("Datei auf Vondrix hochladen") : QString("Upload file to Vondrix"));
    EXPECT_EQ(folder["Desktop Action upload"]["Name"], german
                                                           ? QString("Ordner auf Vondrix hochladen")
                                                           : QString("Upload folder to Vondrix"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsLayout,
    ::testing::Values(
        LayoutCase{"OnEnglishFromNothing", {}, true, kEnglish, true, kFreshEnglish},
        LayoutCase{"OnGermanFromNothing", {}, true, kGerman, true, kFreshGerman},
        LayoutCase{"EnglishRewritten", kEnglishSet, true, kEnglish, true, kFreshEnglish},
        LayoutCase{"SwitchToGerman", kEnglishSet, true, kGerman, true, kFreshGerman},
        LayoutCase{"SwitchToEnglish", kGermanSet, true, kEnglish, true, kFreshEnglish},
        LayoutCase{"OffRemovesEnglish", kEnglishSet, false, kEnglish, true, {}},
        LayoutCase{"OffRemovesGerman", kGermanSet, false, kGerman, true, {}},
        LayoutCase{"OffWithNothingThere", {}, false, kEnglish, true, {}},
        LayoutCase{"OtherLanguageRemovesEnglish", kEnglishSet, true, kNoLanguage, true, {}},
        LayoutCase{"OtherLanguageRemovesGerman", kGermanSet, true, kNoLanguage, true, {}},
        // Both languages' scripts (another copy of the program made one):
        // the English one goes, the German one only when there is no English.
        LayoutCase{"BothOnEnglish",
                   kBothSets,
                   true,
                   kEnglish,
                   true,
                   {{kKdeFile, true}, {kKdeFolder, true}, {kScriptEn, true}, {kScriptDe, false}}},
        LayoutCase{"BothOnGerman", kBothSets, true, kGerman, true, kFreshGerman},
        LayoutCase{"BothOff", kBothSets, false, kGerman, true, {{kScriptDe, false}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// --- Entries that cannot be written. -----------------------------------------

struct FailureCase {
  const char* name;
  const char* blocker;  // a regular file standing where a folder must be, or a
                        // folder where an entry must be (below the temporary
                        // folder; the data folder is root/data)
  bool blocker_is_folder;
  bool on;
  std::optional<VerbLanguage> language;
  bool ok;
};

class ShellVerbsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ShellVerbsFailure, ReportedOnlyWhenSomethingHadToBeWritten) {
  const FailureCase& c = GetParam();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString home = tmp.filePath("root/data");
  if (c.blocker_is_folder)
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(c.blocker)));
  else
    ASSERT_TRUE(put(tmp.filePath(c.blocker), "not a folder"));
  EXPECT_EQ(update_shell_verbs(tmp.filePath("vondrix"), c.on, c.language, home), c.ok);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsFailure,
    ::testing::Values(
        // The data folder's own parent is a regular file.
        FailureCase{"NoDataFolderEnglish", "root", false, true, kEnglish, false},
        FailureCase{"NoDataFolderGerman", "root", false, true, kGerman, false},
        FailureCase{"NoDataFolderOtherLanguage", "root", false, true, kNoLanguage, true},
        FailureCase{"NoDataFolderOff", "root", false, false, kEnglish, true},
        // Only the script folder is blocked; the KDE entries go in first.
        FailureCase{"NoScriptFolder", "root/data/nautilus", false, true, kEnglish, false},
        FailureCase{"NoServiceMenuFolder", "root/data/kio/servicemenus", false, true, kGerman,
                    false},
        // The folders are there, but an entry's place is taken by a folder.
        FailureCase{"ScriptPlaceTaken", "root/data/nautilus/scripts/Datei auf Vondrix hochladen",
                    true, true, kGerman, false},
        FailureCase{"ServiceMenuPlaceTaken",
                    "root/data/kio/servicemenus/vondrix-uploader-folder.desktop", true, true,
                    kEnglish, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A program path a desktop entry cannot hold is refused, not written broken.
TEST(ShellVerbs, ControlCharacterInProgramPathFails) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString home = tmp.filePath("data");
  EXPECT_FALSE(update_shell_verbs(tmp.filePath("von\x01"
                                               "drix"),
                                  true, VerbLanguage::English, home));
  EXPECT_FALSE(QFileInfo::exists(home + "/" + kKdeFile));
}

// Without a data folder the user's own is used (here a temporary one).
TEST(ShellVerbs, EmptyDataFolderMeansTheUsersOwn) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", tmp.filePath("share").toUtf8());
  const bool ok = update_shell_verbs(tmp.filePath("vondrix"), true, VerbLanguage::German, {});
  const QStringList written = files_below(tmp.filePath("share"));
  if (saved.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", saved);
  EXPECT_TRUE(ok);
  QStringList expected = kGermanSet;
  expected.sort();
  EXPECT_EQ(written, expected);
}

// --- The commands the entries run. -------------------------------------------

// Folder names that would change a command if they were not quoted right.
class ShellVerbsCommand : public ::testing::TestWithParam<const char*> {};

TEST_P(ShellVerbsCommand, ProgramGetsTheChosenPathExactly) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString odd = QString::fromUtf8(GetParam());
  const QString home = tmp.filePath("data");
  const QString records = tmp.filePath("records");
  ASSERT_TRUE(QDir().mkpath(records));
  // The program and the chosen items both sit in the odd folder, and carry
  // the odd name themselves.
  const QString folder = tmp.filePath("x " + odd);
  const QString exe = folder + "/vx " + odd;
  const QString chosen = folder + "/chosen " + odd;
  ASSERT_TRUE(make_executable(exe, kStandIn));
  ASSERT_TRUE(put(chosen, "payload"));

  ASSERT_TRUE(update_shell_verbs(exe, true, VerbLanguage::English, home));

  // KDE: both entries start exactly the program with exactly the chosen item.
  for (const QString& entry : {kKdeFile, kKdeFolder}) {
    SCOPED_TRACE(entry.toStdString());
    const QString raw = read_desktop_file(home + "/" + entry)["Desktop Action upload"]["Exec"];
    const std::optional<QStringList> command = exec_command(raw, chosen);
    ASSERT_TRUE(command.has_value()) << raw.toStdString();
    EXPECT_EQ(*command, QStringList({exe, chosen})) << raw.toStdString();
  }
  const std::optional<QStringList> command = exec_command(
      read_desktop_file(home + "/" + kKdeFile)["Desktop Action upload"]["Exec"], chosen);
  ASSERT_TRUE(command.has_value());
  ASSERT_EQ(run(command->first(), command->mid(1), tmp.path(), records), 0);
  EXPECT_EQ(recorded_runs(records, 1), std::vector<QStringList>{{chosen}});

  // GNOME Files: the script, run by sh as the file manager would, starts the
  // program once per item with that item alone; a relative name is taken in
  // the script's working folder, so a leading '-' stays part of a path.
  for (const QString& f : QDir(records).entryList(QDir::Files)) QFile::remove(records + "/" + f);
  const QString script = home + "/" + kScriptEn;
  const QString relative = "-links:" + odd;
  ASSERT_EQ(run("sh", {script, chosen, relative, folder}, folder, records), 0);
  std::vector<QStringList> expected{{chosen}, {folder + "/" + relative}, {folder}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorded_runs(records, 3), expected);
  EXPECT_FALSE(QFileInfo::exists(folder + "/pwned"));
  EXPECT_FALSE(QFileInfo::exists(tmp.filePath("pwned")));
}

INSTANTIATE_TEST_SUITE_P(OddNames, ShellVerbsCommand,
                         ::testing::Values("plain", "two  blanks", "it's", "say \"hi\"", "\"'\"'",
                                           "$HOME", "${PATH}", "$(touch pwned)", "`touch pwned`",
                                           "100%f", "%% %u %F", "back\\slash", "ends\\", "\\\"",
                                           "semi;colon & pipe | <in >out", "*?[a]~#", "line\nbreak",
                                           "tab\there\rcr", "umlaut \xc3\xa4\xc3\xb6\xc3\xbc",
                                           "-dash"));

// Writing again replaces the command: the entries follow the program when it
// has moved.
TEST(ShellVerbs, EntriesFollowTheProgram) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString home = tmp.filePath("data");
  ASSERT_TRUE(update_shell_verbs("/old/place/vondrix", true, VerbLanguage::English, home));
  ASSERT_TRUE(update_shell_verbs("/new place/vondrix", true, VerbLanguage::English, home));
  for (const QString& entry : {kKdeFile, kKdeFolder}) {
    const std::optional<QStringList> command =
        exec_command(read_desktop_file(home + "/" + entry)["Desktop Action upload"]["Exec"], "/x");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, QStringList({"/new place/vondrix", "/x"}));
  }
  const QByteArray script = read_all(home + "/" + kScriptEn);
  EXPECT_TRUE(script.contains("/new place/vondrix"));
  EXPECT_FALSE(script.contains("/old/place"));
}

}  // namespace
