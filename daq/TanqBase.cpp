#include "daq/TanqBase.h"

double AdcUnitsPerVolt[22];
double DacUnitsPerVolt[14];
double MaxInVolts;
double MinInVolts;
double MaxOutVolts;
double MinOutVolts;
int32_t NumberDacChannels;
int32_t NumberAdcChannels;
int32_t NumberDigInChannels;
int32_t NumberDigOutChannels;
double SecPerTick;
double MinSamplingTime;
double MaxSamplingTime;
int32_t FIFOLength;
int16_t DigitalOutState;
char ErrorText[256];
bool WriteToTermIO;
bool SpinCursor;

void ToInterfaceName_TanqBase(uint8_t kind, StrOut text) {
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
  for (double& f : AdcUnitsPerVolt) f = 3200.0;
  for (double& f : DacUnitsPerVolt) f = 3200.0;
  MaxInVolts = MaxOutVolts = 32767.0 / 3200.0;
  MinInVolts = MinOutVolts = -10.24;
  NumberDacChannels = 4;
  NumberAdcChannels = 8;
  NumberDigInChannels = 1;
  NumberDigOutChannels = 1;
  SecPerTick = 1.0e-6;
  MinSamplingTime = 5.0e-6;
  MaxSamplingTime = 0.05;
  FIFOLength = 16384;
  DigitalOutState = 0;
  ErrorText[0] = '\0';
  WriteToTermIO = true;
  SpinCursor = false;
}
