// The client side of one unit's rings in the shared session buffer: the
// application writes output frames and reads input frames here without
// calling the server. Transfers take one sample pointer per active slot of
// the direction, in slot order: null for an asynchronous slot, else not.
// No function checks the space or the frames available: the caller asks
// first (DataOutputGetWriteAvailable, DataInputGetReadAvailable).
#pragma once
#include <cstdint>

#include "loxard/LoxarDUnitBuffer.h"

class LoxarDUnitBufferClient {
 public:
  LoxarDUnitBufferClient();
  void Setup(LoxarDUnitDescriptor* unit_descriptor, uint8_t* buffer);

  int32_t DataOutputGetWriteAvailable() const;
  // Returns the new write position.
  int32_t DataOutputWrite(int32_t frames, int16_t* const* data);
  void DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t offset);
  int32_t DataInputGetReadAvailable() const;
  // Returns the new read position.
  int32_t DataInputRead(int32_t frames, int16_t* const* data);
  void DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t offset_samples);

  int32_t AsynchronousOutputSet(int32_t slot, bool asynchronous, int16_t value);
  int32_t AsynchronousOutputGetAvailable(int32_t slot, int32_t* frames) const;
  int32_t AsynchronousOutputWrite(int32_t slot, int32_t frames, const int16_t* data);
  int32_t AsynchronousInputSet(int32_t slot, bool asynchronous);
  int32_t AsynchronousInputGetAvailable(int32_t slot, int32_t* frames) const;
  int32_t AsynchronousInputRead(int32_t slot, int32_t frames, int16_t* data);

  int32_t GetStatus() const { return unit_descriptor->status.load(std::memory_order_acquire); }
  int32_t GetOutputSlotCount() const { return unit_descriptor->output_active_slot_count; }
  int32_t GetOutputBufferFrames() const { return unit_descriptor->output_buffer_frames; }
  int32_t GetInputSlotCount() const { return unit_descriptor->input_active_slot_count; }
  int32_t GetInputBufferFrames() const { return unit_descriptor->input_buffer_frames; }
  int32_t GetOutputWritePosition() const { return unit_descriptor->output_write_position.load(); }
  int32_t GetInputReadPosition() const { return unit_descriptor->input_read_position.load(); }

  LoxarDUnitDescriptor* unit_descriptor;
  int16_t* output_data;
  int16_t* input_data;
};
