// The serial EEPROMs of a simulated head on the interface's digital lines
// (platform/tanq/TanqSim.h): a small one of 128 bytes (chip select high,
// start bit, 2-bit opcode, 7-bit address, one byte per access, ready/busy
// on its data-out line after a write) and a large one (active while chip-
// selected: instruction byte, 24-bit address, 256-byte pages, write enable
// latch, chip erase). Both read clock and data-in bits of one digital
// output and answer on one input bit of the digital input, or, for a head
// on the clipping flag, by driving analog input 0 to full scale.
//
// Each head carries EEPROMs of its own: a unit number names them (0, the
// default, for a head alone on the lines; a head behind an amplifier rack,
// as in a Stato P8, takes unit 1). Units on the same lines share the
// data-out input as open-drain outputs do: it reads low while any of them
// drives it low (sharesDataOut).
//
// Line samples are taken only while the strobe bit (14) is high and no bit
// beyond the lines (and bit 15) is set; any other sample
// belongs to a command word, latched when the strobe falls:
// a word of selectRegister (bits 8..13, bank bit 15 ignored) selects the
// large EEPROM while bit 0 of its data is set. A test may also select it
// directly. The large EEPROM ignores the lines while the small one's
// chip select is high (so one select procedure may serve both). The
// data-out line reaches the input latency samples after the
// output that changed it (the converter and line delay of each board).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/tanq/TanqSim.h"

struct EEPROMHeadConfig {
  int32_t port = 1;          // digital output carrying the lines (0 digital word, 1 amplifier port)
  int32_t inputPort = 0;     // digital input carrying data-out (as DigitalOut_TanqSim numbers them)
  int32_t inputBit = 15;     // its bit; -1: data-out drives analog input 0 to full scale
  int32_t latency = 1;       // samples from an output to the input showing its effect
  uint16_t clk = 512;
  uint16_t din = 256;
  uint16_t chipSelect = 0x400;  // the small EEPROM's select bit (active high)
  int32_t selectRegister = -1;  // command-word register selecting the large EEPROM; -1 none
  double writeTime = 0.004;     // small EEPROM busy after a write, seconds of the program clock
  bool neverReady = false;      // the small EEPROM stays busy
  bool flakyData = false;       // every read of the small EEPROM gives other bytes
  bool smallGated = false;      // the small EEPROM hears its chip select only while enabled
  DigitalObserver_TanqSim chain = nullptr;  // another head listening on the same lines
  // Another head answering on the digital inputs: it reads first, the
  // data-out bit goes into what it gives.
  uint16_t (*inputChain)(int32_t port, uint16_t loopback) = nullptr;
  // inputChain is another unit's answer on the same data-out bit: this
  // unit only pulls the bit low, it never raises it.
  bool sharesDataOut = false;
  // Command words with bit 15 are the amplifier rack's in front of this
  // head (a Stato P8): they select nothing here.
  bool rackWordsBit15 = false;
};

constexpr int32_t kUnits_EEPROMHeadSim = 2;

// The configuration of a board's lines: Tanq-A (clipping flag), Tanq-B
// (input bit 15, latency 2), Loxar H (bit 1) and Loxar D (bit 12).
EEPROMHeadConfig ForBoard_EEPROMHeadSim(TanqSimBoard board);
// Powers up (small EEPROM all 0xFF, large 0xFF over largeSize bytes,
// latches and log clear) and listens; installs the input source.
void Attach_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize = 65536);
// Powers the unit down; unit 0 also takes its lines off the interface.
void Detach_EEPROMHeadSim(int32_t unit = 0);
// Powers up as Attach does but installs nothing: hands back the lines (its
// observer and digital inputs; no analogue side) for the caller to install,
// so a caller may hold the simulation's lock.
HeadLines_TanqSim PowerUp_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize = 65536, int32_t unit = 0);
// For the Loxar D adapter's simulated unit and for tests: a new value on
// the watched output and the input bit as it reads now.
void LineOut_EEPROMHeadSim(int32_t port, uint16_t value, int32_t unit = 0);
bool DataOut_EEPROMHeadSim(int32_t unit = 0);
void SelectLarge_EEPROMHeadSim(bool on, int32_t unit = 0);
// With smallGated: whether the small EEPROM hears the lines (a select
// register of the head in front of its chip select).
void EnableSmall_EEPROMHeadSim(bool on, int32_t unit = 0);
std::vector<uint8_t> Small_EEPROMHeadSim(int32_t unit = 0);
void SetSmall_EEPROMHeadSim(const std::vector<uint8_t>& bytes, int32_t unit = 0);
std::vector<uint8_t> Large_EEPROMHeadSim(int32_t unit = 0);
void SetLarge_EEPROMHeadSim(int32_t address, const std::vector<uint8_t>& bytes, int32_t unit = 0);
// The large EEPROM's write protection (its WP pin held low): instructions
// are taken and logged, but page writes and chip erase change nothing.
// It holds until switched off, through power-ups.
void WriteProtect_EEPROMHeadSim(bool on, int32_t unit = 0);
// Instructions of the large EEPROM, in order, logged when the chip is
// released: address * 256 + instruction byte (address 0 for instructions
// without one).
std::vector<uint32_t> LargeLog_EEPROMHeadSim(int32_t unit = 0);
// Small-EEPROM bytes written, as address * 256 + data, in order.
std::vector<uint32_t> SmallWrites_EEPROMHeadSim(int32_t unit = 0);
void ClearLogs_EEPROMHeadSim(int32_t unit = 0);
