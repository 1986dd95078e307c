// Both account checks against the local reference service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>

#include "files/app_dir.h"
#include "checks/account_check.h"
#include "checks/account_checks.h"
#include "checks/service_query.h"
#include "settings/settings.h"
#include "support/hostile_server.h"
#include "support/local_service.h"
#include "support/print_qt.h"
#include "support/wait.h"
#include "text/language.h"

namespace {

// One name=password,number entry per line; the number is the expiry in seconds since 1970 for
// premium and the member id for trovians. Names with &, # and blanks are there to test the
// encoding. A hex escape swallows any hex digits that follow it, so the letter after one matters;
// here r and s end them.
const char* const kAccounts =
    "[premium]\n"
    "alice=secret,4102444800\n"  // 2100-01-01
    "old=pw,4711\n"              // long expired
    "a&b c#d=p&w #1,4102444800\n"
    "j\xC3\xB6rg=p\xC3\xA4sswort,4102444800\n"
    "[trovians]\n"
    "bob=pw2,4711\n"
    "x&y=a#b,815\n";

AccountKind kind_named(const QString& kind) {
  return kind == "premium" ? AccountKind::Premium : AccountKind::Trovian;
}

class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    apply_english_texts();
    // The port is read only after the start, so the site is set below it. A failed start ends the
    // test before its body runs.
    ASSERT_TRUE(service.start());
    settings.service.site = QString("127.0.0.1:%1").arg(service.port());
    // With one text in the panel from the outset, panel.last() is valid even when a check shows
    // nothing, and the first result is the second entry.
    panel << panel_try_login;
    QObject::connect(&checks, &AccountChecks::result, [this](const QString& t) { panel << t; });
    QObject::connect(&checks, &AccountChecks::expiry_question, [this](bool* upload_anyway) {
      ++questions;
      *upload_anyway = answer_yes;
    });
    // The run's automatic start, which a refused account calls off.
    QObject::connect(&checks, &AccountChecks::refused, [this] { auto_start_pending = false; });
  }

  void account(const QString& kind, const QString& user, const QString& password) {
    settings.account.premium = kind == "premium";
    settings.account.trovians = kind == "trovian";
    settings.account.username = user;
    settings.account.password = password;
  }

  // Runs one check to its end: its outcome is applied before it counts as
  // ended.
  void run_check(const QString& kind, const HttpLimits& limits = {}) {
    checks.limits = limits;
    checks.start(kind_named(kind));
    // Waits on the count of running checks and not on a panel text, since a check without result
    // shows none. The assertion leaves only this helper; the test itself goes on with its own
    // expectations.
    ASSERT_TRUE(wait_for([&] { return checks.running() == 0; }, 20000)) << "the check did not end";
  }

  // Gives the query of the latest request as the service received it, still encoded, so that tests
  // can compare the exact form.
  QString last_query() {
    const QJsonArray r = service.requests();
    return r.isEmpty() ? QString() : r.last().toObject().value("query").toString();
  }

  vx::test::LocalService service{kAccounts};
  QObject context;    // where the server-information query's answer goes
  Settings settings;  // the settings in force, handed to each check
  AccountChecks checks{settings};
  QStringList panel;
  int questions = 0;
  bool answer_yes = false;
  bool auto_start_pending = false;
};

TEST_F(AccountServiceTest, PremiumReplies) {
  const struct {
    QString user, password, state, shown;
  } cases[] = {
      {"alice", "secret", "VALiD", "Logged in [alice]"},
      {"nobody", "secret", "Premium account not found!", "Premium account not found!"},
      {"alice", "wrong", "Invalid premium password!", "Invalid premium password!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
    account("premium", c.user, c.password);
    auto_start_pending = true;
    run_check("premium");
    EXPECT_EQ(checks.state().login_state, c.state);
    EXPECT_EQ(panel.last(), c.shown);
    EXPECT_EQ(auto_start_pending, c.state == "VALiD");
  }
  EXPECT_EQ(questions, 0);
}

TEST_F(AccountServiceTest, TooManyWrongPasswordsIsRecognised) {
  account("premium", "alice", "wrong");
  // The service counts the wrong attempts: five are answered as a wrong password, and the sixth
  // request is refused as too many, whatever password it carries.
  for (int i = 0; i < 5; ++i) {
    run_check("premium");
    ASSERT_EQ(checks.state().login_state, "Invalid premium password!");
  }
  account("premium", "alice", "secret");  // locked out even with the right one
  auto_start_pending = true;
  run_check("premium");
  EXPECT_EQ(checks.state().login_state, "Too many wrong passwords!");
  EXPECT_EQ(panel.last(), "Too many wrong passwords!");
  EXPECT_FALSE(auto_start_pending);
}

TEST_F(AccountServiceTest, ExpiredAccountAsksAndYesSetsTheFlag) {
  // This account's expiry of 4711 seconds lies in the first hours of 1970. Being expired is no
  // refusal, so the automatic start stays pending, and only the answer to the question decides
  // about the flag.
  account("premium", "old", "pw");
  auto_start_pending = true;
  run_check("premium");
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(checks.state().login_state, "Premium account expired!");
  EXPECT_FALSE(checks.state().upload_though_expired);
  EXPECT_TRUE(auto_start_pending);
  EXPECT_EQ(panel.last(), "Premium account expired!");

  answer_yes = true;
  run_check("premium");
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(checks.state().login_state, "Premium account expired!");
  EXPECT_TRUE(checks.state().upload_though_expired);
}

TEST_F(AccountServiceTest, TrovianReplies) {
  // The accepted account has to come first: it brings the id 4711, which the two refusals after it
  // must leave alone.
  const struct {
    QString user, password, state, shown, member_id;
  } cases[] = {
      {"bob", "pw2", "VALiD", "Logged in [bob]", "4711"},
      {"nobody", "pw2", "Trovians account not found!", "Trovians account not found!", "4711"},
      {"bob", "wrong", "Invalid trovians password!", "Invalid trovians password!", "4711"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
    account("trovian", c.user, c.password);
    auto_start_pending = true;
    run_check("trovian");
    EXPECT_EQ(checks.state().login_state, c.state);
    EXPECT_EQ(panel.last(), c.shown);
    EXPECT_EQ(checks.state().member_id, c.member_id);  // a refusal keeps the last id
    EXPECT_EQ(auto_start_pending, c.state == "VALiD");
  }
}

TEST_F(AccountServiceTest, NamesAndPasswordsWithQueryCharactersArriveWhole) {
  account("premium", "a&b c#d", "p&w #1");
  run_check("premium");
  EXPECT_EQ(checks.state().login_state, "VALiD");
  // A bare & would end the value, and a # would cut off the rest of the address as a fragment. The
  // password p&w #1 becomes p%26w+%23%31, and the accepted login shows that the service reads it
  // back whole.
  EXPECT_EQ(last_query(), "accountid=a%26b+c%23d&password=p%26w+%23%31&ru=1");

  account("trovian", "x&y", "a#b");
  run_check("trovian");
  EXPECT_EQ(checks.state().login_state, "VALiD");
  EXPECT_EQ(checks.state().member_id, "815");
  EXPECT_EQ(last_query(), "username2id=x%26y&password=a%23b&ru=1");
}

TEST_F(AccountServiceTest, FailedRequestLeavesEverythingAsItWas) {
  const struct {
    QString kind, call, mode, params;
  } cases[] = {
      {"premium", "premium", "status", "status=500"},
      {"premium", "premium", "drop", "after=0"},
      {"premium", "premium", "empty", ""},  // no number, no error text
      {"trovian", "trovian", "status", "status=503"},
      {"trovian", "trovian", "drop", "after=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.kind + " " + c.mode).toStdString());
    account(c.kind, c.kind == "premium" ? "alice" : "bob", c.kind == "premium" ? "secret" : "pw2");
    service.fault(c.call, c.mode, c.params);
    checks.state().member_id = "42";
    auto_start_pending = true;
    const QStringList panel_before = panel;
    run_check(c.kind);
    EXPECT_EQ(checks.state().login_state, "");
    EXPECT_EQ(panel, panel_before);
    EXPECT_EQ(checks.state().member_id, "42");
    EXPECT_TRUE(auto_start_pending);
    EXPECT_EQ(questions, 0);
  }
  // Five cases, five requests: a failed check is not repeated.
  EXPECT_EQ(service.requests().size(), 5);
}

TEST_F(AccountServiceTest, KindSwitchedOffMakesNoRequestAndShowsTheEmptyState) {
  for (const QString kind : {"premium", "trovian"}) {
    account(kind, "alice", "secret");
    // Must come after account(), which has just switched the kind on. The check still runs to a
    // result, but without asking the service.
    settings.account.premium = settings.account.trovians = false;
    run_check(kind);
    EXPECT_EQ(checks.state().login_state, "");
    EXPECT_EQ(panel.last(), "");
  }
  EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(AccountServiceTest, StartEmptiesTheStateAtOnceThenWritesTheResult) {
  account("premium", "alice", "secret");
  checks.state().login_state = "Invalid premium password!";
  int checking = 0;
  QObject::connect(&checks, &AccountChecks::checking, [&] { ++checking; });
  // No events are processed between this call and the two expectations below, so the signal and
  // the emptied state must come from start() itself.
  checks.start(AccountKind::Premium);
  EXPECT_EQ(checking, 1);
  EXPECT_EQ(checks.state().login_state, "");
  QDeadlineTimer deadline(20000);
  // SetUp left one text in the panel, so the result is the second. Events are processed by hand
  // because the answer arrives through the event loop, and the deadline keeps a lost answer from
  // hanging the test.
  while (panel.size() < 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(checks.state().login_state, "VALiD");
  EXPECT_EQ(panel.last(), "Logged in [alice]");
}

TEST_F(AccountServiceTest, UnusableProxyPortFailsBeforeAnythingStarts) {
  account("premium", "alice", "secret");
  settings.proxy.enabled = true;
  settings.proxy.server = "127.0.0.1";
  // The setting can hold text that is no number; it is start() that throws. It does so before it
  // empties the state, so the VALiD set below is still there afterwards.
  settings.proxy.port = Stored<int>::from_text("eighty");
  checks.state().login_state = "VALiD";
  EXPECT_ANY_THROW(checks.start(AccountKind::Premium));
  EXPECT_EQ(checks.state().login_state, "VALiD");  // no check began
  EXPECT_EQ(checks.running(), 0);
  EXPECT_EQ(service.requests().size(), 0);
}

// A check that answers late must not undo the answer of a newer one: the
// old account's "Logged in" after the new one's wrong password, or the old
// member id beside the new password.
TEST_F(AccountServiceTest, NewerCheckSupersedesASlowerOlderOne) {
  const struct {
    QString old_kind, old_user, old_password, kind, user, password, state, member_id;
  } cases[] = {
      {"premium", "alice", "secret", "premium", "alice", "wrong", "Invalid premium password!", ""},
      {"trovian", "bob", "pw2", "trovian", "x&y", "a#b", "VALiD", "815"},
      {"premium", "alice", "secret", "trovian", "bob", "nope", "Invalid trovians password!", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.old_kind + " then " + c.kind).toStdString());
    service.reset();
    checks.state().member_id.clear();
    checks.state().login_state.clear();
    service.fault(c.old_kind, "stall", "seconds=2");
    account(c.old_kind, c.old_user, c.old_password);
    checks.start(kind_named(c.old_kind));
    // The old check must have sent its request with the old account before the settings change, or
    // both checks might use the new one.
    ASSERT_TRUE(wait_for([&] { return service.requests().size() == 1; }));
    account(c.kind, c.user, c.password);
    checks.start(kind_named(c.kind));
    // Zero running checks means that the stalled one has ended too, so its late answer had its
    // chance to overwrite the newer. In the second case that would put 4711 in place of 815.
    ASSERT_TRUE(wait_for([&] { return checks.running() == 0; }));
    pump_for(50);
    EXPECT_EQ(checks.state().login_state, c.state);
    EXPECT_EQ(panel.last(), c.state == "VALiD" ? "Logged in [x&y]" : c.state);
    EXPECT_EQ(checks.state().member_id, c.member_id);
  }
}

// The rate limit concerns uploads only: a value the upload cannot use
// leaves the checks and the server information working.
TEST_F(AccountServiceTest, ChecksDoNotDependOnTheRateSetting) {
  settings.upload.max_rate = Stored<int>::from_text("12k");
  account("premium", "alice", "secret");
  run_check("premium");
  EXPECT_EQ(checks.state().login_state, "VALiD");
  settings.general.auto_upload = true;
  QString server;
  bool done = false;
  auto* query = new ServiceQuery("", settings, &context,
                                 [&](const ServerInfo& info) { server = info.server; });
  QObject::connect(query, &QThread::finished, &context, [&] { done = true; });
  query->start();
  ASSERT_TRUE(wait_for([&] { return done; }));
  // Lets an answer arrive that is still queued for this thread after the query's own thread has
  // ended.
  pump_for(50);
  EXPECT_EQ(server, "1");
}

TEST_F(AccountServiceTest, CheckThatTricklesEndsAtItsLimitWithoutResult) {
  vx::test::HostileServer drip(vx::test::HostileServer::drip(200, 30000));
  settings.service.site = drip.authority();
  account("premium", "alice", "secret");
  HttpLimits limits;
  // The limit has to cover the whole query: a server that keeps sending small pieces never falls
  // silent, so a limit on silence alone would not end it. The 20 seconds in run_check() leave
  // ample room beyond these 1500 ms.
  limits.query_timeout_ms = 1500;
  const QStringList panel_before = panel;
  run_check("premium", limits);
  EXPECT_EQ(checks.state().login_state, "");
  EXPECT_EQ(panel, panel_before);
}

// The check's address carries the password: a redirect to a host outside
// the service is not followed.
TEST_F(AccountServiceTest, CheckRedirectedElsewhereSendsNothingThere) {
  // Answers with an expiry in 2100, so a followed redirect would show up as VALiD as well as in
  // the request list.
  vx::test::HostileServer elsewhere(vx::test::HostileServer::fixed(200, "4102444800\n"));
  vx::test::HostileServer site([&](const vx::test::HostileServer::Request& r,
                                   vx::test::HostileServer::Peer& p) {
    // The new address repeats the full target, name and password included, so following it would
    // carry both to the other host.
    p.reply(307, "", "Location: " + elsewhere.url(QString::fromLatin1(r.target)).toUtf8() + "\r\n");
  });
  settings.service.site = site.authority();
  account("premium", "alice", "secret");
  run_check("premium");
  EXPECT_EQ(site.requests().size(), 1);
  EXPECT_TRUE(elsewhere.requests().isEmpty());
  EXPECT_EQ(checks.state().login_state, "");
}

// The service reads Latin-1: the umlauts go as one byte each and the
// account is found.
TEST_F(AccountServiceTest, UmlautsGoOutAsLatin1) {
  account("premium", QString::fromUtf8("j\xC3\xB6rg"), QString::fromUtf8("p\xC3\xA4sswort"));
  run_check("premium");
  EXPECT_EQ(checks.state().login_state, "VALiD");
  // As UTF-8 the o-umlaut would go out as %C3%B6; the expected %F6 is its single Latin-1 byte.
  EXPECT_EQ(last_query(), "accountid=j%F6rg&password=p%E4sswort&ru=1");
}

}  // namespace
