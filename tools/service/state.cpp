// What the service keeps while it runs: the record of requests and the
// shutdown flag every waiting call watches.
#include <sodium.h>

#include <condition_variable>

#include "service.h"

namespace refservice {

// Holds the process-wide state and turns requests into records. A record begins in start_record
// with the request's head, and push_record stamps its end and stores it in g under g.mutex.
// Sleeping calls wait on a condition variable with its own mutex, so announce_stop can wake them
// without taking g.mutex.
std::atomic<bool> g_stopping{false};

namespace {
std::mutex g_stop_mutex;
std::condition_variable g_stop_cv;
}  // namespace

// Sleeps for d unless the service is shutting down; false when cut short.
bool sleep_unless_stopping(std::chrono::steady_clock::duration d) {
  std::unique_lock lock(g_stop_mutex);
  // wait_for returns the predicate's value, so a stop already announced gives false at once and a
  // spurious wakeup goes on waiting.
  return !g_stop_cv.wait_for(lock, d, [] { return g_stopping.load(); });
}

void announce_stop() {
  {
    std::lock_guard lock(g_stop_mutex);
    // Set under the mutex, or a sleeper that has just seen false but not yet begun to wait would
    // miss the notify and sleep its full time.
    g_stopping = true;
  }
  g_stop_cv.notify_all();
}

State g;

int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void push_record(Record r) {
  r.ended_ms = wall_ms();
  std::lock_guard lock(g.mutex);
  g.records.push_back(std::move(r));
  while (g.records.size() > kMaxRecords) g.records.pop_front();
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void note_read(Record& r, uint64_t bytes, bool last) {
  if (!g.control) return;
  const int64_t now = steady_ms();
  // An unchanged byte count adds no entry, even when last is set.
  if (!r.reads.empty() && r.reads.back().second == bytes) return;
  if (!last && !r.reads.empty() && now - r.reads.back().first < 10) return;
  r.reads.emplace_back(now, bytes);
}

Record start_record(const httplib::Request& req, const std::string& call, const Fault& f) {
  Record r;
  r.started_ms = wall_ms();
  r.call = call;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.host = req.get_header_value("Host");
  r.remote = req.remote_addr;
  r.tls = via_tls(req);
  for (const auto& [k, v] : req.headers) {
    // httplib puts these connection details among the headers itself, so they are kept out of the
    // record.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
      continue;
    r.headers.emplace(k, v);
  }
  r.fault = mode_name(f.mode);
  return r;
}

std::string value_of(const Record& r, const std::string& name) {
  for (const auto& [k, v] : r.values)
    if (k == name) return v;
  return {};
}

bool has_field(const Record& r, const std::string& name) {
  return std::find(r.fields.begin(), r.fields.end(), name) != r.fields.end();
}

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 characters, cut back to 32
  // afterwards.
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

}  // namespace refservice
