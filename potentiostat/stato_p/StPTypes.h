// Types of the Stato P register layer: the register image of one board
// and the kinds of its register addresses.
//
// A Stato P board is a set of write-only registers behind the interface's
// command port, each reached through a 6-bit address. The program keeps
// the last value written to every register in an image of 64 words; the
// image is the only record of what a board holds.
#pragma once
#include <cstdint>

constexpr int32_t kRegisters_StPTypes = 64;

// One word per register address 0..63: a DAC's last value, the four bits
// of a switch group (bits 0..3), or the byte last put into a byte register.
using StatoPRegisterImage = uint16_t[kRegisters_StPTypes];

// What sits behind a register address (the numbers are those that the
// address-kind queries answer).
using StatoPIcKind = uint8_t;
constexpr StatoPIcKind Dac8_StatoPIcKind = 0;     // one 8-bit DAC
constexpr StatoPIcKind Dac12_StatoPIcKind = 1;    // one channel of a dual 12-bit DAC
constexpr StatoPIcKind Dac16_StatoPIcKind = 2;    // a 16-bit DAC loaded through the byte registers
constexpr StatoPIcKind Switch_StatoPIcKind = 3;   // four analogue switches
constexpr StatoPIcKind ByteReg_StatoPIcKind = 4;  // a latch taking one byte
constexpr StatoPIcKind Free_StatoPIcKind = 5;     // used by no control; handled like a switch group
constexpr StatoPIcKind Invalid_StatoPIcKind = 6;  // 64 or more, or no board to ask

// The byte registers through which both boards load their 16-bit DACs.
constexpr uint16_t kDac16LowByte_StPTypes = 44;
constexpr uint16_t kDac16HighByte_StPTypes = 48;

// Runs the initialisers of the modules the register layer stands on, once.
void InitModule_StPTypes();
