// The serial EEPROMs of amplifier and potentiostat heads, reached only
// through the interface's digital lines: a small EEPROM of 128 bytes
// (start bit, 2-bit opcode, 7-bit address, one byte per access; version
// string and short strings) and a large one (instruction byte, 24-bit
// address, 256-byte pages; scale records and calibration tables). Each
// access is built as digital-output samples, played in one blocking
// stimulate-and-sample run of one output and one input code, and the
// EEPROM's data-out line decoded from the samples recorded meanwhile.
//
// Chip selection belongs to the device layer owning the head, which
// passes a select procedure (on TRUE asserts, FALSE releases; it sends a
// command word through the amplifier command port). lineSet 2: clock and
// data-in on output bits 1 and 0; 3: data-out on input bit 14; any other:
// clock bit 9, data-in bit 8 and the board's data-out bit. Every
// procedure clears Error_VelnorEEPROM first and returns TRUE when it is
// still 0 at its end.
#pragma once
#include <cstdint>

#include "core/Strings.h"

using SelectProc_VelnorEEPROM = void (*)(bool on);

// Error codes.
constexpr uint8_t NoError_VelnorEEPROM = 0;
constexpr uint8_t NotReady_VelnorEEPROM = 1;      // no ready within 0.1 s after a write
constexpr uint8_t Misbuilt_VelnorEEPROM = 2;      // access misbuilt or longer than 8352 samples
constexpr uint8_t Closed_VelnorEEPROM = 3;        // the interface is closed
constexpr uint8_t RunFailed_VelnorEEPROM = 4;     // the stimulate-and-sample run failed
constexpr uint8_t Differs_VelnorEEPROM = 5;       // read-back differs (pages, test)
constexpr uint8_t StringDiffers_VelnorEEPROM = 6; // a string read back differs
constexpr uint8_t NotOnPage_VelnorEEPROM = 7;     // page address not on a 256-byte boundary
constexpr uint8_t PageTooLong_VelnorEEPROM = 8;   // more than 256 bytes for one page

constexpr int32_t kCacheSize_VelnorEEPROM = 8354;
constexpr int32_t kMaxAccess_VelnorEEPROM = 8352;

extern int16_t CacheOut[kCacheSize_VelnorEEPROM];
extern int16_t CacheIn[kCacheSize_VelnorEEPROM];
extern int32_t CacheIndex;
extern bool CacheMode;
extern int32_t PointsPerCycle;
extern int32_t ReadIncr;
extern int32_t ReadOffset;
extern int16_t CLK;
extern int16_t DIn;
extern int32_t EEPROM_Bit;
extern bool UseDigitalIn;
extern double AcqInterval;
extern int32_t WriteChannel;
extern int32_t ReadChannel;
extern uint8_t Error_VelnorEEPROM;

// Large EEPROM. length must be a whole number of pages (else error 8);
// errorText gets "Writing to EEPROM.failed, error: ", "Reading from
// EEPROM.failed, error: " with the code, or "Content read back is NOT
// equal to the written one."; empty on success.
bool WritePagesToEEPROM_VelnorEEPROM(int32_t firstPage, const uint8_t* data, int32_t length,
                                     SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                     int32_t writeChannel, StrOut errorText);
// Zeroes length bytes and reads them page by page; "Reading from EEPROM
// failed, error: " with the code on failure.
bool ReadPagesFromEEPROM_VelnorEEPROM(int32_t firstPage, uint8_t* buffer, int32_t length,
                                      SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                      int32_t writeChannel, StrOut errorText);
// One page (count <= 256) at a page-aligned byte address.
bool WritePageToEEPROM_VelnorEEPROM(int32_t address, const uint8_t* data, int32_t count,
                                    SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                    int32_t writeChannel);
bool ReadPageFromEEPROM_VelnorEEPROM(int32_t address, uint8_t* data, int32_t count, SelectProc_VelnorEEPROM select,
                                     int32_t lineSet, int32_t readChannel, int32_t writeChannel);
bool ChipErase_VelnorEEPROM(SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                            int32_t writeChannel);

// Small EEPROM. A string ends at its first NUL with singleTerminator,
// else it is a list of NUL-separated texts ended by two NULs. text holds
// high + 1 bytes.
bool WriteStringToEEPROM_VelnorEEPROM(const char* text, int32_t high, SelectProc_VelnorEEPROM select,
                                      bool useSelect, bool singleTerminator, int32_t lineSet, int32_t readChannel,
                                      int32_t writeChannel);
// Reads at most min(high + 1, 127) bytes from address 0.
bool ReadStringFromEEPROM_VelnorEEPROM(char* buffer, int32_t high, SelectProc_VelnorEEPROM select, bool useSelect,
                                       bool singleTerminator, int32_t lineSet, int32_t readChannel,
                                       int32_t writeChannel);
// At most 9 characters.
bool ReadVersionString_VelnorEEPROM(char* buffer, int32_t high, SelectProc_VelnorEEPROM select, bool useSelect,
                                    int32_t lineSet, int32_t readChannel, int32_t writeChannel);
// Writes and reads back all 128 bytes twice (127 - address, then address).
bool TestEEPROM_VelnorEEPROM(SelectProc_VelnorEEPROM select, bool useSelect, int32_t lineSet, int32_t readChannel,
                             int32_t writeChannel);

void InitModule_VelnorEEPROM();
