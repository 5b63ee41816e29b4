// The server side of one unit of an open device: moves samples between the
// unit's rings in the shared session buffer and the unit's FIFOs, either in
// one blocking pulse or, during continuous acquisition, at every poll: read
// the unit's progress, send what output its FIFO can take, fetch the input
// it has delivered.
#pragma once
#include <cstdint>

#include "loxard/LoxarDUnitBuffer.h"

class LoxarDUnit;

class LoxarDUnitSession {
 public:
  LoxarDUnitSession();
  LoxarDUnitSession(const LoxarDUnitSession&) = delete;
  LoxarDUnitSession& operator=(const LoxarDUnitSession&) = delete;

  // Lays out the unit's areas from *current_offset on (N = the largest of
  // buffer_samples and the unit's FIFO depths) and advances it by 4N + 8704.
  void SetupOffsets(LoxarDUnit* unit, int32_t* current_offset, int32_t unit_descriptor_offset, int32_t buffer_samples);
  void SetupPointers(uint8_t* buffer);
  // 0 or the sequence status (2, 27, 28, 31).
  int32_t SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1, const int32_t* input_slot_2,
                           const int32_t* output_slot_1, const int32_t* output_slot_2, int32_t sampling_interval,
                           int32_t trigger);
  // Sends the write_frames output frames from ring position 0 and reads
  // read_frames (plus the unit's sequence counter delay) into the input
  // ring from position 0. 43 when those frames would not fit the ring.
  int32_t Pulse(int32_t write_frames, int32_t read_frames);
  int32_t ContinuousArm();
  int32_t ContinuousStart();
  int32_t ContinuousStop();
  int32_t ContinuousPoll(int32_t clipping_keep_mask, int32_t* clipping);
  int32_t ContinuousStatus(int32_t clipping_keep_mask, int32_t* clipping);
  int32_t ContinuousOutput();
  int32_t ContinuousInput();
  int32_t ContinuousInputRead(int32_t frames, int16_t* data);
  int32_t ContinuousInputReadBlock(int32_t data_size, uint8_t* data);
  int32_t ContinuousOutputWrite(int32_t frames, int16_t* data);
  int32_t ContinuousOutputWriteBlock(int32_t data_size, uint8_t* data);

  LoxarDUnit* GetUnit() const { return unit; }
  LoxarDUnitBuffer* GetUnitBuffer() { return &unit_buffer; }

  LoxarDUnit* unit;
  LoxarDUnitBuffer unit_buffer;
  uint64_t sequence_count;
  uint64_t output_frames_sent;
  uint64_t input_frames_received;
  int32_t output_frames_allowed;
  int32_t input_frames_pending;
  int32_t clipping;
};

// Bytes of one FIFO command of continuous transfer: the largest multiple of
// four frames of frame_size bytes not above 16384.
int32_t TransferBlock_LoxarDUnitSession(int32_t frame_size);
