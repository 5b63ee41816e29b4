/*
 * Implements the application side of a unit's two frame rings in the shared session buffer. Output
 * frames written here are consumed by the server, and input frames produced by the server are read
 * here. Ring positions are atomics in the unit descriptor. Each side stores its own position with
 * release and reads the other side's with acquire, so samples are visible before the position that
 * covers them. Synchronous slots move together through the shared write or read position. Each
 * asynchronous slot keeps a position of its own in the same interleaved storage. Setup must run
 * before any other method, since all of them dereference unit_descriptor.
 */
#include "loxard/LoxarDUnitBufferClient.h"

#include "loxard/LoxarDUtility.h"

namespace {

// Acquire is used when reading the peer's position, release when publishing one's own, and relaxed
// when the client reads a position that only it writes.
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

// All three pointers stay null until Setup supplies the descriptor and the shared buffer.
LoxarDUnitBufferClient::LoxarDUnitBufferClient() : unit_descriptor(nullptr), output_data(nullptr), input_data(nullptr) {}

void LoxarDUnitBufferClient::Setup(LoxarDUnitDescriptor* descriptor, uint8_t* buffer) {
  LOXARD_REQUIRE(descriptor != nullptr && buffer != nullptr);
  unit_descriptor = descriptor;
  // The descriptor offsets are byte offsets into the shared buffer. Each ring holds interleaved
  // frames of 16-bit samples, one sample per active slot.
  output_data = reinterpret_cast<int16_t*>(buffer + descriptor->output_buffer_data_offset);
  input_data = reinterpret_cast<int16_t*>(buffer + descriptor->input_buffer_data_offset);
}

int32_t LoxarDUnitBufferClient::DataOutputGetWriteAvailable() const {
  const LoxarDUnitDescriptor* d = unit_descriptor;
  // One frame is always left unwritten, so equal positions mean empty and never full. With 1024
  // frames, read 10 and write 20 give 10 - 20 - 1 = -11, then -11 + 1024 = 1013 free. Read 100 and
  // write 99 give 0.
  int32_t free = d->output_read_position.load(kAcquire) - d->output_write_position.load(kRelaxed) - 1;
  if (free < 0) free += d->output_buffer_frames;
  return free;
}

int32_t LoxarDUnitBufferClient::DataOutputWrite(int32_t frames, int16_t* const* data) {
  LOXARD_REQUIRE(frames > 0 && data != nullptr);
  // A transfer that crosses the ring end is split in two blocks. With 1024 frames, write position
  // 1000 and 50 frames, the first block writes 24 frames. The first block also resets the position
  // to 0, so the second writes 26 frames from frame 0, taking samples from index 24 of each slot
  // array.
  int32_t to_end = unit_descriptor->output_buffer_frames - unit_descriptor->output_write_position.load(kRelaxed);
  if (frames <= to_end) {
    DataOutputWriteBlock(frames, data, 0);
  } else {
    DataOutputWriteBlock(to_end, data, 0);
    DataOutputWriteBlock(frames - to_end, data, to_end);
  }
  // This is the position after both blocks have been published.
  return unit_descriptor->output_write_position.load(kRelaxed);
}

void LoxarDUnitBufferClient::DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t offset) {
  LOXARD_REQUIRE(frames > 0 && data != nullptr && offset >= 0);
  LoxarDUnitDescriptor* d = unit_descriptor;
  // s is both the slot count and the interleave stride. Sample i of frame w sits at output_data[w
  // * s + i], and data[i] feeds slot i.
  int32_t s = d->output_active_slot_count;
  int32_t w = d->output_write_position.load(kRelaxed);
  for (int32_t i = 0; i < s; ++i) {
    const int16_t* slot_data = data[i];
    // An asynchronous slot's column is left untouched here; AsynchronousOutputWrite fills it
    // instead. Its source pointer must therefore be null.
    if (d->output_slots[i].asynchronous.load(kRelaxed) != 0) {
      LOXARD_REQUIRE(slot_data == nullptr);
      continue;
    }
    LOXARD_REQUIRE(slot_data != nullptr);
    // The 64-bit cast keeps w * s from overflowing 32-bit arithmetic on large rings.
    LoxarDUtility_InterleavedWrite(frames, slot_data + offset, output_data + static_cast<int64_t>(w) * s + i, s);
  }
  w += frames;
  // A block never crosses the ring end, so w reaches at most output_buffer_frames. A reset to 0 is
  // enough, with no modulo.
  if (w >= d->output_buffer_frames) w = 0;
  // The release store publishes the interleaved samples before the server can see the new
  // position.
  d->output_write_position.store(w, kRelease);
}

int32_t LoxarDUnitBufferClient::DataInputGetReadAvailable() const {
  const LoxarDUnitDescriptor* d = unit_descriptor;
  // Available frames are the server's write position minus the local read position, wrapped. With
  // 1024 frames, write 5 and read 1000 give -995 + 1024 = 29.
  int32_t available = d->input_write_position.load(kAcquire) - d->input_read_position.load(kRelaxed);
  if (available < 0) available += d->input_buffer_frames;
  return available;
}

int32_t LoxarDUnitBufferClient::DataInputRead(int32_t frames, int16_t* const* data) {
  LOXARD_REQUIRE(frames > 0 && data != nullptr);
  // The read is split at the ring end the same way as DataOutputWrite. The second block starts at
  // frame 0 and fills each slot array from index to_end.
  int32_t to_end = unit_descriptor->input_buffer_frames - unit_descriptor->input_read_position.load(kRelaxed);
  if (frames <= to_end) {
    DataInputReadBlock(frames, data, 0);
  } else {
    DataInputReadBlock(to_end, data, 0);
    DataInputReadBlock(frames - to_end, data, to_end);
  }
  return unit_descriptor->input_read_position.load(kRelaxed);
}

// offset_samples is the index into each slot's destination array where this block's first frame
// goes. Each array holds one sample per frame.
void LoxarDUnitBufferClient::DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t offset_samples) {
  LOXARD_REQUIRE(frames > 0 && data != nullptr && offset_samples >= 0);
  LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t s = d->input_active_slot_count;
  int32_t r = d->input_read_position.load(kRelaxed);
  // Makes the server's samples up to its write position visible here.
  (void)d->input_write_position.load(kAcquire);
  for (int32_t i = 0; i < s; ++i) {
    int16_t* slot_data = data[i];
    if (d->input_slots[i].asynchronous.load(kRelaxed) != 0) {
      LOXARD_REQUIRE(slot_data == nullptr);
      continue;
    }
    LOXARD_REQUIRE(slot_data != nullptr);
    // Reads slot i's column: stride s, starting at frame r.
    LoxarDUtility_InterleavedRead(frames, input_data + static_cast<int64_t>(r) * s + i, slot_data + offset_samples, s);
  }
  r += frames;
  if (r >= d->input_buffer_frames) r = 0;
  // The release store hands the consumed frames back to the server for reuse.
  d->input_read_position.store(r, kRelease);
}

int32_t LoxarDUnitBufferClient::AsynchronousOutputSet(int32_t slot, bool asynchronous, int16_t value) {
  LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(slot >= 0 && slot < d->output_active_slot_count);
  // The value is stored before the flag, so a reader that sees the flag change with acquire also
  // sees the value.
  d->output_slots[slot].value.store(value, kRelease);
  d->output_slots[slot].asynchronous.store(asynchronous ? 1 : 0, kRelease);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitBufferClient::AsynchronousOutputGetAvailable(int32_t slot, int32_t* frames) const {
  const LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(frames != nullptr);
  LOXARD_REQUIRE(slot >= 0 && slot < d->output_active_slot_count);
  LOXARD_REQUIRE(d->output_slots[slot].asynchronous.load() != 0);
  // Free space is measured from this slot's own position to the shared read position, again
  // keeping one frame unwritten. The count is both stored in *frames and returned.
  int32_t free = d->output_read_position.load(kAcquire) - d->output_slots[slot].position.load(kAcquire) - 1;
  if (free < 0) free += d->output_buffer_frames;
  *frames = free;
  return free;
}

int32_t LoxarDUnitBufferClient::AsynchronousOutputWrite(int32_t slot, int32_t frames, const int16_t* data) {
  LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(frames > 0 && data != nullptr);
  LOXARD_REQUIRE(slot >= 0 && slot < d->output_active_slot_count);
  LoxarDOutputSlotEntry& entry = d->output_slots[slot];
  LOXARD_REQUIRE(entry.asynchronous.load() != 0);
  int32_t s = d->output_active_slot_count;
  int32_t k = d->output_buffer_frames;
  int32_t position = entry.position.load(kAcquire);
  // With k = 1024, position 1000 and 50 frames, 24 samples go to frames 1000 to 1023. The
  // remaining 26 go from data + 24 into the slot's column starting at frame 0.
  int32_t to_end = k - position;
  if (frames <= to_end) {
    LoxarDUtility_InterleavedWrite(frames, data, output_data + static_cast<int64_t>(position) * s + slot, s);
  } else {
    LoxarDUtility_InterleavedWrite(to_end, data, output_data + static_cast<int64_t>(position) * s + slot, s);
    LoxarDUtility_InterleavedWrite(frames - to_end, data + to_end, output_data + slot, s);
  }
  position += frames;
  // Continuing the example, 1050 - 1024 gives a new position of 26.
  if (position >= k) position -= k;
  entry.position.store(position, kRelease);
  return position;
}

int32_t LoxarDUnitBufferClient::AsynchronousInputSet(int32_t slot, bool asynchronous) {
  LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(slot >= 0 && slot < d->input_active_slot_count);
  // Input slots carry only the flag; there is no held value as on the output side.
  d->input_slots[slot].asynchronous.store(asynchronous ? 1 : 0, kRelease);
  return LoxarDStatus_NoError;
}

int32_t LoxarDUnitBufferClient::AsynchronousInputGetAvailable(int32_t slot, int32_t* frames) const {
  const LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(frames != nullptr);
  LOXARD_REQUIRE(slot >= 0 && slot < d->input_active_slot_count);
  LOXARD_REQUIRE(d->input_slots[slot].asynchronous.load() != 0);
  // Available frames run from this slot's position to the shared input write position, wrapped by
  // the ring size.
  int32_t available = d->input_write_position.load(kAcquire) - d->input_slots[slot].position.load(kRelaxed);
  if (available < 0) available += d->input_buffer_frames;
  *frames = available;
  return available;
}

int32_t LoxarDUnitBufferClient::AsynchronousInputRead(int32_t slot, int32_t frames, int16_t* data) {
  LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(frames > 0 && data != nullptr);
  LOXARD_REQUIRE(slot >= 0 && slot < d->input_active_slot_count);
  LoxarDInputSlotEntry& entry = d->input_slots[slot];
  LOXARD_REQUIRE(entry.asynchronous.load() != 0);
  int32_t s = d->input_active_slot_count;
  int32_t k = d->input_buffer_frames;
  (void)d->input_write_position.load(kAcquire);
  int32_t position = entry.position.load(kRelaxed);
  // first is the smaller of the frames requested and the frames left before the ring end.
  int32_t first = frames < k - position ? frames : k - position;
  LoxarDUtility_InterleavedRead(first, input_data + static_cast<int64_t>(position) * s + slot, data, s);
  // Any frames past the ring end are read from the slot's column at frame 0, into data after the
  // first part.
  if (frames - first > 0) LoxarDUtility_InterleavedRead(frames - first, input_data + slot, data + first, s);
  position += frames;
  if (position >= k) position -= k;
  entry.position.store(position, kRelease);
  return position;
}
