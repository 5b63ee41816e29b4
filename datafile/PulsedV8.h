// The records of the older four-level data tree (versions 5 to 8 of the
// ".pul" file): root, group, series and sweep, the sweep carrying what is
// now spread over a sweep and its traces. The memory records keep the file
// offsets of their fields except where noted; reals are aligned to 4 bytes,
// as the program that wrote these files laid them out, so the records are
// packed to 4. Their file form and conversion: datafile/PulsedFileV8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/StatoTypes.h"

constexpr int32_t kLevels_PulsedV8 = 4;
constexpr int32_t kAmplStateSize_PulsedV8 = 400;

#pragma pack(push, 4)

struct OldRootRecord {
  int16_t Version;       // 8 when written
  char VersionText[14];
  char AuxText[14];
  char RootText[400];
  uint8_t Spare430[2];
  double StartTime;      // file 430
};

struct OldGroupRecord {
  char GroupLabel[14];
  char GroupText[80];
  uint8_t Spare94[2];
  int32_t ExperimentNumber;  // file 94
  double GroupValue;         // file 98
};

struct OldSeriesRecord {
  double SeriesTime;
  double Bandwidth;          // of the first trace
  double Value16;
  double CellPotential;
  double PipetteResistance;
  double SealResistance;
  double BackgroundNoise;
  double Temperature;
  double PipettePressure;
  double UserParam1Value;
  char UserParam1Name[14];
  char UserParam1Unit[2];
  double UserParam2Value;
  char UserParam2Name[14];
  char UserParam2Unit[2];
  uint8_t RecordingMode;
  uint8_t ModeByte;
  char SeriesComment[80];
  uint8_t Spare202[2];
  int32_t InternalSolution;  // file 306
  int32_t ExternalSolution;  // file 310
  char Unit1[4];             // file 314, 2 characters
  char Unit2[4];             // file 316, 2 characters
  char Unit1Copy[4];         // file 318
  char Unit2Copy[4];         // file 322
  double Value326;
  double Value334;
  double Value342;
  double ExtLockInPhase;     // file 350
  double Value358;
  double Values366[4];
  double LockInParams[5];    // file 398
  uint8_t LockInByte1;       // file 438
  uint8_t LockInByte2;       // file 439
  uint8_t Spare342[2];
  // The amplifier state in its present memory form (file 202, older form);
  // read and written through Get/SetAmplState_PulsedV8.
  uint8_t AmplState[kAmplStateSize_PulsedV8];
};

// Sweep flags.
constexpr uint16_t FormatValidBit_PulsedV8 = 1u << 3;      // DataFormat is valid
constexpr uint16_t LittleEndianBit_PulsedV8 = 1u << 4;     // samples little-endian

struct OldSweepRecord {
  double SweepTime;
  int32_t StimCount;         // number of the stimulus sequence
  int32_t SweepCount;
  int32_t AverageCount;
  bool HasLeak;
  bool HasSecond;
  char SweepLabel[14];
  int32_t OldDataPoints;     // versions 5 and 6
  int32_t DataOffset;        // byte offset of the samples
  uint8_t Spare44[4];
  double DataFactor1;
  double DataFactor2;
  double CSlow;
  double GSeries;
  double RsValue;
  double MConductance;
  double ZeroOffset;
  double Value104;
  double Value112;
  int32_t DataPoints;
  int32_t Value124;
  uint16_t Flags;
  uint8_t Spare130[2];
  int32_t PhotoPoints;       // file 130
  int32_t Value134;          // file 134
  uint8_t Spare140[4];
  double Value142;           // file 142
  double Value150;
  double Value158;
  double Value166;
  uint8_t DataFormat;        // file 174: 0 int16, 2 real32
  uint8_t ModeByte;          // file 175
  uint8_t Spare178[2];
  double Timer;              // file 176
  int32_t Value184;          // file 184
  char ShortText[4];         // file 196
  double Value188;           // file 188
  double UserValue1;         // file 200
  double UserValue2;         // file 208
};

#pragma pack(pop)

static_assert(sizeof(OldRootRecord) == 440);
static_assert(sizeof(OldGroupRecord) == 108);
static_assert(sizeof(OldSeriesRecord) == 744);
static_assert(sizeof(OldSweepRecord) == 220);
static_assert(offsetof(OldRootRecord, StartTime) == 432);
static_assert(offsetof(OldGroupRecord, GroupValue) == 100);
static_assert(offsetof(OldSeriesRecord, InternalSolution) == 204);
static_assert(offsetof(OldSeriesRecord, Value326) == 228);
static_assert(offsetof(OldSeriesRecord, LockInParams) == 300);
static_assert(offsetof(OldSeriesRecord, AmplState) == 344);
static_assert(offsetof(OldSweepRecord, PhotoPoints) == 132);
static_assert(offsetof(OldSweepRecord, Value142) == 144);
static_assert(offsetof(OldSweepRecord, DataFormat) == 176);
static_assert(offsetof(OldSweepRecord, Timer) == 180);
static_assert(offsetof(OldSweepRecord, ShortText) == 192);
static_assert(offsetof(OldSweepRecord, UserValue2) == 212);
static_assert(sizeof(StatoState) <= kAmplStateSize_PulsedV8);

// Memory sizes of the four levels (set by InitModule_PulsedV8).
extern int32_t RamSizes_PulsedV8[kLevels_PulsedV8];

void InitModule_PulsedV8();

inline void GetAmplState_PulsedV8(const OldSeriesRecord& series, StatoState& state) {
  std::memcpy(&state, series.AmplState, sizeof state);
}
inline void SetAmplState_PulsedV8(OldSeriesRecord& series, const StatoState& state) {
  std::memset(series.AmplState, 0, sizeof series.AmplState);
  std::memcpy(series.AmplState, &state, sizeof state);
}
