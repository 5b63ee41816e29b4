// The command protocol of a LoxarD unit. Every command, status query and
// block of samples is one positioned read or write of the unit data file at
// a fixed address; the address selects the command:
//
//   0x200000  write  pulse: 512-byte settings head + output samples
//   0x400000  r / w  FIFO data, multiples of 4096 bytes
//   0x600000  r / w  one 64-byte EEPROM block in a 4096-byte block
//   0x800000  read   command signature
//   0xA00000  write  recording control;  read: recording status
//   0xC00000  write  recording settings
//   0xE00000  write  control output
//   0x1000000 write  delay
//   0x1200000 write  data transfer size
//   0x1400000 r / w  port E data
//
// Multi-byte fields are little-endian (the control output value excepted,
// which goes high byte first); samples are signed 16-bit little-endian.
// After each access the block goes to the command log while logging is on.
#pragma once
#include <cstdint>

#include "loxard/LoxarDFile.h"

class LoxarDGlobalContext;
class LoxarDUnitStatus;

class LoxarDUnitCommand {
 public:
  explicit LoxarDUnitCommand(LoxarDGlobalContext* context);

  // 0, or 8 when the data file cannot be opened or is held elsewhere.
  int32_t Open(const char* path);
  void Close();
  bool IsUnitPath(const char* path) const;

  int32_t Delay(int32_t ticks);
  // Output 0 or 1, value 0 to 4095; 22 for another output.
  int32_t ControlWrite(LoxarDUnitStatus* status, int32_t output, int32_t value);
  int32_t ContinuousStatus(LoxarDUnitStatus* status, uint64_t* sequence_count, uint8_t* status_register,
                           uint8_t* clipping);
  int32_t ContinuousStart(LoxarDUnitStatus* status);
  int32_t ContinuousStop(LoxarDUnitStatus* status);
  int32_t AcquisitionReset(LoxarDUnitStatus* status);
  int32_t ContinuousInitialize(LoxarDUnitStatus* status);
  // Fills the 512-byte settings head; no access.
  int32_t AcquisitionSettings(LoxarDUnitStatus* status, uint8_t* block, int32_t write_frames, int32_t read_frames);
  // output_buffer: the 512-byte head followed by the output samples, room
  // for 512 + samples rounded up to 4096; input_buffer: room for the read
  // frames' bytes rounded up to 4096.
  int32_t Pulse(LoxarDUnitStatus* status, int32_t write_frames, uint8_t* output_buffer, int32_t read_frames,
                uint8_t* input_buffer);
  int32_t SetDataTransferSize(LoxarDUnitStatus* status, int32_t size, int32_t address);
  int32_t EEPROMRead(LoxarDUnitStatus* status, int32_t address, int32_t size, uint8_t* data);
  int32_t EEPROMWrite(LoxarDUnitStatus* status, int32_t address, int32_t size, const uint8_t* data);
  int32_t PortERead(LoxarDUnitStatus* status, int32_t size, uint8_t* data);
  int32_t PortEWrite(LoxarDUnitStatus* status, int32_t size, const uint8_t* data);
  int32_t FIFORead(LoxarDUnitStatus* status, int32_t data_size, int32_t transfer_size, uint8_t* data);
  int32_t FIFOWrite(LoxarDUnitStatus* status, int32_t data_size, int32_t transfer_size, uint8_t* data);
  // Set the unit status code: 1, 2 or 0 (signature); 3 or the device
  // information decode (SignatureRead).
  int32_t CommandSignatureRead(LoxarDUnitStatus* status);
  int32_t SignatureRead(LoxarDUnitStatus* status);

  LoxarDFile& GetFile() { return file; }

 private:
  int32_t RecordingControl(LoxarDUnitStatus* status, uint8_t operation, uint8_t control_register);

  LoxarDFile file;
  LoxarDGlobalContext* context;
};

// Byte-swaps 16-bit samples in place on a big-endian host; nothing on a
// little-endian one.
void ProcessSampleArray_LoxarD(uint8_t* data, int32_t bytes);
