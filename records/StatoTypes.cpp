/*
 * Holds the potentiostat's live state record, one copy per channel, the last error code and the
 * two calibration timings, and gives them their defaults. InitModule_StatoTypes resets the live
 * record and the module variables. SyncState_StatoTypes then copies the fields shared by both
 * channels from the live record into one channel copy. ErrorText_StatoTypes turns Error_StatoTypes
 * into text, asking the interface layer's installed procedure for code 1. IsValid_StatoTypes
 * accepts a record only by its magic and model code.
 */
#include "records/StatoTypes.h"

#include <cstring>

StatoState State_StatoTypes;
StatoState States_StatoTypes[2];
StatoErrorCode Error_StatoTypes = 0;
// These two defaults are set again by InitModule_StatoTypes, so they hold both before and after it
// runs.
double CellActivateDelay_StatoTypes = 2.0;
double OffsetTimeout_StatoTypes = 5.0;
InterfaceErrorTextProc InterfaceErrorText_StatoTypes = nullptr;

namespace {

bool initialized = false;

// Indexed by the error code itself. Entry 1 stays empty because ErrorText_StatoTypes takes code
// 1's text from the interface layer and never reads this entry.
const char* const kErrorTexts[] = {
    "no error",                     // 0
    "",                             // 1: the interface layer's text
    "unknow error",                 // 2
    "no SCALE file loaded",         // 3
    "no mux-gain",                  // 4
    "mux-gain not OK",              // 5
    "EEPROM-string faulty",         // 6
    "serial number conflict",       // 7
    "board version conflict",       // 8
    "version conflict",             // 9
    "unknown version (faulty?)",    // 10
    "wrong file length",            // 11
    "wrong file ID",                // 12
    "timeout",                      // 13
    "EEPROM cache error",           // 14
    "AD/DA-board not initialized",  // 15
    "error in StatoMeasure",        // 16
    "range error",                  // 17
    "fatal error in user function", // 18
    "not implemented",              // 19
};

// Compares at most the 8 bytes of the field and stops at the first NUL, so a 7-letter tag matches
// only when its terminator follows it.
bool MagicIs(const char (&magic)[8], const char* expected) {
  return std::strncmp(magic, expected, sizeof magic) == 0;
}

}  // namespace

void InitModule_StatoTypes() {
  initialized = true;
  StatoState& s = State_StatoTypes;
  // Zeroing the whole record first also clears the strings and both variants of the family union
  // before the few non-zero defaults are set.
  std::memset(&s, 0, sizeof s);
  s.ElectrodeArea = 1.0;
  s.PH = 7.0;
  s.EZero = 0.0;
  s.RelativeMode = true;
  s.EzeroMode = 0;
  s.RefElectrodeIndex = 0;
  s.ElectrodeMode = 0;
  s.BoardVersion = 0;
  s.ModelCode = None_StatoModelCode;
  s.ModelName[0] = '\0';
  Error_StatoTypes = 0;
  CellActivateDelay_StatoTypes = 2.0;
  OffsetTimeout_StatoTypes = 5.0;
}

void SyncState_StatoTypes(uint8_t channel, uint8_t active) {
  // Only channels 0 and 1 have copies; any other number changes nothing.
  if (channel > 1) return;
  const StatoState& live = State_StatoTypes;
  StatoState& copy = States_StatoTypes[channel];
  copy.BoardVersion = live.BoardVersion;
  copy.OCP = live.OCP;
  copy.MeasureOnModeSwitch = live.MeasureOnModeSwitch;
  copy.PH = live.PH;
  copy.EZero = live.EZero;
  copy.RelativeMode = live.RelativeMode;
  copy.EzeroMode = live.EzeroMode;
  copy.RefElectrodeIndex = live.RefElectrodeIndex;
  copy.DualChannel = live.DualChannel;
  copy.ActiveChannel = active;
  // Both indices are rewritten on every call, so they are right whichever copy was synced.
  States_StatoTypes[0].ChannelIndex = 0;
  States_StatoTypes[1].ChannelIndex = 1;
}

void ErrorText_StatoTypes(StrOut text) {
  const StatoErrorCode code = Error_StatoTypes;
  if (code == 1) {
    char interfaceText[256] = "";
    if (InterfaceErrorText_StatoTypes) InterfaceErrorText_StatoTypes(StrOut(interfaceText, sizeof interfaceText - 1));
    Concat_Strings(text, interfaceText);
    return;
  }
  // Codes past the end of the table get the same text as code 2.
  const char* t = code < sizeof kErrorTexts / sizeof kErrorTexts[0] ? kErrorTexts[code] : "unknow error";
  Concat_Strings(text, StrIn::C(t));
}

bool IsValid_StatoTypes(const StatoState& state) {
  if (!MagicIs(state.Magic, "SKSTATE") && !MagicIs(state.Magic, "SPSTATE")) return false;
  switch (state.ModelCode) {
    // Codes 5 and 6 (the Stato C kinds) fail here, as do 0 and any value above 7.
    case 1: case 2: case 3: case 4: case 7: return true;
    default: return false;
  }
}
