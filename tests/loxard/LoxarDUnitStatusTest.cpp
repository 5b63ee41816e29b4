/*
 * Checks LoxarDUnitStatus against hand-built byte images. It covers the signature block decode,
 * the device information decode with its one error code per bad field, the default state and
 * Reset, and the sequence words, frame counts and control register that SetupAcquisition derives.
 * Image builds a valid device information image, and the error cases corrupt one field of it at a
 * time. Every test uses a fresh status object, and the sequence tests first call
 * EEPROMSetDefaultState so that both FIFO sizes are 0x40000.
 */
#include "loxard/LoxarDUnitStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loxard/LoxarDTypes.h"

namespace {

// Stores v little-endian, with byte i holding bits 8i to 8i+7, so 1 gives 01 00 00 00; the cast
// through uint32_t turns -1 into FF FF FF FF.
void Put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A valid device information image, laid out byte by byte.
std::vector<uint8_t> Image(const char* serial = "AB12CD34EF56") {
  std::vector<uint8_t> b(512, 0);
  size_t n = std::strlen(serial);
  // The first byte is the descriptor's total length: two header bytes plus two per character, so
  // 12 characters give 26; the tests accept 26 to 32 and reject 24 (code 4) and 34 (code 5).
  b[0] = uint8_t(2 + 2 * n);
  // The descriptor type byte; a 4 here gives code 8.
  b[1] = 3;
  // Each character fills the low byte of a two-byte code unit and leaves the high byte zero; a
  // non-zero high byte gives code 9.
  for (size_t i = 0; i < n; ++i) b[2 + 2 * i] = uint8_t(serial[i]);
  std::memcpy(&b[32], "DEV-7", 5);
  std::memcpy(&b[64], "two-unit rack", 13);
  Put32(&b[96], 1);        // model
  Put32(&b[100], 2);       // unit count
  Put32(&b[104], 1);       // unit index
  Put32(&b[108], 131072);  // input FIFO
  Put32(&b[112], 65536);   // output FIFO
  Put32(&b[116], 3);       // sequence counter delay
  // Input scale of channel 9 = 2.5 (0x4004000000000000), output offset of
  // channel 1 = -10.24 (0xC0247AE147AE147B).
  const uint8_t two_and_half[8] = {0, 0, 0, 0, 0, 0, 0x04, 0x40};
  // Channel 9's scale goes to offset 128 + 8 * 8 = 192 and is read back as
  // input_calibration_scale[8], so channel numbers here are one-based.
  std::memcpy(&b[128 + 8 * 8], two_and_half, 8);
  const uint8_t minus_1024[8] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x24, 0xC0};
  // Offset 312 holds output channel 1's offset, which is read back as
  // output_calibration_offset[0].
  std::memcpy(&b[312], minus_1024, 8);
  return b;
}

TEST(LoxarDUnitStatusTest, SignatureBlockDecodes) {
  // Bytes 4 to 9 hold three little-endian 16-bit values: 0x10,0x3E gives 0x3E10, 0x00,0x02 gives
  // 512 and 0x0A,0x00 gives 10. Firmware 7 and logic 9 follow, and aggregate initialisation zeroes
  // the rest of the block.
  uint8_t block[4096] = {'V', 'L', 'N', 'R', 0x10, 0x3E, 0x00, 0x02, 0x0A, 0x00, 7, 9};
  LoxarDUnitStatus s;
  EXPECT_EQ(0, s.SignatureReadDecode(block, sizeof block));
  EXPECT_EQ(0x3E10, s.device_information_location);
  EXPECT_EQ(512, s.device_information_length);
  EXPECT_EQ(10, s.timer_unit);
  EXPECT_EQ(7, s.firmware);
  EXPECT_EQ(9, s.logic);

  // A single lower-case signature letter fails the decode, and the fields of t stay zero because
  // nothing after the signature is decoded.
  block[3] = 'r';
  LoxarDUnitStatus t;
  EXPECT_EQ(LoxarDUnit_SignatureMismatch, t.SignatureReadDecode(block, sizeof block));
  EXPECT_EQ(0, t.device_information_location);
  EXPECT_EQ(0, t.timer_unit);
}

TEST(LoxarDUnitStatusTest, ValidImageFillsTheIdentity) {
  std::vector<uint8_t> b = Image();
  LoxarDUnitStatus s;
  ASSERT_EQ(0, s.EEPROMDecode(b.data(), 512));
  EXPECT_STREQ("AB12CD34EF56", s.unit_serial_number);
  EXPECT_STREQ("DEV-7", s.device_serial_number);
  EXPECT_STREQ("two-unit rack", s.description);
  EXPECT_EQ(1, s.model);
  EXPECT_EQ(2, s.unit_count);
  EXPECT_EQ(1, s.unit_index);
  EXPECT_EQ(131072, s.input_fifo_size);
  EXPECT_EQ(65536, s.output_fifo_size);
  EXPECT_EQ(3, s.sequence_counter_delay);
  EXPECT_EQ(2.5, s.input_calibration_scale[8]);
  EXPECT_EQ(-10.24, s.output_calibration_offset[0]);
  // A channel that the image leaves zero decodes as 0.0.
  EXPECT_EQ(0.0, s.input_calibration_scale[0]);
}

// Serials of 12 to 15 characters all round-trip, so the serial's length comes from the
// descriptor's length byte and not from a fixed width.
TEST(LoxarDUnitStatusTest, SerialNumberLengthFollowsTheDescriptor) {
  const char* serials[] = {"A00000000001", "A000000000012", "A0000000000123", "A00000000001234"};
  for (const char* serial : serials) {
    std::vector<uint8_t> b = Image(serial);
    LoxarDUnitStatus s;
    EXPECT_EQ(0, s.EEPROMDecode(b.data(), 512)) << serial;
    EXPECT_STREQ(serial, s.unit_serial_number);
  }
}

TEST(LoxarDUnitStatusTest, EachBadFieldGivesItsCode) {
  struct Case {
    const char* what;
    size_t at;
    // The first 96 bytes are patched one byte at a time, so 0x80 and 0xFE act as negative lengths;
    // the fields from 96 on are whole int32 values.
    int32_t value;  // written as one byte below 96, as int32 from 96 on
    int32_t code;
  } cases[] = {
      {"length 24", 0, 24, 4},
      {"length 0x80 is negative", 0, 0x80, 4},
      {"length 0xFE is negative", 0, 0xFE, 4},
      {"length 34", 0, 34, 5},
      {"odd length", 0, 27, 6},
      {"type 4", 1, 4, 8},
      {"lower-case letter", 4, 'b', 9},
      {"code above 0xFF", 5, 0x01, 9},
      {"punctuation", 2, '-', 9},
      {"model -1", 96, -1, 10},
      {"model 2", 96, 2, 11},
      {"unit count 0", 100, 0, 12},
      {"unit index -1", 104, -1, 13},
      {"unit index = count", 104, 2, 14},
      {"input FIFO 0", 108, 0, 15},
      {"output FIFO -1", 112, -1, 16},
      {"delay -1", 116, -1, 17},
      {"delay 101", 116, 101, 18},
  };
  // Each case starts from a valid image, so only the patched field can be responsible for the code
  // that comes back.
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Image();
    if (c.at < 96)
      b[c.at] = uint8_t(c.value);
    else
      Put32(&b[c.at], c.value);
    LoxarDUnitStatus s;
    EXPECT_EQ(c.code, s.EEPROMDecode(b.data(), 512)) << c.what;
  }
  // A field is stored before it is checked.
  std::vector<uint8_t> b = Image();
  // Unit index 2 equals the unit count of 2, which fails with 14, yet unit_index already holds 2.
  Put32(&b[104], 2);
  LoxarDUnitStatus s;
  EXPECT_EQ(14, s.EEPROMDecode(b.data(), 512));
  EXPECT_EQ(2, s.unit_index);
}

TEST(LoxarDUnitStatusTest, TextsAreCutTo31Characters) {
  std::vector<uint8_t> b = Image();
  // Both fields are filled to 32 bytes with no terminator, and each decodes to its first 31
  // characters.
  std::memset(&b[32], 'S', 32);
  std::memset(&b[64], 'D', 32);
  LoxarDUnitStatus s;
  ASSERT_EQ(0, s.EEPROMDecode(b.data(), 512));
  EXPECT_EQ(std::string(31, 'S'), s.device_serial_number);
  EXPECT_EQ(std::string(31, 'D'), s.description);
}

TEST(LoxarDUnitStatusTest, DefaultStateAndReset) {
  LoxarDUnitStatus s;
  s.timer_unit = 5;
  s.status = 4;
  // The defaults replace the identity, FIFO sizes and calibration but leave timer_unit and status
  // as they were.
  s.EEPROMSetDefaultState();
  EXPECT_STREQ("0123456789ABCDE", s.unit_serial_number);
  EXPECT_STREQ("0123456789ABCDE", s.device_serial_number);
  EXPECT_STREQ("Velnor LoxarD (default)", s.description);
  EXPECT_EQ(1, s.model);
  EXPECT_EQ(0x40000, s.input_fifo_size);
  EXPECT_EQ(0x40000, s.output_fifo_size);
  EXPECT_EQ(1, s.sequence_counter_delay);
  EXPECT_EQ(0.000625, s.input_calibration_scale[8]);
  EXPECT_EQ(-10.24, s.output_calibration_offset[4]);
  EXPECT_EQ(5, s.timer_unit);
  EXPECT_EQ(4, s.status);

  s.unit_index = 3;
  s.SetupUnlock(true);
  s.SetupPortE(true);
  // Reset clears the status, the unlock and port E flags, the texts and unit_index, while
  // input_fifo_size still reads 0x40000 afterwards.
  s.Reset();
  EXPECT_EQ(0, s.status);
  EXPECT_FALSE(s.unlocked);
  EXPECT_FALSE(s.port_e_enabled);
  EXPECT_STREQ("", s.unit_serial_number);
  EXPECT_STREQ("", s.device_serial_number);
  EXPECT_STREQ("", s.description);
  EXPECT_EQ(0, s.unit_index);
  EXPECT_EQ(0x40000, s.input_fifo_size);
}

// The fields mirror SetupAcquisition's arguments: count entries, each with two input codes and two
// output codes.
struct Sequence {
  int32_t count;
  int32_t in1[8], in2[8], out1[8], out2[8];
};

// trigger defaults to 0, which the control register tests treat as the internal trigger.
int32_t SetUpSequence(LoxarDUnitStatus& s, const Sequence& q, int32_t interval, int32_t trigger = 0) {
  return s.SetupAcquisition(q.count, q.in1, q.in2, q.out1, q.out2, interval, trigger);
}

TEST(LoxarDUnitStatusTest, SequenceEntryWordsAndFrameCounts) {
  LoxarDUnitStatus s;
  s.EEPROMSetDefaultState();
  // Entry 1: ADC0 + ADC1, DAC0 only; entry 2: ADC6 + ADC7 (via the main
  // board), DAC4 + Vexa digital; entry 3: both digital inputs, user digital
  // output; entry 4: nothing.
  Sequence q{4, {1, 7, 10, 0}, {2, 8, 11, 0}, {1, 5, 6, 0}, {0, 7, 0, 0}};
  ASSERT_EQ(0, SetUpSequence(s, q, 4));
  EXPECT_EQ(0x7024, s.sequence_entries[0]);
  EXPECT_EQ(0x643F, s.sequence_entries[1]);
  EXPECT_EQ(0x75C0, s.sequence_entries[2]);
  EXPECT_EQ(0x7700, s.sequence_entries[3]);
  // Entries past count are filled with 0xFFFF.
  for (int i = 4; i < 8; ++i) EXPECT_EQ(0xFFFF, s.sequence_entries[i]);
  // Code 0 adds no sample, which gives 2 + 2 + 2 + 0 = 6 input samples and 1 + 2 + 1 + 0 = 4
  // output samples per frame.
  EXPECT_EQ(6, s.acquisition_input_frame_samples);
  EXPECT_EQ(4, s.acquisition_output_frame_samples);
  // The frame count is the FIFO size divided by the samples per frame, truncated: 262144 / 6 =
  // 43690.
  EXPECT_EQ(0x40000 / 6, s.input_fifo_frames);
  EXPECT_EQ(0x40000 / 4, s.output_fifo_frames);
  EXPECT_EQ(0x22, s.control_register);  // ADC7 from the main board, internal trigger
  EXPECT_EQ(0, s.frame_interval);
}

TEST(LoxarDUnitStatusTest, FrameIntervalAndTrigger) {
  LoxarDUnitStatus s;
  s.EEPROMSetDefaultState();
  Sequence eight{8, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}};
  // With eight entries, an interval of 8 gives frame_interval 0, 9 gives 2 and 7 is rejected.
  ASSERT_EQ(0, SetUpSequence(s, eight, 8));
  EXPECT_EQ(0, s.frame_interval);
  EXPECT_EQ(0x02, s.control_register);
  // Trigger 1 turns the control register from 0x02 into 0x14, and trigger 2 is rejected.
  ASSERT_EQ(0, SetUpSequence(s, eight, 9, 1));
  EXPECT_EQ(2, s.frame_interval);
  EXPECT_EQ(0x14, s.control_register);
  EXPECT_EQ(LoxarDStatus_InvalidTriggerMode, SetUpSequence(s, eight, 9, 2));
  EXPECT_EQ(LoxarDStatus_InvalidSequenceInterval, SetUpSequence(s, eight, 7));
}

TEST(LoxarDUnitStatusTest, RejectedSequences) {
  LoxarDUnitStatus s;
  s.EEPROMSetDefaultState();
  struct Case {
    const char* what;
    Sequence q;
    int32_t code;
  } cases[] = {
      {"no entries", {0, {}, {}, {}, {}}, 28},
      {"nine entries", {9, {}, {}, {}, {}}, 28},
      {"input 1 in slot 2", {1, {0}, {1}, {0}, {0}}, 28},
      {"input 2 in slot 1", {1, {2}, {0}, {0}, {0}}, 28},
      {"input 12", {1, {12}, {0}, {0}, {0}}, 28},
      {"output 8", {1, {0}, {0}, {8}, {0}}, 28},
      {"output -1", {1, {0}, {0}, {0}, {-1}}, 28},
      {"ADC7 routed both ways", {2, {0, 0}, {8, 9}, {0, 0}, {0, 0}}, 2},
      {"ADC7 routed both ways, other order", {2, {0, 0}, {9, 8}, {0, 0}, {0, 0}}, 2},
  };
  // Every out-of-range count or channel code gives 28, while routing ADC7 both ways within one
  // sequence gives 2 whichever comes first.
  for (const Case& c : cases) EXPECT_EQ(c.code, SetUpSequence(s, c.q, 10)) << c.what;
  Sequence repeats{2, {0, 0}, {9, 9}, {0, 0}, {0, 0}};
  // The same route repeated is accepted and shows in the control register.
  EXPECT_EQ(0, SetUpSequence(s, repeats, 10));
  EXPECT_EQ(0x12, s.control_register);
}

TEST(LoxarDUnitStatusTest, SequenceWithoutInputsHasNoInputFrames) {
  LoxarDUnitStatus s;
  s.EEPROMSetDefaultState();
  Sequence q{1, {0}, {0}, {3}, {0}};
  // With no inputs, the input frame count is 0 and is not divided by zero; the outputs give
  // 0x40000 / 1 frames.
  ASSERT_EQ(0, SetUpSequence(s, q, 1));
  EXPECT_EQ(0, s.acquisition_input_frame_samples);
  EXPECT_EQ(0, s.input_fifo_frames);
  EXPECT_EQ(1, s.acquisition_output_frame_samples);
  EXPECT_EQ(0x40000, s.output_fifo_frames);
}

}  // namespace
