/*
 * Checks that settings survive the way into settings.ini and back, with the user's own lines, the
 * text encoding and unopened passwords intact. The fixture points VONDRIX_HOME at a temporary
 * folder; a typical test writes the file's bytes, calls load(), looks at the settings, saves, and
 * compares the bytes on disk. reset() stands for a new start of the program and belongs between a
 * save and the load that is to prove it. The global app_dir, the environment variables and the
 * result of the last load are shared by the whole process, so the order of these steps matters.
 * The last test does without the fixture and sets up and restores the variables itself.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "files/app_dir.h"
#include "settings/ini_file.h"
#include "settings/secret.h"
#include "settings/settings.h"

namespace {

// A file that cannot be opened reads as empty bytes, the same as a file with nothing in it.
QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT returns from this function only: the calling test is marked as failed but runs
// on.
void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Gives each test an empty program folder of its own and settings at their defaults. The folder is
// deleted with dir_, when the fixture is destroyed, which is after TearDown has pointed
// VONDRIX_HOME away from it.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // qgetenv gives a null array for a variable that is not set, which lets TearDown unset it
    // again instead of leaving it behind as empty.
    saved_home_ = qgetenv("VONDRIX_HOME");
    qputenv("VONDRIX_HOME", dir_.path().toUtf8());
    // Comes after the variable is changed: with app_dir cleared, the next load finds the program
    // folder from the new VONDRIX_HOME.
    reset();
    hook_calls_ = 0;
    apply_ = [this] { ++hook_calls_; };
  }
  void TearDown() override {
    // app_dir outlives the fixture, so it is cleared before the folder it names is deleted.
    reset();
    if (saved_home_.isNull())
      qunsetenv("VONDRIX_HOME");
    else
      qputenv("VONDRIX_HOME", saved_home_);
  }
  QString ini_path() const { return dir_.filePath("settings.ini"); }
  // A fresh start: every default, and the program folder found again.
  void reset() {
    settings_ = Settings{};
    app_dir.clear();
  }
  // The program's load, ending in the owner's apply.
  void load() { load_settings(settings_, apply_); }

  QTemporaryDir dir_;
  QByteArray saved_home_;
  int hook_calls_ = 0;
  // Passed to load_settings by load(). A test can set it to nullptr to load without an apply step.
  std::function<void()> apply_;
  Settings settings_;
};

// A setting as its text, whatever its type.
struct Actual {
  // Both constructors are implicit, so a row for expect_all can name a QString or a Stored setting
  // directly. The text is taken when the row is built; a later change to the setting does not show
  // in it.
  Actual(const QString& s) : text(s) {}  // NOLINT
  template <typename T>
  Actual(const Stored<T>& s) : text(s.text()) {}  // NOLINT
  QString text;
};

// The name is printed when the texts differ. All rows are compared by the one line in expect_all,
// so the line of a failure would not tell which setting it was.
struct Expect {
  const char* name;
  Actual actual;
  QString expected;
};

void expect_all(const std::vector<Expect>& list) {
  for (const Expect& e : list) EXPECT_EQ(e.actual.text, e.expected) << e.name;
}

TEST_F(SettingsFile, FirstLoadWithoutFileGivesEveryDefaultAndCreatesNothing) {
  load();
  // The folder is stored with its closing slash, which code that appends a file name directly to
  // app_dir depends on.
  EXPECT_EQ(app_dir, dir_.path() + "/");
  EXPECT_EQ(hook_calls_, 1);
  EXPECT_FALSE(QFile::exists(ini_path()));
  // Goes further than the check above: no other visible file or folder may have appeared either.
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
  expect_all({
      {"premium", settings_.account.premium, "0"},
      {"trovians", settings_.account.trovians, "0"},
      {"username", settings_.account.username, ""},
      {"password", settings_.account.password, ""},
      {"history", settings_.general.history, "1"},
      {"autozip", settings_.general.autozip, "1"},
      {"queue", settings_.general.save_queue, "1"},
      {"winrar", settings_.general.archiver, ""},
      {"aupos", settings_.general.auto_upload, "1"},
      {"maxrate", settings_.upload.max_rate, "0"},
      {"network", settings_.upload.network, "0"},
      {"fileontop", settings_.upload.file_on_top, "0"},
      {"sound", settings_.upload.sound, "0"},
      {"spath", settings_.upload.sound_path, ""},
      {"display enabled", settings_.display.alphablend, "0"},
      {"display value", settings_.display.alphablend_value, ""},
      {"language", settings_.display.language, "english"},
      {"stayontop", settings_.display.stay_on_top, "1"},
      {"context", settings_.display.context_menu, "0"},
      {"proxy enabled", settings_.proxy.enabled, "0"},
      {"proxy server", settings_.proxy.server, ""},
      {"proxy port", settings_.proxy.port, ""},
      {"basicauth", settings_.proxy.basic_auth, "0"},
      {"proxy user", settings_.proxy.user, ""},
      {"proxy pass", settings_.proxy.password, ""},
      {"site", settings_.service.site, "vondrix.example"},
      {"download", settings_.service.download, "download.vondrix.example"},
      {"uploadhost", settings_.service.upload_host, "up{server}{carrier}.vondrix.example"},
      {"cafile", settings_.service.ca_file, ""},
      {"updatekey", settings_.service.update_key, ""},
      {"supportmail", settings_.service.support_mail, "support@vondrix.example"},
  });
  EXPECT_EQ(settings_.general.autozip_at, 0);
  EXPECT_EQ(settings_.upload.notify.text(), "0");
  EXPECT_EQ(settings_.upload.send_buffer, 1);
  EXPECT_EQ(settings_.upload.recv_buffer, 1);
  EXPECT_TRUE(settings_.general.always_tray);
  EXPECT_TRUE(settings_.general.check_update);
}

// The input has "\n" line ends and the output "\r\n", so a save rewrites the ends of all lines but
// keeps comments, blank lines and the spaces in "username = alice". [Premium] and Enabled keep
// their capitals and get no lower-case twin, so names are matched without regard to case. Keys
// missing from a section that is there go to its end, as winrar does after custom; missing
// sections go to the end of the file, as [trovians] does after [myplugin].
TEST_F(SettingsFile, SavePutsEveryKeyInItsPlaceAndKeepsForeignLines) {
  write_file(ini_path(),
             "; Vondrix settings\n"
             "[Premium]\n"
             "Enabled=1\n"
             "\n"
             "[member]\n"
             "username = alice\n"
             "password=\n"
             "nickname=Al\n"
             "\n"
             "; compressor options follow\n"
             "[compressor]\n"
             "type=2\n"
             "splitsize=50\n"
             "weight=3\n"
             "password=\n"
             "\n"
             "[general]\n"
             "history=0\n"
             "custom=keep me\n"
             "[myplugin]\n"
             "foo=bar\n");
  load();
  EXPECT_EQ(settings_.account.premium.text(), "1");
  EXPECT_EQ(settings_.account.username, "alice");
  EXPECT_EQ(settings_.general.history.text(), "0");

  // history has a line in the file, which must change in place. language has none, so it must
  // arrive with a new [display] section.
  settings_.general.history = true;
  settings_.display.language = Language::German;
  save_settings(settings_);
  // [compressor] gets no new keys, since save_settings leaves that section as it finds it.
  // copylinks, desktopnotify and simultaneous are absent because they stand at their defaults.
  const QByteArray expected =
      "; Vondrix settings\r\n"
      "[Premium]\r\n"
      "Enabled=0\r\n"  // no password: no account at the next start
      "\r\n"
      "[member]\r\n"
      "username = alice\r\n"
      "password=\r\n"
      "nickname=Al\r\n"
      "\r\n"
      "; compressor options follow\r\n"
      "[compressor]\r\n"
      "type=2\r\n"
      "splitsize=50\r\n"
      "weight=3\r\n"
      "password=\r\n"
      "\r\n"
      "[general]\r\n"
      "history=1\r\n"
      "custom=keep me\r\n"
      "winrar=\r\n"
      "autozip=1\r\n"
      "autozipat=0\r\n"
      "queue=1\r\n"
      "aupos=1\r\n"
      "alwaystray=1\r\n"
      "update=1\r\n"
      "[myplugin]\r\n"
      "foo=bar\r\n"
      "[trovians]\r\n"
      "enabled=0\r\n"
      "[upload]\r\n"
      "maxrate=0\r\n"
      "network=0\r\n"
      "fileontop=0\r\n"
      "notify=0\r\n"
      "sound=0\r\n"
      "spath=\r\n"
      "sbuffer=1\r\n"
      "rbuffer=1\r\n"
      "[display]\r\n"
      "enabled=0\r\n"
      "value=\r\n"
      "language=german\r\n"
      "stayontop=1\r\n"
      "context=0\r\n"
      "[connection]\r\n"
      "enabled=0\r\n"
      "server=\r\n"
      "port=\r\n"
      "basicauth=0\r\n"
      "username=\r\n"
      "password=\r\n"
      "[service]\r\n"
      "site=vondrix.example\r\n"
      "download=download.vondrix.example\r\n"
      "uploadhost=up{server}{carrier}.vondrix.example\r\n"
      "cafile=\r\n"
      "updatekey=\r\n"
      "supportmail=support@vondrix.example\r\n";
  EXPECT_EQ(read_file(ini_path()), expected);
  // The 0 went into the file only. The settings in memory still hold the account as enabled, so
  // saving does not switch it off in the running program.
  EXPECT_EQ(settings_.account.premium.text(), "1");

  // A second save changes nothing, and no temporary file is left beside it.
  save_settings(settings_);
  EXPECT_EQ(read_file(ini_path()), expected);
  // Hidden files are listed too, so a leftover with a leading dot in its name would be seen.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

// Each value assigned here differs from its default, so a key lost in the save or in the load
// shows up as the default. The user name and password are needed for the two account switches as
// well: without them both would be written as 0.
TEST_F(SettingsFile, EveryValueComesBackAfterSaveAndLoad) {
  settings_.account.premium = true;
  settings_.account.trovians = true;
  settings_.account.username = "bob";
  settings_.account.password = "pw";
  settings_.general.history = false;
  settings_.general.autozip = false;
  settings_.general.save_queue = false;
  settings_.general.autozip_at = 42;
  settings_.general.archiver = "/opt/rar/rar";
  settings_.general.always_tray = false;
  settings_.general.check_update = false;
  settings_.general.auto_upload = false;
  settings_.upload.max_rate = 250;
  settings_.upload.network = 3;
  settings_.upload.file_on_top = true;
  settings_.upload.notify = true;
  settings_.upload.sound = true;
  settings_.upload.sound_path = "/snd/done.wav";
  settings_.upload.send_buffer = 3;
  settings_.upload.recv_buffer = 0;
  settings_.display.alphablend = true;
  settings_.display.alphablend_value = 180;
  settings_.display.language = Language::German;
  settings_.display.stay_on_top = false;
  settings_.display.context_menu = true;
  settings_.proxy.enabled = true;
  settings_.proxy.server = "proxy.local";
  settings_.proxy.port = 3128;
  settings_.proxy.basic_auth = true;
  settings_.proxy.user = "pu";
  settings_.proxy.password = "pp";
  settings_.service.site = "https://127.0.0.1:8080";
  settings_.service.download = "dl.localhost:8080";
  settings_.service.upload_host = "https://up{server}{carrier}.localhost:8080";
  settings_.service.ca_file = "own-ca.pem";
  settings_.service.update_key = "ABCDEF";
  settings_.service.support_mail = "help@example.org";
  // No load has run yet to find the program folder, so the save needs app_dir set by hand.
  app_dir = dir_.path() + "/";
  save_settings(settings_);

  // Without this the checks below could pass on the values assigned above, even if the load read
  // nothing.
  reset();
  load();
  expect_all({
      {"premium", settings_.account.premium, "1"},
      {"trovians", settings_.account.trovians, "1"},
      {"username", settings_.account.username, "bob"},
      {"password", settings_.account.password, "pw"},
      {"history", settings_.general.history, "0"},
      {"autozip", settings_.general.autozip, "0"},
      {"queue", settings_.general.save_queue, "0"},
      {"winrar", settings_.general.archiver, "/opt/rar/rar"},
      {"aupos", settings_.general.auto_upload, "0"},
      {"maxrate", settings_.upload.max_rate, "250"},
      {"network", settings_.upload.network, "3"},
      {"fileontop", settings_.upload.file_on_top, "1"},
      {"sound", settings_.upload.sound, "1"},
      {"spath", settings_.upload.sound_path, "/snd/done.wav"},
      {"display enabled", settings_.display.alphablend, "1"},
      {"display value", settings_.display.alphablend_value, "180"},
      {"language", settings_.display.language, "german"},
      {"stayontop", settings_.display.stay_on_top, "0"},
      {"context", settings_.display.context_menu, "1"},
      {"proxy enabled", settings_.proxy.enabled, "1"},
      {"proxy server", settings_.proxy.server, "proxy.local"},
      {"proxy port", settings_.proxy.port, "3128"},
      {"basicauth", settings_.proxy.basic_auth, "1"},
      {"proxy user", settings_.proxy.user, "pu"},
      {"proxy pass", settings_.proxy.password, "pp"},
      {"site", settings_.service.site, "https://127.0.0.1:8080"},
      {"download", settings_.service.download, "dl.localhost:8080"},
      {"uploadhost", settings_.service.upload_host, "https://up{server}{carrier}.localhost:8080"},
      {"cafile", settings_.service.ca_file, "own-ca.pem"},
      {"updatekey", settings_.service.update_key, "ABCDEF"},
      {"supportmail", settings_.service.support_mail, "help@example.org"},
  });
  EXPECT_EQ(settings_.general.autozip_at, 42);
  EXPECT_EQ(settings_.upload.notify.text(), "1");
  EXPECT_EQ(settings_.upload.send_buffer, 3);
  EXPECT_EQ(settings_.upload.recv_buffer, 0);
  EXPECT_FALSE(settings_.general.always_tray);
  EXPECT_FALSE(settings_.general.check_update);
}

// How many uploads run at once: the stored number held to 1..8; a text
// that is no number is one at a time. The file keeps what it had.
TEST_F(SettingsFile, SimultaneousUploadsAreHeldToOneToEight) {
  const struct {
    const char* stored;
    int used;
  } cases[] = {{"1", 1}, {"4", 4}, {"8", 8}, {" 3 ", 3}, {"0", 1},
               {"-2", 1}, {"9", 8}, {"100", 8}, {"", 1},  {"two", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const QByteArray file = QByteArray("[upload]\r\nsimultaneous=") + c.stored + "\r\n";
    write_file(ini_path(), file);
    // Drops what the round before loaded, so a row cannot pass on an earlier row's number.
    reset();
    load();
    EXPECT_EQ(settings_.upload.simultaneous_uploads(), c.used);
    save_settings(settings_);
    // The limit applies when the number is used, not when it is stored: "100" runs as 8 uploads
    // but goes back as 100, and " 3 " keeps its spaces.
    EXPECT_TRUE(read_file(ini_path()).contains(file)) << read_file(ini_path()).toStdString();
  }
}

// The type of the setting decides how its text is read. autozipat and sbuffer take hexadecimal, so
// 0x1F is 31 and 0x2 is 2; alwaystray counts 5 as on; maxrate loses the spaces around 80.
TEST_F(SettingsFile, ValuesAreReadByTheirType) {
  write_file(ini_path(),
             "[general]\r\nautozipat=0x1F\r\nalwaystray=5\r\nupdate=0\r\nhistory=\r\n"
             "[upload]\r\nnotify=yes\r\nsbuffer=0x2\r\nrbuffer=\r\nmaxrate= 80 \r\n");
  settings_.upload.notify =
      true;  // not kept: an unreadable number takes the default, not the old value
  load();
  EXPECT_EQ(settings_.general.autozip_at, 31);
  EXPECT_TRUE(settings_.general.always_tray);
  EXPECT_FALSE(settings_.general.check_update);
  EXPECT_EQ(settings_.general.history.text(), "");  // present but empty: empty, not the default "1"
  // "yes" is no number, so notify takes its default. A 2, which is a number but neither on nor
  // off, is kept as text instead, as UnreadableValuesAreKeptAndWrittenBackUnchanged shows.
  EXPECT_EQ(settings_.upload.notify.text(), "0");
  EXPECT_EQ(settings_.upload.send_buffer, 2);
  // For this number an empty value means the default 1, unlike history above, which keeps the
  // empty text.
  EXPECT_EQ(settings_.upload.recv_buffer, 1);
  EXPECT_EQ(settings_.upload.max_rate.text(), "80");
}

TEST_F(SettingsFile, AccountIsOnlySavedAsEnabledWithNameAndPassword) {
  struct Case {
    const char* username;
    const char* password;
    const char* written;
  };
  for (const Case& c :
       {Case{"", "pw", "0"}, Case{"bob", "", "0"}, Case{"", "", "0"}, Case{"bob", "pw", "1"}}) {
    SCOPED_TRACE(std::string(c.username) + "/" + c.password);
    app_dir = dir_.path() + "/";
    // Both switches are on in every round, so a 0 in the file can only come from the missing name
    // or password.
    settings_.account.premium = true;
    settings_.account.trovians = true;
    settings_.account.username = c.username;
    settings_.account.password = c.password;
    save_settings(settings_);
    const IniFile ini = IniFile::from_bytes(read_file(ini_path()));
    // "?" is returned when the key is missing, which keeps a line that was not written apart from
    // a written 0.
    EXPECT_EQ(ini.read_string("premium", "enabled", "?"), c.written);
    EXPECT_EQ(ini.read_string("trovians", "enabled", "?"), c.written);
    EXPECT_EQ(settings_.account.premium.text(), "1");
    EXPECT_EQ(settings_.account.trovians.text(), "1");
  }
}

TEST_F(SettingsFile, PasswordsAreNeverInTheFileInTheClear) {
  // The accented letter is two bytes in UTF-8 and one in Latin-1, so the file is searched for both
  // forms below.
  const QString account = QString::fromUtf8("S3cr\xc3\xa9t-account");
  const QString proxy = "proxy-pass-123";
  app_dir = dir_.path() + "/";
  settings_.account.username = "bob";
  settings_.account.password = account;
  settings_.proxy.password = proxy;
  save_settings(settings_);

  const QByteArray bytes = read_file(ini_path());
  EXPECT_FALSE(bytes.contains(account.toUtf8()));
  EXPECT_FALSE(bytes.contains(account.toLatin1()));
  EXPECT_FALSE(bytes.contains(proxy.toUtf8()));
  const IniFile ini = IniFile::from_bytes(bytes);
  // A sealed value has two digits for each of its 24 nonce and 16 tag bytes, which makes 80, and
  // then two for each byte of the password. The 14 bytes of proxy-pass-123 give 108 digits.
  const QRegularExpression hex("^[0-9A-F]{80,}$");
  EXPECT_TRUE(hex.match(ini.read_string("member", "password", "")).hasMatch());
  EXPECT_TRUE(hex.match(ini.read_string("connection", "password", "")).hasMatch());

  reset();
  load();
  EXPECT_EQ(settings_.account.password, account);
  EXPECT_EQ(settings_.proxy.password, proxy);
}

TEST_F(SettingsFile, HandTypedPasswordIsUsedAndSealedAtTheNextSave) {
  // CAFE01 consists of hex digits, but its 3 bytes are far short of the 40 that nonce and tag
  // alone take, so it has to be read as a typed password and not as a sealed one.
  write_file(ini_path(),
             "[member]\r\nusername=bob\r\npassword=hunter2\r\n"
             "[connection]\r\npassword=CAFE01\r\n");
  load();
  EXPECT_EQ(settings_.account.password, "hunter2");
  EXPECT_EQ(settings_.proxy.password, "CAFE01");

  save_settings(settings_);
  const QByteArray bytes = read_file(ini_path());
  EXPECT_FALSE(bytes.contains("hunter2"));
  // Sealed text is upper-case hex and may contain CAFE01 by chance, so the line end is part of the
  // search. hunter2 needs no such care, as it has letters that are not hex digits.
  EXPECT_FALSE(bytes.contains("CAFE01\r\n"));

  reset();
  load();
  EXPECT_EQ(settings_.account.password, "hunter2");
  EXPECT_EQ(settings_.proxy.password, "CAFE01");
}

// A settings.ini that cannot be used gives the defaults (as no file does),
// says why, and is never written over.
struct UnusableCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  IniFile::LoadResult result;
  // Puts the unusable thing where settings.ini would be. A failed ASSERT inside it leaves only
  // this function, not the test.
  std::function<void(const QString& path)> make;
};

// SettingsFile already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UnusableSettingsFile : public SettingsFile,
                             public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableSettingsFile, GivesTheDefaultsAndIsLeftAsItIs) {
  const UnusableCase& c = GetParam();
  c.make(ini_path());
  // Describes the path without opening it, since reading a pipe could block. A new QFileInfo is
  // made for each call because it caches what it has looked up. A link replaced by a real file
  // would show in isSymLink, and a rewritten file in its size or time.
  const auto before = [&] {
    const QFileInfo info(ini_path());
    return std::make_tuple(info.isSymLink(), info.isFile(), info.isDir(), info.size(),
                           info.lastModified());
  };
  // Taken before the load, so that a change made by the load is caught as well as one made by the
  // save.
  const auto state = before();
  // Values of an earlier load must not survive as if they were read.
  settings_.general.history = false;
  settings_.display.language = Language::German;
  settings_.general.save_queue = false;
  load();
  EXPECT_EQ(hook_calls_, 1);
  EXPECT_EQ(last_settings_load().result, c.result);
  EXPECT_EQ(settings_.general.history.text(), "1");
  EXPECT_EQ(settings_.display.language.text(), "english");
  EXPECT_EQ(settings_.general.save_queue.text(), "1");
  EXPECT_EQ(settings_.display.stay_on_top.text(), "1");

  // Writing the defaults here would destroy whatever the user had at this path, so the save has to
  // leave it alone.
  save_settings(settings_);
  EXPECT_EQ(before(), state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettingsFile,
    ::testing::Values(
        UnusableCase{"Folder", IniFile::LoadResult::NotAFile,
                     [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
        // A pipe would block the reader until someone writes into it.
        UnusableCase{"Fifo", IniFile::LoadResult::NotAFile,
                     [](const QString& p) {
                       ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
                       // Should a reader open it after all, it is let go after a while.
                       std::thread([native = QFile::encodeName(p)] {
                         // The thread is detached and can outlive the test and its folder, so it
                         // works on its own copy of the path.
                         std::this_thread::sleep_for(std::chrono::seconds(3));
                         // With O_NONBLOCK, opening a pipe for writing fails at once if nobody
                         // reads it, so the thread cannot hang. If a reader is waiting, opening
                         // and closing the pipe gives it an end of file and the test goes on to
                         // fail instead of standing still.
                         const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                         if (fd >= 0) ::close(fd);
                       }).detach();
                     }},
        // A device (as a link to /dev/zero would be, which never ends).
        UnusableCase{"LinkToADevice", IniFile::LoadResult::NotAFile,
                     [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/null", p)); }},
        UnusableCase{"DanglingLink", IniFile::LoadResult::NotAFile,
                     [](const QString& p) { ASSERT_TRUE(QFile::link(p + ".gone", p)); }},
        UnusableCase{"TooLarge", IniFile::LoadResult::TooLarge,
                     [](const QString& p) {
                       // The file starts with a valid history=0, so reading just the part below
                       // the limit would show as 0 where the default 1 is expected. These 24 bytes
                       // also take the total over max_file_bytes.
                       QByteArray big = "[general]\r\nhistory=0\r\n; ";
                       big += QByteArray(IniFile::max_file_bytes, 'x');
                       write_file(p, big);
                     }},
        // A UTF-16 byte-order mark over an odd number of bytes.
        UnusableCase{
            "BrokenUtf16", IniFile::LoadResult::BadEncoding,
            [](const QString& p) { write_file(p, QByteArray("\xFF\xFE[\0g\0e\0n\0]\0\r", 13)); }}),
    [](const ::testing::TestParamInfo<UnusableCase>& i) { return std::string(i.param.name); });

TEST_F(SettingsFile, AFileWithoutReadPermissionIsNotUsedEither) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  write_file(ini_path(), "[general]\r\nhistory=0\r\n");
  // Mode 0200 takes away reading but leaves writing, so the file's own mode does not stop the save
  // below. The file must be made readable again before its bytes are compared, or read_file would
  // return nothing.
  ASSERT_EQ(::chmod(QFile::encodeName(ini_path()).constData(), 0200), 0);
  load();
  EXPECT_EQ(last_settings_load().result, IniFile::LoadResult::Unreadable);
  EXPECT_FALSE(last_settings_load().why.isEmpty());
  EXPECT_EQ(settings_.general.history.text(), "1");
  save_settings(settings_);
  ::chmod(QFile::encodeName(ini_path()).constData(), 0600);
  EXPECT_EQ(read_file(ini_path()), "[general]\r\nhistory=0\r\n");
}

// An editor's UTF-16 file is read and written back as UTF-16, with every
// line of it, never with UTF-8 lines in between.
TEST_F(SettingsFile, Utf16FileIsReadAndStaysUtf16) {
  // The literal is split after \xbc because the "be" that follows would otherwise be read as more
  // hex digits of the escape.
  const QString text = QString::fromUtf8(
      "[general]\r\nhistory=0\r\nwinrar=/opt/\xc3\xbc"
      "ber/rar\r\n[compressor]\r\ntype=2\r\n");
  for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    // An encoder writes the byte-order mark only at the start of its output, so each round needs a
    // new one.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    write_file(ini_path(), bytes);
    reset();
    load();
    EXPECT_EQ(last_settings_load().result, IniFile::LoadResult::Loaded);
    EXPECT_EQ(settings_.general.history.text(), "0");
    EXPECT_EQ(settings_.general.archiver, QString::fromUtf8("/opt/\xc3\xbc"
                                                            "ber/rar"));
    // The file has no language line, so this makes the save add new text, which must be encoded
    // like the rest.
    settings_.display.language = Language::German;
    save_settings(settings_);

    const QByteArray saved = read_file(ini_path());
    EXPECT_TRUE(saved.startsWith(bytes.left(2)));  // the same byte-order mark
    // The decoder drops the byte-order mark, which is why the decoded text can be compared from
    // "[general]" on.
    QStringDecoder decoder(encoding);
    const QString decoded = decoder.decode(saved);
    EXPECT_FALSE(decoder.hasError());
    EXPECT_TRUE(decoded.startsWith("[general]\r\nhistory=0\r\nwinrar=/opt/" + QString(QChar(0xfc))))
        << decoded.left(200).toStdString();
    EXPECT_TRUE(decoded.contains("\r\n[compressor]\r\ntype=2\r\n"));
    EXPECT_TRUE(decoded.contains("\r\nlanguage=german\r\n"));
    // Finds a line feed that does not follow a carriage return, the sign of a line end that was
    // added in another form.
    EXPECT_FALSE(decoded.contains(QRegularExpression("[^\r]\n")));
  }
}

// A password sealed under a key this user no longer has is no password: it
// is not used, and it goes back into the file as it was until a new one is
// entered.
TEST_F(SettingsFile, APasswordThatDoesNotOpenIsNotUsedAndKeptInTheFile) {
  const QByteArray key_home = qgetenv("XDG_CONFIG_HOME");
  app_dir = dir_.path() + "/";
  settings_.account.premium = true;
  settings_.account.username = "bob";
  settings_.account.password = "the real one";
  settings_.proxy.password = "proxy one";
  save_settings(settings_);
  // The sealed texts are read from the file because sealing the same passwords again would give
  // different ones, with a fresh nonce.
  const IniFile written = IniFile::from_bytes(read_file(ini_path()));
  const QString sealed = written.read_string("member", "password", "");
  const QString sealed_proxy = written.read_string("connection", "password", "");

  // The folder taken to another machine: another per-user key.
  qputenv("XDG_CONFIG_HOME", key_home + "/elsewhere");
  reset();
  load();
  // The usable password is empty, and the sealed text is held beside it in password_unopened for
  // the next save.
  EXPECT_EQ(settings_.account.password, "");
  EXPECT_EQ(settings_.account.password_unopened, sealed);
  EXPECT_EQ(settings_.proxy.password, "");
  EXPECT_EQ(settings_.proxy.password_unopened, sealed_proxy);
  EXPECT_EQ(settings_.account.premium.text(), "1");

  settings_.display.language = Language::German;  // any later save
  save_settings(settings_);
  IniFile again = IniFile::from_bytes(read_file(ini_path()));
  EXPECT_EQ(again.read_string("member", "password", ""), sealed);
  EXPECT_EQ(again.read_string("connection", "password", ""), sealed_proxy);
  // The account stays enabled although its password is empty in memory: one that is merely
  // unopened is not treated as missing, unlike the empty ones in
  // AccountIsOnlySavedAsEnabledWithNameAndPassword.
  EXPECT_EQ(again.read_string("premium", "enabled", ""), "1");

  // The key comes back: the password is there again.
  qputenv("XDG_CONFIG_HOME", key_home);
  reset();
  load();
  EXPECT_EQ(settings_.account.password, "the real one");
  EXPECT_EQ(settings_.proxy.password, "proxy one");
  qputenv("XDG_CONFIG_HOME", key_home);
}

TEST_F(SettingsFile, LoadWithoutApplyOnlyFillsTheSettings) {
  // Calling an empty std::function throws, so load_settings has to test it before the call.
  apply_ = nullptr;
  write_file(ini_path(), "[display]\r\nlanguage=german\r\n");
  load();
  EXPECT_EQ(settings_.display.language.text(), "german");
  EXPECT_EQ(hook_calls_, 0);
}

// A save that cannot complete must leave the old file exactly as it was.
// A file-size limit makes the write fail even for root, who ignores folder
// permissions.
TEST_F(SettingsFile, FailedSaveLeavesTheOldFileUntouched) {
  const QByteArray old_text = "[general]\r\nhistory=0\r\n[compressor]\r\ntype=1\r\n; mine\r\n";
  write_file(ini_path(), old_text);
  load();
  settings_.display.language = Language::German;
  settings_.general.history = true;

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // The old file has 52 bytes and fits, while a file with all keys does not, so the write breaks
  // off partway. Only the soft limit is lowered; the hard one stays, so the process may raise it
  // again without special rights.
  small.rlim_cur = 64;
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with EFBIG instead, so this has to come before the limit is set.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, including test output sent to a file. The result is
  // therefore only stored here and checked after the limit is lifted.
  const QString why = save_settings(settings_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  // The caller is told, naming the file and the system's reason (the write
  // was cut short first, which by itself carries no reason).
  EXPECT_TRUE(why.contains(ini_path())) << why.toStdString();
  EXPECT_TRUE(why.contains(QString::fromLocal8Bit(::strerror(EFBIG)))) << why.toStdString();
  EXPECT_EQ(read_file(ini_path()), old_text);
  // The part that was written before the failure must not stay behind under another name.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
  // The changes are still in memory, so the user's choices are not lost and the next save can try
  // again.
  EXPECT_EQ(settings_.display.language.text(), "german");
  EXPECT_EQ(settings_.general.history.text(), "1");

  // Once writing works again, the same values are saved.
  EXPECT_EQ(save_settings(settings_), QString());
  EXPECT_EQ(IniFile::from_bytes(read_file(ini_path())).read_string("display", "language", ""),
            "german");
}

TEST_F(SettingsFile, SaveIntoAFolderThatCannotExistFailsQuietly) {
  // A plain file where a folder is needed makes the path impossible for root as well, so this test
  // needs no skip.
  write_file(dir_.filePath("plainfile"), "x");
  app_dir = dir_.filePath("plainfile") + "/sub/";
  settings_.display.language = Language::German;
  save_settings(settings_);
  EXPECT_FALSE(QFile::exists(app_dir + "settings.ini"));
  EXPECT_EQ(read_file(dir_.filePath("plainfile")), "x");
  EXPECT_EQ(settings_.display.language.text(), "german");
}

TEST_F(SettingsFile, SaveIntoAWriteProtectedFolderLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into write-protected folders";
  const QByteArray old_text = "[general]\r\nhistory=0\r\n";
  write_file(ini_path(), old_text);
  load();
  settings_.general.history = true;
  // With 0500 the folder can be entered and read, but no file in it can be created, renamed or
  // removed. settings.ini itself stays writable, so a save that wrote straight into it would
  // change it and be caught. The rights are given back after the save, so the temporary folder can
  // be deleted.
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0500), 0);
  save_settings(settings_);
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
  EXPECT_EQ(read_file(ini_path()), old_text);
  EXPECT_EQ(settings_.general.history.text(), "1");
}

}  // namespace

// The keys added after the original options reach the file only once the
// user moves them off their defaults; from then on the file keeps them.
TEST_F(SettingsFile, LaterKeysAreWrittenOnlyOnceChangedAndThenKept) {
  const QByteArray before = "[upload]\r\nnotify=1\r\n";
  write_file(ini_path(), before);
  load();
  EXPECT_EQ(settings_.upload.copy_links.text(), "0");
  EXPECT_EQ(settings_.upload.desktop_notify.text(), "1");
  EXPECT_EQ(settings_.upload.simultaneous.text(), "1");
  // This save does change the file by adding the original keys of [upload]; only the three later
  // ones are held back.
  save_settings(settings_);
  const QByteArray unchanged = read_file(ini_path());
  EXPECT_FALSE(unchanged.contains("copylinks"));
  EXPECT_FALSE(unchanged.contains("desktopnotify"));
  EXPECT_FALSE(unchanged.contains("simultaneous"));

  settings_.upload.copy_links = true;
  settings_.upload.desktop_notify = false;
  settings_.upload.simultaneous = 4;
  save_settings(settings_);
  const QByteArray changed = read_file(ini_path());
  // The new lines follow the last original key of [upload], in this order, and do not start a
  // section of their own.
  EXPECT_TRUE(changed.contains(
      "rbuffer=1\r\ncopylinks=1\r\ndesktopnotify=0\r\nsimultaneous=4\r\n"))
      << changed.toStdString();
  reset();
  load();
  EXPECT_EQ(settings_.upload.copy_links.text(), "1");
  EXPECT_EQ(settings_.upload.desktop_notify.text(), "0");
  EXPECT_EQ(settings_.upload.simultaneous_uploads(), 4);

  // Back at the defaults: the lines stay and say so.
  settings_.upload.copy_links = false;
  settings_.upload.desktop_notify = true;
  settings_.upload.simultaneous = 1;
  save_settings(settings_);
  EXPECT_TRUE(read_file(ini_path()).contains(
      "copylinks=0\r\ndesktopnotify=1\r\nsimultaneous=1\r\n"));
}

// A hand-edited value the program cannot read is neither on nor off (or no
// number, no language); it goes back into the file as it came, and only a
// new value replaces it.
TEST_F(SettingsFile, UnreadableValuesAreKeptAndWrittenBackUnchanged) {
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
    std::function<bool()> unread;  // the setting holds the text, not a value
    std::function<void()> assign;  // a value the program sets
    const char* written;           // what the file then holds
  };
  // An unreadable switch is neither on nor off, so both of its tests have to be false. A number
  // counts as unreadable also when it is not in the program's own form: 007 stays as text until 7
  // is assigned, and only then loses its zeros. The port is tried with a word, as a number is
  // expected there.
  const std::vector<Case> cases = {
      {"general", "history", "yes",
       [this] { return !settings_.general.history && !settings_.general.history.off(); },
       [this] { settings_.general.history = true; }, "1"},
      {"connection", "enabled", "on",
       [this] { return !settings_.proxy.enabled && !settings_.proxy.enabled.off(); },
       [this] { settings_.proxy.enabled = false; }, "0"},
      {"upload", "maxrate", "12k", [this] { return !settings_.upload.max_rate.readable(); },
       [this] { settings_.upload.max_rate = 12; }, "12"},
      {"upload", "maxrate", "007", [this] { return !settings_.upload.max_rate.readable(); },
       [this] { settings_.upload.max_rate = 7; }, "7"},
      {"upload", "network", "fast", [this] { return !settings_.upload.network.readable(); },
       [this] { settings_.upload.network = 2; }, "2"},
      {"upload", "notify", "2", [this] { return !settings_.upload.notify.readable(); },
       [this] { settings_.upload.notify = true; }, "1"},
      {"display", "language", "french", [this] { return !settings_.display.language.readable(); },
       [this] { settings_.display.language = Language::German; }, "german"},
      {"connection", "port", "eighty", [this] { return !settings_.proxy.port.readable(); },
       [this] { settings_.proxy.port = 8080; }, "8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    reset();
    // Each round starts from the defaults, without the edited line of the round before.
    QFile::remove(ini_path());
    load();
    save_settings(settings_);  // a whole file with every key
    const QByteArray full = read_file(ini_path());
    const QByteArray line = QByteArray(c.key) + "=";
    // The search for the key starts at its section header because "enabled=" also stands in
    // [premium], [trovians] and [display]. The first hit after [connection] is the right one.
    const QString section = QString("[%1]").arg(c.section);
    // Puts the stored text into the key of its section.
    const qsizetype at = full.indexOf(line, full.indexOf(section.toUtf8()));
    ASSERT_GE(at, 0);
    const qsizetype end = full.indexOf("\r\n", at);
    QByteArray edited = full;
    edited.replace(at, end - at, line + c.stored);
    write_file(ini_path(), edited);

    reset();
    load();
    EXPECT_TRUE(c.unread());
    save_settings(settings_);
    // The whole file is compared, so the save may not touch any other line either.
    EXPECT_EQ(read_file(ini_path()), edited);

    // Assigned without a new load, while the setting still holds the unreadable text, so the new
    // value has to push that text out.
    c.assign();
    save_settings(settings_);
    // at and end are positions in full. In edited the line can have another length, so the second
    // expected text is built from full again.
    QByteArray assigned = full;
    assigned.replace(at, end - at, line + c.written);
    EXPECT_EQ(read_file(ini_path()), assigned);
  }
}

// A whole settings.ini as the program writes it, every section and the
// compression dialog's included, read and written into a new file: the same
// bytes come out. Passwords that open are sealed anew (a fresh nonce), so
// their lines must open to the same text; one sealed under another user's
// key comes back as it was.
TEST(SettingsFixture, AWholeFileIsWrittenBackAsItWasRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // There is no fixture here to restore the environment, so both variables are kept and put back
  // at the end of the test.
  const QByteArray saved_home = qgetenv("VONDRIX_HOME");
  const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("VONDRIX_HOME", dir.filePath("app").toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  QDir().mkpath(dir.filePath("app"));
  QDir().mkpath(dir.filePath("config/VondrixUploader"));
  // The key the fixture's passwords were sealed with: bytes 1..32.
  QByteArray key(32, '\0');
  for (int i = 0; i < 32; ++i) key[i] = char(1 + i);
  // The key has to be in place before the load opens the first password. If none is found, a new
  // one is made, and the fixture's passwords would not open with it.
  write_file(dir.filePath("config/VondrixUploader/secret.key"), key);
  app_dir.clear();

  // VX_SETTINGS_FIXTURES has to be defined as a string literal, since it is joined to the file
  // name at compile time.
  const QByteArray fixture = read_file(QStringLiteral(VX_SETTINGS_FIXTURES "/settings.ini"));
  // read_file returns nothing for a missing file too, so this also stops the test when the
  // fixture's path is wrong.
  ASSERT_FALSE(fixture.isEmpty());
  const QString path = dir.filePath("app/settings.ini");
  write_file(path, fixture);
  Settings settings;
  load_settings(settings);
  ASSERT_EQ(last_settings_load().result, IniFile::LoadResult::Loaded);
  // A few values as the program uses them, so the file was really read.
  EXPECT_EQ(settings.account.password, "member pass");
  // This is the password sealed under another user's key: it gives no text, and its sealed form is
  // kept for the save.
  EXPECT_EQ(settings.proxy.password, "");
  EXPECT_FALSE(settings.proxy.password_unopened.isEmpty());
  EXPECT_EQ(settings.compressor.password, "pack secret");
  EXPECT_EQ(settings.compressor.kind, PackKind::CompressOnly);
  EXPECT_EQ(settings.compressor.usable_level(), 4);
  EXPECT_EQ(settings.compressor.usable_split_mb(), 7);
  EXPECT_EQ(settings.upload.network, 2);
  EXPECT_EQ(settings.upload.simultaneous_uploads(), 4);
  EXPECT_EQ(settings.display.language, Language::German);

  // With the old file gone, the save cannot carry lines over from it; everything compared below
  // has to come from the settings object.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(save_settings(settings), "");
  // Both saves go into one file, and each must keep what the other wrote. The order counts as
  // well, because missing sections are added at the end and the lines are compared by position.
  EXPECT_EQ(save_compressor_settings(settings), "");
  const QByteArray written = read_file(path);

  const QList<QByteArray> want = fixture.split('\n');
  const QList<QByteArray> got = written.split('\n');
  // The loop uses one index for both lists, so a difference in length has to end the test here.
  ASSERT_EQ(got.size(), want.size()) << written.toStdString();
  int resealed = 0;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (got[i] == want[i]) continue;
    SCOPED_TRACE(want[i].toStdString());
    // Only a password that opens may differ, and only in its seal.
    ASSERT_TRUE(want[i].startsWith("password=") && got[i].startsWith("password="));
    // "password=" is 9 characters long, and trimmed() also removes the "\r" that splitting at '\n'
    // leaves on the line.
    const auto value = [](const QByteArray& line) {
      return QString::fromLatin1(line.mid(9).trimmed());
    };
    // A password that does not open gives nullopt and stops the test here, so the one under the
    // other key has to pass the byte comparison above.
    const std::optional<QString> before = unprotect_secret(value(want[i]));
    ASSERT_TRUE(before.has_value());
    EXPECT_NE(value(got[i]), *before);  // sealed, never in the clear
    EXPECT_EQ(unprotect_secret(value(got[i])), before);
    ++resealed;
  }
  // The member and compressor passwords open and are sealed anew; the proxy password does not. A
  // count of 2 also shows that both really got a fresh seal.
  EXPECT_EQ(resealed, 2);

  // The folder this names is about to be deleted with dir, so no later code may find it here.
  app_dir.clear();
  qputenv("XDG_CONFIG_HOME", saved_config);
  if (saved_home.isNull())
    qunsetenv("VONDRIX_HOME");
  else
    qputenv("VONDRIX_HOME", saved_home);
}
