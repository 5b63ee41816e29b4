// The floor of a pass over samples: each sample read once, in vectors of
// 32 bytes, four streams apart so that the adds do not wait on each other.
// Benchmarks that set a drawing or an analysis against "one read of its
// samples" share it. It is built as the code it is the floor of: the
// drawing (text/GraphPoly.cpp) and the vector sums the analysis runs
// (numerics/VectorReal.cpp) read their samples with AVX2 where the
// processor has it, so the floor does too.
//
// The four sums live in registers while the loop runs and are handed back
// once at its end: sums held behind the callers' references would be
// stored and loaded again for every block (a sample read may alias them),
// which makes the floor slower than the memory and flatters what is set
// against it. A floor reads the samples in their own type: int16 samples
// are read as int16, half the bytes of floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef float StreamV8 __attribute__((vector_size(32)));
typedef double StreamV4 __attribute__((vector_size(32)));
// Sixteen int16 samples; unsigned lanes, so that the sums wrap.
typedef uint16_t StreamV16 __attribute__((vector_size(32)));

namespace streaming_read {

template <typename V, typename T>
[[gnu::always_inline]] inline void AddBlocks(const T* s, size_t n, V& a, V& b, V& c, V& d) {
  constexpr size_t kLanes = sizeof(V) / sizeof(T), kBlock = 4 * kLanes;
  V ra = a, rb = b, rc = c, rd = d;
  for (size_t i = 0; i + kBlock <= n; i += kBlock) {
    V w, x, y, z;
    std::memcpy(&w, s + i, sizeof w);
    std::memcpy(&x, s + i + kLanes, sizeof x);
    std::memcpy(&y, s + i + 2 * kLanes, sizeof y);
    std::memcpy(&z, s + i + 3 * kLanes, sizeof z);
    ra += w;
    rb += x;
    rc += y;
    rd += z;
  }
  a = ra;
  b = rb;
  c = rc;
  d = rd;
}

#if defined(__x86_64__) && !defined(__AVX2__)
template <typename V, typename T>
__attribute__((target("avx2"))) void AddBlocksAvx2(const T* s, size_t n, V& a, V& b, V& c, V& d) {
  AddBlocks(s, n, a, b, c, d);
}
#endif

template <typename V, typename T>
inline void Add(const T* s, size_t n, V& a, V& b, V& c, V& d) {
#if defined(__x86_64__) && !defined(__AVX2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    AddBlocksAvx2(s, n, a, b, c, d);
    return;
  }
#endif
  AddBlocks(s, n, a, b, c, d);
}

}  // namespace streaming_read

// Adds every complete run of 32 samples into the four sums.
inline void AddStreaming(const float* s, size_t n, StreamV8& a, StreamV8& b, StreamV8& c, StreamV8& d) {
  streaming_read::Add(s, n, a, b, c, d);
}

// Adds every complete run of 16 doubles into the four sums.
inline void AddStreaming(const double* s, size_t n, StreamV4& a, StreamV4& b, StreamV4& c, StreamV4& d) {
  streaming_read::Add(s, n, a, b, c, d);
}

// Adds every complete run of 64 int16 samples into the four sums.
inline void AddStreaming(const int16_t* s, size_t n, StreamV16& a, StreamV16& b, StreamV16& c, StreamV16& d) {
  streaming_read::Add(s, n, a, b, c, d);
}

// The sum of the samples (the partial sums' order aside), the rest after the
// last complete run of four vectors included.
template <typename T>
inline double SumStreaming(const T* s, size_t n) {
  typedef T V __attribute__((vector_size(32)));
  constexpr size_t kLanes = sizeof(V) / sizeof(T), kBlock = 4 * kLanes;
  V a = {}, b = {}, c = {}, d = {};
  AddStreaming(s, n, a, b, c, d);
  a += b + c + d;
  double sum = 0.0;
  for (size_t k = 0; k < kLanes; ++k) sum += a[k];
  for (size_t i = n / kBlock * kBlock; i < n; ++i) sum += s[i];
  return sum;
}
