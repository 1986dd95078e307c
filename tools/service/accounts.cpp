// Accounts: the premium and Trovian checks, with the lockout after repeated
// wrong passwords, and the account fields of an upload.
#include "service.h"

namespace refservice {

void handle_premium(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("premium");
  Record rec = start_record(req, "premium", f);
  const std::string user = req.get_param_value("accountid");
  const std::string password = req.get_param_value("password");
  const auto now = std::chrono::steady_clock::now();
  bool locked = false;
  std::string reply;
  {
    std::lock_guard lock(g.mutex);
    auto& wrong = g.wrong_passwords[req.remote_addr];
    while (!wrong.empty() && now - wrong.front() > kLockoutWindow) wrong.pop_front();
    locked = static_cast<int>(wrong.size()) >= kLockoutFailures;
    if (!locked) {
      const auto it = g.cfg.premium.find(user);
      if (it == g.cfg.premium.end()) {
        reply = "ERROR=Account not found.\n";
      } else if (it->second.password != password) {
        wrong.push_back(now);
        reply = "ERROR=Wrong password.\n";
      } else {
        reply = it->second.value + "\n";
      }
    }
  }
  if (locked) {
    // Sent as Latin-1 bytes, 0xF6 for the o umlaut.
    answer(req, res, f, std::move(rec), 200,
           text("Zu viele falsche Passw\xF6rter von deiner IP-Adresse! Bitte in einer Stunde "
                "nochmal versuchen."),
           "text/plain; charset=ISO-8859-1");
    return;
  }
  answer(req, res, f, std::move(rec), 200, text(reply), kText);
}

void handle_trovian(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("trovian");
  Record rec = start_record(req, "trovian", f);
  const auto it = g.cfg.trovians.find(req.get_param_value("username2id"));
  std::string reply;
  if (it == g.cfg.trovians.end())
    reply = "NOTFOUND";
  else if (it->second.password != req.get_param_value("password"))
    reply = "WRONGPW";
  else
    reply = "OK=" + it->first + "\r\nID=" + it->second.value + "\r\n";
  answer(req, res, f, std::move(rec), 200, text(reply), kText);
}

bool upload_login_ok(const Record& rec) {
  bool login_ok = true;
  if (has_field(rec, "login")) {
    const auto it = g.cfg.premium.find(value_of(rec, "login"));
    login_ok = it != g.cfg.premium.end() && has_field(rec, "password") &&
               it->second.password == value_of(rec, "password");
  } else if (has_field(rec, "freeaccountid")) {
    login_ok = false;
    const std::string id = value_of(rec, "freeaccountid");
    for (const auto& [user, acc] : g.cfg.trovians)
      if (acc.value == id && has_field(rec, "password") &&
          acc.password == value_of(rec, "password"))
        login_ok = true;
  }
  return login_ok;
}

}  // namespace refservice
