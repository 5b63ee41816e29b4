// Whole texts to numbers. Each procedure reads one number from position 0
// and returns -1 when the text is a correct number, otherwise the position
// at which reading stopped. The result variable holds what was read (the
// limit after an overflow, 0 when nothing was read).
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_Encode();

// Signed decimal, limit 2147483647 (its complement after "-"); an optional
// prefix k M G ... Y scales by 10^3 steps. Characters behind the number are
// not checked ("12x" is correct).
int32_t Integer_Encode(StrIn text, int32_t& value);
// Unsigned decimal, limit 4294967295; a minus sign is wrong (value 0).
int32_t Cardinal_Encode(StrIn text, uint32_t& value);
// Hexadecimal digits after leading blanks; FFFFFFFF after an overflow.
int32_t Hexadecimal_Encode(StrIn text, uint32_t& value);
// Octal digits after leading blanks; FFFFFFFF after an overflow.
int32_t Octal_Encode(StrIn text, uint32_t& value);
// A real filling the whole text (trailing blanks allowed).
int32_t Real_Encode(StrIn text, double& value);
// A real with an optional magnitude prefix ("2.5m", "10 u"), whole text.
int32_t Engineering_Encode(StrIn text, double& value);
// Binary digits, the last one bit 0.
int32_t Set16_Encode(StrIn text, uint16_t& set);
int32_t Set32_Encode(StrIn text, uint32_t& set);
