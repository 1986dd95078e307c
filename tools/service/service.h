// The local reference service's shared pieces: its settings, the request
// record, the fault queue, the stored files and the reply helpers. Each call
// the program makes lives in the file named for what it serves.
#pragma once

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace refservice {

namespace fs = std::filesystem;

inline constexpr uint64_t kMaxFileSize = 104857600;           // 100 MiB
inline constexpr uint64_t kMaxBody = kMaxFileSize + 1048576;  // plus 1 MiB form overhead
inline constexpr size_t kMaxFieldSize = 64 * 1024;
inline constexpr size_t kMaxRecords = 1000;
inline constexpr int kLockoutFailures = 5;
inline constexpr auto kLockoutWindow = std::chrono::hours(1);

inline constexpr const char* kText = "text/plain; charset=utf-8";
inline constexpr const char* kHtml = "text/html; charset=utf-8";

// ---- settings (config.cpp)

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

std::string trim(const std::string& s);
bool load_config(const std::string& path, Config& cfg, std::string& error);

// ---- faults (control.cpp)

enum class Mode { none, drop, status, empty, stall, slow, redirect };

struct Fault {
  Mode mode = Mode::none;
  uint64_t after = 0;
  int status = 500;
  // status mode: sent as the Retry-After header when not empty.
  std::string retry_after;
  int seconds = 0;
  uint64_t rate = 0;
  int count = 1;
  // stall with after=K on an upload: the body is held once K bytes of file
  // content have arrived, instead of the answer being held.
  bool hold_body = false;
  // Requests of the call that pass untouched before the fault applies.
  uint64_t skip = 0;
};

const char* mode_name(Mode m);
// The next fault queued for `call` (mode none when there is none).
Fault take_fault(const std::string& call);
bool parse_number(const std::string& s, uint64_t& out);
void handle_fault(const httplib::Request& req, httplib::Response& res);
void handle_reset(const httplib::Request& req, httplib::Response& res);
void handle_server(const httplib::Request& req, httplib::Response& res);
// Every recorded request as a JSON array, newest last.
std::string records_json();

// ---- state (state.cpp)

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
  bool tls = false;  // the request came through the TLS listener
  std::string server;  // info: the upload server its answer named
  // Uploads, with --control: how many body bytes had been read when, as
  // (steady-clock milliseconds, bytes) about every 10 ms, the last one at the end.
  std::vector<std::pair<int64_t, uint64_t>> reads;
  // Wall-clock milliseconds since 1970: when the handler began (the request
  // head had arrived) and when the record was made.
  int64_t started_ms = 0;
  int64_t ended_ms = 0;
};

struct State {
  Config cfg;  // cfg.server under `mutex`: a test may change it (handle_server)
  // Each server-information answer names the server after the last one.
  bool server_counts_up = false;
  // The configured server, while a test has named another.
  std::optional<std::string> configured_server;
  fs::path root;
  bool control = false;
  int port = 0;
  int tls_port = 0;  // the TLS listener's port, 0 when there is none

  std::mutex mutex;
  std::map<std::string, std::deque<Fault>> faults;
  std::deque<Record> records;
  std::map<std::string, StoredFile> files;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> wrong_passwords;
};

extern State g;

extern std::atomic<bool> g_stopping;

// Sleeps for d unless the service is shutting down; false when cut short.
bool sleep_unless_stopping(std::chrono::steady_clock::duration d);
// Sets g_stopping and wakes every sleeper.
void announce_stop();

void push_record(Record r);
// Notes in `r.reads` that `bytes` of the body have been read by now (only
// with --control; at most one entry per 10 ms unless `last`).
void note_read(Record& r, uint64_t bytes, bool last = false);
// The steady clock in milliseconds: CLOCK_MONOTONIC, the same clock in
// every process of the machine.
int64_t steady_ms();
Record start_record(const httplib::Request& req, const std::string& call, const Fault& f);
std::string value_of(const Record& r, const std::string& name);
bool has_field(const Record& r, const std::string& name);
std::string random_hex(size_t bytes);
int64_t wall_ms();
std::string to_hex(const unsigned char* p, size_t n);

// ---- replies (reply.cpp)

struct Body {
  std::string data;
  int fd = -1;  // when >= 0 the body is read from this file
  uint64_t size = 0;
  ~Body() {
    if (fd >= 0) ::close(fd);
  }
};

// Common ending of every call: applies status/empty/stall/drop/slow faults
// and records the request.
void answer(const httplib::Request& req, httplib::Response& res, const Fault& f, Record rec,
            int status, std::shared_ptr<Body> body, const std::string& content_type);
std::shared_ptr<Body> text(std::string s);
std::string html_page(const std::string& title, const std::string& content);
std::string html_escape(const std::string& s);
// The address of the listener `req` came through: "https://127.0.0.1:PORT"
// for the TLS listener, else "http://127.0.0.1:PORT".
std::string base_url(const httplib::Request& req);
// Whether `req` came through the TLS listener.
bool via_tls(const httplib::Request& req);
// Shuts down the connection the request came on: the client sees a real close.
void close_connection_of(const httplib::Request& req);

// ---- the calls (calls.cpp, files.cpp, accounts.cpp, updates.cpp)

void handle_info(const httplib::Request& req, httplib::Response& res);
void handle_page(const httplib::Request& req, httplib::Response& res, const std::string& html);
void handle_upload(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader);
void handle_download(const httplib::Request& req, httplib::Response& res);
void handle_delete(const httplib::Request& req, httplib::Response& res);
void handle_premium(const httplib::Request& req, httplib::Response& res);
void handle_trovian(const httplib::Request& req, httplib::Response& res);
// Whether the account fields of an upload form name a known account.
bool upload_login_ok(const Record& rec);
void handle_update(const httplib::Request& req, httplib::Response& res, bool signature);

// Every route the program calls, and with `control` the test endpoints.
void add_routes(httplib::Server& svr, bool control);

}  // namespace refservice
