#include "tracewin/Calculator.h"

#include <cmath>
#include <cstring>

#include "core/Decode.h"
#include "dialogs/Alert.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/ParserProcs.h"

CalculatorState State_Calculator{};

void InitModule_Calculator() {
  State_Calculator = CalculatorState{};
  State_Calculator.ErrorIndex = -1;
  State_Calculator.HighlightFrom = -1;
  State_Calculator.Result = std::nan("");
}

void Evaluate_Calculator() {
  CalculatorState& c = State_Calculator;
  Trim_ParserProcs(c.ParserString);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  int32_t position = 0;
  c.ParserError[0] = '\0';
  if (StringToReal_Parser(c.ParserString, c.Result, c.ParserError, position,
                          ParserExtension_ParserProcs, &args)) {
    c.ErrorIndex = -1;
    c.HighlightFrom = -1;
    c.ErrorFlagged = false;
  } else {
    c.ErrorIndex = position;
    c.ErrorFlagged = true;
    c.HighlightFrom = position;
  }
}

std::string ResultText_Calculator() {
  int32_t width = Settings_Setup.NotebookDigits;
  if (width < 7) width = 7;
  if (width > 40) width = 40;
  char text[64] = "";
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(State_Calculator.Result, StrOut(text, 63), width);
  else
    Engineering_Decode(State_Calculator.Result, StrOut(text, 63), width);
  return text;
}

void LoadEquation_Calculator() {
  CalculatorState& c = State_Calculator;
  if (c.EquationName[0] == '\0' || !EquationsHandle_Parser || !LoadEquations_ParserDialog() ||
      !EquationsHandle_Parser)
    return;
  char formula[1024] = "";
  const std::string key = std::string("@") + c.EquationName;
  if (FindEquation_Parser(StrIn::C(key.c_str()), formula) <= 0) return;
  Assign_Strings(c.ParserString, formula);
  Evaluate_Calculator();
}

void SaveEquation_Calculator() {
  CalculatorState& c = State_Calculator;
  if (c.EquationName[0] == '\0') return;
  char formula[1024];
  Assign_Strings(formula, c.ParserString);
  // Leading blanks and tabs go; the formula is stored as typed otherwise.
  size_t start = 0;
  while (formula[start] == ' ') ++start;
  while (formula[start] == '\t') ++start;
  const std::string key = std::string("@") + c.EquationName;
  bool stored = ReplaceEquation_Parser(StrIn::C(key.c_str()), StrIn::C(formula + start)) > 0;
  if (!stored && EquationsHandle_Parser &&
      YesNo_Alert("Equation not found. Save as new entry?", true)) {
    AppendEquation_Parser(StrIn::C(key.c_str()), StrIn::C(formula + start));
    stored = true;
  }
  if (stored) SaveEquations_ParserDialog();
  c.ErrorFlagged = false;
}

void Activate_Calculator(bool active) {
  CalculatorState& c = State_Calculator;
  if (active) {
    if (c.ErrorIndex >= 0) {
      c.ErrorFlagged = true;
      c.HighlightFrom = c.ErrorIndex;
    }
  } else {
    c.ErrorFlagged = false;
    c.HighlightFrom = -1;
  }
}

std::string CopyText_Calculator(bool shift) {
  const CalculatorState& c = State_Calculator;
  if (c.ErrorFlagged) return std::string("Error in equation: ") + c.ParserError;
  if (shift) return std::string(c.ParserString) + " = " + ResultText_Calculator();
  return ResultText_Calculator();
}

void Paste_Calculator(StrIn text) {
  CalculatorState& c = State_Calculator;
  const int32_t n = Length_Strings(text);
  int32_t end = 0;
  while (end < n && text.s[end] != '\r' && text.s[end] != '\n') ++end;
  const std::string line(text.s, static_cast<size_t>(end));
  Assign_Strings(c.ParserString, StrIn::C(line.c_str()));
  Evaluate_Calculator();
}
