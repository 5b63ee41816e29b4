// The records of the data tree (the "Pulsed" tree): root, group, series,
// sweep and trace, in their memory form. Every record starts with the tree
// library's mark word (bit 0 marked, bit 1 children hidden). The file forms
// and their conversion are in datafile/PulsedFile.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "records/LockIn.h"
#include "records/SECMFiles.h"
#include "records/StatoTypes.h"

constexpr int32_t kLevels_Pulsed = 5;
constexpr int32_t kTcSlots_Pulsed = 31;

// A name and a unit of a user value.
struct ParamName {
  char Name[32];
  char Unit[8];
};

struct RootRecord {
  int32_t Mark;
  int32_t RootVersion;  // 1000 when written
  char VersionText[32];
  char AuxText[80];     // carried unchanged
  char RootText[400];
  RealTimeSeconds StartTime;
  int32_t MaxSamplePoints;
  uint16_t RootFlags;   // bit 0 solutions, 1 trace holdings, 2 sweep holdings repaired
  int16_t TcEnumerator[kTcSlots_Pulsed];
  int8_t TcKind[kTcSlots_Pulsed];
};

struct GroupRecord {
  int32_t Mark;
  char GroupLabel[32];
  char GroupText[80];
  int32_t ExperimentNumber;
  int32_t GroupCount;
  double MatrixWidth;
  double MatrixHeight;
};

struct SeriesRecord {
  int32_t Mark;
  char SeriesLabel[32];
  char SeriesComment[80];
  int32_t SeriesCount;
  int32_t NumberSweeps;
  int32_t InlineAmplState;  // > 0: the file's amplifier-state block holds the state
  int32_t AmplStateSeries;  // key of the series in the amplifier tree
  RealTimeSeconds SeriesTime;
  double PageWidth;
  ParamName SweepParam[10];  // names and units of the sweep user values
  uint8_t MemoryOnly1[80];
  ParamName UserParam[8];
  double UserParamValue[8];
  LockInParams LockIn;
  StatoState AmplState[2];
  SECMScanRecord Scan;
  uint8_t MemoryOnly2[32];
  char UserName[80];
  char MethodName[32];
  int32_t MethodIndex;
};

struct SweepRecord {
  int32_t Mark;
  char SweepLabel[32];
  int32_t SweepSpareInt1;
  int32_t StimCount;
  int32_t SweepCount;
  RealTimeSeconds SweepTime;
  double SweepTimer;
  double SweepUserValue[10];
  double PipettePressure;
  double RMSNoise;
  double SweepHolding[16];
  double Temperature;
  double ExtLockInPhase;  // memory only
  int32_t OldInternalSolution;
  int32_t OldExternalSolution;
  uint16_t DigitalIn;
  uint16_t DigitalOut;
  uint16_t SweepFlags;
  uint8_t SweepInAcquisition;  // memory only
};

// DataKind bits.
constexpr uint16_t LittleEndianBit_Pulsed = 1u << 0;
constexpr uint16_t LeakBit_Pulsed = 1u << 1;
constexpr uint16_t VirtualBit_Pulsed = 1u << 2;
constexpr uint16_t IMonBit_Pulsed = 1u << 3;
constexpr uint16_t VMonBit_Pulsed = 1u << 4;
constexpr uint16_t OverloadBit_Pulsed = 1u << 5;

struct TraceRecord {
  int32_t Mark;
  char TraceLabel[32];
  int32_t TraceCount;
  int32_t DataOffset;
  int32_t DataPoints;
  uint32_t DataCRC;
  int32_t InterleaveSize;
  int32_t InterleaveSkip;
  int32_t AverageCount;
  int32_t TraceSpareInt1;
  int32_t LeakCount;
  int32_t LeakTraces;
  uint16_t DataKind;
  bool TraceSpareBool;
  uint8_t RecordingMode;
  char AmplIndex;
  uint8_t DataFormat;  // 0 int16, 1 int32, 2 real32, 3 real64
  uint8_t TraceSpareByte;
  uint8_t TraceKind;
  int32_t TraceKindNumber;
  int32_t LinkDAChannel;
  double DataFactor;
  double IntegerDataOffset;
  double TimeOffset;
  double ZeroData;
  char YUnit[8];
  double XInterval;
  double XStart;
  char XUnit[8];
  double YRange;
  double YOffset;
  double YMin;
  double YMax;
  double Holding;
  double Bandwidth;
  double PipetteResistance;
  double CellPotential;
  double SealResistance;
  double CSlow;
  double GSeries;
  double RsValue;
  double GLeak;
  double MConductance;
  double TraceSpareReal1;
  double TraceSpareReal2;
  double TraceSpareReal3;
  double TraceSpareReal4;
  double XPosition;
  double YPosition;
  double ZPosition;
  bool YMinMaxValid;
  char SourceKind;  // 1 AD, 2 digital word, 3 digital bit, 4 virtual
  int16_t SourceChannel;
  int32_t ADChannel;
  int32_t ADChannel2;
  int32_t InternalSolution;
  int32_t ExternalSolution;
  int32_t TraceSpareInt2;
  double InternalSolValue;
  double ExternalSolValue;
  char InternalSolName[32];
  char ExternalSolName[32];
  // Memory only.
  float* TraceData;
  void* TraceData2;
  int32_t LoadedPoints;
  int32_t LoaderInt1;
  int32_t LoaderInt2;
  int32_t TraceID;
  double CurrentFactor;
  double CurrentOffset;
  double LoaderReal1;
  double LoaderReal2;
  uint8_t LoaderByte1;
  uint8_t LoaderByte2;
  bool InTempFile;
};

// Memory sizes of the five levels (set by InitModule_Pulsed).
extern int32_t RamSizes_Pulsed[kLevels_Pulsed];

void InitModule_Pulsed();
