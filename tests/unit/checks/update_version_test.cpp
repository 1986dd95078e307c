// Which published versions lead to the update question, whatever number
// format is in force, and the server-information query that feeds it.
#include <QLocale>
#include <QThread>

#include "checks/service_query.h"
#include "update_fixture.h"

namespace {

using update_test::UpdateTest;
using update_test::wait_until;

struct LocaleCase {
  const char* name;
  QLocale locale;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class UpdateVersionTest : public UpdateTest, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    QLocale::setDefault(GetParam().locale);
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    UpdateTest::TearDown();
  }
};

TEST_P(UpdateVersionTest, SecondReplyFieldDecidesTheQuestion) {
  // Our own version is 1,2.
  const struct {
    QString field;
    bool asked;
  } cases[] = {
      {"V1.3", true},  {"1.2", false},    {"1.10", false},    {"v2.0", true},
      {"1.3a", false}, {"abc", false},    {"1.21", true},     {"2", true},
      {"0", false},    {"", false},       {"V", false},       {"1.2.1", false},
      {"-3", false},   {"vV1.19", false}, {"1.200001", true}, {"1e3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.toStdString());
    questions.clear();
    hooks.latest_version = version_from_field(c.field);
    offer_update(&context, settings, hooks);  // answered No: nothing is downloaded
    EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
  }
  EXPECT_TRUE(started.empty());
}

TEST_P(UpdateVersionTest, ReadsTheDecimalCommaOnly) {
  const struct {
    QString text;
    std::optional<double> value;
  } cases[] = {
      {"1,2", 1.2},  {"1,10", 1.1}, {"12", 12.0},  {",5", 0.5}, {"3,", 3.0}, {"1.2", {}},
      {"1,2,3", {}}, {"", {}},      {"1 000", {}}, {"nan", {}}, {"inf", {}}, {"1,2x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::optional<double> v = version_number(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, UpdateVersionTest,
    ::testing::Values(LocaleCase{"point", QLocale(QLocale::English, QLocale::UnitedStates)},
                      LocaleCase{"comma", QLocale(QLocale::German, QLocale::Germany)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, QuestionUsesTheMessageTable) {
  hooks.latest_version = "1,3";
  offer_update(&context, settings, hooks);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], msg(Msg::UpdateCaption) + "|" + msg(Msg::UpdateQuestion));
  EXPECT_EQ(msg(Msg::UpdateCaption), "Auto-Update");

  settings.general.check_update = false;
  offer_update(&context, settings, hooks);
  EXPECT_EQ(questions.size(), 1);
}

// An installed program is updated by the package manager: a newer version is
// told about in the language in force, and nothing is asked or fetched.
TEST_F(UpdateTest, InstalledProgramTellsAboutANewerVersionOnly) {
  QStringList told;
  hooks.installed = true;
  hooks.tell = [&](const QString& text, const QString& caption) { told << caption + "|" + text; };
  const struct {
    void (*table)();
    bool check;
    QString latest;
    QString expected;  // empty: nothing told
  } cases[] = {
      {apply_english_texts, true, "1,3",
       "New version|A new version (1.3) is available.\nPlease update the program with your "
       "package manager."},
      {apply_german_texts, true, "2,0",
       "Neue Version|Eine neue Version (2.0) ist verf\u00fcgbar.\nBitte aktualisieren Sie das "
       "Programm mit Ihrer Paketverwaltung."},
      {apply_english_texts, true, "1,2", ""},
      {apply_english_texts, true, "1,10", ""},
      {apply_english_texts, false, "1,3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest.toStdString());
    told.clear();
    c.table();
    settings.general.check_update = c.check;
    hooks.latest_version = c.latest;
    offer_update(&context, settings, hooks);
    EXPECT_EQ(told, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
  }
  // Told again at the next query, as the question would be.
  settings.general.check_update = true;
  hooks.latest_version = "1,3";
  offer_update(&context, settings, hooks);
  offer_update(&context, settings, hooks);
  EXPECT_EQ(told.size(), 2);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(reports.isEmpty());
}

// The server-information query followed by the offer, as after the start-up apply.
class UpdateQueryTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    ASSERT_TRUE(service.start());
    vx::test::point_program_at(settings, service);
  }

  // Runs one query to its end; true when its follow-up step ran.
  bool run_query() {
    bool followed = false, done = false;
    auto* thread = new ServiceQuery("", settings, &context, [&](const ServerInfo& info) {
      // As the window does: the reply's version goes to the offer.
      server = info.server;
      if (info.version) hooks.latest_version = *info.version;
      offer_update(&context, settings, hooks);
      followed = true;
    });
    QObject::connect(thread, &QThread::finished, &context, [&] { done = true; });
    thread->start();
    EXPECT_TRUE(wait_until([&] { return done; })) << "the query did not end";
    wait_until([] { return false; }, 20);  // the follow-up is posted before `finished`
    return followed;
  }

  vx::test::LocalService service{"[service]\nserver=7\nversion=V1.3\n"};
  QString server;  // the upload server the last reply named
};

TEST_F(UpdateQueryTest, CheckOffAndNoAutomaticUploadMakesNoRequest) {
  settings.general.check_update = false;
  settings.general.auto_upload = false;
  EXPECT_FALSE(run_query());
  EXPECT_EQ(service.requests().size(), 0);
  EXPECT_EQ(hooks.latest_version, "0");
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(UpdateQueryTest, CheckOffWithAutomaticUploadQueriesButDoesNotAsk) {
  settings.general.check_update = false;
  settings.general.auto_upload = true;
  EXPECT_TRUE(run_query());
  EXPECT_EQ(paths_of(service.requests()), QStringList{"/cgi-bin/upload.cgi"});
  EXPECT_EQ(server, "7");
  EXPECT_EQ(hooks.latest_version, "1,3");
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(UpdateQueryTest, NewerVersionIsOfferedAndNoDownloadsNothing) {
  settings.general.check_update = true;
  settings.general.auto_upload = false;
  EXPECT_TRUE(run_query());
  EXPECT_EQ(hooks.latest_version, "1,3");
  EXPECT_EQ(questions.size(), 1);
  // No: nothing fetched, and the next query asks again.
  EXPECT_TRUE(run_query());
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(paths_of(service.requests()),
            QStringList({"/cgi-bin/upload.cgi", "/cgi-bin/upload.cgi"}));
}

TEST_F(UpdateQueryTest, InstalledProgramFetchesNoUpdate) {
  settings.general.check_update = true;
  settings.general.auto_upload = false;
  hooks.installed = true;
  QStringList told;
  hooks.tell = [&](const QString& text, const QString&) { told << text; };
  EXPECT_TRUE(run_query());
  wait_until([] { return false; }, 300);  // time for a download that must not come
  EXPECT_EQ(told.size(), 1);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(paths_of(service.requests()), QStringList{"/cgi-bin/upload.cgi"});
  EXPECT_FALSE(QFile::exists(downloaded_path()));
  EXPECT_TRUE(started.empty());
}

}  // namespace
