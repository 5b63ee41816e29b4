// Board globals of the amplifier layer: kind, interface, version letter,
// rack layout, serial numbers, options, time-outs and the board record of
// the automatic compensations; the model names.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Copied whole per board by the board store: 13 reals, 5 int32, 13 bytes
// and one byte of padding to an even length.
#pragma pack(push, 1)
struct VxNBoardRecord {
  // With packing at 1 the 13 doubles fill the first 104 bytes and the five int32 the next 20. The
  // bytes from CSlowStarted to Pad fill the last 14, which gives the asserted 138.
  double LastCSlowVHold;
  double VpSearchStep;
  double VpSearchTime;
  double SavedRsFraction;
  double SavedStimScale;
  double SavedGSeries;
  double SavedCSlow;
  // 30000 after InitBoardState_VxNBase. Of the other doubles, only SpareReal1 starts nonzero, at
  // 0.1.
  double SavedF2Frequency;
  double SpareReal1;
  double SpareReal2;
  double SpareReal3;
  double VCRsFraction;
  double CCRsFraction;
  // The three current-monitor inputs start at 6 and VMonAdc at -2 after InitBoardState_VxNBase.
  int32_t IMonAdc1;
  int32_t IMonAdc2;
  int32_t IMonAdc3;
  int32_t VMonAdc;
  int32_t LastCSlowPoints;
  bool CSlowStarted;
  bool CFastLookupStarted;
  uint8_t VCFilter1;
  uint8_t SavedMux;
  uint8_t SavedFilter1;
  uint8_t SavedGain;
  uint8_t SavedCSlowRange;
  bool SavedRsOn;
  uint8_t SavedStimFilter;
  // Starts false, like every bool of the record, after InitBoardState_VxNBase.
  bool TempStateSaved;
  uint8_t SpareByte;
  bool CommonSetUp;
  uint8_t SavedF2Response;
  // Keeps the packed length even. Adding, removing or resizing any field changes the size and
  // trips the static_assert below.
  uint8_t Pad;
};
#pragma pack(pop)
// Packing at 1 leaves no gaps, so this size is the plain sum of the field sizes.
static_assert(sizeof(VxNBoardRecord) == 138);

extern int32_t VxNBoards_VxNBase;
extern int32_t FirstRackBoards_VxNBase;
extern int32_t SecondRackBoards_VxNBase;
extern bool IsSecondRack_VxNBase;
extern bool AllowSecondRack_VxNBase;
extern bool RemapRack1_VxNBase;
extern bool RemapRack2_VxNBase;
extern bool QuadroRack1_VxNBase;
extern bool QuadroRack2_VxNBase;
extern bool IsVexaNN_VxNBase;
extern bool EmulateVexaNN_VxNBase;
extern bool EmulateQuadro_VxNBase;
extern uint8_t MapActiveBoard_VxNBase;
extern uint8_t ActiveBoard_VxNBase;
extern int32_t MaxSelectors_VxNBase;
extern uint8_t AmplKind_VxNBase;
extern uint8_t ADBoard_VxNBase;
extern char BoardVersion_VxNBase;
// Sized for the comma-separated letter list that InitModule_VxNBase writes.
extern char KnownVersions_VxNBase[128];
// The longest name GetName_VxNBase writes has 10 characters, so it fits here with its terminator.
extern char Title_VxNBase[16];
extern uint16_t HardwareVersion_VxNBase;
// The serial and number arrays are cleared in InitModule_VxNBase with a literal 16, so a size
// change here must be made there too.
extern char SerialNumber_VxNBase[16];
extern char SerialNumber1_VxNBase[16];
extern char SerialNumber2_VxNBase[16];
extern char DeviceNumber_VxNBase[16];
extern char SelectorNumber_VxNBase[16];
extern char SelectorVersion_VxNBase;
extern char ExtEEPROMVersion1_VxNBase[16];
extern char ExtEEPROMVersion2_VxNBase[16];
extern bool ComputedCFast_VxNBase;
extern bool ScaleFromDisk_VxNBase;
extern bool ForceCFastHigh_VxNBase;
extern bool ForceVrefX2_VxNBase;
extern int16_t ClippingSet_VxNBase;
extern int32_t ClippingSkipCount_VxNBase;
extern int32_t BoardLatchSwitched_VxNBase;
// The time-outs of the C-fast, offset, leak and Rs procedures, all reset to 8 at module start.
extern double TimeoutCFast_VxNBase;
extern double TimeoutOffset_VxNBase;
extern double TimeoutGLeak_VxNBase;
extern double TimeoutRsComp_VxNBase;
extern double StrobeInterval_VxNBase;
extern bool Initialized_VxNBase;
extern bool DacShiftEnabled_VxNBase;
extern int32_t MaxDigBitIn_VxNBase;
extern int32_t MaxDigBitOut_VxNBase;
extern bool TesterMode_VxNBase;
extern bool TimedRangeSwitch_VxNBase;
extern bool TrivoActive_VxNBase;
extern bool MaskChipSelectBit_VxNBase;
extern bool MuxAdcMappedToAD7_VxNBase;
extern bool UseSelectProc_VxNBase;
extern VxNBoardRecord BoardState_VxNBase;

void InitModule_VxNBase();
void InitBoardState_VxNBase();
void GetName_VxNBase(uint8_t kind, StrOut text);
int32_t VexaEKind_VxNBase(char letter);
