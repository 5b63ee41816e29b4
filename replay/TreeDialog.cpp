/*
 * Builds and runs the Replay window: it lays out the window's items, binds their procedures, and
 * keeps the outline (a TreeView from text/TreeUtil) in step with the selection kept in
 * CurrTree_TreeTools. Clicks, scroll buttons and replays send browser commands through
 * ProcessTreeSelection_23. That function moves the target through the outline when one exists, and
 * through the tree itself when none does. InterpretEvent_32 then adds replays, marking and the
 * statistics update. Two shared flags order the drawing: Reinit asks for the outline to be
 * rebuilt, and Pending asks for the selection to be drawn again from its anchor; Rebuild serves
 * both. Scroll presses made during a replay wait in EventStack_3 until the key hook serves them.
 */
#include "replay/TreeDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "config/SetupWindows.h"
#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TreeUtil.h"
#include "window/ANSIBase.h"
#include "window/GraphBase.h"
#include "window/Graphics.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"

DialogRecord Dialog_TreeDialog;
DialogItem* ItemVector_TreeDialog[Items_TreeDefs + 1];
// Scroll-button item numbers held back while a replay runs; EventStackIndex_5 counts them, and
// ServeQueue_TreeDialog takes the last one pushed first.
int32_t EventStack_3[kEventStack_TreeDefs];
int32_t EventStackIndex_5 = 0;

namespace {

// The window-switch list, kept outside the window, comes in right of the
// first row's last item while items are configured or a macro records;
// it is as wide as its longest entry.
constexpr int32_t kSwitchShift = 1080;

// Set by FillDialog when the record cannot be initialised; BuildLists and Initialize_TreeDialog
// then stop.
bool setupFailed = false;

FileTrees& T() { return CurrTree_TreeTools; }
// The opaque view pointer of the shared tree state; it is null until BuildView ran and after the
// file was closed.
TreeView* View() { return static_cast<TreeView*>(T().TreeView); }
bool FileOpen() { return T().DataFile.isOpen; }
// The re-initialise and reset-pending flags (see TreeDefs.h).
bool& Reinit() { return T().LastFlag1; }
bool& Pending() { return T().LastFlag2; }

DialogRecord& D() { return Dialog_TreeDialog; }
bool Open() { return D().open; }
// Only item numbers 1..itemCount pass, so the window frame (item 0) is never "defined" here;
// PlaceItems and ResizeProc reach it through It(0) directly.
bool Defined(int32_t i) {
  const DialogRecord& d = D();
  return d.items && i >= 1 && i <= d.itemCount && d.items[i] && d.items[i]->defined;
}
DialogItem& It(int32_t i) { return *D().items[i]; }
// A hidden or closed window skips the redraw; the next full update draws the item anyway.
void Redraw(int32_t i) {
  if (Open() && D().showing && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
// The graphics window of the outline item, or null when the window is not open or the item is
// undefined; BuildView gives up on null.
GraphicsWindow* Outline() {
  return Open() && Defined(TreeSelect_TreeDefs) ? It(TreeSelect_TreeDefs).part.window.graphics : nullptr;
}
// Null gives -1, so level comparisons in BringToLevel and NewSelection stop on a missing target.
int32_t Level(void* record) { return record ? GetLevel_Tree(record) : -1; }

// The levels of the settings kept in 0..4 (a stored value may be anything).
uint8_t Clamp4(uint8_t v) { return v > 4 ? 4 : v; }

// The outline draws through the graphics layer, which leaves the window's
// port in the outline's state (clipped to the outline's area). A window
// redraw, or an item being run, that calls in here goes on drawing the
// other items into that port, and they would be clipped away: the buttons,
// texts and level lists of the first rows stayed empty after a start. The
// port is handed back in the window's own drawing state.
class PortKept {
 public:
  // Captures the current port and both colours when a drawing step starts.
  PortKept() : port_(GetPort_PDraw()), fore_(GetForeColor_PDraw()), back_(GetBackColor_PDraw()) {}
  // The window's own drawing parameters and the saved colours come back only when the saved port
  // is this window's port; the saved port is set again on every path.
  ~PortKept() {
    GraphicsWindow* own = Open() ? D().window : nullptr;
    if (own && port_ && Port_GraphBase(own) == port_) {
      ActivateWindowParameters_Graphics(own);
      RGBForeColor_PDraw(fore_);
      RGBBackColor_PDraw(back_);
    }
    if (port_) SetPort_PDraw(port_);
  }
  PortKept(const PortKept&) = delete;
  PortKept& operator=(const PortKept&) = delete;

 private:
  PPort* port_;
  RGBColour fore_, back_;
};

// ---- the selection's relatives --------------------------------------------------------

// The window keeps its tree view only while it is shown; the relatives of
// the target are needed for replays all the same.
void Relatives(void* target) {
  // With a tree view, GetRelatives_TreeTools fills the selection; the walk below is used only
  // while no view exists.
  if (!target) return;
  if (T().TreeView) {
    GetRelatives_TreeTools(T(), target);
    return;
  }
  const int32_t level = GetLevel_Tree(target);
  if (level < 0 || level > 4) return;
  void* chain[5] = {};
  // Slot l gets the ancestor level-l steps up. For a sweep (level 3), slot 3 gets the sweep itself
  // (0 steps), slot 2 its series (1 step) and slot 0 the root (3 steps).
  for (int32_t l = level; l >= 0; --l) chain[l] = GetAncestor_Tree(target, level - l);
  // Below the target, each level takes the first child of the level above; once a level is null,
  // every slot after it stays null.
  for (int32_t l = level + 1; l <= 4; ++l) chain[l] = chain[l - 1] ? Get_Tree(chain[l - 1], 1) : nullptr;
  TreeSelection& s = T().Selection;
  s.Root = static_cast<RootRecord*>(chain[0]);
  s.Group = static_cast<GroupRecord*>(chain[1]);
  s.Series = static_cast<SeriesRecord*>(chain[2]);
  s.Sweep = static_cast<SweepRecord*>(chain[3]);
  s.Trace = static_cast<TraceRecord*>(chain[4]);
  s.Level = level;
  // The stimulation is entry StimCount of the stimulation tree, taken only when a sweep and a
  // stimulation tree both exist.
  s.Stim = s.Sweep && T().StimRoot ? static_cast<Stimulation*>(Get_Tree(T().StimRoot, s.Sweep->StimCount))
                                   : nullptr;
}

// ---- building the tree view ---------------------------------------------------------------

bool BuildView() {
  // The stored range is normalised first: LowShow is capped at 4, and a HighShow below LowShow or
  // above 4 resets both to 0..4. For example 3..2 becomes 0..4.
  ProgramSettings& p = Settings_Setup;
  p.LowShow = Clamp4(p.LowShow);
  if (p.HighShow < p.LowShow || p.HighShow > 4) {
    p.LowShow = 0;
    p.HighShow = 4;
  }
  GraphicsWindow* w = Outline();
  if (!w) return false;
  SetFont_ModDialogUt(w, p.TreeFont, p.TreeFontSize, 0);
  TreeView* view = View();
  const RGBColour back = It(TreeSelect_TreeDefs).backColour;
  const TreeLabelProc label = [](void* record, int32_t level, void* data, StrOut name, StrOut count,
                                 bool& special) {
    IconPulse_TreeTools(record, level, static_cast<const FileTrees*>(data), name, count, special);
  };
  // The label procedure passes the shared FileTrees through as its data pointer, so
  // IconPulse_TreeTools gets the record's name and count from that state.
  const bool ok = Initialize_TreeUtil(view, p.LowShow, p.HighShow, w, label, &T(), p.TreeIconRGB,
                                      p.TreeSelectRGB, p.TreeLineRGB, back);
  T().TreeView = view;
  if (!ok) return false;
  // A window too narrow for the requested columns shows fewer levels.
  const int32_t low = GetLeftLevel_TreeUtil(view);
  // A window too narrow for the columns shows fewer levels. For example, a request for 0..4 that
  // the view can only show as 1..3 stores 1..3 and redraws both lists.
  const int32_t high = std::min<int32_t>(view->rightmostShown, 4);
  if (low != p.LowShow || high != p.HighShow) {
    p.LowShow = uint8_t(std::clamp(low, 0, 4));
    p.HighShow = uint8_t(std::clamp(high, 0, 4));
    Redraw(LowShow_TreeDefs);
    Redraw(HighShow_TreeDefs);
  }
  return true;
}

// The step behind every entry point; clear erases the list area first.
void Rebuild(bool clear) {
  // Every return below restores the port through kept's destructor.
  const PortKept kept;
  // The relatives are filled before the window checks, so a replay gets them even while the window
  // is hidden.
  Relatives(T().Target);
  if (!Open() || !D().showing) return;
  GraphicsWindow* w = Outline();
  if (clear && FileOpen() && w) ClearWindow_Graphics(w);
  // A packed window keeps the rebuild request (Reinit takes packed), so the outline is built again
  // once the window unpacks; Pending makes the fresh view take the selection.
  if (Reinit() || !T().TreeView) {
    Reinit() = D().packed;
    Pending() = true;
    if (!BuildView()) return;
  }
  if (Pending() && T().SelectionAnchor && T().Target) {
    Pending() = false;
    if (FileOpen()) {
      const uint8_t low = Settings_Setup.LowShow;
      // The anchor walks down through first children until it reaches the lowest shown level, and
      // the target follows it. With LowShow 2 a root anchor becomes the first group, then that
      // group's first series. The walk stops early at a record without entries.
      while (Level(T().SelectionAnchor) < low && Entries_Tree(T().SelectionAnchor) > 0) {
        T().SelectionAnchor = Get_Tree(T().SelectionAnchor, 1);
        T().Target = T().SelectionAnchor;
      }
    }
    ResetSelection_TreeDialog();
  }
  // Computed again, because the anchor walk or the selection reset may have moved the target.
  Relatives(T().Target);
}

// ---- the scroll buttons --------------------------------------------------------------------

void ShowScrollButtons() {
  // The scroll and resize items are hidden while no file is open; the window is updated only when
  // some item's hidden flag actually changed.
  if (!Open()) return;
  const bool hide = !FileOpen();
  bool changed = false;
  for (int32_t i = ScrollLeft_TreeDefs; i <= ResizeRectDown_TreeDefs; ++i) {
    if (!Defined(i) || It(i).hidden == hide) continue;
    It(i).hidden = hide;
    changed = true;
  }
  if (changed && D().showing) Update_ModDialog(&D());
}

// Maps a scroll-button item to its browser command; any other item gives 0, which
// ScrollButton_TreeDialog ignores.
int32_t CommandOf(int32_t item) {
  switch (item) {
    case ScrollLeft_TreeDefs: return Left_TreeDefs;
    case ScrollRight_TreeDefs: return Right_TreeDefs;
    case ScrollHome_TreeDefs: return Home_TreeDefs;
    case ScrollPageUp_TreeDefs: return PageUp_TreeDefs;
    case ScrollUp_TreeDefs: return Up_TreeDefs;
    case ScrollDown_TreeDefs: return Down_TreeDefs;
    case ScrollPageDown_TreeDefs: return PageDown_TreeDefs;
    case ScrollEnd_TreeDefs: return End_TreeDefs;
    default: return 0;
  }
}

// The neighbour of record on its level in tree order, forward or back.
void* Neighbour(void* record, bool forward) {
  // The record's own sister comes first. Without one, the parent's neighbour on the parent's level
  // is searched, recursively, skipping parents without entries, and its first child (forward) or
  // last child (back) is taken. For example, the last sweep of a series goes forward to the first
  // sweep of the next series that has sweeps. A record without a parent and without a sister gives
  // null.
  if (!record) return nullptr;
  if (void* sister = forward ? NextSister_Tree(record) : LastSister_Tree(record)) return sister;
  for (void* p = Neighbour(GetParent_Tree(record), forward); p; p = Neighbour(p, forward)) {
    const int32_t n = Entries_Tree(p);
    if (n > 0) return Get_Tree(p, forward ? 1 : n);
  }
  return nullptr;
}

// Shift is tested first, so Shift with Control marks all children; without either modifier nothing
// changes.
void ApplyMarks(void* record, uint8_t modifiers) {
  if (!record) return;
  if (modifiers & Shift_Modifier) MarkAllChildren_TreeTools(T(), record, false);
  else if (modifiers & Control_Modifier) UnmarkAllChildren_TreeTools(T(), record, false);
}

// ---- the item procedures ----------------------------------------------------------------------

void OutlineClicked() {
  // During a macro, only a Redraw command is run, whatever the key. Otherwise kind 48 is taken as
  // a click and 49 as a double click, and any other kind does nothing.
  uint8_t kind = 0, character = 0, modifiers = 0;
  GetActiveKey_ModDialog(kind, character, modifiers);
  if (State_StimBase.MacroExecuting) {
    InterpretEvent_32(Redraw_TreeDefs, 0);
    return;
  }
  if (kind == 48) InterpretEvent_32(Click_TreeDefs, modifiers);
  else if (kind == 49) InterpretEvent_32(DoubleClick_TreeDefs, modifiers);
}

void ScrollClicked() {
  uint8_t kind = 0, character = 0, modifiers = 0;
  GetActiveKey_ModDialog(kind, character, modifiers);
  // The item that was hit is the dialog's active item; its modifiers decide the marking while
  // scrolling.
  ScrollButton_TreeDialog(GetActiveItem_ModDialog(&D()), modifiers);
}

void ShowItDone() { ShowTarget_TreeProcs(); }
// The mark, unmark, show-children and hide-children buttons need an open file and a target. Each
// one resets the selection afterwards so that the outline shows the change.
void MarkItDone() {
  if (!FileOpen() || !T().Target) return;
  MarkAllChildren_TreeTools(T(), T().Target, true);
  ResetSelection_TreeDialog();
}
void UnmarkItDone() {
  if (!FileOpen() || !T().Target) return;
  UnmarkAllChildren_TreeTools(T(), T().Target, true);
  ResetSelection_TreeDialog();
}
void ShowChildrenDone() {
  if (!FileOpen() || !T().Target) return;
  ShowChildren_TreeTools(T(), true);
  ResetSelection_TreeDialog();
}
void HideChildrenDone() {
  if (!FileOpen() || !T().Target) return;
  HideChildren_TreeTools(T(), true);
  ResetSelection_TreeDialog();
}
void MarkByNameDone() { MarkByName_TreeProcs(); }
void TextDone() { TreeText_TreeProcs(); }
void LabelDone() { TreeLabel_TreeProcs(Label_TreeDefs); }
void LowShowDone() { LevelChanged_TreeDialog(LowShow_TreeDefs); }
void HighShowDone() { LevelChanged_TreeDialog(HighShow_TreeDefs); }
void TracingDone() { LevelChanged_TreeDialog(Tracing_TreeDefs); }
void ApplyDone() { ApplyVisible_TreeDialog(); }
// The window-switch setting for this window is stored under the key 'R', the same key that
// Initialize_ModDialog gets for this window.
void SwitchDone() { ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[uint8_t('R')]); }

// ---- placing -------------------------------------------------------------------------------------

void SetRect(int32_t i, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Undefined items are skipped; the coordinates are narrowed to 16 bits.
  if (!Defined(i)) return;
  DialogRect& r = It(i).rect;
  r.left = int16_t(left);
  r.top = int16_t(top);
  r.right = int16_t(right);
  r.bottom = int16_t(bottom);
}

// m is the top band for the two button rows (36 pixels scaled), and the window height is at least
// m + 85. With a factor of 1 and a 400 x 300 window: the outline spans 0,36 to 385,285. Home,
// PageUp and Up sit at the top of the right column (36..80), and Down, PageDown and End at its
// bottom (241..285). Left and Right sit under the outline (x 356..385), and the resize box fills
// 385..400 by 286..300.
void PlaceItems() {
  if (!D().items || !D().items[0]) return;
  const DialogRect& frame = It(0).rect;
  const int32_t m = int32_t(std::lround(36 * ScreenFactor_MacEnv));
  // Before the window exists its size is the stored one.
  const bool known = frame.right > frame.left && frame.bottom > frame.top;
  const int32_t w = known ? frame.right - frame.left : int32_t(std::lround(Settings_Setup.TreeWidth * ScreenFactor_MacEnv));
  const int32_t h = std::max<int32_t>(
      known ? frame.bottom - frame.top : int32_t(std::lround(Settings_Setup.TreeHeight * ScreenFactor_MacEnv)), m + 85);
  SetRect(TreeSelect_TreeDefs, 0, m, std::max(w - 15, 1), h - 15);
  SetRect(ScrollLeft_TreeDefs, w - 44, h - 15, w - 30, h);
  SetRect(ScrollRight_TreeDefs, w - 29, h - 15, w - 15, h);
  SetRect(ScrollHome_TreeDefs, w - 15, m, w, m + 14);
  SetRect(ScrollPageUp_TreeDefs, w - 15, m + 15, w, m + 29);
  SetRect(ScrollUp_TreeDefs, w - 15, m + 30, w, m + 44);
  SetRect(ScrollDown_TreeDefs, w - 15, h - 59, w, h - 45);
  SetRect(ScrollPageDown_TreeDefs, w - 15, h - 44, w, h - 30);
  SetRect(ScrollEnd_TreeDefs, w - 15, h - 29, w, h - 15);
  SetRect(ResizeRectDown_TreeDefs, w - 15, h - 14, w, h);
}

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height, bool centred) {
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), true, StrIn::C(text), left, bottom, width, height, 3,
                            11, Settings_Setup.DialogFontSize, 0, centred ? Centre_Alignment : Left_Alignment,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void FillDialog() {
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  // The record holds Items_TreeDefs items and is placed from the stored Tree settings, with its
  // bottom edge at TreeTop + TreeHeight.
  setupFailed = !InitializeRecord_ModDialogUt(D(), ItemVector_TreeDialog, Items_TreeDefs, true, true, "Replay",
                                              "Replay", p.DialogFont, p.DialogFontSize, Items_TreeDefs, p.TreeLeft,
                                              p.TreeTop + p.TreeHeight, p.TreeWidth, p.TreeHeight, 900);
  if (setupFailed) return;
  // The outline's rectangle here is only a placeholder; PlaceItems gives it its real place from
  // the window size.
  Define(TreeSelect_TreeDefs, GWindow_ItemKind, "TreeSelect", "", 0, 100, 100, 60, false);
  Define(ShowIt_TreeDefs, Button_ItemKind, "ShowIt", "Show", 2, 33, 52, 14, true);
  Define(MarkIt_TreeDefs, Button_ItemKind, "MarkIt", "Mark", 57, 33, 44, 14, true);
  Define(UnmarkIt_TreeDefs, Button_ItemKind, "UnmarkIt", "Unmark", 104, 33, 48, 14, true);
  Define(ShowChildren_TreeDefs, Button_ItemKind, "ShowChildren", "", 156, 32, 13, 12, true);
  Define(HideChildren_TreeDefs, Button_ItemKind, "HideChildren", "", 175, 32, 13, 12, true);
  Define(NameString_TreeDefs, EditText_ItemKind, "NameString", "", 238, 32, 120, 12, false);
  Define(MarkByName_TreeDefs, Button_ItemKind, "MarkByName", "Mark All", 193, 33, 44, 14, true);
  Define(Text_TreeDefs, Button_ItemKind, "Text", "Text", 2, 16, 52, 14, true);
  Define(Label_TreeDefs, Button_ItemKind, "Label", "Label", 57, 16, 44, 14, true);
  Define(LowShow_TreeDefs, List_ItemKind, "LowShow", "", 140, 15, 44, 12, false);
  Define(HighShow_TreeDefs, List_ItemKind, "HighShow", "", 208, 15, 44, 12, false);
  Define(Tracing_TreeDefs, List_ItemKind, "Tracing", "", 302, 15, 44, 12, false);
  Define(Visible_TreeDefs, List_ItemKind, "Visible", "", 396, 15, 44, 12, false);
  Define(ApplyVisible_TreeDefs, Button_ItemKind, "ApplyVisible", "apply", 441, 16, 36, 14, true);
  Define(Rate_TreeDefs, Drag_ItemKind, "Rate", "", 428, 32, 44, 12, false);
  Define(LowShowH_TreeDefs, Text_ItemKind, "LowShowH", "show", 106, 17, 33, 15, true);
  Define(HighShowH_TreeDefs, Text_ItemKind, "HighShowH", "to", 186, 17, 22, 15, true);
  Define(TracingH_TreeDefs, Text_ItemKind, "TracingH", "tracing", 256, 17, 46, 15, true);
  Define(VisibleH_TreeDefs, Text_ItemKind, "VisibleH", "visible", 350, 17, 46, 15, true);
  Define(RateH_TreeDefs, Text_ItemKind, "RateH", "repeat rate", 362, 34, 66, 15, true);
  const char* const scrolls[] = {"ScrollLeft", "ScrollRight", "ScrollHome",     "ScrollPageUp",
                                 "ScrollUp",   "ScrollDown",  "ScrollPageDown", "ScrollEnd"};
  for (int32_t i = ScrollLeft_TreeDefs; i <= ScrollEnd_TreeDefs; ++i)
    Define(i, Button_ItemKind, scrolls[i - ScrollLeft_TreeDefs], "", 0, 14, 14, 14, false);
  Define(ResizeRectDown_TreeDefs, User_ItemKind, "ResizeRectDown", "", 0, 14, 14, 14, false);
  // The list starts far left, outside the window; Broadcast messages 5 and 6 shift it by
  // kSwitchShift into the first row and back out again.
  Define(WindowSwitch_TreeDefs, List_ItemKind, "WindowSwitch", "", -600, 15, 130, 12, false);
  PlaceItems();
}

void BuildLists() {
  if (setupFailed) return;
  // All four lists get the five names in level order, so the index of an entry is the level it
  // names.
  for (int32_t i : {LowShow_TreeDefs, HighShow_TreeDefs, Tracing_TreeDefs, Visible_TreeDefs}) {
    CreateMenuList_ModDialogUt(D(), i, "");
    for (const char* name : LevelNames_TreeDefs) AddListItem_ModDialogUt(D(), i, StrIn::C(name));
  }
  EnableItemInList_ModDialogUt(D(), Visible_TreeDefs, 1, false);
  // The scroll buttons start hidden; ShowScrollButtons reveals them once a file is open.
  for (int32_t i = ScrollLeft_TreeDefs; i <= ResizeRectDown_TreeDefs; ++i) It(i).hidden = true;
  CreateMenuList_ModDialogUt(D(), WindowSwitch_TreeDefs, "");
  CreateMenuList_WindowSwitch(D(), WindowSwitch_TreeDefs);
}

// ---- the window's procedures ---------------------------------------------------------------

bool HelpProc(int32_t item) {
  // Only the outline, the Show button and the scroll buttons are guarded. They get true, after an
  // alert, while ControlStatus is 1 or while acquisition runs outside a macro; in every other case
  // the result is false.
  const bool guarded =
      item == TreeSelect_TreeDefs || item == ShowIt_TreeDefs || (item >= ScrollLeft_TreeDefs && item <= ScrollEnd_TreeDefs);
  if (!guarded) return false;
  if (State_StimBase.ControlStatus == 1) {
    WriteAlertLine_Hooks("## Cannot start a new process while waiting... ## ");
    return true;
  }
  if (State_StimBase.Acquiring && !State_StimBase.MacroExecuting) {
    WriteAlertLine_Hooks("## Cannot select while acquiring... ## ");
    return true;
  }
  return false;
}

void ResizeProc(int32_t item) {
  // A packed window ignores resizes. Item 0 is the window itself: its frame is read back, the
  // items are placed again, the outline's item window is recreated and the new size is stored.
  if (D().packed) return;
  if (item == 0) {
    UpdateWindowPosition_ModDialogUt(D());
    PlaceItems();
    CreateItemWindow_ModDialogUt(D(), TreeSelect_TreeDefs);
    const DialogRect& r = It(0).rect;
    Settings_Setup.TreeWidth = int16_t(r.right - r.left);
    Settings_Setup.TreeHeight = int16_t(r.bottom - r.top);
  }
  // With an existing view, setting Reinit makes the next update rebuild the outline for its new
  // size.
  if ((item == 0 || item == TreeSelect_TreeDefs) && T().TreeView) {
    Reinit() = true;
    if (D().showing) Update_ModDialog(&D());
  }
}

void Activate() {
  // While this window is active, copying goes to ToClipboard_TreeProcs.
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_TreeProcs, false, nullptr);
  ShowScrollButtons();
}

// Every key event first gives one queued scroll press its turn.
void KeyBefore(uint8_t&, uint8_t&, uint8_t&) { ServeQueue_TreeDialog(); }

// Pending makes the rebuild draw the selection again from its anchor.
void UpdateProc() {
  Pending() = true;
  Rebuild(false);
}

// Closing only hides the window, and TreeShow is stored as false so that the window stays hidden
// when the settings are used again.
bool CloseQuery(int32_t) {
  Hide_ModDialog(&D());
  Settings_Setup.TreeShow = false;
  return true;
}

// Messages: 1 redraws the window; 2 re-colours it and gives the two icon buttons ButtonRGB; 3 sets
// the dialog font on every item but the outline and asks for a rebuild; 5 and 6 move the switch
// list in or out. Any other message is ignored, and the result is always true.
bool Broadcast(int32_t message) {
  if (!Open()) return true;
  switch (message) {
    case 1: Update_ModDialog(&D()); break;
    case 2:
      SetColors_DialogUt(D(), nullptr);
      for (int32_t i : {ShowChildren_TreeDefs, HideChildren_TreeDefs})
        if (Defined(i)) It(i).backColour = Settings_Setup.ButtonRGB;
      Update_ModDialog(&D());
      break;
    case 3:
      for (int32_t i = 1; i <= Items_TreeDefs; ++i) {
        if (!Defined(i) || i == TreeSelect_TreeDefs) continue;
        It(i).font = Settings_Setup.DialogFont;
        It(i).size = Settings_Setup.DialogFontSize;
      }
      Reinit() = true;
      Update_ModDialog(&D());
      break;
    case 5:
      if (Defined(WindowSwitch_TreeDefs)) {
        DialogRect& r = It(WindowSwitch_TreeDefs).rect;
        // The sign of left tells whether the list is already inside, so a repeated message does
        // not shift it twice.
        if (r.left < 0) RepositionItem_ModDialogUt(D(), WindowSwitch_TreeDefs, kSwitchShift, 0);
      }
      Redraw(WindowSwitch_TreeDefs);
      break;
    case 6:
      if (Defined(WindowSwitch_TreeDefs)) {
        DialogRect& r = It(WindowSwitch_TreeDefs).rect;
        if (r.left >= 0) RepositionItem_ModDialogUt(D(), WindowSwitch_TreeDefs, -kSwitchShift, 0);
      }
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

void Bind(int32_t i, void* variable, DialogProc execute) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, nullptr);
}

void FillProcs() {
  ProgramSettings& p = Settings_Setup;
  Bind(TreeSelect_TreeDefs, nullptr, OutlineClicked);
  // Marked executable so that clicks in the outline run OutlineClicked.
  if (Defined(TreeSelect_TreeDefs)) It(TreeSelect_TreeDefs).executable = true;
  Bind(ShowIt_TreeDefs, nullptr, ShowItDone);
  Bind(MarkIt_TreeDefs, nullptr, MarkItDone);
  Bind(UnmarkIt_TreeDefs, nullptr, UnmarkItDone);
  Bind(ShowChildren_TreeDefs, nullptr, ShowChildrenDone);
  Bind(HideChildren_TreeDefs, nullptr, HideChildrenDone);
  if (Defined(ShowChildren_TreeDefs)) {
    It(ShowChildren_TreeDefs).drawProc = ShowIcon_ModDialogIcons;
    It(ShowChildren_TreeDefs).backColour = p.ButtonRGB;
  }
  if (Defined(HideChildren_TreeDefs)) {
    It(HideChildren_TreeDefs).drawProc = HideIcon_ModDialogIcons;
    It(HideChildren_TreeDefs).backColour = p.ButtonRGB;
  }
  if (Defined(NameString_TreeDefs)) FillEdittextField_ModDialogUt(D(), NameString_TreeDefs, LabelToMark_TreeProcs, 31);
  Bind(MarkByName_TreeDefs, nullptr, MarkByNameDone);
  Bind(Text_TreeDefs, nullptr, TextDone);
  Bind(Label_TreeDefs, nullptr, LabelDone);
  // The level lists write straight into the settings bytes. Visible has no procedure of its own;
  // its value takes effect only when "apply" runs ApplyVisible_TreeDialog.
  if (Defined(LowShow_TreeDefs)) FillProcField_ModDialogUt(D(), LowShow_TreeDefs, &p.LowShow, LowShowDone, nullptr);
  if (Defined(HighShow_TreeDefs))
    FillProcField_ModDialogUt(D(), HighShow_TreeDefs, &p.HighShow, HighShowDone, nullptr);
  if (Defined(Tracing_TreeDefs)) FillProcField_ModDialogUt(D(), Tracing_TreeDefs, &p.Tracing, TracingDone, nullptr);
  if (Defined(Visible_TreeDefs)) FillProcField_ModDialogUt(D(), Visible_TreeDefs, &p.ShowLevel, nullptr, nullptr);
  Bind(ApplyVisible_TreeDefs, nullptr, ApplyDone);
  if (Defined(Rate_TreeDefs)) {
    FillDragField_ModDialogUt(D(), Rate_TreeDefs, " s", Fixed_NumberMode, LongReal_ValueType, 5, 3, 0.001, 0.01, 1,
                              1, true, 0);
    FillProcField_ModDialogUt(D(), Rate_TreeDefs, &p.ScrollRate, nullptr, nullptr);
  }
  // The icons follow the item order Left, Right, Home, PageUp, Up, Down, PageDown, End, so the top
  // three buttons of the column point up and the bottom three point down.
  const ItemProc arrows[] = {ArrowLeft_ModDialogIcons, ArrowRight_ModDialogIcons, ArrowUp_ModDialogIcons,
                             ArrowUp_ModDialogIcons,   ArrowUp_ModDialogIcons,    ArrowDown_ModDialogIcons,
                             ArrowDown_ModDialogIcons, ArrowDown_ModDialogIcons};
  for (int32_t i = ScrollLeft_TreeDefs; i <= ScrollEnd_TreeDefs; ++i) {
    Bind(i, nullptr, ScrollClicked);
    if (Defined(i)) It(i).drawProc = arrows[i - ScrollLeft_TreeDefs];
  }
  if (Defined(ResizeRectDown_TreeDefs)) It(ResizeRectDown_TreeDefs).drawProc = SimpleFrame_ModDialogIcons;
  if (Defined(WindowSwitch_TreeDefs))
    FillProcField_ModDialogUt(D(), WindowSwitch_TreeDefs, &p.WindowSwitch[uint8_t('R')], SwitchDone, nullptr);
  SetProcs_ModDialog(&D(), HelpProc, ResizeProc, Activate, nullptr, KeyBefore, nullptr, nullptr, UpdateProc,
                     CloseQuery, Broadcast, nullptr);
}

// Held, and no release waiting to be taken.
bool StillDown() { return StillDown_PEvents(); }

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------------

void InitModule_TreeDialog() {
  InitModule_TreeDefs();
  InitModule_TreeUtil();
  InitModule_ModDialogUt();
  // An open window keeps its record; the scroll queue is always emptied.
  if (!D().open) ClearRecord_ModDialogUt(D());
  EventStackIndex_5 = 0;
  for (int32_t& e : EventStack_3) e = 0;
}

bool Initialize_TreeDialog() {
  // Calling this again while the window is open does nothing and succeeds.
  if (Open()) return true;
  // The data trees are created on first use; if that fails, the window is not built.
  if (!T().PulsedTree && !CreateTrees_TreeTools(T())) return false;
  ProgramSettings& p = Settings_Setup;
  // Room for the buttons and one row of the tree; the default size leaves
  // the first analysis graph its place below the window.
  p.TreeWidth = std::max<int16_t>(p.TreeWidth, 124);
  p.TreeHeight = std::max<int16_t>(p.TreeHeight, 80);
  // A rate of zero or less becomes 0.1 s between scroll repeats; a ShowLevel of 0 or above 4
  // becomes 4.
  if (p.ScrollRate <= 0) p.ScrollRate = 0.1;
  if (p.ShowLevel == 0 || p.ShowLevel > 4) p.ShowLevel = 4;
  p.Tracing = Clamp4(p.Tracing);
  // Reinit makes sure the first showing builds the outline.
  Reinit() = true;
  setupFailed = false;
  const bool opened = Initialize_ModDialog(&D(), 8, FillDialog, BuildLists, false, true, false, p.TreeShow, false,
                                           "R");
  if (setupFailed || !opened || !Open()) return false;
  FillProcs();
  UpdateWindowPosition_ModDialogUt(D());
  PlaceItems();
  CreateItemWindow_ModDialogUt(D(), TreeSelect_TreeDefs);
  CheckAllValues_ModDialogUt(D());
  if (D().showing) Update_ModDialog(&D());
  StoreAndAlert_ModDialog(&D(), "Replay");
  // A hidden window does not build its outline yet; Reinit stays true, so the first Rebuild after
  // it is shown builds the outline.
  if (!D().showing) return true;
  Reinit() = false;
  return BuildView();
}

void Shutdown_TreeDialog() {
  Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  Shutdown_TreeUtil();
  // Clearing the view pointer makes a later Rebuild build a new view and makes
  // ProcessTreeSelection_23 walk the tree directly.
  T().TreeView = nullptr;
  EventStackIndex_5 = 0;
}

// ---- entry points ------------------------------------------------------------------------------------

void ShowWindow_TreeDialog() {
  // Without an open file the window is not shown. Pending with a cleared area redraws the outline
  // from the anchor.
  if (!Open() || !FileOpen()) return;
  Settings_Setup.TreeShow = true;
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  Pending() = true;
  Rebuild(true);
}

void BringToFront_TreeDialog() {
  if (!Open()) return;
  BringToFront_ModDialog(&D());
  if (!D().showing) ShowWindow_TreeDialog();
}

void ScaleDialogPos_TreeDialog(bool fromWindow) {
  ProgramSettings& p = Settings_Setup;
  // A null record is passed while the window is not open, so only the stored position and size
  // take part.
  ScaleDialogPos_SetupProcs(Open() ? &D() : nullptr, fromWindow, p.TreeLeft, p.TreeTop, p.TreeWidth, p.TreeHeight,
                            p.TreeShow);
}

void FileOpenedOrMerged_TreeDialog() { ShowScrollButtons(); }

void FileClosed_TreeDialog() {
  ShowScrollButtons();
  TreeView* view = View();
  // The view is closed and forgotten; the next Rebuild builds a fresh one, and until then commands
  // walk the tree itself.
  Close_TreeUtil(view);
  T().TreeView = nullptr;
}

void ResetSelection_TreeDialog() {
  TreeView* view = View();
  // Does nothing without a view, an anchor or a showing window.
  if (!view || !Open() || !D().showing) return;
  const PortKept kept;
  void* top = T().SelectionAnchor;
  void* selected = T().Target;
  if (!top) return;
  // InitSelect_TreeUtil may change both the top entry and the selection; the changed values are
  // stored back and the window is marked for an update.
  InitSelect_TreeUtil(view, top, selected);
  T().SelectionAnchor = top;
  T().Target = selected;
  D().needsUpdate = true;
}

void ResetTreeWindow_TreeDialog() {
  Pending() = true;
  Rebuild(true);
}

namespace {
// Right or Left commands until the target is on level.
void BringToLevel(int32_t level) {
  // At most five Right or Left steps are taken; the loop stops on the level, on a missing target,
  // or when a step fails. A series (level 2) brought to level 4 takes two Right steps.
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t now = Level(T().Target);
    if (now == level || now < 0) return;
    if (!ProcessTreeSelection_23(now < level ? Right_TreeDefs : Left_TreeDefs, 0)) return;
  }
}
// The record of record's line on level (itself or an ancestor).
void* OnLevel(void* record, int32_t level) {
  while (record && Level(record) > level) record = GetParent_Tree(record);
  return record;
}
// The selection put on target where the browser's steps did not reach it
// (a replay walks the traces of a sweep backwards, and a hidden outline has
// no steps): the outline is drawn again with the target selected, from its
// first entry when the target lies on its page, else from the target.
void Follow(void* target) {
  T().Target = target;
  TreeView* view = View();
  if (view && Open() && D().showing) {
    void* top = T().SelectionAnchor;
    void* selected = target;
    // The page first keeps its anchor; if that fails, or the selection lands elsewhere, the page
    // is anchored at the target itself.
    if (!top || !InitSelect_TreeUtil(view, top, selected) || selected != target) {
      top = target;
      selected = target;
      InitSelect_TreeUtil(view, top, selected);
    }
    T().SelectionAnchor = top;
  }
  T().Target = target;
  Relatives(target);
}
}  // namespace

void NewSelection_TreeDialog(void* target, bool redraw) {
  if (!target) return;
  const int32_t level = GetLevel_Tree(target);
  // Without a redraw, the current target is first stepped to the new target's level, and only then
  // is the selection replaced. With a redraw, the steps run after the rebuild.
  if (!redraw) BringToLevel(level);
  T().SelectionAnchor = target;
  T().Target = target;
  Pending() = true;
  Rebuild(redraw);
  if (redraw) BringToLevel(level);
}

void MoveRight_TreeDialog(int32_t level) {
  // One Right step per level from the given level (a negative level counts as 0) up to Tracing -
  // 1, stopping at the first failing step. Level 1 with Tracing 4 takes three steps.
  for (int32_t l = std::max(level, 0); l < Settings_Setup.Tracing; ++l)
    if (!ProcessTreeSelection_23(Right_TreeDefs, 0)) break;
  Relatives(T().Target);
}

void MoveLeft_TreeDialog(int32_t level) {
  for (int32_t l = std::max(level, 0); l < Settings_Setup.Tracing; ++l)
    if (!ProcessTreeSelection_23(Left_TreeDefs, 0)) break;
  Relatives(T().Target);
}

void MoveSelection_TreeDialog(void* parent, void* target, int32_t level, bool follow) {
  // Only levels 1..4 are handled; the current record on that level is compared with the new
  // target.
  if (!target || level < 1 || level > 4) return;
  const TreeSelection& s = T().Selection;
  void* current = level == 1   ? static_cast<void*>(s.Group)
                  : level == 2 ? static_cast<void*>(s.Series)
                  : level == 3 ? static_cast<void*>(s.Sweep)
                               : static_cast<void*>(s.Trace);
  const bool changed = current != target;
  // The outline follows only when follow is asked for, the target differs, the selection sits on
  // that level and Tracing reaches that level.
  if (follow && changed && level == s.Level && Settings_Setup.Tracing >= level) {
    // When the parent's children are shown, one Down step reaches the next record. Otherwise a
    // Left step goes to the parent, and a further Left step is taken for each collapsed ancestor,
    // until an ancestor with shown children is reached.
    if (parent && GetShowChildren_Tree(parent)) {
      ProcessTreeSelection_23(Down_TreeDefs, 0);
    } else {
      ProcessTreeSelection_23(Left_TreeDefs, 0);
      for (void* up = parent ? GetParent_Tree(parent) : nullptr; up && !GetShowChildren_Tree(up);
           up = GetParent_Tree(up))
        if (!ProcessTreeSelection_23(Left_TreeDefs, 0)) break;
    }
    // If the steps did not land on the target's line, Follow selects the target directly.
    if (OnLevel(T().Target, level) != target) Follow(target);
  }
  // Afterwards the selection descends again to the tracing level.
  MoveRight_TreeDialog(Level(T().Target));
}

void FillSelection_TreeDialog(void* target) { Relatives(target); }

// ---- commands ----------------------------------------------------------------------------------------

bool ProcessTreeSelection_23(int32_t command, uint8_t modifiers) {
  TreeView* view = View();
  if (!view) {
    // Without an outline (hidden window) the commands move the selection
    // through the tree itself, so that replays can follow their targets.
    if (command == 0 || !FileOpen()) return true;
    if (!T().PulsedRoot || Entries_Tree(T().PulsedRoot) == 0) return false;
    void* t = T().Target;
    if (!t) return false;
    void* next = nullptr;
    switch (command) {
      case Up_TreeDefs: next = Neighbour(t, false); break;
      case Down_TreeDefs: next = Neighbour(t, true); break;
      case Left_TreeDefs: next = GetParent_Tree(t); break;
      case Right_TreeDefs: next = Entries_Tree(t) > 0 && Level(t) < 4 ? Get_Tree(t, 1) : nullptr; break;
      default: break;
    }
    if (!next) return false;
    T().Target = next;
    Relatives(next);
    return true;
  }
  // A pending selection reset is served before the command, so the browser starts from the anchor.
  if (Pending()) {
    Pending() = false;
    if (FileOpen()) ResetSelection_TreeDialog();
  }
  // With a view, an empty tree fails even for command 0; only after this check do command 0 and a
  // closed file count as success.
  if (!T().PulsedRoot || Entries_Tree(T().PulsedRoot) == 0) return false;
  if (command == 0 || !FileOpen()) return true;
  const bool shift = (modifiers & Shift_Modifier) != 0, control = (modifiers & Control_Modifier) != 0;
  bool expand = false;
  switch (command) {
    case Up_TreeDefs:
    case Down_TreeDefs:
    case Right_TreeDefs:
    case Home_TreeDefs:
    case End_TreeDefs:
    case PageUp_TreeDefs:
    // The navigation commands may expand collapsed entries; Click and Left expand only with Shift
    // and Control held together.
    case PageDown_TreeDefs: expand = true; break;
    case Click_TreeDefs:
    case Left_TreeDefs: expand = shift && control; break;
    default: break;
  }
  void* top = T().SelectionAnchor;
  void* selected = T().Target;
  const int32_t before = Level(selected);
  // The browser may change both the top entry and the selection; both are written back to the
  // shared state before the result is checked.
  const bool handled = Process_TreeUtil(view, top, selected, command, expand, shift, control);
  T().SelectionAnchor = top;
  T().Target = selected;
  D().needsUpdate = true;
  if (!selected) {
    WriteAlertLine_Hooks("error in Tree selection");
    return false;
  }
  Relatives(selected);
  if (T().Selection.Level >= 5) {
    WriteAlertLine_Hooks("Strange Level in Pulsed Tree encountered");
    return false;
  }
  // A Right or Left that could not move is a failure of the step (the
  // callers stop their descents there).
  if ((command == Right_TreeDefs || command == Left_TreeDefs) && !handled && Level(selected) == before) return false;
  return true;
}

bool InterpretEvent_32(int32_t command, uint8_t modifiers) {
  // Command 0 is accepted without doing anything; during a replay or an acquisition every other
  // command is refused with an alert.
  if (command == 0) return true;
  if (Replaying_TreeProcs) {
    WriteAlertLine_Hooks("Cannot replay while replaying... ");
    return false;
  }
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot replay while acquiring... ");
    return false;
  }
  if (!ProcessTreeSelection_23(command, modifiers)) return false;
  // A replay runs on a double click, or when AutoShow is on and the selection has reached the
  // tracing level.
  const bool replay = command == DoubleClick_TreeDefs ||
                      (Settings_Setup.AutoShow && T().Selection.Level >= Settings_Setup.Tracing);
  // DoubleClick, Down, Right and Redraw replay with true and then update the statistics. Up
  // replays with false and skips that update. Every other case, Click and Left included, only
  // updates the statistics.
  if (replay && (command == DoubleClick_TreeDefs || command == Down_TreeDefs || command == Right_TreeDefs ||
                 command == Redraw_TreeDefs)) {
    if (!ShowAndAnalyze_TreeProcs(true, true)) return false;
    UpdateDependents_TreeDialog();
  } else if (replay && command == Up_TreeDefs) {
    if (!ShowAndAnalyze_TreeProcs(true, false)) return false;
  } else {
    UpdateDependents_TreeDialog();
  }
  // For a click, Option sets marks through SetMarkFromLast_TreeTools. Shift with Control leaves
  // the marks alone, because that combination already expanded the entry. Otherwise Shift marks
  // and Control unmarks the target's children.
  if (command == Click_TreeDefs) {
    const bool shift = (modifiers & Shift_Modifier) != 0, control = (modifiers & Control_Modifier) != 0;
    if (modifiers & Option_Modifier) SetMarkFromLast_TreeTools(T(), true, shift, control);
    else if (!(shift && control)) ApplyMarks(T().Target, modifiers);
  }
  return true;
}

void UpdateDependents_TreeDialog() {
  const TreeSelection& s = T().Selection;
  // The records below the selected level are passed as null. From the sweep level down, the sweep
  // count of the series is passed as well.
  switch (s.Level) {
    case 0: UpdateStatistics_OsciDialog(nullptr, nullptr, nullptr, nullptr, 0); break;
    case 1: UpdateStatistics_OsciDialog(s.Group, nullptr, nullptr, nullptr, 0); break;
    case 2: UpdateStatistics_OsciDialog(s.Group, s.Series, nullptr, nullptr, 0); break;
    case 3:
      UpdateStatistics_OsciDialog(s.Group, s.Series, s.Sweep, nullptr, s.Series ? Entries_Tree(s.Series) : 0);
      break;
    default:
      UpdateStatistics_OsciDialog(s.Group, s.Series, s.Sweep, s.Trace, s.Series ? Entries_Tree(s.Series) : 0);
      break;
  }
  UpdateParameters_TreeProcs();
  if (!Open()) return;
  if (Defined(Text_TreeDefs)) {
    DialogItem& text = It(Text_TreeDefs);
    // On the series level the Text button reads "Comment"; it is enabled only up to the series
    // level. Label is disabled only at the root.
    std::snprintf(text.text, sizeof text.text, "%s", s.Level == 2 ? "Comment" : "Text");
    text.enabled = s.Level <= 2;
    Redraw(Text_TreeDefs);
  }
  if (Defined(Label_TreeDefs)) {
    It(Label_TreeDefs).enabled = s.Level != 0;
    Redraw(Label_TreeDefs);
  }
}

void ScrollButton_TreeDialog(int32_t item, uint8_t modifiers) {
  const int32_t command = CommandOf(item);
  if (command == 0) return;
  // During a replay the press is queued instead; once ten presses wait, further presses are
  // dropped.
  if (Replaying_TreeProcs) {
    if (EventStackIndex_5 < kEventStack_TreeDefs) EventStack_3[EventStackIndex_5++] = item;
    return;
  }
  if (!FileOpen() || !View()) return;
  bool saved = false;
  // Async updates stay blocked for the whole press and are restored from saved at the end.
  BlockAsyncUpdates_DialogUt(saved);
  const bool forward = command == Down_TreeDefs || command == PageDown_TreeDefs || command == End_TreeDefs;
  // Only Up, Down, PageUp and PageDown repeat while held; forward tells the repeat check which way
  // to look for more records.
  const bool repeatable = !(command == Left_TreeDefs || command == Right_TreeDefs || command == Home_TreeDefs ||
                            command == End_TreeDefs);
  for (int32_t rounds = 0; rounds < 100000; ++rounds) {
    const bool held = StillDown();
    // Each round notes whether the button is held, sets a deadline ScrollRate seconds ahead, and
    // inverts the button for the duration of the step.
    const double deadline = GetTime_RealTime() + Settings_Setup.ScrollRate;
    if (Open() && Defined(item)) InvertItem_ModDialog(&D(), item);
    InterpretEvent_32(command, modifiers);
    // The record just passed over gets the Shift or Control marks: after a Down step the neighbour
    // before the new target, after an Up step the neighbour after it.
    if (command == Down_TreeDefs) ApplyMarks(Neighbour(T().Target, false), modifiers);
    else if (command == Up_TreeDefs) ApplyMarks(Neighbour(T().Target, true), modifiers);
    bool again = false;
    // While the button stays held, events are polled until the deadline and then another round
    // follows. With a rate of 0.1 s, a held Down steps about ten times a second. The repeat ends
    // on release or when no record lies further in that direction.
    if (repeatable && held) {
      // Bounded: a button reported held for ever ends the repeat.
      for (int32_t polls = 0; StillDown() && polls < 1000000; ++polls) {
        if (!Neighbour(T().Target, forward)) break;
        if (GetTime_RealTime() >= deadline) {
          again = true;
          break;
        }
        Poll_ModDialogLoop();
      }
    }
    if (Open() && Defined(item)) InvertItem_ModDialog(&D(), item);
    if (!again) break;
  }
  Redraw(item);
  RestoreAsyncUpdates_DialogUt(saved);
}

void ServeQueue_TreeDialog() {
  // One press is served per call, the most recent first. Status 1 or 2 makes it wait, and any
  // other non-zero status drops the whole queue.
  if (EventStackIndex_5 <= 0 || Replaying_TreeProcs) return;
  const uint8_t status = State_StimBase.ControlStatus;
  if (status == 1 || status == 2) return;
  if (status != 0) {
    EventStackIndex_5 = 0;
    return;
  }
  const int32_t item = EventStack_3[--EventStackIndex_5];
  ScrollButton_TreeDialog(item, 0);
}

void LevelChanged_TreeDialog(int32_t item) {
  // Changes are ignored while the selection mode is 1.
  if (GetSelectionMode_ModDialog() == 1) return;
  ProgramSettings& p = Settings_Setup;
  p.LowShow = Clamp4(p.LowShow);
  p.HighShow = Clamp4(p.HighShow);
  if (item == LowShow_TreeDefs || item == HighShow_TreeDefs) {
    // Moving one bound past the other drags the other along: LowShow 3 with HighShow 2 makes
    // HighShow 3. Tracing is then clamped into the new range and the outline is rebuilt from its
    // anchor.
    if (item == LowShow_TreeDefs && p.LowShow > p.HighShow) p.HighShow = p.LowShow;
    if (item == HighShow_TreeDefs && p.HighShow < p.LowShow) p.LowShow = p.HighShow;
    Reinit() = true;
    Pending() = true;
    p.Tracing = std::clamp(p.Tracing, p.LowShow, p.HighShow);
    Redraw(LowShow_TreeDefs);
    Redraw(HighShow_TreeDefs);
    Redraw(Tracing_TreeDefs);
    Rebuild(true);
  } else if (item == Tracing_TreeDefs) {
    p.Tracing = std::clamp(p.Tracing, p.LowShow, p.HighShow);
    Redraw(Tracing_TreeDefs);
  }
}

void ApplyVisible_TreeDialog() {
  RootRecord* root = T().PulsedRoot;
  if (!root) return;
  // A ShowLevel of 0 counts as 4. Groups open when the level is above 1, series above 2 and sweeps
  // above 3. With 2, the groups show their series and the series stay closed.
  const uint8_t show = Settings_Setup.ShowLevel == 0 ? 4 : Settings_Setup.ShowLevel;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    SetShowChildren_Tree(group, show > 1);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      SetShowChildren_Tree(series, show > 2);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) SetShowChildren_Tree(Get_Tree(series, w), show > 3);
    }
  }
  UpdateTreeWindow_TreeProcs();
}
