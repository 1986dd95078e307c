// vondrix-service: the local reference service.
//
// A small HTTP server that answers the calls the uploader makes to the
// hosting service, so that the end-to-end tests, the demo and the benchmarks
// can run against something real on a loopback address.
//
// Usage:
//   vondrix-service --listen 127.0.0.1:PORT --root DIR [--config FILE] [--control]
//
//   --listen   loopback address only (127.0.0.0/8, ::1 written as [::1]:PORT,
//              or localhost). PORT 0 picks a free port. Any other address is
//              refused with exit code 2.
//   --root     folder for uploaded files (created if missing).
//   --config   INI file, see below.
//   --control  enables the /_control/ endpoints used by tests.
//
// The first line on stdout is "listening on <address>:<port>". SIGTERM or
// SIGINT end the service cleanly with exit code 0. Usage and configuration
// errors exit with 2, a failed bind with 1.
//
// Configuration file (every key optional):
//
//   [service]
//   server=1                  upload server number given out by the info call
//   version=V1.3              newest program version given out by the info call
//   forbidden=*.exe;*.scr     refused file names: glob patterns, ';'-separated,
//                             matched without regard to case
//   update_file=/path/update.exe
//   update_secret_key=<128 hex digits: Ed25519 secret key, libsodium layout>
//   [premium]
//   alice=secret,1893456000   user=password,expiry (seconds since 1970)
//   [trovians]
//   bob=pw2,4711              user=password,numeric account id
//
// Lines starting with '#' or ';' are comments. Without a configuration file:
// server 1, version V1.2, no accounts, nothing refused, no update file.
//
// Routes:
//   GET  /cgi-bin/upload.cgi?intsysdata=1            "<server>,<version>"
//   POST /cgi-bin/upload.cgi                         multipart upload
//        reply "savedfiles=1\n<download link>\n<delete link>\n",
//        "forbiddenfiles=1\n" for a refused name, "loginerror=1\n" for bad
//        account fields; 400 for a malformed form, 413 for a body over the
//        limit.
//   GET  /d/<id>                 the stored bytes
//   GET  /d/<id>.html            a small page about the file
//   GET  /delete/<id>/<secret>   deletes the file (403 on a wrong secret)
//   GET  /cgi-bin/premium.cgi?accountid=&password=&ru=1
//   GET  /cgi-bin/trovianszone.cgi?username2id=&password=&ru=1
//   GET  /software/vondrixuploader/update.exe[.sig]
//   GET  /  and  /en/premium.html
//
// Control endpoints (only with --control):
//   POST /_control/fault?call=C&mode=M[&count=N][&after=K][&status=S]
//                        [&seconds=T][&rate=R]
//        C: info upload premium trovian update download delete page
//        M: drop    upload: close the connection once K bytes of file content
//                   have arrived; other calls: close it after K bytes of the
//                   reply (K=0: before any reply)
//           status  answer with HTTP status S (upload: after reading the body,
//                   nothing is kept)
//           empty   answer 200 with an empty body (upload: nothing is kept)
//           stall   read the request, answer nothing for T seconds (at most
//                   600, cut short by shutdown), then answer as usual
//           slow    read the upload body / send the reply at R bytes per second
//        The fault applies to the next N requests of that call (default 1).
//        Faults for one call queue up in the order they were added.
//   GET  /_control/requests  JSON array of recorded requests, newest last
//   POST /_control/reset     clears faults, the record and the password lockout

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxFileSize = 104857600;           // 100 MiB
constexpr uint64_t kMaxBody = kMaxFileSize + 1048576;  // plus 1 MiB form overhead
constexpr size_t kMaxFieldSize = 64 * 1024;
constexpr size_t kMaxRecords = 1000;
constexpr int kLockoutFailures = 5;
constexpr auto kLockoutWindow = std::chrono::hours(1);

// ---------------------------------------------------------------- config

struct Account {
  std::string password;
  std::string value;  // expiry (premium) or account id (trovians)
};

struct Config {
  std::string server = "1";
  std::string version = "V1.2";
  std::vector<std::string> forbidden;
  std::string update_file;
  std::optional<std::vector<unsigned char>> update_secret_key;
  std::map<std::string, Account> premium;
  std::map<std::string, Account> trovians;
};

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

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

// ---------------------------------------------------------------- state

std::atomic<bool> g_stopping{false};
std::mutex g_stop_mutex;
std::condition_variable g_stop_cv;

// Sleeps for d unless the service is shutting down; false when cut short.
bool sleep_unless_stopping(std::chrono::steady_clock::duration d) {
  std::unique_lock lock(g_stop_mutex);
  return !g_stop_cv.wait_for(lock, d, [] { return g_stopping.load(); });
}

enum class Mode { none, drop, status, empty, stall, slow };

struct Fault {
  Mode mode = Mode::none;
  uint64_t after = 0;
  int status = 500;
  int seconds = 0;
  uint64_t rate = 0;
  int count = 1;
};

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::drop:
      return "drop";
    case Mode::status:
      return "status";
    case Mode::empty:
      return "empty";
    case Mode::stall:
      return "stall";
    case Mode::slow:
      return "slow";
    case Mode::none:
      break;
  }
  return "";
}

struct StoredFile {
  std::string name;
  std::string secret;  // hex
  uint64_t size = 0;
  fs::path path;
};

struct Record {
  std::string call, method, path, query, host, remote;
  httplib::Headers headers;
  std::vector<std::string> fields;
  std::vector<std::pair<std::string, std::string>> values;
  bool has_file = false;
  std::string file_name, file_content_type, file_sha256;
  uint64_t file_size = 0;
  int status = 0;
  std::string fault;
  bool complete = true;
};

struct State {
  Config cfg;
  fs::path root;
  bool control = false;
  int port = 0;

  std::mutex mutex;
  std::map<std::string, std::deque<Fault>> faults;
  std::deque<Record> records;
  std::map<std::string, StoredFile> files;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> wrong_passwords;
};

State g;

Fault take_fault(const std::string& call) {
  std::lock_guard lock(g.mutex);
  auto it = g.faults.find(call);
  if (it == g.faults.end() || it->second.empty()) return {};
  Fault f = it->second.front();
  if (--it->second.front().count <= 0) it->second.pop_front();
  return f;
}

void push_record(Record r) {
  std::lock_guard lock(g.mutex);
  g.records.push_back(std::move(r));
  while (g.records.size() > kMaxRecords) g.records.pop_front();
}

Record start_record(const httplib::Request& req, const std::string& call, const Fault& f) {
  Record r;
  r.call = call;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.host = req.get_header_value("Host");
  r.remote = req.remote_addr;
  for (const auto& [k, v] : req.headers) {
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
      continue;
    r.headers.emplace(k, v);
  }
  r.fault = mode_name(f.mode);
  return r;
}

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), buf.data(), buf.size());
  hex.resize(bytes * 2);
  return hex;
}

std::string to_hex(const unsigned char* p, size_t n) {
  std::string hex(n * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), p, n);
  hex.resize(n * 2);
  return hex;
}

// ---------------------------------------------------------------- JSON

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80)
      n = 0;
    else if ((c >> 5) == 6)
      n = 1;
    else if ((c >> 4) == 14)
      n = 2;
    else if ((c >> 3) == 30)
      n = 3;
    else
      return false;
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

// Strings that are not valid UTF-8 (say a Latin-1 password) are written byte
// by byte as \u00XX, so the record stays valid JSON.
std::string json_str(const std::string& s) {
  const bool utf8 = valid_utf8(s);
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || (c >= 0x80 && !utf8) || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string records_json() {
  std::lock_guard lock(g.mutex);
  std::string out = "[";
  bool first = true;
  for (const auto& r : g.records) {
    if (!first) out += ",";
    first = false;
    out += "\n{\"call\":" + json_str(r.call) + ",\"method\":" + json_str(r.method) +
           ",\"path\":" + json_str(r.path) + ",\"query\":" + json_str(r.query) +
           ",\"host\":" + json_str(r.host) + ",\"remote\":" + json_str(r.remote) + ",\"headers\":{";
    // Repeated header names are joined with ", " as HTTP allows.
    std::map<std::string, std::string> joined;
    for (const auto& [k, v] : r.headers) {
      auto& slot = joined[k];
      slot = slot.empty() ? v : slot + ", " + v;
    }
    bool f2 = true;
    for (const auto& [k, v] : joined) {
      if (!f2) out += ',';
      out += json_str(k);
      out += ':';
      out += json_str(v);
      f2 = false;
    }
    out += "},\"fields\":[";
    for (size_t i = 0; i < r.fields.size(); ++i) {
      if (i) out += ',';
      out += json_str(r.fields[i]);
    }
    out += "],\"values\":{";
    for (size_t i = 0; i < r.values.size(); ++i) {
      if (i) out += ',';
      out += json_str(r.values[i].first);
      out += ':';
      out += json_str(r.values[i].second);
    }
    out += "}";
    if (r.has_file) {
      out += ",\"file_name\":" + json_str(r.file_name) +
             ",\"file_content_type\":" + json_str(r.file_content_type) +
             ",\"file_size\":" + std::to_string(r.file_size) +
             ",\"file_sha256\":" + json_str(r.file_sha256);
    }
    out += ",\"status\":" + std::to_string(r.status) + ",\"fault\":" + json_str(r.fault) +
           ",\"complete\":" + (r.complete ? "true" : "false") + "}";
  }
  return out + "\n]\n";
}

// ---------------------------------------------------------------- sockets

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

std::string addr_of(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
  return buf;
}

struct Peer {
  std::string remote_addr;
  int remote_port = -1;
  int local_port = -1;
};

Peer peer_of(const httplib::Request& req) {
  return {req.remote_addr, req.remote_port, req.local_port};
}

// The HTTP library does not hand its socket to handlers, so the connection is
// found among our own descriptors by its two endpoints and shut down: the
// client sees a real close (FIN, then RST for anything it still sends).
void close_connection(const Peer& p) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(e.path().filename().c_str());
    sockaddr_storage peer{}, local{};
    socklen_t pl = sizeof peer, ll = sizeof local;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (port_of(peer) != p.remote_port || port_of(local) != p.local_port ||
        addr_of(peer) != p.remote_addr)
      continue;
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
}

// ---------------------------------------------------------------- replies

struct Body {
  std::string data;
  int fd = -1;  // when >= 0 the body is read from this file
  uint64_t size = 0;
  ~Body() {
    if (fd >= 0) ::close(fd);
  }
};

// Sets the reply body, honouring the slow and drop faults. Files are sent in
// pieces straight from disk.
void send_body(const httplib::Request& req, httplib::Response& res, const Fault& f,
               std::shared_ptr<Body> body, const std::string& content_type) {
  const bool slow = f.mode == Mode::slow && f.rate > 0;
  const bool drop = f.mode == Mode::drop;
  if (drop && f.after == 0) {
    close_connection(peer_of(req));
    return;
  }
  if (!slow && !drop && body->fd < 0) {
    res.set_content(body->data, content_type);
    return;
  }
  const uint64_t limit = drop ? std::min<uint64_t>(f.after, body->size) : body->size;
  const Peer peer = peer_of(req);
  const uint64_t rate = f.rate;
  res.set_content_provider(
      body->size, content_type,
      [body, slow, drop, limit, peer, rate](size_t offset, size_t length, httplib::DataSink& sink) {
        if (g_stopping) return false;
        if (drop && offset >= limit) {
          close_connection(peer);
          return false;
        }
        size_t n = std::min<size_t>(length, 64 * 1024);
        if (drop) n = std::min<size_t>(n, limit - offset);
        if (slow) n = std::min<size_t>(n, std::max<uint64_t>(1, rate / 10));
        std::string chunk;
        if (body->fd >= 0) {
          chunk.resize(n);
          const ssize_t got = ::pread(body->fd, chunk.data(), n, static_cast<off_t>(offset));
          if (got <= 0) return false;
          chunk.resize(static_cast<size_t>(got));
        } else {
          chunk = body->data.substr(offset, n);
        }
        if (!sink.write(chunk.data(), chunk.size())) return false;
        if (slow) {
          const auto us = static_cast<int64_t>(chunk.size()) * 1000000 / static_cast<int64_t>(rate);
          if (!sleep_unless_stopping(std::chrono::microseconds(us))) return false;
        }
        return true;
      });
}

// Common ending of every call: applies status/empty/stall/drop/slow faults
// and records the request.
void answer(const httplib::Request& req, httplib::Response& res, const Fault& f, Record rec,
            int status, std::shared_ptr<Body> body, const std::string& content_type) {
  if (f.mode == Mode::stall) {
    rec.status = status;
    push_record(rec);
    sleep_unless_stopping(std::chrono::seconds(std::clamp(f.seconds, 0, 600)));
  }
  if (f.mode == Mode::status) {
    status = f.status;
    body = std::make_shared<Body>();
    body->data = "error " + std::to_string(f.status) + "\n";
    body->size = body->data.size();
  } else if (f.mode == Mode::empty) {
    status = 200;
    body = std::make_shared<Body>();
  }
  res.status = status;
  if (f.mode != Mode::stall) {
    rec.status = status;
    if (f.mode == Mode::drop) rec.complete = false;
    push_record(std::move(rec));
  }
  send_body(req, res, f, std::move(body), content_type);
}

std::shared_ptr<Body> text(std::string s) {
  auto b = std::make_shared<Body>();
  b->data = std::move(s);
  b->size = b->data.size();
  return b;
}

std::string html_page(const std::string& title, const std::string& content) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body><h1>" + title + "</h1>\n" + content + "\n</body></html>\n";
}

std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const char* kText = "text/plain; charset=utf-8";
const char* kHtml = "text/html; charset=utf-8";

std::string base_url() { return "http://127.0.0.1:" + std::to_string(g.port); }

// ---------------------------------------------------------------- calls

void handle_info(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("info");
  Record rec = start_record(req, "info", f);
  if (req.get_param_value("intsysdata") != "1") {
    answer(req, res, f, std::move(rec), 404, text("not found\n"), kText);
    return;
  }
  answer(req, res, f, std::move(rec), 200, text(g.cfg.server + "," + g.cfg.version), kText);
}

struct Upload {
  std::string part;  // name of the part being read
  bool part_is_file = false;
  bool file_seen = false;
  bool forbidden = false;
  int fd = -1;
  fs::path tmp;
  crypto_hash_sha256_state sha{};
  uint64_t body_bytes = 0;
  bool too_large = false;
  bool field_too_large = false;
  bool duplicate_file = false;
  bool dropped = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tmp.empty()) {
      std::error_code ec;
      fs::remove(tmp, ec);
      tmp.clear();
    }
  }
  ~Upload() { discard(); }
};

bool forbidden_name(const std::string& name) {
  for (const auto& p : g.cfg.forbidden)
    if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

std::string value_of(const Record& r, const std::string& name) {
  for (const auto& [k, v] : r.values)
    if (k == name) return v;
  return {};
}

bool has_field(const Record& r, const std::string& name) {
  return std::find(r.fields.begin(), r.fields.end(), name) != r.fields.end();
}

void handle_upload(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
  const Fault f = take_fault("upload");
  Record rec = start_record(req, "upload", f);
  if (!req.is_multipart_form_data()) {
    rec.complete = false;
    answer(req, res, {}, std::move(rec), 400, text("expected multipart/form-data\n"), kText);
    res.set_header("Connection", "close");
    return;
  }
  Upload up;
  const bool ok = reader(
      [&](const httplib::MultipartFormData& part) {
        up.part = part.name;
        up.part_is_file = part.name == "filecontent";
        rec.fields.push_back(part.name);
        if (!up.part_is_file) {
          if (part.filename.empty()) rec.values.emplace_back(part.name, std::string());
          return true;
        }
        if (up.file_seen) {
          up.duplicate_file = true;
          return false;
        }
        up.file_seen = true;
        rec.has_file = true;
        rec.file_name = part.filename;
        rec.file_content_type = part.content_type;
        crypto_hash_sha256_init(&up.sha);
        up.forbidden = forbidden_name(part.filename);
        if (up.forbidden) return true;
        up.tmp = g.root / "incoming" / (random_hex(8) + ".part");
        up.fd = ::open(up.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return up.fd >= 0;
      },
      [&](const char* data, size_t n) {
        if (g_stopping) return false;
        up.body_bytes += n;
        if (up.body_bytes > kMaxBody) {
          up.too_large = true;
          return false;
        }
        if (!up.part_is_file) {
          // Values of file parts other than filecontent are not kept.
          if (rec.values.empty() || rec.values.back().first != up.part) return true;
          auto& v = rec.values.back().second;
          if (v.size() + n > kMaxFieldSize) {
            up.field_too_large = true;
            return false;
          }
          v.append(data, n);
          return true;
        }
        crypto_hash_sha256_update(&up.sha, reinterpret_cast<const unsigned char*>(data), n);
        rec.file_size += n;
        if (up.fd >= 0) {
          size_t done = 0;
          while (done < n) {
            const ssize_t w = ::write(up.fd, data + done, n - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
          }
        }
        if (f.mode == Mode::drop && rec.file_size >= f.after) {
          up.dropped = true;
          close_connection(peer_of(req));
          return false;
        }
        if (f.mode == Mode::slow && f.rate > 0) {
          // Hold back until the bytes so far fit the rate.
          const auto due = up.started + std::chrono::microseconds(
                                            static_cast<int64_t>(up.body_bytes * 1000000 / f.rate));
          const auto now = std::chrono::steady_clock::now();
          if (due > now && !sleep_unless_stopping(due - now)) return false;
        }
        return true;
      });

  if (rec.has_file) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&up.sha, digest);
    rec.file_sha256 = to_hex(digest, sizeof digest);
  }
  // Values of secret fields are recorded as sent: tests check them.
  if (!ok || up.too_large || up.field_too_large) {
    up.discard();
    rec.complete = false;
    rec.fault = mode_name(f.mode);
    const int status = up.too_large ? 413 : 400;
    rec.status = up.dropped ? 0 : status;
    push_record(std::move(rec));
    res.status = status;
    res.set_content(up.too_large ? "body too large\n" : "bad request\n", kText);
    res.set_header("Connection", "close");
    return;
  }
  if (up.fd >= 0) {
    ::close(up.fd);
    up.fd = -1;
  }
  if (value_of(rec, "toolmode2") != "1" || !rec.has_file) {
    up.discard();
    rec.complete = false;
    answer(req, res, {}, std::move(rec), 400, text("toolmode2=1 and filecontent required\n"),
           kText);
    return;
  }
  if (f.mode == Mode::status || f.mode == Mode::empty) up.discard();

  std::string reply;
  if (up.forbidden) {
    reply = "forbiddenfiles=1\n";
  } else if (rec.file_size > kMaxFileSize) {
    up.discard();
    reply = "toolarge=1\n";
  } else {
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
    if (!login_ok) {
      up.discard();
      reply = "loginerror=1\n";
    } else if (!up.tmp.empty()) {
      const std::string id = random_hex(8);
      const std::string secret = random_hex(32);
      const fs::path dest = g.root / "files" / id;
      std::error_code ec;
      fs::rename(up.tmp, dest, ec);
      if (ec) {
        up.discard();
        answer(req, res, f, std::move(rec), 500, text("cannot store the file\n"), kText);
        return;
      }
      up.tmp.clear();
      {
        std::lock_guard lock(g.mutex);
        g.files[id] = StoredFile{rec.file_name, secret, rec.file_size, dest};
      }
      reply = "savedfiles=1\n" + base_url() + "/d/" + id + ".html\n" + base_url() + "/delete/" +
              id + "/" + secret + "\n";
    }
  }
  answer(req, res, f, std::move(rec), 200, text(reply), kText);
}

void handle_download(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("download");
  Record rec = start_record(req, "download", f);
  const std::string id = req.matches[1];
  const bool page = req.matches[2].length() > 0;
  StoredFile file;
  {
    std::lock_guard lock(g.mutex);
    const auto it = g.files.find(id);
    if (it != g.files.end()) file = it->second;
  }
  if (file.path.empty()) {
    answer(req, res, f, std::move(rec), 404, text(html_page("File not found", "")), kHtml);
    return;
  }
  if (page) {
    answer(req, res, f, std::move(rec), 200,
           text(html_page("Download",
                          "<p>" + html_escape(file.name) + " (" + std::to_string(file.size) +
                              " bytes)</p>\n<p><a href=\"/d/" + id + "\">Download</a></p>")),
           kHtml);
    return;
  }
  auto body = std::make_shared<Body>();
  body->fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (body->fd < 0) {
    answer(req, res, f, std::move(rec), 404, text(html_page("File not found", "")), kHtml);
    return;
  }
  body->size = file.size;
  std::string quoted;
  for (char c : file.name)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) quoted += c;
  res.set_header("Content-Disposition", "attachment; filename=\"" + quoted + "\"");
  answer(req, res, f, std::move(rec), 200, body, "application/octet-stream");
}

void handle_delete(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("delete");
  Record rec = start_record(req, "delete", f);
  const std::string id = req.matches[1];
  const std::string secret = req.matches[2];
  int status = 404;
  fs::path path;
  {
    std::lock_guard lock(g.mutex);
    const auto it = g.files.find(id);
    if (it != g.files.end()) {
      status = 403;
      if (secret.size() == it->second.secret.size() &&
          sodium_memcmp(secret.data(), it->second.secret.data(), secret.size()) == 0) {
        status = 200;
        path = it->second.path;
        g.files.erase(it);
      }
    }
  }
  if (!path.empty()) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  const char* title = status == 200   ? "File deleted"
                      : status == 403 ? "Wrong delete link"
                                      : "File not found";
  answer(req, res, f, std::move(rec), status, text(html_page(title, "")), kHtml);
}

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

void handle_update(const httplib::Request& req, httplib::Response& res, bool signature) {
  const Fault f = take_fault("update");
  Record rec = start_record(req, "update", f);
  const auto not_found = [&] {
    answer(req, res, f, std::move(rec), 404, text("not found\n"), kText);
  };
  if (g.cfg.update_file.empty()) return not_found();
  auto body = std::make_shared<Body>();
  body->fd = ::open(g.cfg.update_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (body->fd < 0) return not_found();
  std::error_code ec;
  body->size = fs::file_size(g.cfg.update_file, ec);
  if (ec) return not_found();
  if (!signature) {
    answer(req, res, f, std::move(rec), 200, body, "application/octet-stream");
    return;
  }
  if (!g.cfg.update_secret_key) return not_found();
  // Ed25519 signs the whole message, so the (small) update file is read here.
  std::string data(body->size, '\0');
  if (::pread(body->fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
    return not_found();
  auto sig = std::make_shared<Body>();
  sig->data.resize(crypto_sign_BYTES);
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig->data.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       g.cfg.update_secret_key->data());
  sig->size = sig->data.size();
  answer(req, res, f, std::move(rec), 200, sig, "application/octet-stream");
}

void handle_page(const httplib::Request& req, httplib::Response& res, const std::string& html) {
  const Fault f = take_fault("page");
  Record rec = start_record(req, "page", f);
  answer(req, res, f, std::move(rec), 200, text(html), kHtml);
}

// ---------------------------------------------------------------- control

const std::vector<std::string> kCalls = {"info",   "upload",   "premium", "trovian",
                                         "update", "download", "delete",  "page"};

bool parse_number(const std::string& s, uint64_t& out) {
  if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoull(s);
  return true;
}

void handle_fault(const httplib::Request& req, httplib::Response& res) {
  const auto fail = [&](const std::string& why) {
    res.status = 400;
    res.set_content(why + "\n", kText);
  };
  const std::string call = req.get_param_value("call");
  if (std::find(kCalls.begin(), kCalls.end(), call) == kCalls.end())
    return fail("unknown call '" + call + "'");
  const std::string mode = req.get_param_value("mode");
  Fault f;
  const auto num = [&](const char* key, uint64_t dflt, uint64_t& out) {
    if (!req.has_param(key)) {
      out = dflt;
      return true;
    }
    return parse_number(req.get_param_value(key), out);
  };
  uint64_t v = 0;
  if (!num("count", 1, v) || v < 1) return fail("bad count");
  f.count = static_cast<int>(std::min<uint64_t>(v, 1000000));
  if (mode == "drop") {
    f.mode = Mode::drop;
    if (!num("after", 0, f.after)) return fail("bad after");
  } else if (mode == "status") {
    f.mode = Mode::status;
    if (!num("status", 500, v) || v < 100 || v > 599) return fail("bad status");
    f.status = static_cast<int>(v);
  } else if (mode == "empty") {
    f.mode = Mode::empty;
  } else if (mode == "stall") {
    f.mode = Mode::stall;
    if (!num("seconds", 10, v) || v > 600) return fail("bad seconds (0..600)");
    f.seconds = static_cast<int>(v);
  } else if (mode == "slow") {
    f.mode = Mode::slow;
    if (!num("rate", 0, f.rate) || f.rate == 0) return fail("slow needs rate=BYTES_PER_SECOND");
  } else {
    return fail("unknown mode '" + mode + "'");
  }
  {
    std::lock_guard lock(g.mutex);
    g.faults[call].push_back(f);
  }
  res.set_content("ok\n", kText);
}

void handle_reset(const httplib::Request&, httplib::Response& res) {
  std::lock_guard lock(g.mutex);
  g.faults.clear();
  g.records.clear();
  g.wrong_passwords.clear();
  res.set_content("ok\n", kText);
}

// ---------------------------------------------------------------- main

int usage(const std::string& why) {
  std::cerr << "vondrix-service: " << why << "\n"
            << "usage: vondrix-service --listen 127.0.0.1:PORT --root DIR [--config FILE] "
               "[--control]\n";
  return 2;
}

// Accepts 127.0.0.0/8, ::1 (as [::1]) and localhost; gives the address to bind.
bool parse_listen(const std::string& text, std::string& host, int& port, std::string& error) {
  std::string h, p;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "bad --listen address " + text;
      return false;
    }
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
      error = "--listen needs HOST:PORT";
      return false;
    }
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  uint64_t n = 0;
  if (!parse_number(p, n) || n > 65535) {
    error = "bad port in --listen " + text;
    return false;
  }
  port = static_cast<int>(n);
  in_addr a4{};
  in6_addr a6{};
  if (h == "localhost") {
    host = "127.0.0.1";
  } else if (inet_pton(AF_INET, h.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127) {
    host = h;
  } else if (inet_pton(AF_INET6, h.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6)) {
    host = "::1";
  } else {
    error = "refusing to listen on " + h +
            ": only loopback addresses (127.0.0.0/8, [::1], "
            "localhost) are allowed";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen_arg, root, config_path;
  bool control = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--listen") {
      if (!value(listen_arg)) return usage("--listen needs a value");
    } else if (a == "--root") {
      if (!value(root)) return usage("--root needs a value");
    } else if (a == "--config") {
      if (!value(config_path)) return usage("--config needs a value");
    } else if (a == "--control") {
      control = true;
    } else if (a == "--help" || a == "-h") {
      usage("local reference service");
      return 0;
    } else {
      return usage("unknown argument " + a);
    }
  }
  if (listen_arg.empty()) return usage("--listen is required");
  if (root.empty()) return usage("--root is required");
  std::string host, error;
  int port = 0;
  if (!parse_listen(listen_arg, host, port, error)) return usage(error);
  if (sodium_init() < 0) {
    std::cerr << "vondrix-service: libsodium failed to start\n";
    return 1;
  }
  if (!config_path.empty() && !load_config(config_path, g.cfg, error)) return usage(error);

  g.root = root;
  g.control = control;
  std::error_code ec;
  fs::create_directories(g.root / "files", ec);
  fs::create_directories(g.root / "incoming", ec);
  if (ec) {
    std::cerr << "vondrix-service: cannot create " << root << ": " << ec.message() << "\n";
    return 2;
  }

  // Signals are taken by one thread with sigwait; every other thread,
  // including the server's workers, inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server svr;
  svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
  svr.set_payload_max_length(kMaxBody);
  svr.set_read_timeout(10, 0);
  svr.set_write_timeout(10, 0);
  svr.set_keep_alive_timeout(5);

  // A body announced too large is refused before it is read.
  const auto too_large = [](const httplib::Request& req) {
    return req.has_header("Content-Length") &&
           req.get_header_value<uint64_t>("Content-Length") > kMaxBody;
  };
  svr.set_expect_100_continue_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!too_large(req)) return 100;
    res.status = 413;
    res.set_content("body too large\n", kText);
    return 413;
  });
  svr.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!too_large(req)) return httplib::Server::HandlerResponse::Unhandled;
    Record rec = start_record(req, req.path == "/cgi-bin/upload.cgi" ? "upload" : "other", {});
    rec.status = 413;
    rec.complete = false;
    push_record(std::move(rec));
    res.status = 413;
    res.set_content("body too large\n", kText);
    return httplib::Server::HandlerResponse::Handled;
  });
  svr.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error\n", kText);
      });

  svr.Get("/cgi-bin/upload.cgi", handle_info);
  svr.Post("/cgi-bin/upload.cgi",
           [](const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) { handle_upload(req, res, reader); });
  svr.Get(R"(/d/([0-9a-f]+)(\.[hH][tT][mM][lL])?)", handle_download);
  svr.Get(R"(/delete/([0-9a-f]+)/([0-9A-Za-z]*))", handle_delete);
  svr.Get("/cgi-bin/premium.cgi", handle_premium);
  svr.Get("/cgi-bin/trovianszone.cgi", handle_trovian);
  svr.Get(
      "/software/vondrixuploader/update.exe",
      [](const httplib::Request& req, httplib::Response& res) { handle_update(req, res, false); });
  svr.Get(
      "/software/vondrixuploader/update.exe.sig",
      [](const httplib::Request& req, httplib::Response& res) { handle_update(req, res, true); });
  svr.Get("/", [](const httplib::Request& req, httplib::Response& res) {
    handle_page(req, res,
                html_page("Vondrix",
                          "<p>One-click file hosting.</p>\n"
                          "<p><a href=\"/en/premium.html\">Premium</a></p>"));
  });
  svr.Get("/en/premium.html", [](const httplib::Request& req, httplib::Response& res) {
    handle_page(req, res, html_page("Premium", "<p>Premium accounts upload without waiting.</p>"));
  });
  if (control) {
    svr.Post("/_control/fault", handle_fault);
    svr.Post("/_control/reset", handle_reset);
    svr.Get("/_control/requests", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(records_json(), "application/json");
    });
  }

  if (port == 0) {
    port = svr.bind_to_any_port(host);
    if (port <= 0) {
      std::cerr << "vondrix-service: cannot bind " << host << "\n";
      return 1;
    }
  } else if (!svr.bind_to_port(host, port)) {
    std::cerr << "vondrix-service: cannot bind " << host << ":" << port << "\n";
    return 1;
  }
  g.port = port;
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("listening on %s:%d\n", shown.c_str(), port);
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    {
      std::lock_guard lock(g_stop_mutex);
      g_stopping = true;
    }
    g_stop_cv.notify_all();
    svr.stop();
  });
  const bool listened = svr.listen_after_bind();
  if (!g_stopping) kill(getpid(), SIGTERM);  // wakes the waiter if listening failed
  waiter.join();

  // Uploads cut short by the shutdown leave nothing behind.
  for (const auto& e : fs::directory_iterator(g.root / "incoming", ec)) fs::remove(e.path(), ec);
  return listened || g_stopping ? 0 : 1;
}
