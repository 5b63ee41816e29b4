// The "Amplifier State" pane of the Parameters window: the potentiostat
// state stored with a series shown in the pane's rows, the same fields
// listed as one line to the Notebook, a file or the clipboard, and the live
// state copied to the clipboard. Each field of a StatoState is turned into
// text by one decoder of this module.
//
// The window and its listing lie in a layer above; they reach this pane
// through the rows here, and the pane reaches their builders and line
// primitives through Param_ShowAmplifier, which the window installs.
#pragma once
#include <cstdint>
#include <string>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "datafile/Pulsed.h"
#include "records/StatoTypes.h"

enum : int32_t {
  Amplifier_AmplRow, Serial_AmplRow, Calibration_AmplRow, RecordingMode_AmplRow, PotMode_AmplRow,
  EInitial_AmplRow, CurrentGain_AmplRow, ElectrodeMode_AmplRow, VoltageBandwidth_AmplRow,
  CurrentBandwidth_AmplRow, ControlBandwidth_AmplRow, StimulusFilter_AmplRow, CurrentFilter_AmplRow,
  Notch_AmplRow, ExternalStimulus_AmplRow, StimRange_AmplRow, IRComp_AmplRow, ElectrodeArea_AmplRow,
  RefElectrode_AmplRow, EZero_AmplRow, OCP_AmplRow, AnodicCharge_AmplRow, CathodicCharge_AmplRow,
  LockInPhase_AmplRow, LockInAttenuation_AmplRow, LockInMode_AmplRow,
  kRows_AmplRow
};

// The window's item of each row (its value item; title n+1, line feed n+2).
extern const int16_t Items_AmplRow[kRows_AmplRow];

// One row of the pane: the variables its items show.
struct AmplRow {
  char label[32];
  char unit[8];
  bool number;   // the value is `value`, else `text`
  bool defined;  // the row exists in the pane
  bool enabled;
  char text[48];
  double value;
};
extern AmplRow Rows_ShowAmplifier[kRows_AmplRow];

// The Parameters window's builders and the listing's line primitives.
// Least forms: nothing is built, every flag reads 0, nothing is written.
struct ParamServices_ShowAmplifier {
  void (*fillTitle)(int32_t t, StrIn name, StrIn text, int32_t left, int32_t& bottom);
  void (*fillDragAndTitle)(int32_t n, StrIn prefix, StrIn label, uint8_t kind, int32_t left, int32_t& bottom);
  void (*fillCheckBox)(int32_t item, StrIn name, StrIn text, int32_t left, int32_t bottom);
  void (*fillDragLReal)(int32_t n, StrIn unit, uint8_t mode, int32_t length, int32_t digits);
  void (*enableItem)(int32_t item, bool on);
  // Byte item of the flag group in use, and of flag group 1 (set).
  uint8_t (*flag)(int32_t item);
  void (*setFirstGroupFlag)(int32_t item);
  void (*clearWork)();
  void (*fillupAndConcat)(int32_t item, StrIn text, bool quote);
  void (*writeTitles)(int32_t first, int32_t last, bool write);
  bool (*writeToOutput)();
  void (*decodeUnformattedReal)(double value, StrOut text);
  // Output to the Notebook (paste NIL) or the paste buffer with the info
  // group and the minimum width 3, until popOutput.
  void (*pushOutput)(BufferHandle paste);
  void (*popOutput)();
};
extern ParamServices_ShowAmplifier Param_ShowAmplifier;
extern const ParamServices_ShowAmplifier DefaultParam_ShowAmplifier;

bool Active_ShowAmplifier();
int32_t GetItems_ShowAmplifier();
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillAmplDragItems_ShowAmplifier();
void SetDefaultFlags_ShowAmplifier();
void EnableItems_ShowAmplifier(bool on);
// Fills the rows from the state stored for the series and the trace's
// channel; FALSE when none is stored.
bool AmplTarget_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace);
void DecodeAmplIndex_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace, StrOut text);
// The stored state as a block of the parameter listing, the trace's channel
// (channel 1 without a trace); FALSE when no state is stored or the line
// could not be written.
bool OutputAmplState_ShowAmplifier(const SeriesRecord* series, const TraceRecord* trace, bool titles);
void ToClipboard_ShowAmplifier();
void ListState_ShowAmplifier();
void InitModule_ShowAmplifier();
