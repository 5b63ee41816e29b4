// Arrays of reals inside records packed to 4 bytes (the version-8 trees):
// each real is copied through a local, since its address need not be
// aligned for a double.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/Bytes.h"

inline void ProcessPackedLReals(int32_t offset, void* fields, int32_t count) {
  auto* bytes = static_cast<uint8_t*>(fields);
  for (int32_t i = 0; i < count; ++i) {
    double v = 0.0;
    std::memcpy(&v, bytes + 8 * i, sizeof v);
    ProcessLReal_Bytes(offset + 8 * i, v);
    std::memcpy(bytes + 8 * i, &v, sizeof v);
  }
}
