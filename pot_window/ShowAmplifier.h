// The "Amplifier State" pane of the Parameters window: the potentiostat
// state stored with a series shown in the pane's rows, the same fields
// listed as one line to the Notebook, a file or the clipboard, and the live
// state copied to the clipboard. Each field of a StatoState is turned into
// text by one decoder of this module.
//
// The Parameters window is not built yet; its pane and its writer are held
// here in their least form: the rows with their labels, texts, numbers and
// output flags, and an output that is the Notebook, the paste buffer, or a
// file written whole (through a temporary beside it) when it is closed.
#pragma once
#include <cstdint>
#include <string>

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

// One row of the pane.
struct AmplRow {
  char label[32];
  char unit[8];
  bool number;   // the value is `value`, else `text`
  bool defined;  // the row exists in the pane
  bool output;   // its output flag: listed
  bool enabled;
  char text[48];
  double value;
};
extern AmplRow Rows_ShowAmplifier[kRows_AmplRow];
extern bool TitleFlag_ShowAmplifier;      // the pane title is listed
extern bool ListWithTraces_ShowAmplifier;  // "List with Traces"

// Where listings go.
enum : uint8_t { Notebook_AmplOutput = 0, Clipboard_AmplOutput = 1, File_AmplOutput = 2 };
extern uint8_t Output_ShowAmplifier;
// Starts a file listing into path: lines are kept until
// CloseFile_ShowAmplifier writes the file whole; TRUE when it took its place.
void OpenFile_ShowAmplifier(StrIn path);
bool CloseFile_ShowAmplifier();

bool Active_ShowAmplifier();
int32_t GetItems_ShowAmplifier();
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillAmplDragItems_ShowAmplifier();
void SetDefaultFlags_ShowAmplifier();
void EnableItems_ShowAmplifier(bool on);
bool AmplTarget_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace);
void DecodeAmplIndex_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace, StrOut text);
bool OutputAmplState_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace, bool titles);
void ToClipboard_ShowAmplifier();
void ListState_ShowAmplifier();
void InitModule_ShowAmplifier();
