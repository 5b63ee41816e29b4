// The calculator: formulas with the application's operands, errors and
// their remembered highlight, named equations, Copy and Paste.
#include "tracewin/Calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tracewin/ParserDialog.h"

namespace {

class CalculatorTest : public ::testing::Test {
 protected:
  // Each test starts from freshly initialised buffer, parser and calculator modules and the
  // default hooks. The settings are saved here so TearDown can restore them. Value[0] is 42, the
  // result the case "v[1]" expects; ScientUnits and 22 digits fix the result text's format.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_Parser();
    InitModule_Calculator();
    ResetHooks_ParserDialog();
    ResetDefaults_Hooks();
    saved = Settings_Setup;
    Settings_Setup.Value[0] = 42.0;
    Settings_Setup.ScientUnits = true;
    Settings_Setup.NotebookDigits = 22;
    Settings_Setup.EquationsFile[0] = '\0';
  }
  // An equation store made by a test is deleted here, so the next test starts with none.
  void TearDown() override {
    if (EquationsHandle_Parser) {
      Delete_Buffer(EquationsHandle_Parser);
      EquationsHandle_Parser = nullptr;
    }
    Settings_Setup = saved;
  }
  // Writes the formula straight into the calculator state and evaluates it, without a window.
  void Enter(const char* formula) {
    Assign_Strings(State_Calculator.ParserString, StrIn::C(formula));
    Evaluate_Calculator();
  }
  CalculatorState& c = State_Calculator;
  ProgramSettings saved;
};

TEST_F(CalculatorTest, FormulasAndTheirErrors) {
  const struct {
    const char* formula;
    bool ok;
    double value;
    const char* error;
  } cases[] = {
      {"pi + 1.23*sqrt(4^2)", true, 8.061592653589793, ""},
      {" 2*3 ", true, 6.0, ""},
      {"v[1]", true, 42.0, ""},
      {"x", false, 0, "Unknown token"},
      {"v[33]", false, 0, "Incorrect function index"},
      {"p[0]", false, 0, "Incorrect function index"},
      {"2*(3", false, 0, "Error brackets"},
  };
  // A failing case must leave a NaN result and an error index of 0 or more; a passing one leaves
  // the index at -1. First case: pi + 1.23*sqrt(16) = 3.14159265… + 4.92 = 8.06159265….
  for (const auto& k : cases) {
    SCOPED_TRACE(k.formula);
    Enter(k.formula);
    EXPECT_EQ(!c.ErrorFlagged, k.ok) << c.ParserError;
    if (k.ok) {
      EXPECT_DOUBLE_EQ(c.Result, k.value);
      EXPECT_EQ(c.ErrorIndex, -1);
    } else {
      EXPECT_STREQ(c.ParserError, k.error);
      EXPECT_TRUE(std::isnan(c.Result));
      EXPECT_GE(c.ErrorIndex, 0);
    }
  }
  // Evaluation writes the trimmed formula back into ParserString.
  Enter(" 2*3 ");
  EXPECT_STREQ(c.ParserString, "2*3");
  Enter("pi + 1.23*sqrt(4^2)");
  EXPECT_EQ(ResultText_Calculator(), " 8.061592653589793E+00");  // right-justified, 22 wide
}

TEST_F(CalculatorTest, ErrorHighlightComesBackOnActivation) {
  Enter("2*(3");
  const int32_t at = c.ErrorIndex;
  EXPECT_EQ(c.HighlightFrom, at);
  // Deactivation clears the flag and the highlight; activation restores both from the remembered
  // ErrorIndex.
  Activate_Calculator(false);
  EXPECT_FALSE(c.ErrorFlagged);
  EXPECT_EQ(c.HighlightFrom, -1);
  Activate_Calculator(true);
  EXPECT_TRUE(c.ErrorFlagged);
  EXPECT_EQ(c.HighlightFrom, at);
  // While an error stands, Copy yields the message instead of a result.
  EXPECT_EQ(CopyText_Calculator(true), "Error in equation: Error brackets");
  // A good formula drops the remembered error, so the next activation flags nothing.
  Enter("2*3");
  Activate_Calculator(true);
  EXPECT_FALSE(c.ErrorFlagged);
  EXPECT_EQ(CopyText_Calculator(true), "2*3 =  6.000000000000000E+00");
  // Only the text before the line break is taken, and it is evaluated at once.
  Paste_Calculator("1+1\r\nignored");
  EXPECT_STREQ(c.ParserString, "1+1");
  EXPECT_DOUBLE_EQ(c.Result, 2.0);
}

TEST_F(CalculatorTest, NamedEquations) {
  Enter("7");
  Assign_Strings(c.EquationName, "gain");
  LoadEquation_Calculator();  // no store: nothing
  EXPECT_STREQ(c.ParserString, "7");
  EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  // Each record is "@", the name, a blank and the formula.
  Append_BufferText(EquationsHandle_Parser, "@gain 2*x+1");
  Append_BufferText(EquationsHandle_Parser, "@two 1+1");
  // An unknown name leaves the formula as it was and raises no alert.
  Assign_Strings(c.EquationName, "missing");
  LoadEquation_Calculator();
  EXPECT_STREQ(c.ParserString, "7");
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  Assign_Strings(c.EquationName, "two");
  LoadEquation_Calculator();
  EXPECT_STREQ(c.ParserString, "1+1");
  EXPECT_DOUBLE_EQ(c.Result, 2.0);
  // Saving stores the trimmed "3*3" under the current name "two", replacing "1+1".
  Enter("  3*3");
  SaveEquation_Calculator();
  char formula[1024];
  ASSERT_GT(FindEquation_Parser("@two", formula), 0);
  EXPECT_STREQ(formula, "3*3");
}

}  // namespace
