/*
 * Tests StringToReal_Parser, which turns a formula into a double or reports an error text and a
 * zero-based character position. Names the parser does not know are resolved through an extension
 * callback. Named equations are kept in a text buffer and looked up by "@name". Eval seeds every
 * output with junk, so the assertions show what the parser writes. The store fixture creates the
 * buffer itself, and the store procedures return 0 when Shutdown_Parser has left the handle null.
 */
#include "numerics/Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Load.h"
#include "numerics/Random.h"

namespace {
struct Outcome {
  bool ok;
  double value;
  std::string error;
  int32_t position;
};

// Copies the formula into a 1200-byte buffer, truncating longer input, and calls InitModule_Parser
// on every evaluation.
Outcome Eval(const std::string& formula, ParserExtensionProc ext = EmptyExtensionProc_Parser,
             void* args = nullptr) {
  InitModule_Parser();
  char text[1200];
  std::snprintf(text, sizeof text, "%s", formula.c_str());
  char error[80] = "junk";
  double result = 123.0;
  int32_t position = -5;
  const bool ok = StringToReal_Parser(text, result, error, position, ext, args);
  return {ok, result, error, position};
}

// Knows the operand X (3), the function TWICE, and ICON[...] whose value
// is the length of its bracketed argument.
bool TestExtension(bool lookup, StrIn name, StrIn text, int32_t& position, double argument,
                   bool& isValue, double& value, StrOut errorText, void* arguments) {
  // When arguments points to an int, every call, lookups and evaluations alike, increments it.
  if (arguments != nullptr) ++*static_cast<int*>(arguments);
  const std::string n(name.s);
  // In lookup mode no argument exists yet (NaN). isValue chooses between an operand with a value
  // and a function the parser calls back later with lookup false.
  if (lookup) {
    EXPECT_TRUE(std::isnan(argument));
    if (n == "X") {
      isValue = true;
      value = 3.0;
      return true;
    }
    if (n == "TWICE") {
      isValue = false;
      return true;
    }
    if (n == "ICON") {
      char arg[80];
      // ICON reads its own bracketed argument from text starting at position and advances position
      // past it; on failure the error text passes through unchanged.
      if (!ExtractArgumentsString_Parser(text, position, arg, errorText)) return false;
      isValue = true;
      value = static_cast<double>(std::strlen(arg));
      return true;
    }
    // This text becomes the parser's reported error for an unknown name.
    Assign_Strings(errorText, "No such thing");
    return false;
  }
  // TWICE is the only name declared as a function, so every evaluation call must be for it.
  EXPECT_EQ(n, "TWICE");
  value = 2.0 * argument;
  return true;
}

struct Case {
  const char* formula;
  double value;
};

TEST(ParserTest, ValuesFollowTheScannerAndItsPrecedence) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each value is what the parser must return under its own conventions. These include unit
  // suffixes (2m = 0.002, 5k = 5000), a comma as decimal point, juxtaposed brackets, trailing or
  // leading operators and comment-only input, so any change to precedence or scanning shows up
  // here.
  const Case cases[] = {
      {"pi + 1.23*sqrt(4^2)", 3.141592653589793 + 4.92},
      {"2-3^2", 11},
      {"-2^2", 4},
      {"-(2)", -2},
      {"3-(2)", 1},
      {"2*(-3)", -6},
      {"2^3^2", 64},
      {"7 % 4", -1},
      {"1/0", inf},
      {"LN(0)", -inf},
      {"3 > 2", 1},
      {"2 < 1", 0},
      {"NAN = NAN", 0},
      {"2 = 2", 1},
      {"-1 & 255", 255},
      {"6 XOR 3", 5},
      {"6 NOR 3", 4},
      {"0 NOR 1", 0},
      {"5 OR 2", 7},
      {"2m", 0.002},
      {"2 m", 0.002},
      {"5k", 5000},
      {"1,5", 1.5},
      {"*3", 3},
      {"-3", -3},
      {"2(3)", 5},
      {"(2)(3)", 5},
      {"2+", 2},
      {"", 0},
      {"   ", 0},
      {"; only a comment", 0},
      {"4 ; note", 4},
      {"SIN(PI/2)", 1},
      {"sin(pi/2)", 1},
      {"SIN 3", std::sin(3.0)},
      {"2+SIN 3", 5},
      {"2+SIN", 2},
      {"COS", 1},
      {"[1+{2*(3)}]", 7},
      {"ROUND(-2.5)", -3},
      {"TRUNC(-2.7) + FLOOR(-2.5) + CEIL(2.1)", -2 - 3 + 3},
      {"ABS(-4) * EXP(0) + LOG(100) + DEG(PI) + RAD(180)", 4 + 2 + 180 + 3.141592653589793},
      {"ARCTAN(1)*4", 3.141592653589793},
      {"E", 2.718281828459045},
      {"2*3+4*5", 26},
      {"10-4-3", 3},
  };
  for (const Case& c : cases) {
    const Outcome o = Eval(c.formula);
    // Stops at the first formula that fails to parse, printing its error text.
    ASSERT_TRUE(o.ok) << c.formula << ": " << o.error;
    // Infinities are compared exactly, because inf minus inf is NaN, which EXPECT_NEAR would
    // reject.
    if (std::isinf(c.value)) {
      EXPECT_EQ(o.value, c.value) << c.formula;
    } else {
      // The tolerance is 1e-12 absolute for values up to 1 in size and relative beyond.
      EXPECT_NEAR(o.value, c.value, 1e-12 * std::max(1.0, std::abs(c.value))) << c.formula;
    }
    EXPECT_EQ(o.error, "") << c.formula;
  }
  // Domain errors are not parse errors: SQRT(-1) yields NaN, and ASIN(2) still reports success.
  EXPECT_TRUE(std::isnan(Eval("SQRT(-1)").value));
  EXPECT_TRUE(Eval("ASIN(2)").ok);
}

TEST(ParserTest, ErrorsCarryTheirTextAndPosition) {
  struct ErrorCase {
    const char* formula;
    const char* error;
    int32_t position;
  };
  // Positions are zero-based offsets: "2*-3" fails at 2, the minus after an operator, and "(2"
  // fails at 2, the end of the text.
  const ErrorCase cases[] = {
      {"2*-3", "Error parsing", 2},
      {"2^-1", "Error parsing", 2},
      {"2 3", "Error parsing", 2},
      {"<= 2", "Error parsing", 1},
      {"2 <= 3", "Error parsing", 3},
      {"2 <> 3", "Error parsing", 3},
      {".5", "Illegal character", 0},
      {"2 ~ 3", "Illegal character", 2},
      {"1,5,3", "Illegal character", 3},
      {"2E", "Error encoding", 0},
      {"1+1E999", "Error encoding", 2},
      {"(2]", "Error bracket mismatch", 2},
      {"()", "Error empty bracket", 1},
      {"(2", "Error brackets", 2},
      {")", "Error brackets", 0},
      {"(2+)", "Error parsing", 3},
      {"(SIN)", "Error parsing", 4},
      {"2 SIN(1)", "Error parsing", 2},
      {"(2) PI", "Error parsing", 4},
      {"2 PI", "Unknown token", 3},  // "2 P" is 2e15, then the name I
      {"SINX", "Unknown token", 3},
      {"@gain", "Equation not found", 0},
  };
  for (const ErrorCase& c : cases) {
    const Outcome o = Eval(c.formula);
    EXPECT_FALSE(o.ok) << c.formula;
    // Every failure also sets the result to NaN.
    EXPECT_TRUE(std::isnan(o.value)) << c.formula;
    EXPECT_EQ(o.error, c.error) << c.formula;
    EXPECT_EQ(o.position, c.position) << c.formula;
  }
  // A name of 24 characters reaches the extension; 25 overflow.
  const Outcome n24 = Eval(std::string(24, 'Q'));
  EXPECT_EQ(n24.error, "Unknown token");
  const Outcome n25 = Eval(std::string(25, 'Q'));
  EXPECT_EQ(n25.error, "String overflow");
  // A formula that fills its array without an end passes the high bound.
  char full[3] = {'1', '+', '2'};
  double r;
  char err[40];
  int32_t pos;
  EXPECT_FALSE(StringToReal_Parser(full, r, err, pos, EmptyExtensionProc_Parser, nullptr));
  EXPECT_STREQ(err, "String overflow");
  EXPECT_EQ(pos, 3);
}

TEST(ParserTest, TokenLimitIsOneHundred) {
  std::string sum99 = "1";
  for (int k = 1; k < 99; ++k) sum99 += "+1";
  const Outcome ok = Eval(sum99);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, 99);
  // With 99 operands the sum is accepted; one more "+1" makes the formula exceed the token limit.
  const Outcome bad = Eval(sum99 + "+1");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "Too many tokens");
}

TEST(ParserTest, ExtensionOperandsFunctionsAndBracketedArguments) {
  int calls = 0;
  // 3*2 + 2*(3+1) = 14.
  Outcome o = Eval("x * 2 + TWICE(x + 1)", TestExtension, &calls);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, 14);
  EXPECT_EQ(calls, 4);  // X, TWICE, X looked up; TWICE evaluated
  o = Eval("-x", TestExtension);
  EXPECT_EQ(o.value, -3);
  // ICON's argument "a[1]b" has five characters, so the value is 5 + 1 = 6; the inner brackets
  // stay inside the argument.
  o = Eval("icon [a[1]b] + 1", TestExtension);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, 6);
  o = Eval("2 + nothing", TestExtension);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "No such thing");
  // Position 10 is the last character of "nothing".
  EXPECT_EQ(o.position, 10);
  o = Eval("icon x", TestExtension);
  EXPECT_EQ(o.error, "Error brackets");
  // Position 5 is the x where ICON expected an opening bracket.
  EXPECT_EQ(o.position, 5);
}

TEST(ParserTest, ExtractArgumentsString) {
  char arg[80], err[40];
  const char text[] = "icon [a[1]b] + 1";
  int32_t pos = 3;
  // Starting at the name's last character, the outer pair is matched across the nested [1], and
  // pos ends on the closing bracket at 11.
  ASSERT_TRUE(ExtractArgumentsString_Parser(text, pos, arg, err));
  EXPECT_STREQ(arg, "a[1]b");
  EXPECT_EQ(pos, 11);
  pos = 0;
  // Without a bracket, the error is placed at the first non-blank after the start, the 3 at offset
  // 2.
  EXPECT_FALSE(ExtractArgumentsString_Parser("f 3", pos, arg, err));
  EXPECT_STREQ(err, "Error brackets");
  EXPECT_EQ(pos, 2);
  pos = 0;
  EXPECT_FALSE(ExtractArgumentsString_Parser("f ()", pos, arg, err));
  EXPECT_STREQ(err, "Error empty bracket");
  pos = 0;
  EXPECT_FALSE(ExtractArgumentsString_Parser("f (abc", pos, arg, err));
  EXPECT_STREQ(err, "Error brackets");
  pos = 0;
  ASSERT_TRUE(ExtractArgumentsString_Parser("f {x(}", pos, arg, err));  // other kinds are plain
  EXPECT_STREQ(arg, "x(");
  // Capacity 80 holds 78 characters.
  std::string t = "f(" + std::string(78, 'a') + ")";
  pos = 0;
  EXPECT_TRUE(ExtractArgumentsString_Parser(StrIn::C(t.c_str()), pos, arg, err));
  t = "f(" + std::string(79, 'a') + ")";
  pos = 0;
  EXPECT_FALSE(ExtractArgumentsString_Parser(StrIn::C(t.c_str()), pos, arg, err));
  EXPECT_STREQ(err, "String overflow");
}

TEST(ParserTest, RandomRestartsWithTheFixedSeed) {
  InitModule_Parser();
  // Restarting with the same arguments repeats the first RANDOM value, while the second draw
  // differs; values lie in [0, 1).
  Init_Random(-2, 0);
  const double a = Eval("RANDOM").value;
  const double b = Eval("RANDOM").value;
  Init_Random(-2, 0);
  EXPECT_EQ(Eval("RANDOM").value, a);
  EXPECT_NE(a, b);
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 1.0);
}

class ParserStoreTest : public ::testing::Test {
 protected:
  // Shutdown_Parser first clears any store left by an earlier test, so this fresh buffer becomes
  // the equations store; TearDown shuts it down again.
  void SetUp() override {
    InitModule_Parser();
    Shutdown_Parser();
    EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
    ASSERT_NE(EquationsHandle_Parser, nullptr);
  }
  void TearDown() override { Shutdown_Parser(); }
  std::string Line(int32_t k) {
    char line[1024];
    // Line numbers are 1-based, matching the numbers the Find and Replace procedures return.
    Get_BufferText(EquationsHandle_Parser, k, line);
    return line;
  }
};

TEST_F(ParserStoreTest, NamedEquationsMatchWholeNamesOnly) {
  Append_BufferText(EquationsHandle_Parser, "a comment line");
  AppendEquation_Parser("@gain", "3*2");
  AppendEquation_Parser("@ga", "\t 1+1");
  EXPECT_EQ(Line(2), "@gain 3*2");
  EXPECT_EQ(Eval("@gain").value, 6);
  EXPECT_EQ(Eval("@GAIN").value, 6);
  EXPECT_EQ(Eval("@ga").value, 2);  // its own line, not "@gain"
  // Only a formula that is exactly the name is looked up: a leading blank, an appended operator or
  // a shorter prefix all miss.
  Outcome o = Eval(" @gain");
  EXPECT_EQ(o.error, "Equation not found");
  o = Eval("@gain+1");
  EXPECT_EQ(o.error, "Equation not found");
  o = Eval("@g");
  EXPECT_EQ(o.error, "Equation not found");
  char formula[1024];
  // Returns the line number of the match, or 0 when absent; "@GA" shows that case is ignored.
  EXPECT_EQ(FindEquation_Parser("@gain", formula), 2);
  EXPECT_STREQ(formula, "3*2");
  EXPECT_EQ(FindEquation_Parser("@GA", formula), 3);
  EXPECT_STREQ(formula, " 1+1");  // blanks, then tabs removed
  EXPECT_EQ(FindEquation_Parser("@none", formula), 0);
  // Errors inside a named equation are placed in its formula.
  AppendEquation_Parser("@bad", "1 + (2");
  o = Eval("@bad");
  EXPECT_EQ(o.error, "Error brackets");
  // The position refers to the stored formula "1 + (2", where 6 is just past its end.
  EXPECT_EQ(o.position, 6);
  AppendEquation_Parser("@nest", "@gain");
  // A named equation cannot refer to another; the "@" inside it is an illegal character.
  EXPECT_EQ(Eval("@nest").error, "Illegal character");
}

TEST_F(ParserStoreTest, ParameterLinesAreFoundReplacedAndInserted) {
  AppendEquation_Parser("@one", "1");
  AppendEquationAndParams_Parser("@two", "2", "a b");
  AppendEquation_Parser("@three", "3");
  ASSERT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 4);
  // Parameters sit on their own line after the equation: "#" followed by the name without "@".
  EXPECT_EQ(Line(3), "#two a b");
  char formula[1024], params[1024];
  EXPECT_EQ(FindEquationAndParams_Parser("@two", formula, params), 2);
  EXPECT_STREQ(formula, "2");
  EXPECT_STREQ(params, "a b");
  EXPECT_EQ(FindEquationAndParams_Parser("@one", formula, params), 1);
  EXPECT_STREQ(params, "");

  // ReplaceEquationAndParams returns the line of the parameter line it wrote, while
  // ReplaceEquation returns the equation's own line, as the @three call shows.
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@two", "22", "c"), 3);
  EXPECT_EQ(Line(2), "@two 22");
  EXPECT_EQ(Line(3), "#two c");
  // Without a parameter line one is inserted right after the equation.
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@one", "11", "p"), 2);
  EXPECT_EQ(Line(1), "@one 11");
  EXPECT_EQ(Line(2), "#one p");
  EXPECT_EQ(Line(3), "@two 22");
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 5);
  EXPECT_EQ(ReplaceEquation_Parser("@three", "33"), 5);
  EXPECT_EQ(Eval("@three").value, 33);
  // A name not in the store makes both replace procedures return 0.
  EXPECT_EQ(ReplaceEquation_Parser("@four", "4"), 0);
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@four", "4", "x"), 0);
  // Lines are cut at 1024 characters.
  AppendEquation_Parser("@long", StrIn::C(std::string(2000, '1').c_str()));
  EXPECT_EQ(Line(6).size(), 1023u);
}

TEST_F(ParserStoreTest, StoreProceduresDoNothingWithoutAStore) {
  // Shutdown leaves the handle null, so each store call returns 0 and an "@" formula is reported
  // as not found.
  Shutdown_Parser();
  ASSERT_EQ(EquationsHandle_Parser, nullptr);
  char formula[1024], params[1024];
  AppendEquation_Parser("@x", "1");
  EXPECT_EQ(FindEquation_Parser("@x", formula), 0);
  EXPECT_EQ(FindEquationAndParams_Parser("@x", formula, params), 0);
  EXPECT_EQ(ReplaceEquation_Parser("@x", "2"), 0);
  EXPECT_EQ(Eval("@x").error, "Equation not found");
}

TEST_F(ParserStoreTest, EquationsFileLoadedIntoTheStore) {
  // The process id keeps the file name distinct when several test processes run at once.
  const auto path = std::filesystem::temp_directory_path() / ("galvora_parser_equations_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream f(path, std::ios::binary);
    f << "Equations\r\n@offset 10 + 2m\r\n#offset mV\r\n@sum2 [1+1]*3\r\n";
  }
  ASSERT_EQ(Text_Load(StrIn::C(path.string().c_str()), nullptr, EquationsHandle_Parser, 1024,
                      false),
            0);
  std::filesystem::remove(path);
  // The milli suffix makes 10 + 2m equal 10.002. "@SUM2" matches case-insensitively, and [1+1]*3
  // gives 6.
  EXPECT_NEAR(Eval("@offset").value, 10.002, 1e-12);
  EXPECT_EQ(Eval("@SUM2").value, 6);
  char formula[1024], params[1024];
  EXPECT_EQ(FindEquationAndParams_Parser("@offset", formula, params), 2);
  EXPECT_STREQ(params, "mV");
}
}  // namespace
