// The digitizer record: the DA and AD channels of the interface as the
// rest of the program sees them (names, units, stimulus scale and offset,
// the value each DA channel holds now, the holding last set by the
// amplifier front end), the lookup tables of the channels and of the
// current gain, and the digital words the I/O Control window drew last.
// One instance for the whole run; the configuration fills names, units,
// scales and offsets (through CopyIORec_SetupProcs, installed here).
#pragma once
#include <cstdint>

#include "acquisition/Lookups.h"

constexpr int32_t kDacChannels_Digitizer = 8;
constexpr int32_t kAdcChannels_Digitizer = 16;

struct DigitizerChannel {
  char Name[32];       // "Dac-n" / "Adc-n" by default
  char Unit[8];        // "V" by default
  double Scale;        // DA: volts put out per unit; AD: volts per volt
  double Offset;       // DA: volts added to the output
  double Holding;      // DA: the value the channel holds now, in its unit
  double LastShown;    // the value last drawn in the I/O Control window
  double AmplHolding;  // DA: the holding the amplifier front end set last
  uint8_t AmplMode;    // DA: the amplifier mode AmplHolding was set with
};

struct DigitizerIO {
  DigitizerChannel Dac[kDacChannels_Digitizer];
  DigitizerChannel Adc[kAdcChannels_Digitizer];
  LookupTable DacTable[kDacChannels_Digitizer];
  LookupTable AdcTable[kAdcChannels_Digitizer];
  LookupTable IGainTable;
  bool IGainTableLoaded;
  int16_t LastDigIn;   // -1: nothing shown yet
  int16_t LastDigOut;  // -1: nothing shown yet
};

extern DigitizerIO IO_Digitizer;

// Once: clears the record to its defaults (names "Dac-n" and "Adc-n",
// unit "V", scale 1, every table empty and not loaded, no digital word
// shown) and installs the two channel-table procedures of the settings.
void InitModule_Digitizer();

// Every table of the record: factor 1, LastIndex -1, not loaded.
void ResetTables_Digitizer();
// From the settings: per DA channel name, unit, scale and offset; per AD
// channel name, unit, present value (its scale) and offset.
void CopyFromSettings_Digitizer();
