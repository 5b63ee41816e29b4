// Numbers to text. Every procedure appends to the text already in the
// array, from its first NUL on; a full array (no NUL) is left as it is.
// width <= 0 is free format (only the characters needed); a positive width
// is a right-justified field. A number that does not fit its field becomes
// the overflow field: asterisks, after one blank when the width is 3 or
// more. Reals that are not finite are written "INF" or "NAN".
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_Decode();

// Decimal, "-" in front of negative values.
void Integer_Decode(int32_t value, StrOut text, int32_t width);
void Cardinal_Decode(uint32_t value, StrOut text, int32_t width);
// Digits 0-9 and A-F (0-7), right-justified; nothing for width <= 0.
void Hexadecimal_Decode(uint32_t value, StrOut text, int32_t width);
void Octal_Decode(uint32_t value, StrOut text, int32_t width);
// "1" and "0", highest bit first. In a field all `bits` bits are written
// (bits outside 1..32, or 1..16, mean all); free format starts at the
// highest set bit.
void Set32_Decode(uint32_t set, StrOut text, int32_t width, int32_t bits);
void Set16_Decode(uint16_t set, StrOut text, int32_t width, int32_t bits);
// Fixed notation with `decimals` decimals, falling back to scientific
// notation when the value is too wide for the field.
void Fixed_Decode(double value, StrOut text, int32_t width, int32_t decimals);
// Scientific notation with width - 6 significant digits ("1.235E+04").
void Scientific_Decode(double value, StrOut text, int32_t width);
// Engineering notation with width - 3 significant digits and a magnitude
// prefix of "yzafpn\xB5m kMGTPEZY" in place of the exponent ("123.00\xB5").
void Engineering_Decode(double value, StrOut text, int32_t width);
