// The head's side of the digital lines: what the simulated interface
// delivers to it (installed as the interface's digital observer).
#pragma once
#include <cstdint>

#include "platform/tanq/TanqSim.h"

void DigitalOut_HeadApi(int32_t port, uint16_t value);

// The head that GALVORA_HEAD names, powered up for the lines of a board as
// the board comes up (a Stato P head with its EEPROM, or a Stato K head):
// fills the lines for the caller to install and calls nothing of the
// interface, so a caller may hold the simulation's lock. FALSE (nothing
// powered up) for no board or a name of no such head.
bool FromEnvironment_HeadApi(TanqSimBoard board, HeadLines_TanqSim& lines);
