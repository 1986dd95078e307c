/*
 * Detects a thread's end by polling for its /proc/self/task entry.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/thread_end.h"

long current_thread_id() { return long(::syscall(SYS_gettid)); }

bool thread_exists(long id) {
  const std::string task = "/proc/self/task/" + std::to_string(id);
  return ::access(task.c_str(), F_OK) == 0;
}

// Has no time limit, so passing the caller's own id never returns.
void wait_for_thread_end(long id) {
  while (thread_exists(id)) ::usleep(1000);
}
