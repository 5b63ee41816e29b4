/*
 * Talks to the head EEPROMs by setting digital lines one state at a time. Each access is built in
 * CacheOut as pairs of identical output samples, and SendToEEPROM plays them in one
 * PolyStimAndSample_Tanq run that records CacheIn at the same time. The data-out bit is then
 * decoded from CacheIn, or on the clipping path read from the clipping flag after each clock.
 * Every public entry point first calls SetAcqInterval, which clears Error_VelnorEEPROM and sets
 * the line bits, sample counts and input bit from ActiveBoard and lineSet. An access must go
 * Select on, InitSendCache, SetEEPROMLines…, SendToEEPROM, Select off; CacheMode enforces this,
 * because only InitSendCache clears it and SendToEEPROM sets it again. Error_VelnorEEPROM is
 * sticky: once it is set, later building, sending and decoding steps return at once, while the
 * select calls and waits still run.
 */
#include "daq/VelnorEEPROM.h"

#include <algorithm>
#include <cstring>

#include "core/OSLayer.h"
#include <cstdio>
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"

// Samples of the access being built and the samples recorded during its run, index for index; two
// entries more than kMaxAccess_VelnorEEPROM allows.
int16_t CacheOut[kCacheSize_VelnorEEPROM];
int16_t CacheIn[kCacheSize_VelnorEEPROM];
int32_t CacheIndex = 0;
// True while no access is open: at load and after each run. SetEEPROMLines and SendToEEPROM refuse
// to work in that state (error 2), so each access needs its own InitSendCache.
bool CacheMode = true;
// Each line state becomes this many identical samples.
int32_t PointsPerCycle = 2;
// Samples per clocked bit on the digital-input paths: two line states of two samples each.
int32_t ReadIncr = 4;
// Which of a bit's four samples DecodePage takes: 0 for strings, 1 for pages (2 on Tanq-B).
int32_t ReadOffset = 0;
int16_t CLK = 512;
int16_t DIn = 256;
int32_t EEPROM_Bit = 0;
bool UseDigitalIn = false;
double AcqInterval = 10.0e-6;
int32_t WriteChannel = 0;
int32_t ReadChannel = 0;
uint8_t Error_VelnorEEPROM = 0;

namespace {

constexpr int16_t kCS = 0x400;
constexpr double kReadyTimeout = 0.1;

enum class Mode { Page, String };

// Tanq-A reads data-out through the clipping flag at 10 µs; every other board reads a digital
// input bit at MinSamplingTime.
void SetAcqInterval(Mode mode, int32_t lineSet, int32_t readChannel, int32_t writeChannel) {
  Error_VelnorEEPROM = 0;
  UseDigitalIn = true;
  CLK = 512;
  DIn = 256;
  AcqInterval = MinSamplingTime;
  PointsPerCycle = 2;
  ReadIncr = 4;
  ReadOffset = mode == Mode::Page ? (ActiveBoard == TanqB_BoardKind ? 2 : 1) : 0;
  switch (ActiveBoard) {
    case TanqA_BoardKind:
      UseDigitalIn = false;
      EEPROM_Bit = 0;
      AcqInterval = 10.0e-6;
      break;
    case TanqB_BoardKind: EEPROM_Bit = 15; break;
    case LoxarH_BoardKind: EEPROM_Bit = 1; break;
    case LoxarD_BoardKind: EEPROM_Bit = 12; break;
    default: EEPROM_Bit = 0; break;
  }
  // lineSet 2 moves clock and data-in to output bits 1 and 0 but keeps the board's input bit;
  // lineSet 3 only sets the input bit to 14, whatever the board.
  if (lineSet == 2) {
    CLK = 2;
    DIn = 1;
  } else if (lineSet == 3) {
    EEPROM_Bit = 14;
  }
  ReadChannel = readChannel;
  WriteChannel = writeChannel;
}

void InitSendCache() {
  CacheIndex = 0;
  CacheMode = false;
}

void SetEEPROMLines(int32_t lines) {
  if (Error_VelnorEEPROM != 0) return;
  // The cap bounds one run. A full 256-byte page access is 1 + 16 + 48 + 4096 + 1 = 4162 line
  // states, which is 8324 samples and fits under 8352.
  if (CacheMode || CacheIndex + PointsPerCycle > kMaxAccess_VelnorEEPROM) {
    Error_VelnorEEPROM = Misbuilt_VelnorEEPROM;
    return;
  }
  // Bit 14, the command port's active-low strobe, stays high in every sample. On Tanq-A bit 15 is
  // set as well, as it is for Stato K commands there.
  uint16_t word = static_cast<uint16_t>(lines) | 0x4000;
  if (ActiveBoard == TanqA_BoardKind) word |= 0x8000;
  for (int32_t i = 0; i < PointsPerCycle; ++i) CacheOut[CacheIndex++] = static_cast<int16_t>(word);
}

void SendToEEPROM() {
  if (Error_VelnorEEPROM != 0) return;
  // A run needs at least one sample and an open access.
  if (CacheMode || CacheIndex <= 0 || CacheIndex > kMaxAccess_VelnorEEPROM) {
    Error_VelnorEEPROM = Misbuilt_VelnorEEPROM;
    return;
  }
  if (TanqState == 0) {
    Error_VelnorEEPROM = Closed_VelnorEEPROM;
    return;
  }
  const int16_t daCode = static_cast<int16_t>(WriteChannel);
  const int16_t adCode = static_cast<int16_t>(ReadChannel);
  int16_t* out = CacheOut;
  int16_t* in = CacheIn;
  double interval = AcqInterval;
  // Zeroing first makes any sample the run leaves unfilled decode as a 0 bit.
  std::fill(CacheIn, CacheIn + CacheIndex, int16_t{0});
  // One output and one input code, CacheIndex samples each way at AcqInterval.
  if (!PolyStimAndSample_Tanq(1, 1, CacheIndex, CacheIndex, 1, &daCode, &adCode, interval, &out, &in)) {
    Error_VelnorEEPROM = RunFailed_VelnorEEPROM;
    return;
  }
  CacheMode = true;
}

void Select(SelectProc_VelnorEEPROM select, bool on) {
  if (select != nullptr) select(on);
  // Wait_VelnorBoards flushes the board's command cache before waiting, so the select command has
  // reached the head at least 1 ms before the access is played.
  Wait_VelnorBoards(0.001);
}

bool BitAt(int32_t index) {
  // Positions outside the buffer read as 0.
  if (index < 0 || index >= kCacheSize_VelnorEEPROM) return false;
  return ((static_cast<uint16_t>(CacheIn[index]) >> (EEPROM_Bit & 15)) & 1u) != 0;
}

// Bytes shifted out from the recorded sample start on, one bit per
// ReadIncr samples, most significant bit first.
void DecodePage(int32_t start, uint8_t* data, int32_t count) {
  if (Error_VelnorEEPROM != 0) return;
  // Example with start 100, ReadIncr 4 and ReadOffset 1: byte 0 takes samples 101, 105, …, 129,
  // and byte 1 starts at 133.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b = 0;
    for (int32_t j = 0; j < 8; ++j)
      b = static_cast<uint8_t>((b << 1) | (BitAt(start + (i * 8 + j) * ReadIncr + ReadOffset) ? 1 : 0));
    data[i] = b;
  }
}

// ---- Large EEPROM ----

void LargeBit(bool one) {
  // Data is set with the clock low, then the clock rises with data held. That makes two line
  // states, four samples, per bit, MSB first through LargeByte.
  if (one) {
    SetEEPROMLines(DIn);
    SetEEPROMLines(CLK | DIn);
  } else {
    SetEEPROMLines(0);
    SetEEPROMLines(CLK);
  }
}

void LargeByte(uint8_t b) {
  for (int32_t j = 7; j >= 0; --j) LargeBit(((b >> j) & 1) != 0);
}

// One instruction as one access; with address the 24-bit address follows,
// then the bytes to write or readCount bytes of clocked zeros (decoded
// into readData).
void LargeInstruction(SelectProc_VelnorEEPROM select, uint8_t instruction, bool withAddress, int32_t address,
                      const uint8_t* data, int32_t count, uint8_t* readData, int32_t readCount) {
  Select(select, true);
  InitSendCache();
  SetEEPROMLines(0);
  LargeByte(instruction);
  if (withAddress) {
    LargeByte(static_cast<uint8_t>(address >> 16));
    LargeByte(static_cast<uint8_t>(address >> 8));
    LargeByte(static_cast<uint8_t>(address));
  }
  for (int32_t i = 0; i < count; ++i) LargeByte(data[i]);
  // start marks the first read bit. With ReadOffset 1, bit k comes from sample start+4k+1, the
  // second clock-low sample; on Tanq-B it is start+4k+2, the first clock-high sample.
  int32_t start = CacheIndex;
  for (int32_t i = 0; i < readCount * 8; ++i) LargeBit(false);
  SetEEPROMLines(0);
  SendToEEPROM();
  Select(select, false);
  // Decoding uses only CacheIn, so it can follow the deselect. On error readData is left
  // unchanged.
  if (readCount > 0) DecodePage(start, readData, readCount);
}

bool PageChecks(int32_t address, int32_t count) {
  // For example, 512 passes and 300 gives error 7. count may be 0, which gives an access with no
  // data bytes.
  if (address < 0 || address % 256 != 0) {
    Error_VelnorEEPROM = NotOnPage_VelnorEEPROM;
    return false;
  }
  if (count > 256 || count < 0) {
    Error_VelnorEEPROM = PageTooLong_VelnorEEPROM;
    return false;
  }
  return true;
}

bool WritePage(int32_t address, const uint8_t* data, int32_t count, SelectProc_VelnorEEPROM select) {
  if (!PageChecks(address, count)) return false;
  // Three separate select cycles with fixed waits between them and no status read. The 6 ms after
  // the data access is the only time given to that access.
  LargeInstruction(select, 0x06, false, 0, nullptr, 0, nullptr, 0);
  Wait_VelnorBoards(0.001);
  LargeInstruction(select, 0x02, true, address, data, count, nullptr, 0);
  Wait_VelnorBoards(0.006);
  LargeInstruction(select, 0x04, false, 0, nullptr, 0, nullptr, 0);
  Wait_VelnorBoards(0.001);
  // An error skips the later sends, but all three select cycles and waits still run.
  return Error_VelnorEEPROM == 0;
}

bool ReadPage(int32_t address, uint8_t* data, int32_t count, SelectProc_VelnorEEPROM select) {
  if (!PageChecks(address, count)) return false;
  LargeInstruction(select, 0x03, true, address, nullptr, 0, data, count);
  return Error_VelnorEEPROM == 0;
}

void FailText(StrOut errorText, const char* prefix) {
  char number[8];
  // The code is printed in decimal after the prefix, for example "error: 3" for a closed
  // interface.
  std::snprintf(number, sizeof number, "%d", Error_VelnorEEPROM);
  Assign_Strings(errorText, StrIn::C(prefix));
  Concat_Strings(errorText, number);
}

// ---- Small EEPROM ----

void SmallBit(bool one) {
  // With digital input a bit is two line states and four samples, the same spacing as LargeBit, so
  // ReadIncr 4 serves both. The clipping path uses five states for a 1 and three for a 0, with
  // data-in high only around the clock pulse; nothing is decoded from its samples.
  if (UseDigitalIn) {
    if (one) {
      SetEEPROMLines(kCS | DIn);
      SetEEPROMLines(kCS | DIn | CLK);
    } else {
      SetEEPROMLines(kCS);
      SetEEPROMLines(kCS | CLK);
    }
  } else if (one) {
    SetEEPROMLines(kCS);
    SetEEPROMLines(kCS | DIn);
    SetEEPROMLines(kCS | DIn | CLK);
    SetEEPROMLines(kCS | CLK);
    SetEEPROMLines(kCS);
  } else {
    SetEEPROMLines(kCS);
    SetEEPROMLines(kCS | CLK);
    SetEEPROMLines(kCS);
  }
}

void SmallBits(uint32_t value, int32_t bits) {
  for (int32_t j = bits - 1; j >= 0; --j) SmallBit(((value >> j) & 1u) != 0);
}

// Start bit, opcode, 7-bit address.
void SmallInstruction(int32_t opcode, int32_t address) {
  // The start bit is always 1. The address is masked, so 0x85 clocks out address 5.
  SmallBit(true);
  SmallBits(static_cast<uint32_t>(opcode), 2);
  SmallBits(static_cast<uint32_t>(address & 0x7F), 7);
}

bool DataHigh() {
  // The wait also flushes pending board commands.
  Wait_VelnorBoards(0.01);
  if (UseDigitalIn) {
    if (TanqState == 0) {
      Error_VelnorEEPROM = Closed_VelnorEEPROM;
      return false;
    }
    return ((static_cast<uint16_t>(ReadDigital_Tanq(ReadChannel)) >> (EEPROM_Bit & 15)) & 1u) != 0;
  }
  // The clipping flag is read and cleared, so a 1 needs the flag set, and then set again 10 ms
  // after it was cleared. A 0 costs 10 ms and a 1 costs 20 ms.
  if ((ReadClippingAndClear_Tanq() & 1u) == 0) return false;
  Wait_VelnorBoards(0.01);
  return (ReadClippingAndClear_Tanq() & 1u) != 0;
}

// Ready within 0.1 s of the first try, else error 1.
bool WaitUntilHigh() {
  if (Error_VelnorEEPROM != 0) return false;
  double first = ElapsedSeconds();
  // The count bounds the loop should the clock stand still.
  for (int32_t tries = 0; tries < 1000; ++tries) {
    if (DataHigh()) return true;
    if (Error_VelnorEEPROM != 0) return false;
    if (ElapsedSeconds() - first >= kReadyTimeout) break;
  }
  Error_VelnorEEPROM = NotReady_VelnorEEPROM;
  return false;
}

// Three selected accesses: opcode 0 with address 0x60, opcode 1 with address and data, then, once
// ready, opcode 0 with address 0.
void WriteByteDigital(int32_t address, uint8_t data, SelectProc_VelnorEEPROM select) {
  Select(select, true);
  InitSendCache();
  SetEEPROMLines(kCS);
  SmallInstruction(0, 0x60);
  SetEEPROMLines(kCS);
  SendToEEPROM();
  Select(select, false);

  Select(select, true);
  InitSendCache();
  SetEEPROMLines(kCS);
  SmallInstruction(1, address);
  SmallBits(data, 8);
  SetEEPROMLines(kCS);
  // The data access ends with all lines low after chip select.
  SetEEPROMLines(0);
  SendToEEPROM();
  Select(select, false);

  Select(select, true);
  // When ready is not seen in time, error 1 is set and the closing access is skipped, but the head
  // is still released.
  if (WaitUntilHigh()) {
    InitSendCache();
    SetEEPROMLines(kCS);
    SmallInstruction(0, 0x00);
    SetEEPROMLines(kCS);
    SendToEEPROM();
  }
  Select(select, false);
}

// Without useSelect, the first two instructions share one run and the select procedure is never
// called. With it, each instruction has its own select cycle, and the ready check runs while the
// head is selected.
void WriteByteClipping(int32_t address, uint8_t data, SelectProc_VelnorEEPROM select, bool useSelect) {
  if (useSelect) Select(select, true);
  InitSendCache();
  SetEEPROMLines(0);
  SmallInstruction(0, 0x60);
  SetEEPROMLines(0);
  if (useSelect) {
    SendToEEPROM();
    Select(select, false);
    Select(select, true);
    InitSendCache();
  }
  SmallInstruction(1, address);
  SmallBits(data, 8);
  if (!useSelect) {
    SetEEPROMLines(0);
    SetEEPROMLines(kCS);
    SendToEEPROM();
  } else {
    SendToEEPROM();
    Select(select, false);
    Select(select, true);
  }
  if (WaitUntilHigh()) {
    InitSendCache();
    SetEEPROMLines(0);
    SmallInstruction(0, 0x00);
    SetEEPROMLines(0);
    SendToEEPROM();
  }
  if (useSelect) Select(select, false);
}

void WriteByte(int32_t address, uint8_t data, SelectProc_VelnorEEPROM select, bool useSelect) {
  if (UseDigitalIn)
    WriteByteDigital(address, data, select);
  else
    WriteByteClipping(address, data, select, useSelect);
}

// count bytes from address in one access (digital input).
void ReadBytesDigital(int32_t address, uint8_t* data, int32_t count, SelectProc_VelnorEEPROM select) {
  Select(select, true);
  InitSendCache();
  SmallInstruction(2, address);
  // One zero bit is clocked before start, so decoding begins with the bit after it.
  SmallBit(false);
  int32_t start = CacheIndex;
  for (int32_t i = 0; i < count * 8; ++i) SmallBit(false);
  // One extra clock pulse with all lines low ends the run.
  SetEEPROMLines(0);
  SetEEPROMLines(CLK);
  SetEEPROMLines(0);
  SendToEEPROM();
  Select(select, false);
  DecodePage(start, data, count);
}

// One byte, each bit its own run, read through the clipping flag.
uint8_t ReadByteClipping(int32_t address, SelectProc_VelnorEEPROM select, bool useSelect) {
  if (useSelect) Select(select, true);
  InitSendCache();
  SetEEPROMLines(0);
  SmallInstruction(2, address);
  SendToEEPROM();
  uint8_t b = 0;
  // Each bit costs two runs and at least 10 ms in DataHigh, so a byte takes at least 80 ms. An
  // error stops the loop and returns the bits gathered so far.
  for (int32_t j = 0; j < 8 && Error_VelnorEEPROM == 0; ++j) {
    InitSendCache();
    SetEEPROMLines(kCS);
    SetEEPROMLines(kCS | CLK);
    SendToEEPROM();
    // The flag is sampled while the clock is high, between the two runs.
    bool bit = Error_VelnorEEPROM == 0 && DataHigh();
    InitSendCache();
    SetEEPROMLines(kCS | CLK);
    SetEEPROMLines(kCS);
    SendToEEPROM();
    b = static_cast<uint8_t>((b << 1) | (bit ? 1 : 0));
  }
  if (useSelect) {
    Select(select, false);
  } else {
    // Without select, the read ends with all lines low instead of a deselect.
    InitSendCache();
    SetEEPROMLines(0);
    SendToEEPROM();
  }
  return b;
}

uint8_t ReadByte(int32_t address, SelectProc_VelnorEEPROM select, bool useSelect) {
  if (!UseDigitalIn) return ReadByteClipping(address, select, useSelect);
  uint8_t b = 0;
  ReadBytesDigital(address, &b, 1, select);
  return b;
}

// Reads into buffer (high + 1 bytes); returns the bytes read.
int32_t ReadString(char* buffer, int32_t high, SelectProc_VelnorEEPROM select, bool useSelect,
                   bool singleTerminator) {
  if (buffer == nullptr || high < 0) return 0;
  // For example, high 9 reads up to 10 bytes, and high 200 reads up to 127.
  int32_t n = std::min(high + 1, 127);
  int32_t got = 0;
  if (UseDigitalIn) {
    // The digital path reads all n bytes in one access, ignoring terminators. It copies them only
    // when no error occurred.
    uint8_t bytes[127] = {};
    ReadBytesDigital(0, bytes, n, select);
    if (Error_VelnorEEPROM == 0) {
      std::memcpy(buffer, bytes, static_cast<size_t>(n));
      got = n;
    }
  } else {
    while (got < n && Error_VelnorEEPROM == 0) {
      uint8_t b = ReadByte(got, select, useSelect);
      if (Error_VelnorEEPROM != 0) break;
      buffer[got] = static_cast<char>(b);
      ++got;
      // With singleTerminator the first NUL stops the read. Otherwise a NUL stops it only as byte
      // 0 or right after another NUL, so "A\0B\0\0" stops after 5 bytes.
      if (b == 0 && (singleTerminator || got == 1 || buffer[got - 2] == 0)) break;
    }
  }
  // When got equals high + 1, no room is left and the buffer stays unterminated.
  if (got <= high) buffer[got] = '\0';
  return got;
}

}  // namespace

bool WritePageToEEPROM_VelnorEEPROM(int32_t address, const uint8_t* data, int32_t count,
                                    SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                    int32_t writeChannel) {
  SetAcqInterval(Mode::Page, lineSet, readChannel, writeChannel);
  // A null data pointer still sends all three accesses, with no data bytes.
  if (data == nullptr && count > 0) count = 0;
  return WritePage(address, data, count, select);
}

bool ReadPageFromEEPROM_VelnorEEPROM(int32_t address, uint8_t* data, int32_t count, SelectProc_VelnorEEPROM select,
                                     int32_t lineSet, int32_t readChannel, int32_t writeChannel) {
  SetAcqInterval(Mode::Page, lineSet, readChannel, writeChannel);
  if (data == nullptr && count > 0) count = 0;
  return ReadPage(address, data, count, select);
}

bool ChipErase_VelnorEEPROM(SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                            int32_t writeChannel) {
  SetAcqInterval(Mode::Page, lineSet, readChannel, writeChannel);
  LargeInstruction(select, 0x06, false, 0, nullptr, 0, nullptr, 0);
  Wait_VelnorBoards(0.001);
  // The erase gets only the fixed 10 ms wait that follows.
  LargeInstruction(select, 0xC7, false, 0, nullptr, 0, nullptr, 0);
  Wait_VelnorBoards(0.010);
  return Error_VelnorEEPROM == 0;
}

bool WritePagesToEEPROM_VelnorEEPROM(int32_t firstPage, const uint8_t* data, int32_t length,
                                     SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                     int32_t writeChannel, StrOut errorText) {
  SetAcqInterval(Mode::Page, lineSet, readChannel, writeChannel);
  Clear_Strings(errorText);
  // Only whole pages: a short last page would be compared with bytes the
  // caller never gave.
  if (data == nullptr || length <= 0 || length % 256 != 0 || firstPage < 0) {
    // Error 8 covers every rejected argument, including null data and a negative firstPage.
    Error_VelnorEEPROM = PageTooLong_VelnorEEPROM;
    FailText(errorText, "Writing to EEPROM.failed, error: ");
    return false;
  }
  int32_t pages = length / 256;
  // Page p goes to byte (firstPage + p) * 256. For example, firstPage 2 with length 512 writes
  // addresses 512 and 768.
  for (int32_t p = 0; p < pages; ++p)
    if (!WritePage((firstPage + p) * 256, data + p * 256, 256, select)) {
      FailText(errorText, "Writing to EEPROM.failed, error: ");
      return false;
    }
  uint8_t page[256];
  // For a single page, one extra page is read before the check: page 256 when firstPage is 0, else
  // page 0. Its bytes are overwritten afterwards, and only a read failure counts.
  if (length <= 256 && !ReadPage(firstPage == 0 ? 256 : 0, page, 256, select)) {
    FailText(errorText, "Reading from EEPROM.failed, error: ");
    return false;
  }
  for (int32_t p = 0; p < pages; ++p) {
    if (!ReadPage((firstPage + p) * 256, page, 256, select)) {
      FailText(errorText, "Reading from EEPROM.failed, error: ");
      return false;
    }
    // The first page that differs sets error 5, and the message then carries no code.
    if (std::memcmp(page, data + p * 256, 256) != 0) {
      Error_VelnorEEPROM = Differs_VelnorEEPROM;
      Assign_Strings(errorText, "Content read back is NOT equal to the written one.");
      return false;
    }
  }
  return true;
}

bool ReadPagesFromEEPROM_VelnorEEPROM(int32_t firstPage, uint8_t* buffer, int32_t length,
                                      SelectProc_VelnorEEPROM select, int32_t lineSet, int32_t readChannel,
                                      int32_t writeChannel, StrOut errorText) {
  SetAcqInterval(Mode::Page, lineSet, readChannel, writeChannel);
  Clear_Strings(errorText);
  // A null buffer or a length of 0 or less succeeds without any access.
  if (buffer == nullptr || length <= 0) return true;
  std::memset(buffer, 0, static_cast<size_t>(length));
  // The last page may be short. For example, length 600 reads 256, 256 and 88 bytes. A negative
  // firstPage fails PageChecks with error 7.
  for (int32_t done = 0, p = firstPage; done < length; done += 256, ++p)
    if (!ReadPage(p * 256, buffer + done, std::min(256, length - done), select)) {
      FailText(errorText, "Reading from EEPROM failed, error: ");
      return false;
    }
  return true;
}

bool WriteStringToEEPROM_VelnorEEPROM(const char* text, int32_t high, SelectProc_VelnorEEPROM select,
                                      bool useSelect, bool singleTerminator, int32_t lineSet, int32_t readChannel,
                                      int32_t writeChannel) {
  SetAcqInterval(Mode::String, lineSet, readChannel, writeChannel);
  // A null text or negative high is written as a single NUL.
  if (text == nullptr || high < 0) {
    text = "";
    high = 0;
  }
  // Positions past high read as NUL, so text without a NUL inside its high + 1 bytes still gets
  // its terminators written.
  auto at = [&](int32_t k) -> char { return k <= high ? text[k] : '\0'; };
  // The position of the terminating NUL (the second of a pair without
  // singleTerminator), capped at 127.
  int32_t last = 0;
  // For "A\0B\0\0", last is 4 without singleTerminator and 1 with it. The cap limits a write to
  // addresses 0..127.
  for (;;) {
    while (last < 127 && at(last) != '\0') ++last;
    if (last >= 127 || singleTerminator) break;
    if (at(last + 1) == '\0') {
      ++last;
      break;
    }
    ++last;
  }
  last = std::min(last, 127);
  for (int32_t k = 0; k <= last && Error_VelnorEEPROM == 0; ++k)
    WriteByte(k, static_cast<uint8_t>(at(k)), select, useSelect);
  if (Error_VelnorEEPROM != 0) return false;
  char back[128] = {};
  // At most 127 bytes come back, so only positions up to last that were read are compared.
  int32_t got = ReadString(back, 127, select, useSelect, singleTerminator);
  if (Error_VelnorEEPROM != 0) return false;
  for (int32_t k = 0; k <= last && k < got; ++k)
    if (back[k] != at(k)) {
      Error_VelnorEEPROM = StringDiffers_VelnorEEPROM;
      break;
    }
  return Error_VelnorEEPROM == 0;
}

bool ReadStringFromEEPROM_VelnorEEPROM(char* buffer, int32_t high, SelectProc_VelnorEEPROM select, bool useSelect,
                                       bool singleTerminator, int32_t lineSet, int32_t readChannel,
                                       int32_t writeChannel) {
  SetAcqInterval(Mode::String, lineSet, readChannel, writeChannel);
  // A null buffer or negative high reads nothing and still returns true.
  ReadString(buffer, high, select, useSelect, singleTerminator);
  return Error_VelnorEEPROM == 0;
}

bool ReadVersionString_VelnorEEPROM(char* buffer, int32_t high, SelectProc_VelnorEEPROM select, bool useSelect,
                                    int32_t lineSet, int32_t readChannel, int32_t writeChannel) {
  SetAcqInterval(Mode::String, lineSet, readChannel, writeChannel);
  if (buffer == nullptr || high < 0) return false;
  char version[10] = {};
  char previous[10] = {};
  bool agreed = UseDigitalIn;
  if (UseDigitalIn) {
    // high 8 reads up to 9 bytes, stopping at the first NUL.
    ReadString(version, 8, select, useSelect, true);
  } else {
    // Through the clipping flag a bit may be misread: two reads in a row
    // must agree.
    for (int32_t reads = 0; reads < 10 && Error_VelnorEEPROM == 0; ++reads) {
      std::memset(version, 0, sizeof version);
      ReadString(version, 8, select, useSelect, true);
      // All 10 bytes are compared, including the zero fill from the memset.
      if (reads > 0 && std::memcmp(version, previous, sizeof version) == 0) {
        agreed = true;
        break;
      }
      std::memcpy(previous, version, sizeof version);
    }
  }
  // Ten reads without two equal ones in a row return false with an empty buffer, while
  // Error_VelnorEEPROM stays 0.
  if (Error_VelnorEEPROM != 0 || !agreed) {
    buffer[0] = '\0';
    return false;
  }
  // The last byte is zeroed so the text is terminated before Assign_Strings copies it.
  version[9] = '\0';
  Assign_Strings(StrOut(buffer, high), version);
  return true;
}

bool TestEEPROM_VelnorEEPROM(SelectProc_VelnorEEPROM select, bool useSelect, int32_t lineSet, int32_t readChannel,
                             int32_t writeChannel) {
  SetAcqInterval(Mode::String, lineSet, readChannel, writeChannel);
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t address = 0; address < 128; ++address) {
      // Address 5 gets 122, then 5. Since 127 is odd, the two values differ at every address, so
      // each cell changes between passes.
      uint8_t value = static_cast<uint8_t>(pass == 0 ? 127 - address : address);
      WriteByte(address, value, select, useSelect);
      uint8_t back = ReadByte(address, select, useSelect);
      // Each byte is read right after it is written. The first error or mismatch ends the test.
      if (Error_VelnorEEPROM != 0) return false;
      if (back != value) {
        Error_VelnorEEPROM = Differs_VelnorEEPROM;
        return false;
      }
    }
  return true;
}

void InitModule_VelnorEEPROM() {
  Error_VelnorEEPROM = 0;
  // CLK, DIn and the sample counts are not reset here; SetAcqInterval sets them on every entry
  // point.
  AcqInterval = 10.0e-6;
  CacheMode = true;
  CacheIndex = 0;
  EEPROM_Bit = 0;
  ReadChannel = 0;
  WriteChannel = 0;
  UseDigitalIn = false;
}
