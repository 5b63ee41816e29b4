// Sending the whole Stato K state to a simulated two-channel head (board
// "N" on a simulated Tanq-B, program clock faked so the multiplexer waits
// cost nothing), next to the same command words sent raw through the
// command port. The whole-state load also reads the multiplexer twice
// (pre-amplifier and booster), which the raw reference does not do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "records/StatoTypes.h"

namespace {

bool SetUpHead() {
  InstallFakeClock(1000.0, 1.5e9);
  TanqSimConfig c;
  c.board = TanqB_TanqSim;
  c.cell.cm = 0.0;
  Configure_TanqSim(c);
  InitModule_Tanq();
  WriteToTermIO = false;
  if (!InitInterface_Tanq(TanqB_BoardKind)) return false;
  StatoKHeadConfig head;
  head.letter = 'N';
  Attach_StatoKHeadSim(head);
  InitModule_StatoTypes();
  std::memset(States_StatoTypes, 0, sizeof States_StatoTypes);
  InitModule_StKSet();
  InitModule_StKSetDisk();
  InitModule_StKSetRing();
  InitModule_StKPanel();
  InitModule_StKScale();
  InitState_StKPanel();
  State_StatoTypes.BoardVersion = 'N';
  AssignVersion_StKPanel('N');
  SendToHardware_StKSet = true;
  return true;
}

void TearDownHead() {
  Detach_StatoKHeadSim();
  SendToHardware_StKSet = false;
  Shutdown_Tanq();
  Reset_TanqSim();
  RemoveFakeClock();
}

void BM_LoadTheStatoKState(benchmark::State& state) {
  if (!SetUpHead()) {
    state.SkipWithError("no simulated interface");
    return;
  }
  const StatoState saved = State_StatoTypes;
  for (auto _ : state) {
    State_StatoTypes = saved;
    LoadTheState_StKPanel();
  }
  ClearWords_StatoKHeadSim();
  State_StatoTypes = saved;
  LoadTheState_StKPanel();
  state.counters["words"] = static_cast<double>(Words_StatoKHeadSim().size());
  TearDownHead();
}
BENCHMARK(BM_LoadTheStatoKState)->Unit(benchmark::kMicrosecond);

void BM_SameWordsRaw(benchmark::State& state) {
  if (!SetUpHead()) {
    state.SkipWithError("no simulated interface");
    return;
  }
  ClearWords_StatoKHeadSim();
  LoadTheState_StKPanel();
  std::vector<uint16_t> words = Words_StatoKHeadSim();
  const int32_t code = State_StatoTypes.CommandOut;
  for (auto _ : state) {
    for (uint16_t w : words) SendToStatoKPort_VelnorBoards(code, w & 0xBFFF);
    FlushCache_VelnorBoards();
  }
  state.counters["words"] = static_cast<double>(words.size());
  TearDownHead();
}
BENCHMARK(BM_SameWordsRaw)->Unit(benchmark::kMicrosecond);

}  // namespace
