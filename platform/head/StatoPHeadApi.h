// The Stato P head's side of the digital lines: what the simulated
// interface delivers to it (installed as the interface's digital observer).
#pragma once
#include <cstdint>

#include "platform/tanq/TanqSim.h"

void DigitalOut_StatoPHeadApi(int32_t port, uint16_t value);
// The head's analogue and digital inputs of the interface (installed as
// the interface's analog and input sources).
bool AnalogIn_StatoPHeadApi(int32_t input, const double* daVolts, double& volts);
uint16_t DigitalIn_StatoPHeadApi(int32_t port, uint16_t loopback);
// Called by the simulated interface under its lock when it installs a
// board from GALVORA_SIMULATE: powers up the head that GALVORA_HEAD names
// (on the port the board carries commands on) and returns its observer,
// or NIL when the variable names no Stato P head. The caller installs the
// head's analogue and digital inputs with it.
DigitalObserver_TanqSim FromEnvironment_StatoPHeadApi(TanqSimBoard board);
