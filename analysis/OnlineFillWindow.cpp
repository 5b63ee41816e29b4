// The "Analysis" window's items, lists and number formats, and how the
// function items follow the kind of the active function.
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "tracewin/TraceList.h"

// The window's dialog record; every helper below reaches it through D().
DialogRecord Dialog_OnlineDialog;

namespace {

DialogRecord& D() { return Dialog_OnlineDialog; }

// With more than one channel, the layout drops the trace rows, graph paging, the third graph
// column, the shared X axis and the graph positions, and the window gets shorter.
bool Multi() { return Settings_Setup.MultiChannels > 1; }

// Guards every item access. A null items array, an index outside 1..itemCount, or an item that was
// never defined (for example one skipped in the multi-channel layout) gives nullptr, and callers
// then skip that item silently.
DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

constexpr uint8_t kBold = 1;

// Defines item i through FillTextField_ModDialogUt, then centres the text of framed-text, drag,
// edit-text and list items; other kinds keep their default alignment.
void Define(int32_t i, ItemKind kind, const std::string& name, bool macro, const std::string& title, int32_t left,
            int32_t bottom, int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), macro, StrIn::C(title.c_str()), left, bottom,
                            width, height);
  if (DialogItem* it = Item(i)) {
    if (kind == FramedText_ItemKind || kind == Drag_ItemKind || kind == EditText_ItemKind || kind == List_ItemKind)
      it->alignment = Centre_Alignment;
  }
}

// A text item in bold at the dialog font size, placed at a text offset.
void Label(int32_t i, const std::string& name, const std::string& title, int32_t left, int32_t bottom, int32_t width,
           int32_t height, int16_t textX, int16_t baseline, uint8_t alignment = Left_Alignment,
           uint8_t style = kBold) {
  // Passes the dialog font size from the settings, so labels follow the configured font size; the
  // default style is bold.
  FillItemField_ModDialogUt(D(), i, Text_ItemKind, StrIn::C(name.c_str()), false, StrIn::C(title.c_str()), left,
                            bottom, width, height, textX, baseline, Settings_Setup.DialogFontSize, style, alignment,
                            false, 0, 0, 0);
}

void Frame(int32_t i, const char* name, const char* title, int32_t left, int32_t bottom, int32_t width,
           int32_t height, int16_t textX, int16_t baseline) {
  Label(i, name, title, left, bottom, width, height, textX, baseline);
}

// Builds item names from a prefix, a number and a suffix: N("OA", 2, "H") gives "OA2H".
std::string N(const char* prefix, int32_t k, const char* suffix = "") {
  return std::string(prefix) + std::to_string(k) + suffix;
}

void Methods() {
  Frame(145, "OABack", "Analysis Methods", 1, 89, 425, 66, 3, 10);
  Define(14, Button_ItemKind, "OABegin", true, "", 2, 51, 13, 12);
  Define(15, Button_ItemKind, "OAPageLeft", true, "", 15, 51, 13, 12);
  Define(16, Button_ItemKind, "OAPageRight", true, "", 399, 51, 13, 12);
  Define(17, Button_ItemKind, "OAEnd", true, "", 412, 51, 13, 12);
  // Items 6, 8, 10 and 12 are the method switches and 7, 9, 11 and 13 their numbered headers. Each
  // slot sits 92 pixels right of the last, so k = 3 starts at 44 + 184 = 228.
  for (int32_t k = 1; k <= 4; ++k) {
    Define(4 + 2 * k, Switch_ItemKind, N("OA", k), true, "", 44 + 92 * (k - 1), 52, 76, 14);
    Label(5 + 2 * k, N("OA", k, "H"), std::to_string(k), 30 + 92 * (k - 1), 53, 90, 16, 1, 12);
  }
  // Duplicate, Assign and To Pool occupy the same rectangles as Load, Merge and Save below.
  Define(19, Button_ItemKind, "Duplicate", true, "Duplicate", 2, 69, 51, 14);
  Define(18, Button_ItemKind, "Assign", true, "Assign", 57, 69, 51, 14);
  Define(20, Button_ItemKind, "CopyToPool", true, "To Pool", 112, 69, 51, 14);
  Define(21, Button_ItemKind, "Load", true, "Load", 2, 69, 51, 14);
  Define(23, Button_ItemKind, "Merge", true, "Merge", 57, 69, 51, 14);
  Define(22, Button_ItemKind, "Save", true, "Save", 112, 69, 51, 14);
  Define(28, EditText_ItemKind, "Name", true, "", 167, 69, 122, 14);
  Define(25, Button_ItemKind, "New", true, "New", 294, 69, 64, 14);
  Define(26, Button_ItemKind, "Copy", true, "Copy", 362, 69, 64, 14);
  Define(27, Button_ItemKind, "Move", true, "Move", 294, 85, 64, 14);
  Define(24, Button_ItemKind, "Delete", true, "Delete", 362, 85, 64, 14);
}

void Functions() {
  Frame(143, "FuncBack", "Analysis Functions", 1, 160, 425, 68, 3, 10);
  Define(30, List_ItemKind, "WindowSwitch", true, "", -378, 105, 120, 12);
  Define(53, Button_ItemKind, "FuncBegin", true, "", 2, 121, 13, 12);
  Define(54, Button_ItemKind, "FuncPageLeft", true, "", 15, 121, 13, 12);
  Define(55, Button_ItemKind, "FuncPageRight", true, "", 399, 121, 13, 12);
  Define(56, Button_ItemKind, "FuncEnd", true, "", 412, 121, 13, 12);
  // Defines items 45..52: the switch is item 43 + 2k and its header item 44 + 2k, spaced 92 pixels
  // apart like the method switches.
  for (int32_t k = 1; k <= 4; ++k) {
    Define(43 + 2 * k, Switch_ItemKind, N("Ana", k), true, "", 44 + 92 * (k - 1), 122, 76, 14);
    Label(44 + 2 * k, N("Ana", k, "H"), std::to_string(k), 30 + 92 * (k - 1), 123, 16, 16, 1, 12, Centre_Alignment);
  }
  Define(67, Text_ItemKind, "TypeH", false, "Function Type", 2, 139, 74, 14);
  Define(66, FramedText_ItemKind, "Type", false, "", 76, 139, 94, 14);
  Define(62, Button_ItemKind, "ChangeFuncKind", true, "Change", 172, 139, 48, 14);
  Define(57, Button_ItemKind, "NewFunction", true, "New", 252, 139, 64, 14);
  Define(58, Button_ItemKind, "CopyFunction", true, "Copy", 320, 139, 51, 14);
  Define(60, Button_ItemKind, "MoveFunction", true, "Move", 375, 139, 51, 14);
  Label(97, "FNameH", "Name", 2, 156, 74, 14, 42, 11, Left_Alignment, 0);
  Define(96, EditText_ItemKind, "FName", true, "", 76, 156, 94, 14);
  Define(59, Button_ItemKind, "DelFunction", true, "Delete", 252, 156, 64, 14);
  Define(61, Button_ItemKind, "ListFunction", true, "List", 375, 156, 51, 14);
}

void Input() {
  Frame(98, "FInputH", "Input", 1, 235, 211, 72, 3, 10);
  // LeftOp shares one rectangle with SourceVal, and RightOp shares one with Constant.
  // PresentationOf gives no kind both members of a pair, so only one of each pair is shown.
  Define(74, Drag_ItemKind, "LeftOp", true, "", 3, 192, 55, 14);
  Define(77, List_ItemKind, "SourceVal", true, "", 3, 192, 116, 14);
  Define(76, FramedText_ItemKind, "OperationH", false, "operation", 57, 192, 64, 14);
  Define(75, Drag_ItemKind, "RightOp", true, "", 121, 192, 55, 14);
  Define(73, Drag_ItemKind, "Constant", true, "", 121, 192, 55, 14);
  // In the multi-channel layout the Y- and X-trace rows are never defined, so later hide/show
  // calls on them find no item and do nothing.
  if (Multi()) return;
  Define(69, Text_ItemKind, "YTraceH", false, "Y-Trace", 2, 211, 46, 14);
  Define(68, List_ItemKind, "YTrace", true, "", 50, 211, 154, 14);
  Define(92, Text_ItemKind, "XTraceH", false, "X-Trace", 2, 227, 46, 14);
  // XTraceAmpl and XTraceScale share a rectangle; no kind needs both, because PresentationOf never
  // sets kXAmpl and kXScale together.
  Define(90, List_ItemKind, "XTraceAmpl", true, "", 50, 227, 154, 14);
  Define(91, List_ItemKind, "XTraceScale", true, "", 50, 227, 154, 14);
}

void Cursors() {
  Frame(101, "FCursorH", "Cursors", 1, 323, 211, 85, 3, 10);
  Define(72, Text_ItemKind, "SegOffsH", false, "X-, Y-seg. Offset", 2, 265, 178, 14);
  Define(70, Drag_ItemKind, "XOffs", true, "", 107, 265, 47, 14);
  Define(71, Drag_ItemKind, "YOffs", true, "", 157, 265, 47, 14);
  Define(63, Button_ItemKind, "Cursor", true, "Cursor Bounds (%)", 2, 283, 103, 14);
  Define(64, Drag_ItemKind, "LBound", true, "", 107, 283, 47, 14);
  Define(65, Drag_ItemKind, "RBound", true, "", 157, 283, 47, 14);
  Define(83, List_ItemKind, "CursorSource", false, "", 3, 301, 201, 14);
  Define(85, Text_ItemKind, "CursorAnkerH", false, "Adjust to Position of Function", 2, 319, 154, 14);
  Define(84, List_ItemKind, "CursorAnker", true, "", 157, 319, 47, 14);
}

void Output() {
  Frame(100, "FOutputH", "Output", 215, 235, 211, 72, 3, 10);
  Define(80, CheckBox_ItemKind, "Notebook", true, "Notebook", 216, 194, 80, 14);
  Define(78, List_ItemKind, "TargetVal", true, "", 218, 212, 201, 14);
  Define(82, Text_ItemKind, "ResultUnitH", true, "Result Unit", 218, 230, 60, 14);
  Define(81, EditText_ItemKind, "ResultUnit", true, "", 280, 230, 60, 14);
}

void Options() {
  Frame(99, "FOptionsH", "Operation Options", 215, 323, 211, 85, 3, 10);
  // Baseline shares a rectangle with SearchDir, and ParseText shares one with AvgPoints. No kind
  // with kBaseline has kSearch, and no kEquation kind has kAvg, so only one item of each pair is
  // shown.
  Define(79, CheckBox_ItemKind, "DoFit", true, "Fit", 216, 266, 80, 14);
  Define(86, List_ItemKind, "Baseline", true, "", 217, 283, 201, 14);
  Define(87, List_ItemKind, "SearchDir", true, "", 217, 283, 201, 14);
  Define(95, Text_ItemKind, "ParseTextH", false, "Equation", 216, 285, 67, 18);
  Define(93, Button_ItemKind, "ParseEdit", true, "Edit", 284, 283, 56, 14);
  Define(94, EditText_ItemKind, "ParseText", true, "", 217, 299, 201, 14);
  Define(89, Text_ItemKind, "AvgPointsH", false, "Average Points", 216, 299, 80, 14);
  Define(88, Drag_ItemKind, "AvgPoints", true, "", 297, 299, 47, 14);
}

void Graphs() {
  Frame(144, "GraphsBack", "Analysis Graphs", 1, 456, 425, 130, 3, 10);
  if (!Multi()) {
    Define(31, Button_ItemKind, "GraphBegin", true, "", 2, 354, 13, 12);
    Define(32, Button_ItemKind, "GraphPageLeft", true, "", 15, 354, 13, 12);
    Define(33, Button_ItemKind, "GraphPageRight", true, "", 399, 354, 13, 12);
    Define(34, Button_ItemKind, "GraphEnd", true, "", 412, 354, 13, 12);
  }
  // Two graph columns in the multi-channel layout, otherwise three. The Gr1..Gr3 switches are
  // items 35..37 and their Off/On lists are 38..40, placed 122 pixels apart (k = 2 starts at 155).
  const int32_t columns = Multi() ? 2 : 3;
  for (int32_t k = 1; k <= columns; ++k) {
    Define(34 + k, Switch_ItemKind, N("Gr", k), true, N("Graph", k), 33 + 122 * (k - 1), 355, 81, 14);
    Define(37 + k, List_ItemKind, N("Gr", k, "Active"), true, "", 114 + 122 * (k - 1), 354, 33, 12);
  }
  Define(42, Button_ItemKind, "GrSave", true, "Save to Tree", 2, 372, 86, 14);
  Define(41, Button_ItemKind, "GrCopy", true, "Copy", 92, 372, 51, 14);
  Define(44, Button_ItemKind, "Print", true, "Print", 147, 372, 51, 14);
}

void Axis() {
  Frame(141, "AxisBack", "Scale Axis", 1, 454, 184, 81, 3, 13);
  Define(114, CheckBox_ItemKind, "Overlay", true, "Overlay", 68, 390, 55, 14);
  Define(115, CheckBox_ItemKind, "OvrlSwp", true, "OvrlSwp", 127, 390, 70, 14);
  Define(117, List_ItemKind, "Wrap", true, "", 127, 390, 70, 14);
  for (int32_t i : {114, 115})
    if (DialogItem* it = Item(i)) it->textX = 1;
  Define(102, Text_ItemKind, "MinH", false, "Min", 22, 406, 48, 14);
  Define(103, Text_ItemKind, "MaxH", false, "Max", 71, 406, 48, 14);
  Define(104, Text_ItemKind, "ScaleH", false, "Scale", 120, 406, 59, 14);
  for (int32_t i : {102, 103, 104})
    if (DialogItem* it = Item(i)) it->alignment = Centre_Alignment;
  Define(105, Text_ItemKind, "XH", false, "X", 2, 421, 15, 14);
  Define(106, Drag_ItemKind, "XMin", true, "", 20, 421, 48, 14);
  Define(107, Drag_ItemKind, "XMax", true, "", 70, 421, 48, 14);
  Define(108, List_ItemKind, "XScale", true, "", 120, 421, 59, 14);
  Define(109, Text_ItemKind, "YH", false, "Y", 2, 437, 15, 14);
  Define(110, Drag_ItemKind, "YMin", false, "", 20, 437, 48, 14);
  Define(111, Drag_ItemKind, "YMax", false, "", 70, 437, 48, 14);
  Define(112, List_ItemKind, "YScale", true, "", 120, 437, 59, 14);
  Define(113, Button_ItemKind, "ScMore", true, "Modify Axis", 20, 452, 99, 14);
  // Share X-axis exists only with one channel; the Graph Entries frame is placed just to the right
  // of its text.
  if (!Multi()) {
    Define(116, CheckBox_ItemKind, "SharedX", true, "Share X-axis", 120, 452, 78, 14);
    if (DialogItem* it = Item(116)) it->textX = 1;
  }
}

void Entries() {
  // Four pixels right of where the section would meet "Share X-axis": its
  // text runs to the 195th pixel at the dialog font.
  Frame(142, "EntriesBack", "Graph Entries", 198, 452, 228, 77, 12, 12);
  Define(123, Text_ItemKind, "XEntryH", false, "X", 198, 422, 13, 14);
  Define(129, Text_ItemKind, "YEntryH", false, "Y", 198, 438, 13, 14);
  // Column j holds check box 118 + j, X list 124 + j, Y list 130 + j and button 135 + j, 54 pixels
  // apart; j = 3 sits at 211 + 162 = 373. The check boxes are numbered from 1 (ENr1..ENr4), while
  // the lists and buttons are numbered from 0.
  for (int32_t j = 0; j < 4; ++j) {
    Define(118 + j, CheckBox_ItemKind, N("ENr", j + 1), true, std::to_string(j + 1), 211 + 54 * j, 406, 51, 14);
    Define(124 + j, List_ItemKind, N("EnX", j), true, "", 211 + 54 * j, 421, 51, 14);
    Define(130 + j, List_ItemKind, N("EnY", j), true, "", 211 + 54 * j, 437, 51, 14);
    Define(135 + j, Button_ItemKind, N("EMore", j), true, "...", 211 + 54 * j, 453, 51, 14);
  }
}

void Positions() {
  // Graph positions exist only with one channel, the layout in which the window is 504 pixels
  // high.
  if (Multi()) return;
  Frame(140, "GraphWinBack", "Graph Positions", 1, 500, 425, 41, 3, 10);
  Define(3, MultiCheck_ItemKind, "GraphsLabel", false, "", 100, 475, 178, 14);
  if (DialogItem* it = Item(3)) it->size = 9;
  Label(4, "GraphWin1H", "Graph in Window 1", 2, 486, 96, 14, 0, 11, Right_Alignment, 0);
  Define(1, MultiCheck_ItemKind, "GraphWin1", true, "", 100, 486, 178, 14);
  Label(5, "GraphWin2H", "Graph in Window 2", 2, 499, 96, 14, 0, 11, Right_Alignment, 0);
  Define(2, MultiCheck_ItemKind, "GraphWin2", true, "", 100, 499, 178, 14);
  for (int32_t i : {1, 2, 3})
    if (DialogItem* it = Item(i)) it->length = 12;
}

// Replaces the item's list with the given entries, in the given order; an undefined item is left
// alone.
void List(int32_t i, std::initializer_list<const char*> entries) {
  if (!Item(i)) return;
  CreateMenuList_ModDialogUt(D(), i, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), i, StrIn::C(e));
}

// Appends the prefix plus each number from `from` to `to`, so N("Item ", 3) gives "Item 3". The
// list must already have been created.
void Numbered(int32_t i, const char* prefix, int32_t from, int32_t to) {
  for (int32_t n = from; n <= to; ++n) AddListItem_ModDialogUt(D(), i, StrIn::C(N(prefix, n).c_str()));
}

// The list starts with one fixed entry, followed by one entry per shown value, named from the
// settings.
void ValueList(int32_t i, const char* first, const char* prefix) {
  if (!Item(i)) return;
  CreateMenuList_ModDialogUt(D(), i, "");
  AddListItem_ModDialogUt(D(), i, StrIn::C(first));
  // ShownListValues is clamped to 0..kValues_Setup, so an out-of-range setting cannot index past
  // ValueName.
  const int32_t n = Settings_Setup.ShownListValues < 0 ? 0
                    : Settings_Setup.ShownListValues > kValues_Setup ? kValues_Setup
                                                                     : Settings_Setup.ShownListValues;
  for (int32_t v = 0; v < n; ++v) {
    // Each name is read up to 32 characters, since a full array may lack an end mark, and the
    // whole entry is then cut to 32. For example, "Store in " plus a 30-character name makes 39
    // characters, of which 32 are kept.
    std::string entry = std::string(prefix) + std::string(Settings_Setup.ValueName[v],
                                                          strnlen(Settings_Setup.ValueName[v], 32));
    if (entry.size() > 32) entry.resize(32);
    AddListItem_ModDialogUt(D(), i, StrIn::C(entry.c_str()));
  }
}

void SetEnabled(int32_t i, bool on) {
  if (DialogItem* it = Item(i)) it->enabled = on;
}

// ---- the kind table ----------------------------------------------------------------------

enum Extra : uint32_t {
  // Per-kind flags returned by PresentationOf; ActivateFunctionKind_OnlineFill turns each flag
  // into the visibility or text of one or more items.
  kAnchor = 1u << 0,
  kBaseline = 1u << 1,
  kAutoBounds = 1u << 2,
  kFit = 1u << 3,
  kRamps = 1u << 4,
  kXScale = 1u << 5,
  kXAmpl = 1u << 6,
  kAvg = 1u << 7,
  kSearch = 1u << 8,
  kSourceGiven = 1u << 9,
  kSourceConstant = 1u << 10,
  kConstant = 1u << 11,  // "Constant" while SourceVal is 0
  kPercent = 1u << 12,   // "Constant" always, in percent
  kEquation = 1u << 13,
  kLeftOp = 1u << 14,
  kRightOp = 1u << 15,
  kOperation = 1u << 16,
  kBins = 1u << 17,
};
// Sets how the cursor controls behave. None disables them all, and CursorXOffs enables only the
// cursor button and X offset. YOffsOnly enables only the Y offset. Set enables the button and both
// bounds, plus the Y offset unless CursorSource is 1.
enum class Cursor : uint8_t { None, CursorXOffs, YOffsOnly, Set };

struct Presentation {
  uint32_t extras;
  Cursor cursor;
};

bool In(uint8_t k, uint8_t lo, uint8_t hi) { return k >= lo && k <= hi; }

// The first matching test wins. Kinds that match no test, such as the timing kinds 0..3, get no
// extras and no cursor controls.
Presentation PresentationOf(uint8_t k) {
  if (k == 4 || k == 5 || k == 6 || k == 26 || k == 54) return {0, Cursor::CursorXOffs};
  if (In(k, 7, 9) || k == 14 || k == 75 || k == 76) return {kAnchor | kBaseline | kAutoBounds | kFit, Cursor::Set};
  if (k == 10 || k == 12) return {kAnchor, Cursor::Set};
  if (k == 11 || k == 15 || k == 16) return {kAnchor | kBaseline, Cursor::Set};
  if (k == 13 || k == 102 || k == 105) return {kAnchor | kXScale, Cursor::Set};
  if (k == 53 || k == 103 || k == 104)
    return {kAnchor | kBaseline | kAutoBounds | kFit | kXAmpl, Cursor::Set};
  if (k == 66) return {kAnchor | kAvg | kXAmpl, Cursor::Set};
  if (k == 77 || k == 99) return {kAnchor | kSearch | kAvg | kSourceGiven | kConstant, Cursor::Set};
  if (k == 79) return {kAnchor | kSearch | kAvg | kSourceGiven | kConstant | kXAmpl, Cursor::Set};
  if (k == 84) return {0, Cursor::YOffsOnly};
  if (In(k, 85, 88)) return {0, Cursor::Set};
  if (In(k, 89, 95)) return {kPercent | kOperation, Cursor::Set};
  if (k == 25 || In(k, 39, 47) || k == 70) return {kRamps, Cursor::Set};
  if (k == 78) return {kRamps | kEquation, Cursor::Set};
  if (k == 50) return {0, Cursor::Set};
  if (k == 51) return {kAvg | kBins, Cursor::None};
  if (k == 27) return {kEquation, Cursor::None};
  if (k == 28) return {kSourceConstant | kConstant, Cursor::None};
  if (k == 98) return {kSourceGiven | kConstant, Cursor::None};
  if (In(k, 29, 32) || k == 65) return {kLeftOp | kRightOp | kOperation, Cursor::None};
  if (In(k, 33, 38) || k == 73 || k == 74) return {kRightOp | kOperation, Cursor::None};
  if (k == 100 || k == 101) return {kLeftOp | kOperation, Cursor::None};
  return {0, Cursor::None};
}

bool TraceRowShown(uint8_t k) {
  // False for kinds that have no Y trace to pick; wherever this is false, the Result Unit row is
  // shown instead.
  return !(In(k, 0, 3) || k == 19 || k == 20 || k == 24 || In(k, 27, 38) || k == 51 || k == 52 || k == 60 ||
           k == 61 || k == 64 || k == 65 || k == 73 || k == 74 || In(k, 108, 115));
}

// Kinds that produce a trace, spectrum or histogram rather than a stored value hide the Notebook
// box and the target list.
bool OutputShown(uint8_t k) { return !(k == 25 || In(k, 39, 51) || k == 70 || k == 78); }

// Uses the percent form for the kPercent kinds 89..95 and the engineering form otherwise.
// FillDragFields_OnlineFill installs the engineering form, and each activation reinstalls
// whichever form the kind needs.
void ConstantFormat(bool percent) {
  if (!Item(73)) return;
  if (percent)
    FillDragField_ModDialogUt(D(), 73, " %", Fixed_NumberMode, LongReal_ValueType, 7, 1, 0.001, 0.01, 0.99, 100.0,
                              false, 0);
  else
    FillDragField_ModDialogUt(D(), 73, "", Engineering_NumberMode, LongReal_ValueType, 9, 6, 0.0,
                              -9.999999999999995E31, 9.999999999999995E31, 1.0, true, 0);
}

void SetText(int32_t i, const char* text) {
  if (DialogItem* it = Item(i)) {
    // Clears the whole text array first, so no tail of a longer earlier text remains after
    // Assign_Strings.
    std::memset(it->text, 0, sizeof it->text);
    Assign_Strings(it->text, StrIn::C(text));
  }
}

}  // namespace

int32_t DialogHeight_OnlineFill() { return Multi() ? 460 : 504; }

void FillDialog_OnlineFill() {
  // The control list is defined first and then each section. Colours are applied last, once every
  // item exists.
  Define(29, List_ItemKind, "OnlineControl", true, "", 102, 18, 220, 14);
  Methods();
  Functions();
  Input();
  Cursors();
  Output();
  Options();
  Graphs();
  Axis();
  Entries();
  Positions();
  SetColors_DialogUt(D(), CustomColors_OnlineFill);
}

void CustomColors_OnlineFill() {
  for (int32_t i : {145, 144, 141, 142, 143, 76})
    if (DialogItem* it = Item(i)) it->backColour = Settings_Setup.BackRGB;
}

void CreateMenuLists_OnlineFill() {
  if (Item(29)) {
    CreateMenuList_ModDialogUt(D(), 29, "");
    // This entry exists only when UseAssignedPool_OnlineBase is set, so "No Analysis" is the third
    // or fourth entry depending on that flag.
    AddListItem_ModDialogUt(D(), 29, "Use Selected Method");
    AddListItem_ModDialogUt(D(), 29, "Auto Stim Control: Pool");
    if (UseAssignedPool_OnlineBase) AddListItem_ModDialogUt(D(), 29, "Auto Stim Control: Assigned");
    AddListItem_ModDialogUt(D(), 29, "No Analysis");
  }
  // Item 40 is undefined in the multi-channel layout, and List skips it.
  for (int32_t i : {38, 39, 40}) List(i, {"Off", "On"});
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i : {124 + j, 130 + j}) {
      if (!Item(i)) continue;
      CreateMenuList_ModDialogUt(D(), i, "");
      // Each entry list ends up with Item 1..16, a separator and "Select by index...", 18 entries
      // in all.
      Numbered(i, "Item ", 1, 16);
      AddListItem_ModDialogUt(D(), i, "-");
      AddListItem_ModDialogUt(D(), i, "Select by index...");
    }
  }
  if (Item(84)) {
    CreateMenuList_ModDialogUt(D(), 84, "");
    // Off takes the first entry, so entry n + 1 anchors the cursors to function n.
    AddListItem_ModDialogUt(D(), 84, "Off");
    Numbered(84, "Item ", 1, 16);
  }
  for (int32_t i : {108, 112})
    List(i, {"Fixed", "Auto after a Series", "Auto after each Sweep", "-", "Fixed with last Min/Max"});
  if (Item(68)) {
    CreateMenuList_ModDialogUt(D(), 68, "");
    AppendTraceMenuList_TraceBuffer(D(), 68, true, "");
  }
  // ActivateFunctionKind_OnlineFill later renames the first SourceVal entry for each kind to "Use
  // Constant Value" or "Use Given Value".
  ValueList(77, "Use Given Value", "Get ");
  ValueList(78, "Not Stored in Values", "Store in ");
  List(117, {"No Wrap", "Wrap + wipe", "Wrap, no wipe"});
  if (Item(83)) {
    CreateMenuList_ModDialogUt(D(), 83, "");
    for (const char* e : {"Cursors Relative to Segment", "Cursors Relative to Trace", "-"})
      AddListItem_ModDialogUt(D(), 83, StrIn::C(e));
    // After the two relative choices and the separator, entry 4 copies the cursors from function 1
    // and entry 19 from function 16.
    Numbered(83, "Cursors: Copy from Function-", 1, 16);
  }
  // The third entry, Auto Bounds, is enabled or disabled per kind by
  // ActivateFunctionKind_OnlineFill.
  List(86, {"Baseline: Zero", "Baseline: Cursor Intersections", "Auto Bounds"});
  List(87, {"Positive and Negative Crossing", "Positive Crossing", "Negative Crossing"});
  if (Item(90)) {
    CreateMenuList_ModDialogUt(D(), 90, "");
    AddListItem_ModDialogUt(D(), 90, "Compute Theoretical Amplitude");
    AddListItem_ModDialogUt(D(), 90, "-");
    AppendTraceMenuList_TraceBuffer(D(), 90, true, "Amplitude from ");
  }
  if (Item(91)) {
    CreateMenuList_ModDialogUt(D(), 91, "");
    AddListItem_ModDialogUt(D(), 91, "X-Scaling = Time");
    AddListItem_ModDialogUt(D(), 91, "-");
    AppendTraceMenuList_TraceBuffer(D(), 91, true, "X-Scaling = ");
  }
  if (Item(30)) CreateMenuList_WindowSwitch(D(), 30);
}

void FillDragFields_OnlineFill() {
  // The axis limits use the engineering format; the constant gets the same non-percent format
  // until a kind asks for percent.
  for (int32_t i : {106, 107, 110, 111})
    if (Item(i))
      FillDragField_ModDialogUt(D(), i, "", Engineering_NumberMode, LongReal_ValueType, 9, 6, 0.1,
                                -9.999999999999995E31, 9.999999999999995E31, 1.0, true, 0);
  ConstantFormat(false);
  // The segment offsets are integers within -32767..32767.
  for (int32_t i : {70, 71})
    if (Item(i))
      FillDragField_ModDialogUt(D(), i, "", Integer_NumberMode, LongInt_ValueType, 5, 0, 1.0, -32767, 32767, 1.0,
                                false, 0);
  for (int32_t i : {64, 65})
    if (Item(i))
      FillDragField_ModDialogUt(D(), i, "", Fixed_NumberMode, LongReal_ValueType, 9, 1, 0.001, -1000, 1000, 100.0,
                                false, 0);
  // Average points allow 1..251; MakeAvgPointsOdd_OnlineFill then adjusts the count to an odd
  // value.
  if (Item(88))
    FillDragField_ModDialogUt(D(), 88, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1.0, 1, 251, 1.0, false, 0);
  SetMatrixLimits_OnlineFill();
}

int32_t SetMatrixLimits_OnlineFill() {
  // A setting below 1 still allows operand 1: OnlineResults 0 gives the range 1..1.
  const int32_t results = Settings_Setup.OnlineResults < 1 ? 1 : Settings_Setup.OnlineResults;
  for (int32_t i : {74, 75})
    if (Item(i))
      FillDragField_ModDialogUt(D(), i, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1.0, 1, results, 1.0,
                                false, 0);
  return results;
}

void HideShow_OnlineFill(int32_t item, bool show) {
  if (DialogItem* it = Item(item)) {
    // Hidden and enabled always change together, so a hidden item never takes input.
    it->hidden = !show;
    it->enabled = show;
  }
}

bool CursorSourceVisible_OnlineFill(const OnlineFunction& f) {
  const uint8_t k = f.Kind;
  // True for kinds that measure between cursors or draw a trace; all other kinds hide the
  // cursor-source list.
  return In(k, 7, 16) || k == 25 || In(k, 39, 47) || k == 50 || k == 53 || k == 66 || k == 70 || In(k, 75, 79) ||
         In(k, 85, 95) || k == 99 || In(k, 102, 105);
}

const char* TypeText_OnlineFill(uint8_t kind, bool operation) {
  // The operation text shows "Threshold" for kinds 89..95, while the Type item still shows their
  // menu name.
  if (operation && In(kind, 89, 95)) return "Threshold";
  if (kind == kNoKind_OnlineFill || kind > kLastKind_OnlineFill) return nullptr;
  // For user-parameter kinds this returns MenuName_OnlineFill's static copy, which stays valid
  // only until its next call.
  return MenuName_OnlineFill(kind);
}

void MakeAvgPointsOdd_OnlineFill() {
  // Works on the active function only; for kinds 66, 77, 79 and 99, LeftOp holds the average-point
  // count.
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!f) return;
  const uint8_t k = f->Kind;
  if (k != 66 && k != 77 && k != 79 && k != 99) return;
  const int16_t n = f->LeftOp;
  // Counts of 252 and above become 251, zero or negative counts become 3, and other counts are
  // rounded up to odd: 4 gives 2 * 2 + 1 = 5, and 7 stays 7.
  if (n >= 252) f->LeftOp = 251;
  else if (n <= 0) f->LeftOp = 3;
  else f->LeftOp = int16_t(2 * (n / 2) + 1);
  // Redraws the field only while the window is open and the item is defined.
  if (D().open && Item(88)) UpdateItem_ModDialog(&D(), 88);
}

void UpdateFunctionKind_OnlineFill() { ActivateFunctionKind_OnlineFill(true); }

// Defined with the window's list refresh (OnlineProcsWindow.cpp).
void UpdateFunctionPool_OnlineProcs();

void ActivateFunctionKind_OnlineFill(bool redraw) {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  // Does nothing without an open window or an active function, or while the selection mode is 1.
  if (!D().open || !f || GetSelectionMode_ModDialog() == 1) return;
  // Records the active function's position in its tree before any items are set.
  ActiveFunctionIndex_OnlineBase = GetEntry_Tree(f);
  const uint8_t k = f->Kind;
  // A nullptr text (kind 69 or above 115) leaves the Type and operation items unchanged.
  if (const char* t = TypeText_OnlineFill(k, false)) SetText(66, t);
  if (const char* t = TypeText_OnlineFill(k, true)) SetText(76, t);
  // Refreshes the function's label from its kind before the items are redrawn.
  FunctionName_OnlineFill(*f);

  const Presentation p = PresentationOf(k);
  const uint32_t x = p.extras;
  // For kind 51, LeftOp is the bin count: values below 2 become 128 and values above 1024 become
  // 1024.
  if (k == 51) {
    if (f->LeftOp < 2) f->LeftOp = 128;
    else if (f->LeftOp > 1024) f->LeftOp = 1024;
    SetText(89, "Histogram Bins");
  }
  // The same item 89 is relabelled for the averaging kinds, and their count is made odd.
  if (k == 66 || k == 77 || k == 79 || k == 99) {
    SetText(89, "Average Points");
    MakeAvgPointsOdd_OnlineFill();
  }
  // Renames SourceVal's first entry, the entry that the kConstant test pairs with SourceVal 0 when
  // it shows the constant field.
  if ((x & kSourceConstant) && Item(77)) ChangeListText_ModDialogUt(D(), 77, 1, "Use Constant Value");
  if ((x & kSourceGiven) && Item(77)) ChangeListText_ModDialogUt(D(), 77, 1, "Use Given Value");

  // "DoFit": "Fit" (marked while FALSE) unless the baseline is found
  // automatically, "Ramps only" (marked while TRUE) while the cursors are
  // relative to the segment.
  bool fit = false;
  if ((x & kFit) && f->Baseline != 2) {
    SetText(79, "Fit");
    if (DialogItem* it = Item(79)) it->part.check.offValue = 1;
    fit = true;
  } else if ((x & kRamps) && f->CursorSource == 0) {
    SetText(79, "Ramps only");
    if (DialogItem* it = Item(79)) it->part.check.offValue = 0;
    fit = true;
  }
  // The constant field always shows for percent kinds, but for kConstant kinds only while
  // SourceVal is 0; kind 77 with SourceVal 2 hides it.
  const bool constant = (x & kPercent) || ((x & kConstant) && f->SourceVal == 0);
  if (constant) ConstantFormat((x & kPercent) != 0);
  // Cursors copied from another function hide the anchor row and disable both bounds.
  const bool copied = f->CursorCopyFrom != 0;
  // Auto Bounds in the baseline list is selectable only for kinds with kAutoBounds, such as 7..9.
  if (Item(86)) EnableItemInList_ModDialogUt(D(), 86, 3, (x & kAutoBounds) != 0);

  // The Y-trace row and the Result Unit row are shown as alternatives to each other.
  const bool trace = TraceRowShown(k);
  const bool anchor = (x & kAnchor) && !copied;
  // The X-trace header shows whenever either X-trace list is shown.
  const bool xTrace = (x & (kXScale | kXAmpl)) != 0;
  HideShow_OnlineFill(69, trace);
  HideShow_OnlineFill(68, trace);
  HideShow_OnlineFill(92, xTrace);
  HideShow_OnlineFill(90, (x & kXAmpl) != 0);
  HideShow_OnlineFill(91, (x & kXScale) != 0);
  HideShow_OnlineFill(74, (x & kLeftOp) != 0);
  HideShow_OnlineFill(77, (x & (kSourceGiven | kSourceConstant)) != 0);
  HideShow_OnlineFill(76, (x & kOperation) != 0);
  HideShow_OnlineFill(75, (x & kRightOp) != 0);
  HideShow_OnlineFill(73, constant);
  HideShow_OnlineFill(80, OutputShown(k));
  HideShow_OnlineFill(78, OutputShown(k));
  HideShow_OnlineFill(81, !trace);
  HideShow_OnlineFill(82, !trace);
  HideShow_OnlineFill(79, fit);
  HideShow_OnlineFill(86, (x & kBaseline) != 0);
  HideShow_OnlineFill(87, (x & kSearch) != 0);
  for (int32_t i : {95, 94, 93}) HideShow_OnlineFill(i, (x & kEquation) != 0);
  HideShow_OnlineFill(89, (x & kAvg) != 0);
  HideShow_OnlineFill(88, (x & kAvg) != 0);

  // The cursor controls are only enabled or disabled, never hidden, unlike the items above.
  bool cursor = false, left = false, right = false, xOffs = false, yOffs = false;
  switch (p.cursor) {
    case Cursor::None: break;
    case Cursor::CursorXOffs: cursor = xOffs = true; break;
    case Cursor::YOffsOnly: yOffs = true; break;
    case Cursor::Set:
      cursor = true;
      left = right = !copied;
      // With CursorSource 1 the Y offset is disabled; every other source keeps it enabled.
      yOffs = f->CursorSource != 1;
      break;
  }
  SetEnabled(70, xOffs);
  SetEnabled(71, yOffs);
  SetEnabled(64, left);
  SetEnabled(65, right);
  SetEnabled(63, cursor);
  HideShow_OnlineFill(83, CursorSourceVisible_OnlineFill(*f));
  HideShow_OnlineFill(84, anchor);
  HideShow_OnlineFill(85, anchor);

  // Redraw refreshes the function list first, then items 101 down to 63, the range that holds the
  // function items.
  if (redraw) {
    UpdateFunctionPool_OnlineProcs();
    for (int32_t i = 101; i >= 63; --i)
      if (Item(i)) UpdateItem_ModDialog(&D(), i);
  }
}
