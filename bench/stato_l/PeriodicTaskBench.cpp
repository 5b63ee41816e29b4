// One pass of the Stato L link with nothing arrived (the poll on the line,
// the instrument silent, the program clock faked so no time-out falls),
// next to one read of the serial port on the same pseudo-terminal: the
// pass should cost little more than the read it is built on.
#include <benchmark/benchmark.h>

#include <vector>

#include "amplifier_front/PotBase.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "daq/serial/SIO.h"
#include "daq/serial/SerialPort.h"
#include "platform/serial/SerialPeerSim.h"
#include "platform/serial/StatoLSim.h"
#include "stato_l/StLAmpl.h"
#include "state/Setup.h"

namespace {

std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

bool OpenLink() {
  InstallFakeClock(1000.0, 1.5e9);
  WriteLine_Hooks = [](const char*) {};
  WriteAlertLine_Hooks = [](const char*) {};
  SetDeviceSource_SIO(Peers);
  StatoLInstrument in;
  if (Create_StatoLSim(in) < 0) return false;
  StatoLSwitches silent;
  silent.silent = true;
  SetSwitches_StatoLSim(silent);
  InitModule_SerialPort();
  Settings_Setup.ActiveAmpl = 5;
  DebugOn_PotBase = false;
  InitModule_StLAmpl();
  Assign_Strings(PotState_PotBase.SerialPortName, "StatoL");
  char message[128] = "";
  if (!OpenPort_StLAmpl(message)) return false;
  PeriodicTask_StLAmpl();  // the poll now fills the line
  return true;
}

void CloseLink() {
  ClosePort_StLAmpl();
  Remove_StatoLSim();
  SetDeviceSource_SIO(nullptr);
  RemoveFakeClock();
}

void BM_PeriodicTaskNothingArrived(benchmark::State& state) {
  if (!OpenLink()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) PeriodicTask_StLAmpl();
  CloseLink();
}
BENCHMARK(BM_PeriodicTaskNothingArrived);

void BM_ReadSerialPortReference(benchmark::State& state) {
  if (!OpenLink()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  char buffer[128];
  for (auto _ : state) {
    int32_t count = 0;
    benchmark::DoNotOptimize(Read_SerialPort(Link_StLAmpl().port, buffer, count));
  }
  CloseLink();
}
BENCHMARK(BM_ReadSerialPortReference);

}  // namespace
