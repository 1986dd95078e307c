/*
 * Checks the steps around an upload with fixed inputs and expected results. A carrier code and the
 * first field of a server reply fill in the upload address, the account state decides which form
 * parts are sent, and the reply is split into lines and read for its links. Redirect hosts and
 * retry delays are covered as well. Most tests walk a table and print the row's input or name on
 * failure, whereas the form test changes one pair of settings and account objects step by step, so
 * its statements depend on their order.
 */
#include "engine/service_calls.h"

#include <gtest/gtest.h>

#include <optional>

#include "files/text_file.h"
#include "support/print_qt.h"

// The stored text passes through from_text and chosen_network before carrier_code sees it. 0 to 3
// select cg, l3, tl and tl2; anything else keeps the current code. " 3" with cg therefore stays
// cg: the leading blank keeps it from counting as 3, which would have given tl2.
TEST(CarrierCode, ByNetworkSetting) {
  struct Case {
    const char* network;
    const char* current;
    const char* expected;
  } cases[] = {{"0", "tl", "cg"}, {"1", "cg", "l3"},  {"2", "cg", "tl"},  {"3", "cg", "tl2"},
               {"4", "l3", "l3"}, {"", "tl2", "tl2"}, {" 3", "cg", "cg"}, {"-1", "tl", "tl"}};
  for (const Case& c : cases)
    EXPECT_EQ(carrier_code(chosen_network(Stored<int>::from_text(c.network)), c.current),
              c.expected)
        << "network '" << c.network << "'";
}

// Blanks separate fields just as commas and line breaks do, but only commas produce empty ones:
// "a," yields a second, empty field, while "12\r\nV1.3\r\n" ends after two. Blanks around a comma
// belong to that comma, so "a , b" has two fields, not three. Inside quotes commas and blanks are
// kept, and a doubled quote stands for one.
TEST(SplitReplyFields, CommasLineBreaksBlanksAndQuotes) {
  struct Case {
    const char* text;
    QStringList fields;
  } cases[] = {
      {"12,1.3", {"12", "1.3"}},
      {"12\r\nV1.3\r\n", {"12", "V1.3"}},
      {"  7 2,0", {"7", "2", "0"}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a , b", {"a", "b"}},
      {"", {}},
      {" \r\n ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_reply_fields(c.text), c.fields) << c.text;
}

// upload_url_for puts this value into the host part of an address, so a field holding '/', '?',
// '@' or a blank would change where the upload goes. Such a field gives an empty result instead of
// a shortened name. Quoting does not help: "1 2" splits into one field, but its blank still rules
// it out.
TEST(UploadServer, FirstFieldOnlyWhenPlainName) {
  struct Case {
    const char* reply;
    const char* server;
  } cases[] = {{"12,1.3", "12"},          {"3\n", "3"},  {"", ""},          {",1.3", ""},
               {"evil.example/x?,1", ""}, {"a@b,1", ""}, {"\"1 2\",1", ""}, {"web-4 1,3", "web-4"}};
  for (const Case& c : cases) EXPECT_EQ(upload_server_from_reply(c.reply), c.server) << c.reply;
}

TEST(UploadUrl, ServerFilledBeforeCarrier) {
  EXPECT_EQ(upload_url_for("up{server}{carrier}.vondrix.example", "12", "tl2"),
            "http://up12tl2.vondrix.example/cgi-bin/upload.cgi");
  // A port in the pattern survives the filling and stays ahead of the path.
  EXPECT_EQ(upload_url_for("up{server}{carrier}.localhost:4711", "3", "cg"),
            "http://up3cg.localhost:4711/cgi-bin/upload.cgi");
  EXPECT_EQ(server_info_url("vondrix.example"),
            "http://vondrix.example/cgi-bin/upload.cgi?intsysdata=1");
  // A host setting may name its scheme; its address keeps it.
  EXPECT_EQ(upload_url_for("https://up{server}{carrier}.vondrix.example", "12", "tl2"),
            "https://up12tl2.vondrix.example/cgi-bin/upload.cgi");
  // The scheme is recognised in any case and written in lower case, and the trailing slash is
  // dropped so that the path does not start with two.
  EXPECT_EQ(server_info_url("HTTPS://vondrix.example:8443/"),
            "https://vondrix.example:8443/cgi-bin/upload.cgi?intsysdata=1");
}

// Redirects go on only to the service's hosts, each under the scheme its
// setting names: a site set to https:// is not reached over http://.
TEST(ServiceAddress, HostPortAndSchemeOfTheSettings) {
  SettingsSnapshot s;
  // No port is given, so the default for https applies: an address with :443 spelled out matches
  // as well.
  s.settings.service.site = "https://vondrix.example";
  // With no scheme here the host counts as http, which is why the https address on the same port
  // 8080 is refused.
  s.settings.service.download = "download.vondrix.example:8080";
  // The placeholders match a filled-in host such as up7cg. The port must still agree: leaving it
  // out means 443, not 8443, and the address is refused.
  s.settings.service.upload_host = "https://up{server}{carrier}.vondrix.example:8443";
  // Scheme, host and port have to match together, so http on port 443 fails although host and port
  // are right. An address carrying a user name and password is refused even when the rest matches.
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://vondrix.example/x", true},
      {"https://vondrix.example:443/x", true},
      {"http://vondrix.example/x", false},
      {"http://vondrix.example:443/x", false},
      {"http://download.vondrix.example:8080/u", true},
      {"https://download.vondrix.example:8080/u", false},
      {"https://up7cg.vondrix.example:8443/cgi-bin/upload.cgi", true},
      {"http://up7cg.vondrix.example:8443/cgi-bin/upload.cgi", false},
      {"https://up7cg.vondrix.example/cgi-bin/upload.cgi", false},
      {"https://user:pw@vondrix.example/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_service_address(s, c.url), c.ok) << c.url;
}

// Only the last path segment's extension goes, and only from the end: a
// host name, an IP address or a folder with a '.' stays whole.
TEST(LinkWithoutExtension, TheLastSegmentsExtensionAtTheEndOnly) {
  // One extension goes per call, so a.html.html becomes a.html. With a query or fragment behind
  // it, .html is no longer at the end and the link comes back unchanged.
  struct Case {
    const char* link;
    const char* result;
  } cases[] = {{"http://h/d/abc.html", "http://h/d/abc"},
               {"http://h/d/abc.HTML", "http://h/d/abc"},
               {"https://h/d/a.html.html", "https://h/d/a.html"},
               {"http://files.example.org/d/abc123", "http://files.example.org/d/abc123"},
               {"http://127.0.0.1/d/1", "http://127.0.0.1/d/1"},
               {"http://127.0.0.1:8080/d/abc", "http://127.0.0.1:8080/d/abc"},
               {"http://h.example.org/v1.2/abc", "http://h.example.org/v1.2/abc"},
               {"http://h.example.org", "http://h.example.org"},
               {"http://h/d/ab.html?x=AB.HTML", "http://h/d/ab.html?x=AB.HTML"},
               {"http://h/d/ab.html#top", "http://h/d/ab.html#top"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(link_without_extension(c.link), c.result) << c.link;
}

TEST(ReplyLines, LineBreakKinds) {
  // "\r\n" counts as a single break; taken as two it would put an empty line between a and b. A
  // lone "\r" also breaks.
  EXPECT_EQ(split_text_lines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  // A break at the very end opens no further line.
  EXPECT_EQ(split_text_lines("a\r\n"), (QStringList{"a"}));
  // Empty lines in the middle are kept, which matters to a reader that finds values by their
  // position.
  EXPECT_EQ(split_text_lines("a\r\n\r\nb"), (QStringList{"a", "", "b"}));
  EXPECT_TRUE(split_text_lines("").isEmpty());
}

// The first line carries the flags, the second the download link and the third the delete link. A
// flag is found even with other text before it, as in "x savedfiles=1". The download link loses
// its .html, while the delete link is taken as it stands.
TEST(ParseUploadReply, Table) {
  const QString forbidden_dl = "Error on getting the links - Fehler beim Auslesen der Links";
  struct Case {
    const char* name;
    QStringList lines;
    // The delete link known before this reply. It comes back when the reply brings no new one, but
    // a forbidden reply replaces it with a fixed text.
    QString previous_delete;
    QString download, del;
    // saved reflects the flag, not the links: a reply with savedfiles=1 and too few lines still
    // reports true with an empty download link. When both flags are present, forbidden is set and
    // saved is not.
    bool saved, forbidden;
  } cases[] = {
      {"saved, html removed case-insensitively",
       {"savedfiles=1", "http://h/d/ab.HTML", "http://h/del/ab.html"},
       "",
       "http://h/d/ab",
       "http://h/del/ab.html",
       true,
       false},
      {"saved, a host name with dots stays whole",
       {"savedfiles=1", "http://files.example.org/d/abc123", "http://files.example.org/x/1"},
       "",
       "http://files.example.org/d/abc123",
       "http://files.example.org/x/1",
       true,
       false},
      {"saved without extension",
       {"x savedfiles=1", "http://127.0.0.1:80/d/ab", "http://127.0.0.1:80/x/ab"},
       "",
       "http://127.0.0.1:80/d/ab",
       "http://127.0.0.1:80/x/ab",
       true,
       false},
      {"forbidden wins over saved",
       {"savedfiles=1&forbiddenfiles=1", "http://h/d/a.html", "http://h/x/a"},
       "",
       forbidden_dl,
       forbidden_delete_text,
       false,
       true},
      {"neither flag", {"error=1", "http://h/d/a.html", "http://h/x/a"}, "", "", "", false, false},
      {"saved but too few lines keeps the delete link",
       {"savedfiles=1", "http://h/d/a.html"},
       "old",
       "",
       "old",
       true,
       false},
      {"empty reply", {}, "old", "", "old", false, false},
  };
  for (const Case& c : cases) {
    const UploadReply r = parse_upload_reply(c.lines, c.previous_delete);
    EXPECT_EQ(r.download_link, c.download) << c.name;
    EXPECT_EQ(r.delete_link, c.del) << c.name;
    EXPECT_EQ(r.saved, c.saved) << c.name;
    EXPECT_EQ(r.forbidden, c.forbidden) << c.name;
  }
}

// A refused upload passes without links, but a stored one needs two http or https links, each with
// a host. Control characters, blanks, the no-break space and '|' make a link unusable; a letter
// such as U+00E4 is accepted both raw and percent-encoded.
TEST(UploadReplyProblem, OnlyStoredOrRefusedRepliesWithCleanLinksPass) {
  const QString dl = "http://h/d/1.html", del = "http://h/delete/1/s";
  const struct {
    QString reply;
    bool usable;
  } cases[] = {
      {"savedfiles=1\n" + dl + "\n" + del + "\n", true},
      {"savedfiles=1\r\n" + dl + "\r\n" + del, true},
      {"forbiddenfiles=1\n", true},
      {"savedfiles=1\n" + dl + "\n\n", false},  // no delete link
      {"savedfiles=1\n" + dl + "\n", false},
      {"savedfiles=1\n" + dl + "\n2\n", false},     // a delete link that is no link
      {"savedfiles=1\nhttp://h/d 1\n" + del, false},  // a blank in a link
      {"savedfiles=1\n" + dl + "\nhttp://h/x 2\n", false},
      {QString("savedfiles=1\nhttp://h/d") + QChar(0x85) + "1\n" + del, false},  // C1
      {QString("savedfiles=1\n" + dl + "\nhttp://h/x") + QChar(0x9B) + "\n", false},
      {QString("savedfiles=1\nhttp://h/d") + QChar(0xA0) + "1\n" + del, false},
      {"savedfiles=1\nhttp:///d/1\n" + del, false},  // no host
      {"savedfiles=1\nhttp://h/d/%C3%A4\n" + del, true},
      {QString("savedfiles=1\nhttp://h/d/") + QChar(0xE4) + "\n" + del, true},
      {"<html>busy</html>", false},
      {"loginerror=1\n", false},
      {"savedfiles=1\n", false},
      {"savedfiles=1\n" + dl, false},
      {"savedfiles=1\n\n" + del, false},
      {"savedfiles=1\nftp://h/d/1\n" + del, false},
      {"savedfiles=1\nhttp://\n" + del, false},
      {"savedfiles=1\nhttps://h/d/1\n" + del, true},
      {"savedfiles=1\nHTTPS://h/d/1\n" + del, true},
      {"savedfiles=1\nhttps://\n" + del, false},
      {"savedfiles=1\nhttp://h/d|1\n" + del, false},
      {"savedfiles=1\n" + dl + "\nhttp://h/del|ete\n", false},
      {"savedfiles=1\nhttp://h/d\r1\n" + del, false},
      {"savedfiles=1\n" + dl + "\n" + del + QChar(0) + "x\n", false},
      {"savedfiles=1\nhttp://h/d\t1\n" + del, false},
      {QString("savedfiles=1\nhttp://h/d") + QChar(0x7F) + "\n" + del, false},
      {QString("savedfiles=1\nhttp://h/d") + QChar(0x1B) + "\n" + del, false},
  };
  // An empty problem text means the reply is usable. Only that is compared, so the wording may
  // change freely.
  for (const auto& c : cases)
    EXPECT_EQ(upload_reply_problem(c.reply).isEmpty(), c.usable) << c.reply.toStdString();
}

// The gate is Open when neither account kind is on or when the user name or password is empty,
// since there is no login to judge. Otherwise "VALiD" opens it, an empty state gives Unknown and
// an error text gives Refused.
TEST(AccountGate, Table) {
  using G = AccountGate;
  struct Case {
    const char* premium;
    const char* trovians;
    const char* user;
    const char* pass;
    const char* state;
    // Lifts the refusal for an expired premium account; it does not turn Unknown into Open.
    bool though_expired;
    G gate;
  } cases[] = {
      {"0", "0", "u", "p", "", false, G::Open},
      {"1", "0", "u", "p", "VALiD", false, G::Open},
      {"1", "0", "u", "p", "Wrong password!", false, G::Refused},
      {"1", "0", "u", "p", "Premium account expired!", false, G::Refused},
      {"1", "0", "u", "p", "Premium account expired!", true, G::Open},
      // No answer yet, or the check failed: nothing is known about the account.
      {"1", "0", "u", "p", "", false, G::Unknown},
      {"1", "0", "u", "p", "", true, G::Unknown},
      {"1", "0", "", "p", "", false, G::Open},
      {"1", "0", "u", "", "", false, G::Open},
      {"0", "1", "u", "p", "VALiD", false, G::Open},
      {"0", "1", "u", "p", "", false, G::Unknown},
      {"0", "1", "u", "p", "Invalid trovians password!", false, G::Refused},
      {"0", "1", "u", "p", "Invalid trovians password!", true, G::Refused},  // premium only
      {"0", "1", "", "", "", false, G::Open},
  };
  for (const Case& c : cases) {
    SettingsSnapshot s;
    s.settings.account.premium = Flag::from_text(c.premium);
    s.settings.account.trovians = Flag::from_text(c.trovians);
    s.settings.account.username = c.user;
    s.settings.account.password = c.pass;
    AccountState a;
    a.login_state = c.state;
    a.upload_though_expired = c.though_expired;
    EXPECT_EQ(account_gate(s, a), c.gate) << c.premium << c.trovians << " '" << c.user << "' '"
                                          << c.state << "' " << c.though_expired;
  }
}

TEST(UploadForm, PartsInOrder) {
  // Flattens each part to name=value, with the file name standing in for a file's value, so one
  // list comparison checks both content and order.
  auto names = [](const std::vector<FormPart>& parts) {
    QStringList n;
    for (const FormPart& p : parts) n << p.name + "=" + (p.is_file() ? p.file_name : p.value);
    return n;
  };
  SettingsSnapshot s;
  s.settings.account.username = "alice";
  s.settings.account.password = "pw";
  AccountState a;
  a.member_id = "777";
  a.premium_expired_text = "Premium account expired!";
  const QString file = "/tmp/dir/data.bin";

  // User name and password are already set, yet neither is sent while both account kinds are off.
  EXPECT_EQ(names(upload_form_parts(s, a, file)),
            (QStringList{"toolmode2=1", "filecontent=data.bin"}));
  s.settings.account.premium = true;
  a.login_state = "VALiD";
  EXPECT_EQ(names(upload_form_parts(s, a, file)),
            (QStringList{"toolmode2=1", "filecontent=data.bin", "login=alice", "password=pw"}));
  // login_state is still "VALiD" from the step before. This account kind sends the member id in
  // place of the user name.
  s.settings.account.premium = false;
  s.settings.account.trovians = true;
  EXPECT_EQ(
      names(upload_form_parts(s, a, file)),
      (QStringList{"toolmode2=1", "filecontent=data.bin", "freeaccountid=777", "password=pw"}));
  s.settings.account.trovians = false;
  s.settings.account.premium = true;
  // With the login refused, the form falls back to the two parts sent without an account.
  a.login_state = "Premium account expired!";
  EXPECT_EQ(names(upload_form_parts(s, a, file)).size(), 2);
  a.upload_though_expired = true;
  EXPECT_EQ(names(upload_form_parts(s, a, file)),
            (QStringList{"toolmode2=1", "filecontent=data.bin", "login=alice", "password=pw"}));

  // Index 1 is the file part, by the order checked above. The name sent is just data.bin, while
  // file_path keeps the full path for reading.
  const FormPart f = upload_form_parts(s, a, file)[1];
  EXPECT_EQ(f.file_path, file);
  EXPECT_EQ(f.content_type, "multipart/form-data");
}

TEST(RetryAfter, SecondsOrAFutureDateElseNothing) {
  // The current time is passed in, so the date rows do not depend on the clock: 19:01:30 minus
  // 19:00:00 gives 90.
  const QDateTime now = QDateTime::fromString("2026-12-15T19:00:00Z", Qt::ISODate);
  const struct {
    const char* header;
    // No value differs from zero: "0" gives 0 seconds, but a date equal to now gives nothing.
    // Large numbers are capped at 86400, one day, even when they exceed 32 bits.
    std::optional<qint64> seconds;
  } cases[] = {
      {"90", 90},
      {" 120 ", 120},
      {"0", 0},
      {"99999999999999", 86400},  // beyond any wait the caller takes
      {"Tue, 15 Dec 2026 19:01:30 GMT", 90},
      {"Tue, 15 Dec 2026 18:59:59 GMT", std::nullopt},  // passed
      {"Tue, 15 Dec 2026 19:00:00 GMT", std::nullopt},  // now
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"90s", std::nullopt},
      {"Tue, 45 Dec 2026 19:01:30 GMT", std::nullopt},
      // The two older forms an HTTP date may take.
      {"Tuesday, 15-Dec-26 19:10:00 GMT", 600},  // RFC 850
      {"Tuesday, 15-Dec-26 18:10:00 GMT", std::nullopt},
      {"Tue Dec 15 20:00:00 2026", 3600},  // asctime
      {"Tue Dec  5 20:00:00 2026", std::nullopt},
      {"Tue Dec 15 20:00:00 2026 GMT", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(retry_after_seconds(c.header, now), c.seconds) << "'" << c.header << "'";
}
