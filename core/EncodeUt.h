// The scanners behind every number the program reads from text: integers,
// reals (with an optional magnitude prefix) and bit sets; the table of
// magnitude prefixes; the switch that lets a comma serve as decimal point.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The micro sign in the program's 8-bit texts.
constexpr char Micro_EncodeUt = '\xB5';

void InitModule_EncodeUt();

// Prefix character for 10^(3k), k from -8 ("y") to 8 ("Y"); k = 0 is the
// blank (no prefix), k = -2 the micro sign. NUL for any other k.
char GetMagnitudeUnit_EncodeUt(int32_t k);

// Sets whether a comma serves as decimal point in reals (TRUE at start);
// returns the previous setting.
bool AllowComma_EncodeUt(bool allow);

// Reads an unsigned integer at pos, after blanks and an optional sign
// ("-" only when signAllowed; otherwise overflow is set and FALSE
// returned). Stops before ",", "." and ";". Directly behind the digits one
// of k M G T P E Z Y is consumed and scales the value by 1000 per step.
// A value beyond limit (beyond limit + 1 after "-", the magnitude of the
// most negative value) sets overflow, gives value = limit and FALSE.
// TRUE when at least one digit was read and nothing overflowed. pos is left
// on the first character not read.
bool NextNumber_EncodeUt(StrIn text, uint32_t& value, bool& positive, bool& overflow,
                         int32_t& pos, uint32_t limit, bool signAllowed);

// Reads a real at pos: sign, digits, decimal point (or comma while
// allowed), exponent; "NAN" / "INF" in any case. With engineering, one
// blank and a magnitude prefix ("u" for micro) may follow. end receives the
// length of the text. TRUE when a number was read and converted; x is 0
// when no digit was seen.
bool NextReal_EncodeUt(StrIn text, int32_t& pos, int32_t& end, bool engineering, double& x);

// TRUE (the default): plain decimal texts are read without the general
// scan's work copy. Tests turn it off to compare both ways.
extern bool PlainRealPath_EncodeUt;

// Reads a run of "0" and "1" at pos (after blanks): the last of the first
// 16 (32) digits is bit 0. TRUE when digits were read and the character
// behind them is NUL, a blank or a comma.
bool NextSet16_EncodeUt(StrIn text, uint16_t& set, int32_t& pos);
bool NextSet32_EncodeUt(StrIn text, uint32_t& set, int32_t& pos);
