#include "control/ButtonColors.h"

#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "window/ANSIBase.h"

DialogRecord Dialog_ButtonColors;

namespace {

constexpr int32_t kItems = 16;
constexpr int32_t kDone = 1, kUndo = 2, kTryIt = 3;

DialogItem* Items[kItems + 1];
RGBColour undo[kItems + 1];

DialogRecord& D() { return Dialog_ButtonColors; }
bool Built() { return D().open && D().items != nullptr; }

// The setting behind each colour item (4 to 16); item 15 has no field but
// carries its colour all the same.
RGBColour* Setting(int32_t item) {
  ProgramSettings& s = Settings_Setup;
  switch (item) {
    case 4: return &s.HardRGB;
    case 5: return &s.BackRGB;
    case 6: return &s.TextRGB;
    case 7: return &s.TextLowRGB;
    case 8: return &s.ButtonRGB;
    case 9: return &s.SwitchOnRGB;
    case 10: return &s.SwitchOffRGB;
    case 11: return &s.TreeIconRGB;
    case 12: return &s.TreeSelectRGB;
    case 13: return &s.TreeLineRGB;
    case 14: return &s.OsciBackRGB;
    case 15: return &s.TermWBackRGB;
    case 16: return &s.WBackRGB;
    default: return nullptr;
  }
}

void GetColors() {
  for (int32_t i = 4; i <= kItems; ++i) {
    D().items[i]->backColour = *Setting(i);
    undo[i] = *Setting(i);
  }
}

void SetColors() {
  for (int32_t i = 4; i <= kItems; ++i) *Setting(i) = D().items[i]->backColour;
  DoBroadcast_ModDialog(2);
}

void CallColorPicker() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  if (item < 4 || item > kItems) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  DialogItem& it = *D().items[item];
  GetColor_ModColorPicker(it.backColour, left, top);
  SetInvertFlag_DialogUt(it);
  UpdateItem_ModDialog(&D(), item);
}

void Done() {
  SetColors();
  D().done = true;
  Hide_ModDialog(&D());
}

void ResetColors() {
  for (int32_t i = 4; i <= kItems; ++i) *Setting(i) = undo[i];
  DoBroadcast_ModDialog(2);
  SetColors_DialogUt(D(), GetColors);
  Update_ModDialog(&D());
}

struct Field {
  int32_t item;
  const char* name;
  const char* text;
  int32_t bottom;
};
constexpr Field kFields[] = {
    {4, "Static", "Static Text", 21},
    {5, "Background", "Background Color", 42},
    {7, "Inactive", "Inactive Parameter", 63},
    {6, "Active", "Active Parameter", 84},
    {10, "SwitchOff", "Switch OFF", 105},
    {9, "SwitchOn", "Switch ON", 126},
    {8, "Button", "Button", 147},
    {11, "TreeField", "Tree Field Color", 168},
    {12, "TreeSelection", "Tree Selection", 189},
    {13, "TreeLine", "Tree Line", 210},
    {14, "Oscilloscope", "Oscilloscope Background", 231},
    {16, "Dialog", "Dialog Background", 252},
};

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, "Color Selection", "ButtonColors",
                                    s.DialogFont, s.DialogFontSize, kItems, 60, 377, 302, 317, 1))
    return;
  for (const Field& f : kFields)
    FillTextField_ModDialogUt(D(), f.item, Button_ItemKind, StrIn::C(f.name), false, StrIn::C(f.text), 30, f.bottom, 240, 16);
  FillTextField_ModDialogUt(D(), kUndo, Button_ItemKind, "Undo", false, "Undo", 35, 305, 70, 16);
  FillTextField_ModDialogUt(D(), kTryIt, Button_ItemKind, "TryIt", false, "Try It", 115, 305, 70, 16);
  FillTextField_ModDialogUt(D(), kDone, Button_ItemKind, "Done", false, "Done", 195, 305, 70, 16);
  SetColors_DialogUt(D(), GetColors);
}

void Activate() {
  if (!D().active) SetColors_DialogUt(D(), GetColors);
}

bool CloseQuery(int32_t) {
  Done();
  return true;
}

}  // namespace

bool InitDialog_ButtonColors() {
  if (Built()) return true;
  if (!Initialize_ModDialog(&D(), 2, Fill, nullptr, false, true, false, false, false, "ButtonColors") || !Built())
    return false;
  for (int32_t i = 4; i <= kItems; ++i) FillProcField_ModDialogUt(D(), i, nullptr, CallColorPicker, nullptr);
  FillProcField_ModDialogUt(D(), kDone, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), kUndo, nullptr, ResetColors, nullptr);
  FillProcField_ModDialogUt(D(), kTryIt, nullptr, SetColors, nullptr);
  SetCommandKey_ModDialogUt(D(), kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), kUndo, Character_KeyKind, 27, 0, true, true);
  D().activateProc = Activate;
  D().closeQueryProc = CloseQuery;
  StoreAndAlert_ModDialog(&D(), "ButtonColors");
  return true;
}

void Select_ButtonColors() {
  const bool ready = InitDialog_ButtonColors();
  ShowInFront_DialogUt(D(), ready, "Could not initialize Color Selection Dialog");
}

void Shutdown_ButtonColors() {
  if (D().open) Shutdown_ModDialog(&D());
}

void InitModule_ButtonColors() {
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
