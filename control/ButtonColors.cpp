/*
 * Builds the "Color Selection" window by filling a ColorWindow record with this file's procedures,
 * which the shared ColorWindow code then calls. Fill lays out twelve colour buttons from kFields
 * plus the Undo, Try It and Done row. GetColors copies each setting both into its button and into
 * the undo array, so Undo returns to the colours of the last load. Try It, Done and the close box
 * push the buttons' colours into the settings through Store_ColorWindow with broadcast 2. Picking
 * and activation are passed straight on to the shared code.
 */
#include "control/ButtonColors.h"

#include "control/ColorWindow.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"

DialogRecord Dialog_ButtonColors;

namespace {

constexpr int32_t kItems = 16;
constexpr int32_t kDone = 1, kUndo = 2, kTryIt = 3;

// The item vector handed to InitializeRecord_ModDialogUt; entries 1 to kItems are the items.
DialogItem* Items[kItems + 1];
// Colours indexed by item number (4 to 16), refilled on every GetColors call; ResetColors writes
// them back.
RGBColour undo[kItems + 1];

DialogRecord& D() { return Dialog_ButtonColors; }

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

// Declared ahead because SetColors and the other procedures refer to kWindow, while kWindow's
// initializer lists those procedures, so it has to be defined after them.
extern const ColorWindow kWindow;

void SetColors() { Store_ColorWindow(kWindow, 2); }

// The colours are stored and broadcast before the window is hidden, so every window has already
// redrawn with them when this one goes away.
void Done() {
  SetColors();
  D().done = true;
  Hide_ModDialog(&D());
}

// The saved colours go back into the settings and are broadcast first, then the buttons are
// reloaded from the settings through GetColors; that reload copies the same values into undo
// again.
void ResetColors() {
  for (int32_t i = 4; i <= kItems; ++i) *Setting(i) = undo[i];
  DoBroadcast_ModDialog(2);
  SetColors_DialogUt(D(), GetColors);
  Update_ModDialog(&D());
}

// bottom is the row's vertical position, 21 apart from 21 to 252. The rows are not in item order:
// item 7 comes before 6, and item 10 before 9.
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

// The close box acts as Done (colours stored and broadcast) and never refuses the close.
bool CloseQuery(int32_t) {
  Done();
  return true;
}

void Pick() { Pick_ColorWindow(kWindow); }
void Activate() { Activate_ColorWindow(kWindow); }
void WireTryIt() { FillProcField_ModDialogUt(D(), kTryIt, nullptr, SetColors, nullptr); }

// picked is nullptr, so after a pick the shared code does nothing more; Try It is wired through
// WireTryIt.
const ColorWindow kWindow = {&Dialog_ButtonColors, "ButtonColors", "Could not initialize Color Selection Dialog",
                             kDone, kUndo, kItems, Setting, Fill, GetColors, Done, ResetColors, nullptr,
                             WireTryIt, Pick, Activate, CloseQuery};

}  // namespace

bool InitDialog_ButtonColors() { return Build_ColorWindow(kWindow); }

void Select_ButtonColors() { Select_ColorWindow(kWindow); }

void Shutdown_ButtonColors() { Shutdown_ColorWindow(kWindow); }

void InitModule_ButtonColors() { InitModule_ColorWindow(kWindow); }
