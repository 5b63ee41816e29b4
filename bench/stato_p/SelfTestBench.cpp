// The Stato P self test on the simulated head (board 1 on a simulated
// Tanq-B, program clock faked so every wait and sampling run costs only its
// computation): the wall time of a full run with time constants next to the
// simulated time it stands for, and the readings of the multiplexer path
// next to a plain copy of the same samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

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
  StatoPHeadConfig head;
  head.port = 1;
  head.analog.noise = 50e-6;
  Attach_StatoPHeadSim(head);
  InitModule_StatoTypes();
  InitModule_VelnorBoards();
  InitModule_StPSet();
  InitModule_StPMeasure();
  InitModule_StPProtocol();
  InitModule_Protocol();
  StatoState& s = State_StatoTypes;
  s.CommandOut = 9;
  s.MuxAdc = 7;
  s.StimDac = 3;
  s.ImonAdc = 6;
  s.VmonAdc = 5;
  s.TestDac = 1;
  s.ActiveChannel = 0;
  s.BoardVersion = 'A';
  s.P.VoltageSubtractOn = s.P.CurrentSubtractOn = true;
  SendToHardware_StPSet = true;
  ActiveBoard_StPSet(1);
  return true;
}

void TearDownHead() {
  Detach_StatoPHeadSim();
  SendToHardware_StPSet = false;
  Shutdown_Tanq();
  Reset_TanqSim();
  RemoveFakeClock();
}

void FullRun() {
  SetDefaults_StPMeasure();
  MuxTransfer_StPMeasure();
  InternalGround_StPMeasure();
  StimScale_StPMeasure();
  StimFilter_StPMeasure();
  CMR2_StPMeasure();
  CMR1_StPMeasure();
  ControlAmpOffsetDac_StPMeasure();
  WorkingElectrode_StPMeasure();
  CurrentRange_StPMeasure();
  VoltageOutputAmplifier_StPMeasure();
  InitDac_StPMeasure();
  SubtrDac_StPMeasure();
  InitSubtrDac_StPMeasure();
  CurrentOutputAmplifier_StPMeasure();
  CurrentFilter_StPMeasure();
  VoltageFilter_StPMeasure();
  ClampGain_StPMeasure();
  IRCompGain_StPMeasure();
  MeasuredVoltOffDac_StPMeasure();
  OCP_OffsetDac_StPMeasure();
  StimFilterTau_StPMeasure();
  CurrentFilterTau_StPMeasure();
  VoltageFilterTau_StPMeasure();
  ControlAmplifierTau_StPMeasure();
}

// Reports the simulated seconds of one run and how many simulated seconds
// pass per wall second (the aim is at least 100).
void BM_FullSelfTest(benchmark::State& state) {
  if (!SetUpHead()) {
    state.SkipWithError("no simulated interface");
    return;
  }
  double simulated = 0.0;
  for (auto _ : state) {
    const double start = ElapsedSeconds();
    FullRun();
    simulated += ElapsedSeconds() - start;
  }
  state.counters["simulated_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
  state.counters["simulated_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  TearDownHead();
}
BENCHMARK(BM_FullSelfTest)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int32_t kSamples = 512;

void BM_MuxReadings(benchmark::State& state) {
  if (!SetUpHead()) {
    state.SkipWithError("no simulated interface");
    return;
  }
  MuxChannel_StPSet(8);
  double mean = 0.0, rms = 0.0;
  for (auto _ : state) {
    MeanAndRms_ADMeasure(7, 0.2e-3, kSamples, mean, rms);
    benchmark::DoNotOptimize(mean);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  TearDownHead();
}
BENCHMARK(BM_MuxReadings)->Unit(benchmark::kMicrosecond);

void BM_CopySamples(benchmark::State& state) {
  std::vector<int16_t> from(kSamples, 32000), to(kSamples);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), sizeof(int16_t) * kSamples);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CopySamples)->Unit(benchmark::kMicrosecond);

}  // namespace
