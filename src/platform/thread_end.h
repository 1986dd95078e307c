// The very end of a thread the program cannot join (a QThread, a detached
// worker): after its last step the system still runs the thread's exit,
// where libraries free their per-thread state (the TLS library its random
// generators). A program that ends meanwhile tears those libraries down
// under the thread's feet. Waiting for the thread to be gone entirely
// closes that gap.
//
// Linux: the thread's id (gettid) is listed in /proc/self/task until the
// thread has ended. A Windows build opens the thread's handle by its id
// (OpenThread with SYNCHRONIZE) and waits on it.
#pragma once

// The system's id of the calling thread.
long current_thread_id();

// Whether the thread `id` of this process still exists, its exit included.
bool thread_exists(long id);

// Waits until the thread `id` of this process has ended entirely. Only for
// a thread that has done its last step, or is about to.
void wait_for_thread_end(long id);
