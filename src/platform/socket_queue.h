// What became of the bytes a program wrote to a TCP connection: writing only
// hands them to the system, which may hold megabytes in the socket's send
// buffer before the first of them reaches the peer. Progress counts what
// the peer has acknowledged.
//
// Linux: ioctl SIOCOUTQ on the socket gives the bytes written and not yet
// acknowledged, whether still in the send queue or sent and unanswered.
//
// A Windows build asks WSAIoctl(SIO_TCP_INFO) with TCP_INFO_v0 (Windows 10
// 1703 and later): BytesInFlight are the bytes sent and not acknowledged.
// Bytes still waiting in the socket's own buffer are not reported there, so
// that build keeps the send buffer at the ideal send backlog
// (SIO_IDEAL_SEND_BACKLOG_QUERY, renewed on SIO_IDEAL_SEND_BACKLOG_CHANGE),
// about one round trip of data, and counts that buffer as not sent. Without
// SIO_TCP_INFO it answers -1 and the bytes written stand for the bytes sent.
#pragma once

#include <QHostAddress>
#include <QtGlobal>

// The two ends of a connected socket.
struct SocketEnds {
  QHostAddress local;
  int local_port = 0;
  QHostAddress peer;
  int peer_port = 0;
};
// False when `socket` is not a connected socket. (Both systems:
// getsockname and getpeername.)
bool connected_socket_ends(qintptr socket, SocketEnds* ends);

// The bytes written to the connected TCP socket `socket` that its peer has
// not acknowledged yet; -1 when the system cannot tell.
qint64 unacknowledged_socket_bytes(qintptr socket);

// The bytes written to the connected TCP socket `socket` that the system has
// not put on the wire even once yet; -1 when it cannot tell. (Linux: ioctl
// SIOCOUTQNSD.)
qint64 unsent_socket_bytes(qintptr socket);

// Makes the closing of `socket` a reset instead of an orderly end: what
// still waits in its send buffer is thrown away rather than delivered, and
// the peer sees the connection broken, not ended. This holds for every way
// the socket can close, also when the process ends or is killed.
// (SO_LINGER with a time of 0.)
bool reset_on_close(qintptr socket);
