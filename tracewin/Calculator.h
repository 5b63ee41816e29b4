// The "Calculator": one formula with the application's operands, its
// result in the configured notation, the error with the position it
// highlights (remembered across deactivation), the named equations of the
// store, and Copy and Paste. This module holds the calculator's state, its
// actions and its window.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

struct CalculatorState {
  char ParserString[1024];
  char ParserError[1024];
  char EquationName[81];
  int32_t ErrorIndex;  // -1 none
  double Result;
  bool ErrorFlagged;
  int32_t HighlightFrom;  // -1 no highlight; else to the end of the formula
  // The window's size as last laid out.
  int32_t WindowWidth;
  int32_t WindowHeight;
};
extern CalculatorState State_Calculator;

void InitModule_Calculator();
// Trims and evaluates the formula.
void Evaluate_Calculator();
// The result as the result field shows it: scientific notation with
// "ScientUnits", else engineering, "NotebookDigits" wide.
std::string ResultText_Calculator();
// Loads the named equation of EquationName (silently nothing when absent).
void LoadEquation_Calculator();
// Stores the formula under EquationName (asks before adding a new one).
void SaveEquation_Calculator();
// The window's activation: a remembered error is flagged again; its
// deactivation unflags it.
void Activate_Calculator(bool active);
// The clipboard line of Copy (shift: the formula with its result).
std::string CopyText_Calculator(bool shift);
// Paste: the first line of text becomes the formula, evaluated.
void Paste_Calculator(StrIn text);

// ---- the window -------------------------------------------------------------------------

extern DialogRecord Dialog_Calculator;

// Builds the window when it is not open (FALSE after the alert "Calculator
// Dialog failed to initalize."), shows it when "CalculatorShow" is set.
bool Initialize_Calculator();
// The result item's notation from "ScientUnits" and "NotebookDigits".
void SetFormatting_Calculator();
// While the window shows: the equation list refilled, the enabling set
// and the window redrawn.
void Update_Calculator();
void Shutdown_Calculator();

// What the window needs of the layers above it; each does nothing until
// installed.
struct CalculatorServices {
  // Copy and Paste of the Edit menu go to these while the window is active.
  void (*setCopyPaste)(void (*copy)(), void (*paste)());
  // TRUE when Copy made a picture of the window instead (Option key).
  bool (*optionCopy)(DialogRecord& dialog);
  void (*createSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t entry);
  void (*applyColours)(DialogRecord& dialog);
  void (*applyFont)(DialogRecord& dialog);
};
extern CalculatorServices Services_Calculator;
