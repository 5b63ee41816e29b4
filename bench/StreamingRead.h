// The floor of a pass over samples: each float read once, in vectors of
// eight, four streams apart so that the adds do not wait on each other.
// Benchmarks that set a drawing or an analysis against "one read of its
// samples" share it. It is built as the code it is the floor of: the
// drawing (text/GraphPoly.cpp) and the vector sums the analysis runs
// (numerics/VectorReal.cpp) read their samples with AVX2 where the
// processor has it, so the floor does too.
#pragma once

#include <cstddef>
#include <cstring>

typedef float StreamV8 __attribute__((vector_size(32)));

namespace streaming_read {

[[gnu::always_inline]] inline void AddBlocks(const float* s, size_t n, StreamV8& a, StreamV8& b, StreamV8& c,
                                             StreamV8& d) {
  for (size_t i = 0; i + 32 <= n; i += 32) {
    StreamV8 w, x, y, z;
    std::memcpy(&w, s + i, sizeof w);
    std::memcpy(&x, s + i + 8, sizeof x);
    std::memcpy(&y, s + i + 16, sizeof y);
    std::memcpy(&z, s + i + 24, sizeof z);
    a += w;
    b += x;
    c += y;
    d += z;
  }
}

#if defined(__x86_64__) && !defined(__AVX2__)
__attribute__((target("avx2"))) inline void AddBlocksAvx2(const float* s, size_t n, StreamV8& a, StreamV8& b,
                                                          StreamV8& c, StreamV8& d) {
  AddBlocks(s, n, a, b, c, d);
}
#endif

}  // namespace streaming_read

// Adds every complete run of 32 samples into the four sums.
inline void AddStreaming(const float* s, size_t n, StreamV8& a, StreamV8& b, StreamV8& c, StreamV8& d) {
#if defined(__x86_64__) && !defined(__AVX2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    streaming_read::AddBlocksAvx2(s, n, a, b, c, d);
    return;
  }
#endif
  streaming_read::AddBlocks(s, n, a, b, c, d);
}

// The sum of the samples (the partial sums' order aside), the rest after the
// last complete run of 32 included.
inline double SumStreaming(const float* s, size_t n) {
  StreamV8 a = {}, b = {}, c = {}, d = {};
  AddStreaming(s, n, a, b, c, d);
  a += b + c + d;
  double sum = 0.0;
  for (int k = 0; k < 8; ++k) sum += a[k];
  for (size_t i = n / 32 * 32; i < n; ++i) sum += s[i];
  return sum;
}
