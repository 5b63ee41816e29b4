// The expression parser: turns a one-line formula into a 64-bit real.
// Numbers (with magnitude prefixes), brackets ( [ {, the operators
// + - * / % ^ & NOR OR XOR > < =, the functions EXP LN LOG SQRT FLOOR CEIL
// ROUND TRUNC SIN COS TAN ASIN ACOS ATAN DEG RAD ABS, the constants E PI
// INF NAN RANDOM, and references to named equations ("@name"). Any other
// name goes to the caller's extension procedure. A ";" starts a comment.
//
// The module also keeps the store of named equations: the text-line
// buffer "ParserEquations", whose lines "@name formula" are the named
// equations and "#name params" their parameter lines.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"

// The extension's procedure. lookup TRUE: the scanner met an unknown name
// in text; position is the index of the name's last character and may be
// moved on over text the extension consumes (left on its last character);
// argument is NaN; set isValue TRUE and value for an operand, or leave
// isValue FALSE for a function of the bracket that follows. lookup FALSE:
// the function name is evaluated on argument into value (text is empty).
// Returns FALSE with errorText set on error.
using ParserExtensionProc = bool (*)(bool lookup, StrIn name, StrIn text,
                                     int32_t& position, double argument,
                                     bool& isValue, double& value,
                                     StrOut errorText, void* arguments);

constexpr int32_t MaxTokens_Parser = 100;
constexpr int32_t NameLength_Parser = 26;      // name array, 25 characters
constexpr int32_t EquationLength_Parser = 1024;  // store lines and copies

// The named equations, or NULL while no equations file is loaded.
extern BufferHandle EquationsHandle_Parser;

void InitModule_Parser();
void Shutdown_Parser();

// TRUE with the value in result; or FALSE with result NaN, the message in
// errorText and the index of the offending character in position (in the
// named equation's formula when the formula names one).
bool StringToReal_Parser(StrIn formula, double& result, StrOut errorText,
                         int32_t& position, ParserExtensionProc extension,
                         void* extensionArgs);

// Knows no name: isValue FALSE, "Unknown token", FALSE.
bool EmptyExtensionProc_Parser(bool lookup, StrIn name, StrIn text,
                               int32_t& position, double argument,
                               bool& isValue, double& value, StrOut errorText,
                               void* arguments);

// Reads the bracketed argument after an identifier, from position: over
// blanks to "(", "[" or "{", then up to the matching bracket (brackets of
// the same kind nest). Leaves position on the closing bracket.
bool ExtractArgumentsString_Parser(StrIn text, int32_t& position,
                                   StrOut argument, StrOut errorText);

// Line number (from 1) of the named equation, with its formula; 0 when
// there is none or no store. The name (with its "@", any case) must be a
// whole name on the line: "@ga" does not find "@gain".
int32_t FindEquation_Parser(StrIn name, StrOut formula);
// As FindEquation_Parser; params receives the text of the parameter line
// ("#" in place of the name's "@"), empty when there is none.
int32_t FindEquationAndParams_Parser(StrIn name, StrOut formula, StrOut params);
// Replaces the named equation's line; its line number, or 0.
int32_t ReplaceEquation_Parser(StrIn name, StrIn formula);
// Replaces the equation and writes its parameter line (a new line right
// after the equation when it has none); the parameter line's number, or 0.
int32_t ReplaceEquationAndParams_Parser(StrIn name, StrIn formula, StrIn params);
void AppendEquation_Parser(StrIn name, StrIn formula);
void AppendEquationAndParams_Parser(StrIn name, StrIn formula, StrIn params);
