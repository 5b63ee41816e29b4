/*
 * Serves one unit's part of the shared session buffer from the server side. SetupOffsets records
 * the byte offsets of the unit's descriptor, input data, command area and output data.
 * SetupPointers then turns them into pointers into a given buffer, constructs the descriptor in
 * place and copies the layout into it. SetupAcquisition, called once the active slot counts are
 * known, derives the ring sizes in frames and zeroes flags and positions. After that the server
 * drains the output ring with DataOutputGetFramesAvailable and DataOutputRead, fills the input
 * ring with DataInputGetAvailable and DataInputWrite, and writes the constants of asynchronous
 * output slots ahead of the output read position.
 */
#include "loxard/LoxarDUnitBuffer.h"

#include <new>

#include "loxard/LoxarDUtility.h"

namespace {

constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kRelaxed = std::memory_order_relaxed;

// Clears the low two bits, so 13 gives 12 and 3 gives 0; every frame count handed out stays a
// multiple of 4.
int32_t DownTo4(int32_t frames) { return frames & ~3; }

}  // namespace

// No pointers exist until SetupPointers, and SetupOffsets must run before that because
// SetupPointers uses the recorded offsets.
LoxarDUnitBuffer::LoxarDUnitBuffer()
    : unit_descriptor_offset(0),
      input_buffer_data_offset(0),
      input_buffer_data_samples(0),
      input_buffer_padding_samples(0),
      output_buffer_command_offset(0),
      output_buffer_command_size(0),
      output_buffer_data_offset(0),
      output_buffer_data_samples(0),
      unit_descriptor(nullptr),
      input_data(nullptr),
      output_data(nullptr),
      output_command(nullptr) {}

void LoxarDUnitBuffer::SetupOffsets(int32_t unit_descriptor_offset_, int32_t input_buffer_data_offset_,
                                    int32_t input_buffer_data_samples_, int32_t input_buffer_padding_samples_,
                                    int32_t output_buffer_command_offset_, int32_t output_buffer_command_size_,
                                    int32_t output_buffer_data_offset_, int32_t output_buffer_data_samples_) {
  LOXARD_REQUIRE(unit_descriptor_offset_ >= 0);
  LOXARD_REQUIRE(input_buffer_data_offset_ >= 0);
  LOXARD_REQUIRE(input_buffer_data_samples_ > 0);
  LOXARD_REQUIRE(input_buffer_padding_samples_ >= 0);
  LOXARD_REQUIRE(output_buffer_command_offset_ >= 0);
  LOXARD_REQUIRE(output_buffer_command_size_ > 0);
  LOXARD_REQUIRE(output_buffer_data_offset_ > 0);
  LOXARD_REQUIRE(output_buffer_data_samples_ > 0);
  unit_descriptor_offset = unit_descriptor_offset_;
  input_buffer_data_offset = input_buffer_data_offset_;
  input_buffer_data_samples = input_buffer_data_samples_;
  input_buffer_padding_samples = input_buffer_padding_samples_;
  output_buffer_command_offset = output_buffer_command_offset_;
  output_buffer_command_size = output_buffer_command_size_;
  output_buffer_data_offset = output_buffer_data_offset_;
  output_buffer_data_samples = output_buffer_data_samples_;
}

void LoxarDUnitBuffer::SetupPointers(uint8_t* buffer) {
  LOXARD_REQUIRE(buffer != nullptr);
  // The descriptor's lifetime as an object begins here; its atomics start
  // at zero, the plain fields are written below or by SetupAcquisition.
  unit_descriptor = new (buffer + unit_descriptor_offset) LoxarDUnitDescriptor;
  input_data = reinterpret_cast<int16_t*>(buffer + input_buffer_data_offset);
  output_data = reinterpret_cast<int16_t*>(buffer + output_buffer_data_offset);
  output_command = buffer + output_buffer_command_offset;
  // The layout is copied into the descriptor so that the other user of the shared buffer can
  // locate this unit's areas from the descriptor alone.
  LoxarDUnitDescriptor* d = unit_descriptor;
  d->input_buffer_data_offset = input_buffer_data_offset;
  d->input_buffer_data_samples = input_buffer_data_samples;
  d->input_buffer_padding_samples = input_buffer_padding_samples;
  d->output_buffer_command_offset = output_buffer_command_offset;
  d->output_buffer_command_size = output_buffer_command_size;
  d->output_buffer_data_offset = output_buffer_data_offset;
  d->output_buffer_data_samples = output_buffer_data_samples;
}

// Must follow SetupPointers, since it writes through the descriptor. Example: 1000 data samples
// and 3 active output slots give 1000 / 3 = 333, cut to 332 frames of 6 bytes; with 3 input slots
// and 2048 padding samples, input_guard_frames is 2048 / 3 + 1 = 683.
void LoxarDUnitBuffer::SetupAcquisition(int32_t input_active_slot_count, int32_t output_active_slot_count) {
  LOXARD_REQUIRE(input_active_slot_count >= 0 && input_active_slot_count <= LoxarD_MAXIMUM_FRAME_SAMPLES);
  LOXARD_REQUIRE(output_active_slot_count >= 0 && output_active_slot_count <= LoxarD_MAXIMUM_FRAME_SAMPLES);
  LOXARD_REQUIRE(input_active_slot_count > 0 || output_active_slot_count > 0);
  LoxarDUnitDescriptor* d = unit_descriptor;
  d->input_overflow_detected.store(0, kRelaxed);
  d->output_underflow_detected.store(0, kRelaxed);
  d->status.store(0, kRelaxed);
  d->input_active_slot_count = input_active_slot_count;
  d->output_active_slot_count = output_active_slot_count;
  if (output_active_slot_count > 0) {
    d->output_buffer_frames = DownTo4(d->output_buffer_data_samples / output_active_slot_count);
    d->output_frame_size = 2 * output_active_slot_count;
  } else {
    d->output_buffer_frames = 0;
  }
  if (input_active_slot_count > 0) {
    d->input_buffer_frames = DownTo4(d->input_buffer_data_samples / input_active_slot_count);
    d->input_frame_size = 2 * input_active_slot_count;
    // DataInputGetAvailable keeps this many frames free in front of the read position: as many
    // frames as the padding holds, plus one.
    d->input_guard_frames = d->input_buffer_padding_samples / input_active_slot_count + 1;
  } else {
    d->input_buffer_frames = 0;
    d->input_guard_frames = 0;
  }
  for (int32_t i = 0; i < input_active_slot_count; ++i) {
    d->input_slots[i].asynchronous.store(0, kRelaxed);
    d->input_slots[i].position.store(0, kRelaxed);
  }
  for (int32_t i = 0; i < output_active_slot_count; ++i) {
    d->output_slots[i].value.store(0, kRelaxed);
    d->output_slots[i].asynchronous.store(0, kRelaxed);
    d->output_slots[i].position.store(0, kRelaxed);
  }
  // The positions are stored last, with release, so a side that acquires a position also sees the
  // reset flags and slot entries.
  d->input_read_position.store(0, kRelease);
  d->input_write_position.store(0, kRelease);
  d->output_read_position.store(0, kRelease);
  d->output_write_position.store(0, kRelease);
}

int32_t LoxarDUnitBuffer::DataOutputGetFramesAvailable(int16_t** data, bool* wrap) const {
  LOXARD_REQUIRE(data != nullptr && wrap != nullptr);
  const LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t k = d->output_buffer_frames;
  // The server's own position is read relaxed; the client's write position is read with acquire,
  // so the samples stored before it are visible.
  int32_t r = d->output_read_position.load(kRelaxed);
  int32_t w = d->output_write_position.load(kAcquire);
  *data = output_data + static_cast<int64_t>(r) * d->output_active_slot_count;
  // Equal positions mean empty, so 0 is returned. A write position behind the read position means
  // the client has wrapped: only the frames up to the ring end are offered now, and wrap is set.
  // Example: 332 frames, r 300 and w 40 give 32 frames with wrap.
  int32_t a = w - r;
  if (a < 0) {
    a = k - r;
    *wrap = true;
  } else {
    *wrap = false;
  }
  return DownTo4(a);
}

void LoxarDUnitBuffer::DataOutputRead(int32_t frames) {
  LOXARD_REQUIRE(frames > 0);
  LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t r = d->output_read_position.load(kRelaxed) + frames;
  // Reaching the end resets the position to 0 instead of subtracting the capacity, so frames must
  // not exceed what DataOutputGetFramesAvailable offered, which never crosses the end; 300 + 32 in
  // a 332-frame ring gives 0.
  if (r >= d->output_buffer_frames) r = 0;
  d->output_read_position.store(r, kRelease);
}

int16_t* LoxarDUnitBuffer::DataInputGetAvailable(int32_t maximum, int32_t* transfer_frames, bool* wrap) const {
  LOXARD_REQUIRE(transfer_frames != nullptr && wrap != nullptr);
  const LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t k = d->input_buffer_frames;
  int32_t w = d->input_write_position.load(kRelaxed);
  int32_t r = d->input_read_position.load(kAcquire);
  *wrap = false;
  maximum = DownTo4(maximum);
  int32_t room;
  // With the reader ahead, the room ends one frame plus the guard before it. Otherwise the room
  // runs to the ring end. With the reader at 0, one frame is held back so the write position never
  // reaches it, because equal positions mean empty; with the reader elsewhere, wrap reports more
  // room at the ring start.
  if (r - w > 0) {
    room = r - w - 1 - d->input_guard_frames;
    if (room < 0) room = 0;
  } else {
    room = k - w;
    if (r > 0)
      *wrap = true;
    else
      room -= 1;
  }
  // Example with 1000 frames and guard 10: r 0 and w 500 give 499, cut to 496; r 200 and w 500
  // give 500 with wrap; r 200 and w 0 give 189, cut to 188.
  room = DownTo4(room);
  // When the whole request fits, wrap is cleared, because nothing has to wait for the ring start.
  if (maximum <= room) {
    *transfer_frames = maximum;
    *wrap = false;
  } else {
    *transfer_frames = room;
  }
  // The address is that of frame w whatever room was found, including a room of 0.
  return input_data + static_cast<int64_t>(w) * d->input_active_slot_count;
}

void LoxarDUnitBuffer::DataInputWrite(int32_t frames) {
  LOXARD_REQUIRE(frames > 0);
  LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t w = d->input_write_position.load(kRelaxed) + frames;
  // The same wrap rule as DataOutputRead applies, so frames must not cross the ring end.
  if (w >= d->input_buffer_frames) w = 0;
  d->input_write_position.store(w, kRelease);
}

// Tops up every asynchronous output slot so that its constant runs up to maximum frames ahead of
// the output read position.
void LoxarDUnitBuffer::AsynchronousOutputFill(int32_t maximum) {
  LOXARD_REQUIRE(maximum > 0);
  const LoxarDUnitDescriptor* d = unit_descriptor;
  int32_t k = d->output_buffer_frames;
  int32_t r = d->output_read_position.load(kRelaxed);
  for (int32_t i = 0; i < d->output_active_slot_count; ++i) {
    if (d->output_slots[i].asynchronous.load(kAcquire) == 0) continue;
    // ahead is the slot's lead over the read position, modulo the ring: with 332 frames, r 300 and
    // the slot at 20, it is 52, so a maximum of 100 gives the slot 48 more frames.
    int32_t ahead = d->output_slots[i].position.load(kAcquire) - r;
    if (ahead < 0) ahead += k;
    if (maximum - ahead > 0) AsynchronousOutputFillSlot(i, maximum - ahead);
  }
}

void LoxarDUnitBuffer::AsynchronousOutputFillSlot(int32_t index, int32_t fill_frames) {
  LoxarDUnitDescriptor* d = unit_descriptor;
  LOXARD_REQUIRE(index >= 0 && index < d->output_active_slot_count);
  LOXARD_REQUIRE(fill_frames > 0);
  LoxarDOutputSlotEntry& slot = d->output_slots[index];
  LOXARD_REQUIRE(slot.asynchronous.load(kAcquire) != 0);
  int32_t s = d->output_active_slot_count;
  int32_t k = d->output_buffer_frames;
  int32_t position = slot.position.load(kRelaxed);
  int16_t value = slot.value.load(kRelaxed);
  // The fill is split at the ring end: for a slot at 300, 48 frames in a 332-frame ring are
  // written as 32 frames from 300 and 16 from frame 0, and the slot position becomes 16.
  int32_t first = position + fill_frames > k ? k - position : fill_frames;
  if (first > 0) LoxarDUtility_InterleavedFill(first, value, output_data + static_cast<int64_t>(position) * s + index, s);
  if (fill_frames - first > 0) LoxarDUtility_InterleavedFill(fill_frames - first, value, output_data + index, s);
  position += fill_frames;
  if (position >= k) position -= k;
  // The position is stored with release after the samples, following the writer rule of the rings.
  slot.position.store(position, kRelease);
}
