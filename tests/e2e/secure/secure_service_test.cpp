// The program against the local service over real TLS on loopback: a test
// authority of its own (made with the openssl tool) named in the cafile
// setting, certificates that pass and certificates that must not.
#include <gtest/gtest.h>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "secure_fixture.h"
#include "support/files.h"
#include "text/language.h"
#include "ui/main_window.h"

namespace {

using namespace secure;
using vx::test::CertFiles;
using vx::test::LocalService;

TEST_F(SecureService, UploadAndAccountCheckGoOverVerifiedTls) {
  use_premium();
  ASSERT_TRUE(run_premium_check());
  ASSERT_EQ(window->account_checks()->state().login_state, "VALiD");

  const QByteArray content(70000, 'z');
  intake->intake_path(make_file("secret plans.bin", content));
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }))
      << window->debug_text().toStdString();
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded));

  // The service hands out links on the listener the upload came through; the
  // same path on the plain listener gives the bytes back.
  ASSERT_EQ(window->run()->book().links.size(), 4);
  const QString prefix = "DownloadLink: " + service.tls_base_url() + "/";
  ASSERT_TRUE(window->run()->book().links[1].startsWith(prefix))
      << window->run()->book().links[1].toStdString();
  const QString path = window->run()->book().links[1].mid(prefix.size() - 1);
  EXPECT_EQ(vx::test::http_get(service.base_url() + path), content);
  // A https:// link is a link: it goes into the history.
  EXPECT_TRUE(file_bytes(app_dir + "history.dat").contains(prefix.mid(14).toUtf8()));

  // Every call of the program came through the TLS listener.
  for (const char* call : {"premium", "info", "upload"}) {
    const QList<QJsonObject> seen = calls_of(service, call);
    ASSERT_FALSE(seen.isEmpty()) << call;
    for (const QJsonObject& o : seen) EXPECT_TRUE(o.value("tls").toBool()) << call;
  }
  const QJsonObject upload = calls_of(service, "upload").first();
  EXPECT_EQ(upload.value("values").toObject().value("login").toString(), "alice");
  EXPECT_EQ(upload.value("values").toObject().value("password").toString(), kPassword);
}

// A certificate the program must not accept, or no TLS at all: the request
// ends before anything of it is sent, panel 1 says why, and the debug memo
// says why with libcurl's reason.
TEST_F(SecureService, RefusedCertificatesStopTheRequestBeforeItIsSent) {
  struct Row {
    const char* name;
    CertFiles Certificates::*cert;
    const QString* check_problem;   // the account check's problem; null: the check passes
    const QString* upload_problem;  // the upload's (its server query or its post)
    bool plain_http_port = false;
    const char* ca_file = nullptr;
  } rows[] = {
      {"a certificate from another authority", &Certificates::other_issuer, &msg(Msg::TlsUntrusted),
       &msg(Msg::TlsUntrusted)},
      {"a certificate for another host name", &Certificates::other_host, &msg(Msg::TlsWrongHost),
       &msg(Msg::TlsWrongHost)},
      {"an expired certificate", &Certificates::expired, &msg(Msg::TlsExpired),
       &msg(Msg::TlsExpired)},
      {"a certificate for the site only: the upload host is refused", &Certificates::site_only,
       nullptr, &msg(Msg::TlsWrongHost)},
      {"no TLS on the port", &Certificates::good, &msg(Msg::TlsHandshake), &msg(Msg::TlsHandshake),
       true},
      {"a cafile that is not there", &Certificates::good, &msg(Msg::TlsCafile),
       &msg(Msg::TlsCafile), false, "/nonexistent/ca.pem"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LocalService bad(kAccounts);
    bad.set_tls((certs().*row.cert).cert, (certs().*row.cert).key);
    ASSERT_TRUE(bad.start());
    vx::test::point_program_at_tls(settings, bad);
    if (row.plain_http_port) {
      settings.service.site = "https://127.0.0.1:" + QString::number(bad.port());
      settings.service.download = settings.service.site;
      settings.service.upload_host =
          "https://up{server}{carrier}.vx.localhost:" + QString::number(bad.port());
    }
    settings.service.ca_file = row.ca_file ? QString(row.ca_file) : certs().ca.ca_file();
    use_premium();
    window->set_panel(Panel::Status, QString());
    window->show_error(QString());

    ASSERT_TRUE(run_premium_check());
    if (row.check_problem) {
      EXPECT_EQ(window->account_checks()->state().login_state, "");
      EXPECT_EQ(window->panel(Panel::Status), *row.check_problem);
      EXPECT_TRUE(window->debug_text().startsWith(msg(Msg::CheckPremium) + ": " +
                                                  *row.check_problem + " ("))
          << window->debug_text().toStdString();
      EXPECT_FALSE(holds_password(window->debug_text()));
      // The account is known good: uploads may use it.
      window->account_checks()->state().login_state = "VALiD";
    } else {
      ASSERT_EQ(window->account_checks()->state().login_state, "VALiD");
    }

    intake->intake_path(make_file("plans.bin", QByteArray(5000, 'p')));
    window->run()->start_upload_run();
    ASSERT_TRUE(
        wait_for([&] { return window->panel(Panel::Status) == *row.upload_problem; }, 20000))
        << window->panel(Panel::Status).toStdString() << "\n"
        << window->debug_text().toStdString();
    EXPECT_TRUE(window->debug_text().startsWith("plans.bin: " + *row.upload_problem + " ("))
        << window->debug_text().toStdString();
    EXPECT_FALSE(holds_password(window->debug_text()));
    window->run()->abort_upload();
    window->queue()->remove_row(0);

    // No upload reached either listener, nothing came in the clear, and a
    // refused check left no trace of the password (a site-only certificate
    // lets the check through: it went to the right host, encrypted).
    EXPECT_TRUE(calls_of(bad, "upload").isEmpty());
    for (const auto& v : bad.requests()) EXPECT_TRUE(v.toObject().value("tls").toBool());
    if (row.check_problem) {
      EXPECT_TRUE(calls_of(bad, "premium").isEmpty());
      EXPECT_FALSE(holds_password(records_text(bad))) << records_text(bad).toStdString();
    }
  }
}

// A page of the service that sends the request on to plain HTTP: the
// program does not follow, and the plain listener never hears of it.
TEST_F(SecureService, HttpsIsNeverRedirectedToPlainHttp) {
  use_premium();
  service.fault("premium", "redirect");
  ASSERT_TRUE(run_premium_check());
  EXPECT_EQ(window->account_checks()->state().login_state, "");
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::TlsDowngrade));
  EXPECT_FALSE(holds_password(window->debug_text())) << window->debug_text().toStdString();

  window->account_checks()->state().login_state = "VALiD";
  service.fault("info", "redirect", "status=301");
  intake->intake_path(make_file("plans.bin", QByteArray(5000, 'p')));
  window->run()->start_upload_run();
  ASSERT_TRUE(
      wait_for([&] { return window->panel(Panel::Status) == msg(Msg::TlsDowngrade); }, 20000))
      << window->debug_text().toStdString();
  window->run()->abort_upload();

  // The TLS listener answered with the redirects; nothing came in the clear.
  EXPECT_EQ(calls_of(service, "premium").size(), 1);
  EXPECT_EQ(calls_of(service, "info").size(), 1);
  for (const auto& v : service.requests()) EXPECT_TRUE(v.toObject().value("tls").toBool());
  EXPECT_TRUE(calls_of(service, "upload").isEmpty());
}

}  // namespace
