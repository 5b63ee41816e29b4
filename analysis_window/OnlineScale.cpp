/*
 * Runs the scale-properties window for the active graph of the active method. Fill lays out rows
 * of paired X and Y controls, and CreateLists fills their menus. BindAll ties each control to a
 * field of the file-level Axis copies x and y, or to normalize, sortBox and header.
 * SetScaleProperties_OnlineScale picks the graph, hides the options its scale modes do not use,
 * loads the copies and shows the window. Done stores the copies back, then syncs, rescales,
 * expands and redraws; Cancel and closing discard them.
 */
#include "analysis_window/OnlineScale.h"

#include <cstring>
#include <initializer_list>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineProcs.h"
#include "analysis/ParametricPlot.h"
#include "analysis_window/OnlineDialog.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord Dialog_OnlineScale;

namespace {

constexpr int32_t kItems = kItems_OnlineScale;
constexpr int32_t kWidth = 280, kHeight = 272;

DialogItem* Items[kItems + 1];
// The graph of the last opening, inside the active method's Graphs array. Done writes to it only
// when it is non-null.
OnlineGraph* theGraph = nullptr;

// The values the items show, loaded at the opening.
struct Axis {
  // unit is the inverse of the stored HideUnit, so a checked box means the unit is shown.
  bool unit, zeroLine, grid, includeZero, nice, centered, labels;
  uint8_t level, scaleType;
  int16_t tics;
  double gridFactor;
};
Axis x{}, y{};
bool sortBox = false;
uint8_t normalize = 0;
// 32 characters plus a terminator, matching the 32-character edit field bound in BindAll.
char header[33] = "";

DialogRecord& D() { return Dialog_OnlineScale; }
bool Built() { return D().open && D().items != nullptr; }

DialogItem* Raw(int32_t i) { return D().items && i >= 1 && i <= D().itemCount ? D().items[i] : nullptr; }

// An item is redrawn only when it is defined and the window is showing.
void Redraw(int32_t i) {
  DialogItem* it = Raw(i);
  if (it && it->defined && D().showing) UpdateItem_ModDialog(&D(), i);
}

void Text(int32_t i, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width = 85,
          int32_t height = 14) {
  FillTextField_ModDialogUt(D(), i, Text_ItemKind, StrIn::C(name), false, StrIn::C(text), left, bottom, width, height);
}
void Box(int32_t i, const char* name, int32_t left, int32_t bottom) {
  FillTextField_ModDialogUt(D(), i, CheckBox_ItemKind, StrIn::C(name), true, "", left, bottom, 14, 14);
}
void List(int32_t i, const char* name, int32_t left, int32_t bottom, int32_t width) {
  FillTextField_ModDialogUt(D(), i, List_ItemKind, StrIn::C(name), true, "", left, bottom, width, 14);
}
void Drag(int32_t i, const char* name, int32_t left, int32_t bottom, int32_t width) {
  FillTextField_ModDialogUt(D(), i, Drag_ItemKind, StrIn::C(name), true, "", left, bottom, width, 14);
  if (DialogItem* it = Raw(i)) it->alignment = Centre_Alignment;
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, false, false, "Scale Properties", "OnlineScale", s.DialogFont,
                                    s.DialogFontSize, kItems, 60, 60 + kHeight, kWidth, kHeight, 0))
    return;
  Text(5, "XMScAx", "X-axis", 97, 17);
  Text(6, "YMScAx", "Y-axis", 188, 17);
  for (int32_t i : {5, 6}) Raw(i)->alignment = Centre_Alignment;
  // The rows step 16 points, from 33 to 177. The X check boxes sit at 97 and the X menus and
  // fields at 114; the Y controls sit 91 points further right.
  Text(9, "UnitH", "Unit", 6, 33);
  Box(7, "XUnit", 97, 33);
  Box(8, "YUnit", 188, 33);
  Text(28, "ZLineH", "Zero-line", 6, 49);
  Box(26, "XZLine", 97, 49);
  Box(27, "YZLine", 188, 49);
  Text(31, "LevelH", "Position", 6, 65);
  List(29, "XLevel", 114, 65, 68);
  List(30, "YLevel", 205, 65, 68);
  Text(34, "ScTypeH", "Mode", 6, 81);
  List(32, "XScType", 114, 81, 68);
  List(33, "YScType", 205, 81, 68);
  Text(39, "TicH", "Tics", 6, 97);
  Drag(35, "XTicNr", 114, 97, 21);
  Drag(36, "YTicNr", 205, 97, 21);
  Text(44, "GridH", "Grid, Factor", 6, 113);
  Box(40, "XGrid", 97, 113);
  Box(42, "YGrid", 188, 113);
  Drag(41, "XGridFac", 114, 113, 68);
  Drag(43, "YGridFac", 205, 113, 68);
  Text(25, "IncludeZeroH", "Include Zero", 6, 129);
  Box(23, "XIncludeZero", 97, 129);
  Box(24, "YIncludeZero", 188, 129);
  Text(12, "NiceH", "Nice Values", 6, 145);
  Box(10, "XNice", 97, 145);
  Box(11, "YNice", 188, 145);
  Text(22, "CenteredH", "Centered", 6, 161);
  Box(20, "XCentered", 97, 161);
  Box(21, "YCentered", 188, 161);
  Text(15, "LabelH", "Labels", 6, 177);
  Box(13, "XLabel", 97, 177);
  Box(14, "YLabel", 188, 177);
  Text(4, "HeaderH", "Header", 6, 195, 85, 16);
  FillTextField_ModDialogUt(D(), 3, EditText_ItemKind, "Header", true, "", 97, 194, 176, 14);
  Text(17, "NormalizeH", "Normalize", 6, 213, 85, 16);
  List(16, "Normalize", 97, 212, 176);
  Text(19, "SortH", "Sort", 6, 228);
  Box(18, "Sort", 97, 228);
  FillTextField_ModDialogUt(D(), 2, Button_ItemKind, "Cancel", false, "Cancel", 35, 264, 80, 18);
  FillTextField_ModDialogUt(D(), 1, Button_ItemKind, "Done", false, "Done", 165, 264, 80, 18);
}

void Entries(int32_t i, std::initializer_list<const char*> entries) {
  CreateMenuList_ModDialogUt(D(), i, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), i, StrIn::C(e));
}

void CreateLists() {
  // The X axis's position menu lists Y positions, and the Y axis's menu lists X positions.
  Entries(29, {"Y-min", "Y-zero", "Y-max"});
  Entries(30, {"X-min", "X-zero", "X-max"});
  for (int32_t i : {32, 33}) Entries(i, {"linear", "log", "inverse", "sqrt", "square"});
  Entries(16, {"None", "y' = y / max", "y' = ( y - min ) / ( max - min )"});
}

void SetShown(int32_t i, bool shown) {
  if (DialogItem* it = Raw(i)) it->defined = shown;
}
void SetEnabled(int32_t i, bool enabled) {
  if (DialogItem* it = Raw(i)) it->enabled = enabled;
}
bool Shown(int32_t i) {
  DialogItem* it = Raw(i);
  return it && it->defined;
}

// Each field is copied as it stands, except unit, which is inverted from HideUnit.
void Load(Axis& a, const OnlineScaling& s) {
  a.unit = !s.HideUnit;
  a.zeroLine = s.ZeroLine;
  a.grid = s.Grid;
  a.includeZero = s.IncludeZero;
  a.nice = s.NiceValues;
  a.centered = s.Centered;
  a.labels = s.Labels;
  a.level = s.AxisPosition;
  a.scaleType = s.ScaleType;
  a.tics = s.Tics;
  a.gridFactor = s.GridFactor;
}

// hideUnit is passed in separately, so Done can hide the Y unit while normalizing even when the
// box is checked.
void Store(const Axis& a, OnlineScaling& s, bool hideUnit) {
  s.GridFactor = a.gridFactor;
  s.Tics = a.tics;
  s.AxisByte = 0;
  s.AxisPosition = a.level;
  s.ScaleType = a.scaleType;
  s.HideUnit = hideUnit;
  s.NiceValues = a.nice;
  s.Labels = a.labels;
  s.Centered = a.centered;
  s.ZeroLine = a.zeroLine;
  s.Grid = a.grid;
  s.IncludeZero = a.includeZero;
}

// A fixed axis cannot round its limits to nice values, an automatic one is
// not centred: the option that does not apply is cleared in the graph at
// once and its box taken away.
void OfferByMode(OnlineScaling& s, int32_t niceBox, int32_t centredBox, int32_t zeroBox) {
  // ScaleMode 0 counts as fixed. A fixed X axis, for example, loses NiceValues, hides its nice and
  // include-zero boxes and shows its centred box; an automatic axis gets the opposite.
  const bool fixed = s.ScaleMode == 0;
  if (fixed) s.NiceValues = false;
  else s.Centered = false;
  SetShown(niceBox, !fixed);
  SetShown(centredBox, fixed);
  SetShown(zeroBox, !fixed);
}

void ShowYUnit() {
  // The Y unit box can be used only while normalize is 0.
  const bool enabled = normalize == 0;
  SetEnabled(YUnit_OnlineScale, enabled);
  if (!Built()) return;
  if (enabled) {
    SetShown(YUnit_OnlineScale, true);
    Redraw(YUnit_OnlineScale);
  } else {
    // A showing item is hidden on screen before it is marked undefined; otherwise its drawing
    // would stay.
    if (D().showing) HideItem_ModDialog(&D(), YUnit_OnlineScale);
    SetShown(YUnit_OnlineScale, false);
  }
}

void NormalizeChosen() {
  // When the selection mode is 1, the unit box is left as it is.
  if (GetSelectionMode_ModDialog() == 1) return;
  ShowYUnit();
}

void Done() {
  D().done = true;
  OnlineGraph* g = theGraph;
  if (g) {
    Store(x, g->XScaling, !x.unit);
    // For example, normalize 1 with the Y unit box checked still stores HideUnit as true.
    Store(y, g->YScaling, !y.unit || normalize != 0);
    g->Normalize = normalize;
    g->Sort = sortBox;
    if (OnlineMethod_OnlineBase) OnlineMethod_OnlineBase->Expanded = false;
    // The title is cleared and then gets header up to the Title field's size, so no old characters
    // remain.
    std::memset(g->Title, 0, sizeof g->Title);
    std::memcpy(g->Title, header, strnlen(header, sizeof g->Title));
  }
  // These steps run after storing, and they run even when theGraph is null.
  SyncSharedX_OnlineProcs();
  SetGraphScale_OnlineGraphs(ActiveGraphIndex_OnlineBase);
  Expand_OnlineProcs();
  RedrawActiveGraph_OnlineProcs();
  Hide_ModDialog(&D());
}

void Cancel() {
  D().done = true;
  Hide_ModDialog(&D());
}

// The header, 3, is included. Normalize (16) and Sort (18) are not, so they pass Check without the
// read-only test.
bool ChangesAxis(int32_t i) {
  for (int32_t k : {3, 7, 8, 10, 11, 13, 14, 20, 21, 23, 24, 26, 27, 29, 30, 32, 33, 35, 36, 40, 41, 42, 43})
    if (k == i) return true;
  return false;
}

bool Check(int32_t i) {
  DialogItem* it = Raw(i);
  if (!it || !it->executable || !it->defined || !it->enabled) return true;
  if (!ChangesAxis(i)) return false;
  return RefuseReadOnly_OnlineDialog();
}

bool CloseQuery(int32_t) {
  Cancel();
  return true;
}

bool Broadcast(int32_t message) {
  if (Built()) AnswerBroadcast_DialogUt(D(), message, nullptr);
  return true;
}

template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute = nullptr) {
  FillProcField_ModDialogUt(D(), i, variable, execute, nullptr);
}

void BindAxis(Axis& a, bool isX) {
  // Most Y items are the X item plus one. The grid boxes (40, 42) and grid factors (41, 43) are
  // not adjacent, so they are chosen explicitly.
  const int32_t o = isX ? 0 : 1;
  Bind(7 + o, &a.unit);
  Bind(26 + o, &a.zeroLine);
  Bind(29 + o, &a.level);
  Bind(32 + o, &a.scaleType);
  // The drag fields are configured before their variables are bound, as in the other windows.
  FillDragField_ModDialogUt(D(), 35 + o, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1.0, 2.0, 100.0, 1.0,
                            false, 0);
  Bind(35 + o, &a.tics);
  Bind(isX ? 40 : 42, &a.grid);
  FillDragField_ModDialogUt(D(), isX ? 41 : 43, "", Engineering_NumberMode, LongReal_ValueType, 9, 6, 0.1, 0.01, 100.0,
                            1.0, false, 0);
  Bind(isX ? 41 : 43, &a.gridFactor);
  Bind(23 + o, &a.includeZero);
  Bind(10 + o, &a.nice);
  Bind(20 + o, &a.centered);
  Bind(13 + o, &a.labels);
}

void BindAll() {
  BindAxis(x, true);
  BindAxis(y, false);
  Bind(16, &normalize, NormalizeChosen);
  Bind(18, &sortBox);
  // The header's procedure field is cleared before it becomes an edit field on header, limited to
  // 32 characters.
  FillProcField_ModDialogUt(D(), 3, nullptr, nullptr, nullptr);
  FillEdittextField_ModDialogUt(D(), 3, header, 32);
  FillProcField_ModDialogUt(D(), Done_OnlineScale, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), Cancel_OnlineScale, nullptr, Cancel, nullptr);
  SetCommandKey_ModDialogUt(D(), Done_OnlineScale, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_OnlineScale, Character_KeyKind, 27, 0, true, true);
}

}  // namespace

bool InitDialog_OnlineScale() {
  if (Built()) return true;
  if (!Initialize_ModDialog(&D(), 2, Fill, CreateLists, false, false, false, false, true, "OnlineScale") ||
      !Built()) {
    OK_Alert("OnlineScale: setup failed");
    return false;
  }
  BindAll();
  SetProcs_ModDialog(&D(), Check, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CloseQuery, Broadcast,
                     nullptr);
  SetColors_DialogUt(D(), nullptr);
  CheckAllValues_ModDialogUt(D());
  StoreAndAlert_ModDialog(&D(), "OnlineScale");
  return true;
}

bool SetScaleProperties_OnlineScale() {
  const int32_t graph = ActiveGraphIndex_OnlineBase;
  // There is no opening without an active method or with a graph index outside
  // 0..kGraphs_OnlineTree − 1.
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  // theGraph is set before the build, so it points to this graph even when the build fails.
  theGraph = &OnlineMethod_OnlineBase->Graphs[graph];
  if (!InitDialog_OnlineScale()) return false;
  OnlineGraph& g = *theGraph;
  // OfferByMode runs on the graph before Load, so a cleared option is loaded as off. The change
  // stays in the graph even after Cancel.
  OfferByMode(g.XScaling, XNice_OnlineScale, XCentered_OnlineScale, XIncludeZero_OnlineScale);
  OfferByMode(g.YScaling, YNice_OnlineScale, YCentered_OnlineScale, YIncludeZero_OnlineScale);
  // A row's label is enabled while either of its boxes is shown. For example, with X fixed and Y
  // automatic, both Nice and Centered stay enabled, each through one box.
  SetEnabled(CenteredH_OnlineScale, Shown(XCentered_OnlineScale) || Shown(YCentered_OnlineScale));
  SetEnabled(NiceH_OnlineScale, Shown(XNice_OnlineScale) || Shown(YNice_OnlineScale));
  SetEnabled(IncludeZeroH_OnlineScale, Shown(XIncludeZero_OnlineScale) || Shown(YIncludeZero_OnlineScale));
  // On a parametric graph, both scale-type menus are disabled.
  const bool parametric = IsParametric_ParametricPlot(graph);
  SetEnabled(XScType_OnlineScale, !parametric);
  SetEnabled(YScType_OnlineScale, !parametric);
  Load(x, g.XScaling);
  Load(y, g.YScaling);
  normalize = g.Normalize;
  sortBox = g.Sort;
  std::memset(header, 0, sizeof header);
  std::memcpy(header, g.Title, strnlen(g.Title, sizeof g.Title));
  // ShowYUnit may have undefined the Y unit box at the last use, so it is defined again at each
  // opening.
  SetShown(YUnit_OnlineScale, true);
  SetEnabled(YUnit_OnlineScale, normalize == 0);
  CheckAllValues_ModDialogUt(D());
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) {
    OK_Alert("OnlineGraph: BringToFront failed");
    // The window has already been shown at this point, yet false is returned after the alert.
    return false;
  }
  Update_ModDialog(&D());
  return true;
}

OnlineGraph* TheGraph_OnlineScale() { return theGraph; }

void Shutdown_OnlineScale() {
  if (D().open) Shutdown_ModDialog(&D());
  theGraph = nullptr;
}

void InitModule_OnlineScale() {
  // The record is cleared only while no window is open; theGraph is reset either way.
  if (!D().open) ClearRecord_ModDialogUt(D());
  theGraph = nullptr;
  SetScaleProperties_OnlineHooks = SetScaleProperties_OnlineScale;
}
