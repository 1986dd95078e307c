/*
 * Reports a failed FUZZ_CHECK on stderr, then aborts the whole process.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

void fuzz_check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}
