/*
 * Reads, builds and evaluates tables that map a voltage to a value by descending thresholds. A
 * file is parsed line by line: an optional FACTOR line, then threshold and value pairs, each value
 * scaled by Factor and optionally inverted. LastIndex is set to the number of entries minus two,
 * and LoadTable_Lookups sets Loaded from the outcome. Built-in amplifier tables are filled through
 * the same layout by Builder. LoadAllTables_Lookups sets the current-gain defaults, copies table
 * names from the parameters onto the AD channels that carry them, then loads every named table.
 */
#include "acquisition/Lookups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "core/EncodeNext.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

// The largest finite double, the start of the minimum searches.
constexpr double kLargest = 1.797693134862314e308;
constexpr int32_t kLineLength = 127;

// The error codes counted as a missing file, the only failures that lead to the default folder.
bool NotFound(int32_t code) { return code == -43 || code == -120 || code == -35; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(const char* line) {
  for (const char* p = line; *p; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

void Refuse(const std::string& text) {
  Beep_Alert();
  OK_Alert(StrIn::C(text.c_str()));
}

// Appends rows in order from entry 0. End makes the last row the catch-all whose threshold is
// never compared. Gain stores the inverse, so factor 1e9 and gain 0.5 give 2e-9.
struct Builder {
  LookupTable& table;
  int32_t n = 0;
  void Start(double factor) {
    table.Factor = factor;
    std::memset(table.Entries, 0, sizeof table.Entries);
  }
  void Gain(double threshold, double gain) {
    table.Entries[n++] = {threshold, 1.0 / (table.Factor * gain)};
  }
  void Plain(double threshold, double value) {
    table.Entries[n++] = {threshold, table.Factor * value};
  }
  void End() { table.LastIndex = n - 2; }
};

void FillStatoC5GainTable(LookupTable& table) {
  Builder b{table};
  // 13 rows give LastIndex 11; Loaded is left as it was.
  b.Start(1e6);
  const double rows[][2] = {{5.75, 1},    {5.25, 0.2},  {4.75, 0.1},  {4.25, 0.02}, {3.75, 0.01},
                            {3.25, 0.002}, {2.75, 0.001}, {2.25, 2e-4}, {1.75, 1e-4}, {1.25, 2e-5},
                            {0.75, 1e-5},  {0.25, 2e-6},  {-12, 1e-6}};
  for (const auto& r : rows) b.Gain(r[0], r[1]);
  b.End();
}

// The factor line: "FACTOR", blanks, "=", a number.
bool ReadFactor(const char* line, double& factor) {
  // Position 6 is just past the six letters the caller has matched.
  int32_t pos = 6;
  while (IsBlank(line[pos])) ++pos;
  if (line[pos] != '=') return false;
  ++pos;
  double value = 0.0;
  if (!Real_EncodeNext(StrIn::C(line), pos, value) || !std::isfinite(value)) return false;
  factor = value;
  return true;
}

// One entry line into entry n; FALSE when it does not hold two numbers or
// its value cannot be stored (0 in an inverted table has no inverse).
bool ReadEntry(const char* line, LookupTable& table, int32_t n, bool inverse) {
  int32_t pos = 0;
  double threshold = 0.0;
  double value = 0.0;
  if (!Real_EncodeNext(StrIn::C(line), pos, threshold) ||
      !Real_EncodeNext(StrIn::C(line), pos, value))
    return false;
  // Inverted with factor 1e9, a value of 0.5 scales to 5e8 and is stored as 2e-9. A zero, or any
  // result that is not finite, is refused.
  const double scaled = table.Factor * value;
  const double stored = inverse ? 1.0 / scaled : scaled;
  if ((inverse && scaled == 0.0) || !std::isfinite(stored) || !std::isfinite(threshold))
    return false;
  table.Entries[n] = {threshold, stored};
  return true;
}

bool OpenLookupTable(StrOut path, IOHandle& file) {
  // When the path fails with a missing-file code, the same file name is tried in the default
  // folder. On success the path is replaced by the bare name.
  if (Open_IOBytes(path, nullptr, IORead, file)) return true;
  if (NotFound(GetError_IOFiles())) {
    char fallback[256] = "";
    DefaultPath_Lookups(path, fallback);
    if (Open_IOBytes(fallback, nullptr, IORead, file)) {
      char name[256] = "";
      ExtractNameFromPath_IOBase(path, name);
      Assign_Strings(path, name);
      return true;
    }
  }
  if (NotFound(GetError_IOFiles())) IOError_Alert("Error loading Lookup Table");
  return false;
}

bool LoadLookupTable(LookupTable& table, IOHandle& file, bool inverse) {
  int32_t n = 0;
  bool ok = true;
  int32_t lineNumber = 0;
  bool firstLine = true;
  // The factor used when the file has no FACTOR line.
  table.Factor = inverse ? 1e9 : 1.0;
  char line[kLineLength + 1];
  for (;;) {
    ++lineNumber;
    int32_t count = sizeof line;
    std::memset(line, 0, sizeof line);
    if (!ReadLine_IOBytes(file, count, line)) {
      if (GetError_IOFiles() != -39) IOError_Alert("Error reading Lookup Table");
      break;
    }
    // count is clamped so the terminator stays inside the buffer even if the read reports more.
    line[std::clamp(count, 0, kLineLength)] = 0;
    if (count <= 0 || line[0] == 0) break;
    if (line[0] == '\n') line[0] = ' ';
    // Cutting at ';' first makes a comment-only line blank, so it is skipped and uses no entry.
    if (char* comment = std::strchr(line, ';')) *comment = 0;

    bool entryLine = true;
    // Only the first line is checked for FACTOR, compared case-insensitively on its first six
    // characters. A bad factor marks the load as failed but reading continues.
    if (firstLine) {
      char head[7] = "";
      for (int32_t i = 0; i < 6 && line[i]; ++i)
        head[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
      if (std::strcmp(head, "FACTOR") == 0) {
        entryLine = false;
        if (!ReadFactor(line, table.Factor)) {
          ok = false;
          Refuse("Loading table: error while converting \"FACTOR\"!");
        }
      }
      firstLine = false;
    }
    if (!entryLine) continue;
    if (ReadEntry(line, table, n, inverse)) {
      ++n;
    } else if (!AllBlank(line)) {
      ok = false;
      Refuse("Loading table: conversion error in line " + std::to_string(lineNumber));
      break;
    }
    if (n >= kEntries_Lookups) {
      Refuse(std::string("Loading stopped: there are too many ") +
             "entries for the lookup table (max. is " + std::to_string(kEntries_Lookups - 1) +
             ") !");
      break;
    }
  }
  Close_IOBytes(file);
  // Fewer than two entries fail whatever came before, and LastIndex is then left unchanged.
  if (n > 1) {
    table.LastIndex = n - 2;
    return ok;
  }
  Refuse("At least 2 ranges needed!");
  return false;
}

void LoadTableIfNeeded(StrOut name, LookupTable& table, bool inverse) {
  // Loaded is cleared first, so a channel without a table name ends up not loaded.
  table.Loaded = false;
  if (Length_Strings(name) == 0) return;
  const bool loaded = LoadTable_Lookups(name, table, inverse);
  WriteString_TermIO(StrIn::C(loaded ? "table loaded: \"" : "table NOT loaded: \""));
  WriteFileName_FileIO(name);
  WriteLine_TermIO("\".  ");
}

void SetGain(ChannelParam& p, const char* name, uint8_t source) {
  // The whole name buffer is zeroed before the new name is assigned.
  std::memset(p.LookupTable, 0, sizeof p.LookupTable);
  Assign_Strings(p.LookupTable, StrIn::C(name));
  p.Source = source;
}

void CurrentGainDefaults() {
  ProgramSettings& s = Settings_Setup;
  DigitizerIO& io = IO_Digitizer;
  const uint8_t kind = s.ActiveAmpl;
  // The program kind and amplifier kind choose the gain source, name and built-in table. A
  // non-empty name makes LoadAllTables_Lookups read that file into the same table later. An empty
  // name leaves the table marked not loaded.
  switch (ProgramKind_StimBase) {
    case 2:
      if (kind == 1 || (kind >= 3 && kind <= 6)) {
        SetGain(s.IGain, "", 17);
      } else if (kind == 7 || kind == 8) {
        SetGain(s.IGain, "", 16);
        FillStatoC5GainTable(io.IGainTable);
      } else {
        SetGain(s.IGain, "IGainTable", 3);
        FillStatoC5GainTable(io.IGainTable);
      }
      break;
    case 0:
    case 1:
      if (kind == 8) {
        SetGain(s.IGain, "IGainTable_Axon200B", 3);
        SetGain(s.Bandwidth, "BandwidthTable_Axon200B", 4);
        FillAxon200GainTable_Lookups(io.IGainTable);
        FillAxon200BandwTable_Lookups(io.AdcTable[4]);
      } else if (kind == 7) {
        SetGain(s.IGain, "IGainTable_VexaR", 16);
        FillVxRGainTable_Lookups(io.IGainTable);
      } else {
        SetGain(s.IGain, "", kind > 8 ? 16 : 17);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void InitModule_Lookups() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_IOBytes();
  InitModule_IOFiles();
  InitModule_FileIO();
  InitModule_Alert();
  InitModule_TermIO();
}

bool Value_Lookups(const LookupTable& table, double x, double& value) {
  // Scans thresholds from the top. In the built-in current-gain table filled by
  // FillAxon200GainTable_Lookups, x = 4.5 first exceeds 4.3, giving 1/(1e9·20) = 5e-11. x = 0
  // exceeds none of entries 0–11 and gets entry 12, 1/(1e9·0.05) = 2e-8.
  if (!table.Loaded || table.LastIndex < 0 || table.LastIndex > kEntries_Lookups - 2) return false;
  for (int32_t i = 0; i <= table.LastIndex; ++i) {
    if (x > table.Entries[i].Threshold) {
      value = table.Entries[i].TableValue;
      return true;
    }
  }
  value = table.Entries[table.LastIndex + 1].TableValue;
  return true;
}

void DefaultPath_Lookups(StrIn name, StrOut result) {
  char file[256] = "";
  // Only the file-name part of name is kept; any folder in it is dropped.
  ExtractNameFromPath_IOBase(name, file);
  std::string path = std::string(Settings_Setup.CommonPath) + "LookupTables:" + file;
  Assign_Strings(result, StrIn::C(path.c_str()));
  ReplaceSeparator_IOFiles(result);
}

bool LoadTable_Lookups(StrOut path, LookupTable& table, bool inverse) {
  IOHandle file;
  bool ok = OpenLookupTable(path, file) && LoadLookupTable(table, file, inverse);
  // Loaded follows the result, so an open failure also marks the table not loaded.
  table.Loaded = ok;
  return ok;
}

bool SelectAndLoadTable_Lookups(StrIn prompt, StrOut path, LookupTable& table, bool inverse) {
  char chosen[256] = "";
  char folder[256] = "";
  if (Length_Strings(path) > 0 && ExtractPath_IOBase(path, folder) > 0) {
    Assign_Strings(chosen, path);
  } else {
    DefaultPath_Lookups(path, chosen);
  }
  for (;;) {
    if (!SelectFile_FileIO(chosen, prompt, "", ReadFile_FileIO, false)) return false;
    char loading[256] = "";
    // A copy is loaded because LoadTable_Lookups can shorten its path to the bare name, while
    // chosen keeps the full path for the next prompt and the result.
    Assign_Strings(loading, chosen);
    if (LoadTable_Lookups(loading, table, inverse)) break;
  }
  Assign_Strings(path, chosen);
  return true;
}

void LoadAllTables_Lookups(bool defaults) {
  ProgramSettings& s = Settings_Setup;
  DigitizerIO& io = IO_Digitizer;
  // 1.
  if (defaults && !AmplOnly_StimBase) CurrentGainDefaults();
  // 2. The AD channels take the tables of the parameters they carry.
  ChannelParam* carried[] = {&s.PipettePressure, &s.SealResistance, &s.PipetteResistance,
                             &s.RMSNoise,        &s.Temperature,    &s.RsValue,
                             &s.GLeak,           &s.RSeries,        &s.CSlow,
                             &s.LockInExtPhase};
  // Copies a parameter's table name onto the AD channel named by its Source, skipping a channel's
  // own entry. Later calls overwrite earlier ones for the same channel.
  auto give = [&](const ChannelParam& p) {
    if (p.Source < kAdcChannels_Digitizer && &p != &s.AdcTheo[p.Source])
      std::memcpy(s.AdcTheo[p.Source].LookupTable, p.LookupTable, sizeof p.LookupTable);
  };
  for (ChannelParam* p : carried) give(*p);
  for (const ChannelParam& p : s.UserParam) give(p);
  give(s.CellPotential);
  give(s.Bandwidth);
  for (const ChannelParam& p : s.AdcTheo) give(p);
  // 3. The current's channel reads no table.
  if (s.CurrentIn >= 0 && s.CurrentIn < kAdcChannels_Digitizer)
    std::memset(s.AdcTheo[s.CurrentIn].LookupTable, 0, sizeof s.AdcTheo[s.CurrentIn].LookupTable);
  // 4.-6.
  for (int32_t n = 0; n < kAdcChannels_Digitizer; ++n)
    LoadTableIfNeeded(s.AdcTheo[n].LookupTable, io.AdcTable[n], false);
  for (int32_t n = 0; n < kDacChannels_Digitizer; ++n) {
    // Only DA channels in mode 1 read a table.
    if (s.DacTheo[n].Mode == 1) {
      LoadTableIfNeeded(s.DacTheo[n].LookupTable, io.DacTable[n], false);
    } else {
      io.DacTable[n].Loaded = false;
    }
  }
  // The current-gain table is read inverted, and the digitizer's flag mirrors its outcome.
  LoadTableIfNeeded(s.IGain.LookupTable, io.IGainTable, true);
  io.IGainTableLoaded = io.IGainTable.Loaded;
}

double CheckBounds_Lookups(double x, const LookupTable& table) {
  double smallest = kLargest;
  double largest = 0.0;
  // Entries 0..LastIndex+1 take part, clamped to the array. largest starts at 0, so tables of only
  // negative values bound x above by 0. With the built-in bandwidth table of
  // FillAxon200BandwTable_Lookups, 60000 becomes 50000.
  const int32_t last = std::clamp(table.LastIndex + 1, 0, kEntries_Lookups - 1);
  for (int32_t i = 0; i <= last; ++i) {
    smallest = std::min(smallest, table.Entries[i].TableValue);
    largest = std::max(largest, table.Entries[i].TableValue);
  }
  if (x < smallest) return smallest;
  if (x > largest) return largest;
  return x;
}

double NextEntry_Lookups(double x, const LookupTable& table, bool up) {
  // Aims 10% past x and returns the end of the neighbouring pair that brackets the aim. In the
  // bandwidth table, x = 5000 up aims at 5500, which lies in (5000, 10000), and gives 10000; down
  // it aims at 4500 and gives 2000.
  const double t = up ? 1.1 * x : 0.9 * x;
  double largest = 0.0;
  double smallest = kLargest;
  const int32_t last = std::clamp(table.LastIndex, -1, kEntries_Lookups - 2);
  for (int32_t i = 0; i <= last; ++i) {
    double e = table.Entries[i].TableValue;
    double f = table.Entries[i + 1].TableValue;
    if (e > f) std::swap(e, f);
    if (e <= t && t <= f) return up ? f : e;
    largest = std::max(largest, f);
    smallest = std::min(smallest, e);
  }
  // An aim outside every pair gives the table's extreme on that side.
  return up ? largest : smallest;
}

void FillVxRGainTable_Lookups(LookupTable& table) {
  Builder b{table};
  // 11 rows give LastIndex 9; Loaded is left as it was.
  b.Start(1e9);
  const double rows[][2] = {{9.5, 0.5}, {7, 1},      {5, 2},     {3, 5},     {1, 10},    {-1, 20},
                            {-3, 50},   {-5.1, 100}, {-7, 200},  {-9.5, 500}, {-12, 1000}};
  for (const auto& r : rows) b.Gain(r[0], r[1]);
  b.End();
}

void FillAxon200GainTable_Lookups(LookupTable& table) {
  Builder b{table};
  b.Start(1e9);
  const double rows[][2] = {{6.3, 500}, {5.8, 200}, {5.3, 100}, {4.8, 50},  {4.3, 20},
                            {3.8, 10},  {3.3, 5},   {2.8, 2},   {2.3, 1},   {1.8, 0.5},
                            {1.3, 0.2}, {0.8, 0.1}, {-10, 0.05}};
  for (const auto& r : rows) b.Gain(r[0], r[1]);
  b.End();
  table.Loaded = true;
}

void FillAxon200BandwTable_Lookups(LookupTable& table) {
  Builder b{table};
  b.Start(1.0);
  const double rows[][2] = {{9, 50000}, {7, 10000}, {5, 5000}, {3, 2000}, {-10, 1000}};
  for (const auto& r : rows) b.Plain(r[0], r[1]);
  b.End();
  // 5 rows stored unscaled, with factor 1, and LastIndex 3.
  table.Loaded = true;
}
