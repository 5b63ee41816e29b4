/*
 * Runs the marker-properties window for one OnlineEntry. InitDialog_OnlineEntries builds the
 * window once and leaves it hidden: Fill places the items, CreateLists fills the marker-type menu,
 * and Bind ties the items to the file-level copies markerKind, markerSize, connect and sameColor
 * and to the Set Color, Done and Cancel procedures. SetEntryProperties_OnlineEntries loads those
 * copies and the colour button's background from the entry, then shows the window. Only Done
 * writes back to the entry, and it refreshes the method and the Analysis window. Cancel and
 * closing the window only hide it.
 */
#include "analysis_window/OnlineEntries.h"

#include "analysis/OnlineFill.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineProcs.h"
#include "analysis_window/OnlineDialog.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord Dialog_OnlineEntries;

namespace {

constexpr int32_t kItems = kItems_OnlineEntries;
constexpr int32_t kWidth = 280, kHeight = 180;

// One slot more than the item count, matching the 1-based item numbers that Raw accepts.
DialogItem* Items[kItems + 1];
// The entry of the last opening. Done writes to it only when it is non-null, and Shutdown and
// InitModule reset it.
OnlineEntry* theEntry = nullptr;
// Edited copies bound to the items. They are meaningful only after
// SetEntryProperties_OnlineEntries has loaded them from an entry.
uint8_t markerKind = 0;
int16_t markerSize = 1;
bool connect = false, sameColor = false;

DialogRecord& D() { return Dialog_OnlineEntries; }
// The window is usable only when the record is open and owns its item array. The entry points test
// this before touching any item.
bool Built() { return D().open && D().items != nullptr; }
// Gives null for numbers outside 1..itemCount or when no array exists, so callers test the result
// instead of indexing blindly.
DialogItem* Raw(int32_t i) { return D().items && i >= 1 && i <= D().itemCount ? D().items[i] : nullptr; }

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, "Marker Properties", "OnlineEntries",
                                    s.DialogFont, s.DialogFontSize, kItems, 60, 60 + kHeight, kWidth, kHeight, 0))
    return;
  // The last four arguments are left, bottom, width and height, so the rows step down 16 points:
  // 20, 36, 52. Each label is placed at left 10 beside its control at left 75.
  FillTextField_ModDialogUt(D(), 4, Text_ItemKind, "TypeH", false, "Type", 10, 20, 64, 14);
  FillTextField_ModDialogUt(D(), 3, List_ItemKind, "Type", true, "", 75, 20, 56, 14);
  FillTextField_ModDialogUt(D(), 7, Text_ItemKind, "SizeH", false, "Size", 10, 36, 64, 14);
  FillTextField_ModDialogUt(D(), 6, Drag_ItemKind, "Size", true, "Marker Size", 75, 36, 56, 14);
  if (DialogItem* it = Raw(6)) it->alignment = Centre_Alignment;
  FillTextField_ModDialogUt(D(), 10, Text_ItemKind, "ConnectH", false, "Connect", 10, 52, 121, 14);
  FillTextField_ModDialogUt(D(), 9, CheckBox_ItemKind, "Connect", true, "", 75, 52, 14, 14);
  FillTextField_ModDialogUt(D(), 5, Button_ItemKind, "Color", true, "Set Color", 10, 72, 121, 14);
  FillTextField_ModDialogUt(D(), 8, CheckBox_ItemKind, "TraceColor", true, "Same Color as Trace", 10, 88, 121, 14);
  FillTextField_ModDialogUt(D(), 2, Button_ItemKind, "Cancel", false, "Cancel", 35, 173, 80, 18);
  FillTextField_ModDialogUt(D(), 1, Button_ItemKind, "Done", false, "Done", 165, 173, 80, 18);
}

void CreateLists() {
  // Bind ties this menu to markerKind, so the order of these names decides which kind value each
  // name stores.
  CreateMenuList_ModDialogUt(D(), Type_OnlineEntries, "");
  for (const char* e : {"Point", "Plus", "Star", "Diamond", "Cross", "Square"})
    AddListItem_ModDialogUt(D(), Type_OnlineEntries, StrIn::C(e));
}

// The button's background is the only store of the colour being edited; no separate variable holds
// it. It indexes items without a check, so the window must already be built.
RGBColour& ButtonColour() { return D().items[Color_OnlineEntries]->backColour; }

// The program's colours leave the colour being edited on its button.
RGBColour keptColour{};
// Runs as the callback after the program's colours are applied. It puts the saved colour back on
// the button and recomputes the invert flag for it.
void KeepButtonColour() {
  if (Built()) {
    ButtonColour() = keptColour;
    SetInvertFlag_DialogUt(*D().items[Color_OnlineEntries]);
  }
}
void ApplyColours() {
  // The colour is saved before SetColors_DialogUt, which would otherwise leave the program's
  // colour on the button.
  keptColour = ButtonColour();
  SetColors_DialogUt(D(), KeepButtonColour);
}

void SetColor() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  // The window's position places the picker beside it. The picker takes left before top, the
  // reverse of the order this call fills them in.
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  // The picker edits the button's colour in place through the reference. The invert flag and the
  // redraw below follow whatever colour it leaves there.
  GetColor_ModColorPicker(ButtonColour(), left, top);
  SetInvertFlag_DialogUt(*D().items[Color_OnlineEntries]);
  if (D().showing) UpdateItem_ModDialog(&D(), Color_OnlineEntries);
}

void Done() {
  D().done = true;
  // The button's colour is split into the entry's three components in red, green, blue order, the
  // same order SetEntryProperties_OnlineEntries reads them in.
  if (OnlineEntry* e = theEntry) {
    e->MarkerKind = markerKind;
    e->MarkerSize = markerSize;
    e->Connect = connect;
    const RGBColour& c = ButtonColour();
    e->Color[0] = c.red;
    e->Color[1] = c.green;
    e->Color[2] = c.blue;
    e->SameColor = sameColor;
  }
  // The method's Expanded flag is cleared before Expand_OnlineProcs is called, the same order the
  // other windows' Done procedures use.
  if (OnlineMethod_OnlineBase) OnlineMethod_OnlineBase->Expanded = false;
  Expand_OnlineProcs();
  Hide_ModDialog(&D());
  // The Analysis window is redrawn only when it is both open and showing.
  if (Dialog_OnlineDialog.open && Dialog_OnlineDialog.showing) Update_ModDialog(&Dialog_OnlineDialog);
}

void Cancel() {
  D().done = true;
  Hide_ModDialog(&D());
  if (Dialog_OnlineDialog.open && Dialog_OnlineDialog.showing) Update_ModDialog(&Dialog_OnlineDialog);
}

// A true result applies to items that cannot act: absent, not executable, undefined or disabled.
// Done and Cancel always get false. Every editing item takes the answer of
// RefuseReadOnly_OnlineDialog, so only the editing items depend on it.
bool Check(int32_t i) {
  DialogItem* it = Raw(i);
  if (!it || !it->executable || !it->defined || !it->enabled) return true;
  if (i == Done_OnlineEntries || i == Cancel_OnlineEntries) return false;
  return RefuseReadOnly_OnlineDialog();
}

// Closing the window acts as Cancel, so the entry is left unchanged.
bool CloseQuery(int32_t) {
  Cancel();
  return true;
}

bool Broadcast(int32_t message) {
  if (!Built()) return true;
  // For message 2 the button's current colour is saved first, so KeepButtonColour can restore it
  // after the broadcast is answered.
  if (message == 2) keptColour = ButtonColour();  // the colour being edited stays
  AnswerBroadcast_DialogUt(D(), message, KeepButtonColour);
  return true;
}

void Bind() {
  FillProcField_ModDialogUt(D(), Type_OnlineEntries, &markerKind, nullptr, nullptr);
  // The drag field is configured as an integer field on a short value before FillProcField binds
  // it to markerSize, whose type is int16_t.
  FillDragField_ModDialogUt(D(), Size_OnlineEntries, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1.0, 1.0, 20.0,
                            1.0, false, 0);
  FillProcField_ModDialogUt(D(), Size_OnlineEntries, &markerSize, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), Connect_OnlineEntries, &connect, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), TraceColor_OnlineEntries, &sameColor, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), Color_OnlineEntries, nullptr, SetColor, nullptr);
  FillProcField_ModDialogUt(D(), Done_OnlineEntries, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), Cancel_OnlineEntries, nullptr, Cancel, nullptr);
  // Return (13) triggers Done and Escape (27) triggers Cancel.
  SetCommandKey_ModDialogUt(D(), Done_OnlineEntries, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_OnlineEntries, Character_KeyKind, 27, 0, true, true);
}

}  // namespace

bool InitDialog_OnlineEntries() {
  // A second call does nothing once the window exists. Bind and the rest run only after a
  // successful build.
  if (Built()) return true;
  if (!Initialize_ModDialog(&D(), 2, Fill, CreateLists, false, false, false, false, true, "OnlineEntries") ||
      !Built()) {
    OK_Alert("OnlineEntries: setup failed");
    return false;
  }
  Bind();
  SetProcs_ModDialog(&D(), Check, nullptr, nullptr, [] {}, nullptr, nullptr, nullptr, nullptr, CloseQuery, Broadcast,
                     nullptr);
  ApplyColours();
  CheckAllValues_ModDialogUt(D());
  return true;
}

// If the window cannot be built, nothing is loaded or shown. The colour goes onto the button after
// the build, because the button must exist first.
void SetEntryProperties_OnlineEntries(OnlineEntry& entry) {
  if (!InitDialog_OnlineEntries()) return;
  theEntry = &entry;
  markerKind = entry.MarkerKind;
  markerSize = entry.MarkerSize;
  connect = entry.Connect;
  sameColor = entry.SameColor;
  ButtonColour() = RGBColour{entry.Color[0], entry.Color[1], entry.Color[2]};
  SetInvertFlag_DialogUt(*D().items[Color_OnlineEntries]);
  CheckAllValues_ModDialogUt(D());
  Show_ModDialog(&D());
  // A failure here only raises an alert; the window is still positioned and updated.
  if (!BringToFront_ModDialog(&D())) OK_Alert("OnlineEntries: BringToFront failed");
  UpdateWindowPosition_ModDialogUt(D());
  Update_ModDialog(&D());
}

OnlineEntry* TheEntry_OnlineEntries() { return theEntry; }

void Shutdown_OnlineEntries() {
  if (D().open) Shutdown_ModDialog(&D());
  theEntry = nullptr;
}

void InitModule_OnlineEntries() {
  // The record is cleared only while no window is open, so an open window keeps its items.
  if (!D().open) ClearRecord_ModDialogUt(D());
  theEntry = nullptr;
  SetEntryProperties_OnlineHooks = SetEntryProperties_OnlineEntries;
}
