// The floor of a pass over samples: each float read once, in vectors of
// eight, four streams apart so that the adds do not wait on each other.
// Benchmarks that set a drawing against "one read of its samples" share it.
#pragma once

#include <cstddef>
#include <cstring>

typedef float StreamV8 __attribute__((vector_size(32)));

// Adds every complete run of 32 samples into the four sums.
inline void AddStreaming(const float* s, size_t n, StreamV8& a, StreamV8& b, StreamV8& c, StreamV8& d) {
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
