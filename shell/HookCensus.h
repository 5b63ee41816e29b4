// The census of the program's procedure variables: which of them still hold
// the procedure they start with (the least form, until the subsystem that
// owns the variable installs its own) and which hold an installed one.
//
// GALVORA_HOOK_CENSUS=<file> makes the program take the starting values as
// it begins and write the census once it is up (after the initialisation
// chain, on the first idle pass): one line "<name>: default" or
// "<name>: installed" per variable, per member of a service table
// ("Services_WindowSwitch.osciDialog"), per chain step and per entry of the
// window switch ("WindowSwitch[Oscilloscope]"), each followed by what the
// variable started with: "nil", "proc <offset>" (a plain function, its
// address less the address of Take_HookCensus, so that the binary's symbol
// table names it) or "object <mangled type>" (a lambda or function object).
// The window-switch entries carry no start. Chain steps and menu
// commands whose defaults are real procedures count as installed; only
// their least forms (the notes of absent subsystems) count as defaults.
// Nothing of this runs unless the variable is set.
#pragma once
#include <string>
#include <vector>

struct CensusLine_HookCensus {
  std::string name;
  bool installed = false;
  std::string start;  // "nil", "proc <offset>", "object <type>" or ""
};

// The names of the census table, in order (window-switch entries are not
// among them: they are counted as they are registered).
std::vector<std::string> Names_HookCensus();

// Takes the starting value of every variable.
void Snapshot_HookCensus();
// The census now, against the values taken by Snapshot_HookCensus.
std::vector<CensusLine_HookCensus> Take_HookCensus();
// Writes the census into the file; FALSE when it could not be written.
bool Write_HookCensus(const char* path);

// For the program's run: with GALVORA_HOOK_CENSUS set, the snapshot (at the
// start) and the census file (once the program is up, only the first time).
void StartIfAsked_HookCensus();
void WriteIfAsked_HookCensus();
