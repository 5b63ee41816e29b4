// The set-up of each further sweep of a series with 32 traces (16 sampled,
// 16 computed): trace counts, the sweep and trace entries with their
// names, scaling and links, the holdings. The series is not stored, so
// every sweep reuses the one sweep entry, as a running series does between
// stored sweeps. The reference is the least that any set-up must do: reset
// the same sweep and 32 trace entries with the data tree's own
// initialisers.
#include <benchmark/benchmark.h>

#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int kTraces = 32;

Stimulation* Prepare() {
  static Stimulation* sequence = nullptr;
  // Built again once another benchmark has made or opened trees (bench/Records.h).
  static int32_t made = -1;
  static TreeHandle pulsed = nullptr;
  if (sequence && !TreesChanged_Bench(made, pulsed)) return sequence;
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_StimRun();
  InitAqDescr_StimRun();
  FileTrees& t = CurrTree_TreeTools;
  NewTrees_Bench();
  made = TreesMade_Bench();
  pulsed = t.PulsedTree;
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  State_StimBase.MaxStimPoints = 1000;
  State_StimBase.MaxStimTraces = 2;
  State_StimBase.MaxSamplePoints = 1000;
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
  sequence = Created<Stimulation>(t.StimTree, t.StimRoot);
  sequence->NumberSweeps = 1000;
  sequence->SampleInterval = 1e-4;
  sequence->IsValid = true;
  for (int i = 0; i < kTraces; ++i) {
    auto* c = Created<StimChannel>(t.StimTree, sequence);
    c->DacMode = i == 0 ? 1 : 0;  // one stimulus drives every input
    c->AdcMode = i < 16 ? 1 : 4;
    c->AdcChannel = static_cast<int16_t>(i % 16);
    c->CompFactor = 1;
    c->LinkChannel = 1;
    auto* g = Created<StimSegment>(t.StimTree, c);
    g->StoreKind = 1;
    g->Duration = 0.1;
    g->DeltaVFactor = 1.0;
    g->DeltaTFactor = 1.0;
  }
  char label[32] = "";
  SetupSweep_StimRun(label, sizeof label - 1, sequence, true, 1, true, false, false);
  return sequence;
}

void BM_FurtherSweepSetup(benchmark::State& state) {
  Stimulation* sequence = Prepare();
  char label[32] = "";
  int32_t n = 2;
  for (auto _ : state) {
    const bool ok =
        SetupSweep_StimRun(label, sizeof label - 1, sequence, false, n, true, false, false);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("set-up failed");
    n = n < 1000 ? n + 1 : 2;
  }
  state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_FurtherSweepSetup);

void BM_ResetEntriesReference(benchmark::State& state) {
  Prepare();
  SweepRecord* sweep = AqDescr_StimRun.Sweep;
  int32_t n = 2;
  for (auto _ : state) {
    InitializeSweep_TreeTools(sweep, n);
    for (int32_t i = 1; i <= kTraces; ++i)
      InitializeTrace_TreeTools(static_cast<TraceRecord*>(Get_Tree(sweep, i)), i);
    benchmark::ClobberMemory();
    n = n < 1000 ? n + 1 : 2;
  }
  state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_ResetEntriesReference);

}  // namespace
