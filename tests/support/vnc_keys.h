#pragma once
// Key presses into a real copy of the program started on Qt's "vnc" platform
// (QT_QPA_PLATFORM=vnc:port=N): a minimal RFB client on loopback that sends
// key events to the window that has the focus, e.g. to answer a message box
// the way a person would.

#include <QString>
#include <cstdint>

namespace vx::test {

// A free loopback port for the program's VNC server.
quint16 free_loopback_port();

// X key symbols as RFB sends them.
inline constexpr std::uint32_t kKeyReturn = 0xff0d;
inline constexpr std::uint32_t kKeyEscape = 0xff1b;

// Connects to 127.0.0.1:`port` (retrying for `timeout_ms` while the program
// starts), presses and releases `keysym`, and disconnects. False when no
// server answered or the handshake failed.
bool press_key(quint16 port, std::uint32_t keysym, int timeout_ms = 20000);

}  // namespace vx::test
