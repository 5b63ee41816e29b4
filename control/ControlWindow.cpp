// The Control window: its 94 items in rows placed by the settings, the
// item and update procedures, the close query that only hides, the
// broadcasts, rebuilding in place, the comment and the running average.
#include <cstdio>
#include <cstring>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/DialogUt.h"
#include "control/IconWindow.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "config/SetupWindows.h"
#include "core/TellTaleFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Sized one above the item count so items are indexed 1..kItems_ControlDialog.
DialogItem* ItemVector_ControlDialog[kItems_ControlDialog + 1];

namespace {

// Every item access in this file goes through the one Control window record.
DialogRecord& D() { return Dialog_ControlDialog; }

// The shown states of the run buttons and the status line, and the values
// of the number fields.
bool stopOn, breakOn, storeOn, nextOn, waitOn, resumeOn, statusOn;
// Value of the Average field; it reaches RunningAverage_ControlDialog only through SetAverage.
int32_t averageValue = 1;
char memoryText[40] = "";
// Set by FillDialog from the tell-tale file and cleared by ClearWindow_ControlDialog;
// UpdateMemory_ControlDialog does nothing while it is false.
bool memoryShown = false;
// FillDialog runs as a callback of Initialize_ModDialog and cannot return a result, so it reports
// through this flag, which Initialize_ControlDialog clears before and reads after.
bool setupFailed = false;

constexpr uint8_t kPlain = 0, kBold = 1;
// The same value is passed for all three colours of every styled item.
constexpr uint16_t kWhite = 0xFFFF;

void Text(int32_t i, ItemKind kind, const char* name, bool macro, const char* text, int32_t x, int32_t y, int32_t w,
          int32_t h) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), x, y, w, h);
}

void Styled(int32_t i, ItemKind kind, const char* name, bool macro, const char* text, int32_t x, int32_t y, int32_t w,
            int32_t h, int16_t inset, int16_t baseline, int16_t size, uint8_t style, uint8_t alignment) {
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), x, y, w, h, inset, baseline, size,
                            style, alignment, false, kWhite, kWhite, kWhite);
}

int32_t FixedCount() {
  const int32_t n = Settings_Setup.FixedProtocols;
  return n < 0 ? 0 : n > 39 ? 39 : n;
}
// Height of the fixed-protocol frame: rows of eight rounded up, times 16, plus 2; 8 buttons give
// 18, 9 give 34.
int32_t FixedFrame(int32_t n) { return ((n + 7) / 8) * 16 + 2; }

// One pool row: title, arrows, six buttons with their number labels and
// the index field. first: item of the first button; index, title, begin,
// pageLeft, pageRight, end: its other items.
void PoolRow(int32_t y, const char* title, const char* prefix, const char* suffix, const char* labelSuffix,
             int32_t first, int32_t index, int32_t titleItem, int32_t begin, int32_t pageLeft, int32_t pageRight,
             int32_t end, const char* beginName, const char* leftName, const char* rightName, const char* endName,
             const char* indexName) {
  Styled(titleItem, Text_ItemKind, title, false, title, 4, y + 2, 616, 18, 3, 13, Settings_Setup.DialogFontSize,
         kBold, Left_Alignment);
  Text(begin, Button_ItemKind, beginName, true, "", 60, y, 15, 14);
  Text(pageLeft, Button_ItemKind, leftName, true, "", 75, y, 15, 14);
  for (int32_t k = 1; k <= 6; ++k) {
    char name[16], label[16], number[4];
    // With prefix "PG" and k = 3 the switch is named "PG3" and its label "PG3H"; number holds only
    // "1".."6".
    std::snprintf(name, sizeof name, "%s%d%s", prefix, int(k), suffix);
    std::snprintf(label, sizeof label, "%s%d%s", prefix, int(k), labelSuffix);
    std::snprintf(number, sizeof number, "%d", int(k));
    // Button k sits at x = 107 + 77 (k - 1), with its right-aligned number label 16 pixels to its
    // left as the next item.
    Text(first + 2 * (k - 1), Switch_ItemKind, name, true, "", 107 + 77 * (k - 1), y, 61, 14);
    Styled(first + 2 * (k - 1) + 1, Text_ItemKind, label, false, number, 91 + 77 * (k - 1), y + 1, 15, 16, 1, 12,
           Settings_Setup.DialogFontSize, kBold, Right_Alignment);
  }
  Styled(index, Drag_ItemKind, indexName, true, "", 555, y, 28, 14, 0, 11, Settings_Setup.DialogFontSize, kPlain,
         Centre_Alignment);
  Text(pageRight, Button_ItemKind, rightName, true, "", 586, y, 15, 14);
  Text(end, Button_ItemKind, endName, true, "", 601, y, 15, 14);
}

void FillDialog() {
  ProgramSettings& s = Settings_Setup;
  const bool noAcq = State_StimBase.NoAcquisition;
  const int32_t n = FixedCount();
  // The layout depends on the settings read here, so changing them needs Recreate_ControlDialog to
  // take effect.
  setupFailed = !InitializeRecord_ModDialogUt(D(), ItemVector_ControlDialog, kItems_ControlDialog, true, true,
                                              "Control Window", "Control", s.DialogFont, s.DialogFontSize,
                                              kItems_ControlDialog, s.CtrlLeft, s.CtrlTop + s.CtrlHeight, s.CtrlWidth,
                                              s.CtrlHeight, 900);
  if (setupFailed) return;
  // The first row: status, clock, timer, the run buttons.
  int32_t y = 19;
  Styled(11, FramedBool_ItemKind, "Status", false, "idle", 4, y, 108, 16, 4, 13, 14, kBold, Centre_Alignment);
  Styled(10, FramedText_ItemKind, "Time", false, "", 116, y, 90, 16, 10, 13, 14, kBold, Centre_Alignment);
  Styled(9, FramedText_ItemKind, "Timer", true, "", 210, y, 104, 16, 26, 13, 14, kBold, CentreInTextX_Alignment);
  Styled(8, Button_ItemKind, "TimerSet", true, "Set", 290, y - 3, 25, 14, 5, 11, 10, kPlain, Left_Alignment);
  y = 18;
  const struct {
    int32_t item;
    const char* name;
  } buttons[] = {{3, "Store"}, {2, "Break"}, {1, "Stop"}, {4, "Next"}, {5, "Wait"}, {6, "Resume"}};
  int32_t x = 318;
  for (const auto& b : buttons) {
    Text(b.item, Switch_ItemKind, b.name, true, b.name, x, y, b.item == 6 ? 48 : 46, 14);
    x += 50;
  }
  Styled(7, Button_ItemKind, "HideAll", true, "\xA5", 620, y, 16, 14, 3, 17, 28, kBold, Left_Alignment);
  // The comment row.
  if (!noAcq) {
    y += 18;
    Text(13, Text_ItemKind, "CommentH", false, "Comment", 4, y, 60, 14);
    Text(12, EditText_ItemKind, "Comment", true, "", 61, y, 414, 14);
    Text(15, Text_ItemKind, "AverageH", false, "Average", 503, y + 1, 52, 16);
    Styled(14, Drag_ItemKind, "Average", false, "", 555, y, 28, 14, 0, 11, s.DialogFontSize, kPlain,
           Centre_Alignment);
    Text(WindowSwitch_ControlDialog, List_ItemKind, "WindowSwitch", true, "", -730, y, 140, 14);
  }
  // The rows of the stimulus and protocol pools.
  if (noAcq || s.HideCtrlPGF) {
    y += 3;
  } else {
    y += 19;
    PoolRow(y, "PGF", "PG", "", "H", 17, 16, 33, 29, 30, 31, 32, "PGFBegin", "PGFPageLeft", "PGFPageRight",
            "PGFEnd", "PGFIndex");
  }
  if (!s.HideCtrlProt) {
    y += 18;
    PoolRow(y, "Protocol", "Pr", "", "H", 35, 34, 51, 47, 48, 49, 50, "ProtBegin", "ProtPageLeft",
            "ProtPageRight", "ProtEnd", "ProtIndex");
  }
  // The fixed protocols, eight to a row, and their Assign button.
  if (n > 0) {
    // g serves both as the title frame's height and as its vertical offset.
    const int32_t g = FixedFrame(n);
    Text(FixedTitle_ControlDialog, Text_ItemKind, "FixedProtTitle", false, "", 6, y + 4 + g, 616, g);
    x = 6;
    y += 20;
    for (int32_t k = 0; k < n; ++k) {
      char name[24];
      std::snprintf(name, sizeof name, "FixedProtocol%d", int(k + 1));
      Text(FixedFirst_ControlDialog + k, Switch_ItemKind, name, true, "", x, y, 72, 14);
      // After every eighth button the next row starts at x = 6; the Assign button takes the slot
      // after the last button.
      if (k % 8 == 7) {
        x = 6;
        y += 16;
      } else {
        x += 77;
      }
    }
    Text(FixedAssign_ControlDialog, Button_ItemKind, "FixedProtAssign", true, "Assign", x, y, 72, 14);
  }
  // The memory line.
  x = 4;
  y += 20;
  memoryShown = Exists_TellTaleFile("ShowMemory.On");
  if (memoryShown) {
    Styled(Memory_ControlDialog, FramedText_ItemKind, "Memory", true, "", x, y, 120, 14, 0, 11, s.DialogFontSize,
           kPlain, Centre_Alignment);
    x += 128;
  }
  // Without acquisition the comment row is absent, so the window-switch list is placed on the
  // memory line instead.
  if (noAcq) Text(WindowSwitch_ControlDialog, List_ItemKind, "WindowSwitch", true, "", -(x + 141), y, 140, 14);
}

// Skipped when the layout failed or left the list item undefined.
void CreateMenuLists() {
  if (setupFailed || D().items == nullptr) return;
  DialogItem* list = ItemVector_ControlDialog[WindowSwitch_ControlDialog];
  if (list == nullptr || !list->defined) return;
  CreateMenuList_ModDialogUt(D(), WindowSwitch_ControlDialog, "");
  CreateMenuList_WindowSwitch(D(), WindowSwitch_ControlDialog);
}

uint8_t Status() { return State_StimBase.ControlStatus; }

// ---- item procedures ----
void SetStop() { SetStatus_ControlDialog(3); }
// The shown switch states are derived from ControlStatus: 3 is Stop, 4 and above Break, 2 Next, 1
// Wait.
void UpdateStop() { stopOn = Status() == 3; }
void DoSetBreak() { SetBreak_ControlDialog(); }
void UpdateBreak() { breakOn = Status() >= 4; }
void DoSetStore() { SetStore_ControlDialog(storeOn); }
void DoUpdateStore() { storeOn = Storing_FileIO(); }
void DoSetNext() { SetNext_ControlDialog(nextOn); }
void UpdateNext() { nextOn = Status() == 2; }
void DoSetWait() { SetWait_ControlDialog(true); }
void UpdateWait() { waitOn = Status() == 1; }
void DoSetResume() { SetWait_ControlDialog(false); }
// Toggles between hiding and restoring all windows.
void HideAll() {
  if (WindowsHidden_IconWindow)
    RestoreAll_IconWindow();
  else
    HideAll_IconWindow();
}
// Refused while acquiring; otherwise the field's value becomes the running average and
// OldRunningAverage_ControlDialog is set to 1.
void SetAverage() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot change Running Average while acquiring !");
    return;
  }
  RunningAverage_ControlDialog = averageValue;
  OldRunningAverage_ControlDialog = 1;
}
void UpdateAverage() { averageValue = RunningAverage_ControlDialog; }
void MemoryInfo() {
  Services_ControlDialog.memoryListing();
  UpdateMemory_ControlDialog();
}
// Uses the same setting element that FillProcs binds as the list's variable.
void SwitchToWindow() { ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[70]); }

// Unlike the pool rows' check there is no range test; callers pass item constants.
bool Defined(int32_t i) {
  DialogItem* it = D().items ? D().items[i] : nullptr;
  return it != nullptr && it->defined;
}

void Bind(int32_t i, void* variable, DialogProc execute, DialogProc update) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

// Each binding skips items the layout left out, so the procedures fit every row arrangement.
void FillProcs() {
  Bind(Stop_ControlDialog, &stopOn, SetStop, UpdateStop);
  Bind(Break_ControlDialog, &breakOn, DoSetBreak, UpdateBreak);
  Bind(Store_ControlDialog, &storeOn, DoSetStore, DoUpdateStore);
  Bind(Next_ControlDialog, &nextOn, DoSetNext, UpdateNext);
  Bind(Wait_ControlDialog, &waitOn, DoSetWait, UpdateWait);
  Bind(Resume_ControlDialog, &resumeOn, DoSetResume, nullptr);
  Bind(HideAll_ControlDialog, nullptr, HideAll, nullptr);
  Bind(TimerSet_ControlDialog, nullptr, ResetTimer_ControlDialog, nullptr);
  Bind(StatusItem_ControlDialog, &statusOn, nullptr, nullptr);
  if (Defined(Comment_ControlDialog)) {
    // The edit field writes straight into NextSeriesComment; its limit is one below the array size
    // to keep room for the NUL.
    FillEdittextField_ModDialogUt(D(), Comment_ControlDialog, State_StimBase.NextSeriesComment,
                                  int32_t(sizeof State_StimBase.NextSeriesComment) - 1);
    FillProcField_ModDialogUt(D(), Comment_ControlDialog, nullptr, SetNewComment_ControlDialog, nullptr);
  }
  Bind(Average_ControlDialog, &averageValue, SetAverage, UpdateAverage);
  BindItems_ControlPool();
  // Begin and page-left arrows of both rows (29, 30, 47, 48) draw as left arrows; 31, 32, 49, 50
  // as right arrows.
  for (int32_t i : {29, 30, 47, 48})
    if (Defined(i)) D().items[i]->drawProc = LeftArrow_DialogUt;
  for (int32_t i : {31, 32, 49, 50})
    if (Defined(i)) D().items[i]->drawProc = RightArrow_DialogUt;
  if (Defined(Memory_ControlDialog)) {
    Bind(Memory_ControlDialog, nullptr, MemoryInfo, nullptr);
    D().items[Memory_ControlDialog]->executable = true;
  }
  Bind(WindowSwitch_ControlDialog, &Settings_Setup.WindowSwitch[70], SwitchToWindow, nullptr);
  if (Defined(WindowSwitch_ControlDialog)) D().items[WindowSwitch_ControlDialog]->immediate = true;
  if (Defined(Break_ControlDialog)) D().items[Break_ControlDialog]->noTracking = true;
  // The three number fields: 32-bit, six places, from 1 up.
  for (int32_t i : {int32_t(Average_ControlDialog), 16, 34})
    if (Defined(i))
      FillDragField_ModDialogUt(D(), i, "", Integer_NumberMode, LongInt_ValueType, 6, 0, 1.0, 1.0, 2147483647.0, 1.0,
                                false, 0);
}

void ShowSwitchList(bool show) {
  if (!Defined(WindowSwitch_ControlDialog)) return;
  MoveHideIcon_DialogUt(*D().items[WindowSwitch_ControlDialog], show);
}

// The window is never closed by its close box, only hidden.
bool HideDialog(int32_t) {
  Hide_ModDialog(&D());
  return true;
}

void CustomColors() {}

// Handles broadcasts 1, 2, 3, 5 and 6 and ignores the rest; 5 and 6 come from
// DoBeforeRecord_ControlDialog. Always reports handled.
bool BroadcastCall(int32_t message) {
  switch (message) {
    case 1:
      Update_ModDialog(&D());
      break;
    case 2:
      if (D().open) {
        SetColors_DialogUt(D(), CustomColors);
        Update_ModDialog(&D());
      }
      break;
    case 3:
      SetFont_DialogUt(D(), nullptr);
      Update_ModDialog(&D());
      break;
    case 5:
      ShowSwitchList(true);
      if (D().open) UpdateItem_ModDialog(&D(), WindowSwitch_ControlDialog);
      break;
    case 6:
      ShowSwitchList(false);
      if (D().open) Update_ModDialog(&D());
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// A starting recording shows the window-switch list; otherwise it is hidden again, except in
// ConfigMode_ModDialogTools 1, where Initialize_ControlDialog keeps it shown.
void DoBeforeRecord_ControlDialog() {
  if (RecordingActive_ModDialog)
    DoBroadcast_ModDialog(5);
  else if (ConfigMode_ModDialogTools != 1)
    DoBroadcast_ModDialog(6);
}

bool Initialize_ControlDialog() {
  ProgramSettings& s = Settings_Setup;
  const int32_t n = FixedCount();
  // A height of 0 means "compute": base 78 (45 when ProgramKind_StimBase is 1, 62 with the
  // sequence row hidden), minus 18 without the protocol row, plus the fixed frame; base 78 with 10
  // fixed buttons gives 78 + 36 = 114.
  if (s.CtrlHeight == 0) {
    int32_t h = 78;
    if (ProgramKind_StimBase == 1)
      h = 45;
    else if (s.HideCtrlPGF)
      h = 62;
    if (s.HideCtrlProt) h -= 18;
    if (n > 0) h += ((n + 7) / 8) * 16 + 4;
    s.CtrlHeight = int16_t(h);
  }
  // Cleared before Initialize_ModDialog because FillDialog sets it from inside that call.
  setupFailed = false;
  const bool opened = Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, s.CtrlShow,
                                           false, "N");
  if (setupFailed) {
    OK_Alert("Cannot setup Control Dialog");
    return false;
  }
  if (!opened || !D().open) {
    OK_Alert("Cannot initialize Control Dialog");
    return false;
  }
  SetProcs_ModDialog(&D(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideDialog,
                     BroadcastCall, nullptr);
  // Every dialog hears when a macro recording starts or stops.
  SetBeforeRecordProc_MacrosTools(DoBeforeRecord_ControlDialog);
  SetMaxZoom_ModDialogUt(D(), s.CtrlLeft, s.CtrlTop, 620, 100, true, false);
  FillProcs();
  SetColors_DialogUt(D(), CustomColors);
  if (ConfigMode_ModDialogTools == 1) ShowSwitchList(true);
  CheckAllValues_ModDialogUt(D());
  // The rows are filled without drawing; the single Update_ModDialog below draws everything at
  // once.
  Status_ControlDialog = 11;
  DoUpdateStatus_ControlDialog(false);
  SetPGFPoolItems(false);
  UpdateProtocolPool_ControlDialog(false);
  Update_ModDialog(&D());
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(&D(), "Control");
  return true;
}

// Rebuilds the window in place: the position is saved, the height reset to 0 to be recomputed,
// each item's command key kept by item number and applied again to items that exist in the new
// layout.
void Recreate_ControlDialog() {
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  ProgramSettings& s = Settings_Setup;
  ScaleDialogPos_SetupProcs(&D(), true, s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, s.CtrlShow);
  s.CtrlHeight = 0;
  const bool wasActive = D().open && D().active;
  struct Key {
    KeyKind kind;
    uint8_t character, modifiers;
    bool any, frontOnly;
  } keys[kItems_ControlDialog + 1] = {};
  for (int32_t i = 1; i <= kItems_ControlDialog && i <= D().itemCount; ++i)
    if (DialogItem* it = D().items ? D().items[i] : nullptr)
      keys[i] = Key{it->keyKind, it->keyChar, it->keyModifiers, it->anyModifier, it->keyFrontOnly};
  Shutdown_ControlDialog();
  if (Initialize_ControlDialog()) {
    for (int32_t i = 1; i <= kItems_ControlDialog && i <= D().itemCount; ++i)
      if (keys[i].kind != 0 && Defined(i))
        SetCommandKey_ModDialogUt(D(), i, keys[i].kind, keys[i].character, keys[i].modifiers, keys[i].any,
                                  keys[i].frontOnly);
    if (wasActive) BringToFront_ModDialog(&D());
  } else {
    OK_Alert("ControlDialog failed to recreate.");
  }
  // Asynchronous updates are restored whether or not the rebuild succeeded.
  RestoreAsyncUpdates_DialogUt(saved);
}

void Shutdown_ControlDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  // The buttons of a window opened again start off: a Store left on here
  // would be switched off by the next click on it, and the series that
  // followed would not be stored.
  stopOn = breakOn = storeOn = nextOn = waitOn = resumeOn = statusOn = false;
}

void UpdateComment_ControlDialog() {
  if (D().open && Defined(Comment_ControlDialog)) UpdateItem_ModDialog(&D(), Comment_ControlDialog);
}

// Copies the next comment into the series being acquired; nothing happens without one. With
// ClearComment set, the field is emptied for the next series.
void SetNewComment_ControlDialog() {
  SeriesRecord* series = State_StimBase.AqSeries;
  if (series == nullptr) return;
  Assign_Strings(series->SeriesComment, State_StimBase.NextSeriesComment);
  Services_ControlDialog.updateParameters();
  if (Settings_Setup.ClearComment) {
    State_StimBase.NextSeriesComment[0] = 0;
    UpdateComment_ControlDialog();
  }
}

// Shows total and free memory in engineering notation of up to 6 characters each, as "<total>B
// -<free>B".
void UpdateMemory_ControlDialog() {
  if (!memoryShown || !D().open || !Defined(Memory_ControlDialog)) return;
  int64_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  char a[16] = "", b[16] = "";
  Engineering_Decode(double(total), a, 6);
  Engineering_Decode(double(free), b, 6);
  std::snprintf(memoryText, sizeof memoryText, "%sB -%sB", a, b);
  Assign_Strings(D().items[Memory_ControlDialog]->text, StrIn::C(memoryText));
  UpdateItem_ModDialog(&D(), Memory_ControlDialog);
}

void ClearWindow_ControlDialog() {
  // The record is cleared only when the window is not open; memoryShown is reset either way.
  if (!D().open) ClearRecord_ModDialogUt(D());
  memoryShown = false;
}
