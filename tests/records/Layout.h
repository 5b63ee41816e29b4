// Builds expected file images field by field in either byte order, so that
// tests compare a writer's bytes with a layout written down independently.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct Layout {
  std::vector<uint8_t> bytes;
  bool bigEndian = false;

  explicit Layout(size_t size, bool big = false) : bytes(size, 0), bigEndian(big) {}

  template <typename T>
  void Put(size_t offset, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    const bool hostLittle = [] { uint16_t one = 1; return *reinterpret_cast<uint8_t*>(&one) == 1; }();
    if (hostLittle == bigEndian)
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    std::memcpy(&bytes[offset], raw, sizeof(T));
  }
  void I8(size_t o, uint8_t v) { bytes[o] = v; }
  void I16(size_t o, int16_t v) { Put(o, v); }
  void U16(size_t o, uint16_t v) { Put(o, v); }
  void I32(size_t o, int32_t v) { Put(o, v); }
  void F32(size_t o, float v) { Put(o, v); }
  void F64(size_t o, double v) { Put(o, v); }
  void Text(size_t o, const std::string& s) { std::memcpy(&bytes[o], s.data(), s.size()); }
  uint8_t* data() { return bytes.data(); }
};

inline bool HostIsLittle() {
  uint16_t one = 1;
  return *reinterpret_cast<uint8_t*>(&one) == 1;
}
