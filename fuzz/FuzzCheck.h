#pragma once
// A fuzz target's own checks: a broken property stops the run like a sanitizer report, in
// the fuzzer and in the replay test alike (assert() would vanish from an optimised build).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                    \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                              \
    }                                                                                            \
  } while (0)
