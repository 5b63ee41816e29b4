#include "text/GraphPoly.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "numerics/LongMath.h"
#include "platform/PDraw.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"

namespace {

bool initialized = false;

// From this many samples per column on, columns are filled from blocks of
// samples without tracking the position of every sample.
constexpr int64_t kBlockSamples = 512;
// From this many on, the samples of a column are found from where its
// boundary lies instead of step by step.
constexpr int64_t kRunSamples = 16;

struct Entry {
  int16_t a;  // point form: h; column form: row of the minimum
  int16_t b;  // point form: v; column form: row of the maximum
};
static_assert(sizeof(Entry) == 4, "a slot entry is two 16-bit values");

// Pixel value of a real: gaps for invalid numbers, else clamped and rounded
// half away from zero.
int16_t ClipQD(double v) {
  if (!IsValidNumber_LongMath(v)) return kGap_GraphPoly;
  if (v >= 32766) return 32766;
  if (v <= -32766) return -32766;
  return int16_t(std::round(v));
}

// Pixel row of a value, kept within the slot's limits.
int16_t ClipY(const PolylineSlot& slot, double v) {
  if (!IsValidNumber_LongMath(v)) return kGap_GraphPoly;
  if (v > slot.lowerLimit) return int16_t(std::trunc(slot.lowerLimit));
  if (v < slot.upperLimit) return int16_t(std::trunc(slot.upperLimit));
  return int16_t(std::round(v));
}

int16_t Clamp16(int64_t v) { return int16_t(v > 32766 ? 32766 : v < -32766 ? -32766 : v); }

// --- minimum and maximum of a block ------------------------------------------------
//
// Both start with the block's first sample; a sample becomes the minimum
// when it is below it and the maximum when it is above it. Comparisons with
// NaN are false, so a NaN never changes them, and a block that starts with
// a NaN keeps NaN in both. Lane-wise accumulators that all start with the
// first sample keep exactly these rules. The loops below go on from the
// minimum and maximum they are given, so a run of samples can also be
// added to a column begun earlier.

// Kept in locals: the references might alias the samples, and the loop
// would otherwise go through memory for every sample.
template <typename T>
void MinMaxScalar(const T* s, int64_t count, T& mn, T& mx) {
  T lo = mn, hi = mx;
  for (int64_t i = 0; i < count; ++i) {
    const T v = s[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  mn = lo;
  mx = hi;
}

#if defined(__SSE2__)
// _mm_min_ps(v, m) is v < m ? v : m, and _mm_max_ps(v, m) is v > m ? v : m:
// the rules above, lane by lane.
void MinMaxSse2(const float* s, int64_t count, float& mn, float& mx) {
  int64_t i = 0;
  if (count >= 16) {
    __m128 n0 = _mm_set1_ps(mn), n1 = n0, n2 = n0, n3 = n0;
    __m128 x0 = _mm_set1_ps(mx), x1 = x0, x2 = x0, x3 = x0;
    for (; i + 16 <= count; i += 16) {
      const __m128 a = _mm_loadu_ps(s + i), b = _mm_loadu_ps(s + i + 4);
      const __m128 c = _mm_loadu_ps(s + i + 8), d = _mm_loadu_ps(s + i + 12);
      n0 = _mm_min_ps(a, n0);
      x0 = _mm_max_ps(a, x0);
      n1 = _mm_min_ps(b, n1);
      x1 = _mm_max_ps(b, x1);
      n2 = _mm_min_ps(c, n2);
      x2 = _mm_max_ps(c, x2);
      n3 = _mm_min_ps(d, n3);
      x3 = _mm_max_ps(d, x3);
    }
    n0 = _mm_min_ps(_mm_min_ps(n0, n1), _mm_min_ps(n2, n3));
    x0 = _mm_max_ps(_mm_max_ps(x0, x1), _mm_max_ps(x2, x3));
    float ln[4], lx[4];
    _mm_storeu_ps(ln, n0);
    _mm_storeu_ps(lx, x0);
    MinMaxScalar(ln, 4, mn, mx);
    MinMaxScalar(lx, 4, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

void MinMaxSse2(const double* s, int64_t count, double& mn, double& mx) {
  int64_t i = 0;
  if (count >= 8) {
    __m128d n0 = _mm_set1_pd(mn), n1 = n0, n2 = n0, n3 = n0;
    __m128d x0 = _mm_set1_pd(mx), x1 = x0, x2 = x0, x3 = x0;
    for (; i + 8 <= count; i += 8) {
      const __m128d a = _mm_loadu_pd(s + i), b = _mm_loadu_pd(s + i + 2);
      const __m128d c = _mm_loadu_pd(s + i + 4), d = _mm_loadu_pd(s + i + 6);
      n0 = _mm_min_pd(a, n0);
      x0 = _mm_max_pd(a, x0);
      n1 = _mm_min_pd(b, n1);
      x1 = _mm_max_pd(b, x1);
      n2 = _mm_min_pd(c, n2);
      x2 = _mm_max_pd(c, x2);
      n3 = _mm_min_pd(d, n3);
      x3 = _mm_max_pd(d, x3);
    }
    n0 = _mm_min_pd(_mm_min_pd(n0, n1), _mm_min_pd(n2, n3));
    x0 = _mm_max_pd(_mm_max_pd(x0, x1), _mm_max_pd(x2, x3));
    double ln[2], lx[2];
    _mm_storeu_pd(ln, n0);
    _mm_storeu_pd(lx, x0);
    MinMaxScalar(ln, 2, mn, mx);
    MinMaxScalar(lx, 2, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

void MinMaxSse2(const int16_t* s, int64_t count, int16_t& mn, int16_t& mx) {
  int64_t i = 0;
  if (count >= 32) {
    __m128i n0 = _mm_set1_epi16(mn), n1 = n0, x0 = _mm_set1_epi16(mx), x1 = x0;
    for (; i + 16 <= count; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      n0 = _mm_min_epi16(a, n0);
      x0 = _mm_max_epi16(a, x0);
      n1 = _mm_min_epi16(b, n1);
      x1 = _mm_max_epi16(b, x1);
    }
    n0 = _mm_min_epi16(n0, n1);
    x0 = _mm_max_epi16(x0, x1);
    int16_t ln[8], lx[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ln), n0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lx), x0);
    MinMaxScalar(ln, 8, mn, mx);
    MinMaxScalar(lx, 8, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

// The same, eight floats, four doubles or sixteen 16-bit values at a time,
// where the processor has AVX2.
__attribute__((target("avx2"))) void MinMaxAvx2(const float* s, int64_t count, float& mn,
                                                float& mx) {
  int64_t i = 0;
  if (count >= 64) {
    __m256 n0 = _mm256_set1_ps(mn), n1 = n0, n2 = n0, n3 = n0;
    __m256 x0 = _mm256_set1_ps(mx), x1 = x0, x2 = x0, x3 = x0;
    for (; i + 32 <= count; i += 32) {
      const __m256 a = _mm256_loadu_ps(s + i), b = _mm256_loadu_ps(s + i + 8);
      const __m256 c = _mm256_loadu_ps(s + i + 16), d = _mm256_loadu_ps(s + i + 24);
      n0 = _mm256_min_ps(a, n0);
      x0 = _mm256_max_ps(a, x0);
      n1 = _mm256_min_ps(b, n1);
      x1 = _mm256_max_ps(b, x1);
      n2 = _mm256_min_ps(c, n2);
      x2 = _mm256_max_ps(c, x2);
      n3 = _mm256_min_ps(d, n3);
      x3 = _mm256_max_ps(d, x3);
    }
    n0 = _mm256_min_ps(_mm256_min_ps(n0, n1), _mm256_min_ps(n2, n3));
    x0 = _mm256_max_ps(_mm256_max_ps(x0, x1), _mm256_max_ps(x2, x3));
    float ln[8], lx[8];
    _mm256_storeu_ps(ln, n0);
    _mm256_storeu_ps(lx, x0);
    MinMaxScalar(ln, 8, mn, mx);
    MinMaxScalar(lx, 8, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

__attribute__((target("avx2"))) void MinMaxAvx2(const double* s, int64_t count, double& mn,
                                                double& mx) {
  int64_t i = 0;
  if (count >= 32) {
    __m256d n0 = _mm256_set1_pd(mn), n1 = n0, n2 = n0, n3 = n0;
    __m256d x0 = _mm256_set1_pd(mx), x1 = x0, x2 = x0, x3 = x0;
    for (; i + 16 <= count; i += 16) {
      const __m256d a = _mm256_loadu_pd(s + i), b = _mm256_loadu_pd(s + i + 4);
      const __m256d c = _mm256_loadu_pd(s + i + 8), d = _mm256_loadu_pd(s + i + 12);
      n0 = _mm256_min_pd(a, n0);
      x0 = _mm256_max_pd(a, x0);
      n1 = _mm256_min_pd(b, n1);
      x1 = _mm256_max_pd(b, x1);
      n2 = _mm256_min_pd(c, n2);
      x2 = _mm256_max_pd(c, x2);
      n3 = _mm256_min_pd(d, n3);
      x3 = _mm256_max_pd(d, x3);
    }
    n0 = _mm256_min_pd(_mm256_min_pd(n0, n1), _mm256_min_pd(n2, n3));
    x0 = _mm256_max_pd(_mm256_max_pd(x0, x1), _mm256_max_pd(x2, x3));
    double ln[4], lx[4];
    _mm256_storeu_pd(ln, n0);
    _mm256_storeu_pd(lx, x0);
    MinMaxScalar(ln, 4, mn, mx);
    MinMaxScalar(lx, 4, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

__attribute__((target("avx2"))) void MinMaxAvx2(const int16_t* s, int64_t count, int16_t& mn,
                                                int16_t& mx) {
  int64_t i = 0;
  if (count >= 64) {
    __m256i n0 = _mm256_set1_epi16(mn), n1 = n0, x0 = _mm256_set1_epi16(mx), x1 = x0;
    for (; i + 32 <= count; i += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
      n0 = _mm256_min_epi16(a, n0);
      x0 = _mm256_max_epi16(a, x0);
      n1 = _mm256_min_epi16(b, n1);
      x1 = _mm256_max_epi16(b, x1);
    }
    n0 = _mm256_min_epi16(n0, n1);
    x0 = _mm256_max_epi16(x0, x1);
    int16_t ln[16], lx[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ln), n0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lx), x0);
    MinMaxScalar(ln, 16, mn, mx);
    MinMaxScalar(lx, 16, mn, mx);
  }
  MinMaxScalar(s + i, count - i, mn, mx);
}

template <typename T>
void MinMaxMore(const T* s, int64_t count, T& mn, T& mx) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) MinMaxAvx2(s, count, mn, mx);
  else MinMaxSse2(s, count, mn, mx);
}
#else
template <typename T>
void MinMaxMore(const T* s, int64_t count, T& mn, T& mx) {
  MinMaxScalar(s, count, mn, mx);
}
#endif

template <typename T>
void MinMaxBlock(const T* s, int64_t count, T& mn, T& mx) {
  mn = mx = s[0];
  MinMaxMore(s, count, mn, mx);
}

// --- drawing a slot --------------------------------------------------------------------

bool Valid(int16_t v) { return v != kGap_GraphPoly; }

// Column strokes slant by one pixel in the trace's direction on devices
// other than the screen (printer pages join them that way).
void DrawSlot(GraphicsWindow* w, const PolylineSlot& slot, int32_t slant) {
  if (!slot.buffer) return;
  const Entry* e = reinterpret_cast<const Entry*>(slot.buffer);
  if (slot.pointForm) {
    if (slot.lines) {
      if (slot.count <= 0) return;
      bool lifted = true;
      for (int32_t i = 0; i <= slot.count; ++i) {
        if (!Valid(e[i].a) || !Valid(e[i].b)) {
          lifted = true;
        } else if (lifted) {
          MoveTo_PDraw(e[i].a, e[i].b);
          lifted = false;
        } else {
          LineTo_PDraw(e[i].a, e[i].b);
        }
      }
    }
    if (slot.markers && slot.count >= 0) {
      for (int32_t i = 0; i <= slot.count; ++i)
        if (Valid(e[i].a) && Valid(e[i].b)) DrawMarker_Graphics(w, e[i].a, e[i].b);
    }
    return;
  }
  if (slot.count <= 0) return;
  const int32_t dir = slot.ascending ? 1 : -1;
  if (slot.lines) {
    for (int32_t i = 0; i < slot.count; ++i) {
      if (!Valid(e[i].a) || !Valid(e[i].b)) continue;
      const int32_t x = slot.startColumn + i * dir;
      DrawLine_Graphics(x, e[i].a, x + slant, e[i].b);
    }
  }
  const int32_t m = w->markerSpacing;
  if (slot.markers && m > 0) {
    for (int32_t i = 0; i < slot.count; i += m) {
      if (!Valid(e[i].a) || !Valid(e[i].b)) continue;
      DrawMarker_Graphics(w, slot.startColumn + i * dir, (int32_t(e[i].a) + int32_t(e[i].b)) / 2);
    }
  }
}

int32_t Slant(const GraphicsWindow* w, const PolylineSlot& slot) {
  return w->outputDevice == 0 ? 0 : (slot.ascending ? 1 : -1);
}

// Picture files and clipboard pictures are PNG images here, which carry no
// group comments; the bracket is otherwise the one of every drawing call.
bool Begin(GraphicsWindow* w, GraphPortSave& save) { return SetPort_Graphics(w, save); }

void End(GraphicsWindow* w, GraphPortSave& save, bool update) {
  EndPort_Graphics(w, save);
  if (update) Update_FastGraph(w);
}

// Makes sure the slot's buffer holds `entries` entries; FALSE when it
// cannot be had.
bool EnsureBuffer(GraphicsWindow* w, PolylineSlot& slot, int64_t entries) {
  const int64_t bytes = entries * int64_t(sizeof(Entry));
  if (bytes > INT32_MAX) return false;
  if (slot.buffer && slot.bufferSize >= bytes) return true;
  BufferHandle heap = w->descriptor ? w->descriptor->workspace : nullptr;
  if (slot.buffer) FreeRecord_GraphBase(heap, slot.buffer, slot.bufferSize);
  slot.buffer = static_cast<int16_t*>(NewRecord_GraphBase(heap, int32_t(bytes)));
  slot.bufferSize = slot.buffer ? int32_t(bytes) : 0;
  return slot.buffer != nullptr;
}

// How many of the next steps `position += dx` stay short of the boundary,
// at most `limit`, and the position the last of them reaches: the very sums
// the steps make one by one. Within one binade the doubles are a grid of
// spacing u, and as long as the exact sum stays inside it, the rounded sum
// is the old position plus dx rounded to that grid: each step adds the same
// multiple of u, so step j lands on p + j D u exactly. A tie of dx between
// two grid points (rounded to even, which alternates), positions near zero
// or far out, and a step that would leave the binade are left to the step
// by step loop (0).
int64_t StepsBefore(double p, double dx, double boundary, bool ascending, int64_t limit, double& reached) {
  const double a = std::fabs(p);
  if (limit <= 0 || !(a >= 0x1p-900 && a <= 0x1p60) || !(std::fabs(dx) >= 0x1p-900)) return 0;
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  const uint64_t exponent = bits >> 52;                  // a in [2^(exponent-1023), twice that)
  const int64_t Q = int64_t((bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52));  // a / u
  const uint64_t uBits = (exponent - 52) << 52;
  double u = 0;                                          // spacing of the doubles there
  std::memcpy(&u, &uBits, sizeof u);
  const double sign = p < 0 ? -1.0 : 1.0;
  const double dq = sign * dx / u;                       // exact: u is a power of two
  if (!(std::fabs(dq) <= 0x1p50)) return 0;
  const int64_t whole = int64_t(dq);                     // toward zero
  const double part = dq - double(whole);                // exact
  if (part == 0.5 || part == -0.5) return 0;
  const int64_t D = whole + (part > 0.5) - (part < -0.5);  // dq rounded to the nearest
  const int64_t floorDq = whole - (part < 0), ceilDq = whole + (part > 0);
  // Step j is exact while the sum Q + (j - 1) D + dq stays in [2^52, 2^53 - 1].
  const int64_t lo = (int64_t(1) << 52) - floorDq;
  const int64_t hi = (int64_t(1) << 53) - 1 - ceilDq;
  if (Q < lo || Q > hi) return 0;
  int64_t safe = limit;
  if (D > 0) safe = std::min(safe, (hi - Q) / D + 1);
  if (D < 0) safe = std::min(safe, (Q - lo) / -D + 1);
  auto at = [&](int64_t j) { return sign * double(Q + j * D) * u; };
  auto crossed = [&](int64_t j) { return ascending ? at(j) >= boundary : at(j) <= boundary; };
  // The positions move monotonically: the last step short of the boundary
  // from an estimate, then checked on the exact positions.
  int64_t j = safe;
  if (D != 0) {
    const double steps = (boundary - p) / (sign * double(D) * u);
    if (steps < double(safe)) j = steps > 0 ? int64_t(steps) : 0;
  }
  while (j > 0 && crossed(j)) --j;
  while (j < safe && !crossed(j + 1)) ++j;
  reached = at(j);
  return j;
}

// Joins neighbouring columns so that each stroke reaches at least to the
// pixel next to the previous one: no gaps between columns.
void JoinColumns(Entry* e, int32_t count) {
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (!Valid(e[i].a) || !Valid(e[i + 1].b)) continue;
    if (e[i].a < e[i + 1].b) e[i + 1].b = int16_t(e[i].a + 1);
    else if (e[i].b > e[i + 1].a) e[i + 1].a = int16_t(e[i].b - 1);
  }
}

// Turns n samples into the slot's entries and draws them.
template <typename T>
void Trace(GraphicsWindow* w, int32_t slotIndex, double xStart, double xWidth, const T* s, int64_t n, bool lines,
           bool markers, const WorldScaling& sc) {
  if (slotIndex < 0 || slotIndex >= kPolylineSlots_GraphBase) return;
  PolylineSlot& slot = w->polylines[slotIndex];
  const double fx = sc.xFactor, fy = sc.yFactor, oy = sc.yOffset;
  double dx = xWidth * fx / double(n);
  double x = (xStart + sc.xOffset) * fx;
  // A window under three pixels has no scale: there is nowhere to draw, and
  // the new trace still replaces the old one.
  if (fx == 0 || fy == 0 || !std::isfinite(dx) || !std::isfinite(x) || dx == 0) {
    slot.count = 0;
    return;
  }
  const double c0 = std::trunc(x);
  const double perColumn = std::trunc(1 / std::fabs(dx));
  const int64_t spc = perColumn >= 4e18 ? int64_t(4e18) : int64_t(perColumn);

  slot.pointForm = std::fabs(dx) > 0.99997;
  slot.count = 0;
  slot.ascending = dx >= 0;
  slot.lines = lines;
  slot.markers = markers;
  const int32_t dir = slot.ascending ? 1 : -1;
  const double left = w->left, right = w->right;

  double k = 0;
  if (slot.ascending) {
    if (c0 > right) return;
    if (c0 < left) k = std::round((left - c0) / dx);
  } else {
    if (c0 < left) return;
    if (c0 > right) k = std::round((right - c0) / dx);
  }
  if (k > 0) {
    if (k >= double(n)) return;
    x += k * dx;
    n -= int64_t(k);
    s += int64_t(k);
  }
  slot.startColumn = int32_t(std::trunc(x));

  double boundary = 0;
  if (slot.pointForm) {
    if (x + double(n) * dx > right) {
      const double cut = std::round((right - x) / dx) + 2;
      if (cut < double(n)) n = cut > 0 ? int64_t(cut) : 0;
    }
  } else {
    x -= dir;
    boundary = std::trunc(x) + dir;
  }
  if (!(n >= 2 || (n >= 1 && markers))) return;

  const int64_t K = int64_t(w->right) - w->left + 1;
  if (K <= 0 || !EnsureBuffer(w, slot, K + 1)) return;
  Entry* e = reinterpret_cast<Entry*>(slot.buffer);
  auto Y = [&](T v) { return ClipY(slot, (double(v) + oy) * fy); };

  if (n == 1) {
    // A single sample is only a marker; 16-bit samples show it even when
    // lines are asked for.
    const bool show = std::is_same_v<T, int16_t> ? markers : (!lines && markers);
    if (!show) return;
    slot.pointForm = true;
    slot.lines = false;
    slot.count = 0;
    e[0] = Entry{Clamp16(slot.startColumn), Y(s[0])};
  } else if (slot.pointForm) {
    e[0] = Entry{Clamp16(slot.startColumn), Y(s[0])};
    double position = x;
    int32_t count = 0;
    for (int64_t i = 1; i < n && count < K; ++i) {
      position += dx;
      ++count;
      e[count] = Entry{ClipQD(position), Y(s[i])};
    }
    slot.count = count;
  } else if (spc < kBlockSamples) {
    T mn = s[0], mx = s[0];
    double position = x;
    int32_t count = 0;
    int64_t left_ = n;  // samples from the current one to the end
    int64_t i = 0;
    for (;;) {
      if (spc >= kRunSamples) {
        // The samples that stay in the current column, at once. The block
        // rules give the same extremes as the steps below (they differ only
        // between -0 and +0, which make the same row).
        double reached = position;
        const int64_t run = StepsBefore(position, dx, boundary, slot.ascending, left_ - 2, reached);
        if (run > 0) {
          MinMaxMore(s + i + 1, run, mn, mx);
          position = reached;
          i += run;
          left_ -= run;
        }
      }
      position += dx;
      const bool crossed = slot.ascending ? position >= boundary : position <= boundary;
      if (crossed) {
        e[count] = Entry{Y(mn), Y(mx)};
        boundary += dir;
        if (++count >= K) break;
      }
      ++i;
      --left_;
      if (left_ > 1) {
        const T v = s[i];
        if (crossed) {
          mn = mx = v;
        } else {
          if (v <= mn) mn = v;
          else if (v > mx) mx = v;
        }
      } else if (left_ == 1) {
        // The last sample counts only when it begins a column of its own;
        // set onto the boundary, the next pass stores that column.
        if (crossed) {
          mn = mx = s[i];
          position = boundary;
        }
      } else {
        break;
      }
    }
    slot.count = count;
    JoinColumns(e, count);
  } else {
    int32_t count = 0;
    for (int64_t i = 0; i < n && count < K; i += spc) {
      const int64_t len = n - i < spc ? n - i : spc;
      T mn, mx;
      MinMaxBlock(s + i, len, mn, mx);
      e[count++] = Entry{Y(mn), Y(mx)};
    }
    slot.count = count;
    JoinColumns(e, count);
  }
  DrawSlot(w, slot, Slant(w, slot));
}

template <typename T>
void TraceOperation(GraphicsWindow* w, int32_t slot, double xStart, double xWidth, const T* samples, int32_t n,
                    bool lines, bool markers, bool update, bool integerScaling) {
  if (!w || !samples || n <= 0) return;
  GraphPortSave save;
  if (!Begin(w, save)) return;
  Trace(w, slot, xStart, xWidth, samples, n, lines, markers, integerScaling ? w->integer : w->real);
  End(w, save, update);
}

bool ValidPoint(double x, double y) { return IsValidNumber_LongMath(x) && IsValidNumber_LongMath(y); }

template <typename T>
void Polyvector(GraphicsWindow* w, const T* xs, const T* ys, int32_t n, bool update, const WorldScaling& sc) {
  if (!w || !xs || !ys || n <= 0) return;
  GraphPortSave save;
  if (!Begin(w, save)) return;
  if (sc.xFactor != 0 && sc.yFactor != 0) {
    bool lifted = true;
    for (int32_t i = 0; i < n; ++i) {
      const double x = double(xs[i]), y = double(ys[i]);
      if (!ValidPoint(x, y)) {
        lifted = true;
        continue;
      }
      const int16_t h = ClipQD((x + sc.xOffset) * sc.xFactor), v = ClipQD((y + sc.yOffset) * sc.yFactor);
      if (lifted) MoveTo_PDraw(h, v);
      else LineTo_PDraw(h, v);
      lifted = false;
    }
  }
  End(w, save, update);
}

template <typename T>
void MarkerList(GraphicsWindow* w, const T* xs, const T* ys, int32_t n, bool update, const WorldScaling& sc) {
  if (!w || !xs || !ys || n <= 0) return;
  GraphPortSave save;
  if (!Begin(w, save)) return;
  if (sc.xFactor != 0 && sc.yFactor != 0) {
    for (int32_t i = 0; i < n; ++i) {
      const double x = double(xs[i]), y = double(ys[i]);
      if (!ValidPoint(x, y)) continue;
      DrawMarker_Graphics(w, ClipQD((x + sc.xOffset) * sc.xFactor), ClipQD((y + sc.yOffset) * sc.yFactor));
    }
  }
  End(w, save, update);
}

bool SlotIndex(GraphicsWindow* w, int32_t slot) {
  return w && slot >= 0 && slot < kPolylineSlots_GraphBase;
}

}  // namespace

void InitModule_GraphPoly() {
  if (initialized) return;
  initialized = true;
  InitModule_Graphics();
  InitModule_FastGraph();
  InitModule_LongMath();
}

void PolylineReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth, const float* samples,
                            int32_t n, bool lines, bool markers, bool update) {
  TraceOperation(w, slot, xStart, xWidth, samples, n, lines, markers, update, false);
}

void PolylineLongReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth,
                                const double* samples, int32_t n, bool lines, bool markers, bool update) {
  TraceOperation(w, slot, xStart, xWidth, samples, n, lines, markers, update, false);
}

void PolylineInt16_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth,
                             const int16_t* samples, int32_t n, bool lines, bool markers, bool update) {
  TraceOperation(w, slot, xStart, xWidth, samples, n, lines, markers, update, true);
}

void Draw_GraphPoly(GraphicsWindow* w, int32_t slot) {
  if (!SlotIndex(w, slot) || w->outputDevice == 1) return;
  GraphPortSave save;
  if (!Begin(w, save)) return;
  DrawSlot(w, w->polylines[slot], Slant(w, w->polylines[slot]));
  End(w, save, false);
}

void Clear_GraphPoly(GraphicsWindow* w, int32_t slot) {
  if (SlotIndex(w, slot)) w->polylines[slot].count = 0;
}

void SetPolylineYLimits_GraphPoly(GraphicsWindow* w, int32_t slot, double low, double high) {
  if (!SlotIndex(w, slot)) return;
  PolylineSlot& s = w->polylines[slot];
  if (low == 0 && high == 0) {
    s.lowerLimit = 32766;
    s.upperLimit = -32766;
    return;
  }
  const WorldScaling& sc = w->real;
  const double lo = std::isnan(low) ? sc.y1 : (low > sc.y1 ? low : sc.y1);
  const double hi = std::isnan(high) ? sc.y2 : (high < sc.y2 ? high : sc.y2);
  s.lowerLimit = ClipQD((lo + sc.yOffset) * sc.yFactor);
  s.upperLimit = ClipQD((hi + sc.yOffset) * sc.yFactor);
}

void SetMarkerSpacing_GraphPoly(GraphicsWindow* w, int32_t n) {
  if (w) w->markerSpacing = n;
}

void SetPersistency_GraphPoly(GraphicsWindow*, bool) {}

void PolyvectorReal_GraphPoly(GraphicsWindow* w, const float* xs, const float* ys, int32_t n, bool update) {
  if (w) Polyvector(w, xs, ys, n, update, w->real);
}

void PolyvectorLongReal_GraphPoly(GraphicsWindow* w, const double* xs, const double* ys, int32_t n,
                                  bool update) {
  if (w) Polyvector(w, xs, ys, n, update, w->real);
}

void PolyvectorInt16_GraphPoly(GraphicsWindow* w, const int16_t* xs, const int16_t* ys, int32_t n,
                               bool update) {
  if (w) Polyvector(w, xs, ys, n, update, w->integer);
}

void MarkerListReal_GraphPoly(GraphicsWindow* w, const float* xs, const float* ys, int32_t n, bool update) {
  if (w) MarkerList(w, xs, ys, n, update, w->real);
}

void MarkerListLongReal_GraphPoly(GraphicsWindow* w, const double* xs, const double* ys, int32_t n,
                                  bool update) {
  if (w) MarkerList(w, xs, ys, n, update, w->real);
}

void MarkerListInt16_GraphPoly(GraphicsWindow* w, const int16_t* xs, const int16_t* ys, int32_t n,
                               bool update) {
  if (w) MarkerList(w, xs, ys, n, update, w->integer);
}
