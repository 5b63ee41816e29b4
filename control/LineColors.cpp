/*
 * Edits the trace, buffer, grid and fit colours in a dialog of colour buttons, and leaves the
 * shared steps to the ColorWindow routines through kWindow. Setting maps an item number to its
 * colour in the settings, and GetLineColors copies those colours into the buttons' backColour.
 * Picked recomputes a dimmed colour after a trace colour is picked. Apply stores the fields
 * through Store_ColorWindow and hides the window.
 */
#include "control/LineColors.h"

#include <cstdio>

#include "control/ColorWindow.h"
#include "control/DialogUt.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"

DialogRecord Dialog_LineColors;

namespace {

constexpr int32_t kItems = 77;
constexpr int32_t kDone = 1, kUndo = 2, kGrid = 3, kFits = 4;

DialogItem* Items[kItems + 1];

DialogRecord& D() { return Dialog_LineColors; }

// Item 2n + 4 is trace colour n, 2n + 5 its dimmed form (n 1..36, the
// last four the buffers); item 5 carries nothing. Entry 0 of both arrays is
// no item's, so this window never changes it.
RGBColour* Setting(int32_t item) {
  ProgramSettings& s = Settings_Setup;
  if (item == kGrid) return &s.GridRGB;
  if (item == kFits) return &s.FitRGB;
  if (item < 6 || item > kItems) return nullptr;
  // For example, item 6 gives n = 1 and TraceRGB[1], item 7 gives n = 1 and DimmedTraceRGB[1], and
  // item 70 gives n = 33.
  const int32_t n = (item - 4) / 2;
  return item % 2 == 0 ? &s.TraceRGB[n] : &s.DimmedTraceRGB[n];
}

void GetLineColors() {
  // The loop starts at kGrid because items 1 and 2 are the Done and Undo buttons; items without a
  // setting are passed over.
  for (int32_t i = kGrid; i <= kItems; ++i)
    if (RGBColour* c = Setting(i)) D().items[i]->backColour = *c;
}

// Picking a trace or buffer colour also resets its dimmed form.
void Picked(int32_t item) {
  // Even items 6..76 are the trace and buffer colours. The dimmed colour is computed from the
  // picked one, its invert flag is set, and only that item is redrawn.
  if (item >= 6 && item <= 76 && item % 2 == 0) {
    DialogItem& dimmed = *D().items[item + 1];
    MakeDimmedRGB_ModColorPicker(D().items[item]->backColour, dimmed.backColour);
    SetInvertFlag_DialogUt(dimmed);
    UpdateItem_ModDialog(&D(), item + 1);
  }
}

// Declared ahead so that Apply and the other procedures defined before it can pass the record.
extern const ColorWindow kWindow;

void Apply() {
  // The 1 is the broadcast number that tells the other windows.
  Store_ColorWindow(kWindow, 1);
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
  // When the record cannot be set up, no field is filled.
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
    // Traces 1..16 form the left column and 17..32 the right one; n = 17 gives left 280 and bottom
    // 23, the top row again.
    const int32_t left = n <= 16 ? 20 : 280;
    const int32_t bottom = 23 + 19 * ((n - 1) % 16);
    Assign_Strings(name, "Trace");
    Concat_Strings(name, number);
    Assign_Strings(text, "Trace_");
    Concat_Strings(text, number);
    // Trace n is item 2n + 4, with its dimmed field 130 to the right as item 2n + 5, named for
    // example Trace7 and Trace7Dimmed.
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
    // Buffer k is item 2k + 68 (70, 72, 74, 76), which Setting reads as TraceRGB[32 + k]. Their
    // buttons stand at left 540, above the grid and fit buttons.
    Field(2 * k + 68, name, text, 540, 23 + 19 * (k - 1));
  }
  SetColors_DialogUt(D(), GetLineColors);
}

bool CloseQuery(int32_t) {
  // The close box keeps the edits, as Done does.
  Apply();
  return true;
}

void Pick() { Pick_ColorWindow(kWindow); }
void Activate() { Activate_ColorWindow(kWindow); }

const ColorWindow kWindow = {&Dialog_LineColors, "LineColors", "Could not initialize Line Colors Dialog",
                             kDone, kUndo, kItems, Setting, Fill, GetLineColors, Apply, Undo, Picked,
                             nullptr, Pick, Activate, CloseQuery};

}  // namespace

bool InitDialog_LineColors() { return Build_ColorWindow(kWindow); }

void Select_LineColors() { Select_ColorWindow(kWindow); }

void Shutdown_LineColors() { Shutdown_ColorWindow(kWindow); }

void InitModule_LineColors() { InitModule_ColorWindow(kWindow); }
