// The simulated LoxarD unit's firmware: what the unit does with each block
// written to its data file and what it answers to each read. No file I/O
// here; SimLoxarDApi feeds it the accesses.
//
// The blocks are decoded from the unit's own wire formats:
//   0x200000 write  pulse: settings head (512 bytes) + output samples
//   0x400000 r / w  FIFO data (input samples out, output samples in)
//   0x600000 r / w  64 EEPROM bytes at the address last announced
//   0x800000 read   signature: "VLNR", uint16 device information location,
//                   uint16 its length, uint16 timer unit (us), uint8
//                   firmware, uint8 logic
//   0xA00000 write  recording control: uint8 operation (1 start, 2 stop,
//                   3 reset), uint8 control register
//   0xA00000 read   recording status: uint64 frames run, uint8 status
//                   (bit 0 output underflow, 1 input overflow, 2 running,
//                   3 external trigger), uint8 clipping (boards 1-4)
//   0xC00000 write  settings: int32 read bytes, int32 write bytes, uint16
//                   frame interval, 8 uint16 entries (entry 8 first),
//                   int32 frame count, 4 zero bytes, uint8 control register
//   0xE00000 write  control output: value high byte first; bits 12-15 the
//                   output, bits 0-11 the data
//   0x1000000 write delay: int32 timer ticks
//   0x1200000 write data transfer size: int32 bytes of the next FIFO
//                   transfer, uint16 EEPROM address, uint8 unlocked,
//                   uint8 port E enabled
//   0x1400000 r / w port E bytes
// All little-endian. A sequence entry word: bits 0-2 chip 0 multiplexer
// (4-7: ADC0, 2, 4, 6), bits 3-5 chip 1 (4-7: ADC1, 3, 5, 7), bit 6 user
// digital input, bit 7 Vexa digital input, bits 8-10 and 12-14 outputs
// (0-4 DAC0-4, 5 user digital, 6 Vexa digital, 7 none); 0xFFFF ends the
// sequence. Within an entry the unit samples chip 0, chip 1, the user and
// the Vexa digital input in that order.
//
// Time: frames run on the platform clock (tick 5 us; a frame lasts the
// entries' ticks, plus frame interval - 1 ticks when control register
// bit 4 enables the interval counter), advanced lazily at every access.
// The frame count the unit reports runs sequence_counter_delay frames ahead
// of the data in its input FIFO.
//
// A head on the unit's lines (installed as on a Tanq board, see
// platform/tanq/TanqSim.h) hears the user digital output as port 0 and the
// Vexa digital output, the amplifier command port, as port 1; it answers
// on the Vexa digital input (port 0) and, where it drives them, on the AD
// inputs, which then read its volts through the cell's gain and offset.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/tanq/TanqPath.h"

struct SimLoxarDConfig {
  // Signature block.
  std::string signature = "VLNR";
  int32_t device_information_location = 0x3E00;
  int32_t device_information_length = 512;
  int32_t timer_unit = 5;
  int32_t firmware = 3;
  int32_t logic = 2;
  // Device information image in the EEPROM.
  std::string unit_serial_number = "LX0000000001";  // 12 to 15 of 0-9, A-Z
  std::string device_serial_number = "LXD0001";
  std::string description = "LoxarD simulated unit";
  int32_t model = 1;
  int32_t unit_count = 1;
  int32_t unit_index = 0;
  int32_t input_fifo_size = 262144;
  int32_t output_fifo_size = 262144;
  int32_t sequence_counter_delay = 1;
  double input_calibration_scale[9] = {0.000625, 0.000625, 0.000625, 0.000625, 0.000625,
                                       0.000625, 0.000625, 0.000625, 0.000625};
  double input_calibration_offset[9] = {-10.24, -10.24, -10.24, -10.24, -10.24, -10.24, -10.24, -10.24, -10.24};
  double output_calibration_scale[5] = {0.000625, 0.000625, 0.000625, 0.000625, 0.000625};
  double output_calibration_offset[5] = {-10.24, -10.24, -10.24, -10.24, -10.24};
  // The rest of the record (offsets 384..399), written when a version is
  // given: revision, firmware, production, record version, byte sum.
  int32_t revision = 0;
  int32_t firmware_number = 0;
  int32_t production = 0;
  std::string eeprom_version;
  // The cell wired from outputs to inputs: ADCn reads DACn (n 0-4) through
  // gain and, when rc_tau > 0, a first-order low-pass of that time
  // constant, plus offset (units); ADC5-7 read adc_rest; the digital
  // inputs read the digital outputs. Values beyond 16 bits clip and set
  // the board's clipping bit (ADC0/1 board 1, ADC2/3 board 2, ADC4/5
  // board 3, ADC6/7 board 4).
  double gain = 1.0;
  double offset = 0.0;
  double rc_tau = 0.0;
  int32_t adc_rest = 0;
  // On: ADCn reads DACn (n 0-4) through a measurement path with the Loxar D
  // timing (platform/tanq/TanqPath.h), through gain and offset as above.
  TanqSimPath path;
};

constexpr int32_t kEEPROMSize_SimLoxarD = 16384;

// Encodes the device information image (512 bytes) from the configuration.
void EncodeDeviceInformation_SimLoxarD(const SimLoxarDConfig& config, uint8_t image[512]);

class SimLoxarDModel {
 public:
  explicit SimLoxarDModel(const SimLoxarDConfig& config);

  // The unit's reaction to a block written at the address.
  void Written(int64_t address, const uint8_t* data, int64_t size);
  // The unit's answer to a read at the address: fills out[0..size) and
  // returns true, or false for an address the unit does not answer.
  bool Answer(int64_t address, uint8_t* out, int64_t size);
  // The external trigger input.
  void ExternalTrigger();

  SimLoxarDConfig config;
  uint8_t eeprom[kEEPROMSize_SimLoxarD];
  // Transfer-size state.
  int32_t transfer_size = 0;
  int32_t transfer_address = 0;
  bool transfer_pending = false;
  bool unlocked = false;
  bool port_e_enabled = false;
  // Outputs and ports.
  int32_t control_output[2] = {0, 0};
  int16_t dac[5] = {0, 0, 0, 0, 0};
  int16_t user_digital = 0;
  int16_t vexa_digital = 0;
  std::vector<uint8_t> port_e;
  int32_t last_delay_ticks = -1;
  int32_t eeprom_writes_refused = 0;
  // Acquisition.
  int32_t entries[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int32_t frame_interval = 0;
  int32_t control_register = 0;
  bool running = false;
  bool waiting_for_trigger = false;
  bool trigger_seen = false;
  bool underflow = false;
  bool overflow = false;
  uint8_t clipping = 0;
  uint64_t frames = 0;  // the frame count the unit reports
  double start_time = 0;
  std::deque<int16_t> output_fifo;
  std::deque<int16_t> input_fifo;
  std::deque<std::vector<int16_t>> pipeline;  // frames not yet in the input FIFO

 private:
  void Reset();
  void Settings(const uint8_t* block, bool pulse, const uint8_t* samples, int64_t sample_bytes);
  void Advance();
  void RunFrame(bool pulse);
  double FramePeriod() const;
  int16_t Cell(int32_t adc);
  int32_t InputSamplesPerFrame() const;
  int32_t OutputSamplesPerFrame() const;
  double rc_state[8] = {};
  TanqPath paths[5];
  double frame_time = 0.0;  // simulated time of the frame being run (a head's filters follow it)
};
