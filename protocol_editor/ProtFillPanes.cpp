// The items of the event panes: sequence, flow-control, file, data and
// text events, then the amplifier and device events. Which items exist
// depends on the edition, the amplifier family and channel count, the
// shown traces, the analysis channels and the microscope's focus axis;
// items an edition does not need stay undefined and keep their numbers.
#include <cstdio>

#include "core/Strings.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
using K = ItemKind;
// Short aliases for the ItemKind values keep each table row of the panes on one line.
constexpr K kButton = Button_ItemKind, kCheck = CheckBox_ItemKind, kMulti = MultiCheck_ItemKind,
            kText = Text_ItemKind, kFramed = FramedText_ItemKind, kDrag = Drag_ItemKind,
            kEdit = EditText_ItemKind, kList = List_ItemKind, kUser = User_ItemKind;

// An item of a pane; offset < 0 uses the record's text placement.
struct PaneItem {
  // The item number passed to the fill functions; all item numbers in this file are fixed, so an
  // item an edition skips leaves a gap rather than renumbering the rest.
  int16_t no;
  K kind;
  const char* name;
  const char* text;
  int16_t left, bottom, width;
  // An offset of -1 sends the item through FillTextField_32, which takes no offset or baseline.
  // Any row that sets an offset, such as {52, kText, ..., 64, 2, 11}, goes to FillItemField_31
  // with offset 2 and baseline 11. Height keeps 14 unless written, and it can only be written
  // after offset and baseline.
  int16_t offset = -1, baseline = 0, height = 14;
};

// Chooses between the two fill calls by the sign of offset. FillItemField_31 also gets offset,
// baseline and a trailing 0; FillTextField_32 gets only name, text, left, bottom, width and
// height.
void Define(const PaneItem& p) {
  if (p.offset < 0)
    FillTextField_32(p.no, p.kind, StrIn::C(p.name), StrIn::C(p.text), p.left, p.bottom, p.width, p.height);
  else
    FillItemField_31(p.no, p.kind, StrIn::C(p.name), StrIn::C(p.text), p.left, p.bottom, p.width, p.height,
                     p.offset, p.baseline, 0);
}
// Fills the items in table order. The numbers in a table need not ascend, because each item
// carries its own number.
template <size_t N>
void Define(const PaneItem (&items)[N]) {
  for (const PaneItem& p : items) Define(p);
}

// Does nothing if there is no dialog, no item array, a number outside 1..itemCount, or no record
// at that number. Callers run it after their table, so it acts on items just filled.
void SetAlignment(int32_t i, uint8_t alignment) {
  DialogRecord* d = EditorDialog_ProtFill;
  if (d && d->items && i >= 1 && i <= d->itemCount && d->items[i]) d->items[i]->alignment = alignment;
}

// True only for the Galvora program kind; it selects the Auto Sample check box and the alternate
// amplifier layout.
bool Edition2() { return ProgramKind_StimBase == Galvora_ProgramKind; }
// Program kinds 0 and 1 get the membrane items: R-membrane, leak subtraction, the C-fast/C-slow
// amplifier pane and the lock-in Y-ranges.
bool Membrane() { return ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1; }

// ---- sequence, flow and data events ------------------------------------------------------------

void SequencePane() {
  // Labels use offset 2 and baseline 11, which places each one to the left of its field on the
  // same row.
  Define({
      {54, kButton, "PGFEdit", "Edit PGF Template", 329, 188, 120},
      {53, kList, "PGFList", "", 457, 188, 120},
      {52, kText, "PGFNameH", "Sequence", 329, 209, 64, 2, 11},
      {51, kFramed, "PGFName", "", 394, 209, 80},
      {59, kText, "PGFLabelH", "Label", 489, 209, 46, 2, 11},
      {58, kEdit, "PGFLabel", "", 537, 209, 78},
      {61, kText, "PGFCommentH", "Comment", 329, 224, 80, 2, 11},
      {60, kEdit, "PGFComment", "", 329, 239, 286},
      {50, kCheck, "PGFSetAvg", "Averages", 329, 259, 64, 1, 11},
      {49, kDrag, "PGFAvg", "", 394, 259, 80},
      {57, kText, "PGFBreakKeyH", "Break Keys", 329, 279, 64, 2, 11},
      {56, kEdit, "PGFBreakKey", "", 394, 279, 128},
  });
  // Item 55 fills the space to the right of the Averages row, at 489; in other editions the number
  // stays undefined.
  if (Edition2()) Define({55, kCheck, "PGFAdjust", "Auto Sample", 489, 259, 100, 1, 11});
}

void WaitPane() {
  // The headers 63 and 69 share one place, and so do the items 62, 65 and 68 at 391,206. All of
  // them are defined whatever the wait type.
  Define({
      {67, kText, "WaitTypeH", "Wait Type", 329, 186, 60, 2, 11},
      {66, kList, "WaitType", "", 391, 186, 80},
      {64, kUser, "WaitKey", "", 476, 186, 64, 5, 11},
      {63, kText, "WaitTextH", "New Text", 329, 206, 60, 2, 11},
      {69, kText, "WaitDurH", "Duration", 329, 206, 60, 2, 11},
      {62, kEdit, "WaitText", "", 391, 206, 224, 5, 11},
      {65, kCheck, "WaitAny", "Any Key", 391, 206, 82, 1, 11},
      {68, kDrag, "WaitDur", "", 391, 206, 80},
  });
}

void AcquirePane() {
  // Items 73 and 70 keep their numbers in every edition. Only their names and texts switch between
  // the R-membrane form and the I/O-Control form.
  const bool membrane = Membrane();
  Define({73, kCheck, membrane ? "ChangeRmemb" : "ChangeIOWin", "Set It", 329, 184, 50, 1, 11});
  Define({70, kCheck, membrane ? "SetRmemb" : "SetIOWin",
          membrane ? "Update R-membrane and I-pipette" : "Update I/O-Control Window", 381, 184, 190, 1, 11});
  Define({
      {77, kCheck, "ChangeWipe", "Set It", 329, 199, 50, 1, 11},
      {76, kCheck, "WipeAtStart", "Wipe Display at Start", 381, 199, 180, 1, 11},
      {75, kCheck, "ChangeWrite", "Set It", 329, 214, 50, 1, 11},
      {74, kCheck, "EventsWrite", "Write Events to Notebook", 381, 214, 180, 1, 11},
      {72, kCheck, "SetMinWait", "Set Min. Wait Time", 329, 229, 119, 1, 11},
      {71, kDrag, "MinWaitTime", "", 449, 229, 90},
  });
}

void MarkPanes() {
  // The Mark, Annotation and Goto items all start at bottom 186. The Annotation header uses offset
  // 4 and baseline 12, and its edit field sits a row lower at 203, the header-above-field form
  // used again in TextPanes.
  Define({
      {138, kText, "MarkH", "Mark", 329, 186, 34, 2, 11},
      {137, kEdit, "Mark", "", 364, 186, 120},
      {140, kText, "NoteH", "Annotation", 329, 186, 100, 4, 12},
      {139, kEdit, "Note", "", 329, 203, 286},
      {142, kText, "GotoH", "Mark", 329, 186, 34, 2, 11},
      {141, kEdit, "Goto", "", 364, 186, 120},
  });
}

void RepeatPane() {
  Define({
      {145, kList, "RepeatMode", "", 329, 186, 120},
      {147, kText, "RepeatDurH", "Duration", 459, 186, 64, 2, 11},
      {146, kDrag, "RepeatDur", "", 521, 186, 50},
      {144, kText, "RepeatNH", "No. of Repeats", 339, 206, 80, 2, 11},
      {143, kDrag, "RepeatN", "", 419, 206, 30},
      {149, kText, "RepeatDelH", "Increment", 459, 206, 64, 2, 11},
      {148, kDrag, "RepeatDel", "", 521, 206, 50},
  });
}

void ValuePane() {
  // The value source items 160, 163, 164, 165 and 168 all occupy 471,188. The same layout recurs
  // for the DAC items 113 to 117 in DevicePanes.
  Define({
      {162, kList, "ValIndex", "", 333, 188, 64},
      {166, kList, "ValOperation", "", 402, 188, 64},
      {160, kDrag, "Value", "", 471, 188, 80},
      {163, kList, "ValParam", "", 471, 188, 80},
      {164, kList, "ValValue", "", 471, 188, 80},
      {165, kList, "ValAnalysis", "", 471, 188, 80},
      {168, kEdit, "ValItemID1", "", 471, 188, 141},
      {161, kButton, "ValEdit", "Edit", 491, 208, 96},
      {167, kList, "ValTargetOp", "", 368, 228, 98},
      {169, kEdit, "ValItemID2", "", 471, 228, 141},
      {170, kList, "SwitchW", "", 329, 186, 180},
  });
}

void TextPanes() {
  // Holds the items of six panes: sweep label, launch, export, macro, chain and write. Each pane
  // starts again at bottom 186, so items of different panes overlap; within a pane each header
  // sits 17 above its field.
  Define({
      {173, kText, "SweepLabelH", "Sweep Label", 329, 186, 96, 4, 12},
      {172, kEdit, "SweepLabel", "", 329, 203, 286},
      {171, kList, "SweepLblPosItem", "", 329, 223, 160},
      {180, kText, "LaunchNameH", "Application", 329, 186, 120, 4, 12},
      {179, kEdit, "LaunchName", "", 329, 203, 286},
      {182, kText, "LaunchArgsH", "Arguments", 329, 224, 120, 4, 12},
      {181, kEdit, "LaunchArgs", "", 329, 241, 286},
      {186, kText, "ExportFileH", "Filename", 329, 186, 120, 4, 12},
      {185, kEdit, "ExportFile", "", 329, 203, 286},
      {188, kText, "ExportTargetH", "Target", 329, 224, 120, 4, 12},
      {187, kEdit, "ExportTarget", "", 329, 241, 286},
      {183, kCheck, "ExportOverw", "Overwrite", 329, 263, 80},
      {184, kCheck, "ExportFull", "Full Sweep", 439, 263, 88},
      {190, kText, "MacroTextH", "Command", 329, 186, 120, 4, 12},
      {189, kEdit, "MacroText", "", 329, 203, 286},
      {178, kText, "ChainH", "Protocol Name", 329, 186, 96, 4, 12},
      {177, kFramed, "Chain", "", 329, 203, 286},
      {174, kCheck, "ChainMode", "Return", 329, 222, 60},
      {176, kButton, "ChainEdit", "Edit Protocol", 395, 222, 80},
      {175, kList, "ChainList", "", 483, 222, 120},
      {199, kText, "WriteTitleH", "Title", 329, 186, 53, 4, 12},
      {197, kEdit, "WriteTitle", "", 384, 186, 231},
      {198, kText, "WriteValueH", "Item ID", 329, 205, 53, 4, 12},
      {196, kEdit, "WriteValue", "", 384, 205, 231},
      {193, kCheck, "WriteNote", "Notebook", 384, 224, 86},
      {194, kCheck, "WriteLF", "LF", 472, 224, 40},
      {195, kList, "WriteIconText", "", 527, 224, 88},
      {192, kCheck, "WriteAlert", "Alertbox", 384, 238, 86},
      {200, kCheck, "WriteAudit", "Audit File", 472, 238, 136},
      {191, kCheck, "WriteBatch", "Batch Communication", 384, 252, 136},
  });
}

void AnalysisPane() {
  // MultiChannels decides the lower part. With 0 or 1, items 205 to 208 are defined; with 2 or
  // more, those numbers stay undefined.
  Define({
      {204, kList, "AnalysisMode", "", 329, 186, 221},
      {203, kText, "AnalysisNameH", "Name", 329, 205, 60, 4, 12},
      {202, kEdit, "AnalysisName", "", 394, 205, 120},
      {201, kButton, "AnalysisEdit", "Edit", 520, 205, 32},
      {209, kList, "AnalysisWipe", "", 329, 226, 120},
  });
  // The graph positions exist for one analysis channel only.
  if (Settings_Setup.MultiChannels <= 1)
    Define({
        {208, kMulti, "OnlineGraphPosH", "", 433, 252, 186, 1, 12},
        {205, kCheck, "OnlineSetGraph", "Set Graph Pos.", 329, 264, 104},
        {206, kMulti, "OnlineGraphPos1", "", 433, 264, 186},
        {207, kMulti, "OnlineGraphPos2", "", 433, 276, 186},
    });
}

void DisplayPane() {
  Define({
      {255, kCheck, "SetOWipeOsci", "Wipe Osci", 329, 184, 78},
      {256, kCheck, "SetOWipeOnln", "Wipe Analysis", 411, 184, 92},
      {257, kCheck, "SetOTimer", "Reset Timer", 507, 184, 88},
      {263, kList, "SetOvlSeries", "", 329, 200, 120},
      {262, kList, "SetOvlSweep", "", 459, 200, 120},
      {264, kList, "SetOSubZero", "", 459, 218, 120},
      {267, kList, "SetOInfo", "", 459, 236, 120},
      {261, kMulti, "SetOTracesH", "", 413, 252, 186, 1, 12},
      {258, kCheck, "SetOSetTrace", "Show Traces", 329, 264, 84},
      {259, kMulti, "SetOTraces", "", 413, 264, 186},
  });
  // The leak lists 265 and 266 take the left column at 329, beside the lists 264 and 267 at 459 on
  // the same rows.
  if (Membrane())
    Define({
        {265, kList, "SetOSubLeak", "", 329, 218, 120},
        {266, kList, "SetOShowLeak", "", 329, 236, 120},
    });
  // A second trace row, 260, goes 12 below 259 only when more than 16 traces are shown. With 16 it
  // is absent; with 17 it is present.
  if (Settings_Setup.ShownTraces > 16) Define({260, kMulti, "SetOTraces2", "", 413, 276, 186});
}

void FilePanes() {
  // Break-type items and the store lists start at 186 and 187, so they share the pane's top row.
  Define({
      {269, kText, "BreakTypeH", "Type", 329, 186, 40, 4, 12},
      {268, kList, "BreakType", "", 371, 186, 100},
      {274, kList, "StoreData", "", 329, 187, 126},
      {275, kList, "StoreBreak", "", 463, 187, 126},
      {277, kCheck, "FileClose", "Close File", 329, 206, 88, 1, 11},
      {270, kCheck, "NewGroup", "New Group", 329, 223, 112, 1, 11},
      {273, kText, "GroupLabelH", "Label", 449, 232, 40, 1, 11},
      {272, kEdit, "GroupLabel", "", 491, 232, 124, 3, 11},
      {271, kCheck, "NewExp", "New Experiment", 329, 240, 112, 1, 11},
      {279, kCheck, "NewFile", "New File", 329, 258, 88, 1, 11},
      {276, kCheck, "FileUpdate", "Update File", 421, 258, 88, 1, 11},
      {278, kCheck, "FileStatus", "File Status", 517, 258, 88, 1, 11},
  });
}

void ConditionPane() {
  // Several items share a place: 280 and 298 at 435,206; 285 and 297 at 497,206; 284 and 287 at
  // 517,222.
  Define({
      {283, kText, "IfLSourceH", "Left Source", 315, 186, 90, 4, 12},
      {299, kText, "IfKeyH", "Key", 435, 186, 90, 4, 12},
      {286, kText, "IfRSourceH", "Right Source", 497, 186, 90, 4, 12},
      {282, kList, "IfLSource", "", 315, 206, 90},
      {296, kList, "IfCOp", "", 415, 206, 72},
      {280, kList, "IfOp", "", 435, 206, 50},
      {298, kUser, "IfKey", "", 435, 206, 90},
      {285, kList, "IfRSource", "", 497, 206, 90},
      {297, kEdit, "IfCText", "", 497, 206, 118},
      {281, kList, "IfLChannel", "", 335, 222, 90},
      {284, kList, "IfRChannel", "", 517, 222, 90},
      {287, kDrag, "IfValue", "", 517, 222, 90},
      {291, kText, "IfBreakH", "Title", 329, 228, 60, 2, 11},
      {289, kText, "IfToleranceH", "+/-", 497, 238, 20, 2, 11},
      {288, kDrag, "IfTolerance", "", 517, 238, 90},
      {290, kEdit, "IfBreak", "", 315, 245, 300},
      {293, kText, "IfBtnBreakH", "Break Btn. Text", 329, 266, 100, 2, 11},
      {292, kEdit, "IfBtnBreak", "", 315, 286, 80},
      {295, kText, "IfBtnContinueH", "Continue Btn. Text", 329, 304, 100, 2, 11},
      {294, kEdit, "IfBtnContinue", "", 315, 324, 80},
  });
  // Headers 283 and 286 have the same left and width (90) as the source lists 282 and 285 under
  // them. Centring puts each title over the middle of its list.
  SetAlignment(283, Centre_Alignment);
  SetAlignment(286, Centre_Alignment);
}

void TraceBufferPane() {
  // Items 313 and 314 pass offset -1 only so that they can set height 16 and still go through
  // FillTextField_32.
  Define({
      {302, kList, "TBufSource", "", 329, 187, 92},
      {304, kList, "TBufOperation", "", 426, 187, 92},
      {303, kList, "TBufTarget", "", 523, 187, 92},
      {305, kList, "TBufReplace", "", 523, 206, 92},
      {306, kCheck, "TBufClear", "Clear Buffer", 329, 207, 104, 1, 11},
      {311, kDrag, "TBufFactor", "", 483, 225, 46},
      {312, kDrag, "TBufOffset", "", 569, 225, 46},
      {309, kList, "TBufScale", "", 329, 226, 68},
      {300, kEdit, "TBufEquation", "", 399, 226, 182},
      {310, kList, "TBufSclTarget", "", 399, 226, 44},
      {313, kText, "TBufFactorH", "Factor", 443, 226, 38, -1, 0, 16},
      {314, kText, "TBufOffsetH", "Offset", 527, 226, 40, -1, 0, 16},
      {301, kButton, "TBufEdit", "Edit", 585, 226, 32},
      {307, kCheck, "TBufOUpdate", "Update Display", 329, 246, 104, 1, 11},
      {308, kCheck, "TBufAUpdate", "Update Analysis", 438, 246, 104, 1, 11},
  });
  // Right alignment puts each label's text against its drag field. "Factor" ends at 443+38=481
  // beside 311 at 483, and "Offset" ends at 527+40=567 beside 312 at 569.
  SetAlignment(313, Right_Alignment);
  SetAlignment(314, Right_Alignment);
}

void ReplayPane() {
  Define({
      {331, kList, "ReplayTarget", "", 329, 187, 80},
      {332, kList, "ReplaySister", "", 417, 187, 80},
      {330, kCheck, "ReplayMarked", "Marked Only", 329, 207, 80},
      {328, kCheck, "ReplayWipeO", "Wipe Osci", 329, 225, 80},
      {329, kCheck, "ReplayWipeA", "Wipe Analysis", 329, 243, 100},
  });
}

// ---- amplifier and device events ----------------------------------------------------------------

void AmplifierPane() {
  // This layout starts at 315 rather than 329. Item 81 is a check box here but a list in the
  // membrane layout.
  if (Edition2()) {
    Define({
        {89, kCheck, "AmplDoMode", "Set Amplifier Mode", 315, 188, 112, 1, 11},
        {90, kList, "AmplMode", "", 428, 188, 90},
        {82, kCheck, "AmplDoOCPSet", "OCP Set", 315, 206, 80, 1, 11},
        {85, kCheck, "AmplDoVHold", "E-initial", 315, 224, 112, 1, 11},
        {86, kDrag, "AmplVHold", "", 428, 224, 90},
    });
    // With a nonzero amplifier kind, only the first five items exist. Auto-range, filter and the
    // board items 80 and 81 stay undefined.
    if (State_StimBase.AmplKind != 0) return;
    Define({
        {83, kCheck, "AmplARange", "Auto Range Once", 315, 242, 108, 1, 11},
        {87, kList, "AmplAFilter", "", 316, 262, 108, 1, 11},
    });
    if (TwoChannels_ProtDialog())
      Define({
          {81, kCheck, "AmplDoAmpl", "Set Amplifier", 315, 284, 80, 1, 11},
          {80, kList, "AmplBoard", "", 396, 284, 72},
      });
    // The return keeps the membrane layout below from filling the same numbers 85, 86, 89 and 90
    // again.
    return;
  }
  // If the program is neither this edition nor a membrane kind, the amplifier pane gets no items.
  if (!Membrane()) return;
  Define({
      {88, kCheck, "AmplTune", "Allow Tuning", 329, 170, 106},
      {89, kCheck, "AmplDoMode", "Recording Mode", 329, 187, 106},
      {90, kList, "AmplMode", "", 437, 186, 120},
      {85, kCheck, "AmplDoVHold", "V-membrane", 329, 204, 106},
      {86, kDrag, "AmplVHold", "", 437, 204, 90},
      {83, kCheck, "AmplCFast", "Auto C-fast", 329, 221, 88},
      {84, kCheck, "AmplCSlow", "Auto C-slow", 329, 238, 88},
  });
  const uint8_t family = State_StimBase.AmplKind;
  // The filter list exists for amplifier kinds 0, 1 and 3. Kind 2 and any kind above 3 leave
  // number 87 undefined.
  if (family <= 3 && family != 2) Define({87, kList, "AmplAFilter", "", 329, 255, 108});
  if (TwoChannels_ProtDialog())
    Define({
        {81, kList, "AmplDoAmpl", "", 329, 274, 88},
        {80, kList, "AmplBoard", "", 419, 274, 68},
    });
  // With more than one probe, the probe items continue row 274 to the right of the board list,
  // which ends at 419+68=487.
  if (Settings_Setup.Probes > 1)
    Define({
        {79, kList, "AmplPPosSet", "", 493, 274, 94},
        {78, kList, "AmplPPos", "", 589, 274, 24},
    });
}

void DevicePanes() {
  // All device panes are defined unconditionally. Each starts near the top of the same pane area,
  // so, for example, the photometry and imaging items both begin at 190.
  Define({
      {92, kCheck, "PhotoSetRVal", "New Resting Wavelength", 329, 190, 144, 1, 11},
      {91, kDrag, "PhotoNewRVal", "", 475, 190, 50},
      {93, kCheck, "PhotoSetRest", "Set Resting Wavelength", 329, 208, 144, 1, 11},
      {95, kCheck, "PhotoSetWVal", "Set New Wavelength", 329, 226, 144, 1, 11},
      {94, kDrag, "PhotoNewWVal", "", 475, 226, 50},
      {97, kCheck, "PhotoSetSpeed", "Set New Speed", 329, 244, 144, 1, 11},
      {96, kDrag, "PhotoNewSpeed", "", 475, 244, 50},
      {98, kCheck, "PhotoOpen", "Open Shutter", 329, 262, 99, 1, 11},
      {99, kCheck, "PhotoClose", "Close Shutter", 329, 280, 99, 1, 11},

      {100, kCheck, "DocuSetExposure", "Set Exposure", 329, 190, 144, 1, 11},
      {101, kDrag, "DocuEposureVal", "", 475, 190, 80},
      {102, kCheck, "DocuSetBinning", "Set Binning", 329, 208, 144, 1, 11},
      {103, kList, "DocuBinningList", "", 475, 208, 50},
      {104, kList, "DocuActionList", "", 329, 236, 144},
      {105, kText, "DocuFilePathH", "Filename", 329, 254, 84},
      {106, kEdit, "DocuFilePath", "", 415, 254, 180},
      {107, kCheck, "DocuSetFps", "Frames per Second", 329, 272, 140},
      {109, kCheck, "DocuSetFormat", "Set Image Format", 329, 272, 140},
      {108, kDrag, "DocuFpsVal", "", 475, 272, 50},
      {110, kList, "DocuFormatList", "", 475, 272, 50},

      {111, kList, "DACChannel", "", 333, 188, 64},
      {112, kList, "SetDacOperation", "", 402, 188, 64},
      {113, kDrag, "DACVolt", "", 471, 188, 80},
      {114, kList, "DacParam", "", 471, 188, 80},
      {115, kList, "DacValue", "", 471, 188, 80},
      {116, kList, "DacAnalysis", "", 471, 188, 80},
      {117, kEdit, "DACItemID", "", 471, 188, 141},
      {119, kCheck, "DACScaling", "Use Dac Scaling", 329, 216, 144, 1, 11},
      {118, kButton, "DacEdit", "Edit Equation", 491, 228, 96},

      {121, kText, "DigChannelH", "Channel", 329, 186, 60, 2, 11},
      {120, kList, "DigChannel", "", 391, 186, 40},
      {122, kCheck, "DigOut", "(Checked = HIGH)", 495, 186, 186, 1, 11},

      {126, kText, "SetDigWordH", "Digital Word", 329, 186, 66, 2, 11},
      {125, kDrag, "SetDigWord", "", 397, 186, 40},
      {124, kMulti, "SetDigBitsL", "", 392, 206, 186, 2, 12},
      {127, kText, "SetDigBitsH", "Digital Bits", 329, 214, 55, 2, 11},
      {123, kMulti, "SetDigBits", "", 393, 219, 186},

      {129, kText, "SerialH", "String", 329, 186, 60, 2, 11},
      {128, kEdit, "Serial", "", 329, 203, 286},

      {153, kCheck, "SolSetInt", "Set Internal", 329, 186, 90, 1, 11},
      {154, kDrag, "SolInt", "", 421, 186, 90},
      {155, kCheck, "SolSetExt", "Set External", 329, 204, 90, 1, 11},
      {156, kDrag, "SolExt", "", 421, 204, 90},
      {151, kCheck, "SolSetMarker", "Set Marker", 329, 222, 90, 1, 11},
      {152, kEdit, "SolMarkerText", "", 421, 222, 192, 1, 11},
      {150, kList, "SolAmpl", "", 423, 240, 130},

      {157, kList, "ChangerSolution", "", 329, 204, 128, 1, 11},
      {158, kCheck, "ChangerSetMarker", "Set Marker", 329, 226, 80, 1, 11},
      {159, kEdit, "ChangerMarkText", "", 411, 226, 202, 1, 11},

      {211, kList, "PgfIndex1", "", 333, 188, 94},
      {212, kList, "PgfOperation", "", 432, 188, 64},
      {210, kDrag, "PgfValue", "", 501, 188, 80},
      {213, kList, "PgfIndex2", "", 501, 188, 80},

      {333, kCheck, "ThalesConnect", "Connect", 315, 186, 120, 1, 11},
      {334, kCheck, "ThalesDisconnect", "Disconnect", 315, 206, 120, 1, 11},
      {335, kText, "ThalesCommandH", "Command", 315, 226, 80, 1, 11},
      {336, kEdit, "ThalesCommand", "", 399, 226, 200},
  });
}

void LockInPane() {
  // Outside the membrane kinds there are no Y-range rows, so the write list alone moves up to 166.
  if (!Membrane()) {
    Define({136, kList, "LWrite", "", 333, 166, 140});
    return;
  }
  Define({
      {131, kCheck, "LCMSet", "Set CM Y-range", 329, 186, 144, 1, 11},
      {130, kDrag, "LCMRange", "", 435, 186, 68},
      {133, kCheck, "LGMSet", "Set GM Y-range", 329, 201, 144, 1, 11},
      {132, kDrag, "LGMRange", "", 435, 201, 68},
      {135, kCheck, "LGSSet", "Set GS Y-range", 329, 216, 144, 1, 11},
      {134, kDrag, "LGSRange", "", 435, 216, 68},
      {136, kList, "LWrite", "", 333, 235, 140},
  });
}

// Up to 16 shown traces: a check box and a field per shown trace and per
// trace buffer, four pairs a row; more: one pair and the trace list.
void FilterPane() {
  // In this form, 216, 215 and 214 are the select list, the check box and the field. The grid
  // below would instead give 215 and 214 to trace 1 and make 216 the field of trace 2.
  if (AlternateDigFilter_ProtFill()) {
    Define({
        {216, kList, "FilterSelect", "", 312, 190, 120},
        {215, kCheck, "FilterSet", "", 440, 190, 18},
        {214, kDrag, "Filter", "", 460, 190, 52},
    });
    return;
  }
  // Column lefts are 77 apart. Each pair is a 28-wide check box plus a 42-wide field starting 30
  // to its right.
  constexpr int16_t kColumns[4] = {312, 389, 466, 543};
  int32_t row = -1, column = 0;
  // Indexes 0 to 15 are traces, labelled 1 to 16, and 16 to 19 are the buffers B1 to B4. Traces
  // beyond ShownTraces are skipped and their numbers stay undefined; the four buffers are always
  // placed.
  for (int32_t i = 0; i < 20; ++i) {
    if (i >= Settings_Setup.ShownTraces && i < 16) continue;
    // A row starts at every index divisible by 4, and also at the first pair. With 6 shown traces,
    // 1 to 4 fill row 0, 5 and 6 go on row 1, and B1 starts row 2 at bottom 190+18*2=226.
    if (i % 4 == 0 || row < 0) {
      ++row;
      column = 0;
    }
    // The largest label, "16" or "B4", fits in 4 bytes with its terminator. "FilterSetB4" takes 12
    // of the 16.
    char label[4], setName[16], fieldName[16];
    if (i < 16)
      std::snprintf(label, sizeof label, "%d", int(i + 1));
    else
      std::snprintf(label, sizeof label, "B%d", int(i - 15));
    std::snprintf(setName, sizeof setName, "FilterSet%s", label);
    std::snprintf(fieldName, sizeof fieldName, "Filter%s", label);
    const int16_t bottom = int16_t(190 + 18 * row), left = kColumns[column++];
    // Check box numbers are 215+2*i and field numbers 214+2*i, covering 214 to 253. Trace 1 gets
    // 215 and 214; B4 gets 253 and 252.
    FillItemField_31(215 + 2 * i, kCheck, StrIn::C(setName), StrIn::C(label), left, bottom, 28, 14, 1, 11, 0);
    FillTextField_32(214 + 2 * i, kDrag, StrIn::C(fieldName), "", left + 30, bottom, 42, 14);
  }
}

// Without a focus axis the piezo row, the scan list and "Go Back" move up a row.
void MicroscopePane() {
  // A shift of 16 is one row. Without a focus axis, the piezo row moves to 251, the focus row's
  // place, and Scan and Go Back follow it up.
  const bool focus = FocusAxis_ProtFill();
  const int16_t shift = focus ? 0 : 16;
  Define({
      {321, kList, "RelPos", "", 330, 187, 177},
      {322, kCheck, "DoXPos", "Set X-Position", 329, 203, 112, 1, 11},
      {316, kDrag, "Xpos", "", 443, 203, 64},
      {323, kCheck, "DoYPos", "Set Y-Position", 329, 219, 112, 1, 11},
      {317, kDrag, "Ypos", "", 443, 219, 64},
      {324, kCheck, "DoZPos", "Set Z-Position", 329, 235, 112, 1, 11},
      {318, kDrag, "Zpos", "", 443, 235, 64},
  });
  if (focus)
    Define({
        {325, kCheck, "DoFPos", "Set Focus", 329, 251, 112, 1, 11},
        {319, kDrag, "Fpos", "", 443, 251, 64},
    });
  Define({326, kCheck, "DoPPos", "Set Piezo-Position", 329, int16_t(267 - shift), 112, 1, 11});
  Define({320, kDrag, "Ppos", "", 443, int16_t(267 - shift), 64});
  Define({327, kList, "Scan", "", 330, int16_t(283 - shift), 177});
  Define({315, kCheck, "GoBack", "Go Back", 329, int16_t(301 - shift), 112, 1, 11});
}
}  // namespace

void FillEventPanes_ProtFill() {
  // No pane is filled unless the editor dialog and its item array exist.
  if (!EditorDialog_ProtFill || !EditorDialog_ProtFill->items) return;
  SequencePane();
  WaitPane();
  AcquirePane();
  MarkPanes();
  RepeatPane();
  ValuePane();
  TextPanes();
  AnalysisPane();
  DisplayPane();
  FilePanes();
  ConditionPane();
  TraceBufferPane();
  ReplayPane();
  // The chart edition has no amplifier pane.
  if (ProgramKind_StimBase != 3) AmplifierPane();
  DevicePanes();
  LockInPane();
  FilterPane();
  MicroscopePane();
}
