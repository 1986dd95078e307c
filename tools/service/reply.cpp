// How every call answers: the body (from memory or from a file), the
// faults that change it, and the record of the request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "service.h"

namespace refservice {

namespace {

// Turns the reply a handler has prepared into what the client receives. answer() lets the fault
// replace status or body, puts the request on record and passes the result to send_body, which
// either hands over a finished string or installs a provider that the HTTP library calls for piece
// after piece. Dropped connections are cut by finding their socket through the endpoints in Peer.
// The remaining functions build bodies, pages and links for the handlers.
int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// Gives the numeric text form that is compared with the library's remote_addr; other address
// families give an empty string.
std::string addr_of(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
  return buf;
}

// Holds copies, because the content provider runs after the handler has returned and must not
// refer to the request.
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
    // Fails for descriptors that are not connected sockets, such as files, pipes and the
    // listeners, which are passed over.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    // All connections to a listener share its local port, so the client's port and address are
    // needed to tell them apart. The match is shut down rather than closed: the descriptor belongs
    // to the HTTP library, which closes it itself.
    if (port_of(peer) != p.remote_port || port_of(local) != p.local_port ||
        addr_of(peer) != p.remote_addr)
      continue;
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
}

}  // namespace

void close_connection_of(const httplib::Request& req) { close_connection(peer_of(req)); }

// Sets the reply body, honouring the slow and drop faults. Files are sent in
// pieces straight from disk.
void send_body(const httplib::Request& req, httplib::Response& res, const Fault& f,
               std::shared_ptr<Body> body, const std::string& content_type) {
  const bool slow = f.mode == Mode::slow && f.rate > 0;
  const bool drop = f.mode == Mode::drop;
  // Nothing may be sent here, not even headers, so the connection is closed before a body is set.
  if (drop && f.after == 0) {
    close_connection(peer_of(req));
    return;
  }
  if (!slow && !drop && body->fd < 0) {
    res.set_content(body->data, content_type);
    return;
  }
  // The provider still announces the full body->size, so a drop looks like a broken transfer. With
  // f.after = 100000 and a body of 1000000 bytes, pieces of 65536 and 34464 go out, and the call
  // at offset 100000 closes the connection.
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
        // About a tenth of a second's worth per piece, so the flow is even. At a rate of 50000
        // that is 5000 bytes followed by a pause of 100000 microseconds. The minimum of 1 keeps
        // rates below 10 moving.
        if (slow) n = std::min<size_t>(n, std::max<uint64_t>(1, rate / 10));
        std::string chunk;
        if (body->fd >= 0) {
          chunk.resize(n);
          // Reads at the given offset, so no file position has to be kept between calls. A short
          // read just shrinks the piece; reading nothing means the file ends before body->size,
          // and the transfer is aborted.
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
  // Stalls with hold_body are carried out in handle_upload while the body is being read, so they
  // do not wait again here.
  const bool stall = f.mode == Mode::stall && !f.hold_body;
  if (stall) {
    // Recorded before the wait, so the request can be seen on record while its client is still
    // waiting; the push further down is then skipped.
    rec.status = status;
    push_record(rec);
    sleep_unless_stopping(std::chrono::seconds(std::clamp(f.seconds, 0, 600)));
  }
  if (f.mode == Mode::status) {
    status = f.status;
    if (!f.retry_after.empty()) res.set_header("Retry-After", f.retry_after);
    body = std::make_shared<Body>();
    body->data = "error " + std::to_string(f.status) + "\n";
    body->size = body->data.size();
  } else if (f.mode == Mode::empty) {
    // Hides whatever the handler decided: even a 404 becomes a 200 without content.
    status = 200;
    body = std::make_shared<Body>();
  } else if (f.mode == Mode::redirect) {
    // The same request on the other listener: from TLS to plain HTTP and back.
    const bool tls = via_tls(req);
    const int other = tls ? g.port : g.tls_port;
    status = f.status;
    res.set_header("Location", std::string(tls ? "http" : "https") +
                                   "://127.0.0.1:" + std::to_string(other) + req.target);
    body = text("moved\n");
  }
  res.status = status;
  // Runs after the faults have changed the status, so the record shows what is sent, and before
  // send_body, so it does not depend on how the transfer ends.
  if (!stall) {
    rec.status = status;
    if (f.mode == Mode::drop) rec.complete = false;
    push_record(std::move(rec));
  }
  send_body(req, res, f, std::move(body), content_type);
}

std::shared_ptr<Body> text(std::string s) {
  auto b = std::make_shared<Body>();
  b->data = std::move(s);
  // Taken from b->data, because s has been moved from.
  b->size = b->data.size();
  return b;
}

// Both arguments go into the page unchanged, so callers must pass text from outside through
// html_escape first, as handle_download does with the file name.
std::string html_page(const std::string& title, const std::string& content) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body><h1>" + title + "</h1>\n" + content + "\n</body></html>\n";
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Single quotes stay as they are, which suits text and double-quoted attributes.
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

// g.tls_port stays 0 without a TLS listener, and then no request counts as TLS.
bool via_tls(const httplib::Request& req) {
  return g.tls_port != 0 && req.local_port == g.tls_port;
}

// Links lead back to the listener the request came in on. The ports are those actually bound,
// which matters when port 0 was asked for.
std::string base_url(const httplib::Request& req) {
  return via_tls(req) ? "https://127.0.0.1:" + std::to_string(g.tls_port)
                      : "http://127.0.0.1:" + std::to_string(g.port);
}

}  // namespace refservice
