/*
 * Holds the interface numbers declared in daq/TanqBase.h. InitModule_TanqBase resets them to a
 * four-DA, eight-AD board at 3200 units per volt, with a 1 µs tick and a 16384-sample FIFO.
 * ToInterfaceName_TanqBase turns a board kind into its display name.
 */
#include "daq/TanqBase.h"

double AdcUnitsPerVolt_TanqBase[22];
double DacUnitsPerVolt_TanqBase[14];
double MaxInVolts_TanqBase;
double MinInVolts;
double MaxOutVolts_TanqBase;
double MinOutVolts;
int32_t NumberDacChannels_TanqBase;
int32_t NumberAdcChannels_TanqBase;
int32_t NumberDigInChannels;
int32_t NumberDigOutChannels;
double SecPerTick;
double MinSamplingTime;
double MaxSamplingTime;
int32_t FIFOLength_TanqBase;
int16_t DigitalOutState;
char ErrorText_TanqBase[256];
bool WriteToTermIO;
bool SpinCursor;

void ToInterfaceName_TanqBase(uint8_t kind, StrOut text) {
  // Indexed directly by the board kind constants 0..4.
  static const char* const kNames[5] = {"Tanq-A", "Tanq-B", "Loxar H", "Loxar D", "No AD-Board"};
  if (kind <= 4)
    Assign_Strings(text, StrIn::C(kNames[kind]));
  else
    Concat_Strings(text, "???");
}

// Set up again by every call: the program's first module set-up and the
// amplifier hardware's both run it.
void InitModule_TanqBase() {
  InitModule_Strings();
  for (double& f : AdcUnitsPerVolt_TanqBase) f = 3200.0;
  for (double& f : DacUnitsPerVolt_TanqBase) f = 3200.0;
  // 32767 / 3200 is about 10.24 V, the volts of the largest positive unit, so the maxima mirror
  // the -10.24 V minima below.
  MaxInVolts_TanqBase = MaxOutVolts_TanqBase = 32767.0 / 3200.0;
  MinInVolts = MinOutVolts = -10.24;
  NumberDacChannels_TanqBase = 4;
  NumberAdcChannels_TanqBase = 8;
  NumberDigInChannels = 1;
  NumberDigOutChannels = 1;
  SecPerTick = 1.0e-6;
  MinSamplingTime = 5.0e-6;
  MaxSamplingTime = 0.05;
  FIFOLength_TanqBase = 16384;
  DigitalOutState = 0;
  ErrorText_TanqBase[0] = '\0';
  WriteToTermIO = true;
  SpinCursor = false;
}
