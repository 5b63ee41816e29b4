// The records of the older three-level stimulus template tree (version 8
// and the versions 5 to 7 before it): root, sequence (StimulationV8, which
// also describes its stimulus output, up to two AD traces and up to three
// trigger outputs) and segment. In memory the fields keep their file order,
// each real aligned to 4 bytes (so the records are packed to 4), the
// 4-byte real widened to 8 and each trigger's code word split into its low
// and high byte. File form and conversion: datafile/StimFileV8.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kLevels_StimV8 = 3;
constexpr int32_t kTriggers_StimV8 = 3;

#pragma pack(push, 4)

struct StimRootV8 {
  int16_t Version;  // 8 in memory after any conversion
};

struct TriggerV8 {
  int16_t Segment;     // the segment at whose start Time counts
  uint8_t Spare2[2];
  double Time;         // s
  double Duration;     // s
  double Amplitude;
  int16_t Output;      // low byte of the code word: 0..3 DA, 5..12 digital bit 0..7, 16 trigger out
  int16_t OutputHigh;  // high byte, not interpreted
};

// StimOptions bits.
constexpr uint16_t LockInBit_StimV8 = 1u << 1;
constexpr uint16_t ScanRatesBit_StimV8 = 1u << 15;

struct StimulationV8 {
  char FileName[14];
  char EntryName[14];
  double SampleInterval;  // s
  double FilterFactor;
  double SweepInterval;   // s
  int32_t NumberSweeps;
  int32_t SpareInt1;
  double SpareReal1;
  char SpareName[14];
  uint8_t Spare82[2];
  double SpareReal2;
  int32_t NumberOfLeaks;
  double LeakSize;
  double LeakHold;
  bool LeakAlternate;
  uint8_t AltLeakAverage;
  uint8_t Spare114[2];
  double LeakDelay;
  TriggerV8 Triggers[kTriggers_StimV8];
  int16_t NumberOfTriggers;
  int16_t RelXSegment;
  int16_t RelYSegment;
  uint8_t StoreMode;
  uint8_t IncrementMode;
  int32_t SweepPointCount;
  int32_t PagePointCount;
  int16_t NumberOfAdc;
  uint8_t SpareByte1;
  uint8_t VoltageMode;  // 0 absolute, 1 relative to the holding, 2 absolute without scale
  bool SpareBool1;
  bool LogIncrement;
  int16_t StimDac;
  int16_t Adc1;
  int16_t Adc2;
  char AdcUnit1[2];
  char AdcUnit2[2];
  double HoldingIncrement;  // a 4-byte real in the file
  uint8_t ExtTrigger;
  bool FileTemplate;
  uint16_t StimOptions;
  double SineCycle;
  double SineAmplitude;
  bool SpareBool2;
  uint8_t HoldingMode;  // 0 incremented, 3 follows the last segment, else constant
  uint8_t Spare282[2];
  double SpareReals[7];
  int16_t SpareInt2;
  uint8_t Spare342[2];
  int32_t SineSkip;
  double VRev;
  uint8_t SpareByte2;
  uint8_t LockInMode;
  uint8_t Unused[32];
  uint8_t AmplMode;
  bool NoStartWait;
  int16_t AdcCount;
  int16_t DacCount;
  int16_t AdcList1;
  int16_t AdcList2;
  double SpareReals2[3];
  int16_t SpareInts[3];
  uint8_t Unused2[2];
  uint8_t MemorySpare[4];
};

struct StimSegmentV8 {
  uint8_t SegmentClass;  // 0 constant, 1 ramp, 2 constant not stored, 3 continuous, 4 sine, 5 square
  bool AtHolding;
  uint8_t Spare2[2];
  double Voltage;
  double Duration;       // s
  double DeltaVFactor;
  double DeltaVIncrement;
  double DeltaTFactor;    // with scan rates: the scan rate
  double DeltaTIncrement; // with scan rates: the scan-rate increment
};

#pragma pack(pop)

static_assert(sizeof(StimRootV8) == 2);
static_assert(sizeof(TriggerV8) == 32);
static_assert(sizeof(StimulationV8) == 436);
static_assert(sizeof(StimSegmentV8) == 52);
static_assert(offsetof(StimulationV8, Triggers) == 124);
static_assert(offsetof(StimulationV8, NumberOfTriggers) == 220);
static_assert(offsetof(StimulationV8, HoldingIncrement) == 252);
static_assert(offsetof(StimulationV8, SineSkip) == 344);
static_assert(offsetof(StimulationV8, AmplMode) == 390);
static_assert(offsetof(StimulationV8, SpareInts) == 424);

// Memory sizes of the three levels (set by InitModule_StimV8).
extern int32_t RamSizes_StimV8[kLevels_StimV8];

void InitModule_StimV8();
