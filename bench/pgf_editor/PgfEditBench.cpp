// One change in the "PGF-Editor" window for a sequence of 32 channels with
// 50 segments each and 100 sweeps: the guard before the item, the new value,
// the check of the sequence, the rebinding of every item, the redraw of the
// window and the preview. The reference is the 16 ms of one screen frame at
// 60 Hz, within which a change should be done.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/Records.h"
#include "core/Tree.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"

namespace {

constexpr int kChannels = 32, kSegments = 50, kSweeps = 100;

StimSegment* Segment(int channel, int k) {
  auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  return static_cast<StimSegment*>(Get_Tree(Get_Tree(s, channel), k));
}

// The editor open on the large sequence, once.
void OpenEditor() {
  static bool open = false;
  if (open) return;
  open = true;
  Start_PBackend(Headless_PBackend, 1024, 768);
  InitModule_SetupProcs();
  InitModules_PgfDialog();
  InitModule_PgfPool();
  Initialize_Graphics();
  Initialize_ANSITerm();
  State_StimBase.Interactive = false;
  State_StimBase.MaxSamplePoints = 5000000;
  Settings_Setup.PgfViewKind = 0;
  Settings_Setup.PgfPictMode = 3;  // all channels, all sweeps
  GenDefPool_PgfPool();
  auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  s->NumberSweeps = kSweeps;
  s->SampleInterval = 1e-4;
  static_cast<StimChannel*>(Get_Tree(s, 1))->DacChannel = 0;
  for (int j = Entries_Tree(s); j < kChannels; ++j) {
    auto* c = Created<StimChannel>(PgfPoolTree_PgfBase, s);
    FillDefaultChannel_PgfPool(c);
    c->DacMode = 0;
  }
  for (int j = 1; j <= kChannels; ++j) {
    auto* c = static_cast<StimChannel*>(Get_Tree(s, j));
    c->AdcChannel = int16_t((j - 1) % 8);
    for (int k = Entries_Tree(c); k < kSegments; ++k) {
      auto* g = Created<StimSegment>(PgfPoolTree_PgfBase, c);
      FillDefaultStimSegment_PgfPool(s, g);
      g->Duration = 0.002;
      g->Voltage = 0.01 * (k % 7);
      g->DeltaVIncrement = 0.001;
    }
  }
  Initialize_PgfDialog();
  // An interface with 16 inputs and 8 outputs, as the check expects one.
  NumberAdcChannels_TanqBase = 16;
  NumberDacChannels_TanqBase = 8;
  Show_ModDialog(&Dialog_PgfDialog);
  Dialog_PgfDialog.active = true;
}

void BM_ItemChange(benchmark::State& state) {
  OpenEditor();
  DialogRecord& d = Dialog_PgfDialog;
  const int32_t voltage2 = ColumnBase_PgfFill(2) + 2;
  double v = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.helpProc(voltage2));
    v = v > 0.05 ? 0.0 : v + 0.001;
    Segment(1, 2)->Voltage = v;
    LastSelectedItem_ModDialog = voltage2;
    uint8_t kind = 48, character = 0, modifiers = 0;
    d.keyAfterProc(kind, character, modifiers);
    UpdateCartoon_PgfBase();
  }
  // Whether the check passed, so that the time is that of the checked path.
  state.counters["checking"] = CheckingEnabled_PgfBase ? 1 : 0;
}
BENCHMARK(BM_ItemChange)->Unit(benchmark::kMillisecond);

// One frame of a 60 Hz screen.
void BM_Frame(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::microseconds(16667));
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

}  // namespace
