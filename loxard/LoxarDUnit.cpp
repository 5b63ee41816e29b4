/*
 * Runs one unit on top of its command channel and its status record, which every command call
 * receives. Open opens the channel, resets the status, then reads the command signature and the
 * signature and resets acquisition; it stops at the first failure and closes the channel again.
 * The query methods copy fields that these reads left in the status record. The control, delay,
 * clipping, port E and EEPROM methods check and convert their arguments before passing them on to
 * the matching command. Delays shorter than 255 ticks of the unit's timer run on the unit; longer
 * ones, and all delays of a unit without a timer, wait on the host clock.
 */
#include "loxard/LoxarDUnit.h"

#include <cmath>
#include <cstring>

#include "core/OSLayer.h"
#include "loxard/LoxarDTypes.h"

namespace {

// Counts per volt: 5 V times 819.2 is 4096, one above kMaximumCounts, so the top of the range is
// clamped in ControlWrite.
constexpr double kCountsPerVolt = 819.2;
constexpr int32_t kMaximumCounts = 4095;
// Delays of this many unit timer ticks or more wait on the host.
constexpr int32_t kMaximumDelayTicks = 255;

// Copies at most size bytes and then forces a terminator into the last one, so a longer text is
// cut: size 4 and text ABCDE give ABC.
void CopyText(char* target, int32_t size, const char* text) {
  LOXARD_REQUIRE(target != nullptr);
  LOXARD_REQUIRE(size > 0);
  std::strncpy(target, text, static_cast<size_t>(size));
  target[size - 1] = 0;
}

}  // namespace

void LoxarD_SystemDelay(double seconds) {
  // The negated test also turns a NaN into the 1 ms minimum, since a NaN fails every comparison.
  if (!(seconds >= 0.001)) seconds = 0.001;
  SleepUntilElapsed(ElapsedSeconds() + seconds);
}

// The command channel shares the unit's context; the null check runs only after both members are
// constructed.
LoxarDUnit::LoxarDUnit(LoxarDGlobalContext* context_) : context(context_), command(context_) {
  LOXARD_REQUIRE(context_ != nullptr);
}

LoxarDUnit::~LoxarDUnit() { Close(); }

int32_t LoxarDUnit::Open(const char* path) {
  // Any failure of the channel's own open is reported as 8, whatever status the channel gave.
  if (command.Open(path) != LoxarDStatus_NoError) return LoxarDStatus_UnitNotAccessible;
  status.Reset();
  // The three reads run in this order, and each one runs only if the one before it succeeded.
  int32_t result = command.CommandSignatureRead(&status);
  if (result == LoxarDStatus_NoError) result = command.SignatureRead(&status);
  if (result == LoxarDStatus_NoError) result = command.AcquisitionReset(&status);
  if (result != LoxarDStatus_NoError) command.Close();
  return result;
}

void LoxarDUnit::Close() { command.Close(); }

bool LoxarDUnit::IsUnitPath(const char* path) const { return command.IsUnitPath(path); }

void LoxarDUnit::GetUnitSerialNumber(char* target, int32_t size) const {
  CopyText(target, size, status.unit_serial_number);
}

bool LoxarDUnit::IsDeviceSerialNumber(const char* text) const {
  LOXARD_REQUIRE(text != nullptr);
  return std::strcmp(text, status.device_serial_number) == 0;
}

void LoxarDUnit::GetDeviceSerialNumber(char* target, int32_t size) const {
  CopyText(target, size, status.device_serial_number);
}

void LoxarDUnit::GetFIFODepth(int32_t* input_samples, int32_t* output_samples) const {
  LOXARD_REQUIRE(input_samples != nullptr && output_samples != nullptr);
  *input_samples = status.input_fifo_size;
  *output_samples = status.output_fifo_size;
}

int32_t LoxarDUnit::ControlWrite(int32_t output, double volts) {
  LOXARD_REQUIRE(output >= 0);
  // A negative output stops the program as a precondition; only outputs above 1 come back as a
  // status.
  if (output > 1) return LoxarDStatus_InvalidChannel;
  if (!(volts > 0.0)) volts = 0.0;  // also a NaN
  if (volts >= 5.0) volts = 5.0;
  // Truncates toward zero: 1 V gives 819 counts, 2.5 V gives 2048, and 5 V gives 4096, which the
  // next line brings down to 4095.
  int32_t counts = static_cast<int32_t>(volts * kCountsPerVolt);
  if (counts > kMaximumCounts) counts = kMaximumCounts;
  return command.ControlWrite(&status, output, counts);
}

int32_t LoxarDUnit::Delay(double seconds) {
  if (status.timer_unit <= 0) {
    LoxarD_SystemDelay(seconds);
    return LoxarDStatus_NoError;
  }
  // timer_unit is taken as microseconds per tick: with 100 the tick is 100 µs, and only delays
  // under 25.5 ms run on the unit.
  double tick = status.timer_unit * 1e-6;
  // The negated test also sends a NaN to the host wait.
  if (!(seconds < kMaximumDelayTicks * tick)) {
    LoxarD_SystemDelay(seconds);
    return LoxarDStatus_NoError;
  }
  // A whole number of ticks stays that number although the division may
  // land a rounding error above it.
  double ticks = std::ceil(seconds / tick - 1e-9);
  // With a 100 µs tick, 0.0103 s becomes 103 ticks; zero or negative seconds send 0 ticks to the
  // unit.
  return command.Delay(ticks > 0 ? static_cast<int32_t>(ticks) : 0);
}

// Only the clipping byte of the continuous status is used; on failure clipping is left untouched
// and the failed status is returned.
int32_t LoxarDUnit::GetClipping(int32_t* clipping) {
  LOXARD_REQUIRE(clipping != nullptr);
  uint64_t sequence_count;
  uint8_t status_register, clip;
  int32_t result = command.ContinuousStatus(&status, &sequence_count, &status_register, &clip);
  if (result == LoxarDStatus_NoError) *clipping = clip;
  return result;
}

int32_t LoxarDUnit::GetInputScaling(int32_t channel, double* scale, double* offset) const {
  LOXARD_REQUIRE(scale != nullptr && offset != nullptr);
  LOXARD_REQUIRE(channel >= 0);
  // Channel 0 passes the precondition but returns 22; channel n reads calibration entry n - 1.
  if (channel < 1 || channel > 9) return LoxarDStatus_InvalidChannel;
  *scale = status.input_calibration_scale[channel - 1];
  *offset = status.input_calibration_offset[channel - 1];
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnit::GetOutputScaling(int32_t channel, double* scale, double* offset) const {
  LOXARD_REQUIRE(scale != nullptr && offset != nullptr);
  LOXARD_REQUIRE(channel >= 0);
  if (channel < 1 || channel > 5) return LoxarDStatus_InvalidChannel;
  *scale = status.output_calibration_scale[channel - 1];
  *offset = status.output_calibration_offset[channel - 1];
  return LoxarDStatus_NoError;
}

void LoxarDUnit::ServiceGetHardware(int32_t* firmware, int32_t* logic) const {
  LOXARD_REQUIRE(firmware != nullptr && logic != nullptr);
  *firmware = status.firmware;
  *logic = status.logic;
}

// The port E mode is set in the status record before the transfer-size command, which is sent with
// both sizes 0 and receives that record.
int32_t LoxarDUnit::ServicePortEEnable(bool flag) {
  status.SetupPortE(flag);
  return command.SetDataTransferSize(&status, 0, 0);
}

int32_t LoxarDUnit::ServicePortERead(int32_t size, uint8_t* data) { return command.PortERead(&status, size, data); }

int32_t LoxarDUnit::ServicePortEWrite(int32_t size, const uint8_t* data) {
  return command.PortEWrite(&status, size, data);
}

int32_t LoxarDUnit::ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data) {
  LOXARD_REQUIRE(offset >= 0 && size > 0 && data != nullptr);
  // The offset is checked first, so offset 32 with size 100 gives 12; offset 64 with size 128
  // passes both checks.
  if (offset % LoxarD_SERVICE_EEPROM_BLOCK_SIZE != 0) return LoxarDStatus_EEPROMOffset;
  if (size % LoxarD_SERVICE_EEPROM_BLOCK_SIZE != 0) return LoxarDStatus_EEPROMSize;
  return command.EEPROMRead(&status, offset, size, data);
}

int32_t LoxarDUnit::ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data) {
  LOXARD_REQUIRE(offset >= 0 && size > 0 && data != nullptr);
  // The same block checks as the read, made before anything is written.
  if (offset % LoxarD_SERVICE_EEPROM_BLOCK_SIZE != 0) return LoxarDStatus_EEPROMOffset;
  if (size % LoxarD_SERVICE_EEPROM_BLOCK_SIZE != 0) return LoxarDStatus_EEPROMSize;
  return command.EEPROMWrite(&status, offset, size, data);
}
