// Everything the driver knows about one unit: its identity as the signature
// block and the device information in its EEPROM give it, the unit status
// code that says whether that identity could be read, the two service flags
// sent with every data-transfer-size command, and the acquisition set-up
// (sequence entry words, samples per frame, control register) that the
// command protocol sends.
//
// Signature block (first 12 bytes of the 4096-byte block, little-endian):
//   0 "VLNR", 4 uint16 device information location, 6 uint16 its length,
//   8 uint16 timer unit in microseconds, 10 uint8 firmware, 11 uint8 logic.
// Device information image (512 bytes from the EEPROM, little-endian):
//   0 USB string descriptor of the unit serial number (length, type 3,
//   UTF-16LE), 32 device serial number, 64 description, 96..119 six int32
//   (model, unit count, unit index, input and output FIFO size, sequence
//   counter delay), 128 9 input scales, 200 9 input offsets, 272 5 output
//   scales, 312 5 output offsets (float64).
#pragma once
#include <cstdint>

class LoxarDUnitStatus {
 public:
  LoxarDUnitStatus();

  // status 0, flags off, the three texts empty, unit_index 0; nothing else.
  void Reset();
  // 0, or 2 when the block does not begin with the signature text (then
  // nothing changes). size >= 12.
  int32_t SignatureReadDecode(const uint8_t* block, int32_t size);
  // Unit status code 0 or 4..18; stops at the first failed check, fields
  // stored before it keep their values. size >= 512.
  int32_t EEPROMDecode(const uint8_t* image, int32_t size);
  void EEPROMSetDefaultState();
  // Driver status 0, 2, 27, 28 or 31; fills the acquisition fields.
  int32_t SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1, const int32_t* input_slot_2,
                           const int32_t* output_slot_1, const int32_t* output_slot_2,
                           int32_t sampling_interval, int32_t trigger);
  void SetupUnlock(bool flag) { unlocked = flag; }
  void SetupPortE(bool flag) { port_e_enabled = flag; }

  int32_t timer_unit;
  int32_t device_information_location;
  int32_t device_information_length;
  int32_t firmware;
  int32_t logic;
  char unit_serial_number[16];
  char device_serial_number[32];
  char description[32];
  int32_t model;
  int32_t unit_count;
  int32_t unit_index;
  int32_t input_fifo_size;
  int32_t output_fifo_size;
  int32_t sequence_counter_delay;
  double input_calibration_scale[9];
  double input_calibration_offset[9];
  double output_calibration_scale[5];
  double output_calibration_offset[5];
  int32_t status;
  bool unlocked;
  bool port_e_enabled;
  int32_t acquisition_input_frame_samples;
  int32_t acquisition_output_frame_samples;
  int32_t input_fifo_frames;
  int32_t output_fifo_frames;
  int32_t frame_interval;
  int32_t control_register;
  int32_t sequence_entries[8];
};
