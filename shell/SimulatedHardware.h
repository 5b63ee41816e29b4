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

// What the environment names, in the configuration's terms: the board kind
// of the interface GALVORA_SIMULATE names (-1: none, or one this program
// does not simulate) and the potentiostat kind and version letter of the
// head GALVORA_HEAD names (kind 0: none, or a head that `make run`'s
// configuration does not drive: the Stato P8, the serial Stato L).
struct Named_SimulatedHardware {
  int32_t board = -1;
  uint8_t kind = 0;
  char letter = 0;
};
Named_SimulatedHardware Environment_SimulatedHardware();
