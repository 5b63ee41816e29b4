// What the three sources of IOControls share: item numbers, the variables
// the items own, and the steps of the digital, DA, serial and parameter
// groups that the window's set-up and refresh call.
#pragma once
#include <cstdint>

#include "iocontrol/IOControls.h"

namespace iocontrol {

enum : int32_t {
  kSerialText = 1,
  kSerialConfig = 2,
  kSerialSend = 3,
  kSerialH = 4,
  kDigClear = 5,
  kDigBits = 6,
  kDigWord = 7,
  kDigIn = 8,
  kDigMode = 9,
  kDigLabel = 10,
  kDigOutH = 11,
  kDigInH = 12,
  kDac0 = 13,
  kDacsH = 21,
  kAdc0 = 22,
  kAdcH = 38,
  kValue0 = 39,
  kValueName0 = 71,
  kValuesH = 104,
  kSolAmpl = 105,
  kIntSolList = 106,
  kExtSolList = 107,
  kIntSol = 108,
  kIntSolH = 109,
  kExtSol = 110,
  kExtSolH = 111,
  kGain = 112,
  kSealResistance = 186,
  kWindowSwitch = 190,
};

constexpr double kMaxReal = 3.402823466385288e38;
constexpr int32_t kDacs = 8;
constexpr int32_t kAdcs = 16;

// Variables owned by items.
extern uint16_t DigBits;    // item 6
extern int32_t DigWord;     // item 7
extern double DacVolts[kDacs];  // items 13..20
extern uint8_t SolAmpl;     // item 105
extern uint8_t IntSolList;  // item 106
extern uint8_t ExtSolList;  // item 107
extern double GainField;    // item 112

bool Tracking();
bool Defined(int32_t item);
// Redraws an item of the window when it exists.
void Redraw(int32_t item);
bool InternalSolShown();
bool Edition01();
int32_t UsedDacs();  // min(8, NumberDacChannels_TanqBase)

// Digital, DA, AD and serial groups.
void BindDigitalAndSerial();
void DoUpdateLimits();
void UpdateSerialPort();
void GetDigOutState();
void ReadDigIn();
void DoUpdateAdc(int32_t n);

// Parameter lines, user values and solutions.
// The records of the parameter lines in the order they are placed.
int32_t ParamLines(int32_t* items, IOParameter** records, int32_t high);
void FillParamFields(int32_t x0, int32_t& y);
void BindParams();
void DoUpdateOne(IOParameter& record, int32_t item);
void RefreshParams();
void CreateSolutionLists();
void UpdateSolPointers();

}  // namespace iocontrol
