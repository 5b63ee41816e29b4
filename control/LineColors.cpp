#include "control/LineColors.h"

#include <cstdio>

#include "control/DialogUt.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "window/ANSIBase.h"

DialogRecord Dialog_LineColors;

namespace {

constexpr int32_t kItems = 77;
constexpr int32_t kDone = 1, kUndo = 2, kGrid = 3, kFits = 4;

DialogItem* Items[kItems + 1];

DialogRecord& D() { return Dialog_LineColors; }
bool Built() { return D().open && D().items != nullptr; }

// Item 2n + 4 is trace colour n, 2n + 5 its dimmed form (n 1..36, the
// last four the buffers); item 5 carries nothing. Entry 0 of both arrays is
// no item's, so this window never changes it.
RGBColour* Setting(int32_t item) {
  ProgramSettings& s = Settings_Setup;
  if (item == kGrid) return &s.GridRGB;
  if (item == kFits) return &s.FitRGB;
  if (item < 6 || item > kItems) return nullptr;
  const int32_t n = (item - 4) / 2;
  return item % 2 == 0 ? &s.TraceRGB[n] : &s.DimmedTraceRGB[n];
}

void GetLineColors() {
  for (int32_t i = kGrid; i <= kItems; ++i)
    if (RGBColour* c = Setting(i)) D().items[i]->backColour = *c;
}

void CallColorPicker() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  if (Setting(item) == nullptr) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  DialogItem& it = *D().items[item];
  GetColor_ModColorPicker(it.backColour, left, top);
  SetInvertFlag_DialogUt(it);
  UpdateItem_ModDialog(&D(), item);
  if (item >= 6 && item <= 76 && item % 2 == 0) {
    DialogItem& dimmed = *D().items[item + 1];
    MakeDimmedRGB_ModColorPicker(it.backColour, dimmed.backColour);
    SetInvertFlag_DialogUt(dimmed);
    UpdateItem_ModDialog(&D(), item + 1);
  }
}

void Apply() {
  for (int32_t i = kGrid; i <= kItems; ++i)
    if (RGBColour* c = Setting(i)) *c = D().items[i]->backColour;
  DoBroadcast_ModDialog(1);
  D().done = true;
  Hide_ModDialog(&D());
}

void Undo() {
  SetColors_DialogUt(D(), GetLineColors);
  Update_ModDialog(&D());
}

void Field(int32_t item, const char* name, const char* text, int32_t left, int32_t bottom) {
  FillTextField_ModDialogUt(D(), item, Button_ItemKind, StrIn::C(name), false, StrIn::C(text), left, bottom, 120, 16);
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, "Line Colors", "LineColors", s.DialogFont,
                                    s.DialogFontSize, kItems, 60, 376, 680, 316, 1))
    return;
  FillTextField_ModDialogUt(D(), kUndo, Button_ItemKind, "Undo", false, "Undo", 540, 308, 53, 16);
  FillTextField_ModDialogUt(D(), kDone, Button_ItemKind, "Done", false, "Done", 603, 308, 53, 16);
  Field(kGrid, "GridLabels", "Grid and Labels", 540, 118);
  Field(kFits, "Fits", "Fits", 540, 137);
  char name[40], text[40], number[8];
  for (int32_t n = 1; n <= 32; ++n) {
    std::snprintf(number, sizeof number, "%d", int(n));
    const int32_t left = n <= 16 ? 20 : 280;
    const int32_t bottom = 23 + 19 * ((n - 1) % 16);
    Assign_Strings(name, "Trace");
    Concat_Strings(name, number);
    Assign_Strings(text, "Trace_");
    Concat_Strings(text, number);
    Field(2 * n + 4, name, text, left, bottom);
    Concat_Strings(name, "Dimmed");
    Concat_Strings(text, " dimmed");
    Field(2 * n + 5, name, text, left + 130, bottom);
  }
  for (int32_t k = 1; k <= 4; ++k) {
    std::snprintf(number, sizeof number, "%d", int(k));
    Assign_Strings(name, "Buffer");
    Concat_Strings(name, number);
    Assign_Strings(text, "Buffer_");
    Concat_Strings(text, number);
    Field(2 * k + 68, name, text, 540, 23 + 19 * (k - 1));
  }
  SetColors_DialogUt(D(), GetLineColors);
}

void Activate() {
  if (!D().active) SetColors_DialogUt(D(), GetLineColors);
}

bool CloseQuery(int32_t) {
  Apply();
  return true;
}

}  // namespace

bool InitDialog_LineColors() {
  if (Built()) return true;
  if (!Initialize_ModDialog(&D(), 2, Fill, nullptr, false, true, false, false, false, "LineColors") || !Built())
    return false;
  for (int32_t i = kGrid; i <= kItems; ++i)
    if (Setting(i) != nullptr) FillProcField_ModDialogUt(D(), i, nullptr, CallColorPicker, nullptr);
  FillProcField_ModDialogUt(D(), kDone, nullptr, Apply, nullptr);
  FillProcField_ModDialogUt(D(), kUndo, nullptr, Undo, nullptr);
  SetCommandKey_ModDialogUt(D(), kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), kUndo, Character_KeyKind, 27, 0, true, true);
  D().activateProc = Activate;
  D().closeQueryProc = CloseQuery;
  StoreAndAlert_ModDialog(&D(), "LineColors");
  return true;
}

void Select_LineColors() {
  const bool ready = InitDialog_LineColors();
  ShowInFront_DialogUt(D(), ready, "Could not initialize Line Colors Dialog");
}

void Shutdown_LineColors() {
  if (D().open) Shutdown_ModDialog(&D());
}

void InitModule_LineColors() {
  static bool done = false;
  if (!done) {
    done = true;
    InitModule_ModDialogUt();
    InitModule_ModDialog();
    InitModule_ModColorPicker();
    InitModule_DialogUt();
  }
  if (!D().open) ClearRecord_ModDialogUt(D());
}
