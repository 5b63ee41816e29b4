// An idle pass of the microscope's periodic task (installed, no scan, no
// tracking, between two refreshes) next to the one clock read that such a
// pass cannot do without. Aim: within twice the reference.
#include <benchmark/benchmark.h>

#include "core/RealTime.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"

namespace {

void BM_PeriodicClockRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetTime_RealTime());
}
BENCHMARK(BM_PeriodicClockRead);

void BM_IdlePeriodicTask(benchmark::State& state) {
  InitAllModules_SECMProcs();
  TipmiraIsActive_SECMGlobal = true;
  // The refresh is far off: every pass is idle.
  NextUpdateTime_SECMProcs = GetTime_RealTime() + 1e9;
  for (auto _ : state) PeriodicTask_SECMProcs();
  TipmiraIsActive_SECMGlobal = false;
}
BENCHMARK(BM_IdlePeriodicTask);

}  // namespace
