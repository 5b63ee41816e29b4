// What the environment asks of the simulated hardware against what the
// configuration holds. GALVORA_SIMULATE names the simulated interface and
// GALVORA_HEAD the simulated potentiostat head; the configuration names the
// interface and the potentiostat the program drives. The configuration wins:
// the program drives what it names, and once it is up it says in the
// Notebook (and on the error output) which of the environment's choices it
// does not use and why, so that a head named in the environment is never
// left unused without a word.
#pragma once
#include <string>
#include <vector>

// The lines that name each difference (none when the environment names
// nothing, or what it names is what the configuration uses).
std::vector<std::string> Differences_SimulatedHardware();
// Writes those lines into the Notebook as alert lines and on the error
// output.
void Report_SimulatedHardware();
