// The Stato P head's side of the digital lines: what the simulated
// interface delivers to it (installed as the interface's digital observer).
#pragma once
#include <cstdint>

#include "platform/tanq/TanqSim.h"

void DigitalOut_StatoPHeadApi(int32_t port, uint16_t value);
// Called by the simulated interface under its lock when it installs a
// board from GALVORA_SIMULATE: powers up the head that GALVORA_HEAD names
// (on the port the board carries commands on) and returns its observer,
// or NIL when the variable names no Stato P head.
DigitalObserver_TanqSim FromEnvironment_StatoPHeadApi(TanqSimBoard board);
