/*
 * Holds the board-level globals of the amplifier layer with their start values, and
 * InitModule_VxNBase puts every one of them back to those same values. After the reset it builds
 * the title from the amplifier kind and clears the board record. GetName_VxNBase maps a kind byte
 * to a model name. For kind 1 it also reads the global version letter through VexaEKind_VxNBase,
 * so the title depends on BoardVersion_VxNBase being set first. InitBoardState_VxNBase zeroes the
 * shared board record and the serial number, then sets the nonzero defaults the automatic
 * procedures start from.
 */
#include "amplifier/VxNBase.h"

#include <cstring>
#include <initializer_list>

// These initializers and the assignments in InitModule_VxNBase must stay equal. The module start
// sets each value again, so a default changed in only one place differs before and after that
// call.
int32_t VxNBoards_VxNBase = 1;
int32_t FirstRackBoards_VxNBase = 1;
int32_t SecondRackBoards_VxNBase = 0;
bool IsSecondRack_VxNBase = false;
bool AllowSecondRack_VxNBase = false;
bool RemapRack1_VxNBase = true;
bool RemapRack2_VxNBase = false;
bool QuadroRack1_VxNBase = false;
bool QuadroRack2_VxNBase = false;
bool IsVexaNN_VxNBase = false;
bool EmulateVexaNN_VxNBase = false;
bool EmulateQuadro_VxNBase = false;
uint8_t MapActiveBoard_VxNBase = 0;
uint8_t ActiveBoard_VxNBase = 0;
int32_t MaxSelectors_VxNBase = 0;
// Kind 5 with MapActiveBoard_VxNBase at 0 makes GetName_VxNBase choose the second name of its case
// 5.
uint8_t AmplKind_VxNBase = 5;
uint8_t ADBoard_VxNBase = 3;
char BoardVersion_VxNBase = 'T';
char KnownVersions_VxNBase[128] = "";
char Title_VxNBase[16] = "";
uint16_t HardwareVersion_VxNBase = 0;
char SerialNumber_VxNBase[16] = "";
char SerialNumber1_VxNBase[16] = "";
char SerialNumber2_VxNBase[16] = "";
char DeviceNumber_VxNBase[16] = "";
char SelectorNumber_VxNBase[16] = "";
char SelectorVersion_VxNBase = 0;
char ExtEEPROMVersion1_VxNBase[16] = "";
char ExtEEPROMVersion2_VxNBase[16] = "";
bool ComputedCFast_VxNBase = false;
bool ScaleFromDisk_VxNBase = false;
bool ForceCFastHigh_VxNBase = false;
bool ForceVrefX2_VxNBase = false;
int16_t ClippingSet_VxNBase = 0;
int32_t ClippingSkipCount_VxNBase = 2;
int32_t BoardLatchSwitched_VxNBase = 0;
double TimeoutCFast_VxNBase = 8.0;
double TimeoutOffset_VxNBase = 8.0;
double TimeoutGLeak_VxNBase = 8.0;
double TimeoutRsComp_VxNBase = 8.0;
double StrobeInterval_VxNBase = 5e-6;
bool Initialized_VxNBase = false;
bool DacShiftEnabled_VxNBase = false;
int32_t MaxDigBitIn_VxNBase = 15;
int32_t MaxDigBitOut_VxNBase = 15;
bool TesterMode_VxNBase = false;
bool TimedRangeSwitch_VxNBase = true;
bool TrivoActive_VxNBase = false;
bool MaskChipSelectBit_VxNBase = false;
bool MuxAdcMappedToAD7_VxNBase = false;
bool UseSelectProc_VxNBase = true;
VxNBoardRecord BoardState_VxNBase{};

// Maps a version letter to a sub-kind: 'B' gives 1, 'C' gives 2, 'D' gives 3. Any other letter
// gives 0, lowercase letters included, since the switch is case-sensitive.
int32_t VexaEKind_VxNBase(char letter) {
  switch (letter) {
    case 'B': return 1;
    case 'C': return 2;
    case 'D': return 3;
    default: return 0;
  }
}

// Kinds without a case, such as 2 or anything above 6, keep the default name. Kind 1 chooses by
// the global BoardVersion_VxNBase, not by an argument: 'D' gives the first name, 'C' the second,
// and every other letter the third. Kind 5 chooses by MapActiveBoard_VxNBase.
void GetName_VxNBase(uint8_t kind, StrOut text) {
  const char* name = "VexaN";
  switch (kind) {
    case 0: name = "VexaR"; break;
    case 1: {
      const int32_t e = VexaEKind_VxNBase(BoardVersion_VxNBase);
      name = e == 3 ? "Orsa8" : e == 2 ? "VexaS" : "VexaE";
      break;
    }
    case 3: name = "VexaT"; break;
    case 4: name = "VexaT_Plus"; break;
    case 5: name = MapActiveBoard_VxNBase != 0 ? "StatoP8/2" : "VexaT_USB"; break;
    case 6: name = "Bimo"; break;
    default: break;
  }
  Assign_Strings(text, StrIn::C(name));
}

void InitBoardState_VxNBase() {
  // The serial number is cleared here and not in InitModule_VxNBase, so a call of this function
  // alone also forgets it.
  std::memset(SerialNumber_VxNBase, 0, sizeof SerialNumber_VxNBase);
  VxNBoardRecord& b = BoardState_VxNBase;
  // Value-initialization zeroes every field first, so only the nonzero defaults below need
  // setting. Flags such as TempStateSaved and CSlowStarted therefore start false.
  b = VxNBoardRecord{};
  b.SavedF2Frequency = 30000.0;
  b.SpareReal1 = 0.1;
  b.IMonAdc1 = 6;
  b.IMonAdc2 = 6;
  b.IMonAdc3 = 6;
  b.VMonAdc = -2;
  b.VCFilter1 = 2;
  b.SavedMux = 5;
  b.SavedFilter1 = 2;
  b.SavedGain = 1;
}

void InitModule_VxNBase() {
  VxNBoards_VxNBase = 1;
  FirstRackBoards_VxNBase = 1;
  SecondRackBoards_VxNBase = 0;
  IsSecondRack_VxNBase = false;
  AllowSecondRack_VxNBase = false;
  RemapRack1_VxNBase = true;
  RemapRack2_VxNBase = false;
  QuadroRack1_VxNBase = false;
  QuadroRack2_VxNBase = false;
  IsVexaNN_VxNBase = false;
  EmulateVexaNN_VxNBase = false;
  EmulateQuadro_VxNBase = false;
  MapActiveBoard_VxNBase = 0;
  ActiveBoard_VxNBase = 0;
  MaxSelectors_VxNBase = 0;
  AmplKind_VxNBase = 5;
  ADBoard_VxNBase = 3;
  BoardVersion_VxNBase = 'T';
  Assign_Strings(KnownVersions_VxNBase,
                 StrIn::C("A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, Y, Z"));
  HardwareVersion_VxNBase = 0;
  // Each of these arrays is 16 bytes, which matches the literal count. SerialNumber_VxNBase is not
  // in the list because InitBoardState_VxNBase clears it.
  for (char* t : {SerialNumber1_VxNBase, SerialNumber2_VxNBase, DeviceNumber_VxNBase,
                  SelectorNumber_VxNBase, ExtEEPROMVersion1_VxNBase, ExtEEPROMVersion2_VxNBase})
    std::memset(t, 0, 16);
  SelectorVersion_VxNBase = 0;
  ComputedCFast_VxNBase = false;
  ScaleFromDisk_VxNBase = false;
  ForceCFastHigh_VxNBase = false;
  ForceVrefX2_VxNBase = false;
  ClippingSet_VxNBase = 0;
  ClippingSkipCount_VxNBase = 2;
  BoardLatchSwitched_VxNBase = 0;
  // All four procedure time-outs return to 8, the same value as their initializers.
  TimeoutCFast_VxNBase = TimeoutOffset_VxNBase = TimeoutGLeak_VxNBase = TimeoutRsComp_VxNBase = 8.0;
  StrobeInterval_VxNBase = 5e-6;
  Initialized_VxNBase = false;
  DacShiftEnabled_VxNBase = false;
  MaxDigBitIn_VxNBase = 15;
  MaxDigBitOut_VxNBase = 15;
  TesterMode_VxNBase = false;
  TimedRangeSwitch_VxNBase = true;
  TrivoActive_VxNBase = false;
  MaskChipSelectBit_VxNBase = false;
  MuxAdcMappedToAD7_VxNBase = false;
  UseSelectProc_VxNBase = true;
  // The whole title array is cleared before the name is written into it.
  std::memset(Title_VxNBase, 0, sizeof Title_VxNBase);
  // This call must come after AmplKind, BoardVersion and MapActiveBoard are reset above, because
  // the name depends on all three.
  GetName_VxNBase(AmplKind_VxNBase, Title_VxNBase);
  // The board record is reset last, and that call also clears SerialNumber_VxNBase.
  InitBoardState_VxNBase();
}
