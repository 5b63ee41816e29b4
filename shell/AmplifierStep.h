// The potentiostat front end in the initialisation chain: its modules
// started, the chain's hardware step, the logo's amplifier name, the
// amplifier menu and the periodic task taken over from the defaults, and
// the start-up selection's "Continue" given the chain.
#pragma once

#include "core/Strings.h"

void Install_AmplifierStep();

// The configuration of a run on the simulated interface, written into
// folder: "Galvora.set" naming the Stato P1 (letter A) on the Tanq-B, or
// the interface and the Stato P or Stato K head that GALVORA_SIMULATE and
// GALVORA_HEAD name, and the stimulus pool "Galvora.pgf" it names, whose
// sequence "IV" steps the head's stimulus DA and samples its current and
// potential monitors. With the simulated microscope (GALVORA_SIMULATE_SECM=1)
// the configuration switches the microscope on with the folder as its
// common folder, which gets the simulated microscope's "Tipmira.config".
// With GALVORA_BATCH=1 batch control is on, a polling receiver whose batch
// files lie in folder.
// Files that exist are left as they are. FALSE when one could not be
// written.
bool WriteRunConfiguration_AmplifierStep(StrIn folder);
