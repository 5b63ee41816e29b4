// Writing a whole amplifier state record to the simulated board of the
// Stato P8 with the command cache on, on the real clock: time per load and
// the cache flushes per load (the holding level on the stimulus DA flushes
// the cache before it writes, so a load flushes more than once). Shown next
// to the same command words sent straight into the cache and flushed once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "platform/head/HeadSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

int64_t flushes = 0;

void CountFlush(const char*) { ++flushes; }

bool Start() {
  TanqSimConfig config;
  config.board = TanqB_TanqSim;
  Configure_TanqSim(config);
  InitModule_Tanq();
  InitModule_VelnorBoards();
  InitModule_VxNBase();
  InitModule_VxNSet();
  LoadDefaults_VxNScale();
  InitModule_VxNPanel();
  if (!InitInterface_Tanq(TanqB_BoardKind)) return false;
  Attach_HeadSim(1);
  BoardVersion_VxNBase = 'Y';
  MapActiveBoard_VxNBase = 1;
  HardwareVersion_VxNBase = 0xFFFF;
  SendToHardware_VxNSet = true;
  GetDefaultState_VxNPanel();
  State_VxNTypes.VHold = 0.05;
  State_VxNTypes.CSlow = 10e-12;
  LoadTheState_VxNPanel();
  // Protocol on: every flush that sends something writes one line.
  SetProperties_VelnorBoards(true, true);
  WriteLine_Hooks = CountFlush;
  return true;
}

void Stop() {
  ResetDefaults_Hooks();
  SetProperties_VelnorBoards(false, false);
  Detach_HeadSim();
  Shutdown_Tanq();
  Reset_TanqSim();
}

void BM_LoadTheState(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no simulated Tanq-B");
    return;
  }
  flushes = 0;
  for (auto _ : state) LoadTheState_VxNPanel();
  state.counters["flushes_per_load"] = benchmark::Counter(static_cast<double>(flushes) / state.iterations());
  Stop();
}
BENCHMARK(BM_LoadTheState)->Unit(benchmark::kMillisecond);

void BM_SameWordsStraightIntoTheCache(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no simulated Tanq-B");
    return;
  }
  ClearWords_HeadSim();
  LoadTheState_VxNPanel();
  std::vector<uint16_t> words;
  for (uint16_t w : Words_HeadSim()) words.push_back(static_cast<uint16_t>(w & 0x3FFF));
  flushes = 0;
  for (auto _ : state) {
    for (uint16_t w : words) SendToVexaNPort_VelnorBoards(9, w, false);
    FlushCache_VelnorBoards();
  }
  state.counters["flushes_per_load"] = benchmark::Counter(static_cast<double>(flushes) / state.iterations());
  state.counters["words"] = static_cast<double>(words.size());
  Stop();
}
BENCHMARK(BM_SameWordsStraightIntoTheCache)->Unit(benchmark::kMillisecond);

}  // namespace
