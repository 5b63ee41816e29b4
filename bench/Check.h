// The test that runs every benchmark binary once (bench/CheckBenchmarks.py,
// one ctest test per binary) sets GALVORA_BENCH_CHECK=1. It checks that each
// row runs to its end, repeated and interleaved, without a crash, an error
// or a skip; it reads no figure. So the rows then run the same code at
// their smaller sizes: the largest sizes, the long minimum times and the
// fixed iteration counts that only make the figures steady are left out,
// and FFTW plans its references without measuring. `make bench` and
// `make bench-report` never set it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool Checking_Bench() {
  static const bool checking = [] {
    const char* v = std::getenv("GALVORA_BENCH_CHECK");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return checking;
}

// What a row's size, count or minimum time is: `full` normally, `check` in
// the check.
template <typename T>
T Full_Bench(T full, T check) {
  return Checking_Bench() ? check : full;
}
