/*
 * Sets up the digitizer's channel descriptions and lookup tables once and registers two of its
 * functions as hooks for the setup procedures. InitModule_Digitizer initializes the modules it
 * depends on, gives each channel a default name, volt unit and scale 1, clears all tables and
 * marks both digital lines as unset with -1. CopyFromSettings_Digitizer later overwrites names,
 * units, scales and offsets from the program settings.
 */
#include "acquisition/Digitizer.h"

#include <cstdio>
#include <cstring>

#include "core/Strings.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"

DigitizerIO IO_Digitizer;

namespace {

// Guards against a second initialization reinstalling defaults over copied settings.
bool initialized = false;

// After zeroing: factor 1, no last index (-1) and not loaded.
void ClearTable(LookupTable& table) {
  std::memset(&table, 0, sizeof table);
  table.Factor = 1.0;
  table.LastIndex = -1;
  table.Loaded = false;
}

void DefaultChannel(DigitizerChannel& channel, const char* prefix, int32_t number) {
  std::memset(&channel, 0, sizeof channel);
  // Produces names such as "Adc-3".
  std::snprintf(channel.Name, sizeof channel.Name, "%s%d", prefix, static_cast<int>(number));
  Assign_Strings(channel.Unit, "V");
  channel.Scale = 1.0;
}

}  // namespace

void InitModule_Digitizer() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Lookups();
  InitModule_SetupProcs();
  for (int32_t i = 0; i < kDacChannels_Digitizer; ++i) DefaultChannel(IO_Digitizer.Dac[i], "Dac-", i);
  for (int32_t i = 0; i < kAdcChannels_Digitizer; ++i) DefaultChannel(IO_Digitizer.Adc[i], "Adc-", i);
  ResetTables_Digitizer();
  IO_Digitizer.LastDigIn = -1;
  IO_Digitizer.LastDigOut = -1;
  // Lets the setup procedures reset tables and copy settings through these hooks.
  ResetDigitizerTables_SetupProcs = ResetTables_Digitizer;
  CopyIORec_SetupProcs = CopyFromSettings_Digitizer;
}

void ResetTables_Digitizer() {
  for (LookupTable& t : IO_Digitizer.DacTable) ClearTable(t);
  for (LookupTable& t : IO_Digitizer.AdcTable) ClearTable(t);
  ClearTable(IO_Digitizer.IGainTable);
  IO_Digitizer.IGainTableLoaded = false;
}

void CopyFromSettings_Digitizer() {
  const ProgramSettings& s = Settings_Setup;
  for (int32_t i = 0; i < kDacChannels_Digitizer; ++i) {
    DigitizerChannel& c = IO_Digitizer.Dac[i];
    Assign_Strings(c.Name, s.DacTheo[i].Name);
    Assign_Strings(c.Unit, s.DacTheo[i].Unit);
    c.Scale = s.DacTheo[i].Scale;
    c.Offset = s.DacTheo[i].Offset;
  }
  for (int32_t i = 0; i < kAdcChannels_Digitizer; ++i) {
    DigitizerChannel& c = IO_Digitizer.Adc[i];
    Assign_Strings(c.Name, s.AdcTheo[i].Name);
    Assign_Strings(c.Unit, s.AdcTheo[i].Unit);
    // ADC scale comes from the settings' Value field, not from a Scale field.
    c.Scale = s.AdcTheo[i].Value;
    c.Offset = s.AdcTheo[i].Offset;
  }
}
