// CPU time of a single thread, for the benchmarks' accounts of who spent
// what. Linux: getrusage(RUSAGE_THREAD); a Windows build: GetThreadTimes on
// GetCurrentThread(), kernel plus user time.
#pragma once

// CPU time (user and system) the calling thread has used so far, in seconds.
double thread_cpu_seconds();
