// A simulated rack of 1 to 4 amplifier boards on the amplifier command port
// of the simulated interface (platform/tanq/TanqSim.h). Each board decodes
// the strobed command words that carry bit 15 into its 48-word image as the
// hardware does: words 0..13 take the data byte, the 12-bit DACs of words
// 14..23 collect three nibbles (bit 6 of the byte picks the odd DAC of the
// pair, bits 4..5 count the nibble) and take the value on the latch byte
// (48 or 112), words 24..47 take a pair byte (even word in the low nibble,
// odd word in the high one). Word 46 (the board latch) reaches every board;
// any other word only the boards whose latch bit is set.
//
// The rack's serial EEPROMs are those of EEPROMHeadSim.h on the command
// port's lines: while a latched board has word 45 bit 3 (data path) set,
// word 24 bit 2 clear selects the large EEPROM and set lets the small one
// hear its chip select.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/head/EEPROMHeadSim.h"

constexpr int32_t kWords_VexaNHeadSim = 48;

// Listens on the port with boards 0..count - 1 (count held in 1..4), each
// with its version letter; clears every image. With eeprom the rack's
// EEPROMs are attached too (on the same port, answering as config says);
// a largeSize of 0 leaves the rack with the small EEPROM only.
void Attach_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom = false,
                         EEPROMHeadConfig config = EEPROMHeadConfig{}, int32_t largeSize = 65536);
void Detach_VexaNHeadSim();
// Word of a board's image; -1 for a board or word that does not exist.
int32_t Word_VexaNHeadSim(int32_t board, int32_t index);
std::vector<uint16_t> Image_VexaNHeadSim(int32_t board);
char Letter_VexaNHeadSim(int32_t board);
