#pragma once
// The program (window, intake, check threads) against a local service that
// serves TLS with a certificate of the test's own authority, named in the
// program's cafile setting; a password that every text can be searched for.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "e2e/program/program_fixture.h"
#include "checks/account_checks.h"
#include "settings/settings.h"
#include "support/local_service.h"
#include "support/test_ca.h"
#include "support/wait.h"

namespace secure {

using vx::test::CertFiles;
using vx::test::LocalService;
using vx::test::TestCa;

// Its digits and '&' read differently once encoded for a query.
inline const QString kPassword = QStringLiteral("Tr0ub4dor&3xq");
inline const QString kAccounts = QStringLiteral(
    "[premium]\nalice=Tr0ub4dor&3xq,4102444800\n[trovians]\nbob=Tr0ub4dor&3xq,4711\n");

// Every form the password could take on the wire or in a text.
inline bool holds_password(const QString& text) {
  return text.contains(kPassword) || text.contains(url_encode(kPassword)) ||
         text.contains(QString::fromLatin1(QUrl::toPercentEncoding(kPassword)));
}

inline QString records_text(LocalService& service) {
  return QString::fromUtf8(QJsonDocument(service.requests()).toJson());
}

inline QList<QJsonObject> calls_of(LocalService& service, const QString& call) {
  QList<QJsonObject> out;
  for (const auto& v : service.requests())
    if (v.toObject().value("call").toString() == call) out << v.toObject();
  return out;
}

struct Certificates {
  TestCa ca;
  TestCa other_ca{"Some Other CA"};
  CertFiles good, other_issuer, other_host, expired, site_only;
};

class SecureService : public ProgramAtService {
 protected:
  SecureService() : ProgramAtService(kAccounts) {
    service.set_tls(certs().good.cert, certs().good.key);
  }

  static Certificates& certs() {
    static Certificates* made = [] {
      auto* c = new Certificates;
      const QStringList names = vx::test::local_service_names();
      c->good = c->ca.issue("good", names);
      c->other_issuer = c->other_ca.issue("other-issuer", names);
      c->other_host = c->ca.issue("other-host", {"other.example"});
      c->expired = c->ca.issue("expired", names, -1);
      c->site_only = c->ca.issue("site-only", {"127.0.0.1"});
      return c;
    }();
    return *made;
  }

  void configure() override {
    ASSERT_TRUE(certs().ca.valid());
    vx::test::point_program_at_tls(settings, service);
    settings.service.ca_file = certs().ca.ca_file();
    settings.general.history = true;
    settings.general.save_queue = false;
    settings.general.check_update = false;
    upload_server = "1";
  }

  void use_premium() {
    settings.account.premium = true;
    settings.account.username = "alice";
    settings.account.password = kPassword;
  }

  // Runs the premium check as the login button does; true when it ended.
  bool run_premium_check() {
    window->account_checks()->start(AccountKind::Premium);
    return wait_for([&] { return window->account_checks()->running() == 0; });
  }
};

}  // namespace secure
