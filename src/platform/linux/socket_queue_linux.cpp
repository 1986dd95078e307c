/*
 * Asks the kernel about a connected socket, given by its raw descriptor: its two ends and the
 * bytes still in its send queue. Each function turns a negative descriptor away first. Failure
 * comes back as false or -1, so a count of 0 does mean an empty queue.
 */
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/socket_queue.h"

namespace {

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

}  // namespace

bool connected_socket_ends(qintptr socket, SocketEnds* ends) {
  if (socket < 0) return false;
  const int fd = static_cast<int>(socket);
  sockaddr_storage local{}, peer{};
  socklen_t local_len = sizeof local, peer_len = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
    return false;
  // Other families, such as unix sockets, have no port; `ends` stays untouched on every failure.
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return false;
  ends->local = QHostAddress(reinterpret_cast<const sockaddr*>(&local));
  ends->local_port = port_of(local);
  ends->peer = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
  ends->peer_port = port_of(peer);
  return true;
}

qint64 unacknowledged_socket_bytes(qintptr socket) {
  if (socket < 0) return -1;
  int queued = 0;
  // Counts sent but unacknowledged bytes as well as unsent ones: with 5000 here and 2000 from
  // unsent_socket_bytes, 3000 are in flight.
  if (::ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0 || queued < 0) return -1;
  return queued;
}

qint64 unsent_socket_bytes(qintptr socket) {
  if (socket < 0) return -1;
  int unsent = 0;
  if (::ioctl(static_cast<int>(socket), SIOCOUTQNSD, &unsent) != 0 || unsent < 0) return -1;
  return unsent;
}

bool reset_on_close(qintptr socket) {
  if (socket < 0) return false;
  // On with zero seconds: a later close drops unsent data and resets the TCP connection.
  const linger abort_on_close{1, 0};
  return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort_on_close,
                      sizeof abort_on_close) == 0;
}
