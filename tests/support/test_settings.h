#pragma once
// Settings a test hands to the parts it builds, starting from the defaults
// (a first start without settings.ini). The builder names the set-ups many
// fixtures share; anything else is plain member assignment on the value.

#include <QString>

#include "settings/settings.h"
#include "support/local_service.h"

class SettingsBuilder {
 public:
  // The service hosts at the local service, over plain HTTP or its TLS port.
  SettingsBuilder& at(const vx::test::LocalService& service) {
    vx::test::point_program_at(s_, service);
    return *this;
  }
  SettingsBuilder& at_tls(const vx::test::LocalService& service) {
    vx::test::point_program_at_tls(s_, service);
    return *this;
  }
  // A premium or a Trovian account with its name and password.
  SettingsBuilder& premium(const QString& user, const QString& password) {
    s_.account.premium = true;
    return account(user, password);
  }
  SettingsBuilder& trovian(const QString& user, const QString& password) {
    s_.account.trovians = true;
    return account(user, password);
  }
  SettingsBuilder& save_queue(bool on) {
    s_.general.save_queue = on;
    return *this;
  }
  SettingsBuilder& history(bool on) {
    s_.general.history = on;
    return *this;
  }
  // No update check: a test's service answers with whatever version it has.
  SettingsBuilder& no_update_check() {
    s_.general.check_update = false;
    return *this;
  }
  Settings build() const { return s_; }

 private:
  SettingsBuilder& account(const QString& user, const QString& password) {
    s_.account.username = user;
    s_.account.password = password;
    return *this;
  }
  Settings s_;
};
