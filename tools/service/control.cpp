// The fault control: test endpoints that make the next calls fail in a
// chosen way, and the record of every request.
//
// Control endpoints (only with --control):
//   POST /_control/fault?call=C&mode=M[&count=N][&after=K][&status=S][&retry_after=V]
//                        [&seconds=T][&rate=R]
//        C: info upload premium trovian update download delete page
//        M: drop    upload: close the connection once K bytes of file content
//                   have arrived; other calls: close it after K bytes of the
//                   reply (K=0: before any reply)
//           status  answer with HTTP status S (upload: after reading the body,
//                   nothing is kept); with retry_after=V the reply carries
//                   the header "Retry-After: V" (seconds, an HTTP date or
//                   anything else a test wants the client to read)
//           empty   answer 200 with an empty body (upload: nothing is kept)
//           stall   read the request, answer nothing for T seconds (at most
//                   600, cut short by shutdown), then answer as usual;
//                   upload with after=K: stop reading once K bytes of file
//                   content have arrived, for T seconds, then close the
//                   connection (nothing is kept)
//           slow    read the upload body / send the reply at R bytes per second
//           redirect  answer with status S (default 302) and a Location of
//                   the same path and query on the other listener (TLS to
//                   plain HTTP, plain to TLS)
//        The fault applies to the next N requests of that call (default 1),
//        after K more of them have passed untouched with skip=K (default 0).
//        Faults for one call queue up in the order they were added.
//   GET  /_control/requests  JSON array of recorded requests, newest last;
//        an upload carries "reads": [[ms, bytes], ...], the body bytes read
//        by each moment of the steady clock (CLOCK_MONOTONIC, milliseconds),
//        about every 10 ms and once at the end; every request carries
//        started_ms / ended_ms, the wall-clock milliseconds when the handler
//        began and when the request was recorded
//   POST /_control/reset     clears faults, the record and the password lockout,
//                            and names the configured upload server again
//   POST /_control/server?number=S[&count_up=1]
//        the server-information call names upload server S from now on;
//        with count_up=1 (S a number) each answer that names a server
//        names the next number after it (S, S+1, ...); an info record
//        carries "server", the server its answer named
#include <algorithm>
#include <cstdio>

#include "service.h"

namespace refservice {

namespace {

const std::vector<std::string> kCalls = {"info",   "upload",   "premium", "trovian",
                                         "update", "download", "delete",  "page"};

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

}  // namespace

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
    case Mode::redirect:
      return "redirect";
    case Mode::none:
      break;
  }
  return "";
}

Fault take_fault(const std::string& call) {
  std::lock_guard lock(g.mutex);
  auto it = g.faults.find(call);
  if (it == g.faults.end() || it->second.empty()) return {};
  if (it->second.front().skip > 0) {
    --it->second.front().skip;
    return {};
  }
  Fault f = it->second.front();
  if (--it->second.front().count <= 0) it->second.pop_front();
  return f;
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
    if (!r.reads.empty()) {
      out += ",\"reads\":[";
      for (size_t i = 0; i < r.reads.size(); ++i) {
        out += i ? ",[" : "[";
        out += std::to_string(r.reads[i].first);
        out += ',';
        out += std::to_string(r.reads[i].second);
        out += ']';
      }
      out += "]";
    }
    out += ",\"status\":" + std::to_string(r.status) + ",\"fault\":" + json_str(r.fault) +
           ",\"complete\":" + (r.complete ? "true" : "false") +
           ",\"tls\":" + (r.tls ? "true" : "false") +
           (r.server.empty() ? std::string() : ",\"server\":" + json_str(r.server)) +
           ",\"started_ms\":" + std::to_string(r.started_ms) +
           ",\"ended_ms\":" + std::to_string(r.ended_ms) + "}";
  }
  return out + "\n]\n";
}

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
  if (!num("skip", 0, f.skip)) return fail("bad skip");
  if (mode == "drop") {
    f.mode = Mode::drop;
    if (!num("after", 0, f.after)) return fail("bad after");
  } else if (mode == "status") {
    f.mode = Mode::status;
    if (!num("status", 500, v) || v < 100 || v > 599) return fail("bad status");
    f.status = static_cast<int>(v);
    f.retry_after = req.get_param_value("retry_after");
    if (f.retry_after.find_first_of("\r\n") != std::string::npos) return fail("bad retry_after");
  } else if (mode == "empty") {
    f.mode = Mode::empty;
  } else if (mode == "stall") {
    f.mode = Mode::stall;
    if (!num("seconds", 10, v) || v > 600) return fail("bad seconds (0..600)");
    f.seconds = static_cast<int>(v);
    if (req.has_param("after")) {
      if (call != "upload") return fail("stall takes after= for upload only");
      if (!num("after", 0, f.after)) return fail("bad after");
      f.hold_body = true;
    }
  } else if (mode == "redirect") {
    f.mode = Mode::redirect;
    if (!num("status", 302, v) || v < 300 || v > 399) return fail("bad status (300..399)");
    f.status = static_cast<int>(v);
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

void handle_server(const httplib::Request& req, httplib::Response& res) {
  const std::string number = req.get_param_value("number");
  const bool count_up = req.get_param_value("count_up") == "1";
  uint64_t n = 0;
  const bool valid =
      !number.empty() && number.size() <= 32 &&
      number.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-") ==
          std::string::npos &&
      (!count_up || parse_number(number, n));
  if (!valid) {
    res.status = 400;
    res.set_content("bad number\n", kText);
    return;
  }
  {
    std::lock_guard lock(g.mutex);
    if (!g.configured_server) g.configured_server = g.cfg.server;
    g.cfg.server = number;
    g.server_counts_up = count_up;
  }
  res.set_content("ok\n", kText);
}

void handle_reset(const httplib::Request&, httplib::Response& res) {
  std::lock_guard lock(g.mutex);
  g.faults.clear();
  g.records.clear();
  g.wrong_passwords.clear();
  if (g.configured_server) g.cfg.server = *std::exchange(g.configured_server, std::nullopt);
  g.server_counts_up = false;
  res.set_content("ok\n", kText);
}

}  // namespace refservice
