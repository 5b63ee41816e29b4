/*
 * Builds and runs the "Trace Properties" dialog. Fill lays out one row per shown trace and per
 * buffer, FillLists fills their menus, and Bind ties each item to a variable of this file and a Do
 * procedure. UpdateParams copies the settings into those variables, and each Do procedure writes
 * its slot back through the TraceProperty setters. ExecuteQuery marks the window Modified, so
 * Done, close, Escape and the window switch repaint first. Initialize_TraceProperty must run
 * before Show_TraceProperty, and all calls to the layers above go through Services_TraceProperty,
 * whose entries start as no-ops.
 */
#include "tracewin/TracePropertyWindow.h"

#include <cstdio>
#include <string>

#include "core/Strings.h"
#include "datafile/TraceProperty.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "state/Setup.h"
#include "tracewin/TraceList.h"
#include "window/ANSIBase.h"

namespace {

constexpr int16_t kHelvetica = 21;
constexpr int16_t kFontSize = 10;
constexpr int32_t kBuffers = kTraceBuffers_Setup;
// Buffer slots follow the trace slots. RowOfSlot places them directly below the shown trace rows.
constexpr int32_t kBufferSlot = 33;
constexpr int32_t kTraceSlots = 32;

// Columns (left, width) and rows of the window.
constexpr int32_t kFirstRowBottom = 40;
constexpr int32_t kRowPitch = 18;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kHeaderBottom = 21;
// The entries follow the order of the Extend kinds, not the left-to-right order on screen.
constexpr int32_t kExtendLeft[6] = {77, 142, 207, 425, 320, 490};  // Show, Vector, Marker, Center, RefCorr, TBuffer
constexpr int32_t kButtonLeft = 524;

const char* const kExtendNames[6] = {"ExtendShow", "ExtendVector", "ExtendMarker",
                                     "ExtendCenter", "ExtendRefCorr", "ExtendTBuffer"};
const char* const kMarkerEntries[7] = {"No Marker",      "Marker Point", "Marker Plus",  "Marker Star",
                                       "Marker Diamond", "Marker Cross", "Marker Square"};

bool initialized = false;
DialogRecord Dialog;
// One entry more than the item count, so that item numbers can index the array from 1.
DialogItem* Items[ItemCount_TraceProperty + 1];
// Set by ExecuteQuery and cleared by Repaint_TraceProperty, Show_TraceProperty and
// Shutdown_TraceProperty.
bool Modified = false;
// Fixed when Fill runs. RowOfSlot and FillLists use it, while UpdateParams reads the current shown
// count again.
int32_t BuiltShown = 1;  // the trace rows the window was built with

// The items' variables: copies of the settings, refilled by UpdateParams.
bool ShowVar[kLastSlot_TraceProperty + 1];
bool VectorVar[kLastSlot_TraceProperty + 1];
// Sized kTraceSlots + 1 so that slots index the array from 1. Buffers have no entry here.
bool RefCorrVar[kTraceSlots + 1];
bool CenterVar[kTraceSlots + 1];
uint8_t MarkerVar[kLastSlot_TraceProperty + 1];
uint8_t TBufferVar[kTraceSlots + 1];
uint8_t SwitchVar = 0;

// No-op defaults for Services_TraceProperty.
void NoRepaint(bool) {}
void NoProc() {}
void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoApply(DialogRecord&) {}

// Row r (1-based over the placed rows: traces 1..n, then the buffers).
int32_t RowBottom(int32_t row) { return kFirstRowBottom + kRowPitch * (row - 1); }
// The row of a slot, 0 when the slot has no row.
int32_t RowOfSlot(int32_t slot) {
  // With BuiltShown = 3, slot 2 gets row 2, slot 33 gets row 4, the buffer slot after it gets row
  // 5, and slots 4 to 32 get 0.
  if (slot >= 1 && slot <= BuiltShown) return slot;
  if (slot >= kBufferSlot && slot <= kLastSlot_TraceProperty) return BuiltShown + slot - kBufferSlot + 1;
  return 0;
}

// Hidden traces have no defined items, so every pass over the slot columns checks this first.
bool Placed(int32_t i) {
  return Dialog.items && i >= 1 && i <= Dialog.itemCount && Dialog.items[i] && Dialog.items[i]->defined;
}

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  FillItemField_ModDialogUt(Dialog, i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom,
                            width, height, 3, 12, kFontSize, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

std::string Numbered(const char* base, int32_t n) { return std::string(base) + std::to_string(n); }

// Hides an item by mirroring its columns to the left of the window, and
// shows it again.
void MoveHideItem(int32_t i, bool show) {
  if (!Placed(i)) return;
  DialogRect& r = Dialog.items[i]->rect;
  // An item counts as hidden when its right edge is at or left of 0, so the call returns if the
  // item is already in the requested state. Example: left 9 and right 141 become -141 and -9, and
  // a second call restores them.
  if ((r.right <= 0) == !show) return;
  const int16_t left = r.left;
  r.left = static_cast<int16_t>(-r.right);
  r.right = static_cast<int16_t>(-left);
}

void Fill() {
  ClearRecord_ModDialogUt(Dialog);
  BuiltShown = ShownTraces_TraceProperty();
  const int32_t n = BuiltShown;
  // Repaint sits on the row after the last buffer, and Done 22 below it. With n = 3 and 4 buffers,
  // RowBottom(7) = 40 + 18 * 6 = 148, which puts Done at 170.
  const int32_t repaintBottom = RowBottom(n + kBuffers);
  const int32_t doneBottom = repaintBottom + 22;
  if (!InitializeRecord_ModDialogUt(Dialog, Items, ItemCount_TraceProperty, true, false, "Trace Properties",
                                    "TrProperties", kHelvetica, kFontSize, ItemCount_TraceProperty, 40, 60 + doneBottom + 8,
                                    600, doneBottom + 8, 1)) {
    // If the record cannot be set up, no item is defined, and every later Placed check fails.
    return;
  }
  Define(DoneItem_TraceProperty, Button_ItemKind, "Done", "Done", kButtonLeft, doneBottom, 68, 16);
  // Character 13 triggers Done.
  SetCommandKey_ModDialogUt(Dialog, DoneItem_TraceProperty, Character_KeyKind, 13, 0, true, true);
  Define(RepaintItem_TraceProperty, Button_ItemKind, "Repaint", "Repaint", kButtonLeft, repaintBottom, 68, 16);
  for (int32_t k = 0; k < 6; ++k) {
    Define(ExtendShowItem_TraceProperty + k, Button_ItemKind, kExtendNames[k], "Extend", kExtendLeft[k],
           kHeaderBottom, 56, 14);
  }
  Define(CopyToAllItem_TraceProperty, Text_ItemKind, "CopyToAll", "Copy 1. to all", 9, 22, 68, 14);
  for (int32_t slot = 1; slot <= kLastSlot_TraceProperty; ++slot) {
    const int32_t row = RowOfSlot(slot);
    if (row == 0) continue;  // hidden traces get no items
    const int32_t bottom = RowBottom(row);
    Define(ShowItem_TraceProperty + slot - 1, CheckBox_ItemKind, Numbered("Show", slot).c_str(), "Show", 75, bottom,
           64, kRowHeight);
    Define(VectorItem_TraceProperty + slot - 1, CheckBox_ItemKind, Numbered("Vector", slot).c_str(), "Vectors", 140,
           bottom, 64, kRowHeight);
    Define(MarkerItem_TraceProperty + slot - 1, List_ItemKind, Numbered("Marker", slot).c_str(), "", 206, bottom,
           104, kRowHeight);
    char label[40];
    if (slot <= kTraceSlots) {
      Define(RefCorrItem_TraceProperty + slot - 1, CheckBox_ItemKind, Numbered("RefCorr", slot).c_str(),
             "Ref. Series Corr.", 319, bottom, 104, kRowHeight);
      Define(CenterItem_TraceProperty + slot - 1, CheckBox_ItemKind, Numbered("Center", slot).c_str(), "Center", 423,
             bottom, 64, kRowHeight);
      Define(TBufferItem_TraceProperty + slot - 1, List_ItemKind, Numbered("TBuffer", slot).c_str(), "", 489, bottom,
             104, kRowHeight);
      // Index slot-1 with an empty prefix gives the slot's name from SlotName_TraceList.
      TraceMenuIndex_to_Name_DialogUt(slot - 1, "", label);
      Define(LabelItem_TraceProperty + slot - 1, Text_ItemKind, Numbered("Trace", slot).c_str(), label, 9, bottom, 64,
             kRowHeight);
    } else {
      // k is the buffer number, 1 for the first buffer slot.
      const int32_t k = slot - kBufferSlot + 1;
      Define(TBufScaleItem_TraceProperty + k - 1, List_ItemKind, Numbered("TBufScale", k).c_str(), "", 321, bottom,
             120, kRowHeight);
      std::snprintf(label, sizeof label, "Buffer %d", static_cast<int>(k));
      Define(LabelItem_TraceProperty + slot - 1, Text_ItemKind, Numbered("Buffer", k).c_str(), label, 9, bottom, 64,
             kRowHeight);
    }
  }
  // Placed at its working place and mirrored out of sight until a
  // broadcast asks for it.
  Define(WindowSwitchItem_TraceProperty, List_ItemKind, "WindowSwitch", "", 9, doneBottom, 132, kRowHeight);
  MoveHideItem(WindowSwitchItem_TraceProperty, false);
}

// The entries of the lists.
void FillLists() {
  // Marker lists go to every placed row, buffers included. TBuffer lists go only to trace slots:
  // "No TBuffer Corr." followed by one entry per buffer.
  for (int32_t slot = 1; slot <= kLastSlot_TraceProperty; ++slot) {
    const int32_t marker = MarkerItem_TraceProperty + slot - 1;
    if (Placed(marker)) {
      CreateMenuList_ModDialogUt(Dialog, marker, "");
      for (const char* entry : kMarkerEntries) AddListItem_ModDialogUt(Dialog, marker, StrIn::C(entry));
    }
    const int32_t tbuffer = TBufferItem_TraceProperty + slot - 1;
    if (slot <= kTraceSlots && Placed(tbuffer)) {
      CreateMenuList_ModDialogUt(Dialog, tbuffer, "");
      AddListItem_ModDialogUt(Dialog, tbuffer, "No TBuffer Corr.");
      for (int32_t k = 1; k <= kBuffers; ++k) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "TBuffer%d Corr.", static_cast<int>(k));
        AddListItem_ModDialogUt(Dialog, tbuffer, StrIn::C(entry));
      }
    }
  }
  for (int32_t k = 1; k <= kBuffers; ++k) {
    const int32_t i = TBufScaleItem_TraceProperty + k - 1;
    if (!Placed(i)) continue;
    CreateMenuList_ModDialogUt(Dialog, i, "");
    AddListItem_ModDialogUt(Dialog, i, "Use Separate Scaling");
    // Each buffer can borrow the scaling of any trace that was shown when the window was built.
    for (int32_t j = 1; j <= BuiltShown; ++j) {
      char entry[40];
      std::snprintf(entry, sizeof entry, "Use Trace%d Scaling", static_cast<int>(j));
      AddListItem_ModDialogUt(Dialog, i, StrIn::C(entry));
    }
  }
  if (Placed(WindowSwitchItem_TraceProperty)) {
    CreateMenuList_ModDialogUt(Dialog, WindowSwitchItem_TraceProperty, "");
    // The service fills the switch list, so it stays empty until the service is installed.
    Services_TraceProperty.createSwitchList(Dialog, WindowSwitchItem_TraceProperty);
  }
}

// Settings -> items.
void UpdateParams() {
  const ProgramSettings& s = Settings_Setup;
  // Show, vector and marker are read for every slot. Center, RefCorr and TBuffer are read only for
  // the slots shown now, so the variables of the other slots keep their last values.
  const int32_t n = ShownTraces_TraceProperty();
  for (int32_t slot = 1; slot <= kLastSlot_TraceProperty; ++slot) {
    const uint16_t w = s.DrawKind[slot];
    ShowVar[slot] = (w & ShowBit_TraceProperty) != 0;
    VectorVar[slot] = (w & VectorBit_TraceProperty) != 0;
    MarkerVar[slot] = static_cast<uint8_t>(GetMarker_TraceProperty(slot));
    if (slot <= n) {
      CenterVar[slot] = (w & CenterBit_TraceProperty) != 0;
      RefCorrVar[slot] = (w & RefCorrBit_TraceProperty) != 0;
      TBufferVar[slot] = static_cast<uint8_t>(TBufferCorrIndex_TraceProperty(slot));
    }
  }
  // The item values are pushed to the screen only when the dialog is open.
  if (Dialog.open) UpdateValues_ModDialog(&Dialog);
}

// The slot of the executing item within the column starting at first.
int32_t ActiveSlot(int32_t first) { return GetActiveItem_ModDialog(&Dialog) - first + 1; }

void DoShow() {
  const int32_t slot = ActiveSlot(ShowItem_TraceProperty);
  // Each Do procedure checks that the slot lies within its column, then passes the value of the
  // variable bound to that item to the settings module.
  if (slot >= 1 && slot <= kLastSlot_TraceProperty) SetFlag_TraceProperty(slot, ShowBit_TraceProperty, ShowVar[slot]);
}
void DoVector() {
  const int32_t slot = ActiveSlot(VectorItem_TraceProperty);
  if (slot >= 1 && slot <= kLastSlot_TraceProperty) SetFlag_TraceProperty(slot, VectorBit_TraceProperty, VectorVar[slot]);
}
void DoMarker() {
  const int32_t slot = ActiveSlot(MarkerItem_TraceProperty);
  if (slot >= 1 && slot <= kLastSlot_TraceProperty) SetMarker_TraceProperty(slot, MarkerVar[slot]);
}
void DoRefCorr() {
  const int32_t slot = ActiveSlot(RefCorrItem_TraceProperty);
  if (slot >= 1 && slot <= kTraceSlots) SetFlag_TraceProperty(slot, RefCorrBit_TraceProperty, RefCorrVar[slot]);
}
void DoCenter() {
  const int32_t slot = ActiveSlot(CenterItem_TraceProperty);
  if (slot >= 1 && slot <= kTraceSlots) SetFlag_TraceProperty(slot, CenterBit_TraceProperty, CenterVar[slot]);
}
void DoTBuffer() {
  const int32_t slot = ActiveSlot(TBufferItem_TraceProperty);
  if (slot >= 1 && slot <= kTraceSlots) SetTBuffer_TraceProperty(slot, TBufferVar[slot]);
}

void DoExtend() {
  // k is the offset from the first Extend button and is used directly as the Extend kind.
  const int32_t k = GetActiveItem_ModDialog(&Dialog) - ExtendShowItem_TraceProperty;
  if (k < 0 || k > ExtendTBuffer_TraceProperty) return;
  Extend_TraceProperty(static_cast<ExtendKind_TraceProperty>(k));
  // An Extend changes several slots at once, so every item is refilled and the dialog redrawn.
  UpdateParams();
  if (Dialog.open) Update_ModDialog(&Dialog);
}

void RepaintIfModified() {
  if (Modified) Repaint_TraceProperty();
}

void DoDone() {
  RepaintIfModified();
  if (Dialog.open) Hide_ModDialog(&Dialog);
}

void DoRepaint() { Repaint_TraceProperty(); }

void DoWindowSwitch() {
  // Acts only when the dialog reports selection mode 3. A pending repaint runs before the switch.
  if (GetSelectionMode_ModDialog() != 3) return;
  RepaintIfModified();
  Services_TraceProperty.listSwitch(SwitchVar);
}

// A change of a setting item marks the window modified before it acts.
bool ExecuteQuery(int32_t i) {
  // The range runs from the first Extend button up to the labels, so it covers the Extend buttons,
  // all per-slot items and the TBufScale lists. Done, Repaint, the labels, CopyToAll and the
  // window switch never set Modified.
  if (i >= ExtendShowItem_TraceProperty && i < LabelItem_TraceProperty && IsVisible_ModDialog(&Dialog, i) &&
      Dialog.items[i]->enabled) {
    Modified = true;
  }
  // Always lets the item execute.
  return true;
}

// Closing only hides the dialog, after any pending repaint. Shutdown_TraceProperty ends it for
// good.
bool CloseQuery(int32_t) {
  RepaintIfModified();
  Hide_ModDialog(&Dialog);
  return true;
}

void Activate() { Services_TraceProperty.disableEditMenu(); }

// Character 27 (escape) is consumed. It acts like Done and then brings the Oscilloscope forward.
void KeyUnprocessed(uint8_t& kind, uint8_t& character, uint8_t&) {
  if (kind != Character_KeyKind || character != 27) return;
  kind = Consumed_KeyKind;
  DoDone();
  Services_TraceProperty.oscilloscopeToFront();
}

bool Broadcast(int32_t message) {
  switch (message) {
    case 1:
      Update_ModDialog(&Dialog);
      break;
    case 2:
      Services_TraceProperty.applyColours(Dialog);
      Update_ModDialog(&Dialog);
      break;
    case 3:
      Services_TraceProperty.applyFont(Dialog);
      Update_ModDialog(&Dialog);
      break;
    case 5:
    case 6:
      MoveHideItem(WindowSwitchItem_TraceProperty, message == 5);
      // A hidden item is not drawn by an item update: the whole window is.
      Update_ModDialog(&Dialog);
      break;
    default:
      break;
  }
  // Every message is reported as handled, including the ones not listed.
  return true;
}

void Bind() {
  // A generic lambda, so bool and uint8_t variables share one binder. Items that were never placed
  // are skipped.
  auto bind = [](int32_t i, auto* variable, DialogProc proc) {
    if (Placed(i)) FillProcField_ModDialogUt(Dialog, i, variable, proc, nullptr);
  };
  bind(DoneItem_TraceProperty, static_cast<bool*>(nullptr), DoDone);
  bind(RepaintItem_TraceProperty, static_cast<bool*>(nullptr), DoRepaint);
  for (int32_t k = 0; k < 6; ++k) bind(ExtendShowItem_TraceProperty + k, static_cast<bool*>(nullptr), DoExtend);
  for (int32_t slot = 1; slot <= kLastSlot_TraceProperty; ++slot) {
    bind(ShowItem_TraceProperty + slot - 1, &ShowVar[slot], DoShow);
    bind(VectorItem_TraceProperty + slot - 1, &VectorVar[slot], DoVector);
    bind(MarkerItem_TraceProperty + slot - 1, &MarkerVar[slot], DoMarker);
    if (slot <= kTraceSlots) {
      bind(RefCorrItem_TraceProperty + slot - 1, &RefCorrVar[slot], DoRefCorr);
      bind(CenterItem_TraceProperty + slot - 1, &CenterVar[slot], DoCenter);
      bind(TBufferItem_TraceProperty + slot - 1, &TBufferVar[slot], DoTBuffer);
    }
  }
  // The buffer's tie is edited in the settings themselves; the item's
  // procedure does nothing, but running it lets the change mark the window
  // modified.
  for (int32_t k = 1; k <= kBuffers; ++k) {
    bind(TBufScaleItem_TraceProperty + k - 1, reinterpret_cast<uint8_t*>(&Settings_Setup.TBufScale[k - 1]),
         NoProc);
  }
  bind(WindowSwitchItem_TraceProperty, &SwitchVar, DoWindowSwitch);
  // Escape handling, activation, closing, broadcasts and the execute query are routed to this
  // file's procedures.
  SetProcs_ModDialog(&Dialog, nullptr, nullptr, Activate, nullptr, nullptr, KeyUnprocessed, nullptr, nullptr,
                     CloseQuery, Broadcast, ExecuteQuery);
}

}  // namespace

// All entries do nothing, so the window works before any layer above installs its services.
TracePropertyServices Services_TraceProperty = {NoRepaint, NoProc, NoProc, NoList, NoSwitch, NoApply, NoApply};

void InitModule_TracePropertyWindow() {
  if (initialized) return;
  initialized = true;
  InitModule_TraceProperty();
  InitModule_TraceList();
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  ClearRecord_ModDialogUt(Dialog);
  Modified = false;
}

void Initialize_TraceProperty() {
  InitModule_TracePropertyWindow();
  // Fill and FillLists are handed over as callbacks. The window also counts as failed if the
  // record is not open afterwards.
  if (!Initialize_ModDialog(&Dialog, 2, Fill, FillLists, false, true, false, false, false, "T") ||
      !Dialog.open) {
    Beep_Alert();
    OK_Alert("Trace properties dialog not initialized!");
    return;
  }
  // Bind must come before UpdateParams, because UpdateValues_ModDialog works on the bound
  // variables.
  Bind();
  StoreAndAlert_ModDialog(&Dialog, "TrProperties");
  UpdateParams();
  CheckAllValues_ModDialogUt(Dialog);
}

void Show_TraceProperty() {
  InitModule_TracePropertyWindow();
  // Changes made before this showing never trigger a repaint on Done.
  Modified = false;
  if (!Dialog.open) {
    Beep_Alert();
    OK_Alert("Trace properties dialog not initialized!");
    return;
  }
  UpdateParams();
  Show_ModDialog(&Dialog);
  // On failure the final redraw is skipped.
  if (!BringToFront_ModDialog(&Dialog)) {
    Beep_Alert();
    OK_Alert("Trace properties dialog: BringToFront failed!");
    return;
  }
  Update_ModDialog(&Dialog);
}

void Shutdown_TraceProperty() {
  if (!initialized) return;
  Shutdown_ModDialog(&Dialog);
  Modified = false;
}

DialogRecord* Dialog_TraceProperty() { return Dialog.open ? &Dialog : nullptr; }

bool Modified_TraceProperty() { return Modified; }

// The settings take effect first, then Modified is cleared and the items refilled, so the items
// show the applied state before the Oscilloscope is redrawn with reload set.
void Repaint_TraceProperty() {
  InitModule_TracePropertyWindow();
  RepaintSettings_TraceProperty();
  Modified = false;
  UpdateParams();
  if (Dialog.open) Update_ModDialog(&Dialog);
  Services_TraceProperty.repaint(true);
}
