// The "Calculator": one formula with the application's operands, its
// result in the configured notation, the error with the position it
// highlights (remembered across deactivation), the named equations of the
// store, and Copy and Paste. This module holds the calculator's state and
// its actions; the window shows them.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"

struct CalculatorState {
  char ParserString[1024];
  char ParserError[1024];
  char EquationName[81];
  int32_t ErrorIndex;  // -1 none
  double Result;
  bool ErrorFlagged;
  int32_t HighlightFrom;  // -1 no highlight; else to the end of the formula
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
