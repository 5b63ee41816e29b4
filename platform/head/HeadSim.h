// A simulated amplifier or potentiostat head on the interface's digital
// lines: it watches one digital output of the simulated Tanq interface
// (platform/tanq/TanqSim.h) and latches every command word strobed onto it
// into a register image, so tests see what a real head would have taken.
//
// Command words are 16 bits; bit 14 is the strobe, active low: the head
// takes the word present when bit 14 falls. The word is kept as sent
// (strobe bit set again). Bits 8..13 address a register, bit 15 selects
// the second bank (Vexa N commands; Stato K registers from 64 on), bits
// 0..7 are the register's data.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kRegisters_HeadSim = 128;
constexpr int32_t kWordLog_HeadSim = 65536;

// Listens on the port (0 the digital output word, as Tanq-A carries its
// commands; 1 the amplifier command port) of the simulated interface;
// clears the image and the word log.
void Attach_HeadSim(int32_t port);
// Stops listening and clears everything.
void Detach_HeadSim();
// The words latched so far, oldest first (at most kWordLog_HeadSim).
std::vector<uint16_t> Words_HeadSim();
// Data of a register: (bank << 6) | address; -1 when never written.
int32_t Register_HeadSim(int32_t index);
void ClearWords_HeadSim();
