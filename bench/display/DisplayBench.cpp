// Drawing one sweep of 10^6 samples per trace (1 and 4 traces; a redraw
// also of 4 traces of 10^7) into a 1000-pixel-wide off-screen window, from
// the samples in memory to the copy onto the screen, next to the bare
// reference: the polyline of the same samples per trace plus one
// off-screen copy. Arguments: traces, samples per trace.
//
// "Repaint" is the oscilloscope's redraw (LastSweep_Display, as a window
// brought forward or a moved cursor asks for it): the last sweep drawn
// again from the samples its slots hold. "Redraw" shows the same sweep from
// memory again as an acquisition shows a sweep it has just recorded, which
// copies each trace's samples into its slot, since the acquisition's
// buffers take the next sweep's samples (the slots refer to the
// acquisition's buffers while the traces keep them: each trace's samples
// are noted here as the acquisition notes them); "NewSweep" alternates two sweeps
// without overlay, so every draw erases and writes the grid with its
// values again, as during acquisition.
// Aim: a repaint within 1.5x of the reference, 4 traces of 10^7 under 8 ms,
// a sweep shown from memory within 1.25x of one streaming read of its
// samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/Check.h"
#include "bench/StreamingRead.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/GraphPoly.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

constexpr int32_t kWidth = 1000;

struct Scope {
  GraphicsWindow* top = nullptr;
  GraphicsWindow* on = nullptr;
  GraphicsWindow* off = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweeps[2] = {};
  GroupRecord* group = nullptr;
  std::vector<std::vector<float>> samples;
  BufferHandle heap = nullptr;

  Scope(int32_t traces, int32_t points) {
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_ModWindow();
    InitModule_FastGraph();
    InitModule_Display();
    Reset_Display();
    CreateTrees_TreeTools(CurrTree_TreeTools);
    heap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.MaxSamplePoints = points;
    Start_PBackend(Headless_PBackend, 1200, 800);
    Initialize_Graphics();
    WindowParameters p{10, 30, 10 + kWidth + 2, 30 + 400, 22, 12};
    top = Create_ModWindow(0, p, 8, "Oscilloscope", true, true, true);
    on = CreateWindowInt_Graphics(top, 0, 0, kWidth + 1, 400);
    off = CreateOffscreenWindow_FastGraph(on);
    SetDrawingArea_OsciDialog(on, off);

    ProgramSettings& s = Settings_Setup;
    s.FixedYScale = true;
    s.AutoYScaling = false;
    s.FixedXWidth = false;
    s.StartTime = 0;
    s.EndTime = 1;
    s.GridMode = 2;
    s.GridXdigits = s.GridYdigits = 6;
    s.MultiChannels = 1;
    s.OsciBackRGB = White_Graphics;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.FixedYmin[i] = -150;
      s.FixedYmax[i] = 150;
      s.DrawKind[i] = 0;
      s.TraceRGB[i] = Blue_Graphics;
    }
    group = static_cast<GroupRecord*>(Get_Tree(CurrTree_TreeTools.PulsedRoot, 1));
    AddSeries_TreeTools(CurrTree_TreeTools.PulsedTree, group, series, 0);
    series->PageWidth = 1;
    for (SweepRecord*& w : sweeps) {
      AddSweep_TreeTools(CurrTree_TreeTools.PulsedTree, series, w, 0);
      for (int32_t k = 1; k <= traces; ++k) {
        s.DrawKind[k] = ShowBit_Display | VectorBit_Display;
        TraceRecord* r = nullptr;
        AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, w, r, 0);
        samples.emplace_back(Make(k, points));
        r->TraceData = samples.back().data();
        Hold_SharedSamples(r->TraceData, points * int32_t(sizeof(float)), r);
        r->LoadedPoints = r->DataPoints = points;
        r->TraceID = k;
        r->XInterval = 1.0 / points;
        r->XUnit[0] = 's';
        r->YUnit[0] = 'V';
      }
    }
  }
  ~Scope() {
    Forget_SharedSamples();
    for (SweepRecord* w : sweeps)
      for (int32_t i = 1; i <= Entries_Tree(w); ++i) static_cast<TraceRecord*>(Get_Tree(w, i))->TraceData = nullptr;
    SetDrawingArea_OsciDialog(nullptr, nullptr);
    Remove_ModWindow(top);
    Shutdown_PBackend();
    Reset_Display();
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    Delete_Buffer(heap);
  }
  static std::vector<float> Make(int32_t k, int32_t points) {
    std::vector<float> v(static_cast<size_t>(points));
    uint32_t state = 1u + uint32_t(k);
    const double step = 6.28e-5 * 1e6 / points;  // the same curve whatever the length
    for (int32_t i = 0; i < points; ++i) {
      state = state * 1664525u + 1013904223u;
      v[size_t(i)] = float(100 * std::sin(i * step * k) + 10 * (double(state >> 16) / 65536.0 - 0.5));
    }
    return v;
  }
};

void BM_Redraw(benchmark::State& state) {
  Scope scope(int32_t(state.range(0)), int32_t(state.range(1)));
  Sweep_Display(scope.group, scope.series, scope.sweeps[0], false, false, true);
  for (auto _ : state) {
    Sweep_Display(scope.group, scope.series, scope.sweeps[0], false, false, true);
    benchmark::DoNotOptimize(scope.off->polylines[1].count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The oscilloscope's repaint (a window brought forward, a cursor moved):
// the last sweep drawn again from what its slots hold.
void BM_Repaint(benchmark::State& state) {
  Scope scope(int32_t(state.range(0)), int32_t(state.range(1)));
  Sweep_Display(scope.group, scope.series, scope.sweeps[0], false, false, true);
  for (auto _ : state) {
    LastSweep_Display();
    benchmark::DoNotOptimize(scope.off->polylines[1].count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_NewSweep(benchmark::State& state) {
  Scope scope(int32_t(state.range(0)), int32_t(state.range(1)));
  int32_t k = 0;
  for (auto _ : state) {
    Sweep_Display(scope.group, scope.series, scope.sweeps[k], false, false, true);
    k ^= 1;
    benchmark::DoNotOptimize(scope.off->polylines[1].count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The bare limit: each trace's polyline and one copy to the screen.
void BM_ReferencePolylineAndCopy(benchmark::State& state) {
  Scope scope(int32_t(state.range(0)), int32_t(state.range(1)));
  SetScaling_Graphics(scope.off, 0, -150, 1, 150);
  const int32_t traces = int32_t(state.range(0));
  for (auto _ : state) {
    SetRGBForeColor_Graphics(scope.off, Blue_Graphics);
    for (int32_t k = 0; k < traces; ++k)
      PolylineReal_GraphPoly(scope.off, k + 1, 0, 1, scope.samples[size_t(k)].data(), int32_t(state.range(1)),
                             true, false, false);
    Update_FastGraph(scope.off);
    benchmark::DoNotOptimize(scope.off->polylines[1].count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The floor of what is kept and drawn: one streaming read of every trace's
// samples, each sample touched once, in vectors of eight.
void BM_StreamingReadOfTheSamples(benchmark::State& state) {
  Scope scope(int32_t(state.range(0)), int32_t(state.range(1)));
  const size_t n = size_t(state.range(1));
  for (auto _ : state) {
    StreamV8 a = {}, b = {}, c = {}, d = {};
    for (int32_t k = 0; k < int32_t(state.range(0)); ++k) AddStreaming(scope.samples[size_t(k)].data(), n, a, b, c, d);
    a += b + c + d;
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

}  // namespace

namespace {
// 1 and 4 traces of 10^6 samples, 4 of 10^7 with `large`, which the check
// of every benchmark leaves out (bench/Check.h); 10^5 samples there.
void Sweeps(benchmark::internal::Benchmark* b, bool large) {
  const int64_t points = Full_Bench<int64_t>(1000000, 100000);
  b->Args({1, points})->Args({4, points});
  if (large && !Checking_Bench()) b->Args({4, 10000000});
}
void AllSweeps(benchmark::internal::Benchmark* b) { Sweeps(b, true); }
void SmallSweeps(benchmark::internal::Benchmark* b) { Sweeps(b, false); }
}  // namespace

BENCHMARK(BM_Redraw)->Apply(AllSweeps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Apply(AllSweeps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewSweep)->Apply(SmallSweeps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePolylineAndCopy)->Apply(AllSweeps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamingReadOfTheSamples)->Apply(AllSweeps)->Unit(benchmark::kMillisecond);
