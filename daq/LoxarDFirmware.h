// The boot image of the LoxarD unit's USB controller, version 7, that the
// unit loads from the start of its EEPROM at power-on: 6,494 bytes in the
// controller's C2 boot load format (tag 0xC2, vendor, product and device
// IDs, configuration byte 0x41, 11 load records of a big-endian length and
// address and the data for memory 0x0000..0x1A1D, and the closing record
// 0x80 0x01 0xE6 0x00 0x00 that starts the controller's CPU).
#pragma once
#include <cstdint>

constexpr int32_t Length_LoxarDFirmware = 6494;
constexpr int32_t ByteSum_LoxarDFirmware = 653233;
constexpr int32_t Version_LoxarDFirmware = 7;

// The built-in image, its length, byte sum and version.
void Get_LoxarDFirmware(const uint8_t*& image, int32_t& length, int32_t& sum, int32_t& version);
// Fills the image (from InitModule_LoxarDTools).
void InitModule_LoxarDFirmware();
// Tests damage the image through this to see the check refuse it.
uint8_t* Image_LoxarDFirmware();
