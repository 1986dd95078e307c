// The local reference service answers each call in the form the uploader
// reads: info, upload, download/delete links, accounts, update and pages.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "refservice_helpers.h"
#include "support/test_ca.h"

using namespace vx::test;

namespace {

// Starts a LocalService for each test, sends it HTTP requests and compares the replies with the
// exact text, status or bytes expected. Upload tests also look behind the reply, at the service's
// record of requests and at its stored files, so a refusal that still kept a file would show. Most
// account tests rely on the entries here: a premium line holds the password and the number the
// service answers with, a trovians line the password and the id. The last test counts the
// connections curl opens.
const QString kConfig = R"([service]
server=3
version=V1.3
forbidden=*.exe;*.scr
[premium]
alice=secret,1893456000
carol=pa ss/7%x,1700000000
[trovians]
bob=pw2,4711
)";

// One service runs on its defaults and one on kConfig, so a reply that ignored the configuration
// would fail on the second.
TEST(RefServiceInfo, GivesServerAndVersion) {
  LocalService plain;
  ASSERT_TRUE(plain.start());
  const HttpReply r1 = http_request("GET", plain.base_url() + "/cgi-bin/upload.cgi?intsysdata=1",
                                    {}, program_headers(plain.port()));
  EXPECT_EQ(r1.status, 200);
  EXPECT_EQ(r1.body, "1,V1.2");

  LocalService configured(kConfig);
  ASSERT_TRUE(configured.start());
  EXPECT_EQ(http_get(configured.base_url() + "/cgi-bin/upload.cgi?intsysdata=1"), "3,V1.3");
  // The same path without the intsysdata query is no info call and gets 404.
  EXPECT_EQ(http_request("GET", configured.base_url() + "/cgi-bin/upload.cgi").status, 404);

  // The record shows what the program sent.
  const QJsonArray reqs = plain.requests();
  // Exactly one entry: the calls to the other service go into that service's own record.
  ASSERT_EQ(reqs.size(), 1);
  const QJsonObject rec = reqs[0].toObject();
  EXPECT_EQ(rec["call"].toString(), "info");
  EXPECT_EQ(rec["query"].toString(), "intsysdata=1");
  EXPECT_EQ(rec["headers"].toObject()["User-Agent"].toString(), "VondrixUploader[v1,2]");
  EXPECT_EQ(rec["headers"].toObject()["Accept-Charset"].toString(),
            "iSO-8859-1,utf-8;q=0.7,*;q=0.7");
}

// Follows one file through its life: upload, download by link, refused deletions, the real
// deletion, and 404 for everything afterwards.
TEST(RefServiceUpload, StoresServesAndDeletes) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  // 307217 bytes, deliberately no multiple of 1024, so a loss at the end of a block-wise copy
  // would change size and hash.
  const QByteArray data = test_bytes(300 * 1024 + 17);
  const QByteArray host = "up3cg.localhost:" + QByteArray::number(svc.port());
  // A name that would break a link that carried it.
  const HttpReply r = upload(svc, {{"toolmode2", "1"}, file_part("report.html", data)}, host);
  ASSERT_EQ(r.status, 200) << r.error.toStdString();
  const QList<QByteArray> lines = r.body.split('\n');
  // The reply has the count on the first line, the download link on the second and the delete link
  // on the third.
  ASSERT_GE(lines.size(), 3) << r.body.toStdString();
  EXPECT_EQ(lines[0], "savedfiles=1");
  const QString link = QString::fromUtf8(lines[1].trimmed());
  const QString del = QString::fromUtf8(lines[2].trimmed());
  const QRegularExpression link_form("^http://127\\.0\\.0\\.1:\\d+/d/[0-9a-f]+\\.html$");
  EXPECT_TRUE(link_form.match(link).hasMatch()) << link.toStdString();
  EXPECT_FALSE(link.contains("report"));
  const QRegularExpression del_form("^http://127\\.0\\.0\\.1:\\d+/delete/[0-9a-f]+/[0-9a-f]{64}$");
  EXPECT_TRUE(del_form.match(del).hasMatch()) << del.toStdString();

  // The program strips ".html" from the link: that must give the bytes.
  QString bare = link;
  // Five characters are the length of ".html"; what remains is the address of the raw bytes.
  bare.chop(5);
  const HttpReply file = http_request("GET", bare);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256),
            QCryptographicHash::hash(data, QCryptographicHash::Sha256));
  EXPECT_EQ(file.body.size(), data.size());
  // With the extension, in lower or upper case, the same address gives an HTML page instead of the
  // file.
  for (const QString& page : {link, bare + ".HTML"}) {
    const HttpReply p = http_request("GET", page);
    EXPECT_EQ(p.status, 200) << page.toStdString();
    EXPECT_TRUE(p.header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(p.body.contains("<html"));
  }

  const QJsonArray reqs = svc.requests();
  ASSERT_GE(reqs.size(), 1);
  // The upload was the first request to this service, so it is entry 0; the downloads made since
  // come after it.
  const QJsonObject rec = reqs[0].toObject();
  EXPECT_EQ(rec["call"].toString(), "upload");
  EXPECT_EQ(rec["host"].toString(), QString::fromUtf8(host));
  EXPECT_EQ(rec["fields"].toArray(), QJsonArray({"toolmode2", "filecontent"}));
  EXPECT_EQ(rec["values"].toObject()["toolmode2"].toString(), "1");
  EXPECT_EQ(rec["file_name"].toString(), "report.html");
  EXPECT_EQ(rec["file_content_type"].toString(), "multipart/form-data");
  EXPECT_EQ(rec["file_size"].toInteger(), data.size());
  EXPECT_EQ(rec["file_sha256"].toString(),
            QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());

  // A wrong secret (same length, last digit changed) deletes nothing.
  QString wrong = del;
  // The changed secret keeps its 64 hex digits, so it is refused for its value and not for its
  // form. The next request covers a secret of the wrong length.
  wrong[wrong.size() - 1] = wrong.endsWith('0') ? QChar('1') : QChar('0');
  EXPECT_EQ(http_request("GET", wrong).status, 403);
  EXPECT_EQ(http_request("GET", del.left(del.lastIndexOf('/') + 1) + "abc").status, 403);
  EXPECT_EQ(http_request("GET", bare).body, data);
  EXPECT_EQ(svc.stored_files().size(), 1);

  EXPECT_EQ(http_request("GET", del).status, 200);
  EXPECT_EQ(http_request("GET", bare).status, 404);
  EXPECT_EQ(http_request("GET", link).status, 404);
  // A used delete link answers 404, not 403: the file is gone, so there is no secret left to
  // compare.
  EXPECT_EQ(http_request("GET", del).status, 404);
  EXPECT_TRUE(svc.stored_files().isEmpty()) << svc.stored_files().join(",").toStdString();
  EXPECT_EQ(svc.stop(), 0);
}

// The patterns must match the whole name, ignoring case: "SCREEN.SCR" falls under *.scr, while
// "a.exe.txt" ends differently and "exe" has no dot.
TEST(RefServiceUpload, RefusesForbiddenNames) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  const struct {
    QByteArray name;
    bool refused;
  } cases[] = {{"setup.exe", true}, {"SCREEN.SCR", true}, {"a.exe.txt", false}, {"exe", false}};
  for (const auto& c : cases) {
    const HttpReply r = upload(svc, {{"toolmode2", "1"}, file_part(c.name, "MZ payload")});
    // A refusal also comes with status 200; only the first line of the body tells it from a
    // success.
    EXPECT_EQ(r.status, 200) << c.name.toStdString();
    EXPECT_EQ(r.body.startsWith("forbiddenfiles=1"), c.refused) << c.name.toStdString();
    EXPECT_EQ(r.body.startsWith("savedfiles=1"), !c.refused) << c.name.toStdString();
  }
  // Two of the four names are allowed, and just those two leave a file.
  EXPECT_EQ(svc.stored_files().size(), 2);
}

TEST(RefServiceUpload, ChecksAccountFields) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  const struct {
    const char* what;
    QList<FormPart> account;
    bool saved;
  } cases[] = {
      {"anonymous", {}, true},
      {"premium", {{"login", "alice"}, {"password", "secret"}}, true},
      {"premium wrong password", {{"login", "alice"}, {"password", "Secret"}}, false},
      {"premium no password", {{"login", "alice"}}, false},
      {"premium unknown", {{"login", "mallory"}, {"password", "secret"}}, false},
      {"free", {{"freeaccountid", "4711"}, {"password", "pw2"}}, true},
      {"free wrong password", {{"freeaccountid", "4711"}, {"password", "pw"}}, false},
      {"free unknown id", {{"freeaccountid", "4712"}, {"password", "pw2"}}, false},
      {"free user name instead of id", {{"freeaccountid", "bob"}, {"password", "pw2"}}, false},
  };
  int saved = 0;
  for (const auto& c : cases) {
    // The account fields follow the file in the form, so the file's bytes arrive before the login
    // that decides whether they may be kept.
    QList<FormPart> parts{{"toolmode2", "1"}, file_part("a.txt", "hello")};
    parts += c.account;
    const HttpReply r = upload(svc, parts);
    EXPECT_EQ(r.status, 200) << c.what;
    EXPECT_EQ(r.body.startsWith("savedfiles=1\n"), c.saved)
        << c.what << ": " << r.body.toStdString();
    if (!c.saved) {
      EXPECT_TRUE(r.body.startsWith("loginerror=1")) << c.what;
    }
    // Adds 1 for each accepted case. It ends at 3 (anonymous, premium, free), and the store must
    // hold exactly that many files.
    saved += c.saved;
  }
  EXPECT_EQ(svc.stored_files().size(), saved);
  // The last case was refused, yet its fields are recorded in the order sent, password included.
  const QJsonObject last = svc.requests().last().toObject();
  EXPECT_EQ(last["fields"].toArray(),
            QJsonArray({"toolmode2", "filecontent", "freeaccountid", "password"}));
  EXPECT_EQ(last["values"].toObject()["password"].toString(), "pw2");
}

TEST(RefServiceUpload, MalformedFormsLeaveNothing) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  const QByteArray b = "XyZ123boundary";
  const QByteArray mp = "multipart/form-data; boundary=" + b;
  // Serves twice: cut short it is a bad case, and whole it is the final proof that the service
  // still accepts uploads. The boundary alone has 14 characters, so dropping 12 bytes leaves the
  // closing delimiter incomplete.
  const QByteArray good = multipart_body({{"toolmode2", "1"}, file_part("a.txt", "data")}, b);
  const struct {
    const char* what;
    QByteArray content_type;
    QByteArray body;
  } cases[] = {
      {"no toolmode2", mp, multipart_body({file_part("a.txt", "data")}, b)},
      {"toolmode2 not 1", mp, multipart_body({{"toolmode2", "2"}, file_part("a.txt", "d")}, b)},
      {"no filecontent", mp, multipart_body({{"toolmode2", "1"}, {"login", "alice"}}, b)},
      {"two files", mp,
       multipart_body({{"toolmode2", "1"}, file_part("a", "1"), file_part("b", "2")}, b)},
      {"cut before the last boundary", mp, good.left(good.size() - 12)},
      {"garbage", mp, "this is not a form at all\r\n"},
      {"no boundary", "multipart/form-data", good},
      {"not multipart", "application/x-www-form-urlencoded", "toolmode2=1&filecontent=x"},
  };
  for (const auto& c : cases) {
    const HttpReply r = http_request("POST", svc.base_url() + "/cgi-bin/upload.cgi", c.body,
                                     {{"Content-Type", c.content_type}});
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body.toStdString() << r.error.toStdString();
    // Checked after each case, so the message names the form that left a file behind.
    EXPECT_TRUE(svc.stored_files().isEmpty()) << c.what;
  }
  // The service still works afterwards.
  EXPECT_EQ(
      http_request("POST", svc.base_url() + "/cgi-bin/upload.cgi", good, {{"Content-Type", mp}})
          .body.left(12),
      "savedfiles=1");
}

TEST(RefServiceUpload, RefusesOversizedBodyUnread) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // Claims 101 MiB + 1 byte, one over the limit, but sends only the start;
  // once plainly and once asking for "100-continue" first, as curl does.
  const QByteArray claimed = QByteArray::number(104857600LL + 1048576LL + 1);
  for (const bool expect : {false, true}) {
    HeaderList headers{{"Content-Type", "multipart/form-data; boundary=b"},
                       {"Content-Length", claimed}};
    if (expect) headers.append({QByteArray("Expect"), QByteArray("100-continue")});
    const HttpReply r = http_request(
        "POST", svc.base_url() + "/cgi-bin/upload.cgi",
        "--b\r\nContent-Disposition: form-data; name=\"toolmode2\"\r\n\r\n1\r\n", headers, 10000);
    EXPECT_EQ(r.status, 413) << expect << " " << r.error.toStdString();
    // The rest of the claimed body never comes, so a quick answer shows that the service did not
    // wait for it.
    EXPECT_LT(r.elapsed_ms, 5000) << expect;
  }
  EXPECT_TRUE(svc.stored_files().isEmpty());
}

TEST(RefServicePremium, AnswersAndLocksOutAfterWrongPasswords) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  // Only the password is encoded; account names must be plain enough to stand in a query as they
  // are.
  const auto ask = [&](const QByteArray& user, const QByteArray& pw) {
    return http_request("GET", svc.base_url() + "/cgi-bin/premium.cgi?accountid=" + user +
                                   "&password=" + program_encode(pw) + "&ru=1")
        .body;
  };
  EXPECT_EQ(ask("nobody", "x").trimmed(), "ERROR=Account not found.");
  // The first line of a good answer is the number after the comma in the account's kConfig entry.
  EXPECT_EQ(ask("alice", "secret").split('\n').first(), "1893456000");
  // Blank, slash, percent and digits go through the program's encoding.
  EXPECT_EQ(ask("carol", "pa ss/7%x").split('\n').first(), "1700000000");

  // Five wrong passwords in a row get the ordinary error; the sixth, just below, gets the lockout
  // text. The order of these calls matters, as the service counts across them.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ask("alice", "wrong").trimmed(), "ERROR=Wrong password.") << i;
  // \xF6 is a single Latin-1 byte, so the reply is compared as raw bytes and not as UTF-8. The
  // escape ends there because the "r" after it is no hex digit.
  const QByteArray locked =
      "Zu viele falsche Passw\xF6rter von deiner IP-Adresse! Bitte in einer Stunde nochmal "
      "versuchen.";
  EXPECT_EQ(ask("alice", "wrong"), locked);
  EXPECT_EQ(ask("alice", "secret"), locked);  // even the right one, for an hour
  // Lifts the lockout without waiting, while the configured accounts stay: alice's right password
  // works again.
  svc.reset();
  EXPECT_EQ(ask("alice", "secret").split('\n').first(), "1893456000");
}

TEST(RefServiceTrovian, AnswersWithIdAsFourthItem) {
  LocalService svc(kConfig);
  ASSERT_TRUE(svc.start());
  // The password goes into the query unencoded, so use values here without reserved characters.
  const auto ask = [&](const QString& user, const QString& pw) {
    return http_get(svc.base_url() + "/cgi-bin/trovianszone.cgi?username2id=" + user +
                    "&password=" + pw + "&ru=1");
  };
  EXPECT_EQ(ask("nobody", "pw2"), "NOTFOUND");
  EXPECT_EQ(ask("bob", "pw"), "WRONGPW");
  const QByteArray ok = ask("bob", "pw2");
  // Turns line ends into "=" and then splits on "=", giving one flat list of keys and values. For
  // example "a=b\r\nc=4711" becomes a, b, c, 4711, where index 3 is the id.
  const QList<QByteArray> items = ok.split('\n').join('=').replace('\r', "").split('=');
  ASSERT_GE(items.size(), 4) << ok.toStdString();
  EXPECT_EQ(items[3], "4711");
}

TEST(RefServiceUpdate, ServesFileAndVerifiableSignature) {
  ASSERT_GE(sodium_init(), 0);
  // A fresh key pair for each run: the service gets the secret half through its configuration, the
  // test checks with the public half.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  // Two hex digits for each key byte, plus one for the terminating zero that sodium_bin2hex
  // writes.
  char sk_hex[2 * crypto_sign_SECRETKEYBYTES + 1];
  sodium_bin2hex(sk_hex, sizeof sk_hex, sk, sizeof sk);

  // Declared before the service that uses it, so the directory is removed only after that service
  // object is destroyed.
  QTemporaryDir dir;
  const QByteArray program = test_bytes(70000);
  LocalService svc(update_file_config(dir, program) +
                   "update_secret_key=" + QString::fromLatin1(sk_hex) + "\n");
  ASSERT_TRUE(svc.start());
  const QString base = svc.base_url() + "/software/vondrixuploader/update.exe";
  const HttpReply exe = http_request("GET", base, {}, program_headers(svc.port()));
  const HttpReply sig = http_request("GET", base + ".sig");
  ASSERT_EQ(exe.status, 200);
  ASSERT_EQ(sig.status, 200);
  EXPECT_EQ(exe.body, program);
  // The signature is served as raw bytes, not as hex or Base64 text.
  ASSERT_EQ(sig.body.size(), crypto_sign_BYTES);
  // Ed25519ph: the signature covers the file's SHA-512, so a client can
  // check it piece by piece.
  const auto verify = [&](const QByteArray& message) {
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
    // sig is const, so a copy supplies the writable pointer that the cast needs.
    // crypto_sign_final_verify returns 0 for a valid signature.
    QByteArray s = sig.body;
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(s.data()), pk) == 0;
  };
  EXPECT_TRUE(verify(exe.body));
  QByteArray tampered = exe.body;
  // Flips one bit and keeps the length. Without this check, a verify that accepted everything
  // would pass unnoticed.
  tampered[100] = static_cast<char>(tampered[100] ^ 1);
  EXPECT_FALSE(verify(tampered));

  // With no update file configured, both the program and its signature are absent.
  LocalService bare;
  ASSERT_TRUE(bare.start());
  EXPECT_EQ(http_request("GET", bare.base_url() + "/software/vondrixuploader/update.exe").status,
            404);
  EXPECT_EQ(
      http_request("GET", bare.base_url() + "/software/vondrixuploader/update.exe.sig").status,
      404);
}

TEST(RefServicePages, PagesAndUnknownPaths) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  for (const char* path : {"/", "/en/premium.html"}) {
    const HttpReply r = http_request("GET", svc.base_url() + path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_TRUE(r.body.contains("<html")) << path;
  }
  // Covers a download path without an id, one that climbs out with "..", and a neighbour of the
  // update file; each must look like any other unknown path.
  for (const char* path : {"/nothing", "/cgi-bin/other.cgi", "/d/", "/d/../etc/passwd",
                           "/software/vondrixuploader/other.exe"})
    EXPECT_EQ(http_request("GET", svc.base_url() + path).status, 404) << path;

  // With false as second argument the service hides its control paths: reading the record and
  // setting a fault both give 404.
  LocalService closed(QString(), false);
  ASSERT_TRUE(closed.start());
  EXPECT_EQ(http_request("GET", closed.base_url() + "/_control/requests").status, 404);
  EXPECT_EQ(http_request("POST", closed.base_url() + "/_control/fault?call=info&mode=empty").status,
            404);
  // An ordinary call still answers in full, so the 404s above come from closed control paths and
  // the fault request had no effect.
  EXPECT_EQ(http_get(closed.base_url() + "/cgi-bin/upload.cgi?intsysdata=1"), "1,V1.2");
}

}  // namespace

namespace {

// One curl process asks for `count` pages in a row; it reuses its connection
// where the service keeps it open. Returns how many connections it made.
int connections_for(const QString& base_url, int count, const QString& ca_file = {}) {
  // curl prints, for each transfer, how many new connections it had to open: 1 for the first, then
  // 0 as long as the connection is reused.
  QStringList args{"-s", "-w", "%{num_connects}\\n"};
  if (!ca_file.isEmpty()) args << "--cacert" << ca_file;
  // Each address needs its own -o; a body that reached standard output would mix with the counts
  // read below.
  for (int i = 0; i < count; ++i) args << "-o" << "/dev/null" << base_url + "/cgi-bin/upload.cgi?intsysdata=1";
  QProcess curl;
  curl.start("curl", args);
  if (!curl.waitForFinished(60000) || curl.exitCode() != 0) return -1;
  const QList<QByteArray> lines = curl.readAllStandardOutput().trimmed().split('\n');
  // One count is expected for each page; with fewer or more the sum would mean nothing, so that is
  // a failure too.
  if (lines.size() != count) return -1;
  int made = 0;
  // For 40 pages over one kept connection this adds 1 and 39 zeros. A service that closed after
  // every reply would give 40.
  for (const QByteArray& line : lines) made += line.trimmed().toInt();
  return made;
}

TEST(RefServiceConnections, OneConnectionServesEveryRequestOverHttpAndHttps) {
  TestCa ca;
  ASSERT_TRUE(ca.valid());
  const CertFiles cert = ca.issue("service", local_service_names());
  LocalService service;
  // The certificate and key are handed over before start(), so the service has them when it comes
  // up.
  service.set_tls(cert.cert, cert.key);
  ASSERT_TRUE(service.start());
  EXPECT_EQ(connections_for(service.base_url(), 40), 1);
  // curl is given the test's own CA file, so it can check the certificate instead of skipping the
  // check.
  EXPECT_EQ(connections_for(service.tls_base_url(), 40, ca.ca_file()), 1);
  // 40 plain and 40 encrypted requests land in one common record, which also shows that the single
  // connections carried them all.
  EXPECT_EQ(service.requests().size(), 80);
}

}  // namespace
