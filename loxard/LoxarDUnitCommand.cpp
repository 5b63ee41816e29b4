/*
 * Builds and parses the blocks behind each unit command, and performs each as a single Read or
 * Write on the unit's file. Fixed-size commands use a zero-filled block of LoxarD_TRANSFER_SIZE
 * bytes. Integers are packed low byte first by PutInt32 and PutWord16. Sample arrays are brought
 * to or from little-endian order with ProcessSampleArray_LoxarD. The LoxarDUnitStatus passed in
 * supplies acquisition settings and flags, and receives decoded signature and device information.
 * SignatureRead relies on CommandSignatureRead having set the status to valid first. EEPROM access
 * always sets the address through SetDataTransferSize before each block transfer.
 */
#include "loxard/LoxarDUnitCommand.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "loxard/LoxarDGlobalContext.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnitStatus.h"

namespace {

constexpr int32_t kPulseAddress = 0x200000;
constexpr int32_t kFIFOAddress = 0x400000;
constexpr int32_t kEEPROMAddress = 0x600000;
constexpr int32_t kSignatureAddress = 0x800000;
constexpr int32_t kRecordingAddress = 0xA00000;
constexpr int32_t kSettingsAddress = 0xC00000;
constexpr int32_t kControlOutputAddress = 0xE00000;
constexpr int32_t kDelayAddress = 0x1000000;
constexpr int32_t kTransferSizeAddress = 0x1200000;
constexpr int32_t kPortEAddress = 0x1400000;

// The settings head comes before the pulse output samples. The device information image is capped
// at this size.
constexpr int32_t kSettingsSize = 512;
constexpr int32_t kDeviceInformationSize = 512;

// Rounds a byte count up to a whole number of transfers. With 4096-byte transfers, 512 + 6000 =
// 6512 becomes 8192; 0 stays 0.
int32_t RoundUpToTransfer(int32_t bytes) {
  return (bytes + LoxarD_TRANSFER_SIZE - 1) / LoxarD_TRANSFER_SIZE * LoxarD_TRANSFER_SIZE;
}

// The cast to unsigned makes negative values pack as two's complement. 0x01020304 becomes bytes 04
// 03 02 01.
void PutInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
// Only the low 16 bits are kept; higher bits are dropped.
void PutWord16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void ProcessSampleArray_LoxarD(uint8_t* data, int32_t bytes) {
  // The branch is chosen at compile time. A trailing odd byte is left as it is.
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t i = 0; i + 1 < bytes; i += 2) std::swap(data[i], data[i + 1]);
  } else {
    (void)data;
    (void)bytes;
  }
}

LoxarDUnitCommand::LoxarDUnitCommand(LoxarDGlobalContext* context_) : context(context_) {
  LOXARD_REQUIRE(context_ != nullptr);
}

int32_t LoxarDUnitCommand::Open(const char* path) {
  // Any failure from the file open is reported as the single unit-not-accessible status.
  return file.Open(path) == LoxarDStatus_NoError ? LoxarDStatus_NoError : LoxarDStatus_UnitNotAccessible;
}

void LoxarDUnitCommand::Close() { file.Close(); }

bool LoxarDUnitCommand::IsUnitPath(const char* path) const { return file.IsFileName(path); }

int32_t LoxarDUnitCommand::Delay(int32_t ticks) {
  LOXARD_REQUIRE(ticks >= 0);
  // Only the first four bytes carry the tick count; the rest of the block stays zero.
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  PutInt32(block, ticks);
  return file.Write(kDelayAddress, LoxarD_TRANSFER_SIZE, block);
}

int32_t LoxarDUnitCommand::ControlWrite(LoxarDUnitStatus* status, int32_t output, int32_t value) {
  LOXARD_REQUIRE(status != nullptr);
  LOXARD_REQUIRE(value >= 0 && value <= 4095);
  // Bit 12 selects output 1. Because the value fits in 12 bits, the two never overlap: value 100
  // on output 1 gives 0x1064.
  if (output == 1)
    value += 0x1000;
  else if (output != 0)
    return LoxarDStatus_InvalidChannel;
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  // Continuing the example, the bytes go out as 0x10 then 0x64.
  block[0] = static_cast<uint8_t>(value >> 8);
  block[1] = static_cast<uint8_t>(value);
  int32_t result = file.Write(kControlOutputAddress, LoxarD_TRANSFER_SIZE, block);
  if (context->IsLogging()) context->GetDataLogger()->ControlWrite(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::ContinuousStatus(LoxarDUnitStatus* status, uint64_t* sequence_count,
                                            uint8_t* status_register, uint8_t* clipping) {
  LOXARD_REQUIRE(status != nullptr);
  LOXARD_REQUIRE(sequence_count != nullptr && status_register != nullptr && clipping != nullptr);
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  int32_t result = file.Read(kRecordingAddress, LoxarD_TRANSFER_SIZE, block);
  uint64_t count = 0;
  // Bytes 0 to 7 form a little-endian 64-bit count, shifted in from byte 7 down to byte 0.
  for (int i = 7; i >= 0; --i) count = (count << 8) | block[i];
  *sequence_count = count;
  *status_register = block[8];
  *clipping = block[9];
  if (context->IsLogging()) context->GetDataLogger()->RecordingStatus(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::RecordingControl(LoxarDUnitStatus* status, uint8_t operation, uint8_t control_register) {
  LOXARD_REQUIRE(status != nullptr);
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  block[0] = operation;
  block[1] = control_register;
  int32_t result = file.Write(kRecordingAddress, LoxarD_TRANSFER_SIZE, block);
  if (context->IsLogging()) context->GetDataLogger()->RecordingControl(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::ContinuousStart(LoxarDUnitStatus* status) {
  LOXARD_REQUIRE(status != nullptr);
  // Operation 1 starts recording, using the control register held in the status. ContinuousStop
  // sends 2, and AcquisitionReset sends 3 with a zero register.
  return RecordingControl(status, 1, static_cast<uint8_t>(status->control_register));
}

int32_t LoxarDUnitCommand::ContinuousStop(LoxarDUnitStatus* status) {
  LOXARD_REQUIRE(status != nullptr);
  return RecordingControl(status, 2, static_cast<uint8_t>(status->control_register));
}

int32_t LoxarDUnitCommand::AcquisitionReset(LoxarDUnitStatus* status) { return RecordingControl(status, 3, 0); }

int32_t LoxarDUnitCommand::AcquisitionSettings(LoxarDUnitStatus* status, uint8_t* block, int32_t write_frames,
                                               int32_t read_frames) {
  LOXARD_REQUIRE(status != nullptr);
  LOXARD_REQUIRE(block != nullptr);
  LOXARD_REQUIRE(write_frames >= 0 && read_frames >= 0);
  // The whole 512-byte head is cleared, so block must hold at least that much.
  std::memset(block, 0, kSettingsSize);
  // Byte counts are frames × samples per frame × 2. For example, 100 read frames of 3 input
  // samples give 600.
  PutInt32(block + 0, read_frames * status->acquisition_input_frame_samples * 2);
  PutInt32(block + 4, write_frames * status->acquisition_output_frame_samples * 2);
  PutWord16(block + 8, status->frame_interval);
  // Entries are stored in reverse: entry 0 at byte 24, entry 7 at byte 10. Together they fill
  // bytes 10 to 25.
  for (int i = 0; i < 8; ++i) PutWord16(block + 24 - 2 * i, status->sequence_entries[i]);
  // The frame count field holds the larger of the two directions.
  PutInt32(block + 26, std::max(read_frames, write_frames));
  block[34] = static_cast<uint8_t>(status->control_register);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitCommand::ContinuousInitialize(LoxarDUnitStatus* status) {
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  // This sends the settings with zero frames in both directions.
  AcquisitionSettings(status, block, 0, 0);
  int32_t result = file.Write(kSettingsAddress, LoxarD_TRANSFER_SIZE, block);
  if (context->IsLogging()) context->GetDataLogger()->RecordingSettings(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::Pulse(LoxarDUnitStatus* status, int32_t write_frames, uint8_t* output_buffer,
                                 int32_t read_frames, uint8_t* input_buffer) {
  LOXARD_REQUIRE(output_buffer != nullptr);
  // The settings head is written into the start of the output buffer, directly in front of the
  // samples at offset 512.
  AcquisitionSettings(status, output_buffer, write_frames, read_frames);
  int32_t n = 0;
  int32_t write_size = kSettingsSize;
  // With no output frames, only the 512-byte head is sent, without rounding.
  if (write_frames >= 1) {
    n = write_frames * status->acquisition_output_frame_samples * 2;
    // On a big-endian host, the caller's samples are swapped in place and stay swapped after the
    // call.
    ProcessSampleArray_LoxarD(output_buffer + kSettingsSize, n);
    // The rounded-up size also sends whatever bytes follow the samples in the buffer.
    write_size = RoundUpToTransfer(kSettingsSize + n);
  }
  int32_t result = file.Write(kPulseAddress, write_size, output_buffer);
  if (context->IsLogging()) {
    context->GetDataLogger()->RecordingSettings(result, status, output_buffer);
    if (n > 0) context->GetDataLogger()->DataOutput(result, status, output_buffer + kSettingsSize, n, write_size - kSettingsSize);
  }
  // The input read happens only after the pulse write has succeeded.
  if (result != LoxarDStatus_NoError) return result;
  if (read_frames <= 0) return LoxarDStatus_NoError;

  LOXARD_REQUIRE(input_buffer != nullptr);
  int32_t m = read_frames * status->acquisition_input_frame_samples * 2;
  if (m <= 0) return LoxarDStatus_NoError;  // a sequence without inputs has nothing to read
  int32_t read_size = RoundUpToTransfer(m);
  // The read transfers the rounded-up size, so input_buffer must hold read_size bytes, not just m.
  result = file.Read(kFIFOAddress, read_size, input_buffer);
  if (context->IsLogging()) context->GetDataLogger()->DataInput(result, status, input_buffer, m, read_size);
  if (result != LoxarDStatus_NoError) return result;
  // Samples are byte-ordered only after a successful read and after logging, so the log gets the
  // bytes as read.
  ProcessSampleArray_LoxarD(input_buffer, m);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitCommand::SetDataTransferSize(LoxarDUnitStatus* status, int32_t size, int32_t address) {
  LOXARD_REQUIRE(status != nullptr);
  LOXARD_REQUIRE(size >= 0 && address >= 0);
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  // The size goes in bytes 0 to 3, the 16-bit address in bytes 4 to 5, and the unlocked and port E
  // flags in bytes 6 and 7.
  PutInt32(block, size);
  PutWord16(block + 4, address);
  block[6] = status->unlocked ? 1 : 0;
  block[7] = status->port_e_enabled ? 1 : 0;
  int32_t result = file.Write(kTransferSizeAddress, LoxarD_TRANSFER_SIZE, block);
  if (context->IsLogging()) context->GetDataLogger()->DataTransferSize(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::EEPROMRead(LoxarDUnitStatus* status, int32_t address, int32_t size, uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr);
  LOXARD_REQUIRE(address >= 0 && size > 0);
  LOXARD_REQUIRE(size % LoxarD_SERVICE_EEPROM_BLOCK_SIZE == 0);
  uint8_t block[LoxarD_TRANSFER_SIZE];
  // Each EEPROM block needs two accesses: the block address is set first with a size of 0, then a
  // full transfer is read. Only the leading EEPROM block of that transfer is kept. If a later
  // block fails, earlier blocks are already in data.
  for (int32_t offset = 0; offset < size; offset += LoxarD_SERVICE_EEPROM_BLOCK_SIZE) {
    int32_t result = SetDataTransferSize(status, 0, address + offset);
    if (result != LoxarDStatus_NoError) return result;
    std::memset(block, 0, sizeof block);
    result = file.Read(kEEPROMAddress, LoxarD_TRANSFER_SIZE, block);
    // Data is copied only when the read succeeds; a failed block leaves that part of data
    // unchanged.
    if (result == LoxarDStatus_NoError) std::memcpy(data + offset, block, LoxarD_SERVICE_EEPROM_BLOCK_SIZE);
    if (context->IsLogging()) context->GetDataLogger()->EEPROMRead(result, status, block);
    if (result != LoxarDStatus_NoError) return result;
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitCommand::EEPROMWrite(LoxarDUnitStatus* status, int32_t address, int32_t size,
                                       const uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr);
  LOXARD_REQUIRE(address >= 0 && size > 0);
  LOXARD_REQUIRE(size % LoxarD_SERVICE_EEPROM_BLOCK_SIZE == 0);
  uint8_t block[LoxarD_TRANSFER_SIZE];
  for (int32_t offset = 0; offset < size; offset += LoxarD_SERVICE_EEPROM_BLOCK_SIZE) {
    int32_t result = SetDataTransferSize(status, 0, address + offset);
    if (result != LoxarDStatus_NoError) return result;
    std::memset(block, 0, sizeof block);
    // The EEPROM block goes at the start of a zero-padded transfer block.
    std::memcpy(block, data + offset, LoxarD_SERVICE_EEPROM_BLOCK_SIZE);
    result = file.Write(kEEPROMAddress, LoxarD_TRANSFER_SIZE, block);
    if (context->IsLogging()) context->GetDataLogger()->EEPROMWrite(result, status, block);
    if (result != LoxarDStatus_NoError) return result;
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitCommand::PortERead(LoxarDUnitStatus* status, int32_t size, uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr && size > 0);
  // Port E sizes are passed through as given, with no rounding to the transfer size.
  int32_t result = file.Read(kPortEAddress, size, data);
  if (context->IsLogging()) context->GetDataLogger()->PortERead(result, status, size, data);
  return result;
}

int32_t LoxarDUnitCommand::PortEWrite(LoxarDUnitStatus* status, int32_t size, const uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr && size > 0);
  int32_t result = file.Write(kPortEAddress, size, data);
  if (context->IsLogging()) context->GetDataLogger()->PortEWrite(result, status, size, data);
  return result;
}

int32_t LoxarDUnitCommand::FIFORead(LoxarDUnitStatus* status, int32_t data_size, int32_t transfer_size,
                                    uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr);
  LOXARD_REQUIRE(data_size > 0);
  // The whole transfer_size is read into data, but only the first data_size bytes are samples that
  // get byte-ordered.
  LOXARD_REQUIRE(transfer_size >= data_size && transfer_size % LoxarD_TRANSFER_SIZE == 0);
  int32_t result = file.Read(kFIFOAddress, transfer_size, data);
  if (context->IsLogging()) context->GetDataLogger()->DataInput(result, status, data, data_size, transfer_size);
  if (result != LoxarDStatus_NoError) return result;
  ProcessSampleArray_LoxarD(data, data_size);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitCommand::FIFOWrite(LoxarDUnitStatus* status, int32_t data_size, int32_t transfer_size,
                                     uint8_t* data) {
  LOXARD_REQUIRE(status != nullptr && data != nullptr);
  LOXARD_REQUIRE(data_size > 0);
  LOXARD_REQUIRE(transfer_size >= data_size && transfer_size % LoxarD_TRANSFER_SIZE == 0);
  // The bytes are reordered before the write, so on a big-endian host data stays swapped even if
  // the write fails.
  ProcessSampleArray_LoxarD(data, data_size);
  int32_t result = file.Write(kFIFOAddress, transfer_size, data);
  if (context->IsLogging()) context->GetDataLogger()->DataOutput(result, status, data, data_size, transfer_size);
  return result;
}

int32_t LoxarDUnitCommand::CommandSignatureRead(LoxarDUnitStatus* status) {
  LOXARD_REQUIRE(status != nullptr);
  uint8_t block[LoxarD_TRANSFER_SIZE] = {};
  int32_t result = file.Read(kSignatureAddress, LoxarD_TRANSFER_SIZE, block);
  // A failed read sets the signature-unreadable code; otherwise the decode decides the status
  // code.
  if (result != LoxarDStatus_NoError)
    status->status = LoxarDUnit_SignatureUnreadable;
  else
    status->status = status->SignatureReadDecode(block, LoxarD_TRANSFER_SIZE);
  if (context->IsLogging()) context->GetDataLogger()->CommandSignatureRead(result, status, block);
  return result;
}

int32_t LoxarDUnitCommand::SignatureRead(LoxarDUnitStatus* status) {
  LOXARD_REQUIRE(status != nullptr);
  // Without a valid signature the location and length mean nothing, and a
  // length below one EEPROM block leaves nothing to read: the identity stays
  // unread and the unit status says so.
  if (status->status != LoxarDUnit_Valid) return LoxarDStatus_NoError;
  // The location is rounded down to an EEPROM block boundary. With 64-byte blocks, 0x47 becomes
  // 0x40.
  int32_t address = status->device_information_location & ~(LoxarD_SERVICE_EEPROM_BLOCK_SIZE - 1);
  // The length is rounded down to whole blocks and capped at 512, so 100 becomes 64. A length
  // below one block becomes 0.
  int32_t length =
      std::min(status->device_information_length & ~(LoxarD_SERVICE_EEPROM_BLOCK_SIZE - 1), kDeviceInformationSize);
  if (length <= 0) {
    status->status = LoxarDUnit_DeviceInformationUnreadable;
    return LoxarDStatus_NoError;
  }
  uint8_t image[kDeviceInformationSize] = {};  // the unread rest decodes as zeros
  // Only length bytes are read, but the decode always receives the full 512-byte image.
  int32_t result = EEPROMRead(status, address, length, image);
  if (result != LoxarDStatus_NoError)
    status->status = LoxarDUnit_DeviceInformationUnreadable;
  else
    status->status = status->EEPROMDecode(image, kDeviceInformationSize);
  if (context->IsLogging()) context->GetDataLogger()->SignatureRead(result, status, image);
  return result;
}
