// A request to end the program from outside (a logout, a service manager,
// Ctrl+C in the terminal) reaches the program on its main thread, from the
// event loop, between two of its steps: nothing it does is cut in half.
//
// Linux: SIGTERM and SIGINT. The handler only writes the signal's number to
// one end of a socket pair; a QSocketNotifier on the other end runs the
// program's reaction. The pair is closed on exec, so a started archiver or
// updater holds no end of it.
//
// A Windows build answers CTRL_C_EVENT, CTRL_CLOSE_EVENT and
// CTRL_SHUTDOWN_EVENT (SetConsoleCtrlHandler) and WM_ENDSESSION the same way:
// the handler posts to the main thread and returns.
#pragma once

#include <QObject>
#include <cstddef>
#include <functional>

// From now on each SIGTERM or SIGINT calls `on_signal(signal_number)` on the
// thread of `owner` while its event loop runs; it stops with `owner`. False
// (and nothing changes) when the system gave no socket pair. A program has
// one watch at a time.
bool watch_termination_signals(QObject* owner, std::function<void(int signal_number)> on_signal);

// Hands the termination signals that came and wait for the event loop to
// the watch's `on_signal` now (main thread): for a step that waits without
// the event loop, such as for a lock.
void deliver_waiting_termination_signals();

// Writes the `size` bytes at `data` to the descriptor `fd` (standard output
// or error: a file, a pipe, a terminal), waiting while it takes no more (a
// pipe nobody reads). A termination signal that comes meanwhile is handed
// to the watch's `on_signal` at once, on this thread, not once a reader
// makes room. With `wait` false only what fits at once is written. 0 when
// every byte was written, else the errno of the write that failed (EAGAIN:
// no room, without `wait`).
//
// (A Windows build writes with WriteFile on an overlapped handle where it
// can and waits for the write or the signal event, whichever comes first.)
int write_watching_termination_signals(int fd, const char* data, std::size_t size,
                                       bool wait = true);
