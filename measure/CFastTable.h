// The C-fast table of an amplifier: three blocks of 769 real32 values, one
// for C-fast 1, C-fast 2 and the C-fast time constant. Entry 0 of a block is
// the sample interval in seconds, entries 1..256 a 16 x 16 matrix (row: time
// constant from 0.5 us to 8 us, column: response point 0..15). Stores, file
// images and EEPROM areas move it as a whole.
#pragma once
#include <cstdint>

constexpr int32_t kBlock_CFastTable = 769;
constexpr int32_t kValues_CFastTable = 3 * kBlock_CFastTable;

using CFastTable = float[kValues_CFastTable];

static_assert(sizeof(CFastTable) == 9228);
