// Turning a trace into a 1000-pixel polyline (slot contents and the drawing
// of its columns), from 10^5 to 10^8 samples, next to the naive way: Cairo
// line_to through every sample, then one stroke.
//
// The polyline must be linear in the samples and allocate nothing per
// sample: "allocs" counts operator new calls per polyline (the same for
// every length). Aim: 10^7 samples in under 16 ms on one core.
//
// For comparison, measured once by hand on the same machine: numpy's
// np.minimum.reduceat / np.maximum.reduceat over 1000 equal blocks of a
// float32 array of 10^7 samples take about 2.0 ms together (the array
// read twice; no NaN rule, no drawing).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "bench/Check.h"
#include "bench/StreamingRead.h"
#include "platform/PBackend.h"
#include "text/GraphPoly.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {
std::atomic<int64_t> allocations{0};
}

// Counts every allocation; the library's operator delete frees what
// malloc gave.
__attribute__((noinline)) void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

namespace {

constexpr int32_t kWidth = 1000;

// One trace of n samples at a time (10^8 floats are 400 MB).
template <typename T>
const std::vector<T>& Samples(int64_t n) {
  static std::vector<T> data;
  if (int64_t(data.size()) != n) {
    std::vector<T>().swap(data);
    data.resize(size_t(n));
    uint32_t state = 1;
    for (int64_t i = 0; i < n; ++i) {
      state = state * 1664525u + 1013904223u;
      const double noise = double(state >> 16) / 65536.0 - 0.5;
      data[size_t(i)] = T(100 * std::sin(double(i) * 6.28e-5) + 10 * noise);
    }
  }
  return data;
}

struct TraceWindow {
  GraphicsWindow* top = nullptr;
  GraphicsWindow* w = nullptr;
  TraceWindow() {
    InitModule_ModWindow();
    InitModule_GraphPoly();
    Start_PBackend(Headless_PBackend, 1024, 768);
    Initialize_Graphics();
    WindowParameters p{40, 4, 340, 4 + kWidth + 2, 22, 12};
    top = Create_ModWindow(0, p, 8, "Traces", true, true, true);
    // kWidth columns inside the one-pixel margins.
    w = CreateWindowInt_Graphics(top, 0, 0, kWidth + 1, 300);
    SetScaling_Graphics(w, 0, -150, 1, 150);
    SetScalingInt_Graphics(w, 0, -150, 1, 150);
  }
  ~TraceWindow() {
    Remove_ModWindow(top);
    Shutdown_PBackend();
  }
};

template <typename T>
void Polyline(GraphicsWindow* w, const std::vector<T>& s) {
  const int32_t n = int32_t(s.size());
  if constexpr (std::is_same_v<T, float>) PolylineReal_GraphPoly(w, 0, 0, 1, s.data(), n, true, false, false);
  else if constexpr (std::is_same_v<T, double>) PolylineLongReal_GraphPoly(w, 0, 0, 1, s.data(), n, true, false, false);
  else PolylineInt16_GraphPoly(w, 0, 0, 1, s.data(), n, true, false, false);
}

template <typename T>
void BM_Polyline(benchmark::State& state) {
  const std::vector<T>& s = Samples<T>(state.range(0));
  TraceWindow tw;
  Polyline(tw.w, s);  // the slot buffer is taken once, then reused
  const int64_t before = allocations.load();
  for (auto _ : state) {
    Polyline(tw.w, s);
    benchmark::DoNotOptimize(tw.w->polylines[0].buffer[0]);
  }
  state.counters["allocs"] =
      benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["columns"] = tw.w->polylines[0].count;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The largest lengths; in the check of every benchmark (bench/Check.h) 10^6.
const int64_t kLargest = Full_Bench<int64_t>(100000000, 1000000);
const int64_t kLargestDouble = Full_Bench<int64_t>(10000000, 1000000);

BENCHMARK_TEMPLATE(BM_Polyline, float)->RangeMultiplier(10)->Range(100000, kLargest)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Polyline, double)->RangeMultiplier(10)->Range(100000, kLargestDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Polyline, int16_t)->RangeMultiplier(10)->Range(100000, kLargest)->Unit(benchmark::kMillisecond);

// The limit: one streaming read of the same samples in their own type
// (10^7 floats are 40 MB, 10^7 int16 samples 20 MB), each sample touched
// once, in vectors of 32 bytes.
template <typename T>
void BM_StreamingRead(benchmark::State& state) {
  using V = std::conditional_t<std::is_same_v<T, float>, StreamV8, StreamV16>;
  const std::vector<T>& s = Samples<T>(state.range(0));
  for (auto _ : state) {
    V a = {}, b = {}, c = {}, d = {};
    AddStreaming(s.data(), s.size(), a, b, c, d);
    a += b + c + d;
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_StreamingRead, float)->RangeMultiplier(10)->Range(100000, kLargest)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StreamingRead, int16_t)
    ->RangeMultiplier(10)
    ->Range(100000, kLargest)
    ->Unit(benchmark::kMillisecond);

// The naive way: every sample becomes a path point, Cairo strokes them all.
void BM_CairoLineToEverySample(benchmark::State& state) {
  const std::vector<float>& s = Samples<float>(state.range(0));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth + 2, 300);
  const double step = double(kWidth) / double(s.size());
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 1, 150 - s[0]);
    for (size_t i = 1; i < s.size(); ++i) cairo_line_to(cr, 1 + double(i) * step, 150 - s[i]);
    cairo_stroke(cr);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CairoLineToEverySample)->RangeMultiplier(10)->Range(100000, kLargestDouble)->Unit(benchmark::kMillisecond);

}  // namespace
