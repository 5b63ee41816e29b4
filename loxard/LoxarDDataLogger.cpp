/*
 * Turns the raw command blocks exchanged with a LoxarD unit into readable HTML entries in the log
 * file. Every public entry method first calls Head, which opens a paragraph naming the device
 * serial number, the unit index and any error status. It then writes the block's fields, decoded
 * into lists or tables, and finishes with End, which flushes so the file can be read while the
 * driver runs. Multi-byte fields are read as little-endian by Int32At and Word16At; the control
 * write value is the only big-endian field. Open must succeed before any entry is written, and
 * Close (also run by the destructor) writes the closing markup.
 */
#include "loxard/LoxarDDataLogger.h"

#include <cstring>
#include <string>

#include "core/IOBase.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnitStatus.h"

namespace {

// Assembles four bytes, lowest first, into a signed 32-bit value; for example bytes 00 10 00 00
// give 4096.
int32_t Int32At(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}
// Two bytes, lowest first, as a value from 0 to 0xFFFF; bytes 34 12 give 0x1234.
int32_t Word16At(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Bit texts for the control register byte, indexed by bit number; ControlRegister appends one text
// for each bit that is set.
const char* const kControlBits[8] = {
    " bit 0 <em>Master reset</em>",
    " bit 1 <em>Start acquisition internal trigger</em>",
    " bit 2 <em>Start acquisition external trigger</em>",
    " bit 3 <em>External trigger reset</em>",
    " bit 4 <em>Enable sampling interval counter</em>",
    " bit 5 <em>ADC7 from main board multiplexer</em>",
    " bit 6 <em>Stop acquisition</em>",
    " bit 7 <em>FIFO reset</em>",
};
const char* const kStatusBits[8] = {
    " bit 0 <em>Output FIFO underflow</em>",
    " bit 1 <em>Input FIFO overflow</em>",
    " bit 2 <em>Acquisition running</em>",
    " bit 3 <em>External trigger</em>",
    " bit 4 <em>External sync trigger</em>",
    " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>",
    " bit 7 <em>Undefined</em>",
};
// Clipping bits 0 to 3 name the four boards; the texts for bits 4 to 7 are placeholders.
const char* const kClippingBits[8] = {
    " bit 0 <em>Board 1</em>",   " bit 1 <em>Board 2</em>",    " bit 2 <em>Board 3</em>",
    " bit 3 <em>Board 4</em>",   " bit 4 <em>Undefined</em>",  " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>", " bit 7 <em>Undefined</em>",
};
// Indexed by a three-bit field of a sequence word; codes 0 to 3 add no text, so only codes 4 to 7
// name an ADC.
const char* const kChip0[8] = {"", "", "", "", " ADC0 (chip 0)", " ADC2 (chip 0)", " ADC4 (chip 0)", " ADC6 (chip 0)"};
const char* const kChip1[8] = {"", "", "", "", " ADC1 (chip 1)", " ADC3 (chip 1)", " ADC5 (chip 1)", " ADC7 (chip 1)"};

// Names the four-bit output field of a sequence word: codes 0 to 6 have names, 7 adds nothing, and
// 8 to 15 are marked undefined.
const char* OutputText(int32_t code) {
  static const char* const kOutputs[8] = {" DAC0", " DAC1", " DAC2", " DAC3", " DAC4",
                                          " User digital output", " Vexa digital output", ""};
  return code < 8 ? kOutputs[code] : " <strong>DAC undefined</strong> ";
}

// Row labels for the calibration table in SignatureRead, in the order of the unit's calibration
// arrays: nine inputs, then five outputs.
const char* const kInputNames[9] = {"ADC 0", "ADC 1", "ADC 2", "ADC 3", "ADC 4",
                                    "ADC 5", "ADC 6", "ADC 7 external", "ADC 7 internal"};
const char* const kOutputNames[5] = {"DAC 0", "DAC 1", "DAC 2", "DAC 3", "DAC 4"};

}  // namespace

LoxarDDataLogger::LoxarDDataLogger() : file(nullptr) {}

LoxarDDataLogger::~LoxarDDataLogger() { Close(); }

int32_t LoxarDDataLogger::Open(const char* path) {
  LOXARD_REQUIRE(path != nullptr);
  LOXARD_REQUIRE(path[0] != 0);
  // A second Open first ends the current log properly, so each file always carries its closing
  // markup.
  Close();
  std::string os;
  // Both a path that cannot be converted to an OS path and a file that cannot be created give the
  // same status.
  if (!OSPath_IOBase(path, os)) return LoxarDStatus_LogCannotCreate;
  file = std::fopen(os.c_str(), "wb");
  if (file == nullptr) return LoxarDStatus_LogCannotCreate;
  // The header is flushed immediately, so even a log that receives no entries is a readable file.
  std::fputs("<html><head><title>LoxarD data log</title></head><body>\n", file);
  std::fflush(file);
  return LoxarDStatus_NoError;
}

void LoxarDDataLogger::Close() {
  // Close on a logger that is not open does nothing, which makes repeated calls and the destructor
  // harmless.
  if (file == nullptr) return;
  std::fputs("</body></html>", file);
  std::fclose(file);
  file = nullptr;
}

void LoxarDDataLogger::Head(int32_t status, const LoxarDUnitStatus* unit) {
  LOXARD_REQUIRE(unit != nullptr);
  LOXARD_REQUIRE(file != nullptr);
  // The paragraph is left open; every caller closes it in the text it writes next.
  std::fprintf(file, "<p>Device %s unit %d ", unit->device_serial_number, unit->unit_index);
  if (status != 0) std::fprintf(file, "<strong>error %d </strong> ", status);
}

// Flushing after each entry keeps the file current if the program stops without calling Close.
void LoxarDDataLogger::End() { std::fflush(file); }

// Writes the register value as its own list item, then appends the text of each set bit after that
// item; a value of 0x11 adds the texts for bits 0 and 4.
void LoxarDDataLogger::ControlRegister(int32_t value) {
  std::fprintf(file, "<li>Control register 0x%02x</li>\n", value);
  for (int bit = 0; bit < 8; ++bit)
    if (value & (1 << bit)) std::fputs(kControlBits[bit], file);
}

void LoxarDDataLogger::SequenceEntry(int32_t n, int32_t w) {
  // 0xFFFF marks the end of the sequence and is reported as such, without being split into fields.
  if (w == 0xFFFF) {
    std::fprintf(file, "<li>Sequence entry %d value 0x%04x <em>terminate</em></li>\n", n, w);
    return;
  }
  // Bits 0-2 and 3-5 pick the two ADC names, bits 6 and 7 the digital inputs, bits 8-11 and 12-15
  // the two outputs; w = 0x7124 gives ADC0 (chip 0), ADC1 (chip 1) and DAC1, and code 7 in the top
  // field adds nothing.
  std::fprintf(file, "<li>Sequence entry %d value %04x<em>%s%s%s%s%s%s</em></li>\n", n, w, kChip0[w & 7],
               kChip1[(w >> 3) & 7], (w & 0x40) ? " User digital input" : "",
               (w & 0x80) ? " Vexa digital input" : "", OutputText((w >> 8) & 15), OutputText((w >> 12) & 15));
}

void LoxarDDataLogger::ControlWrite(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  // Unlike the other blocks, the control word is sent high byte first.
  int32_t value = block[0] * 256 + block[1];
  // The top four bits select the channel and the low twelve bits are the data; 0x1800 gives
  // channel 1, data 2048, shown as 2048 / 4096 * 5.0 = 2.500 V.
  int32_t data = value & 0xFFF;
  std::fprintf(file, "Control write: value %d</p><ul>\n", value);
  std::fprintf(file, "<li>Channel %d</li>\n", (value >> 12) & 15);
  std::fprintf(file, "<li>Data %d <em>potential %6.3fV</em></li></ul>\n", data, data / 4096.0 * 5.0);
  End();
}

void LoxarDDataLogger::RecordingControl(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("Recording control</p><ul>\n", file);
  int32_t op = block[0];
  // Operation codes 0 and 3 both log as reset; any code above 3 logs as undefined.
  const char* text = (op == 0 || op == 3) ? "reset" : op == 1 ? "start" : op == 2 ? "stop" : "<strong>undefined</strong>";
  std::fprintf(file, "<li>Operation code %d <em>%s</em></li>\n", op, text);
  ControlRegister(block[1]);
  std::fputs("</ul>\n", file);
  End();
}

void LoxarDDataLogger::RecordingSettings(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("Recording settings</p><ul>\n", file);
  // Frame sizes come from the unit's cached status, not from the block, and are used to turn byte
  // counts into frames.
  int32_t in = unit->acquisition_input_frame_samples;
  int32_t out = unit->acquisition_output_frame_samples;
  int32_t r = Int32At(block);
  // Frames are shown only when both counts are positive, which also avoids dividing by zero; 4096
  // bytes at 4 samples per frame give 2048 samples and 512 frames.
  if (r > 0 && in > 0)
    std::fprintf(file, "<li>Read size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n", r, r / 2,
                 r / 2 / in, in);
  else
    std::fprintf(file, "<li>Read size %d bytes</li>\n", r);
  int32_t w = Int32At(block + 4);
  if (w > 0 && out > 0)
    std::fprintf(file, "<li>Write size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n", w,
                 w / 2, w / 2 / out, out);
  else
    std::fprintf(file, "<li>Write size %d bytes</li>\n", w);
  // A non-zero interval d is shown as (d - 1) * 0.005 ms, so d = 201 shows 1.000 ms; 0 is shown as
  // no delay.
  int32_t d = Word16At(block + 8);
  if (d > 0)
    std::fprintf(file, "<li>Frame interval %d <em>%9.3fms</em></li>\n", d, (d - 1) * 0.005);
  else
    std::fprintf(file, "<li>Frame interval %d <em>no delay</em></li>\n", d);
  // The sequence count occupies bytes 26 to 29, right after the sequence words, and the control
  // register is byte 34.
  std::fprintf(file, "<li>Sequence count %d</li>\n", Int32At(block + 26));
  ControlRegister(block[34]);
  // Sequence words are read downward from byte 24: entry 1 at bytes 24-25, entry 8 at bytes 10-11.
  for (int32_t n = 1; n <= 8; ++n) SequenceEntry(n, Word16At(block + 26 - 2 * n));
  std::fprintf(file, "<li>Acquisition input frame samples %d</li>\n", in);
  std::fprintf(file, "<li>Acquisition output frame samples %d</li>\n", out);
  std::fputs("</ul>\n", file);
  End();
}

void LoxarDDataLogger::RecordingStatus(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("Recording status</p><ul>\n", file);
  uint64_t count = 0;
  // The first eight bytes form a 64-bit little-endian sample counter, built from the highest byte
  // down.
  for (int i = 7; i >= 0; --i) count = (count << 8) | block[i];
  // The counter is printed as a double, so values above 2^53 may lose their lowest digits.
  std::fprintf(file, "<li>Sequence %11.0f samples</li>\n", static_cast<double>(count));
  // Byte 8 is the status register and byte 9 the clipping register, each followed by the texts of
  // its set bits.
  std::fprintf(file, "<li>Status 0x%02x", block[8]);
  for (int bit = 0; bit < 8; ++bit)
    if (block[8] & (1 << bit)) std::fputs(kStatusBits[bit], file);
  std::fputs("</li>\n", file);
  std::fprintf(file, "<li>Clipping 0x%02x", block[9]);
  for (int bit = 0; bit < 8; ++bit)
    if (block[9] & (1 << bit)) std::fputs(kClippingBits[bit], file);
  std::fputs("</li>\n", file);
  std::fputs("</ul>\n", file);
  End();
}

void LoxarDDataLogger::DataTransferSize(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("Data transfer size</p><ul>\n", file);
  int32_t s = Int32At(block);
  std::fprintf(file, "<li>Data size %d bytes <em>%d samples</em></li>\n", s, s / 2);
  // Frames are shown for each direction only when its frame size is known, to avoid dividing by
  // zero.
  if (unit->acquisition_input_frame_samples > 0)
    std::fprintf(file, "<li><em>%d read frames</em></li>\n", s / 2 / unit->acquisition_input_frame_samples);
  if (unit->acquisition_output_frame_samples > 0)
    std::fprintf(file, "<li><em>%d write frames</em></li>\n", s / 2 / unit->acquisition_output_frame_samples);
  int32_t a = Word16At(block + 4);
  std::fprintf(file, "<li>Data address %d bytes <em>0x%x</em></li>\n", a, a);
  // Byte 6 gives the lock state, shown either way; byte 7 is reported only when port E is enabled.
  std::fputs(block[6] ? "<li><em>unlocked</em></li>\n" : "<li><em>locked</em></li>\n", file);
  if (block[7]) std::fputs("<li><em>port E enabled</em></li>\n", file);
  std::fputs("</ul>\n", file);
  End();
}

void LoxarDDataLogger::DataOutput(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* /*data*/,
                                  int32_t output_bytes, int32_t transfer_bytes) {
  Head(status, unit);
  // Only the sizes are logged; the sample data passed in is not written to the log.
  int32_t o = output_bytes, f = unit->acquisition_output_frame_samples;
  if (o > 0 && f > 0)
    std::fprintf(file, "Data output transfer size %d bytes output %d bytes <em>%d samples %d frames</em></p>\n",
                 transfer_bytes, o, o / 2, o / 2 / f);
  else
    std::fprintf(file, "Data output transfer size %d bytes output %d bytes</p>\n", transfer_bytes, o);
  End();
}

void LoxarDDataLogger::DataInput(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* /*data*/,
                                 int32_t input_bytes, int32_t transfer_bytes) {
  Head(status, unit);
  int32_t i = input_bytes, f = unit->acquisition_input_frame_samples;
  if (i > 0 && f > 0)
    std::fprintf(file, "Data input transfer size %d bytes input %d bytes <em>%d samples %d frames</em></p>\n",
                 transfer_bytes, i, i / 2, i / 2 / f);
  else
    std::fprintf(file, "Data input transfer size %d bytes input %d bytes</p>\n", transfer_bytes, i);
  End();
}

// Always shows 64 bytes as eight rows of eight, so the block must hold at least 64 bytes.
void LoxarDDataLogger::EEPROMTable(const uint8_t* block) {
  std::fputs("<table border=\"no\"><thead><tr><td>Position</td>", file);
  for (int i = 0; i < 8; ++i) std::fprintf(file, "<td>%1x</td>", i);
  std::fputs("</tr></thead>\n<tbody>\n", file);
  for (int row = 0; row < 64; row += 8) {
    std::fprintf(file, "<tr><td>%x</td>", row);
    for (int i = 0; i < 8; ++i) std::fprintf(file, "<td>%x</td>", block[row + i]);
    std::fputs("</tr>\n", file);
  }
  std::fputs("</tbody></table>\n", file);
}

void LoxarDDataLogger::EEPROMRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("EEPROM read</p>\n", file);
  EEPROMTable(block);
  End();
}

void LoxarDDataLogger::EEPROMWrite(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("EEPROM write</p>\n", file);
  EEPROMTable(block);
  End();
}

// Rows of sixteen bytes with hexadecimal offsets; size 20 gives a full row and a second row of 4
// values padded with 12 empty cells, and size 0 gives only the header.
void LoxarDDataLogger::PortETable(int32_t size, const uint8_t* data) {
  std::fputs("<table border=\"no\"><thead><tr><td>Position</td>", file);
  for (int i = 0; i < 16; ++i) std::fprintf(file, "<td>%1x</td>", i);
  std::fputs("</tr></thead>\n<tbody>\n", file);
  for (int32_t row = 0; row < size; row += 16) {
    std::fprintf(file, "<tr><td>%x</td>", row);
    for (int32_t i = row; i < row + 16; ++i) {
      if (i < size)
        std::fprintf(file, "<td>%x</td>", data[i]);
      else
        std::fputs("<td></td>", file);
    }
    std::fputs("</tr>\n", file);
  }
  std::fputs("</tbody></table>\n", file);
}

void LoxarDDataLogger::PortEWrite(int32_t status, const LoxarDUnitStatus* unit, int32_t size, const uint8_t* data) {
  Head(status, unit);
  std::fprintf(file, "Port E write transfer size %d bytes</p>\n", size);
  PortETable(size, data);
  End();
}

void LoxarDDataLogger::PortERead(int32_t status, const LoxarDUnitStatus* unit, int32_t size, const uint8_t* data) {
  Head(status, unit);
  std::fprintf(file, "Port E read transfer size %d bytes</p>\n", size);
  PortETable(size, data);
  End();
}

void LoxarDDataLogger::CommandSignatureRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block) {
  Head(status, unit);
  std::fputs("Command signature read</p><ul>\n", file);
  // The four signature bytes are not terminated in the block, so they are copied into a buffer
  // with a terminator before being printed with %s.
  char signature[5];
  std::memcpy(signature, block, 4);
  signature[4] = 0;
  std::fprintf(file, "<li>Signature %s</li>\n", signature);
  // The location, length and timer unit are 16-bit little-endian fields at bytes 4, 6 and 8.
  int32_t location = Word16At(block + 4), length = Word16At(block + 6);
  std::fprintf(file, "<li>Device information location %d bytes <em>hexadecimal 0x%x</em></li>\n", location,
               location);
  std::fprintf(file, "<li>Device information length %d bytes <em>hexadecimal 0x%x</em></li>\n", length, length);
  std::fprintf(file, "<li>Timer unit %d microseconds</li>\n", Word16At(block + 8));
  std::fputs("</ul>\n", file);
  End();
}

void LoxarDDataLogger::SignatureRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* /*image*/) {
  // The image argument is not read; every value shown comes from the unit's decoded status, so it
  // reflects what the driver accepted.
  Head(status, unit);
  std::fputs("Signature read <em>decoded values from device EEPROM</em></p><ul>\n", file);
  std::fprintf(file, "<li>Unit serial number %s</li>\n", unit->unit_serial_number);
  std::fprintf(file, "<li>Device serial number %s</li>\n", unit->device_serial_number);
  std::fprintf(file, "<li>Device description %s</li>\n", unit->description);
  std::fprintf(file, "<li>Device model %d</li>\n", unit->model);
  std::fprintf(file, "<li>Device unit count %d</li>\n", unit->unit_count);
  std::fprintf(file, "<li>Device unit index %d</li>\n", unit->unit_index);
  std::fprintf(file, "<li>FIFO input samples %d <em>(%d K samples)</em></li>\n", unit->input_fifo_size,
               unit->input_fifo_size / 1024);
  std::fprintf(file, "<li>FIFO output samples %d <em>(%d K samples)</em></li>\n", unit->output_fifo_size,
               unit->output_fifo_size / 1024);
  std::fprintf(file, "<li>Sequence counter delay %d</li>\n", unit->sequence_counter_delay);
  std::fputs("</ul>\n", file);
  std::fputs("<table><thead><tr><td>Channel</td><td>Scale</td><td>Offset</td></tr></thead>", file);
  // Nine input rows and five output rows, matching the calibration arrays in the unit status.
  for (int i = 0; i < 9; ++i)
    std::fprintf(file, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", kInputNames[i],
                 unit->input_calibration_scale[i], unit->input_calibration_offset[i]);
  for (int i = 0; i < 5; ++i)
    std::fprintf(file, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", kOutputNames[i],
                 unit->output_calibration_scale[i], unit->output_calibration_offset[i]);
  std::fputs("</tbody></table>\n", file);
  End();
}
