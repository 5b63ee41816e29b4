// Lookup tables that turn a voltage into the value it stands for: the
// telegraph outputs of amplifiers the program does not control (current
// gain, filter bandwidth, ...) and the DA channels scaled by a table. Each
// entry holds a threshold voltage and a value; an input takes the value of
// the first entry whose threshold it exceeds, the entries being listed in
// descending order of threshold.
//
// The tables live in the digitizer record (acquisition/Digitizer.h): one
// per DA channel, one per AD channel and one for the current gain.
#pragma once
#include <cstdint>

constexpr int32_t kEntries_Lookups = 60;

struct LookupEntry {
  double Threshold;   // volts
  double TableValue;  // delivered for an input above Threshold
};

struct LookupTable {
  double Factor;  // scale of the values (1, or 1e9 for a table read inverted)
  LookupEntry Entries[kEntries_Lookups];
  int32_t LastIndex;  // number of entries - 2
  bool Loaded;        // the entries are valid
};

void InitModule_Lookups();

// The value of the table for input x: the first entry 0..LastIndex whose
// threshold x exceeds, else the last entry (LastIndex + 1), whose
// threshold is never compared. FALSE (value untouched) when the table is
// not loaded or its LastIndex lies outside 0..58.
bool Value_Lookups(const LookupTable& table, double x, double& value);
