// Reading numbers one after the other from a line: each procedure reads the
// next number from pos and leaves pos behind what it read. TRUE when a
// number was read. Integers stop before ",", "." and ";" (the caller steps
// over the separator); see core/Encode.h for the forms of each kind.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_EncodeNext();

bool Integer_EncodeNext(StrIn text, int32_t& pos, int32_t& value);
bool Int32_EncodeNext(StrIn text, int32_t& pos, int32_t& value);
bool Int16_EncodeNext(StrIn text, int32_t& pos, int16_t& value);
bool Cardinal_EncodeNext(StrIn text, int32_t& pos, uint32_t& value);
bool Card32_EncodeNext(StrIn text, int32_t& pos, uint32_t& value);
bool Card16_EncodeNext(StrIn text, int32_t& pos, uint16_t& value);
bool Real_EncodeNext(StrIn text, int32_t& pos, double& value);
bool Engineering_EncodeNext(StrIn text, int32_t& pos, double& value);
bool Set16_EncodeNext(StrIn text, int32_t& pos, uint16_t& set);
bool Set32_EncodeNext(StrIn text, int32_t& pos, uint32_t& set);
