// The Stato K head's side of the simulated interface as the interface
// comes up from the environment.
#pragma once

#include "platform/tanq/TanqSim.h"

// Called by a simulated interface as it comes up from the environment,
// possibly under its lock, so it calls nothing of the interface: powers
// up the Stato K head that GALVORA_HEAD names ("statok-<letter>"), listening
// on the port the board carries commands on, and hands back its observer of
// the digital lines and its analogue and digital inputs for the caller to
// install; FALSE (nothing attached) for no board or no Stato K head. The
// head comes with its large EEPROM holding the factory's records: the
// version (the serial number below and the head's letter) and the
// calibration of its nominal transfer.
bool FromEnvironment_StatoKHeadApi(TanqSimBoard board, HeadLines_TanqSim& lines);
constexpr char FactorySerial_StatoKHeadApi[] = "100412";
