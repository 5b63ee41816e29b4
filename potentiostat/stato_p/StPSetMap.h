// What the two board maps share: changing switch bits in an image and the
// table form of the selector controls. Private to StPSet_P1 and StPSet_P2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"

namespace stp_map {

constexpr StatoErrorCode kRangeError = 17;

// image[address] := value AND 0x0F; nothing sent.
inline void Set4Switches(StatoPRegisterImage& image, uint16_t address, uint16_t value) {
  image[address] = static_cast<uint16_t>(value & 0x0F);
}

// Sets or clears bit 0..3 of image[address]; nothing sent.
inline void Set1Switch(StatoPRegisterImage& image, uint16_t address, int32_t bit, bool on) {
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  image[address] = static_cast<uint16_t>(on ? (image[address] | mask) : (image[address] & ~mask));
}

// A two-state control: one bit, then the pair that holds it.
inline void Switch1(StatoPRegisterImage& image, uint16_t address, int32_t bit, bool on) {
  Set1Switch(image, address, bit, on);
  SendSwitchValue_StPSet(address, image);
}

// A selector owns some bits (mask) of G switch groups; row v of bits gives
// what value v sets in each group (a whole group: mask 0x0F). The groups
// are changed first, then each is sent in table order. A value outside
// the table sets the range error and changes nothing.
template <std::size_t G, std::size_t V>
void Selector(StatoPRegisterImage& image, int32_t value, const uint16_t (&address)[G], const uint8_t (&mask)[G],
              const uint8_t (&bits)[V][G]) {
  if (value < 0 || static_cast<std::size_t>(value) >= V) {
    Error_StatoTypes = kRangeError;
    return;
  }
  for (std::size_t g = 0; g < G; ++g) {
    if (mask[g] == 0x0F)
      Set4Switches(image, address[g], bits[value][g]);
    else
      image[address[g]] = static_cast<uint16_t>((image[address[g]] & ~mask[g]) | bits[value][g]);
  }
  for (std::size_t g = 0; g < G; ++g) SendSwitchValue_StPSet(address[g], image);
}

// A register write by address: DACs as DACs (16-bit ones through the byte
// registers), switch groups and free addresses into the image and their
// pair sent, a byte register as one word without an image entry. FALSE
// for an invalid address, which sends nothing.
inline bool SendByKind(StatoPRegisterImage& image, StatoPIcKind kind, uint16_t address, uint16_t value) {
  switch (kind) {
    case Dac8_StatoPIcKind:
      SendDAC8_StPSet(address, value, image);
      return true;
    case Dac12_StatoPIcKind:
      SendDAC12_StPSet(address, value, image);
      return true;
    case Dac16_StatoPIcKind:
      SendDAC16_StPSet(address, value, kDac16LowByte_StPTypes, kDac16HighByte_StPTypes, image);
      return true;
    case Switch_StatoPIcKind:
    case Free_StatoPIcKind:
      image[address] = value;
      SendSwitchValue_StPSet(address, image);
      return true;
    case ByteReg_StatoPIcKind:
      SendByte_StPSet(address, value);
      return true;
    default:
      return false;
  }
}

// Zeroes a free address in the image and sends its pair.
inline void InitFreeAddr(StatoPRegisterImage& image, uint16_t address) {
  image[address] = 0;
  SendSwitchValue_StPSet(address, image);
}

}  // namespace stp_map
