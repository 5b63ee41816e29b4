/*
 * Drives one unit for the server. It lays out the unit's rings and command area in the shared
 * buffer (SetupOffsets, then SetupPointers) and configures acquisition. It then runs either single
 * Pulse exchanges or continuous acquisition. In continuous mode, ContinuousArm resets counters and
 * sends settings, ContinuousStart fills the output FIFO and starts the unit, and ContinuousPoll
 * repeats status, output and input steps. FIFO fill levels come from comparing the 64-bit
 * frames-sent and frames-received counters with the unit's sequence count. Data moves in chunks of
 * whole frames, each announced by SetDataTransferSize and then sent as a FIFO access.
 */
#include "loxard/LoxarDUnitSession.h"

#include "loxard/LoxarDUnit.h"

namespace {

constexpr int32_t kTransferMaximum = 16384;
// These bits are read from the recording status register returned by ContinuousStatus.
constexpr int32_t kOverflowBit = 0x02;
constexpr int32_t kUnderflowBit = 0x01;

// Clears the low two bits, so 13 becomes 12. Continuous output sends frames in multiples of four.
int32_t DownTo4(int32_t frames) { return frames & ~3; }

int32_t RoundUpToTransfer(int32_t bytes) {
  return (bytes + LoxarD_TRANSFER_SIZE - 1) / LoxarD_TRANSFER_SIZE * LoxarD_TRANSFER_SIZE;
}

}  // namespace

int32_t TransferBlock_LoxarDUnitSession(int32_t frame_size) {
  LOXARD_REQUIRE(frame_size > 0);
  // Returns the largest multiple of 4 × frame_size that fits in 16384 bytes. For 6-byte frames,
  // 16384 % 24 = 16, giving 16368.
  return kTransferMaximum - kTransferMaximum % (4 * frame_size);
}

LoxarDUnitSession::LoxarDUnitSession()
    : unit(nullptr),
      sequence_count(0),
      output_frames_sent(0),
      input_frames_received(0),
      output_frames_allowed(0),
      input_frames_pending(0),
      clipping(0) {}

void LoxarDUnitSession::SetupOffsets(LoxarDUnit* unit_, int32_t* current_offset, int32_t unit_descriptor_offset,
                                     int32_t buffer_samples) {
  LOXARD_REQUIRE(unit_ != nullptr && current_offset != nullptr);
  LOXARD_REQUIRE(*current_offset >= 0);
  LOXARD_REQUIRE(unit_descriptor_offset >= 0);
  LOXARD_REQUIRE(buffer_samples >= 0);
  unit = unit_;
  int32_t input_depth, output_depth;
  unit->GetFIFODepth(&input_depth, &output_depth);
  // n is the ring size in samples. It is at least the larger FIFO depth, so a full FIFO fits in
  // one ring.
  int32_t n = buffer_samples;
  if (input_depth > n) n = input_depth;
  if (output_depth > n) n = output_depth;
  // The output ring takes 2n bytes from current_offset, followed by padding. The command area
  // comes next, and the input ring of n samples follows it.
  int32_t command_offset = *current_offset + 2 * n + LoxarD_PADDING_BYTES;
  unit_buffer.SetupOffsets(unit_descriptor_offset, *current_offset, n, LoxarD_PADDING_BYTES / 2, command_offset,
                           LoxarD_COMMAND_SIZE, command_offset + LoxarD_COMMAND_SIZE, n);
  *current_offset += 4 * n + 2 * LoxarD_PADDING_BYTES + LoxarD_COMMAND_SIZE;
}

void LoxarDUnitSession::SetupPointers(uint8_t* buffer) { unit_buffer.SetupPointers(buffer); }

int32_t LoxarDUnitSession::SetupAcquisition(int32_t sequence_count_, const int32_t* input_slot_1,
                                            const int32_t* input_slot_2, const int32_t* output_slot_1,
                                            const int32_t* output_slot_2, int32_t sampling_interval, int32_t trigger) {
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  int32_t result = status->SetupAcquisition(sequence_count_, input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                            sampling_interval, trigger);
  if (result != LoxarDStatus_NoError) return result;
  // Ring frame sizes follow the sample counts that the status has just computed. The counters
  // restart for the new acquisition.
  unit_buffer.SetupAcquisition(status->acquisition_input_frame_samples, status->acquisition_output_frame_samples);
  sequence_count = 0;
  output_frames_sent = 0;
  input_frames_received = 0;
  output_frames_allowed = 0;
  input_frames_pending = 0;
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::Pulse(int32_t write_frames, int32_t read_frames) {
  LOXARD_REQUIRE(write_frames >= 0 && read_frames >= 0);
  LOXARD_REQUIRE(write_frames <= unit_buffer.DataOutputGetFramesCapacity());
  LOXARD_REQUIRE(read_frames <= unit_buffer.DataInputGetFramesCapacity());
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  if (read_frames > 0) {
    // The unit delivers sequence_counter_delay extra frames, so they are read and stored as well.
    // If the total exceeds the ring, PulseReadCount is returned without any access.
    read_frames += status->sequence_counter_delay;
    // The delayed frames must fit the ring too, or the read would run
    // through the input padding into the command area.
    if (read_frames > unit_buffer.DataInputGetFramesCapacity()) return LoxarDStatus_PulseReadCount;
  }
  // The output command area holds the settings head and samples. Input samples land directly in
  // the input ring storage.
  int32_t result = unit->GetUnitCommand()->Pulse(status, write_frames, unit_buffer.GetOutputCommand(), read_frames,
                                                  reinterpret_cast<uint8_t*>(unit_buffer.DataInputGetBuffer()));
  if (result != LoxarDStatus_NoError) return result;
  // Read frames are committed to the ring only after a successful pulse.
  if (read_frames > 0) unit_buffer.DataInputWrite(read_frames);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousArm() {
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  sequence_count = 0;
  output_frames_sent = 0;
  input_frames_received = 0;
  // One less than the FIFO size may be queued before the unit starts.
  output_frames_allowed = status->output_fifo_frames - 1;
  input_frames_pending = 0;
  clipping = 0;
  return unit->GetUnitCommand()->ContinuousInitialize(status);
}

int32_t LoxarDUnitSession::ContinuousStart() {
  // The output FIFO is filled before the start command, so it does not begin empty.
  int32_t result = ContinuousOutput();
  if (result != LoxarDStatus_NoError) return result;
  return unit->GetUnitCommand()->ContinuousStart(unit->GetUnitStatus());
}

int32_t LoxarDUnitSession::ContinuousStop() { return unit->GetUnitCommand()->ContinuousStop(unit->GetUnitStatus()); }

int32_t LoxarDUnitSession::ContinuousPoll(int32_t clipping_keep_mask, int32_t* clipping_) {
  int32_t result = ContinuousStatus(clipping_keep_mask, clipping_);
  if (result == LoxarDStatus_NoError) result = ContinuousOutput();
  if (result == LoxarDStatus_NoError) result = ContinuousInput();
  // Any failure is also recorded in the unit buffer status.
  if (result != LoxarDStatus_NoError) unit_buffer.SetStatus(result);
  return result;
}

int32_t LoxarDUnitSession::ContinuousStatus(int32_t clipping_keep_mask, int32_t* clipping_) {
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  uint64_t count = 0;
  uint8_t status_register = 0, clip = 0;
  int32_t result = unit->GetUnitCommand()->ContinuousStatus(status, &count, &status_register, &clip);
  if (result != LoxarDStatus_NoError) return result;
  sequence_count = count;
  // Clip bits accumulate across polls. They are reported before clipping_keep_mask clears the bits
  // it does not keep; a mask of 0 resets them after each report.
  clipping |= clip;
  if (clipping_ != nullptr) *clipping_ = clipping;
  clipping &= clipping_keep_mask;
  if (status_register & kOverflowBit) {
    unit_buffer.SetInputOverflowDetected();
    unit_buffer.SetStatus(LoxarDStatus_FifoOverflow);
  }
  if (status_register & kUnderflowBit) unit_buffer.SetOutputUnderflowDetected();
  // A direction without slots has no FIFO to overflow or run dry.
  if (status->acquisition_input_frame_samples > 0 && !unit_buffer.IsInputOverflowDetected()) {
    // The 32-bit wrapping difference stays correct after the 64-bit counts pass 2^32. For example,
    // sequence 1000, received 900 and delay 2 give 98 pending. A value at or above the FIFO size
    // flags overflow and is capped.
    int32_t pending = static_cast<int32_t>(static_cast<uint32_t>(sequence_count) -
                                           static_cast<uint32_t>(input_frames_received));
    if (pending >= status->input_fifo_frames) {
      unit_buffer.SetInputOverflowDetected();
      pending = status->input_fifo_frames;
    }
    pending -= status->sequence_counter_delay;
    input_frames_pending = pending > 0 ? pending : 0;
  }
  if (status->acquisition_output_frame_samples > 0) {
    if (unit_buffer.IsOutputUnderflowDetected()) {
      output_frames_allowed = 0;
    } else {
      // ahead is the number of frames sent but not yet consumed. With FIFO 4096, sent 5000 and
      // count 4000, ahead is 1000, so 3096 more frames are allowed. If ahead is 0 or less, the
      // FIFO has run dry, which is flagged as underflow.
      int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(output_frames_sent) -
                                           static_cast<uint32_t>(sequence_count));
      output_frames_allowed = status->output_fifo_frames - ahead;
      if (ahead <= 0) {
        unit_buffer.SetOutputUnderflowDetected();
        output_frames_allowed = 0;
      }
    }
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousOutput() {
  if (unit->GetUnitStatus()->acquisition_output_frame_samples <= 0) return LoxarDStatus_NoError;
  for (;;) {
    int16_t* data = nullptr;
    bool wrap = false;
    // count covers contiguous frames up to the ring end. wrap means more frames wait at the ring
    // start, and the loop takes them next while room remains.
    int32_t count = unit_buffer.DataOutputGetFramesAvailable(&data, &wrap);
    if (count > output_frames_allowed) count = output_frames_allowed;
    count = DownTo4(count);
    if (count <= 0) break;
    // Underflow is reported only when there are frames to send.
    if (unit_buffer.IsOutputUnderflowDetected()) return LoxarDStatus_FifoUnderflow;
    int32_t result = ContinuousOutputWrite(count, data);
    if (result != LoxarDStatus_NoError) return result;
    // Counters and the ring advance only after the write has succeeded.
    output_frames_sent += static_cast<uint64_t>(count);
    unit_buffer.DataOutputRead(count);
    output_frames_allowed -= count;
    if (!(wrap && output_frames_allowed > 0)) break;
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousInput() {
  if (unit->GetUnitStatus()->acquisition_input_frame_samples <= 0) return LoxarDStatus_NoError;
  for (;;) {
    int32_t count = 0;
    bool wrap = false;
    // Here the count is limited by input_frames_pending and by contiguous ring space. wrap allows
    // a second pass from the ring start.
    int16_t* data = unit_buffer.DataInputGetAvailable(input_frames_pending, &count, &wrap);
    if (count <= 0) break;
    int32_t result = ContinuousInputRead(count, data);
    if (result != LoxarDStatus_NoError) return result;
    input_frames_received += static_cast<uint64_t>(count);
    unit_buffer.DataInputWrite(count);
    input_frames_pending -= count;
    if (!(wrap && input_frames_pending > 0)) break;
  }
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousInputRead(int32_t frames, int16_t* data) {
  int32_t frame_size = 2 * unit->GetUnitStatus()->acquisition_input_frame_samples;
  LOXARD_REQUIRE(frame_size > 0);
  int32_t size = frames * frame_size;
  int32_t block = TransferBlock_LoxarDUnitSession(frame_size);
  uint8_t* p = reinterpret_cast<uint8_t*>(data);
  // Transfers go in whole-frame blocks, then the remainder. For example, 3000 frames of 6 bytes
  // (18000 bytes) go as 16368 and then 1632.
  while (size >= block) {
    int32_t result = ContinuousInputReadBlock(block, p);
    if (result != LoxarDStatus_NoError) return result;
    p += block;
    size -= block;
  }
  if (size > 0) return ContinuousInputReadBlock(size, p);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousInputReadBlock(int32_t data_size, uint8_t* data) {
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  LoxarDUnitCommand* command = unit->GetUnitCommand();
  int32_t result = command->SetDataTransferSize(status, data_size, 0);
  if (result != LoxarDStatus_NoError) return result;
  // The unit is told the exact byte count, while the FIFO read itself is rounded up to whole
  // transfers.
  return command->FIFORead(status, data_size, RoundUpToTransfer(data_size), data);
}

int32_t LoxarDUnitSession::ContinuousOutputWrite(int32_t frames, int16_t* data) {
  int32_t frame_size = 2 * unit->GetUnitStatus()->acquisition_output_frame_samples;
  LOXARD_REQUIRE(frame_size > 0);
  int32_t size = frames * frame_size;
  int32_t block = TransferBlock_LoxarDUnitSession(frame_size);
  LOXARD_REQUIRE((size % frame_size) == 0);
  LOXARD_REQUIRE((block % frame_size) == 0);
  uint8_t* p = reinterpret_cast<uint8_t*>(data);
  // Output is sent in the same block sizes as input: full blocks first, then the remaining bytes.
  while (size >= block) {
    int32_t result = ContinuousOutputWriteBlock(block, p);
    if (result != LoxarDStatus_NoError) return result;
    p += block;
    size -= block;
  }
  if (size > 0) return ContinuousOutputWriteBlock(size, p);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitSession::ContinuousOutputWriteBlock(int32_t data_size, uint8_t* data) {
  LoxarDUnitStatus* status = unit->GetUnitStatus();
  LoxarDUnitCommand* command = unit->GetUnitCommand();
  int32_t result = command->SetDataTransferSize(status, data_size, 0);
  if (result != LoxarDStatus_NoError) return result;
  // The exact size is announced first, then the write is padded to whole transfers.
  return command->FIFOWrite(status, data_size, RoundUpToTransfer(data_size), data);
}
