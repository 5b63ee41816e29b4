// The records of the stimulus template tree: root, sequence (Stimulation),
// channel and segment, in their memory form. The same tree is the ".pgf"
// template pool and the stimulus sub-file of a data file. File blocks and
// their conversion: datafile/StimFile.
#pragma once
#include <cstdint>

constexpr int32_t kLevels_Stim = 4;
constexpr int32_t kParamBlocks_Stim = 8;
constexpr int32_t kParams_Stim = 10;

struct StimRoot {
  int32_t Mark;
  int32_t Version;  // written as 1000
  char VersionName[32];
  int32_t MaxSamplePoints;
  int32_t ExtendedParams;  // 1 when stored by this program
  double ParamValues[kParamBlocks_Stim][kParams_Stim];
  char ParamNames[kParams_Stim][32];
  char SpareText[128];
};

struct Stimulation {
  int32_t Mark;
  char EntryName[32];
  char FileName[32];
  char AnalName[32];
  int32_t DataStartSegment;
  double DataStartTime;
  double SampleInterval;
  double SweepInterval;
  double LeakDelay;
  double FilterFactor;
  int32_t NumberSweeps;
  int32_t NumberOfLeaks;
  int32_t Averages;
  int32_t ActualAdcChannels;
  int32_t ActualDacChannels;
  uint8_t ExtTrigger;
  bool NoStartWait;
  bool UseScanRates;
  bool LockInEnabled;
  bool ExtraFlag1;
  uint8_t LeakCompMode;
  bool NoContRedraw;
  uint8_t HTTemplate;
  bool CondBreak;
  bool GapFree;
  bool ProbeParams;
  bool ExtraFlag2;
  bool IsValid;         // memory only
  uint8_t RunTimeByte;  // memory only
};

struct StimChannel {
  int32_t Mark;
  int16_t DacChannel;
  int16_t DigitalBit;
  uint8_t DacMode;
  uint8_t AmplMode;
  bool OwnTime;
  bool HoldLastSeg;
  uint16_t StimFlags;
  char DacUnit[8];
  double DacDelay;
  double Holding;
  double LeakHold;
  double LeakSize;
  uint8_t LeakHoldMode;
  bool LeakAlternate;
  bool AltLeakAverage;
  bool LeakOn;
  bool ChanFlag1;
  bool ChanFlag2;
  bool ChanFlag3;
  uint8_t PhotoBinIndex;
  double VRev;
  double SineCycle;
  double SineAmplitude;
  double SquareCycle;
  double SquarePosAmplitude;
  double SquareNegAmplitude;
  double SquareDurFactor;
  double SquareStepIncrement;
  double ChirpAmplitude;
  double ChirpStartFreq;
  double ChirpEndFreq;
  double ChirpMinPoints;
  int32_t SineSkip;
  int32_t SineAverage;
  int32_t VChannel;
  int32_t ChirpSkip;
  int32_t PhotoMaxCycles;
  int32_t PhotoSegmentNo;
  int32_t PhotoRoiNo;
  uint8_t SineCycleMode;
  uint8_t SineAmplSource;
  uint8_t SquareCycleMode;
  uint8_t SquarePosSource;
  uint8_t SquareNegSource;
  uint8_t ChirpKind;
  bool PreChirp;
  uint8_t ChirpAmplSource;
  bool PhotoAdaptMax;
  int32_t LinkChannel;
  int16_t AdcChannel;
  uint8_t AdcMode;
  bool StoreAdc;
  char AdcUnit[8];
  double AdcDelay;
  double BreakLevel;
  char BuildInstruction[128];
  int32_t ZeroSegment;
  int32_t RelXSegment;
  int32_t RelYSegment;
  int32_t CompFactor;
  int32_t CompSkip;
  int32_t CompOffset;
  uint16_t CompMode;
  uint8_t LeakStore;
  uint8_t BreakMode;
  int32_t PhotoIndex;
  int32_t PhotoRowsToRead;
  // Memory only.
  double DacOffset;
  double DacUnitsPerVolt;
  int32_t TemplatePoints;
  int32_t TemplateSweep;
  bool DependsOnHolding;
  bool TemplateFromFile;
  bool UsesParameters;
  bool IsFixed;
  bool IsImonAdc;
  bool IsVmonAdc;
};

struct StimSegment {
  int32_t Mark;
  uint8_t SegmentClass;  // 0 constant, 1 ramp, 2 continuous, 3 sine, 4 square, 5 chirp
  uint8_t StoreKind;
  uint8_t VoltageIncMode;
  uint8_t DurationIncMode;
  double Voltage;
  int32_t VoltageSource;
  double DeltaVFactor;
  double DeltaVIncrement;
  double Duration;
  int32_t DurationSource;
  double DeltaTFactor;
  double DeltaTIncrement;
  double ScanRate;
};

// Memory sizes of the four levels (set by InitModule_Stim).
extern int32_t RamSizes_Stim[kLevels_Stim];

void InitModule_Stim();
