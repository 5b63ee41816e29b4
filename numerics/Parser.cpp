/*
 * Evaluates formula text to a double and keeps a store of named equations. StringToReal_Parser
 * builds an Evaluation, whose Run scans characters and turns numbers, names and operators into a
 * flat token array, one token per operand. Each token is tagged with its bracket depth, the
 * operator and priority joining it to the token before, and an optional function. Closing a
 * bracket or ending the formula calls Reduce, which folds that level's tokens by priority into the
 * token before the bracket. Names that are not built in go to a caller-supplied extension
 * procedure, and the equation functions read and write "name formula" lines, plus parameter lines
 * whose name starts with "#", in the buffer behind EquationsHandle_Parser.
 */
#include "numerics/Parser.h"

#include <cmath>
#include <cstring>

#include "core/BufferText.h"
#include "core/EncodeNext.h"
#include "numerics/LongMath.h"
#include "numerics/Random.h"

// Every store operation shown here returns 0 or does nothing while this is null; Shutdown_Parser
// deletes the buffer and nulls it.
BufferHandle EquationsHandle_Parser = nullptr;

namespace {
bool initialized = false;

// Two-operand operators (code, priority).
enum : uint8_t {
  // The priority is not part of the code; Run passes it to Operator: 4 for ^, 3 for * / %, 2 for +
  // -, 1 for > < =, and 0 for & and the word operators.
  kPlus = 1,
  kMinus = 2,
  kTimes = 3,
  kDivide = 4,
  kRemainder = 5,
  kAnd = 6,
  kNor = 7,
  kOr = 8,
  kXor = 9,
  kPower = 10,
  kGreater = 11,
  kLess = 12,
  kEqual = 13,
};

// Functions applied when a bracket level is reduced into the token.
enum : uint8_t {
  // kNoFunction is only compared against the function field, so sharing the value 1 with kPlus is
  // harmless; kExtensionFunction marks a name the extension procedure will apply when its bracket
  // is reduced.
  kNoFunction = 1,
  kExp = 14,
  kLn,
  kLog,
  kSqrt,
  kFloor,
  kCeil,
  kRound,
  kTrunc,
  kSin,
  kCos,
  kTan,
  kAsin,
  kAcos,
  kAtan,
  kDeg,
  kRad,
  kAbs,
  kExtensionFunction = 31,
};

struct NamedCode {
  const char* name;
  uint8_t code;
};

// Compared with the upper-cased name, so any spelling case matches; the ARC forms are aliases of
// the short names.
constexpr NamedCode kFunctions[] = {
    {"EXP", kExp},     {"LN", kLn},         {"LOG", kLog},       {"SQRT", kSqrt},
    {"FLOOR", kFloor}, {"CEIL", kCeil},     {"ROUND", kRound},   {"TRUNC", kTrunc},
    {"SIN", kSin},     {"COS", kCos},       {"TAN", kTan},       {"ASIN", kAsin},
    {"ARCSIN", kAsin}, {"ACOS", kAcos},     {"ARCCOS", kAcos},   {"ATAN", kAtan},
    {"ARCTAN", kAtan}, {"DEG", kDeg},       {"RAD", kRad},       {"ABS", kAbs},
};

// Word operators share priority 0 with "&".
constexpr NamedCode kWordOperators[] = {{"NOR", kNor}, {"OR", kOr}, {"XOR", kXor}};

constexpr int32_t kNameHigh = NameLength_Parser - 1;

// One operand and the operator and function that join it to its
// neighbours.
struct ParserToken {
  double value;
  int32_t level;     // bracket depth at which the token was created
  int32_t priority;  // of the operator joining it to the token before
  // Upper-cased identifier; for an extension function it is kept until the bracket is reduced and
  // then passed back to the extension.
  char name[NameLength_Parser];
  // The operator joining this token to the one before; once the operand arrives, a minus is turned
  // into a plus with a negated value.
  uint8_t op;
  uint8_t function;
  // Set when an operand or a reduced bracket has filled the token; Run uses it to reject empty
  // brackets.
  bool hasValue;
};

// With kPlus as the default operator, a token without an explicit operator adds; the priority of
// tok[0] is never read by Reduce.
void StartToken(ParserToken& t, int32_t level, int32_t priority) {
  t.value = 0.0;
  t.level = level;
  t.priority = priority;
  t.name[0] = '\0';
  t.op = kPlus;
  t.function = kNoFunction;
  t.hasValue = false;
}

// A minus is bound to the operand right after it.
void PendingMinus(ParserToken& t) {
  // Example: "5-3" stores 5, then -3 joined by plus. In "-2^2" the minus binds to 2 before the
  // power is folded, so the result is (-2) ^ 2.
  if (t.op == kMinus) {
    t.value = -t.value;
    t.op = kPlus;
  }
}

// Bit operands: nearest integer, halves away from zero, as 32-bit two's
// complement; outside the 32-bit range the low 32 bits (NaN and infinities
// give 0).
uint32_t ToBits(double x) {
  if (!std::isfinite(x)) return 0;
  // Example: -1 rounds to -1, fmod gives -1, and adding 2^32 yields 4294967295, all bits set.
  double m = std::fmod(std::round(x), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

double Combine(double a, double b, uint8_t op) {
  switch (op) {
    case kPlus:
      return a + b;
    case kMinus:
      return a - b;
    case kTimes:
      return a * b;
    case kDivide:
      return a / b;
    case kRemainder:
      // std::remainder rounds the quotient to nearest, so 7 % 4 gives 7 - 2*4 = -1.
      return std::remainder(a, b);
    case kAnd:
      // Bit results come back as unsigned values, so -1 & -1 yields 4294967295, not -1.
      return static_cast<double>(ToBits(a) & ToBits(b));
    case kNor:
      return static_cast<double>(ToBits(a) & ~ToBits(b));
    case kOr:
      return static_cast<double>(ToBits(a) | ToBits(b));
    case kXor:
      return static_cast<double>(ToBits(a) ^ ToBits(b));
    case kPower:
      return power_LongMath(a, b);
    case kGreater:
      // Comparisons yield 1 or 0, which the bit operators at priority 0 can then join.
      return a > b ? 1.0 : 0.0;
    case kLess:
      return a < b ? 1.0 : 0.0;
    case kEqual:
      return a == b ? 1.0 : 0.0;
    default:
      return a + b;
  }
}

double ApplyFunction(uint8_t f, double x) {
  switch (f) {
    case kExp:
      return std::exp(x);
    case kLn:
      return std::log(x);
    case kLog:
      return std::log10(x);
    case kSqrt:
      return std::sqrt(x);
    case kFloor:
      return std::floor(x);
    case kCeil:
      return std::ceil(x);
    case kRound:
      return std::round(x);
    case kTrunc:
      return std::trunc(x);
    case kSin:
      return std::sin(x);
    case kCos:
      return std::cos(x);
    case kTan:
      return std::tan(x);
    case kAsin:
      return std::asin(x);
    case kAcos:
      return std::acos(x);
    case kAtan:
      return std::atan(x);
    case kDeg:
      return RadToDeg_LongMath(x);
    case kRad:
      return DegToRad_LongMath(x);
    case kAbs:
      return std::fabs(x);
    default:
      return x;
  }
}

// Letters, digits and every character not listed stay part of a name, so "X1" is read as one
// identifier.
bool IsNameEnd(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case ' ':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '^':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads past the view as '\0', so a scan can stop at the end without an extra bound check.
char CharAt(StrIn t, int32_t p) { return (p >= 0 && p <= t.high) ? t.s[p] : '\0'; }

// Callers pass only the three opening characters; anything other than '(' or '[' is treated as
// '{'.
char ClosingOf(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    default:
      return '}';
  }
}

// The evaluation of one formula; all its state lives in the call.
struct Evaluation {
  StrIn text;
  StrOut error;
  // A reference to the caller's position, so Fail and the extension report the error index
  // straight back to StringToReal_Parser.
  int32_t& position;
  ParserExtensionProc extension;
  void* extensionArgs;
  // tok[idx] is always the token being filled; tok[0..idx-1] hold the operands already read.
  ParserToken tok[MaxTokens_Parser];
  int32_t idx = 0;
  int32_t depth = 0;
  // The opening character for each open depth, checked against the closing one.
  char brackets[MaxTokens_Parser];
  // Both flags start TRUE, so a formula or a bracket may begin with a sign.
  bool operatorAllowed = true;
  bool operandExpected = true;

  Evaluation(StrIn t, StrOut e, int32_t& p, ParserExtensionProc x, void* a)
      : text(t), error(e), position(p), extension(x), extensionArgs(a) {}

  bool Fail(const char* message, int32_t at) {
    Assign_Strings(error, StrIn::C(message));
    position = at;
    return false;
  }

  // The new token takes the current depth and the default priority 2; it fails once
  // MaxTokens_Parser tokens would be needed.
  bool NewToken(int32_t at) {
    ++idx;
    if (idx >= MaxTokens_Parser) return Fail("Too many tokens", at);
    StartToken(tok[idx], depth, 2);
    return true;
  }

  // An operand has arrived in the current token.
  bool Operand(double value, int32_t at) {
    // A value is rejected right after another operand or a closing bracket; on success the token
    // is filled and the next token is opened.
    if (!operandExpected) return Fail("Error parsing", at);
    ParserToken& t = tok[idx];
    t.value = value;
    t.hasValue = true;
    PendingMinus(t);
    operatorAllowed = true;
    operandExpected = false;
    return NewToken(at);
  }

  // The operator is stored on the token still waiting for its operand, because op and priority
  // describe the join to the token before. Two operators in a row fail, as in "2 - -3".
  bool Operator(uint8_t op, int32_t priority, int32_t at) {
    if (!operatorAllowed) return Fail("Error parsing", at);
    tok[idx].op = op;
    tok[idx].priority = priority;
    operatorAllowed = false;
    operandExpected = true;
    return true;
  }

  // A function is allowed only where an operand may start; its code is applied when the token's
  // bracket level is reduced.
  bool Function(uint8_t code, int32_t at) {
    if (!operandExpected) return Fail("Error parsing", at);
    tok[idx].function = code;
    operatorAllowed = false;
    operandExpected = true;
    return true;
  }

  // Reduces the bracket level that ends at token p (p = -1 for a formula
  // that ended before its first operand); p becomes the token that holds
  // the level's value.
  bool Reduce(int32_t& p, int32_t at) {
    // An empty formula ends here, and the untouched tok[0] gives the result 0.
    if (p < 0) {
      p = 0;
    } else {
      const int32_t level = tok[p].level;
      int32_t i = p;
      while (i > 0 && tok[i - 1].level >= level) --i;
      // Each pass folds, from left to right, every token whose priority is at least pri into the
      // token before. Example: "1+2*3>6" gives 6, then 7, then 1. Equal priorities fold from the
      // left, so 2^3^2 is (2^3)^2.
      for (int32_t pri = 4; pri >= 0; --pri) {
        int32_t j = i + 1;
        while (j <= p) {
          if (tok[j].priority < pri) {
            ++j;
            continue;
          }
          tok[j - 1].value = Combine(tok[j - 1].value, tok[j].value, tok[j].op);
          tok[j - 1].hasValue = true;
          // Closes the gap left by the consumed token; j is not advanced because the next token
          // has moved into it.
          for (int32_t k = j; k < p; ++k) tok[k] = tok[k + 1];
          --p;
        }
      }
      // The level's value moves into the token before the bracket, which holds that bracket's
      // operator, function and pending minus. In "2*(3+4)" the token carrying * receives 7.
      if (i > 0) {
        tok[i - 1].value = tok[i].value;
        p = i - 1;
      } else {
        p = 0;
      }
    }
    ParserToken& t = tok[p];
    // The extension is called again with FALSE, this time to apply the named function to the
    // bracket's value, with no text to scan.
    if (t.function == kExtensionFunction) {
      bool isValue = false;
      double value = t.value;
      int32_t privatePosition = 0;
      if (!extension(false, StrIn(t.name, kNameHigh), StrIn::C(""), privatePosition, t.value,
                     isValue, value, error, extensionArgs)) {
        position = at;
        return false;
      }
      t.value = value;
    } else if (t.function != kNoFunction) {
      t.value = ApplyFunction(t.function, t.value);
    }
    t.hasValue = true;
    t.function = kNoFunction;
    // This applies a minus written before a bracket, as in "-(3)".
    PendingMinus(t);
    return true;
  }

  // Reads a name and leaves pos on its last character, because Run then advances by one. Names are
  // resolved in this order: built-in functions, word operators, constants, RANDOM, and then the
  // extension.
  bool Identifier(int32_t& pos) {
    const int32_t start = pos;
    ParserToken& t = tok[idx];
    int32_t len = 0;
    int32_t p = pos;
    while (p <= text.high && !IsNameEnd(text.s[p])) {
      // The name fails before it could fill the buffer, which leaves room for the terminator.
      if (len >= kNameHigh - 1) return Fail("String overflow", start);
      t.name[len++] = Upper(text.s[p]);
      ++p;
    }
    t.name[len] = '\0';
    pos = p - 1;
    for (const NamedCode& f : kFunctions) {
      if (std::strcmp(t.name, f.name) == 0) return Function(f.code, start);
    }
    for (const NamedCode& w : kWordOperators) {
      if (std::strcmp(t.name, w.name) == 0) return Operator(w.code, 0, start);
    }
    if (std::strcmp(t.name, "E") == 0) return Operand(2.718281828459045, start);
    if (std::strcmp(t.name, "PI") == 0) return Operand(3.141592653589793, start);
    if (std::strcmp(t.name, "INF") == 0) return Operand(Inf_LongMath, start);
    if (std::strcmp(t.name, "NAN") == 0) return Operand(NaN_LongMath, start);
    if (std::strcmp(t.name, "RANDOM") == 0) {
      // Checked before drawing, so a parse error does not advance the random sequence.
      if (!operandExpected) return Fail("Error parsing", start);
      return Operand(Random_Random(), start);
    }
    bool isValue = false;
    double value = 0.0;
    // The extension receives pos on the name's last character and may advance it over text it
    // consumes, for example with ExtractArgumentsString_Parser, which starts reading at position +
    // 1.
    if (!extension(true, StrIn(t.name, kNameHigh), text, pos, NaN_LongMath, isValue, value,
                   error, extensionArgs)) {
      position = pos;
      return false;
    }
    // isValue TRUE makes the name an operand; otherwise the name becomes a function applied when
    // its bracket closes.
    if (isValue) return Operand(value, start);
    return Function(kExtensionFunction, start);
  }

  // Scans until '\0' or ';'. Running past text.high without meeting either fails with "String
  // overflow".
  bool Run(double& result) {
    StartToken(tok[0], 0, 0);
    int32_t pos = 0;
    for (;;) {
      if (pos > text.high) return Fail("String overflow", pos);
      const char c = text.s[pos];
      switch (c) {
        case '\0':
        case ';': {
          if (depth > 0) return Fail("Error brackets", pos);
          // idx is the empty token after the last operand, so the last filled token is idx - 1.
          int32_t p = idx - 1;
          if (!Reduce(p, pos)) return false;
          result = tok[0].value;
          return true;
        }
        case ' ':
        case '\t':
          break;
        case '(':
        case '[':
        case '{':
          // The new token gets the deeper level; the token left behind keeps the operator and
          // function that apply to the whole bracket.
          brackets[depth++] = c;
          if (!NewToken(pos)) return false;
          operatorAllowed = true;
          operandExpected = true;
          break;
        case ')':
        case ']':
        case '}': {
          if (depth == 0) return Fail("Error brackets", pos);
          // Rejects a closing bracket right after an operator or a function, as in "(2+)".
          if (!operatorAllowed) return Fail("Error parsing", pos);
          if (ClosingOf(brackets[depth - 1]) != c) return Fail("Error bracket mismatch", pos);
          if (!tok[idx - 1].hasValue) return Fail("Error empty bracket", pos);
          int32_t p = idx - 1;
          if (!Reduce(p, pos)) return false;
          // idx moves back to the token now holding the bracket's value, and a fresh token follows
          // it.
          idx = p;
          --depth;
          if (!NewToken(pos)) return false;
          operatorAllowed = true;
          // After a bracket an operator must follow, so "(2)3" fails.
          operandExpected = false;
          break;
        }
        case '+':
          if (!Operator(kPlus, 2, pos)) return false;
          break;
        case '-':
          if (!Operator(kMinus, 2, pos)) return false;
          break;
        case '*':
          if (!Operator(kTimes, 3, pos)) return false;
          break;
        case '/':
          if (!Operator(kDivide, 3, pos)) return false;
          break;
        case '%':
          if (!Operator(kRemainder, 3, pos)) return false;
          break;
        case '^':
          if (!Operator(kPower, 4, pos)) return false;
          break;
        case '&':
          if (!Operator(kAnd, 0, pos)) return false;
          break;
        case '>':
          if (!Operator(kGreater, 1, pos)) return false;
          break;
        case '<':
          if (!Operator(kLess, 1, pos)) return false;
          break;
        case '=':
          if (!Operator(kEqual, 1, pos)) return false;
          break;
        default:
          if (c >= '0' && c <= '9') {
            if (!operandExpected) return Fail("Error parsing", pos);
            int32_t next = pos;
            double value = 0.0;
            // Engineering_EncodeNext moves next past the number; pos is then left on the number's
            // last character for the loop's increment.
            if (!Engineering_EncodeNext(text, next, value) || next <= pos) {
              return Fail("Error encoding", pos);
            }
            if (!Operand(value, pos)) return false;
            pos = next - 1;
          } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (!Identifier(pos)) return false;
          } else {
            return Fail("Illegal character", pos);
          }
          break;
      }
      ++pos;
    }
  }
};

// The length of a name without trailing blanks and tabs.
int32_t NameLength(StrIn name) {
  int32_t n = Length_Strings(name);
  while (n > 0 && (name.s[n - 1] == ' ' || name.s[n - 1] == '\t')) --n;
  return n;
}

// TRUE when line starts with the n characters of name (any case) as a
// whole name: a blank, a tab or the end of the line follows.
bool StartsWithName(const char* line, const char* name, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    if (line[k] == '\0' || Upper(line[k]) != Upper(name[k])) return false;
  }
  const char after = line[n];
  return after == '\0' || after == ' ' || after == '\t';
}

// The line number of the first store line that holds the name, and the
// rest of that line (leading blanks, then leading tabs removed); 0 when
// none.
int32_t FindLine(const char* name, int32_t n, StrOut rest) {
  // A name with no characters left after the trailing blanks are dropped never matches.
  if (EquationsHandle_Parser == nullptr || n <= 0) return 0;
  char line[EquationLength_Parser];
  const int32_t count = RecordCount_BufferText(EquationsHandle_Parser);
  for (int32_t k = 1; k <= count; ++k) {
    Get_BufferText(EquationsHandle_Parser, k, line);
    if (!StartsWithName(line, name, n)) continue;
    const char* r = line + n;
    while (*r == ' ') ++r;
    while (*r == '\t') ++r;
    Assign_Strings(rest, StrIn::C(r));
    return k;
  }
  return 0;
}

// name (first n characters), one blank and the text, cut at the capacity
// of a store line; with parameter TRUE the name's first character
// becomes "#".
void BuildLine(char (&line)[EquationLength_Parser], StrIn name, StrIn text, bool parameter) {
  line[0] = '\0';
  Assign_Strings(line, name);
  if (parameter && line[0] != '\0') line[0] = '#';
  Concat_Strings(line, " ");
  Concat_Strings(line, text);
}

// The parameter-line key for name; it matches what BuildLine writes when parameter is TRUE.
void ParamName(char (&out)[EquationLength_Parser], StrIn name) {
  out[0] = '\0';
  Assign_Strings(out, name);
  if (out[0] != '\0') out[0] = '#';
}
}  // namespace

void InitModule_Parser() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_EncodeNext();
  InitModule_Random();
  EquationsHandle_Parser = nullptr;
  // RANDOM yields the same sequence on every start of the program.
  Init_Random(-2, 0);
}

void Shutdown_Parser() {
  if (EquationsHandle_Parser != nullptr) Delete_Buffer(EquationsHandle_Parser);
  EquationsHandle_Parser = nullptr;
}

bool StringToReal_Parser(StrIn formula, double& result, StrOut errorText,
                         int32_t& position, ParserExtensionProc extension,
                         void* extensionArgs) {
  // On every failure the result stays NaN, and position holds the index of the failure.
  result = NaN_LongMath;
  Clear_Strings(errorText);
  position = 0;
  if (extension == nullptr) extension = EmptyExtensionProc_Parser;
  int32_t start = 0;
  while (start <= formula.high && formula.s[start] == ' ') ++start;
  StrIn text = formula;
  char equation[EquationLength_Parser];
  // The whole formula, "@" included, is passed as the equation name, so stored equation names
  // carry the "@".
  if (CharAt(formula, start) == '@') {
    // The whole formula names a named equation, whose formula is scanned
    // instead; a "@" inside it is an illegal character.
    if (FindEquation_Parser(formula, equation) == 0) {
      Assign_Strings(errorText, "Equation not found");
      position = start;
      return false;
    }
    text = StrIn(equation, EquationLength_Parser - 1);
  }
  Evaluation e(text, errorText, position, extension, extensionArgs);
  double value = 0.0;
  if (!e.Run(value)) {
    result = NaN_LongMath;
    return false;
  }
  result = value;
  // Success always reports position 0.
  position = 0;
  return true;
}

// The default extension makes every unknown name fail with "Unknown token".
bool EmptyExtensionProc_Parser(bool, StrIn, StrIn, int32_t&, double, bool& isValue, double&,
                               StrOut errorText, void*) {
  isValue = false;
  Assign_Strings(errorText, "Unknown token");
  return false;
}

// Example: with text "F(2*(3))" and position 0, argument becomes "2*(3)" and position ends at 7,
// on the closing bracket.
bool ExtractArgumentsString_Parser(StrIn text, int32_t& position, StrOut argument,
                                   StrOut errorText) {
  Clear_Strings(argument);
  int32_t p = position + 1;
  while (p <= text.high && text.s[p] == ' ') ++p;
  if (p > text.high) {
    position = p;
    Assign_Strings(errorText, "String overflow");
    return false;
  }
  const char open = text.s[p];
  if (open != '(' && open != '[' && open != '{') {
    position = p;
    Assign_Strings(errorText, "Error brackets");
    return false;
  }
  const char close = ClosingOf(open);
  // nest counts only brackets of the opening kind; other bracket kinds are copied as plain
  // characters.
  int32_t nest = 0;
  int32_t k = 0;
  ++p;
  for (;;) {
    if (p > text.high) {
      position = p;
      Assign_Strings(errorText, "String overflow");
      return false;
    }
    const char c = text.s[p];
    if (c == '\0') {
      position = p;
      Assign_Strings(errorText, "Error brackets");
      return false;
    }
    if (c == close) {
      if (nest == 0) break;
      --nest;
    } else if (c == open) {
      ++nest;
    }
    // Fails before the copy would reach argument.high, which keeps room for the terminator.
    if (k + 1 >= argument.high) {
      position = p;
      Assign_Strings(errorText, "String overflow");
      return false;
    }
    argument.s[k++] = c;
    ++p;
  }
  argument.s[k] = '\0';
  position = p;
  if (k == 0) {
    Assign_Strings(errorText, "Error empty bracket");
    return false;
  }
  return true;
}

int32_t FindEquation_Parser(StrIn name, StrOut formula) {
  Clear_Strings(formula);
  return FindLine(name.s, NameLength(name), formula);
}

// params stays empty when the equation exists but has no parameter line; the return value is
// always the equation's line.
int32_t FindEquationAndParams_Parser(StrIn name, StrOut formula, StrOut params) {
  Clear_Strings(params);
  const int32_t line = FindEquation_Parser(name, formula);
  if (line == 0) return 0;
  char pname[EquationLength_Parser];
  ParamName(pname, name);
  FindLine(pname, NameLength(pname), params);
  return line;
}

// Only an equation that already exists is replaced; the result is its line, or 0 when the name is
// absent or the buffer refuses the replacement.
int32_t ReplaceEquation_Parser(StrIn name, StrIn formula) {
  char old[EquationLength_Parser];
  const int32_t line = FindLine(name.s, NameLength(name), old);
  if (line == 0) return 0;
  char text[EquationLength_Parser];
  BuildLine(text, name, formula, false);
  return Replace_BufferText(EquationsHandle_Parser, line, text) ? line : 0;
}

// When no parameter line exists, one is inserted right after the equation's line; the result is
// the parameter line's number, or 0.
int32_t ReplaceEquationAndParams_Parser(StrIn name, StrIn formula, StrIn params) {
  const int32_t line = ReplaceEquation_Parser(name, formula);
  if (line == 0) return 0;
  char pname[EquationLength_Parser];
  ParamName(pname, name);
  char old[EquationLength_Parser];
  char text[EquationLength_Parser];
  BuildLine(text, name, params, true);
  int32_t pline = FindLine(pname, NameLength(pname), old);
  if (pline == 0) {
    pline = line + 1;
    if (!Insert_BufferText(EquationsHandle_Parser, pline, 1)) return 0;
  }
  return Replace_BufferText(EquationsHandle_Parser, pline, text) ? pline : 0;
}

// No check is made for an existing line of the same name, and FindLine returns the first match, so
// an earlier line with that name would still be found.
void AppendEquation_Parser(StrIn name, StrIn formula) {
  if (EquationsHandle_Parser == nullptr) return;
  char text[EquationLength_Parser];
  BuildLine(text, name, formula, false);
  Append_BufferText(EquationsHandle_Parser, text);
}

void AppendEquationAndParams_Parser(StrIn name, StrIn formula, StrIn params) {
  if (EquationsHandle_Parser == nullptr) return;
  AppendEquation_Parser(name, formula);
  char text[EquationLength_Parser];
  BuildLine(text, name, params, true);
  Append_BufferText(EquationsHandle_Parser, text);
}
