/*
 * Decodes a unit's identity from its signature block and EEPROM image into the status fields, or
 * fills in a default identity, and turns a channel sequence into the entry words, per-frame sample
 * counts, FIFO frame capacities and control register bits used for acquisition. The decoders read
 * little-endian integers and doubles byte by byte, so host byte order does not matter.
 * EEPROMDecode checks fields in image order and returns at the first failure. SetupAcquisition
 * divides input_fifo_size and output_fifo_size, so its frame counts stay 0 until EEPROMDecode or
 * EEPROMSetDefaultState has set them.
 */
#include "loxard/LoxarDUnitStatus.h"

#include <cstring>

#include "loxard/LoxarDTypes.h"

namespace {

constexpr uint8_t kSignature[4] = {'V', 'L', 'N', 'R'};

// Low byte first; the result lies in 0..65535 and is never negative.
int32_t ReadWord(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

// Built as unsigned so the shift into bit 31 is defined. The cast then makes a set top bit
// negative, which the lower-bound checks in EEPROMDecode (model < 0, unit_count <= 0) depend on.
int32_t ReadInt(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return static_cast<int32_t>(v);
}

// p[7] is shifted in first and ends up most significant, giving the little-endian float64 bit
// pattern; memcpy moves the bits into a double without reinterpreting pointers.
double ReadDouble(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Input slot codes: the bits each sets in the entry word, and which slot
// may carry it (1, 2, or 3 for both).
struct InputCode {
  int32_t bits;
  // Bit mask of allowed slots: bit 0 for slot 1 and bit 1 for slot 2, tested in SetupAcquisition
  // as 1 << slot with slot 0 or 1.
  int32_t slots;
};
// Indexed directly by slot code 0..11. Codes 8 and 9 set the same bits; only control register bit
// 0x20, which SetupAcquisition sets for code 8, tells them apart.
constexpr InputCode kInputCodes[12] = {
    {0, 3},     // 0: nothing
    {0x04, 1},  // 1: ADC0 (chip 0)
    {0x20, 2},  // 2: ADC1 (chip 1)
    {0x05, 1},  // 3: ADC2
    {0x28, 2},  // 4: ADC3
    {0x06, 1},  // 5: ADC4
    {0x30, 2},  // 6: ADC5
    {0x07, 1},  // 7: ADC6
    {0x38, 2},  // 8: ADC7 from the main board multiplexer
    {0x38, 2},  // 9: ADC7 without it
    {0x40, 3},  // 10: user digital input
    {0x80, 3},  // 11: Vexa digital input
};

}  // namespace

LoxarDUnitStatus::LoxarDUnitStatus()
    : timer_unit(0),
      device_information_location(0),
      device_information_length(0),
      firmware(0),
      logic(0),
      unit_serial_number{},
      device_serial_number{},
      description{},
      model(0),
      unit_count(0),
      unit_index(0),
      input_fifo_size(0),
      output_fifo_size(0),
      sequence_counter_delay(0),
      input_calibration_scale{},
      input_calibration_offset{},
      output_calibration_scale{},
      output_calibration_offset{},
      status(0),
      unlocked(false),
      port_e_enabled(false),
      acquisition_input_frame_samples(0),
      acquisition_output_frame_samples(0),
      input_fifo_frames(0),
      output_fifo_frames(0),
      frame_interval(0),
      control_register(0),
      sequence_entries{} {
  Reset();
}

void LoxarDUnitStatus::Reset() {
  status = LoxarDUnit_Valid;
  unlocked = false;
  port_e_enabled = false;
  unit_serial_number[0] = 0;
  device_serial_number[0] = 0;
  description[0] = 0;
  unit_index = 0;
}

int32_t LoxarDUnitStatus::SignatureReadDecode(const uint8_t* block, int32_t size) {
  LOXARD_REQUIRE(block != nullptr);
  LOXARD_REQUIRE(size >= 12);
  if (std::memcmp(block, kSignature, 4) != 0) return LoxarDUnit_SignatureMismatch;
  device_information_location = ReadWord(block + 4);
  device_information_length = ReadWord(block + 6);
  timer_unit = ReadWord(block + 8);
  firmware = block[10];
  logic = block[11];
  return LoxarDUnit_Valid;
}

int32_t LoxarDUnitStatus::EEPROMDecode(const uint8_t* image, int32_t size) {
  LOXARD_REQUIRE(image != nullptr);
  LOXARD_REQUIRE(size >= 512);
  // The length byte is read as signed, so bytes of 128 and above become negative and fail the
  // too-short check. Lengths of 26..32 that are even give 12..15 characters, which fits
  // unit_serial_number[16] with its terminator. For example, length 30 gives 14 characters read
  // from bytes 2..29.
  int32_t length = static_cast<int8_t>(image[0]);
  if (length < 26) return LoxarDUnit_DescriptorTooShort;
  if (length > 32) return LoxarDUnit_DescriptorTooLong;
  if (length % 2 != 0) return LoxarDUnit_DescriptorOdd;
  if (image[1] != 3) return LoxarDUnit_DescriptorType;

  int32_t characters = length / 2 - 1;  // 12 to 15
  for (int32_t i = 0; i < characters; ++i) {
    // Each UTF-16LE code unit is checked as a whole word, so a nonzero high byte also fails the
    // digit and capital-letter test.
    int32_t code = ReadWord(image + 2 + 2 * i);
    bool digit = code >= 0x30 && code <= 0x39;
    bool upper = code >= 0x41 && code <= 0x5A;
    if (!digit && !upper) {
      // The text is cut at the rejected character, so it keeps the characters accepted before it.
      unit_serial_number[i] = 0;
      return LoxarDUnit_SerialCharacter;
    }
    unit_serial_number[i] = static_cast<char>(code);
  }
  unit_serial_number[characters] = 0;

  // Copied raw, then the last byte is forced to 0, so a field that fills all 32 bytes still ends
  // in a terminator and keeps only 31 characters.
  std::memcpy(device_serial_number, image + 32, 32);
  device_serial_number[31] = 0;
  std::memcpy(description, image + 64, 32);
  description[31] = 0;

  model = ReadInt(image + 96);
  if (model < 0) return LoxarDUnit_ModelLow;
  if (model > 1) return LoxarDUnit_ModelHigh;
  unit_count = ReadInt(image + 100);
  if (unit_count <= 0) return LoxarDUnit_UnitCount;
  unit_index = ReadInt(image + 104);
  if (unit_index < 0) return LoxarDUnit_UnitIndexLow;
  if (unit_index >= unit_count) return LoxarDUnit_UnitIndexHigh;
  input_fifo_size = ReadInt(image + 108);
  if (input_fifo_size <= 0) return LoxarDUnit_InputFIFOSize;
  output_fifo_size = ReadInt(image + 112);
  if (output_fifo_size <= 0) return LoxarDUnit_OutputFIFOSize;
  sequence_counter_delay = ReadInt(image + 116);
  if (sequence_counter_delay < 0) return LoxarDUnit_SequenceDelayLow;
  if (sequence_counter_delay > 100) return LoxarDUnit_SequenceDelayHigh;

  // 9 + 9 + 5 + 5 doubles make 224 bytes, from 128 up to 351, which lies inside the 512 bytes
  // required above.
  const uint8_t* p = image + 128;
  for (double& v : input_calibration_scale) v = ReadDouble(p), p += 8;
  for (double& v : input_calibration_offset) v = ReadDouble(p), p += 8;
  for (double& v : output_calibration_scale) v = ReadDouble(p), p += 8;
  for (double& v : output_calibration_offset) v = ReadDouble(p), p += 8;
  return LoxarDUnit_Valid;
}

void LoxarDUnitStatus::EEPROMSetDefaultState() {
  // The 15 characters plus the terminator exactly fill unit_serial_number[16]. The signature
  // fields and status are left as they are.
  std::strcpy(unit_serial_number, "0123456789ABCDE");
  std::strcpy(device_serial_number, "0123456789ABCDE");
  std::strcpy(description, "Velnor LoxarD (default)");
  model = 1;
  unit_count = 1;
  unit_index = 0;
  input_fifo_size = 0x40000;
  output_fifo_size = 0x40000;
  sequence_counter_delay = 1;
  for (int i = 0; i < 9; ++i) {
    input_calibration_scale[i] = 0.000625;
    input_calibration_offset[i] = -10.24;
  }
  for (int i = 0; i < 5; ++i) {
    output_calibration_scale[i] = 0.000625;
    output_calibration_offset[i] = -10.24;
  }
}

int32_t LoxarDUnitStatus::SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                           const int32_t* input_slot_2, const int32_t* output_slot_1,
                                           const int32_t* output_slot_2, int32_t sampling_interval,
                                           int32_t trigger) {
  if (sequence_count < 1 || sequence_count > LoxarD_MAXIMUM_SEQUENCE_COUNT) return LoxarDStatus_InvalidSequence;
  LOXARD_REQUIRE(input_slot_1 != nullptr && input_slot_2 != nullptr);
  LOXARD_REQUIRE(output_slot_1 != nullptr && output_slot_2 != nullptr);
  // Each entry takes at least one interval unit. For example, sequence 3 with interval 5 sets bit
  // 0x10 below and gives frame_interval 3, while interval 3 leaves the bit clear and
  // frame_interval 0.
  if (sampling_interval < sequence_count) return LoxarDStatus_InvalidSequenceInterval;

  acquisition_input_frame_samples = 0;
  acquisition_output_frame_samples = 0;
  int32_t ad7_code = 0;  // 8 or 9 once one of the two ADC7 routings is used
  for (int32_t i = 0; i < sequence_count; ++i) {
    int32_t word = 0;
    const int32_t inputs[2] = {input_slot_1[i], input_slot_2[i]};
    for (int slot = 0; slot < 2; ++slot) {
      int32_t code = inputs[slot];
      // Rejects codes outside the table and codes not allowed in this slot. For example, code 1
      // (slots 1) placed in slot 2 tests 1 & (1 << 1) = 0 and returns InvalidSequence.
      if (code < 0 || code > 11 || (kInputCodes[code].slots & (1 << slot)) == 0) return LoxarDStatus_InvalidSequence;
      if (code == 8 || code == 9) {
        // Codes 8 and 9 can be mixed neither within nor across entries, because a single control
        // register bit selects between them for the whole sequence.
        if (ad7_code != 0 && ad7_code != code) return LoxarDStatus_ConflictingAD7;
        ad7_code = code;
      }
      word |= kInputCodes[code].bits;
      if (code != 0) ++acquisition_input_frame_samples;
    }
    const int32_t outputs[2] = {output_slot_1[i], output_slot_2[i]};
    for (int slot = 0; slot < 2; ++slot) {
      int32_t code = outputs[slot];
      if (code < 0 || code > 7) return LoxarDStatus_InvalidSequence;
      // Output code 0 becomes field 7 and codes 1..7 become 0..6. For example, code 3 in slot 2
      // adds 2 << 12 = 0x2000 to the word.
      int32_t field = code == 0 ? 7 : code - 1;
      if (code != 0) ++acquisition_output_frame_samples;
      word |= field << (slot == 0 ? 8 : 12);
    }
    sequence_entries[i] = word;
  }
  for (int32_t i = sequence_count; i < 8; ++i) sequence_entries[i] = 0xFFFF;

  // For example, 0x40000 = 262144 samples with 3 input samples per frame gives 87381 frames. A
  // direction with no samples gets 0 frames instead of a division by zero.
  input_fifo_frames = acquisition_input_frame_samples > 0 ? input_fifo_size / acquisition_input_frame_samples : 0;
  output_fifo_frames =
      acquisition_output_frame_samples > 0 ? output_fifo_size / acquisition_output_frame_samples : 0;

  control_register = ad7_code == 8 ? 0x20 : 0;
  // An invalid trigger returns after the entries, sample counts and frame counts have already been
  // updated.
  if (trigger == 0)
    control_register |= 0x02;
  else if (trigger == 1)
    control_register |= 0x04;
  else
    return LoxarDStatus_InvalidTriggerMode;

  if (sampling_interval > sequence_count) {
    control_register |= 0x10;
    frame_interval = sampling_interval - sequence_count + 1;
  } else {
    frame_interval = 0;
  }
  return LoxarDStatus_NoError;
}
