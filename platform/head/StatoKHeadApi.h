// The Stato K head's side of the simulated interface as the interface
// comes up from the environment.
#pragma once

#include "platform/tanq/TanqSim.h"

// Called by the simulated interface under its lock when it installs a
// board from GALVORA_SIMULATE, so it calls nothing of the interface: powers
// up the Stato K head that GALVORA_HEAD names ("statok-<letter>"), listening
// on the port the board carries commands on, and hands back its observer of
// the digital lines and its analogue and digital inputs for the caller to
// install; FALSE (nothing attached) for no board or no Stato K head.
bool FromEnvironment_StatoKHeadApi(TanqSimBoard board, DigitalObserver_TanqSim& observer,
                                   AnalogSource_TanqSim& analog, InputSource_TanqSim& input);
