// The update program's download (kind "GU") against the local service: only a
// file whose Ed25519ph signature checks out against the key in force is started.
#include <QDir>

#include "update_fixture.h"

namespace {

using update_test::KeyPair;
using update_test::UpdateTest;
using update_test::wait_until;

QByteArray program_bytes(int size, char seed) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7);
  return b;
}

class UpdateDownloadTest : public UpdateTest {
 protected:
  // Starts a service with `config` and points the program at it.
  void serve(const QString& config) {
    service = std::make_unique<vx::test::LocalService>(config);
    ASSERT_TRUE(service->start());
    vx::test::point_program_at(settings, *service);
    hooks.latest_version = "1,3";
  }
  std::unique_ptr<vx::test::LocalService> service;
  KeyPair keys;
};

TEST_F(UpdateDownloadTest, VerifiedProgramIsStartedWithFiveArguments) {
  const QByteArray update = program_bytes(5000, 'a');
  serve(service_config(update, &keys));
  settings.service.update_key = keys.public_hex();
  settings.display.language = Language::German;
  {  // an earlier download is replaced
    QFile old(downloaded_path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old update");
  }
  offer_and_wait();

  EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
  EXPECT_EQ(events, QStringList({"ask", "save_queue", "start", "quit"}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, downloaded_path());
  EXPECT_EQ(started[0].arguments,
            QStringList({"german", "1,2", "1,3", QCoreApplication::applicationFilePath(),
                         "http://" + settings.service.download +
                             "/software/vondrixuploader/VondrixUploader.exe"}));
  EXPECT_EQ(started[0].content, update);
  EXPECT_TRUE(started[0].executable);
  EXPECT_EQ(paths_of(service->requests()),
            QStringList({"/software/vondrixuploader/update.exe",
                         "/software/vondrixuploader/update.exe.sig"}));
}

TEST_F(UpdateDownloadTest, RejectedDownloadStartsNothingAndLeavesNoFile) {
  const KeyPair other;
  enum Key { Right, Wrong };
  const struct {
    const char* name;
    bool serve_file, sign;
    Key key;
    QString fault_mode, fault_params;
    int requests;
  } cases[] = {
      {"wrong key", true, true, Wrong, "", "", 2},
      {"no signature", true, false, Right, "", "", 2},
      {"not found", false, true, Right, "", "", 1},
      {"server error", true, true, Right, "status", "status=500", 1},
      {"connection dropped", true, true, Right, "drop", "after=1000", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(service_config(c.serve_file ? program_bytes(4000, 'x') : QByteArray(),
                         c.sign ? &keys : nullptr));
    if (!c.fault_mode.isEmpty()) service->fault("update", c.fault_mode, c.fault_params);
    settings.service.update_key = c.key == Right ? keys.public_hex() : other.public_hex();
    {  // a file left from before must not survive either
      QFile old(downloaded_path());
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old update");
    }
    events.clear();
    reports.clear();
    offer_and_wait();
    EXPECT_EQ(events, QStringList({"ask", "report"}));
    EXPECT_TRUE(reports.value(0).startsWith("Update not started: "))
        << reports.value(0).toStdString();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(QFile::exists(downloaded_path()));
    // nor does a half-checked download under another name
    EXPECT_TRUE(QDir(app_dir).entryList({"*.part"}, QDir::Files).isEmpty());
    EXPECT_EQ(service->requests().size(), c.requests);
  }
}

// Without a usable key the download itself refuses too, before any request
// (an offer never gets this far, see NoKeyInForceMakesNoOfferAndSaysSoOnce).
TEST_F(UpdateDownloadTest, DownloadWithoutAUsableKeyRequestsNothing) {
  serve(service_config(program_bytes(4000, 'x'), &keys));
  for (const QString& key : {QString(), keys.public_hex().left(63) + "g"}) {
    SettingsSnapshot s = SettingsSnapshot::take(settings);
    s.settings.service.update_key = key;
    const UpdateDownload d =
        download_update(s, update_program_url(settings.service.download), app_dir);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.reason.startsWith("Update not started: ")) << d.reason.toStdString();
    EXPECT_FALSE(QFile::exists(downloaded_path()));
  }
  EXPECT_EQ(service->requests().size(), 0);
}

TEST_F(UpdateDownloadTest, FileChangedInTransitIsRejected) {
  // The service reads the file as it sends it, slowly; changing it after the
  // first bytes went out gives a download whose start no longer matches the
  // signature the service makes afterwards.
  const QByteArray update = program_bytes(8000, 'q');
  serve(service_config(update, &keys));
  settings.service.update_key = keys.public_hex();
  service->fault("update", "slow", "rate=4000");
  answer_yes = true;
  offer_update(&context, settings, hooks);
  ASSERT_TRUE(wait_until([&] { return service->requests().size() == 1; }));
  wait_until([] { return false; }, 300);
  {
    QByteArray changed = update;
    for (char& ch : changed) ch = char(ch ^ 0x5a);
    QFile f(served_path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // same file, same size
    ASSERT_EQ(f.write(changed), changed.size());
  }
  ASSERT_TRUE(wait_until([&] { return !reports.isEmpty() || events.contains("quit"); }));
  EXPECT_EQ(events, QStringList({"ask", "report"}));
  EXPECT_TRUE(reports.value(0).contains("signature")) << reports.value(0).toStdString();
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(QFile::exists(downloaded_path()));
  EXPECT_EQ(service->requests().size(), 2);
}

TEST_F(UpdateDownloadTest, NoSecondOfferWhileDownloading) {
  serve(service_config(program_bytes(3000, 'k'), &keys));
  settings.service.update_key = keys.public_hex();
  service->fault("update", "slow", "rate=3000");
  answer_yes = true;
  offer_update(&context, settings, hooks);
  offer_update(&context, settings, hooks);  // a second query's reply while the first downloads
  ASSERT_TRUE(wait_until([&] { return events.contains("quit") || !reports.isEmpty(); }));
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(service->requests().size(), 2);
}

// Without a key a "Yes" could only end in a refused download: no question,
// and the debug memo says why once, not at every query.
TEST_F(UpdateTest, NoKeyInForceMakesNoOfferAndSaysSoOnce) {
  hooks.latest_version = "1,3";
  const struct {
    QString key;
    const char* why;
  } cases[] = {
      {"", "no update key is set"}, {"  ", "no update key is set"}, {"abc", "not 64 hex digits"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    forget_update_key_note();
    reports.clear();
    settings.service.update_key = c.key;
    answer_yes = true;
    offer_update(&context, settings, hooks);
    offer_update(&context, settings, hooks);
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(c.why)) << reports[0].toStdString();
  }
  EXPECT_TRUE(started.empty());
  // A key makes the offer.
  settings.service.update_key = KeyPair().public_hex();
  answer_yes = false;
  offer_update(&context, settings, hooks);
  EXPECT_EQ(questions.size(), 1);
}

TEST(UpdateKey, TheSettingOverridesTheBuildsKey) {
  EXPECT_EQ(update_key_in_force("", "AB12"), "AB12");
  EXPECT_EQ(update_key_in_force(" ", "AB12"), "AB12");
  EXPECT_EQ(update_key_in_force("CD34", "AB12"), "CD34");
  EXPECT_EQ(update_key_in_force("", ""), "");
}

TEST(UpdateKey, OnlySixtyFourHexDigitsMakeAKey) {
  const QString good = QString("0123456789abcdef").repeated(4);
  const struct {
    QString text;
    bool ok;
  } cases[] = {
      {good, true},
      {good.toUpper(), true},
      {"  " + good + "\n", true},
      {good.left(63), false},
      {good + "0", false},
      {good.left(63) + "x", false},
      {good.left(32) + " " + good.mid(32), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto key = update_key_from_hex(c.text);
    ASSERT_EQ(key.has_value(), c.ok);
    if (key) {
      EXPECT_EQ(key->toHex(), good.toLatin1());
    }
  }
}

}  // namespace
