// The items of the Parameters window built in code: the pane tabs, the
// block of flag and output controls, one section of field rows per level
// (label check box, value field, line-feed check box), the two buttons that
// open a trace's solutions, the window size, and the arrangement of the
// "Marked Items" view, which shows only the flagged fields of all levels.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The variables the value items show.
struct ParamValue {
  char text[81];
  double real;
  int32_t integer;
};
extern ParamValue Values_ShowPulsedFill[956];

extern int32_t DialogHeight_ShowPulsedFill;
extern int32_t DialogWidth_ShowPulsedFill;
extern bool EditSolActive_6;

void FillDialog_ShowPulsedFill();
void CreateLists_ShowPulsedFill();
void GetDialogSize_ShowPulsedFill();
// Section triple t, t+1, t+2; adds 13 to bottom first.
void FillTitle_ShowPulsedFill(int32_t t, StrIn name, StrIn text, int32_t left, int32_t& bottom);
// Field triple n, n+1, n+2 with value kind 7, 8 or 17; adds 14 to bottom
// first and appends n to the title list.
// Binds text value item n to its text (opening the window unbinds it).
void BindText_ShowPulsedFill(int32_t n);
void FillDragAndTitle_ShowPulsedFill(int32_t n, StrIn prefix, StrIn label, uint8_t kind, int32_t left,
                                     int32_t& bottom);
void FillDragLInt_ShowPulsedFill(int32_t n);
void FillDragLReal_ShowPulsedFill(int32_t n, StrIn unit, uint8_t mode, int32_t length, int32_t digits);
// A plain check box (754, 925).
void FillCheckBox_ShowPulsedFill(int32_t item, StrIn name, StrIn text, int32_t left, int32_t bottom);
// Shows pane item `pane` (2 or 948 to 954) in the view mode of byte 2.
void ShowPaneItems_ShowPulsedFill(int32_t pane, bool savePositions, bool moveWindow);
void ShowHideEditSolItems_ShowPulsedFill();
void CustomColors_ShowPulsedFill();
// The macro name: the name without blanks, "(", ")", "-" and ".".
void MakeMacroName_14(StrOut name);
void InitModule_ShowPulsedFill();
