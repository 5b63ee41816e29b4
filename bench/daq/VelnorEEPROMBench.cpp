// A head EEPROM page written with its verification on the simulated
// Tanq-B board, on the real clock: write enable, the page write (one run
// of 8324 samples), write disable, the discarded read and the read-back
// (two more runs of 8324 samples), with the waits between them. Shown next
// to the time one page-long run takes at the board's sample interval,
// the floor of each of the three long runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

void Select(bool on) { SendToStatoKPort_VelnorBoards(9, (48 << 8) | (on ? 1 : 0)); }

void BM_PageWriteWithVerification(benchmark::State& state) {
  TanqSimConfig config;
  config.board = TanqB_TanqSim;
  Configure_TanqSim(config);
  InitModule_Tanq();
  InitModule_VelnorBoards();
  InitModule_VelnorEEPROM();
  WriteToTermIO = false;
  if (!InitInterface_Tanq(TanqB_BoardKind)) {
    state.SkipWithError("no simulated Tanq-B");
    return;
  }
  EEPROMHeadConfig head = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
  head.selectRegister = 48;
  Attach_EEPROMHeadSim(head);
  std::vector<uint8_t> page(256);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 13);
  char text[128];
  bool ok = true;
  for (auto _ : state) {
    ok = WritePagesToEEPROM_VelnorEEPROM(3, page.data(), 256, Select, 0, 16, 9, text) && ok;
    page[0]++;
  }
  if (!ok) state.SkipWithError(text);
  state.counters["run_ms"] = 8324 * AcqInterval * 1000.0;
  Detach_EEPROMHeadSim();
  Shutdown_Tanq();
  Reset_TanqSim();
}
BENCHMARK(BM_PageWriteWithVerification)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
