// The lines of the parameter listing and the texts of its values: one
// flagged field at a time is added to the export state's work line,
// right-justified in the minimum width and separated by the ASCII
// separator (on the clipboard: label, colon, TAB, value, one field a line),
// lines end where the line-feed flags ask, title lines give the labels of
// the flagged fields, and lines go to the Notebook, the export file or the
// paste buffer. The potentiostat state listing builds its block with the
// same operations.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"
#include "datafile/Pulsed.h"

// The saved output state.
struct ParamOutputState {
  uint8_t* flags;
  int32_t minWidth;
  bool toFile;
  bool toClip;
  bool markedOnly;
  bool visitUnmarked;
};

// Saves the output state, then: Notebook, minimum width 3, the info group.
void PushState_ShowPulsedProcs(ParamOutputState& state);
void PopState_ShowPulsedProcs(const ParamOutputState& state);
// An empty line to the file, the paste buffer, or the end of the Notebook's line.
void WriteLn_ShowPulsedProcs();
// Writes the work line as one line unless it is empty; FALSE when writing
// to the file failed (now or before). The work line is kept.
bool WriteToOutput_ShowPulsedProcs();
// Adds the field of item when its flag is set; ends the line at its
// line-feed flag, and after every field on the clipboard.
void FillupAndConcat_ShowPulsedProcs(int32_t item, StrIn text, bool quote);
// Empties the work line; with write and not to the clipboard, the title
// line of the flagged fields first..last, in their creation order.
void WriteTitles_ShowPulsedProcs(int32_t first, int32_t last, bool write);
// Empties the work line.
void ClearWork_ShowPulsedProcs();

// Each makes the value's text and adds it as the field of item when its
// flag is set.
void DecodeReal_ShowPulsedProcs(int32_t item, double value, StrOut text);
void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StrOut text);
void DecodeEntries_ShowPulsedProcs(int32_t item, void* record, StrOut text);
// Makes the text and adds it (callers test the flag first).
void DecodeFileOffset_ShowPulsedProcs(int32_t item, int32_t offset, bool temporary, StrOut text);
void DecodeTime_ShowPulsedProcs(int32_t item, RealTimeSeconds time, StrOut text, bool milliseconds);
void DecodeDate_ShowPulsedProcs(int32_t item, RealTimeSeconds time, StrOut text);
// Only while the value item is enabled: the solution text quoted, or the
// index when the text is empty.
void DecodeSolution_ShowPulsedProcs(int32_t item, const TraceRecord& trace, bool internal, StrOut text);
void DecodeSolValue_ShowPulsedProcs(int32_t item, const TraceRecord& trace, bool internal, StrOut text);

// Value texts only.
void IntegerText_ShowPulsedProcs(int32_t value, StrOut text);
void FileOffsetText_ShowPulsedProcs(int32_t offset, bool temporary, StrOut text);
void TimeText_ShowPulsedProcs(RealTimeSeconds time, StrOut text, bool milliseconds);
void DecodeUnformattedReal_ShowPulsedProcs(double value, StrOut text);
void TimeToDate_ShowPulsedProcs(RealTimeSeconds time, StrOut text);
void SolutionToText_ShowPulsedProcs(const TraceRecord& trace, bool internal, StrOut text);
void DecodeDataKind_ShowPulsedProcs(const TraceRecord& trace, StrOut text);
void DecodeYesNo_ShowPulsedProcs(bool flag, StrOut text);
// The width of an integer's field (the digits of the value against
// "NotebookDigits").
int32_t GetDigits_ShowPulsedProcs(int32_t value);

// Value texts of the window's fields.
void DecodeMode_ShowPulsed(int32_t mode, StrOut text);
void DecodeDataFormat_ShowPulsed(int32_t format, StrOut text);
double GSeriesToValue_ShowPulsed(const TraceRecord& trace);
void DecodeScanMode_ShowPulsed(int32_t mode, StrOut text);
void DecodeScanAxis_ShowPulsed(int32_t axis, StrOut text);
void DecodeOperationMode_ShowPulsed(int32_t mode, StrOut text);
void DecodeRegulationInput_ShowPulsed(int32_t input, StrOut text);
// The series' start time plus its first sweep's timer minus that sweep's
// time; 0 without sweeps.
double GetSeriesTimer_ShowPulsed(SeriesRecord* series);
