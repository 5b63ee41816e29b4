// The editor's items, their number formats and colours.
#include "pgf_editor/PgfFill.h"

#include <string>

#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFillPrivate.h"
#include "pgf_editor/PgfHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

namespace {

bool initialized = false;

// Serves as an open bound for drag formats, for example the pool parameters' range of -kNoLimit to
// kNoLimit.
constexpr double kNoLimit = 3.402823466385288e38;

// Every helper below reaches the editor's dialog record through this reference.
DialogRecord& D() { return Dialog_PgfDialog; }

// Converts the name and text to StrIn and defines item i with the framework's own text placement,
// unlike FillItemField, which takes explicit offsets.
void FillTextField(int32_t i, ItemKind kind, const std::string& name, const char* text, int32_t left,
                   int32_t bottom, int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), true, StrIn::C(text), left, bottom, width, height);
}

// Defines an item with its own text offsets, the dialog font size and a
// style byte.
void FillItemField(int32_t i, ItemKind kind, const std::string& name, const char* text, int32_t left,
                   int32_t bottom, int32_t width, int32_t height, int16_t textX, int16_t baseline, uint8_t style) {
  // Item 0's background colour at the time of the call is passed on as the colour triple.
  // SetColors later gives item 0 the window background.
  const RGBColour c = D().items[0]->backColour;
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), true, StrIn::C(text), left, bottom, width, height,
                            textX, baseline, Settings_Setup.DialogFontSize, style, Left_Alignment, false, c.red,
                            c.green, c.blue);
}

// A caption item with its text 5 points in and the bold style byte 1. The baseline defaults to 13;
// the taller panels pass 11.
void Panel(int32_t i, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
           int32_t height, int16_t baseline = 13) {
  FillItemField(i, Text_ItemKind, name, text, left, bottom, width, height, 5, baseline, 1);
}

// Sets the same style value Panel uses. Like Centre, it does nothing for an item that is not
// defined, so loops can cover items that were skipped.
void Bold(int32_t i) {
  if (DialogItem* it = ItemOf_PgfFill(i)) it->style = 1;
}

void Centre(int32_t i) {
  if (DialogItem* it = ItemOf_PgfFill(i)) it->alignment = Centre_Alignment;
}

// For example, Numbered("Seq", 3, "H") gives "Seq3H".
std::string Numbered(const char* stem, int32_t n, const char* suffix = "") {
  return stem + std::to_string(n) + suffix;
}

// Editions 0 and 1 label voltages in mV and times in ms and scale those drag values by 1000.
// Edition 2 labels them V and s; any other edition gets no unit.
bool Edition01() { return ProgramKind_StimBase <= 1; }

void ViewSelectors() {
  // The three pane items 1 to 3 start at x 2, 114 and 226 and are 115 wide, so neighbouring panes
  // overlap by 3 points.
  const char* names[3] = {"FullView", "CondensedView", "CartoonView"};
  const char* texts[3] = {"Full View", "Condensed View", "Cartoon View"};
  for (int32_t k = 0; k < 3; ++k) {
    FillItemField(1 + k, Pane_ItemKind, names[k], texts[k], 2 + 112 * k, 17, 115, 14, 20, 11, 0);
    Centre(1 + k);
  }
  FillTextField(kPreview_PgfFill, GWindow_ItemKind, "PgfWindow", "", 6, 479, 333, 105);
}

void SequenceRow() {
  // Switches take the odd items 5 to 15 and their captions the even items 6 to 16, in columns 90
  // points apart. For example, j = 2 puts switch 11 at x 231 and caption 12 at x 214. The caption
  // is 19 wide, so it ends 2 points inside the switch.
  for (int32_t j = 0; j <= 5; ++j) {
    FillTextField(5 + 2 * j, Switch_ItemKind, Numbered("Seq", j), "", 51 + 90 * j, 35, 71, 14);
    Bold(5 + 2 * j);
    FillTextField(6 + 2 * j, Text_ItemKind, Numbered("Seq", j, "H"), "", 34 + 90 * j, 35, 19, 14);
    Centre(6 + 2 * j);
  }
  // The item numbers do not follow screen order: 20 and 18 sit at the left end, 19 and 21 at the
  // right end.
  FillTextField(20, Button_ItemKind, "BeginSeq", "", 4, 34, 12, 12);
  FillTextField(18, Button_ItemKind, "LeftSeq", "", 18, 34, 12, 12);
  FillTextField(19, Button_ItemKind, "RightSeq", "", 575, 34, 12, 12);
  FillTextField(21, Button_ItemKind, "EndSeq", "", 589, 34, 12, 12);
}

void PoolRow() {
  // Panel 25 lies behind the three pool buttons 22 to 24. Panel 32 lies behind the name entry 26
  // and the buttons 27 to 31.
  Panel(25, "Pool", "Pool", 2, 57, 187, 19);
  FillTextField(22, Button_ItemKind, "Load", "LOAD", 37, 54, 46, 14);
  FillTextField(24, Button_ItemKind, "Merge", "MERGE", 86, 54, 52, 14);
  FillTextField(23, Button_ItemKind, "Save", "SAVE", 141, 54, 46, 14);
  Panel(32, "Sequence", "Name", 193, 57, 408, 19);
  FillTextField(26, EditText_ItemKind, "Entry", "", 234, 54, 87, 14);
  Centre(26);
  FillTextField(30, Button_ItemKind, "New", "NEW", 326, 54, 50, 14);
  FillTextField(28, Button_ItemKind, "Copy", "COPY", 379, 54, 50, 14);
  FillTextField(29, Button_ItemKind, "Move", "MOVE", 432, 54, 50, 14);
  FillTextField(31, Button_ItemKind, "Delete", "DELETE", 485, 54, 61, 14);
  FillTextField(27, Button_ItemKind, "List", "LIST", 549, 54, 50, 14);
  for (int32_t i : {22, 23, 24, 27, 28, 29, 30, 31}) Bold(i);
}

void ModesAndTiming() {
  FillTextField(150, RadioButton_ItemKind, "InteractiveMode", "Interactive Mode", 2, 76, 103, 16);
  // Both radio buttons show the sequence's gap-free byte: this one is chosen
  // while it is 0 and stores 0.
  if (DialogItem* it = ItemOf_PgfFill(150)) it->part.radio.offValue = 1;
  FillTextField(151, RadioButton_ItemKind, "GapFree", "Gap Free Mode", 106, 76, 100, 16);
  // Only edition 2 gets the Auto Sample button. Not Stored moves from x 210 to x 289 to make room
  // for it.
  const bool autoSample = ProgramKind_StimBase == 2;
  if (autoSample) FillTextField(142, Button_ItemKind, "AutoSample", "Auto Sample", 210, 75, 75, 14);
  FillTextField(152, FramedBool_ItemKind, "NotStored", "Not Stored", autoSample ? 289 : 210, 74, 64, 12);

  // Panel 214 frames the timing lists and values below. CustomColors gives it the panel colour.
  Panel(214, "Timing", "Timing", 2, 141, 280, 62);
  FillTextField(153, List_ItemKind, "StartWait", "", 68, 94, 120, 12);
  FillTextField(146, Text_ItemKind, "SweepNoH", "No of Sweeps", 15, 109, 86, 13);
  FillTextField(145, Drag_ItemKind, "SweepNo", "", 102, 108, 86, 12);
  FillTextField(156, Text_ItemKind, "SweepIntH", "Sweep Interval", 15, 123, 86, 13);
  FillTextField(155, Drag_ItemKind, "SweepInt", "", 102, 122, 86, 12);
  FillTextField(144, Text_ItemKind, "SampleIntH", "Sample Interval", 15, 137, 86, 13);
  // The sample interval with its rate, "100. \xB5s  (10.0kHz)", needs 90
  // points; the start segment and time columns stand 4 points further right.
  FillTextField(143, Drag_ItemKind, "SampleInt", "", 102, 136, 90, 12);
  // The right-hand timing column at x 191 holds the trigger and scan-rate lists, then the start
  // segment and start time.
  FillTextField(191, List_ItemKind, "ExtTrigger", "", 191, 94, 86, 12);
  FillTextField(154, List_ItemKind, "ScanRate", "", 191, 108, 86, 12);
  FillTextField(188, Text_ItemKind, "StartSegH", "StartSeg", 194, 122, 52, 13);
  FillTextField(187, Drag_ItemKind, "StartSeg", "", 244, 122, 37, 12);
  FillTextField(190, Text_ItemKind, "StartTimeH", "StartTime", 194, 136, 52, 13);
  FillTextField(189, Drag_ItemKind, "StartTime", "", 244, 136, 37, 12);
  // The captions start at their items' edges and end before the numbers.
  for (int32_t i : {188, 190})
    if (DialogItem* it = ItemOf_PgfFill(i)) it->textX = 1;
}

void SequenceOperations() {
  // Photometry (139) and Imaging (141) get the same rectangle.
  FillTextField(139, Button_ItemKind, "Photometry", "Photometry", 294, 75, 106, 14);
  FillTextField(141, Button_ItemKind, "Imaging", "Imaging", 294, 75, 106, 14);
  FillTextField(136, Switch_ItemKind, "Checking", "Checking", 294, 93, 106, 14);
  FillTextField(137, Button_ItemKind, "SineWave", "Sine Wave", 404, 75, 96, 14);
  FillTextField(140, Button_ItemKind, "ChirpWave", "Chirp Wave", 404, 93, 96, 14);
  FillTextField(138, Button_ItemKind, "SquareWave", "Square Wave", 504, 75, 96, 14);
  FillTextField(135, Button_ItemKind, "Execute", "EXECUTE", 515, 93, 85, 14);
  // The range covers all seven operation items, 135 to 141.
  for (int32_t i = 135; i <= 141; ++i) Bold(i);
}

void SweepLength() {
  // Panel 300 has three rows, Total, Stored and Stimulus. Each row has a time readout at x 457 and
  // a count at x 528.
  Panel(300, "SwpLength", "Sweep Length", 300, 141, 302, 44);
  FillTextField(296, Text_ItemKind, "TotalSwpH", "Total", 404, 112, 53, 13);
  FillTextField(294, FramedNumber_ItemKind, "TotSwpTime", "", 457, 112, 70, 12);
  FillTextField(295, FramedNumber_ItemKind, "TotSwpPoint", "", 528, 112, 70, 12);
  FillTextField(299, Text_ItemKind, "StoredSwpH", "Stored", 404, 125, 53, 13);
  FillTextField(297, FramedNumber_ItemKind, "StoredSwpTime", "", 457, 125, 70, 12);
  FillTextField(298, FramedNumber_ItemKind, "StoredSwpBytes", "", 528, 125, 70, 12);
  FillTextField(293, Text_ItemKind, "StimChnH", "Stimulus", 404, 138, 53, 13);
  FillTextField(291, FramedNumber_ItemKind, "StimChnTime", "", 457, 138, 70, 12);
  FillTextField(292, FramedNumber_ItemKind, "StimChnPoint", "", 528, 138, 70, 12);
}

void ChannelBlock() {
  // When leaks are hidden, the leak header 229 and 234 and each row's leak items b+8 and b+13 are
  // never defined.
  const bool leaks = Settings_Setup.ShowPgfLeaks;
  FillTextField(216, Drag_ItemKind, "SetChan", "", 5, 157, 50, 12);
  const char* paging[4] = {"PageUpChan", "UpChan", "DownChan", "PageDownChan"};
  // Items 217 to 220 stack at y 171, 185, 199 and 213, the same heights as the four channel rows.
  for (int32_t k = 0; k < 4; ++k) FillTextField(217 + k, Button_ItemKind, paging[k], "", 5, 171 + 14 * k, 12, 12);
  FillTextField(305, Text_ItemKind, "DacChanBack", "", 4, 217, 286, 73);
  FillTextField(304, Text_ItemKind, "AdcChanBack", "", 288, 217, 314, 73);

  // One column header: its item, name, caption, left edge and width. All headers share the bottom
  // edge 157.
  struct Header {
    int32_t item;
    const char* name;
    const char* text;
    int32_t left, width;
  };
  const Header headers[] = {
      {222, "ChanDA", "DA", 57, 59},          {231, "ChanDAUnit", "Unit", 116, 25},
      {233, "ChanStimID", "Stimulus -> DA", 143, 118}, {234, "ChanLeakOn", "Leak", 261, 30},
      {223, "ChanAD", "AD", 290, 59},         {224, "ChanY", "Unit", 348, 22},
      {230, "Link", "Link", 370, 30},         {225, "ChanCompr", "Compr.", 400, 49},
      {227, "ChanPts", "Points", 449, 40},    {228, "ChanStore", "Store", 488, 29},
      {232, "ChanZero", "Zero", 518, 29},     {229, "ChanLMode", "Leak", 546, 49},
  };
  for (const Header& h : headers) {
    // Skips the two leak headers when leak pulses are not shown.
    if (!leaks && (h.item == 229 || h.item == 234)) continue;
    // The DA and AD headers use explicit offsets (text 5 in, baseline 10) and the bold style byte.
    // The others use the framework defaults.
    if (h.item == 222 || h.item == 223) {
      FillItemField(h.item, Text_ItemKind, h.name, h.text, h.left, 157, h.width, 12, 5, 10, 1);
    } else {
      FillTextField(h.item, Text_ItemKind, h.name, h.text, h.left, 157, h.width, 12);
    }
    // Every header is centred except the leak-on header 234.
    if (h.item != 234) Centre(h.item);
  }

  for (int32_t r = 1; r <= 4; ++r) {
    // Each channel row owns items b to b+13 from RowBase_PgfFill(r). Row r sits at y = 157 + 14r,
    // so rows 1 to 4 sit at y 171 to 213.
    const int32_t b = RowBase_PgfFill(r);
    const int32_t y = 157 + 14 * r;
    const std::string stem = Numbered("Chan", r);
    // The row's switch shows its own name as its caption, for example "Chan2".
    FillTextField(b, Switch_ItemKind, stem, stem.c_str(), 18, y + 1, 39, 14);
    Bold(b);
    FillTextField(b + 1, List_ItemKind, stem + "DA", "", 57, y, 57, 12);
    FillTextField(b + 10, EditText_ItemKind, stem + "DAUnit", "", 116, y, 25, 12);
    FillTextField(b + 12, List_ItemKind, stem + "StimID", "", 143, y, 119, 12);
    if (leaks) FillTextField(b + 13, CheckBox_ItemKind, stem + "LeakOn", "", 261, y, 23, 12);
    FillTextField(b + 2, List_ItemKind, stem + "AD", "", 290, y, 57, 12);
    FillTextField(b + 3, EditText_ItemKind, stem + "Y", "", 349, y, 21, 12);
    FillTextField(b + 9, Drag_ItemKind, stem + "Dac", "", 372, y, 29, 12);
    FillTextField(b + 4, Drag_ItemKind, stem + "Comp", "", 403, y, 36, 12);
    FillTextField(b + 5, List_ItemKind, stem + "CompM", "", 440, y, 10, 12);
    FillTextField(b + 6, FramedNumber_ItemKind, stem + "Pts", "", 452, y + 1, 39, 13);
    FillTextField(b + 7, CheckBox_ItemKind, stem + "Store", "", 492, y, 27, 12);
    FillTextField(b + 11, Drag_ItemKind, stem + "Zero", "", 521, y, 27, 12);
    if (leaks) FillTextField(b + 8, List_ItemKind, stem + "LMode", "", 550, y, 47, 12);
    // Centres b to b+12. Leak item b+8 is skipped automatically when it was not defined, and b+13
    // is left out.
    for (int32_t k = 0; k <= 12; ++k) Centre(b + k);
    // The boxes sit further right than the framework places them.
    auto shiftBox = [](int32_t i, int16_t dx) {
      DialogItem* it = ItemOf_PgfFill(i);
      if (!it || it->kind != CheckBox_ItemKind) return;
      it->part.check.mark.left = static_cast<int16_t>(it->part.check.mark.left + dx);
      it->part.check.mark.right = static_cast<int16_t>(it->part.check.mark.right + dx);
    };
    // Shifts the leak-on mark 6 points and the store mark 8 points.
    if (leaks) shiftBox(b + 13, 6);
    shiftBox(b + 7, 8);
  }
}

void SegmentBlock() {
  // Panel 134 spans the eight row captions, the six segment columns and the paging buttons 130 to
  // 133 at its top.
  Panel(134, "SegmentsH", "Segments", 2, 355, 496, 135, 11);
  FillTextField(132, Button_ItemKind, "BeginSeg", "", 70, 235, 12, 12);
  FillTextField(130, Button_ItemKind, "LeftSeg", "", 84, 235, 12, 12);
  FillTextField(131, Button_ItemKind, "RightSeg", "", 468, 235, 12, 12);
  FillTextField(133, Button_ItemKind, "EndSeg", "", 482, 235, 12, 12);
  const char* labels[8] = {"Segment Class", "Voltage",       "Duration",     "V-incr. Mode",
                           "V-fact./incr.", "t-incr. Mode", "t-fact./incr.", "Scan Rate [V/s]"};
  // Row captions take items 33 to 40 at y 250 to 348, in steps of 14, so they line up with each
  // column's rows. Voltage rows (2, 5) and duration rows (3, 7) get a unit suffix by edition.
  for (int32_t k = 1; k <= 8; ++k) {
    std::string text = labels[k - 1];
    if (k == 2 || k == 5) text += Edition01() ? " [mV]" : ProgramKind_StimBase == 2 ? " [V]" : "";
    if (k == 3 || k == 7) text += Edition01() ? " [ms]" : ProgramKind_StimBase == 2 ? " [s]" : "";
    FillTextField(32 + k, Text_ItemKind, Numbered("SegRow", k), text.c_str(), 4, 250 + 14 * (k - 1), 94, 13);
  }
  for (int32_t n = 1; n <= 6; ++n) {
    // Each segment column owns items b to b+13 from ColumnBase_PgfFill(n). Its left edge is x = 98
    // + 66(n−1), so column 3 starts at 230.
    const int32_t b = ColumnBase_PgfFill(n);
    const int32_t x = 98 + 66 * (n - 1);
    // The last column's header is narrowed to 34 points, leaving space for the segment paging
    // buttons at x 468 and 482.
    const bool last = n == 6;
    FillItemField(b + 13, Text_ItemKind, Numbered("SegH", n), std::to_string(n).c_str(), x, 236, last ? 34 : 64, 14,
                  7, 11, 0);
    // "Not Stored" needs 52 points: the list reaches left to just past the
    // column's number. The last column's is a menu button beside the
    // paging buttons.
    FillTextField(b, List_ItemKind, Numbered("Store", n), "---", last ? x + 22 : x + 14, 236, last ? 14 : 52, 12);
    FillTextField(b + 1, List_ItemKind, Numbered("Class", n), "---", x + 2, 250, 64, 12);
    // In rows 264 and 278, a 20-point type list sits left of a 44-point drag value. In rows 306
    // and 334, factor and increment values share the column at 32 points each.
    FillTextField(b + 9, List_ItemKind, Numbered("Vtype", n), "", x + 2, 264, 20, 12);
    FillTextField(b + 2, Drag_ItemKind, Numbered("Ampl", n), "---", x + 22, 264, 44, 12);
    FillTextField(b + 10, List_ItemKind, Numbered("Ttype", n), "", x + 2, 278, 20, 12);
    FillTextField(b + 3, Drag_ItemKind, Numbered("Dur", n), "---", x + 22, 278, 44, 12);
    FillTextField(b + 4, List_ItemKind, Numbered("Vmode", n), "---", x + 2, 292, 64, 12);
    FillTextField(b + 11, Drag_ItemKind, Numbered("Vfact", n), "", x + 2, 306, 32, 12);
    FillTextField(b + 5, Drag_ItemKind, Numbered("Vinc", n), "---", x + 34, 306, 32, 12);
    FillTextField(b + 6, List_ItemKind, Numbered("Tmode", n), "---", x + 2, 320, 64, 12);
    FillTextField(b + 12, Drag_ItemKind, Numbered("Tfact", n), "", x + 2, 334, 32, 12);
    FillTextField(b + 7, Drag_ItemKind, Numbered("Tinc", n), "---", x + 34, 334, 32, 12);
    FillTextField(b + 8, Drag_ItemKind, Numbered("ScanRate", n), "", x + 2, 348, 64, 12);
    for (int32_t k = 0; k <= 13; ++k) Centre(b + k);
  }
}

void RightColumn() {
  // Panel 215 has an empty caption. It holds the timing-mode list, the conditional break, the
  // amplifier mode, the filter and the analysis items.
  Panel(215, "MiskH", "", 501, 355, 101, 135, 11);
  FillTextField(162, List_ItemKind, "OwnTime", "", 505, 235, 94, 12);
  FillTextField(159, List_ItemKind, "CondBreakH", "", 505, 249, 54, 12);
  FillTextField(158, Drag_ItemKind, "CondBreak", "", 561, 249, 38, 12);
  // The amplifier-mode list exists only in editions 0 to 2.
  if (ProgramKind_StimBase <= 2) FillTextField(157, List_ItemKind, "AmplMode", "", 505, 263, 94, 12);
  // Without the filter factor items (ActiveAmpl above 5), the analysis and relative-segment items
  // move up 16 points into the freed space. For example, the Analysis caption goes from y 310 to y
  // 294.
  const bool filter = Settings_Setup.ActiveAmpl <= 5;
  const int32_t up = filter ? 0 : 16;
  if (filter) {
    FillTextField(161, Text_ItemKind, "FiltFactorH", "Filter Factor", 505, 279, 94, 13);
    FillTextField(160, Drag_ItemKind, "FiltFactor", "", 505, 293, 94, 12);
    Centre(161);
  }
  // The caption spans the whole panel width, 505 to 599, and the Edit button at 565 sits over its
  // right part.
  FillTextField(149, Text_ItemKind, "AnalNameH", "Analysis:          ", 505, 310 - up, 94, 14);
  FillTextField(147, Button_ItemKind, "AnalEdit", "Edit", 565, 309 - up, 32, 12);
  FillTextField(148, EditText_ItemKind, "AnalName", "", 505, 323 - up, 94, 12);
  FillTextField(168, Text_ItemKind, "RelXSegH", "Rel X-seg", 505, 337 - up, 56, 13);
  FillTextField(167, Drag_ItemKind, "RelXSeg", "", 561, 337 - up, 38, 12);
  FillTextField(170, Text_ItemKind, "RelYSegH", "Rel Y-seg", 505, 351 - up, 56, 13);
  FillTextField(169, Drag_ItemKind, "RelYSeg", "", 561, 351 - up, 38, 12);
  Centre(149);
  Centre(148);
}

void DelaysAndPreview() {
  // The framed numbers 163 and 164 are the DA and AD delays. FillDragFields formats both in
  // seconds.
  FillTextField(165, Text_ItemKind, "DacDelayH", "Delay: DA", 176, 371, 58, 13);
  FillTextField(163, FramedNumber_ItemKind, "DacDelay", "", 231, 371, 42, 12);
  FillTextField(166, Text_ItemKind, "AdcDelayH", "AD", 276, 371, 24, 13);
  FillTextField(164, FramedNumber_ItemKind, "AdcDelay", "", 297, 371, 42, 12);
  FillTextField(kPictMode_PgfFill, List_ItemKind, "PictMode", "", 6, 371, 166, 12);
}

void Parameters() {
  // Parameter values take the odd items 193 to 211 and their names the even items 194 to 212, in
  // columns 59 points apart. For example, j = 9 puts item 211 at x 537. Each name field starts out
  // showing its item name, "p0" to "p9".
  for (int32_t j = 0; j <= 9; ++j) {
    FillTextField(193 + 2 * j, Drag_ItemKind, Numbered("p", j), "", 6 + 59 * j, 509, 57, 12);
    // A click edits the value as text instead of dragging it.
    if (DialogItem* it = ItemOf_PgfFill(193 + 2 * j)) it->noDragMenu = true;
    FillTextField(194 + 2 * j, EditText_ItemKind, Numbered("p", j, "H"), Numbered("p", j).c_str(), 6 + 59 * j, 496,
                  57, 13);
  }
  // Centres all twenty parameter values and names.
  for (int32_t i = 193; i <= 212; ++i) Centre(i);
}

void TracesAndSwitch() {
  FillTextField(303, Text_ItemKind, "TracesH", "Traces", 104, 529, 68, 16);
  FillTextField(kTraces_PgfFill, FramedNumber_ItemKind, "Traces", "", 146, 527, 24, 12);
  // Left of the window's visible area: never seen, its list switches windows.
  FillTextField(kWindowSwitch_PgfFill, List_ItemKind, "WindowSwitch", "", -298, 527, 120, 12);
}

void Holding() {
  // The caption reads "V-membrane [mV]" in editions 0 and 1 and "E-initial [V]" otherwise.
  Panel(173, "VholdH", Edition01() ? "V-membrane [mV]  (display)" : "E-initial [V]  (display)", 343, 395, 259, 37);
  FillTextField(171, Drag_ItemKind, "Vmemb", "", 367, 389, 67, 12);
  FillTextField(172, CheckBox_ItemKind, "HoldLastSeg", "Set Last Seg. Amplitude", 453, 390, 146, 14);
}

void Leaks() {
  // Without ShowPgfLeaks, items 175 to 186 and panel 306 stay undefined. Format and CustomColors
  // then skip them through ItemOf_PgfFill.
  if (!Settings_Setup.ShowPgfLeaks) return;
  Panel(306, "LeakH", "Leak Pulses", 343, 479, 259, 81, 11);
  FillTextField(177, Text_ItemKind, "LeakMax", "", 427, 411, 168, 13);
  FillTextField(183, Text_ItemKind, "LeakNoH", "No of Leaks", 346, 428, 80, 13);
  FillTextField(182, Drag_ItemKind, "LeakNo", "", 428, 427, 75, 12);
  FillTextField(181, Text_ItemKind, "LeakDelayH", "Leak Delay", 346, 442, 80, 13);
  FillTextField(180, Drag_ItemKind, "LeakDelay", "", 428, 441, 75, 12);
  FillTextField(176, Text_ItemKind, "LeakSizeH", "Leak Size", 346, 456, 80, 13);
  FillTextField(175, Drag_ItemKind, "LeakSize", "", 428, 455, 75, 12);
  FillTextField(179, Text_ItemKind, "LeakHoldH", Edition01() ? "Leak Hold [mV]" : "Leak Hold", 346, 470, 80, 13);
  FillTextField(178, Drag_ItemKind, "LeakHold", "", 428, 469, 75, 12);
  FillTextField(184, Switch_ItemKind, "LeakAlt", "Leak Alternate", 510, 442, 88, 14);
  FillTextField(185, Switch_ItemKind, "AltLeakAlt", "Alt.Leak Average", 510, 456, 88, 14);
  FillTextField(186, List_ItemKind, "RelLeakHold", "", 511, 469, 85, 12);
}

void AutoRange() {
  // Only edition 2 with AllowSlowAq gets the auto-range list.
  if (ProgramKind_StimBase != 2 || !State_StimBase.AllowSlowAq) return;
  // With the leak panel shown, the list goes to the traces row at y 527. Otherwise it takes the
  // spot at y 413 inside the leak panel's area.
  if (Settings_Setup.ShowPgfLeaks) {
    FillTextField(kAutoRange_PgfFill, List_ItemKind, "AutoRange", "", 349, 527, 120, 12);
  } else {
    FillTextField(kAutoRange_PgfFill, List_ItemKind, "AutoRange", "", 346, 413, 120, 12);
  }
}

void CentreNumbers() {
  // Centres every drag and framed number, including those filled above without an explicit Centre
  // call.
  for (int32_t i = 1; i <= D().itemCount; ++i) {
    DialogItem* it = ItemOf_PgfFill(i);
    if (it && (it->kind == Drag_ItemKind || it->kind == FramedNumber_ItemKind)) it->alignment = Centre_Alignment;
  }
}

void DefineItemGroups() {
  // The later ranges (5–20, 33–134, 147–149) all fall within the first (5–306). The preview is
  // handled with its own call.
  SetGroupRange_ModDialogUt(D(), 1, 5, 306);
  SetGroupRange_ModDialogUt(D(), 2, 5, 20);
  SetGroupRange_ModDialogUt(D(), 2, 33, 134);
  SetGroupRange_ModDialogUt(D(), 2, 147, 149);
  SetGroupOwner_ModDialogUt(D(), 3, kPreview_PgfFill);
}

// The colour of each item by its kind, the panels' own colour, then the
// inverted look of items on a dark colour.
void SetColors() {
  // Item 0 takes the window background. User items keep whatever colour they already have.
  const ProgramSettings& s = Settings_Setup;
  for (int32_t i = 0; i <= D().itemCount; ++i) {
    DialogItem* it = D().items[i];
    if (!it) continue;
    if (i == 0) {
      it->backColour = s.WBackRGB;
      continue;
    }
    switch (it->kind) {
      case Button_ItemKind:
        it->backColour = s.ButtonRGB;
        break;
      case Switch_ItemKind:
      case FramedBool_ItemKind:
        it->backColour = s.SwitchOffRGB;
        // Switches and framed booleans store the on-colour in different parts of the item's union,
        // chosen by kind.
        if (it->kind == Switch_ItemKind) it->part.switchItem.high = s.SwitchOnRGB;
        else it->part.high.high = s.SwitchOnRGB;
        break;
      case RadioButton_ItemKind:
      case CheckBox_ItemKind:
      case MultiCheck_ItemKind:
      case Text_ItemKind:
        it->backColour = s.HardRGB;
        break;
      case Offscreen_ItemKind:
      case GWindow_ItemKind:
        it->backColour = s.OsciBackRGB;
        break;
      case User_ItemKind:
        break;
      default:
        it->backColour = s.TextRGB;
        break;
    }
  }
  // Panels get their own colour before the inversion pass, so their inverted flag follows that
  // colour and not the one given by kind.
  CustomColors_PgfFill();
  for (int32_t i = 1; i <= D().itemCount; ++i) {
    // Each item is flagged inverted when ColorLessThanThreshold_Graphics finds its background
    // colour below the threshold.
    if (DialogItem* it = D().items[i]) it->inverted = ColorLessThanThreshold_Graphics(it->backColour);
  }
}

// The fields follow the order of the brace initialisers below. For example, {" s", 3, 6, 9, …}
// means unit " s", notation 3, digits 6 and length 9.
struct DragFormat {
  const char* unit;
  uint8_t notation;
  int16_t digits, length;
  ValueType type;
  double step, minimum, maximum, factor;
  bool fine;
  uint8_t zeroText;
};

// Passes length before digits and type before both, matching the order of
// FillDragField_ModDialogUt. Items that are not defined are skipped.
void Format(int32_t i, const DragFormat& f) {
  if (!ItemOf_PgfFill(i)) return;
  FillDragField_ModDialogUt(D(), i, StrIn::C(f.unit), f.notation, f.type, f.length, f.digits, f.step, f.minimum,
                            f.maximum, f.factor, f.fine, f.zeroText);
}

}  // namespace

// Returns nullptr when the item vector is missing, when i is outside 1 to itemCount (so item 0 is
// never returned), or when the slot is empty or not defined.
DialogItem* ItemOf_PgfFill(int32_t i) {
  DialogRecord& d = D();
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  DialogItem* it = d.items[i];
  return it && it->defined ? it : nullptr;
}

// Falls back to 1e-6 s when SecPerTick is zero or negative. The sample interval's drag step uses
// this tick.
double ClockTick_PgfFill() { return SecPerTick > 0 ? SecPerTick : 1.0e-6; }

// Runs once. The hook is assigned after InitModule_PgfHooks has run.
void InitModule_PgfFill() {
  if (initialized) return;
  initialized = true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Graphics();
  InitModule_Setup();
  InitModule_StimBase();
  InitModule_TanqBase();
  InitModule_PgfHooks();
  UpdateParamLists_PgfHooks = UpdateParamLists_PgfFill;
}

// Order matters. All items are defined first. CentreNumbers and the group ranges then scan the
// finished set, and colours come last so every defined item gets one.
void FillDialog_PgfFill() {
  if (!D().items) return;
  ViewSelectors();
  SequenceRow();
  PoolRow();
  ModesAndTiming();
  SequenceOperations();
  SweepLength();
  ChannelBlock();
  SegmentBlock();
  RightColumn();
  DelaysAndPreview();
  Parameters();
  TracesAndSwitch();
  Holding();
  Leaks();
  AutoRange();
  CentreNumbers();
  DefineItemGroups();
  SetColors();
}

void CustomColors_PgfFill() {
  if (!D().items) return;
  // The panels, the StartSeg and StartTime captions and the preview take BackRGB instead of their
  // kind's colour.
  for (int32_t i : {173, 306, 215, 25, 32, 214, 134, 300, 188, 190, kPreview_PgfFill}) {
    if (DialogItem* it = ItemOf_PgfFill(i)) it->backColour = Settings_Setup.BackRGB;
  }
}

void FillDragFields_PgfFill() {
  if (!D().items) return;
  // In editions 0 and 1, the start time, durations and time increments use factor 1000 with
  // notation 1. Otherwise they use factor 1 with notation 3.
  const bool ms = Edition01();
  const double tick = ClockTick_PgfFill();
  Format(145, {"", 0, 0, 5, LongInt_ValueType, 1, 1, 32767, 1, false, 0});
  Format(155, {" s", 3, 6, 9, LongReal_ValueType, 0.01, 0, 3600, 1, true, 0});
  // The sample interval moves in whole clock ticks between 5 µs and 1 s.
  Format(143, {" s", 3, 6, 9, LongReal_ValueType, tick, 5e-6, 1, 1, true, 0});
  // Start segment and each row's zero value (b+11) set zeroText to 1, as do the filter factor and
  // the conditional break.
  Format(187, {"", 0, 0, 4, LongInt_ValueType, 1, 0, 2147483647, 1, false, 1});
  const double startTimeMax = State_StimBase.MaxSamplePoints;
  if (ms) {
    Format(189, {"", 1, 2, 9, LongReal_ValueType, 5e-6, 0, startTimeMax, 1000, true, 0});
  } else {
    Format(189, {"", 3, 7, 9, LongReal_ValueType, 5e-6, 0, startTimeMax, 1, true, 0});
  }
  // The sweep-length readouts have step 0, so they are not dragged.
  for (int32_t i : {294, 297, 291}) Format(i, {" s", 3, 7, 9, LongReal_ValueType, 0, 0, 99999, 1, false, 0});
  for (int32_t i : {295, 292}) Format(i, {" pts", 0, 0, 5, LongInt_ValueType, 1, 1, 99999, 1, false, 0});
  Format(298, {" bytes", 0, 0, 5, LongInt_ValueType, 1, 1, 99999, 1, false, 0});
  // The channel selector runs from 1 to 32.
  Format(216, {"", 0, 0, 0, LongInt_ValueType, 1, 1, 32, 1, false, 0});
  Format(302, {"", 0, 0, 5, LongInt_ValueType, 1, 1, 99999, 1, false, 0});
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = RowBase_PgfFill(r);
    // Link numbers run from 1 to 128. Compression and points have no upper bound beyond kNoLimit.
    Format(b + 9, {"", 0, 0, 4, LongInt_ValueType, 1, 1, 128, 1, false, 0});
    Format(b + 4, {"", 0, 0, 4, LongInt_ValueType, 1, 1, kNoLimit, 1, false, 0});
    Format(b + 6, {"", 0, 0, 5, LongInt_ValueType, 1, 1, kNoLimit, 1, false, 0});
    Format(b + 11, {"", 0, 0, 4, LongInt_ValueType, 1, 0, 2147483647, 1, false, 1});
  }
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t b = ColumnBase_PgfFill(n);
    // Amplitude and voltage increment use factor 1000 in every edition, over −10 to 10 in steps of
    // 0.001.
    for (int32_t k : {2, 5}) Format(b + k, {"", 1, 0, 9, LongReal_ValueType, 0.001, -10, 10, 1000, true, 0});
    Format(b + 11, {"", 1, 2, 9, LongReal_ValueType, 0.001, -10, 10, 1, true, 0});
    // The time factor starts at 0.01, whereas the voltage factor may go down to −10.
    Format(b + 12, {"", 1, 2, 9, LongReal_ValueType, 0.001, 0.01, 10, 1, true, 0});
    Format(b + 8, {"", 3, 7, 9, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 1, true, 0});
    if (ms) {
      Format(b + 3, {"", 1, 2, 9, LongReal_ValueType, 5e-6, 0, 100000, 1000, true, 0});
      Format(b + 7, {"", 1, 2, 9, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 1000, true, 0});
    } else {
      Format(b + 3, {"", 3, 7, 9, LongReal_ValueType, 5e-6, 0, 100000, 1, true, 0});
      Format(b + 7, {"", 3, 7, 9, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 1, true, 0});
    }
  }
  // The filter factor moves in steps of 0.5 from 0 to 1000.
  Format(160, {"", 1, 1, 8, LongReal_ValueType, 0.5, 0, 1000, 1, true, 1});
  // The conditional break is the only format with factor 0.
  Format(158, {"", 3, 6, 7, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 0, true, 1});
  for (int32_t i : {167, 169}) Format(i, {"", 0, 0, 4, LongInt_ValueType, 1, 1, 2147483647, 1, false, 0});
  for (int32_t i : {164, 163}) Format(i, {" s", 3, 6, 7, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 1, false, 0});
  // The ten pool parameters are open in both directions and have step 0.
  for (int32_t j = 0; j <= 9; ++j) {
    Format(193 + 2 * j, {"", 3, 8, 9, LongReal_ValueType, 0, -kNoLimit, kNoLimit, 1, true, 0});
  }
  // The holding voltage and leak hold scale by 1000 in editions 0 and 1. Otherwise the holding
  // voltage switches to notation 3, while leak hold keeps notation 1.
  if (ms) {
    Format(171, {"", 1, 0, 9, LongReal_ValueType, 0.001, -10, 10, 1000, false, 0});
    Format(178, {"", 1, 0, 9, LongReal_ValueType, 0.001, -10, 10, 1000, false, 0});
  } else {
    Format(171, {"", 3, 0, 9, LongReal_ValueType, 0.001, -10, 10, 1, false, 0});
    Format(178, {"", 1, 0, 9, LongReal_ValueType, 0.001, -10, 10, 1, false, 0});
  }
  // Leak count runs from 0 to 32767. Leak delay runs from −100 to 100 s in steps of 0.01. Leak
  // size runs from −2 to 2 in steps of 0.05.
  Format(182, {"", 0, 0, 4, LongInt_ValueType, 1, 0, 32767, 1, false, 0});
  Format(180, {" s", 3, 6, 9, LongReal_ValueType, 0.01, -100, 100, 1, true, 0});
  Format(175, {"", 1, 3, 8, LongReal_ValueType, 0.05, -2, 2, 1, true, 0});
}
