// The records of the marker tree (root and marker) in their memory form.
// Markers below the root are kept in non-decreasing time order.
#pragma once
#include <cstdint>

#include "core/RealTime.h"

struct MarkerRoot {
  int32_t Version;  // 1
};

struct MarkerRecord {
  RealTimeSeconds Time;
  char Text[80];
  int32_t Number;
  uint8_t Kind;  // 0 general, 1 solution number, 2 solution value
};

extern int32_t RamSizes_MarkerBase[2];

void InitModule_MarkerBase();
