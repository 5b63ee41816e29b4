// One pass of the protocol runner as the main event filter makes it on
// every turn of the event loop: with nothing running, while a protocol
// waits out a delay, and while a timed series waits for its next sweep;
// next to an empty procedure call through a pointer, the least any
// periodic task costs the loop.
#include <benchmark/benchmark.h>

#include "acquisition/StimRun.h"
#include "bench/Records.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "platform/PBackend.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

void Empty() { benchmark::ClobberMemory(); }
void (*volatile emptyProc)() = Empty;

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_ProtRun();
  Settings_Setup.WriteEvents = false;
  Settings_Setup.MinWaitTime = 0.1;
  State_StimBase.ControlStatus = 0;
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Bench");
  auto* e = Created<ProtocolEvent>(ProtocolTree_ProtBase, Protocol_ProtBase);
  FillDefaultEvent_ProtProcs(e, Value_EventKind, 0);
  e->delay = 1.0e9;
  GetMaxEvents_ProtProcs();
}

void BM_EmptyProcedureCall(benchmark::State& state) {
  for (auto _ : state) emptyProc();
}
BENCHMARK(BM_EmptyProcedureCall);

void BM_PassIdle(benchmark::State& state) {
  Prepare();
  StopProtocol_ProtRun();
  for (auto _ : state) NextProtocol_ProtRun();
}
BENCHMARK(BM_PassIdle);

// The monitor refresh that a long delay asks for is switched off (an
// Acquire event with "IOUpdate=OFF"): the pass alone is timed.
void BM_PassDuringDelay(benchmark::State& state) {
  Prepare();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  NextProtocol_ProtRun();  // the event runs; its delay begins
  DoUpdateRmemb_11 = false;
  for (auto _ : state) NextProtocol_ProtRun();
  StopProtocol_ProtRun();
}
BENCHMARK(BM_PassDuringDelay);

void BM_PassSeriesWaitingForSweep(benchmark::State& state) {
  Prepare();
  static Stimulation sequence{};
  sequence.NumberSweeps = 10;
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  DoUpdateRmemb_11 = false;
  State_StimBase.Acquiring = true;
  AqDescr_StimRun.Sequence = &sequence;
  Run_5.sequence = &sequence;
  Run_5.sweepNumber = 1;
  RunAcq_ProtRun.waitingForStart = true;
  RunAcq_ProtRun.nextSweepDue = 1.0e18;
  for (auto _ : state) NextProtocol_ProtRun();
  AqDescr_StimRun.Sequence = nullptr;
  RunAcq_ProtRun.waitingForStart = false;
  State_StimBase.Acquiring = false;
  State_StimBase.ProtocolRunning = false;
  InitVariables_22();
}
BENCHMARK(BM_PassSeriesWaitingForSweep);

}  // namespace
