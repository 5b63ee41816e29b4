// An idle pass of the main event filter (the Control window's clock tick
// with nothing due, help keys, the periodic tasks of this build) next to
// its honest limit: one read of the program's clock, which every pass
// needs anyway. Aim: a few microseconds, no allocation, nothing drawn.
#include <benchmark/benchmark.h>

#include "control/ControlDialog.h"
#include "core/RealTime.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

void Prepare() {
  InitModule_StimBase();
  InitSettings_SetupProcs(false);
  InitModule_ControlDialog();
  Services_ChainHooks = DefaultServices_ChainHooks;
  // Nothing is due: the next clock check and display lie ahead.
  NextTimeCheck_ControlDialog = GetTime_RealTime() + 3600.0;
  State_StimBase.NextClockUpdate = GetTime_RealTime() + 3600.0;
  IdleProc_Cellora = nullptr;
}

void BM_IdlePass(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    MainEventFilter_5(nullptr, nullptr, kind, character, modifiers, true);
    benchmark::DoNotOptimize(kind);
  }
}
BENCHMARK(BM_IdlePass);

void BM_ClockRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetTime_RealTime());
}
BENCHMARK(BM_ClockRead);

}  // namespace
