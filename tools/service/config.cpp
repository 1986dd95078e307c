// The service's configuration file.
//
// Configuration file (every key optional):
//
//   [service]
//   server=1                  upload server number given out by the info call
//   version=V1.3              newest program version given out by the info call
//   forbidden=*.exe;*.scr     refused file names: glob patterns, ';'-separated,
//                             matched without regard to case
//   update_file=/path/update.exe
//   update_secret_key=<128 hex digits: Ed25519 secret key, libsodium layout>;
//                             update.exe.sig is the file's Ed25519ph signature
//   [premium]
//   alice=secret,1893456000   user=password,expiry (seconds since 1970)
//   [trovians]
//   bob=pw2,4711              user=password,numeric account id
//
// Lines starting with '#' or ';' are comments. Without a configuration file:
// server 1, version V1.2, no accounts, nothing refused, no update file.
#include <sodium.h>

#include <fstream>

#include "service.h"

namespace refservice {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool load_config(const std::string& path, Config& cfg, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  std::string section, line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const std::string where = path + ":" + std::to_string(line_no) + ": ";
    if (t.front() == '[') {
      if (t.back() != ']') {
        error = where + "bad section line";
        return false;
      }
      section = trim(t.substr(1, t.size() - 2));
      if (section != "service" && section != "premium" && section != "trovians") {
        error = where + "unknown section [" + section + "]";
        return false;
      }
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos || section.empty()) {
      error = where + "expected key=value inside a section";
      return false;
    }
    const std::string key = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    if (section == "service") {
      if (key == "server") {
        cfg.server = value;
      } else if (key == "version") {
        cfg.version = value;
      } else if (key == "forbidden") {
        cfg.forbidden.clear();
        for (const auto& p : split(value, ';'))
          if (!trim(p).empty()) cfg.forbidden.push_back(trim(p));
      } else if (key == "update_file") {
        cfg.update_file = value;
      } else if (key == "update_secret_key") {
        std::vector<unsigned char> sk(crypto_sign_SECRETKEYBYTES);
        size_t len = 0;
        if (value.size() != 2 * crypto_sign_SECRETKEYBYTES ||
            sodium_hex2bin(sk.data(), sk.size(), value.data(), value.size(), nullptr, &len,
                           nullptr) != 0 ||
            len != sk.size()) {
          error = where + "update_secret_key must be 128 hex digits";
          return false;
        }
        cfg.update_secret_key = std::move(sk);
      } else {
        error = where + "unknown key " + key;
        return false;
      }
    } else {
      const auto comma = value.rfind(',');
      if (comma == std::string::npos || key.empty()) {
        error = where + "expected user=password,number";
        return false;
      }
      Account a{value.substr(0, comma), trim(value.substr(comma + 1))};
      if (a.value.empty() || a.value.find_first_not_of("0123456789") != std::string::npos) {
        error = where + "the part after the last comma must be a number";
        return false;
      }
      (section == "premium" ? cfg.premium : cfg.trovians)[key] = std::move(a);
    }
  }
  return true;
}

}  // namespace refservice
