// One entry point per reader of outside input. Built two ways:
//  - with libFuzzer (VX_FUZZ_STANDALONE): every target is a program of its own;
//  - in the test build: every target registers itself, and the replay test
//    runs each file of tests/fuzz/corpus/<name>/ through it, so an input that
//    once crashed a reader keeps being tried.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>

using FuzzEntry = int (*)(const std::uint8_t*, std::size_t);

#ifdef VX_FUZZ_STANDALONE
#define FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
bool register_fuzz_target(const char* name, FuzzEntry entry);
#define FUZZ_TARGET(name)                                                           \
  static int fuzz_entry_##name(const std::uint8_t* data, std::size_t size);         \
  [[maybe_unused]] static const bool fuzz_registered_##name =                       \
      register_fuzz_target(#name, fuzz_entry_##name);                               \
  static int fuzz_entry_##name(const std::uint8_t* data, std::size_t size)
#endif

inline QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A failed invariant: abort, so libFuzzer keeps the input and the replay test fails.
#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) fuzz_check_failed(#condition, __FILE__, __LINE__);       \
  } while (false)
[[noreturn]] void fuzz_check_failed(const char* what, const char* file, int line);
