// vondrix-service: the local reference service.
//
// A small HTTP server that answers the calls the uploader makes to the
// hosting service, so that the end-to-end tests, the demo and the benchmarks
// can run against something real on a loopback address.
//
// Usage:
//   vondrix-service --listen 127.0.0.1:PORT --root DIR [--config FILE] [--control]
//                   [--tls-cert FILE --tls-key FILE [--tls-listen 127.0.0.1:PORT]]
//
//   --listen   loopback address only (127.0.0.0/8, ::1 written as [::1]:PORT,
//              or localhost). PORT 0 picks a free port. Any other address is
//              refused with exit code 2.
//   --root     folder for uploaded files (created if missing).
//   --config   INI file, see config.cpp.
//   --control  enables the /_control/ endpoints used by tests.
//   --tls-cert, --tls-key  PEM certificate (chain) and its private key: the
//              service also serves HTTPS, on --tls-listen (same rules as
//              --listen; default the --listen host on a free port). Both
//              listeners answer every call and share files, accounts, faults
//              and the record; links handed out over TLS are https:// ones.
//
// The first line on stdout is "listening on <address>:<port>"; with TLS the
// second is "listening with tls on <address>:<port>". SIGTERM or SIGINT end
// the service cleanly with exit code 0. Usage and configuration errors (an
// unusable certificate or key among them) exit with 2, a failed bind with 1.
//
// The files beside this one:
//   calls.cpp     the calls the program makes: every route, server information
//   files.cpp     storage of uploaded files: upload, download, delete link
//   accounts.cpp  premium and Trovian accounts, the password lockout
//   updates.cpp   the update program and its signature
//   control.cpp   the fault control and the request record (tests only)
//   config.cpp    the configuration file
//   state.cpp     what the service keeps while it runs
//   reply.cpp     how every call answers (bodies, faults, closed connections)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>

#include "service.h"

using namespace refservice;

namespace {

int usage(const std::string& why) {
  std::cerr << "vondrix-service: " << why << "\n"
            << "usage: vondrix-service --listen 127.0.0.1:PORT --root DIR [--config FILE] "
               "[--control] [--tls-cert FILE --tls-key FILE [--tls-listen 127.0.0.1:PORT]]\n";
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

// Limits, the body-size guard, the error answer and the routes: the same on
// both listeners.
void set_up(httplib::Server& svr, bool control) {
  svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
  svr.set_payload_max_length(kMaxBody);
  svr.set_read_timeout(10, 0);
  svr.set_write_timeout(10, 0);
  // A connection serves as many requests as its client sends, as real web
  // servers do, and is closed after 5 idle seconds.
  svr.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  svr.set_keep_alive_timeout(5);

  // A body announced too large is refused before it is read.
  const auto too_large = [](const httplib::Request& req) {
    return req.has_header("Content-Length") &&
           req.get_header_value<uint64_t>("Content-Length") > kMaxBody;
  };
  svr.set_expect_100_continue_handler(
      [too_large](const httplib::Request& req, httplib::Response& res) {
        if (!too_large(req)) return 100;
        res.status = 413;
        res.set_content("body too large\n", kText);
        return 413;
      });
  svr.set_pre_routing_handler([too_large](const httplib::Request& req, httplib::Response& res) {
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

  add_routes(svr, control);
}

// Binds `svr` to host:port (port 0: a free one); the port, or 0 on failure.
int bind_listener(httplib::Server& svr, const std::string& host, int port) {
  if (port == 0) return std::max(0, svr.bind_to_any_port(host));
  return svr.bind_to_port(host, port) ? port : 0;
}

std::string shown(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen_arg, root, config_path, tls_listen_arg, tls_cert, tls_key;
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
    } else if (a == "--tls-cert") {
      if (!value(tls_cert)) return usage("--tls-cert needs a value");
    } else if (a == "--tls-key") {
      if (!value(tls_key)) return usage("--tls-key needs a value");
    } else if (a == "--tls-listen") {
      if (!value(tls_listen_arg)) return usage("--tls-listen needs a value");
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
  const bool tls_on = !tls_cert.empty() || !tls_key.empty() || !tls_listen_arg.empty();
  std::string tls_host = host;
  int tls_port = 0;
  std::unique_ptr<httplib::SSLServer> tls_server;
  if (tls_on) {
    if (tls_cert.empty() || tls_key.empty())
      return usage("TLS needs both --tls-cert and --tls-key");
    if (!tls_listen_arg.empty() && !parse_listen(tls_listen_arg, tls_host, tls_port, error))
      return usage(error);
    tls_server = std::make_unique<httplib::SSLServer>(tls_cert.c_str(), tls_key.c_str());
    if (!tls_server->is_valid())
      return usage("cannot use the certificate " + tls_cert + " with the key " + tls_key);
  }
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
  // Uploads cut short by a service that was killed are not finished by a new one.
  for (const auto& e : fs::directory_iterator(g.root / "incoming", ec)) fs::remove(e.path(), ec);
  ec.clear();

  // Signals are taken by one thread with sigwait; every other thread,
  // including the server's workers, inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server svr;
  set_up(svr, control);
  const int bound = bind_listener(svr, host, port);
  if (!bound) {
    std::cerr << "vondrix-service: cannot bind " << host << ":" << port << "\n";
    return 1;
  }
  port = bound;
  g.port = port;
  std::unique_ptr<httplib::SSLServer> tls = std::move(tls_server);
  if (tls) {
    set_up(*tls, control);
    const int tls_bound = bind_listener(*tls, tls_host, tls_port);
    if (!tls_bound) {
      std::cerr << "vondrix-service: cannot bind " << tls_host << ":" << tls_port << " for TLS\n";
      return 1;
    }
    tls_port = tls_bound;
    g.tls_port = tls_port;
  }
  std::printf("listening on %s:%d\n", shown(host).c_str(), port);
  if (tls) std::printf("listening with tls on %s:%d\n", shown(tls_host).c_str(), tls_port);
  std::fflush(stdout);

  std::atomic<bool> listen_returned{false}, tls_returned{!tls};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    announce_stop();
    // A server can only be stopped once it runs: a signal that comes
    // right after the bind would otherwise be lost and the service go on.
    while (!listen_returned || !tls_returned) {
      svr.stop();
      if (tls) tls->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::atomic<bool> tls_listened{true};
  std::thread tls_thread;
  if (tls)
    tls_thread = std::thread([&] {
      tls_listened = tls->listen_after_bind();
      tls_returned = true;
      if (!g_stopping) kill(getpid(), SIGTERM);
    });
  const bool listened = svr.listen_after_bind();
  listen_returned = true;
  if (!g_stopping) kill(getpid(), SIGTERM);  // wakes the waiter if listening failed
  waiter.join();
  if (tls_thread.joinable()) tls_thread.join();

  // Uploads cut short by the shutdown leave nothing behind.
  for (const auto& e : fs::directory_iterator(g.root / "incoming", ec)) fs::remove(e.path(), ec);
  return (listened && tls_listened) || g_stopping ? 0 : 1;
}
