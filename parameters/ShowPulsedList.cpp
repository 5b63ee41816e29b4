// The parameter listing: the block of each level in value order, the walk
// over the target or the marked targets, the window's four buttons, Copy,
// and the information of each replayed target.
#include <cstring>

#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/ForAll.h"
#include "datafile/TreeTools.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "pot_window/ShowAmplifier.h"
#include "parameters/ParamItems.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "parameters/ShowPulsedProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"
#include "window/ScrapUtil.h"

namespace {

// A text of the listing; the root text is the longest (400).
using Text = char[401];

bool Secm() { return Settings_Setup.SECM; }
uint8_t F(int32_t item) { return Flag_ShowPulsedBase(item); }
void Quoted(int32_t item, StrIn text) { FillupAndConcat_ShowPulsedProcs(item, text, true); }
void Plain(int32_t item, StrIn text) { FillupAndConcat_ShowPulsedProcs(item, text, false); }

// Flushes whatever is left in the work line and clears it, even when the write fails, so the next
// block starts empty. It returns false only when file output reports a failure.
bool EndBlock() {
  const bool ok = WriteToOutput_ShowPulsedProcs();
  ClearWork_ShowPulsedProcs();
  return ok;
}

// Writes the level prefix (for example "SERIES_") followed by the target ID built from the given
// records; lower levels are passed as null. Nothing is written when the item's flag is zero.
void Header(int32_t item, const char* head, const GroupRecord* g, const SeriesRecord* s, const SweepRecord* w,
            const TraceRecord* t) {
  if (F(item) == 0) return;
  Text text = "";
  Assign_Strings(text, StrIn::C(head));
  AppendTargetID_DialogUt(text, g, s, w, t);
  Plain(item, text);
}

// Converts the 16-bit word to text with Set16_Decode and writes it as one plain item. It is
// skipped when the item is off.
void Bits(int32_t item, uint16_t word) {
  if (F(item) == 0) return;
  Text text = "";
  Set16_Decode(word, text, 16, 16);
  Plain(item, text);
}

// When MarkedOnly is off, every record counts as marked; otherwise the tree's mark decides. The
// walks below descend whether or not a record is marked, so marked children under an unmarked
// parent are still reached.
bool Marked(void* record) { return !State_StimBase.MarkedOnly || GetMark_Tree(record); }
bool Clip() { return WriteToClip_ShowPulsedBase; }

// These are declared ahead because the visitors below call the writers, and the writers hand the
// visitors to the ForAll walks.
bool WriteGroup_34(GroupRecord* group);
bool WriteSeries_33(GroupRecord* group, SeriesRecord* series);
bool WriteSweep_32(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
bool WriteTrace_31(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);

// Adapters that match the ForAll callback shapes and drop the unused user pointer.
bool GroupVisitor(GroupRecord* g, void*) { return WriteGroup_34(g); }
bool SeriesVisitor(GroupRecord* g, SeriesRecord* s, void*) { return WriteSeries_33(g, s); }
bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return WriteSweep_32(g, s, w); }
bool TraceVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) { return WriteTrace_31(g, s, w, t); }

// If the root is marked, it writes the title row for items 21 to 60 (only when flags 945 and 946
// are both set) and then the root block. In clipboard mode it stops at this level after a blank
// line; otherwise it walks every group.
bool WriteRoot_35(RootRecord* root) {
  if (Marked(root)) {
    WriteTitles_ShowPulsedProcs(21, 60, F(945) != 0 && F(946) != 0);
    if (!OutputRoot_24(root)) return false;
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InRoot_ForAll(root, GroupVisitor, nullptr);
}

bool WriteGroup_34(GroupRecord* group) {
  if (Marked(group)) {
    // The title range 63 to 138 spans every item that OutputGroup_25 writes.
    WriteTitles_ShowPulsedProcs(63, 138, F(942) != 0 && F(943) != 0);
    if (!OutputGroup_25(group)) return false;
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InGroup_ForAll(group, SeriesVisitor, nullptr);
}

bool WriteSeries_33(GroupRecord* group, SeriesRecord* series) {
  if (Marked(series)) {
    // The title range 141 to 249 covers the series items from 141 through 189.
    WriteTitles_ShowPulsedProcs(141, 249, F(939) != 0 && F(940) != 0);
    if (!OutputSeries_27(group, series)) return false;
    // The amplifier and SECM sections are left out in clipboard mode because DoWrite_36 writes
    // them as panes 6 and 7 of their own.
    if (!Clip()) {
      if (F(AmplSection_ParamItems) != 0 && !OutputAmplState_ShowAmplifier(series, nullptr, true)) return false;
      if (F(753) != 0 && !OutputSecm_30(series, true)) return false;
    }
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  return InSeries_ForAll(group, series, SweepVisitor, nullptr);
}

bool WriteSweep_32(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  if (Marked(sweep)) {
    // Titles go only above child 1 of the series, so the lines of all its sweeps form one table
    // under a single title row.
    const bool first = Get_Tree(series, 1) == sweep;
    // Items 252 to 390 are the sweep block's title range.
    WriteTitles_ShowPulsedProcs(252, 390, F(936) != 0 && F(937) != 0 && first);
    if (!OutputSweep_28(group, series, sweep)) return false;
  }
  if (Clip()) {
    WriteLn_ShowPulsedProcs();
    return true;
  }
  // The sweep walk visits each trace through TraceVisitor.
  return InSweep_ForAll(group, series, sweep, TraceVisitor, false);
}

bool WriteTrace_31(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (Marked(trace)) {
    const bool first = Get_Tree(sweep, 1) == trace;
    // Items 393 to 603 are the trace title range; as with sweeps, titles appear only above the
    // first trace of the sweep.
    WriteTitles_ShowPulsedProcs(393, 603, F(933) != 0 && F(934) != 0 && first);
    if (!OutputTrace_29(group, series, sweep, trace)) return false;
    // The trace's amplifier state is written with titles only for the first trace, matching the
    // title rule above.
    if (!Clip() && F(924) != 0 && !OutputAmplState_ShowAmplifier(series, trace, first)) return false;
  }
  // Traces are the leaf level, so nothing is walked below them; clipboard mode only adds a blank
  // line.
  if (Clip()) WriteLn_ShowPulsedProcs();
  return true;
}

// The level's writer with its section flag forced on (the clipboard's panes).
template <typename Writer>
bool Forced(int32_t section, Writer writer) {
  // Takes a reference into the shared flag array and sets it to 1, so the pane's block is written
  // even when the user has turned that section off. The old value is put back after the writer
  // returns, and the writer's result is passed through.
  uint8_t& flag = FlagsPtr_ShowPulsedBase[section];
  const uint8_t kept = flag;
  flag = 1;
  const bool ok = writer();
  flag = kept;
  return ok;
}

}  // namespace

// ---- blocks ------------------------------------------------------------------------------------------

bool OutputRoot_24(RootRecord* root) {
  SpinMouse_ShowPulsed();
  // Every block starts from an empty work line, because the title row and earlier blocks share the
  // same buffer.
  ClearWork_ShowPulsedProcs();
  // A null root or an off section leaves the work line empty, and EndBlock then writes nothing and
  // returns true.
  if (root != nullptr && F(945) != 0) {
    Text text = "";
    // `text` is a scratch buffer that each decoder overwrites in turn; the values reach the
    // listing through the shared work line, not through `text`.
    DecodeDate_ShowPulsedProcs(21, root->StartTime, text);
    DecodeEntries_ShowPulsedProcs(24, root, text);
    Quoted(27, StrIn(root->VersionText));
    Quoted(60, StrIn(root->RootText));
  }
  return EndBlock();
}

bool OutputGroup_25(GroupRecord* group) {
  SpinMouse_ShowPulsed();
  ClearWork_ShowPulsedProcs();
  if (group != nullptr && F(942) != 0) {
    Text text = "";
    Header(63, "GROUP_", group, nullptr, nullptr, nullptr);
    Quoted(66, StrIn(group->GroupLabel));
    DecodeInt_ShowPulsedProcs(69, group->GroupCount, text);
    DecodeEntries_ShowPulsedProcs(72, group, text);
    DecodeInt_ShowPulsedProcs(75, group->ExperimentNumber, text);
    Quoted(138, StrIn(group->GroupText));
    // The matrix size is listed only when SECM is enabled in the setup.
    if (Secm()) {
      DecodeReal_ShowPulsedProcs(78, group->MatrixWidth, text);
      DecodeReal_ShowPulsedProcs(81, group->MatrixHeight, text);
    }
  }
  return EndBlock();
}

bool OutputSeries_27(GroupRecord* group, SeriesRecord* series) {
  SpinMouse_ShowPulsed();
  ClearWork_ShowPulsedProcs();
  if (series != nullptr && F(939) != 0) {
    Text text = "";
    Header(141, "SERIES_", group, series, nullptr, nullptr);
    Quoted(144, StrIn(series->SeriesLabel));
    DecodeInt_ShowPulsedProcs(147, series->SeriesCount, text);
    DecodeEntries_ShowPulsedProcs(150, series, text);
    DecodeInt_ShowPulsedProcs(153, series->NumberSweeps, text);
    Quoted(156, StrIn(series->UserName));
    DecodeDate_ShowPulsedProcs(159, series->SeriesTime, text);
    DecodeTime_ShowPulsedProcs(162, series->SeriesTime, text, true);
    // The timer is derived from the series' first sweep; see GetSeriesTimer_ShowPulsed.
    DecodeTime_ShowPulsedProcs(165, GetSeriesTimer_ShowPulsed(series), text, true);
    // User values 0 to 4 go to items 168, 171, 174, 177 and 180. The sixth value goes to 189,
    // because 183 and 186 hold the comment and the method name.
    for (int32_t k = 0; k < 5; ++k) DecodeReal_ShowPulsedProcs(168 + 3 * k, series->UserParamValue[k], text);
    DecodeReal_ShowPulsedProcs(189, series->UserParamValue[5], text);
    Quoted(183, StrIn(series->SeriesComment));
    Quoted(186, StrIn(series->MethodName));
  }
  return EndBlock();
}

bool OutputSweep_28(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  SpinMouse_ShowPulsed();
  ClearWork_ShowPulsedProcs();
  if (sweep != nullptr && F(936) != 0) {
    Text text = "";
    Header(252, "SWEEP_", group, series, sweep, nullptr);
    Quoted(255, StrIn(sweep->SweepLabel));
    DecodeInt_ShowPulsedProcs(258, sweep->SweepCount, text);
    DecodeEntries_ShowPulsedProcs(261, sweep, text);
    DecodeInt_ShowPulsedProcs(264, sweep->StimCount, text);
    DecodeTime_ShowPulsedProcs(267, sweep->SweepTime, text, true);
    DecodeTime_ShowPulsedProcs(270, sweep->SweepTimer, text, true);
    DecodeReal_ShowPulsedProcs(273, sweep->Temperature, text);
    // User values 0 to 9 go to items 282 through 309 (282 + 3·9). The call order here, not the
    // item number, sets the order of the columns in the line.
    for (int32_t k = 0; k < 10; ++k) DecodeReal_ShowPulsedProcs(282 + 3 * k, sweep->SweepUserValue[k], text);
    DecodeReal_ShowPulsedProcs(279, sweep->RMSNoise, text);
    DecodeReal_ShowPulsedProcs(276, sweep->PipettePressure, text);
    // The digital input is written before the digital output even though its item number is
    // higher.
    Bits(315, sweep->DigitalIn);
    Bits(312, sweep->DigitalOut);
  }
  return EndBlock();
}

bool OutputTrace_29(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  SpinMouse_ShowPulsed();
  ClearWork_ShowPulsedProcs();
  if (trace != nullptr && F(933) != 0) {
    const int32_t edition = ProgramKind_StimBase;
    Text text = "";
    Header(393, "TRACE_", group, series, sweep, trace);
    Quoted(396, StrIn(trace->TraceLabel));
    DecodeInt_ShowPulsedProcs(399, trace->TraceCount, text);
    DecodeInt_ShowPulsedProcs(402, trace->DataPoints, text);
    DecodeInt_ShowPulsedProcs(405, trace->AverageCount, text);
    DecodeInt_ShowPulsedProcs(408, trace->LeakCount, text);
    DecodeInt_ShowPulsedProcs(411, trace->LeakTraces, text);
    // DecodeFileOffset does not test the flag itself, so the test is made here; the text gets
    // "-temp" when the data lives in the temporary file.
    if (F(504) != 0) DecodeFileOffset_ShowPulsedProcs(504, trace->DataOffset, trace->InTempFile, text);
    // The named-text decoders below do not test flags themselves; each test skips the decoding
    // when the item is off.
    if (F(417) != 0) {
      DecodeMode_ShowPulsed(trace->RecordingMode, text);
      Plain(417, text);
    }
    // The series is dereferenced for DecodeAmplIndex, so a null series skips this item.
    if (F(420) != 0 && series != nullptr) {
      DecodeAmplIndex_ShowAmplifier(*series, *trace, text);
      Plain(420, text);
    }
    if (F(414) != 0) {
      DecodeDataKind_ShowPulsedProcs(*trace, text);
      Plain(414, text);
    }
    if (F(423) != 0) {
      DecodeDataFormat_ShowPulsed(trace->DataFormat, text);
      Quoted(423, text);
    }
    DecodeReal_ShowPulsedProcs(426, trace->DataFactor, text);
    DecodeReal_ShowPulsedProcs(429, trace->TimeOffset, text);
    Quoted(435, StrIn(trace->YUnit));
    Quoted(438, StrIn(trace->XUnit));
    // The pairs are listed in output order, which is not ascending by item (450 before 447, 432
    // after 456).
    const struct {
      int32_t item;
      double value;
    } reals[] = {{441, trace->XInterval}, {444, trace->XStart}, {450, trace->YOffset}, {447, trace->YRange},
                 {453, trace->YMin},      {456, trace->YMax},   {432, trace->ZeroData}, {459, trace->Bandwidth}};
    for (const auto& r : reals) DecodeReal_ShowPulsedProcs(r.item, r.value, text);
    DecodeInt_ShowPulsedProcs(501, trace->LinkDAChannel, text);
    DecodeInt_ShowPulsedProcs(486, trace->ADChannel, text);
    DecodeReal_ShowPulsedProcs(507, trace->Holding, text);
    // The Galvora edition lists only cell potential and seal resistance, editions 0 and 1 list the
    // full patch set, and any other edition lists none of these.
    if (edition == Galvora_ProgramKind) {
      DecodeReal_ShowPulsedProcs(465, trace->CellPotential, text);
      DecodeReal_ShowPulsedProcs(468, trace->SealResistance, text);
    } else if (edition == 0 || edition == 1) {
      const struct {
        int32_t item;
        double value;
      } patch[] = {{462, trace->PipetteResistance}, {465, trace->CellPotential}, {468, trace->SealResistance},
                   {471, trace->CSlow}, {474, GSeriesToValue_ShowPulsed(*trace)}, {477, trace->RsValue},
                   {480, trace->GLeak}, {483, trace->MConductance}};
      for (const auto& r : patch) DecodeReal_ShowPulsedProcs(r.item, r.value, text);
    }
    if (Secm()) {
      DecodeReal_ShowPulsedProcs(510, trace->XPosition, text);
      DecodeReal_ShowPulsedProcs(513, trace->YPosition, text);
      DecodeReal_ShowPulsedProcs(516, trace->ZPosition, text);
    }
    // Internal and then external solution names come first, followed by their two values.
    DecodeSolution_ShowPulsedProcs(489, *trace, true, text);
    DecodeSolution_ShowPulsedProcs(495, *trace, false, text);
    DecodeSolValue_ShowPulsedProcs(492, *trace, true, text);
    DecodeSolValue_ShowPulsedProcs(498, *trace, false, text);
  }
  return EndBlock();
}

bool OutputSecm_30(SeriesRecord* series, bool titles) {
  // A missing SECM setup, a null series or a scan tag that does not start with "SCM" is treated as
  // nothing to write and returns true, so callers chaining with && are not stopped.
  if (!Secm() || series == nullptr || std::strncmp(series->Scan.Tag, "SCM", 3) != 0) return true;
  SpinMouse_ShowPulsed();
  ClearWork_ShowPulsedProcs();
  const SECMScanRecord& r = series->Scan;
  // Titles for items 606 to 753 appear only when the caller asks and flag 931 is set.
  WriteTitles_ShowPulsedProcs(606, 753, titles && F(931) != 0);
  Text text = "";
  DecodeScanMode_ShowPulsed(r.ScanMode, text);
  Plain(606, text);
  DecodeYesNo_ShowPulsedProcs(r.ScanAlternate != 0, text);
  Plain(609, text);
  DecodeYesNo_ShowPulsedProcs(r.CollisionPrevention != 0, text);
  Plain(627, text);
  DecodeScanAxis_ShowPulsed(r.ScanAxis, text);
  Plain(612, text);
  DecodeOperationMode_ShowPulsed(r.OperationMode, text);
  Plain(615, text);
  DecodeRegulationInput_ShowPulsed(r.RegulationInput, text);
  Plain(618, text);
  // The reals are split into two tables so that the two integer matrix indexes can be written
  // between them.
  const struct {
    int32_t item;
    double value;
  } first[] = {{621, r.CDDistance}, {624, r.CDSlopeDistance}, {630, r.TrackSetPoint}, {633, r.TrackSlope},
               {636, r.TrackKp},    {639, r.XOrigin},        {642, r.YOrigin},       {645, r.ZOrigin},
               {693, r.XStart},     {696, r.YStart},         {699, r.ZStart},        {648, r.XSlope},
               {651, r.YSlope},     {654, r.ScanSpeed},      {657, r.StopLevel},     {660, r.LineWait},
               {663, r.MinIncrement}},
    last[] = {{666, r.HPGLScaling}, {669, r.CDAmplitude},    {672, r.CDFrequency},    {675, r.BreakAfterDelta},
              {681, r.XIncrement},  {678, r.YIncrement},     {684, r.PullUpDistance}, {687, r.PiezoStepSize},
              {690, r.MeasureInterval}};
  for (const auto& f : first) DecodeReal_ShowPulsedProcs(f.item, f.value, text);
  DecodeInt_ShowPulsedProcs(702, r.MatrixXIndex, text);
  DecodeInt_ShowPulsedProcs(705, r.MatrixYIndex, text);
  for (const auto& f : last) DecodeReal_ShowPulsedProcs(f.item, f.value, text);
  return EndBlock();
}

// ---- listing targets ---------------------------------------------------------------------------------------

bool DoWrite_36() {
  TreeSelection& sel = CurrTree_TreeTools.Selection;
  // Without a selected trace there is no valid selection. On this and every other early exit the
  // marked mode is switched off, so the next listing does not inherit it.
  if (sel.Trace == nullptr) {
    WriteAlertLine_Hooks("Cannot write: no valid selection in Tree!");
    State_StimBase.MarkedOnly = false;
    State_StimBase.MarkedWithChildren = false;
    return false;
  }
  // The cursor is saved here and restored at the end, after StopRunning_ControlDialog.
  const CursorShape cursor = GetCursorShape_Mouse();
  // WritingOK is reset so that a failure from an earlier export does not mark this one as failed.
  State_ExpBase.WritingOK = true;
  const bool toFile = WriteToFile_ShowPulsedBase;
  if (toFile) {
    // A cancelled file choice returns false without an alert.
    if (!SelectFile_ExpASCII("ASCII parameter file", ".asc")) {
      State_StimBase.MarkedOnly = false;
      State_StimBase.MarkedWithChildren = false;
      return false;
    }
    if (!OpenFile_ExpBase(StrIn(State_ExpBase.FileName))) {
      WriteAlertLine_Hooks("Problems opening ASCII file.");
      State_StimBase.MarkedOnly = false;
      State_StimBase.MarkedWithChildren = false;
      return false;
    }
  }
  StartRunning_ControlDialog("exporting");
  bool ok = true;
  if (WriteToClip_ShowPulsedBase) {
    // With the dialog closed, the trace pane is used. For example, an open dialog showing pane 3
    // writes only the selection's series block, with flag 939 forced on.
    const int32_t pane = Dialog_ShowPulsed.open ? Dialog_ShowPulsed.activePane : 5;
    switch (pane) {
      case 1: ok = Forced(945, [&] { return WriteRoot_35(sel.Root); }); break;
      case 2: ok = Forced(942, [&] { return WriteGroup_34(sel.Group); }); break;
      case 3: ok = Forced(939, [&] { return WriteSeries_33(sel.Group, sel.Series); }); break;
      case 4: ok = Forced(936, [&] { return WriteSweep_32(sel.Group, sel.Series, sel.Sweep); }); break;
      case 5: ok = Forced(933, [&] { return WriteTrace_31(sel.Group, sel.Series, sel.Sweep, sel.Trace); }); break;
      case 6: ok = OutputAmplState_ShowAmplifier(sel.Series, sel.Trace, true); break;
      case 7: ok = OutputSecm_30(sel.Series, true); break;
      // Without a matching pane, every section is written in turn, and the && chain stops at the
      // first one that fails.
      default:
        ok = WriteRoot_35(sel.Root) && WriteGroup_34(sel.Group) && WriteSeries_33(sel.Group, sel.Series) &&
             WriteSweep_32(sel.Group, sel.Series, sel.Sweep) &&
             WriteTrace_31(sel.Group, sel.Series, sel.Sweep, sel.Trace) &&
             OutputAmplState_ShowAmplifier(sel.Series, sel.Trace, true) && OutputSecm_30(sel.Series, true);
        break;
    }
  } else {
    // Outside clipboard mode the listing starts at the selected level and walks all levels below
    // it; any level beyond 3 starts at the trace.
    switch (sel.Level) {
      case 0: ok = WriteRoot_35(sel.Root); break;
      case 1: ok = WriteGroup_34(sel.Group); break;
      case 2: ok = WriteSeries_33(sel.Group, sel.Series); break;
      case 3: ok = WriteSweep_32(sel.Group, sel.Series, sel.Sweep); break;
      default: ok = WriteTrace_31(sel.Group, sel.Series, sel.Sweep, sel.Trace); break;
    }
  }
  State_StimBase.MarkedOnly = false;
  State_StimBase.MarkedWithChildren = false;
  // A line that failed anywhere in a file spoils the table, not only the
  // last line of a block; the file keeps its place only when all was written.
  if (toFile) {
    ok = ok && State_ExpBase.WritingOK;
    // A close that fails also turns the result false.
    if (!CloseFile_ExpBase(ok)) ok = false;
  }
  if (!ok) WriteAlertLine_Hooks("Problems generating Parameter Table.");
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
  return ok;
}

namespace {
// Sets the output mode and marked mode for one listing, then switches file mode off again;
// clipboard mode is cleared beforehand so that a leftover paste mode cannot redirect the output.
void Listing(bool toFile, bool marked) {
  WriteToFile_ShowPulsedBase = toFile;
  WriteToClip_ShowPulsedBase = false;
  State_StimBase.MarkedOnly = marked;
  State_StimBase.MarkedWithChildren = marked;
  DoWrite_36();
  WriteToFile_ShowPulsedBase = false;
}
}  // namespace

void DoTargetToNotebook_37() { Listing(false, false); }
void DoMarkedToNotebook_38() { Listing(false, true); }
void DoTargetToFile_39() { Listing(true, false); }
void DoMarkedToFile_40() { Listing(true, true); }

// When the copy option dialog returns true, nothing more is done here.
void ToClipboard_79() {
  if (OptionCopyDialog_CopyToClipboard()) return;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (paste == nullptr) {
    WriteAlertLine_Hooks("Could not create paste buffer.");
    return;
  }
  // PushState saves and resets the output mode; the clipboard mode and the paste buffer are set
  // only after it. PopState then puts back the earlier mode and flag group.
  ParamOutputState state;
  PushState_ShowPulsedProcs(state);
  WriteToClip_ShowPulsedBase = true;
  PasteBuffer_ShowPulsedBase = paste;
  State_StimBase.MarkedOnly = false;
  State_StimBase.MarkedWithChildren = false;
  DoWrite_36();
  PutPasteBuffer_ScrapUtil();
  // Clearing the buffer pointer makes later clipboard-mode lines skip appending instead of writing
  // to a handed-off buffer.
  PasteBuffer_ShowPulsedBase = nullptr;
  PopState_ShowPulsedProcs(state);
}

// ---- information during replay ---------------------------------------------------------------------------

namespace {

// The record of the level differs from the one the window shows last.
template <typename Block>
void Info(int32_t section, TraceRecord* trace, void* record, void* last, GroupRecord* g, SeriesRecord* s,
          SweepRecord* w, Block block) {
  // Nothing is written without a trace or with the section off. PushState forces notebook output
  // with width 3, so replay information never goes to a file or the clipboard.
  if (trace == nullptr || F(section) == 0) return;
  ParamOutputState state;
  PushState_ShowPulsedProcs(state);
  // The target line is printed only when this record differs from the one the window last showed,
  // so repeated information for the same record shows only the block.
  if (record != last) Target_ShowPulsed(CurrTree_TreeTools.PulsedRoot, g, s, w, trace, -1);
  WriteLn_ShowPulsedProcs();
  block();
  PopState_ShowPulsedProcs(state);
}

}  // namespace

void RootInfo_ShowPulsed(RootRecord* root) {
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  // Root and group information take the rest of the target from the current tree selection.
  Info(945, sel.Trace, root, LastRootPtr_3, sel.Group, sel.Series, sel.Sweep, [&] { OutputRoot_24(root); });
}

void GroupInfo_ShowPulsed(GroupRecord* group) {
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  Info(942, sel.Trace, group, LastGroupPtr_4, group, sel.Series, sel.Sweep, [&] { OutputGroup_25(group); });
}

void SeriesInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // Replay writes the amplifier and SECM sections without title rows.
  Info(939, trace, series, LastSeriesPtr_5, group, series, sweep, [&] {
    if (!OutputSeries_27(group, series)) return;
    if (F(AmplSection_ParamItems) != 0) OutputAmplState_ShowAmplifier(series, nullptr, false);
    if (F(753) != 0) OutputSecm_30(series, false);
  });
}

void SweepInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  // The selected trace is used only when the selected sweep is this sweep; otherwise trace 1 of
  // the sweep is used. A sweep without traces yields no output, because Info returns on a null
  // trace.
  TraceRecord* trace = sel.Sweep == sweep ? sel.Trace : nullptr;
  if (trace == nullptr && sweep != nullptr && Entries_Tree(sweep) > 0)
    trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  Info(936, trace, sweep, LastSweepPtr_6, group, series, sweep, [&] { OutputSweep_28(group, series, sweep); });
}

void TraceInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // Trace information also appends the amplifier state with titles when flag 924 is set.
  Info(933, trace, trace, LastTracePtr_7, group, series, sweep, [&] {
    if (OutputTrace_29(group, series, sweep, trace) && F(924) != 0)
      OutputAmplState_ShowAmplifier(series, trace, true);
  });
}
