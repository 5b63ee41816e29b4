/*
 * Builds the server side of one device session. Open measures a single shared buffer, lays it out
 * with the unit descriptors first and each unit's area after them, and then points every unit
 * session into it. The continuous calls fan out over the unit sessions in unit order, except
 * start, which runs from the last unit down to unit 0 and undoes itself on failure. Open must
 * succeed before any other call, because each of them indexes unit_sessions.
 */
#include "loxard/LoxarDDeviceSession.h"

#include <new>

#include "loxard/LoxarDDevice.h"
#include "loxard/LoxarDUnit.h"

LoxarDDeviceSession::LoxarDDeviceSession(LoxarDDevice* device_)
    : device(device_), unit_sessions(nullptr), buffer(nullptr), buffer_size(0) {
  LOXARD_REQUIRE(device_ != nullptr);
}

LoxarDDeviceSession::~LoxarDDeviceSession() {
  delete[] unit_sessions;
  delete[] buffer;
}

int32_t LoxarDDeviceSession::Open(int32_t buffer_samples) {
  LOXARD_REQUIRE(buffer_samples >= 0);
  int32_t unit_count = device->GetUnitCount();
  LOXARD_REQUIRE(unit_count > 0);
  // The layout's offsets are 32-bit: a size beyond that is refused as an
  // allocation that cannot be made, before any offset is computed.
  int64_t total = int64_t(unit_count) * LoxarD_UNIT_DESCRIPTOR_SIZE;
  for (int32_t i = 0; i < unit_count; ++i) {
    LoxarDUnit* unit = device->GetUnit(i);
    LOXARD_REQUIRE(unit != nullptr);
    int32_t input_depth, output_depth;
    unit->GetFIFODepth(&input_depth, &output_depth);
    // Each unit's area holds the largest of the requested samples and both FIFO depths, at four
    // bytes each. For 1000 requested and depths 2048 and 512, n is 2048 and the area takes 8192
    // bytes plus padding and command space.
    int64_t n = buffer_samples;
    if (input_depth > n) n = input_depth;
    if (output_depth > n) n = output_depth;
    total += 4 * n + 2 * LoxarD_PADDING_BYTES + LoxarD_COMMAND_SIZE;
  }
  if (total > INT32_MAX) return LoxarDStatus_BufferAllocation;

  unit_sessions = new (std::nothrow) LoxarDUnitSession[unit_count];
  if (unit_sessions == nullptr) return LoxarDStatus_BufferAllocation;
  // Unit areas begin right after the descriptor table. SetupOffsets moves current_offset past each
  // area, so its final value is the buffer's size.
  int32_t current_offset = unit_count * LoxarD_UNIT_DESCRIPTOR_SIZE;
  for (int32_t i = 0; i < unit_count; ++i)
    unit_sessions[i].SetupOffsets(device->GetUnit(i), &current_offset, i * LoxarD_UNIT_DESCRIPTOR_SIZE, buffer_samples);
  buffer_size = current_offset;
  // Cleared: a pulse sends its whole settings block to the unit, also the
  // bytes no set-up has written, which the unit would otherwise act on
  // as whatever the heap left there.
  buffer = new (std::nothrow) uint8_t[static_cast<size_t>(buffer_size)]();
  if (buffer == nullptr) return LoxarDStatus_BufferAllocation;
  // Pointers can only be set now that the buffer exists, and they come from the offsets computed
  // above.
  for (int32_t i = 0; i < unit_count; ++i) unit_sessions[i].SetupPointers(buffer);
  return LoxarDStatus_NoError;
}

int32_t LoxarDDeviceSession::ContinuousArm() {
  for (int32_t i = 0; i < device->GetUnitCount(); ++i) {
    int32_t result = unit_sessions[i].ContinuousArm();
    if (result != LoxarDStatus_NoError) return result;
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDDeviceSession::ContinuousStart() {
  int32_t unit_count = device->GetUnitCount();
  // Unit 0 starts last.
  for (int32_t i = unit_count - 1; i >= 0; --i) {
    int32_t result = unit_sessions[i].ContinuousStart();
    if (result != LoxarDStatus_NoError) {
      // Units above i have already started, so they are stopped here and no unit is left running
      // when the call fails.
      for (int32_t j = i + 1; j < unit_count; ++j) unit_sessions[j].ContinuousStop();
      return result;
    }
  }
  return LoxarDStatus_NoError;
}

void LoxarDDeviceSession::ContinuousStop() {
  for (int32_t i = 0; i < device->GetUnitCount(); ++i) unit_sessions[i].ContinuousStop();
}

int32_t LoxarDDeviceSession::ContinuousPoll() {
  int32_t first = LoxarDStatus_NoError;
  for (int32_t i = 0; i < device->GetUnitCount(); ++i) {
    // Every unit is polled even after one fails, and the first failure is the status returned.
    int32_t result = unit_sessions[i].ContinuousPoll(-1, nullptr);
    if (first == LoxarDStatus_NoError) first = result;
  }
  return first;
}

LoxarDUnitSession* LoxarDDeviceSession::GetUnitSession(int32_t index) const {
  LOXARD_REQUIRE(unit_sessions != nullptr && index >= 0 && index < device->GetUnitCount());
  return &unit_sessions[index];
}
