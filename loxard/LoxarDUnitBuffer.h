// The shared session buffer of an open device and the server side of its
// rings.
//
// Buffer of a device with U units: the U unit descriptors (336 bytes each,
// unit i at i x 336), then the areas of unit 0, unit 1, ... Areas of one
// unit, N its data sample count:
//   0        2N    input data (N samples)
//   2N       4096  input padding
//   2N+4096  512   output command area
//   2N+4608  2N    output data (N samples), right behind the command area
//   4N+4608  4096  output padding
// The paddings take the overrun of transfers rounded up to 4096 bytes.
//
// Each ring position has one writer: the client writes
// output_write_position and input_read_position, the server
// output_read_position and input_write_position. A writer stores the samples
// first and then the position (release); the other side reads the position
// (acquire) before the samples, so it can only under-count what is there.
// Positions count frames; a frame is one sample per active slot.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "loxard/LoxarDTypes.h"

struct LoxarDOutputSlotEntry {
  std::atomic<int16_t> value;         // the constant of an asynchronous slot
  std::atomic<uint8_t> asynchronous;  // boolean
  uint8_t reserved;
  std::atomic<int32_t> position;      // the slot's own ring position
};

struct LoxarDInputSlotEntry {
  std::atomic<uint8_t> asynchronous;
  uint8_t reserved[3];
  std::atomic<int32_t> position;
};

struct LoxarDUnitDescriptor {
  std::atomic<uint8_t> output_underflow_detected;
  std::atomic<uint8_t> input_overflow_detected;
  uint8_t reserved[2];
  std::atomic<int32_t> status;
  int32_t output_active_slot_count;
  int32_t output_frame_size;
  int32_t output_buffer_frames;
  std::atomic<int32_t> output_read_position;
  std::atomic<int32_t> output_write_position;
  int32_t input_active_slot_count;
  int32_t input_frame_size;
  int32_t input_buffer_frames;
  int32_t input_guard_frames;
  std::atomic<int32_t> input_write_position;
  std::atomic<int32_t> input_read_position;
  int32_t input_buffer_data_offset;
  int32_t input_buffer_data_samples;
  int32_t input_buffer_padding_samples;
  int32_t output_buffer_command_offset;
  int32_t output_buffer_command_size;
  int32_t output_buffer_data_offset;
  int32_t output_buffer_data_samples;
  LoxarDOutputSlotEntry output_slots[LoxarD_MAXIMUM_FRAME_SAMPLES];
  LoxarDInputSlotEntry input_slots[LoxarD_MAXIMUM_FRAME_SAMPLES];
};

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(LoxarDOutputSlotEntry) == 8 && sizeof(LoxarDInputSlotEntry) == 8);
static_assert(sizeof(LoxarDUnitDescriptor) == 336);
static_assert(offsetof(LoxarDUnitDescriptor, status) == 4);
static_assert(offsetof(LoxarDUnitDescriptor, output_read_position) == 20);
static_assert(offsetof(LoxarDUnitDescriptor, input_guard_frames) == 40);
static_assert(offsetof(LoxarDUnitDescriptor, input_read_position) == 48);
static_assert(offsetof(LoxarDUnitDescriptor, input_buffer_data_offset) == 52);
static_assert(offsetof(LoxarDUnitDescriptor, output_buffer_data_samples) == 76);
static_assert(offsetof(LoxarDUnitDescriptor, output_slots) == 80);
static_assert(offsetof(LoxarDUnitDescriptor, input_slots) == 208);

constexpr int32_t LoxarD_UNIT_DESCRIPTOR_SIZE = 336;
constexpr int32_t LoxarD_PADDING_BYTES = 4096;
constexpr int32_t LoxarD_COMMAND_SIZE = 512;

class LoxarDUnitBuffer {
 public:
  LoxarDUnitBuffer();

  void SetupOffsets(int32_t unit_descriptor_offset, int32_t input_buffer_data_offset, int32_t input_buffer_data_samples,
                    int32_t input_buffer_padding_samples, int32_t output_buffer_command_offset,
                    int32_t output_buffer_command_size, int32_t output_buffer_data_offset,
                    int32_t output_buffer_data_samples);
  void SetupPointers(uint8_t* buffer);
  void SetupAcquisition(int32_t input_active_slot_count, int32_t output_active_slot_count);

  // Frames the server may send now (a multiple of 4, never across the ring
  // end); data: the first of them; wrap: more wait at the ring start.
  int32_t DataOutputGetFramesAvailable(int16_t** data, bool* wrap) const;
  void DataOutputRead(int32_t frames);
  // Room the server may fill now (a multiple of 4, at most maximum), in
  // transfer_frames; the address of the frame at the write position.
  int16_t* DataInputGetAvailable(int32_t maximum, int32_t* transfer_frames, bool* wrap) const;
  void DataInputWrite(int32_t frames);
  void AsynchronousOutputFill(int32_t maximum);
  void AsynchronousOutputFillSlot(int32_t index, int32_t fill_frames);

  int32_t DataOutputGetFramesCapacity() const { return unit_descriptor->output_buffer_frames; }
  int32_t DataInputGetFramesCapacity() const { return unit_descriptor->input_buffer_frames; }
  int16_t* DataInputGetBuffer() const { return input_data; }
  uint8_t* GetOutputCommand() const { return output_command; }
  void SetStatus(int32_t code) { unit_descriptor->status.store(code, std::memory_order_release); }
  void SetInputOverflowDetected() { unit_descriptor->input_overflow_detected.store(1, std::memory_order_release); }
  void SetOutputUnderflowDetected() { unit_descriptor->output_underflow_detected.store(1, std::memory_order_release); }
  bool IsInputOverflowDetected() const { return unit_descriptor->input_overflow_detected.load() != 0; }
  bool IsOutputUnderflowDetected() const { return unit_descriptor->output_underflow_detected.load() != 0; }
  LoxarDUnitDescriptor* GetDescriptor() const { return unit_descriptor; }

  int32_t unit_descriptor_offset;
  int32_t input_buffer_data_offset;
  int32_t input_buffer_data_samples;
  int32_t input_buffer_padding_samples;
  int32_t output_buffer_command_offset;
  int32_t output_buffer_command_size;
  int32_t output_buffer_data_offset;
  int32_t output_buffer_data_samples;
  LoxarDUnitDescriptor* unit_descriptor;
  int16_t* input_data;
  int16_t* output_data;
  uint8_t* output_command;
};
