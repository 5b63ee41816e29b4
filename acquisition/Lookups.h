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

#include "core/Strings.h"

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

// ---- table files ----------------------------------------------------------------------
// A table file is text: an optional first line "FACTOR" (any case), blanks,
// "=" and a number; then one entry per line, threshold and value; ';'
// starts a comment; a line of blanks is skipped, an empty line ends the
// table; 2 to 60 entries. The value stored is Factor x value, or
// 1 / (Factor x value) for a table read with inversion (the current gain,
// whose default factor 1e9 turns mV/pA into A/V).

// Opens and reads the file at path into table; Loaded := the result. A file
// not found at its path is looked for under its file name in the default
// folder, and path then becomes that bare name. Every fault is shown in an
// alert.
bool LoadTable_Lookups(StrOut path, LookupTable& table, bool inverse);
// CommonPath "LookupTables:" and the file-name part of name, with '/'
// separators.
void DefaultPath_Lookups(StrIn name, StrOut result);
// Lets the user choose a table file, starting in the folder of path (or at
// its default path), until one loads; TRUE with path the chosen file,
// FALSE when the user cancels.
bool SelectAndLoadTable_Lookups(StrIn prompt, StrOut path, LookupTable& table, bool inverse);
// With defaults (and not amplifier-only), sets the current gain's table
// name, source and built-in table for the configured amplifier; gives each
// AD channel the table of the parameter it carries; then loads every table
// that has a name (AD, DA with table scaling, current gain) and writes a
// Notebook line for each.
void LoadAllTables_Lookups(bool defaults);

// ---- searches -----------------------------------------------------------------------------
// x limited to the smallest and largest value of the table's entries.
double CheckBounds_Lookups(double x, const LookupTable& table);
// The next table value above (up) or below 1.1 x or 0.9 x.
double NextEntry_Lookups(double x, const LookupTable& table, bool up);

// ---- built-in tables -------------------------------------------------------------------
void FillVxRGainTable_Lookups(LookupTable& table);
void FillAxon200GainTable_Lookups(LookupTable& table);   // Loaded
void FillAxon200BandwTable_Lookups(LookupTable& table);  // Loaded
