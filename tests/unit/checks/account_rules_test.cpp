// The rules that read the account replies and write their outcome.
#include <gtest/gtest.h>

#include <QDateTime>

#include "files/app_dir.h"
#include "checks/account_check.h"
#include "checks/account_checks.h"
#include "settings/settings.h"
#include "support/print_qt.h"
#include "text/language.h"

namespace {

// Digits are encoded as well, so 1 becomes %31, and a space becomes a plus sign. The byte form is
// chosen once for the whole text: an a-umlaut alone is %E4, but beside a euro sign it turns into
// %C3%A4.
TEST(UrlEncode, KeepsLettersAndFiveMarksEncodesEverythingElse) {
  const struct {
    QString in, out;
  } cases[] = {
      {"abc 123", "abc+%31%32%33"},
      {"AZaz*@._-", "AZaz*@._-"},
      {"", ""},
      {"a&b#c=d", "a%26b%23c%3Dd"},
      {"%+/?", "%25%2B%2F%3F"},
      {"\t\r\n", "%09%0D%0A"},
      // The service reads Latin-1: an umlaut is its one Latin-1 byte.
      {QString::fromUtf8("\xC3\xB6"), "%F6"},
      {QString::fromUtf8("p\xC3\xA4\xC3\x9F"), "p%E4%DF"},
      {QString(QChar(0xFF)), "%FF"},
      // Beyond Latin-1 the whole text goes as UTF-8, the umlaut too.
      {QString::fromUtf8("\xE2\x82\xAC"), "%E2%82%AC"},
      {QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"), "%C3%A4%E2%82%AC"},
      {QString::fromUtf8("\xF0\x9F\x94\x91"), "%F0%9F%94%91"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.in.toStdString();
}

// Name and password are each encoded before they are put in, so an & in either cannot end its
// parameter, while the host goes in as given. The trovian password 1 arrives as %31 by the digit
// rule.
TEST(CheckUrls, CarryEncodedNameAndPassword) {
  EXPECT_EQ(premium_check_url("127.0.0.1:81", "a&b", "p w"),
            "http://127.0.0.1:81/cgi-bin/premium.cgi?accountid=a%26b&password=p+w&ru=1");
  EXPECT_EQ(trovian_check_url("site.example", "x#y", "1"),
            "http://site.example/cgi-bin/trovianszone.cgi?username2id=x%23y&password=%31&ru=1");
}

// The date and time are counted as if there were no time zone, so the expected numbers hold on a
// machine in any zone. 2147483648 is one more than a signed 32-bit number can hold, and 1899-12-30
// lies 25569 days before 1970, which must come out negative.
TEST(UnixTime, LocalDateAndTimeAsSecondsSince1970) {
  const struct {
    QDate date;
    QTime time;
    qint64 seconds;
  } cases[] = {
      {{1970, 1, 1}, {0, 0, 0}, 0},
      {{1970, 1, 1}, {0, 0, 1}, 1},
      {{1969, 12, 31}, {23, 59, 59}, -1},
      {{2009, 2, 13}, {23, 31, 30}, 1234567890},
      {{2038, 1, 19}, {3, 14, 8}, 2147483648LL},
      {{2000, 1, 1}, {12, 0, 0, 400}, 946728000},  // below the half: down
      {{2000, 1, 1}, {12, 0, 0, 600}, 946728001},  // above the half: up
      {{1899, 12, 30}, {0, 0, 0}, -25569LL * 86400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unix_time_of(c.date, c.time), c.seconds)
        << c.date.toString(Qt::ISODate).toStdString() << " " << c.time.toString().toStdString();
}

TEST(UnixTime, NowIsTheLocalWallClockWithoutZoneConversion) {
  const QDateTime local = QDateTime::currentDateTime();
  // The offset is added to the true epoch seconds: two hours ahead of UTC, the result is 7200
  // larger. The tolerance of two seconds covers the clock being read twice and the rounding of
  // fractions.
  const qint64 expected = local.toSecsSinceEpoch() + local.offsetFromUtc();
  EXPECT_NEAR(static_cast<double>(unix_now()), static_cast<double>(expected), 2.0);
}

// The error texts are tried in the order not found, wrong password, too many; only without a match
// is the first line read as a number and compared with now. Equal still counts as valid, so
// 1000000 passes and 999999 is expired. A first line that is not a whole number gives no result.
TEST(PremiumReply, FirstMatchingTestDecides) {
  const qint64 now = 1'000'000;
  const struct {
    QByteArray reply;
    PremiumResult result;
  } cases[] = {
      {"ERROR=Account not found.\n", PremiumResult::NotFound},
      {"ERROR=Wrong password.\n", PremiumResult::WrongPassword},
      {too_many_passwords_reply, PremiumResult::TooManyPasswords},
      // Both texts: the wrong password is tested first.
      {"ERROR=Wrong password.\n" + too_many_passwords_reply, PremiumResult::WrongPassword},
      {"ERROR=Account not found.ERROR=Wrong password.", PremiumResult::NotFound},
      // The lock-out text is compared as Latin-1 bytes: its UTF-8 form does not match
      // and, holding no number, gives no result.
      {QString::fromLatin1(too_many_passwords_reply).toUtf8(), PremiumResult::NoResult},
      {"error=account not found.", PremiumResult::NoResult},  // case-sensitive
      {"1000000\n", PremiumResult::Valid},                    // equal to now: not expired
      {"999999\n", PremiumResult::Expired},                   // one second earlier
      {"1000001", PremiumResult::Valid},
      {"999999\r\nmore lines\r\n", PremiumResult::Expired},
      {"2000000\r\n999\r\n", PremiumResult::Valid},  // only the first line counts
      {"", PremiumResult::NoResult},
      {"\n999999\n", PremiumResult::NoResult},  // empty first line
      {"12ab\n", PremiumResult::NoResult},
      {"1.5\n", PremiumResult::NoResult},
  };
  for (const auto& c : cases)
    EXPECT_EQ(premium_result_of(c.reply, now), c.result) << c.reply.toStdString();
}

// Blanks and line breaks separate items just as the delimiter does, and blanks around a delimiter
// add nothing, but two delimiters in a row enclose an empty item. Inside quotes blanks are kept
// and a doubled quote stands for one; an unclosed quote runs to the end of the text.
TEST(SplitDelimited, FollowsTheItemRule) {
  const struct {
    QString text;
    QStringList items;
  } cases[] = {
      {"a=b\r\nc=d", {"a", "b", "c", "d"}},
      {"OK=bob\r\nID=4711\r\n", {"OK", "bob", "ID", "4711"}},
      {"  \r\n a=b", {"a", "b"}},
      {"a==b", {"a", "", "b"}},
      {"a=", {"a", ""}},
      {"a= ", {"a"}},  // only a delimiter as the very last character adds an empty item
      {"a b", {"a", "b"}},
      {"a  =  b", {"a", "b"}},
      {"\"x y\"=z", {"x y", "z"}},
      {"\"say \"\"hi\"\"\"=2", {"say \"hi\"", "2"}},
      {"\"open", {"open"}},
      {"=a", {"", "a"}},
      {"", {}},
      {"NOTFOUND", {"NOTFOUND"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_delimited(c.text, QChar('=')), c.items) << c.text.toStdString();
}

// State and id are found independently. The first reply splits into OK, bob, ID and 4711, and the
// fourth item is the id if it consists of digits, so even a refusal such as WRONGPW=x=y=17 yields
// one. A reply with neither error word counts as valid.
TEST(TrovianReply, StateAndFourthItem) {
  const struct {
    QByteArray reply;
    TrovianOutcome::State state;
    std::optional<QString> id;
  } cases[] = {
      {"OK=bob\r\nID=4711\r\n", TrovianOutcome::Valid, QString("4711")},
      {"NOTFOUND", TrovianOutcome::NotFound, std::nullopt},
      {"WRONGPW", TrovianOutcome::WrongPassword, std::nullopt},
      {"NOTFOUND WRONGPW", TrovianOutcome::WrongPassword, std::nullopt},  // both: wrong password
      {"WRONGPW=x=y=z", TrovianOutcome::WrongPassword, std::nullopt},     // no digits
      {"WRONGPW=x=y=17", TrovianOutcome::WrongPassword, QString("17")},
      {"a=b=c", TrovianOutcome::Valid, std::nullopt},
      // Only digits make an id: a login page of the network answered 200.
      {"<p>Please log=in to use=in=in</p>", TrovianOutcome::Valid, std::nullopt},
      {"OK=bob\r\nID=47a1\r\n", TrovianOutcome::Valid, std::nullopt},
      {"OK=bob\r\nID=\r\n", TrovianOutcome::Valid, std::nullopt},
  };
  for (const auto& c : cases) {
    const TrovianOutcome out = trovian_outcome_of(c.reply);
    EXPECT_EQ(out.state, c.state) << c.reply.toStdString();
    EXPECT_EQ(out.member_id, c.id) << c.reply.toStdString();
  }
}

// ---- the main-thread side ----

class OutcomeTest : public ::testing::Test {
 protected:
  // Connections without a receiver object are direct, so the slots run inside the emit. The
  // question depends on this: its answer is written through the pointer and must be there when the
  // emit returns. The state noted at that moment shows that the text is written before the
  // question is put.
  void SetUp() override {
    app_dir.clear();
    apply_english_texts();
    settings.account.username = "alice";
    QObject::connect(&checks, &AccountChecks::result, [this](const QString& t) { panel << t; });
    QObject::connect(&checks, &AccountChecks::expiry_question, [this](bool* upload_anyway) {
      ++questions;
      state_when_asked = checks.state().login_state;
      *upload_anyway = answer_yes;
    });
    // The run's automatic start, which a refused account calls off.
    QObject::connect(&checks, &AccountChecks::refused, [this] { auto_start_pending = false; });
  }
  // What a check of either kind found, applied as its answer arrives;
  // `skipped`: the kind's setting was off.
  void apply_premium(PremiumResult result, bool skipped = false) {
    // The message in a skipped answer is only a filler; SkippedCheckShowsTheEmptyState expects
    // that it reaches neither the state nor the panel.
    checks.apply(skipped ? AccountAnswer{AccountAnswer::Skipped, Msg::PremiumNotFound, std::nullopt} : answer_of(result),
                 settings.account.username);
  }
  void apply_trovian(const TrovianOutcome& outcome, bool skipped = false) {
    checks.apply(skipped ? AccountAnswer{AccountAnswer::Skipped, Msg::PremiumNotFound, std::nullopt} : answer_of(outcome),
                 settings.account.username);
  }
  Settings settings;  // the account the checks asked about
  AccountChecks checks{settings};
  bool auto_start_pending = false;
  QStringList panel;
  int questions = 0;
  bool answer_yes = false;
  QString state_when_asked;
};

TEST_F(OutcomeTest, PremiumOutcomesWriteStateFlagAndPanel) {
  const struct {
    PremiumResult result;
    QString state;
    bool auto_start_after;
  } cases[] = {
      {PremiumResult::Valid, "VALiD", true},
      {PremiumResult::NotFound, "Premium account not found!", false},
      {PremiumResult::WrongPassword, "Invalid premium password!", false},
      {PremiumResult::TooManyPasswords, "Too many wrong passwords!", false},
      {PremiumResult::Expired, "Premium account expired!", true},  // not touched
  };
  for (const auto& c : cases) {
    checks.state().login_state.clear();
    panel.clear();
    // Set again for each case, since a refusal in an earlier one has cleared it. An expired
    // account keeps it, because it leads to a question and not to a refusal.
    auto_start_pending = true;
    apply_premium(c.result);
    EXPECT_EQ(checks.state().login_state, c.state);
    EXPECT_EQ(auto_start_pending, c.auto_start_after) << c.state.toStdString();
    const QString shown = c.state == "VALiD" ? "Logged in [alice]" : c.state;
    EXPECT_EQ(panel, QStringList{shown});
  }
}

TEST_F(OutcomeTest, FailureTextsFollowTheLanguageInForce) {
  // The checks were built under the English texts, so the German wording shows that a text is
  // looked up when the answer is applied. SetUp puts English back for the fixture's next test.
  apply_german_texts();
  apply_premium(PremiumResult::WrongPassword);
  EXPECT_EQ(checks.state().login_state, "Falsches Premium-Passwort!");
  apply_trovian({TrovianOutcome::NotFound, std::nullopt});
  EXPECT_EQ(checks.state().login_state, "Trovian Account nicht gefunden!");
}

TEST_F(OutcomeTest, ExpiredAsksBeforeThePanelAndOnlyYesSetsTheFlag) {
  apply_premium(PremiumResult::Expired);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(state_when_asked, "Premium account expired!");
  EXPECT_FALSE(checks.state().upload_though_expired);

  answer_yes = true;
  apply_premium(PremiumResult::Expired);
  EXPECT_EQ(questions, 2);
  EXPECT_TRUE(checks.state().upload_though_expired);

  // Asked again at the next check; a No then leaves the flag set.
  answer_yes = false;
  apply_premium(PremiumResult::Expired);
  EXPECT_EQ(questions, 3);
  EXPECT_TRUE(checks.state().upload_though_expired);
  EXPECT_EQ(panel.last(), "Premium account expired!");
}

TEST_F(OutcomeTest, NoResultChangesNothing) {
  // Panel, id and automatic start get recognisable values first, so that a write to one of them
  // would show.
  panel << "Try to login ..";
  checks.state().member_id = "42";
  auto_start_pending = true;
  apply_premium(PremiumResult::NoResult);
  EXPECT_EQ(checks.state().login_state, "");
  EXPECT_EQ(panel, QStringList{"Try to login .."});
  EXPECT_TRUE(auto_start_pending);
  EXPECT_EQ(checks.state().member_id, "42");
}

TEST_F(OutcomeTest, SkippedCheckShowsTheEmptyState) {
  checks.state().login_state = "VALiD";
  // The valid result is passed to show that skipping wins over it. Unlike a check without result,
  // a skipped one resets the state and sends the panel a text.
  apply_premium(PremiumResult::Valid, true);
  EXPECT_EQ(checks.state().login_state, "");
  EXPECT_EQ(panel, QStringList{""});
  apply_trovian({TrovianOutcome::Valid, QString("9")}, true);
  EXPECT_EQ(panel, (QStringList{"", ""}));
  EXPECT_EQ(checks.state().member_id, "");
}

TEST_F(OutcomeTest, TrovianIdIsKeptWhenTheReplyHasNone) {
  checks.state().member_id = "42";
  auto_start_pending = true;
  // The steps build on each other: the state written here has to survive the answer without an id
  // below, and the id 42 stays until an accepted account brings 4711.
  apply_trovian({TrovianOutcome::WrongPassword, std::nullopt});
  EXPECT_EQ(checks.state().login_state, "Invalid trovians password!");
  EXPECT_EQ(checks.state().member_id, "42");
  EXPECT_FALSE(auto_start_pending);
  EXPECT_EQ(panel, QStringList{"Invalid trovians password!"});

  // An accepted account whose reply carries no id is no usable answer: it
  // changes nothing, as a failed request.
  panel.clear();
  auto_start_pending = true;
  apply_trovian({TrovianOutcome::Valid, std::nullopt});
  EXPECT_EQ(checks.state().login_state, "Invalid trovians password!");
  EXPECT_EQ(checks.state().member_id, "42");
  EXPECT_TRUE(panel.isEmpty());
  EXPECT_TRUE(auto_start_pending);

  apply_trovian({TrovianOutcome::Valid, QString("4711")});
  EXPECT_EQ(checks.state().member_id, "4711");
  EXPECT_EQ(panel, QStringList{"Logged in [alice]"});
}

}  // namespace
