// What the potentiostat modules share: the potentiostat's section of the
// configuration ("Pot_" keys), the debug switch and the short name.
#pragma once
#include <cstdint>

struct PotSettings {
  char Version[8];
  double UpdateDelay;
  double AutoRangeMin;
  double AutoRangeMax;
  double AutoRangeRMS;
  double CellActivateDelay;
  double OffsetTimeout;
  double ElectrodeArea;
  double ElectrodeArea2;
  double PH;
  double Ezero;
  double UserRefElectrodePot;
  char UserRefElectrodeName[40];
  bool RelativeMode;
  uint8_t EzeroMode;
  char RefElectrode;
  uint8_t ECorrection;
  bool ECorrectionFromData;
  bool AddEzeroToComment;
  bool AutoRange;
  bool AutoFilterStatoP8;
  uint8_t ElectrodeMode;
  char SerialNumber[8];
  char DeviceNumber[16];
  char SerialPortName[33];  // 32 characters and the terminating zero
  // What the last run left, put back at the next start: the holding value
  // of the potentiostatic mode and the current range as the entry of the
  // window's range list plus 1 (0: none kept).
  double EInitial;
  uint8_t CurrentRangeEntry;
};

extern PotSettings PotState_PotBase;
extern bool DebugOn_PotBase;
extern char PotName_PotBase[16];

void InitModule_PotBase();

// Per channel, the time of the last charge integration step (0: none).
extern double QTime_PotBase[2];
