// What the two source files of the LoxarD adapter share beyond
// daq/LoxarDInterface.h. Nothing else includes it.
#pragma once
#include <cstdint>

#include "daq/LoxarDInterface.h"

namespace loxard_adapter {

struct UnitRecord {
  char serial[81];
  double dacScale[5];
  double dacOffset[5];
  double adcScale[9];
  double adcOffset[9];
  int32_t inputAvailable;
  int32_t outputSpace;
  int32_t unitStatus;
  uint16_t clipMask;
  bool overflowSeen;
};

extern UnitRecord UnitDescr[2];
extern int32_t ActiveUnits;
extern int32_t RequestFifoLength;
extern int32_t MaxPulseDacSamples;
extern int32_t MaxPulseAdcSamples;
extern int32_t MappedMuxAdc_Rack1;
extern int32_t MappedMuxAdc_Rack2;
extern bool InternalScaling;
extern bool FileIOFailed;

// Run state (LoxarDInterfaceRun.cpp).
extern UnitSlots_LoxarDInterface UnitSlots[2];
extern int16_t* CacheBuffer;
extern int32_t CacheSamples;
extern int32_t FixAdcDelayOfSlave;
extern bool AllowPulsedSlave;
extern bool WriteFifoCounter;

// Unit and driver channel number of a DA code (outputs 1-7) and of an AD
// code (inputs 1-11).
void GetDacProperties(int32_t code, int32_t& unit, int32_t& output);
void GetAdcProperties(int32_t code, int32_t& unit, int32_t& input);
// A scale of 0 or one that is not a number (a blank EEPROM) is taken as
// the nominal scale: it is divided by.
double UsableScale(double scale);
// Every driver status that is not 0 fails; the file I/O status also marks
// the device for reopening.
bool CallFailed(int32_t status);
// Clears the unit records (serial texts only when asked) and the slot
// records.
void InitUnitRecords(bool clearTexts);
void ClearSlotRecords();
// The run variables to their defaults and the tell-tale files read.
void InitRunVariables();
void DeleteCacheBuffer();

}  // namespace loxard_adapter
