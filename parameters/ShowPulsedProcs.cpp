/*
 * Builds the parameter listing's lines in the shared work buffer, where each item's text is
 * appended with a separator and padding, or as "label:<tab>value" for the clipboard. A line is
 * sent to the ASCII file, the paste buffer or the notebook, depending on the file and clipboard
 * mode flags. The Decode routines turn integers, reals, times, dates, solutions and coded values
 * into text and append them only when the item's flag is set. Callers clear the work line before a
 * block and flush it at the end. PushState and PopState save and restore the modes, the flag group
 * and the minimum width around nested output.
 */
#include "parameters/ShowPulsedProcs.h"

#include <cstring>

#include "analysis/OnlineFit.h"
#include "control/DialogUt.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "lockin/LockIn.h"
#include "photometry/Photometry.h"
#include "records/SECMBase.h"
#include "parameters/ShowPulsedBase.h"
#include "solutions/SolFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Every line built here shares this single global buffer, so writing a line anywhere else first
// needs a flush or a clear.
StrOut Work() { return StrOut(State_ExpBase.Work); }
bool WorkEmpty() { return State_ExpBase.Work[0] == 0; }
void Set(StrOut text, const char* value) { Assign_Strings(text, StrIn::C(value)); }

// Any index outside 0 to count−1, including a negative one, gives the fallback text; for example,
// DecodeDataFormat_ShowPulsed(7) gives "-------".
const char* Pick(const char* const* table, int32_t count, int32_t index, const char* other) {
  return index >= 0 && index < count ? table[index] : other;
}

// Only an existing dialog item can disable output. A closed dialog, a missing item list, an item
// outside 1 to itemCount or an empty slot all count as enabled.
bool ItemEnabled(int32_t item) {
  const DialogRecord& d = Dialog_ShowPulsed;
  if (!d.open || d.items == nullptr || item < 1 || item > d.itemCount || d.items[item] == nullptr) return true;
  return d.items[item]->enabled;
}

}  // namespace

// ---- output state ----------------------------------------------------------------------------

void PushState_ShowPulsedProcs(ParamOutputState& state) {
  state.flags = FlagsPtr_ShowPulsedBase;
  state.minWidth = MinStringLength_ShowPulsedBase;
  state.toFile = WriteToFile_ShowPulsedBase;
  state.toClip = WriteToClip_ShowPulsedBase;
  state.markedOnly = State_StimBase.MarkedOnly;
  state.visitUnmarked = State_StimBase.MarkedWithChildren;
  // Forces notebook output with width 3 and picks flag group 1 when WriteFlags entry 7 is zero,
  // otherwise group 2. The marked flags are saved but left unchanged.
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = 3;
  FlagsPtr_ShowPulsedBase = Group_ShowPulsedBase(WriteFlags_ShowPulsedBase[7] == 0 ? 1 : 2);
}

// Restores all six values saved by the matching PushState call.
void PopState_ShowPulsedProcs(const ParamOutputState& state) {
  FlagsPtr_ShowPulsedBase = state.flags;
  MinStringLength_ShowPulsedBase = state.minWidth;
  WriteToFile_ShowPulsedBase = state.toFile;
  WriteToClip_ShowPulsedBase = state.toClip;
  State_StimBase.MarkedOnly = state.markedOnly;
  State_StimBase.MarkedWithChildren = state.visitUnmarked;
}

// ---- lines -------------------------------------------------------------------------------------

void ClearWork_ShowPulsedProcs() { Clear_Strings(Work()); }

void WriteLn_ShowPulsedProcs() {
  // In file mode the work line is cleared before AddWork, so an empty line is written and any
  // unflushed text is dropped.
  if (WriteToFile_ShowPulsedBase) {
    ClearWork_ShowPulsedProcs();
    AddWork_ExpASCII();
  } else if (WriteToClip_ShowPulsedBase) {
    if (PasteBuffer_ShowPulsedBase != nullptr) Append_BufferText(PasteBuffer_ShowPulsedBase, "");
  } else {
    WriteLn_Hooks();
  }
}

bool WriteToOutput_ShowPulsedProcs() {
  // An empty work line writes nothing and counts as success. Only file output can report failure,
  // through WritingOK.
  if (WorkEmpty()) return true;
  if (WriteToFile_ShowPulsedBase) {
    AddWork_ExpASCII();
    return State_ExpBase.WritingOK;
  }
  if (WriteToClip_ShowPulsedBase) {
    if (PasteBuffer_ShowPulsedBase != nullptr) Append_BufferText(PasteBuffer_ShowPulsedBase, StrIn(State_ExpBase.Work));
  } else {
    WriteLine_Hooks(State_ExpBase.Work);
  }
  return true;
}

// Off items add nothing.
void FillupAndConcat_ShowPulsedProcs(int32_t item, StrIn text, bool quote) {
  if (Flag_ShowPulsedBase(item) == 0) return;
  StrOut work = Work();
  // Clipboard lines read "label:<tab>value", with quotes around the value when asked. Every
  // clipboard item ends its own line through the test further down.
  if (WriteToClip_ShowPulsedBase) {
    char label[81];
    Label_ShowPulsedBase(item, label);
    Concat_Strings(work, StrIn(label));
    Concat_Strings(work, ":\t");
    if (quote) Concat_Strings(work, "\"");
    Concat_Strings(work, text);
    if (quote) Concat_Strings(work, "\"");
  } else {
    // The two quote characters count toward the width. With width 3, the unquoted text "7" gets 2
    // leading spaces, while the quoted "ab" gets none (3 − 2 − 2 < 0). The padding also stops at
    // the buffer's limit.
    int32_t pad = MinStringLength_ShowPulsedBase - Length_Strings(text) - (quote ? 2 : 0);
    if (!WorkEmpty()) Concat_Strings(work, StrIn(Settings_Setup.ASCIISeparator));
    for (; pad > 0 && Length_Strings(work) < work.high; --pad) Concat_Strings(work, " ");
    if (quote) Concat_Strings(work, "\"");
    Concat_Strings(work, text);
    if (quote) Concat_Strings(work, "\"");
  }
  // A nonzero flag on item+1 ends the line after this item, so that flag works as a line-break
  // mark; the line is then flushed and cleared.
  if (WriteToClip_ShowPulsedBase || Flag_ShowPulsedBase(item + 1) != 0) {
    WriteToOutput_ShowPulsedProcs();
    ClearWork_ShowPulsedProcs();
  }
}

void WriteTitles_ShowPulsedProcs(int32_t first, int32_t last, bool write) {
  ClearWork_ShowPulsedProcs();
  // In clipboard mode, labels are written next to each value instead of in a title row.
  if (!write || WriteToClip_ShowPulsedBase) return;
  // Titles are taken in list order until a zero entry or 956 entries, and only those with items
  // inside first to last. FillupAndConcat applies the same flag and line-break tests as it does
  // for values, so each title lines up with its column.
  for (int32_t i = 0; i < 956 && TitleItemsList_ShowPulsedBase[i] != 0; ++i) {
    const int32_t item = TitleItemsList_ShowPulsedBase[i];
    if (item < first || item > last) continue;
    char label[81];
    Label_ShowPulsedBase(item, label);
    FillupAndConcat_ShowPulsedProcs(item, StrIn(label), true);
  }
  WriteToOutput_ShowPulsedProcs();
  ClearWork_ShowPulsedProcs();
}

// ---- numbers ------------------------------------------------------------------------------------

int32_t GetDigits_ShowPulsedProcs(int32_t value) {
  // d is the count of digits for values up to 999,999,999 (a negative value gives 1); larger
  // values keep 12. The width is then raised to NotebookDigits−4 or NotebookDigits. With
  // NotebookDigits = 8, 123 gives 4, 12345 gives 8 and 1234567890 gives 12.
  int32_t d = 12;
  int64_t limit = 10;
  for (int32_t n = 1; n <= 9; ++n, limit *= 10)
    if (int64_t(value) < limit) {
      d = n;
      break;
    }
  const int32_t w = Settings_Setup.NotebookDigits;
  if (d < w - 4) return w - 4;
  if (d < w) return w;
  return d;
}

void IntegerText_ShowPulsedProcs(int32_t value, StrOut text) {
  Clear_Strings(text);
  Integer_Decode(value, text, GetDigits_ShowPulsedProcs(value));
}

void DecodeUnformattedReal_ShowPulsedProcs(double value, StrOut text) {
  Clear_Strings(text);
  const int32_t width = Settings_Setup.NotebookDigits;
  // The ScientUnits setting chooses scientific over engineering notation, with NotebookDigits as
  // the width in both cases.
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(value, text, width);
  else
    Engineering_Decode(value, text, width);
}

// The flag is tested before decoding, so off items cost no formatting.
void DecodeReal_ShowPulsedProcs(int32_t item, double value, StrOut text) {
  if (Flag_ShowPulsedBase(item) == 0) return;
  DecodeUnformattedReal_ShowPulsedProcs(value, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StrOut text) {
  if (Flag_ShowPulsedBase(item) == 0) return;
  IntegerText_ShowPulsedProcs(value, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

// A null record is listed as 0 entries.
void DecodeEntries_ShowPulsedProcs(int32_t item, void* record, StrOut text) {
  DecodeInt_ShowPulsedProcs(item, record != nullptr ? Entries_Tree(record) : 0, text);
}

void FileOffsetText_ShowPulsedProcs(int32_t offset, bool temporary, StrOut text) {
  IntegerText_ShowPulsedProcs(offset, text);
  // For example, offset 1024 in the temporary file gives the integer text followed by "-temp".
  if (temporary) Concat_Strings(text, "-temp");
}

void DecodeFileOffset_ShowPulsedProcs(int32_t item, int32_t offset, bool temporary, StrOut text) {
  FileOffsetText_ShowPulsedProcs(offset, temporary, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

// ---- times ---------------------------------------------------------------------------------------

void TimeText_ShowPulsedProcs(RealTimeSeconds time, StrOut text, bool milliseconds) {
  Clear_Strings(text);
  // With milliseconds, the time of day is formatted by ToTime_RealTime.
  if (milliseconds) {
    ToTime_RealTime(time, text, true);
    return;
  }
  // Otherwise only the seconds within the day remain: 90061.5 minus one whole day of 86400 gives
  // 3661.5. A NaN fails the self-comparison and becomes 0.
  double seconds = time - 86400.0 * double(int64_t(time / 86400.0));
  if (!(seconds == seconds)) seconds = 0.0;
  char number[40] = "";
  Fixed_Decode(seconds, number, 12, 3);
  const char* p = number;
  while (*p == ' ') ++p;
  Assign_Strings(text, StrIn::C(p));
}

void DecodeTime_ShowPulsedProcs(int32_t item, RealTimeSeconds time, StrOut text, bool milliseconds) {
  if (Flag_ShowPulsedBase(item) == 0) return;
  TimeText_ShowPulsedProcs(time, text, milliseconds);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void TimeToDate_ShowPulsedProcs(RealTimeSeconds time, StrOut text) {
  char date[80] = "";
  ToAltDate_RealTime(time, date, false, false);
  // The date text is cut after 11 characters.
  date[11] = 0;
  Assign_Strings(text, StrIn(date));
}

void DecodeDate_ShowPulsedProcs(int32_t item, RealTimeSeconds time, StrOut text) {
  if (Flag_ShowPulsedBase(item) == 0) return;
  TimeToDate_ShowPulsedProcs(time, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

// ---- solutions ------------------------------------------------------------------------------------

void SolutionToText_ShowPulsedProcs(const TraceRecord& trace, bool internal, StrOut text) {
  Clear_Strings(text);
  SolutionEntry* entry = nullptr;
  // The name comes from the solution file entry when there is one; otherwise the name stored in
  // the trace is used.
  if (GetDataEntry_SolFile(internal ? trace.InternalSolution : trace.ExternalSolution, entry) && entry != nullptr)
    Assign_Strings(text, StrIn(entry->Name));
  else
    Assign_Strings(text, internal ? StrIn(trace.InternalSolName) : StrIn(trace.ExternalSolName));
}

void DecodeSolution_ShowPulsedProcs(int32_t item, const TraceRecord& trace, bool internal, StrOut text) {
  // Also skipped when the dialog item is disabled.
  if (Flag_ShowPulsedBase(item) == 0 || !ItemEnabled(item)) return;
  SolutionToText_ShowPulsedProcs(trace, internal, text);
  // When no name is found, the solution number is written unquoted instead.
  if (Length_Strings(text) > 0) {
    FillupAndConcat_ShowPulsedProcs(item, text, true);
  } else {
    IntegerText_ShowPulsedProcs(internal ? trace.InternalSolution : trace.ExternalSolution, text);
    FillupAndConcat_ShowPulsedProcs(item, text, false);
  }
}

void DecodeSolValue_ShowPulsedProcs(int32_t item, const TraceRecord& trace, bool internal, StrOut text) {
  DecodeReal_ShowPulsedProcs(item, SolutionToValue_OnlineFit(&trace, internal), text);
}

// ---- named texts -----------------------------------------------------------------------------------

void DecodeYesNo_ShowPulsedProcs(bool flag, StrOut text) { Set(text, flag ? "Yes" : "No"); }

void DecodeDataKind_ShowPulsedProcs(const TraceRecord& trace, StrOut text) {
  Clear_Strings(text);
  const bool edition2 = ProgramKind_StimBase == Galvora_ProgramKind;
  // Virtual traces are named by the first matching check in this order; the two hook pointers are
  // tested for null before being called.
  if ((trace.DataKind & VirtualBit_Pulsed) != 0) {
    if (IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(&trace)) {
      GetName_LockIn(trace.SourceChannel, text);
    } else if (IsChirpTrace_DataHooks && IsChirpTrace_DataHooks(&trace)) {
      TcKind_to_String_DialogUt(7, trace.SourceChannel - 1, text);
    } else if (IsImagingTrace_Photometry(&trace)) {
      GetName_Photometry(trace.SourceChannel - 20, text);
    } else if (IsSecmTrace_SECMBase(&trace)) {
      Set(text, "SECM");
    } else if (IsParametricXTrace_Display(&trace)) {
      Set(text, "Parametric-X");
    } else if (IsParametricYTrace_Display(&trace)) {
      Set(text, "Parametric-Y");
    } else {
      Set(text, "Virtual");
    }
  } else {
    char number[16] = "";
    Integer_Decode(trace.SourceChannel, number, 0);
    // Physical traces are named by source kind and channel, for example kind 1 on channel 2 with
    // the current-monitor bit gives "Adc2-Imon". The leak bit overrides the source kind and its
    // monitor suffixes.
    if ((trace.DataKind & LeakBit_Pulsed) != 0) {
      Set(text, "Leak");
    } else {
      switch (trace.SourceKind) {
        case 1:
          Set(text, "Adc");
          Concat_Strings(text, StrIn(number));
          break;
        case 2: Set(text, "DigWord"); break;
        case 3:
          Set(text, "Dig");
          Concat_Strings(text, StrIn(number));
          break;
        case 4:
          Set(text, "Virtual");
          if (trace.SourceChannel != 0) Concat_Strings(text, StrIn(number));
          break;
        default: Set(text, "???"); break;
      }
      if ((trace.DataKind & IMonBit_Pulsed) != 0) Concat_Strings(text, "-Imon");
      if ((trace.DataKind & VMonBit_Pulsed) != 0) Concat_Strings(text, edition2 ? "-Emon" : "-Vmon");
    }
    if (IsParametricXTrace_Display(&trace))
      Concat_Strings(text, "_Param-X");
    else if (IsParametricYTrace_Display(&trace))
      Concat_Strings(text, "_Param-Y");
  }
  // "_Swap" is added for any trace kind.
  if (SwapTrace_DataFile(&trace)) Concat_Strings(text, "_Swap");
}

void DecodeMode_ShowPulsed(int32_t mode, StrOut text) {
  // The Galvora edition names only modes 3 and 4; the other editions index the five-entry table.
  if (ProgramKind_StimBase == Galvora_ProgramKind) {
    Set(text, mode == 3 ? "Potentiostatic" : mode == 4 ? "Galvanostatic" : "-------");
    return;
  }
  static const char* const kModes[] = {"In-Out", "On-Cell", "Out-Out", "Whole-Cell", "C-Clamp"};
  Set(text, Pick(kModes, 5, mode, "-------"));
}

void DecodeDataFormat_ShowPulsed(int32_t format, StrOut text) {
  static const char* const kFormats[] = {"2-byte integer", "4-byte integer", "4-byte real", "8-byte real"};
  Set(text, Pick(kFormats, 4, format, "-------"));
}

// Gives the reciprocal of GSeries, so 0.5 gives 2.0. It gives 0 when GSeries is not positive, or
// for any edition other than 0 or 1.
double GSeriesToValue_ShowPulsed(const TraceRecord& trace) {
  if (ProgramKind_StimBase != 0 && ProgramKind_StimBase != 1) return 0.0;
  return trace.GSeries > 0.0 ? 1.0 / trace.GSeries : 0.0;
}

void DecodeScanMode_ShowPulsed(int32_t mode, StrOut text) {
  static const char* const kModes[] = {"no scan",        "TipDown",         "2D-Scan",          "Depth-Scan",
                                       "3D-Scan",        "Matrix",          "Template",         "Const-Dist. 3D",
                                       "C.D. Matrix",    "unknown",         "SF-Spectra",       "PullUp",
                                       "unknown",        "Fast 3D-Scan",    "Fast Matrix",      "Fast C.D. 3D-Scan",
                                       "Fast C.D. Matrix", "Z-Tracking 3D"};
  Set(text, Pick(kModes, 18, mode, "unknown"));
}

void DecodeScanAxis_ShowPulsed(int32_t axis, StrOut text) {
  static const char* const kAxes[] = {"Time", "X", "Y", "Z", "Piezo", "SF Frequency"};
  Set(text, Pick(kAxes, 6, axis, "unknown"));
}

void DecodeOperationMode_ShowPulsed(int32_t mode, StrOut text) {
  static const char* const kModes[] = {"Shear Force", "Surface Track.", "DC Hopping", "Z-mod. Hopping", "SVET"};
  Set(text, Pick(kModes, 5, mode, "unknown"));
}

void DecodeRegulationInput_ShowPulsed(int32_t input, StrOut text) {
  static const char* const kInputs[] = {"Imon-1", "Imon-2", "Vmon-1", "Vmon-1", "SF Amplitude", "SF Phase"};
  Set(text, Pick(kInputs, 6, input, "unknown"));
}

double GetSeriesTimer_ShowPulsed(SeriesRecord* series) {
  // A series without sweeps gives 0.
  if (series == nullptr || Entries_Tree(series) < 1) return 0.0;
  const auto* sweep = static_cast<const SweepRecord*>(Get_Tree(series, 1));
  if (sweep == nullptr) return 0.0;
  // The series time is shifted by the first sweep's timer minus its sweep time: 100 + 5 − 102
  // gives 3.
  return series->SeriesTime + sweep->SweepTimer - sweep->SweepTime;
}
