// Accounts: the premium and Trovian checks, with the lockout after repeated
// wrong passwords, and the account fields of an upload.
#include "service.h"

namespace refservice {

namespace {

// The service reads the client's texts as Latin-1, its configuration as
// UTF-8. A value that is valid UTF-8 is taken as it is (a client may send a
// text beyond Latin-1 that way); any other is read as Latin-1.
std::string client_text(const std::string& s) {
  size_t i = 0;
  bool utf8 = true;
  while (i < s.size() && utf8) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || (n > 1 && c < 0xC2) || i + n > s.size()) utf8 = false;
    for (size_t k = 1; utf8 && k < n; ++k)
      utf8 = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    i += n;
  }
  if (utf8) return s;
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

void handle_premium(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("premium");
  Record rec = start_record(req, "premium", f);
  const std::string user = client_text(req.get_param_value("accountid"));
  const std::string password = client_text(req.get_param_value("password"));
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
  const auto it = g.cfg.trovians.find(client_text(req.get_param_value("username2id")));
  std::string reply;
  if (it == g.cfg.trovians.end())
    reply = "NOTFOUND";
  else if (it->second.password != client_text(req.get_param_value("password")))
    reply = "WRONGPW";
  else
    reply = "OK=" + it->first + "\r\nID=" + it->second.value + "\r\n";
  answer(req, res, f, std::move(rec), 200, text(reply), kText);
}

bool upload_login_ok(const Record& rec) {
  bool login_ok = true;
  if (has_field(rec, "login")) {
    const auto it = g.cfg.premium.find(client_text(value_of(rec, "login")));
    login_ok = it != g.cfg.premium.end() && has_field(rec, "password") &&
               it->second.password == client_text(value_of(rec, "password"));
  } else if (has_field(rec, "freeaccountid")) {
    login_ok = false;
    const std::string id = value_of(rec, "freeaccountid");
    for (const auto& [user, acc] : g.cfg.trovians)
      if (acc.value == id && has_field(rec, "password") &&
          acc.password == client_text(value_of(rec, "password")))
        login_ok = true;
  }
  return login_ok;
}

}  // namespace refservice
