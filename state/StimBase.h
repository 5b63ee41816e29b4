// What the whole program reads to know which edition it is, how it was
// started and what it is doing right now: the edition code, the
// amplifier-only flag, program name and version text, the configuration
// file name, the start folder, the first dialog, the two file cipher keys,
// and the shared state record State_StimBase, in which acquisition,
// display, file handling, protocols, batch control and the windows publish
// their flags, counters and current objects to each other. This module
// only declares, clears and defaults them; every other field is written by
// its owner. Only the main thread touches them.
//
// The trees of the open data file (the "current tree" record) are made of
// data-tree records that live above this folder; the data-file layer holds
// that one shared instance itself.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/RealTime.h"
#include "core/Strings.h"

struct DialogRecord;
struct SeriesRecord;
struct TraceRecord;

// Edition code: 0 Cellora (patch clamp), 1 Curvora (analysis), 2 Galvora
// (electrochemistry, this system), 3 Plotora (chart); codes above 3 count
// as an edition without acquisition.
using ProgramKind = uint8_t;
constexpr ProgramKind Galvora_ProgramKind = 2;

// One entry of the oscilloscope's display-slot table.
struct DisplaySlot {
  float* data;         // the slot's sample buffer, NIL until needed
  TraceRecord* trace;  // the trace whose samples it holds, NIL for none
  int32_t loadedStart; // first sample held; -1 nothing loaded
  double xMin;
  double xMax;
  double yMin;
  double yMax;
  bool gridValid;
};

constexpr int32_t kDisplaySlots_StimBase = 37;

struct StimBaseState {
  int32_t MaxSamplePoints;  // 500000
  int32_t MaxStimPoints;    // 2000000
  BufferHandle ScratchHeap; // "ScratchHeap.VR"
  int32_t ScratchSize;
  void* ScratchVector;
  int32_t MaxStimTraces;    // 2..9
  SeriesRecord* AqSeries;
  char NextSeriesComment[80];
  char NextSweepLabel[80];
  char AmplifierName[32];
  int32_t ActiveAmplIndex;
  DisplaySlot DisplaySlots[kDisplaySlots_StimBase];
  double XCoordCorrection;
  double Shift3DX;
  double Shift3DY;
  double StartTime;
  double EndTime;
  int32_t FirstSelectedSlot;
  bool Locked;
  bool QuitRequested;
  bool NoAcquisition;
  bool FitTrees;
  bool ShowingReplaySeq;
  bool Acquiring;
  bool ProtocolRunning;
  bool SECMAqRunning;
  bool SECMScanDone;
  bool HardwareAccessAllowed;
  bool HardwareReleased;
  bool MacroExecuting;
  uint8_t ControlStatus;  // 0 running, 1 wait, 2 next, 3 stop, 4 break, 5 quit
  uint8_t TestPulseMode;
  double HoldingValue;
  double StimDacHolding;
  RealTimeSeconds TimerStart;
  RealTimeSeconds LastAmplUpdate;
  RealTimeSeconds LastDataUpdate;
  RealTimeSeconds NextClockUpdate;
  bool DualChannelAmplifier;
  uint8_t StimUnitCode;  // 3 potentiostatic, 4 galvanostatic
  double MaxInVolts;
  double MaxOutVolts;
  double IScale;
  double PageNumber;
  bool DisplayErased;
  bool MarkedOnly;
  bool MarkedWithChildren;
  bool ExportFullSweep;
  double AdcVolts[16];
  int32_t MaxDigInBit;
  int32_t MaxDigOutBit;
  uint16_t DigitalIn[3];
  bool NoHardware;
  bool NoADBoard;
  bool Running;
  bool CursorsActive;
  bool CursorsFixed;
  bool MeasureCursors;
  bool ScanCursors;
  bool Printing;
  bool DrawingToClipboard;
  bool BatchActive;
  bool GLP;
  bool SetupReadOnly;
  bool PgfChanged;
  bool PgfReadOnly;
  bool ProtReadOnly;
  bool OnlineChanged;
  bool OnlineReadOnly;
  bool SolChanged;
  bool SolReadOnly;
  bool UserActionsDisabled;
  bool Interactive;
  bool StoreData;
  bool TrivoPresent;
  bool AllowSlowAq;
  bool AllowTestDac;
  bool TestDacUsable;
  uint8_t AmplKind;
  int32_t ImagingConnection;
  int32_t LastMarkerIndex;
  int32_t FunctionKeys[32];
};

// Written once by the edition start, before any module is initialised.
extern ProgramKind ProgramKind_StimBase;
extern bool AmplOnly_StimBase;
extern char ProgramName_StimBase[40];
extern char TextVersion_StimBase[40];
extern char SettingsFile_StimBase[256];
extern char ApplHomePath_StimBase[256];
extern DialogRecord* FirstDialogPtr_StimBase;
// Both NIL: every file is written and read plain.
extern CipherKey SettingsKey_StimBase;
extern CipherKey EncryptionKey_StimBase;
extern StimBaseState State_StimBase;

constexpr int32_t MinStimTraces_StimBase = 2;
constexpr int32_t MaxStimTracesLimit_StimBase = 9;

// Once: the imported modules, then Defaults_StimBase.
void InitModule_StimBase();
// Clears and defaults every variable except ProgramKind, AmplOnly,
// ProgramName and TextVersion (asks the tell-tale files).
void Defaults_StimBase();
// Empties every display slot. The slots' sample buffers are blocks of the
// scratch heap: whoever deletes the heap empties the slots first, so that
// no slot keeps a block of a deleted heap.
void ReleaseDisplaySlots_StimBase();
// Program name, version text, edition flags, start folder, configuration
// file name and the no-hardware flag of a ".dat" argument. Needs the edition
// code and the platform's names, version text and command line.
void InitVersion_StimBase();
// The number of stimulus traces kept within 2..9.
int32_t LimitStimTraces_StimBase(int32_t requested);
