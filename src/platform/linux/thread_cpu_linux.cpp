/*
 * Adds up the calling thread's user and system time; a failed getrusage gives 0 seconds.
 */
#include <sys/resource.h>

#include "platform/thread_cpu.h"

double thread_cpu_seconds() {
  rusage u{};
  if (::getrusage(RUSAGE_THREAD, &u) != 0) return 0;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
