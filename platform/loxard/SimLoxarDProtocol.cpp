/*
 * Models the unit's firmware behind the data file. Written decodes a block written at a command
 * address, and Answer fills the block that a read at such an address will see. Both first call
 * Advance, which runs the frames due since the recorded start time, so acquisition keeps pace with
 * the clock each time the driver touches the file. A frame walks the entry words. It moves samples
 * from the output FIFO to the DAs, the digital words and the head, and feeds samples read through
 * Cell into a pipeline that delays them by sequence_counter_delay frames before the input FIFO.
 * Settings loads the sequence and, for a pulse, runs its frames at once.
 */
#include "platform/loxard/SimLoxarDProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PClock.h"
#include "platform/tanq/TanqSim.h"

namespace {

// Command addresses are byte offsets in the data file, and a block is decoded only when it starts
// exactly at one.
constexpr int64_t kPulse = 0x200000;
constexpr int64_t kFIFO = 0x400000;
constexpr int64_t kEEPROMBlock = 0x600000;
constexpr int64_t kSignature = 0x800000;
constexpr int64_t kRecording = 0xA00000;
constexpr int64_t kSettings = 0xC00000;
constexpr int64_t kControlOutput = 0xE00000;
constexpr int64_t kDelay = 0x1000000;
constexpr int64_t kTransferSize = 0x1200000;
constexpr int64_t kPortE = 0x1400000;

// FramePeriod counts one such tick for each entry word.
constexpr double kSequenceTick = 5e-6;
// A target field of 7 means that field drives no output.
constexpr int32_t kNone = 7;

// Little-endian readers and writers of the block fields.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutDouble(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Input sources of an entry word, in sampling order: ADC 0-7, 8 user
// digital, 9 Vexa digital.
int32_t Sources(int32_t word, int32_t out[4]) {
  // A chip field samples only at values 4..7. Example: word 0x00C5 has chip0 5, giving ADC 2,
  // chip1 0, giving none, and bits 6 and 7 add sources 8 and 9, three sources in all.
  int32_t n = 0;
  int32_t chip0 = word & 7, chip1 = (word >> 3) & 7;
  if (chip0 >= 4) out[n++] = 2 * (chip0 - 4);
  if (chip1 >= 4) out[n++] = 2 * (chip1 - 4) + 1;
  if (word & 0x40) out[n++] = 8;
  if (word & 0x80) out[n++] = 9;
  return n;
}

// Output targets of an entry word: 0-4 DAC, 5 user digital, 6 Vexa digital.
int32_t Targets(int32_t word, int32_t out[2]) {
  int32_t n = 0;
  // The targets are the fields at bits 8-10 and 12-14. Example: word 0x7300 drives DAC 3 only.
  int32_t first = (word >> 8) & 7, second = (word >> 12) & 7;
  if (first != kNone) out[n++] = first;
  if (second != kNone) out[n++] = second;
  return n;
}

}  // namespace

void EncodeDeviceInformation_SimLoxarD(const SimLoxarDConfig& c, uint8_t image[512]) {
  std::memset(image, 0, 512);
  size_t chars = std::min<size_t>(c.unit_serial_number.size(), 15);
  // The length byte counts the two header bytes plus two per character, so 15 characters give 32.
  image[0] = uint8_t(2 + 2 * chars);  // a USB string descriptor
  image[1] = 3;
  // Each serial character goes in as a 16-bit little-endian unit with a zero high byte.
  for (size_t i = 0; i < chars; ++i) Put16(image + 2 + 2 * i, uint8_t(c.unit_serial_number[i]));
  std::memcpy(image + 32, c.device_serial_number.data(), std::min<size_t>(c.device_serial_number.size(), 32));
  std::memcpy(image + 64, c.description.data(), std::min<size_t>(c.description.size(), 32));
  const int32_t ints[6] = {c.model, c.unit_count, c.unit_index, c.input_fifo_size, c.output_fifo_size,
                           c.sequence_counter_delay};
  for (int i = 0; i < 6; ++i) Put32(image + 96 + 4 * i, uint32_t(ints[i]));
  // The four calibration arrays follow one another from offset 128 as 8-byte little-endian
  // doubles.
  uint8_t* p = image + 128;
  for (double d : c.input_calibration_scale) PutDouble(p, d), p += 8;
  for (double d : c.input_calibration_offset) PutDouble(p, d), p += 8;
  for (double d : c.output_calibration_scale) PutDouble(p, d), p += 8;
  for (double d : c.output_calibration_offset) PutDouble(p, d), p += 8;
  // With no EEPROM version, the record carries nothing from offset 384 on, checksum included.
  if (!c.eeprom_version.empty()) {
    Put32(image + 384, uint32_t(c.revision));
    Put32(image + 388, uint32_t(c.firmware_number));
    Put32(image + 392, uint32_t(c.production));
    std::memcpy(image + 396, c.eeprom_version.data(), std::min<size_t>(c.eeprom_version.size(), 3));
    uint32_t sum = 0;
    // The sum covers all 512 bytes while bytes 400..403 are still zero.
    for (int i = 0; i < 512; ++i) sum += image[i];
    Put32(image + 400, sum);
  }
}

SimLoxarDModel::SimLoxarDModel(const SimLoxarDConfig& c) : config(c) {
  std::memset(eeprom, 0xFF, sizeof eeprom);  // an erased EEPROM reads all ones
  uint8_t image[512];
  EncodeDeviceInformation_SimLoxarD(config, image);
  int32_t at = config.device_information_location;
  // A record location outside the EEPROM leaves it erased, and a record near the end is cut to
  // fit.
  if (at >= 0 && at < kEEPROMSize_SimLoxarD)
    std::memcpy(eeprom + at, image, std::min<int32_t>(512, kEEPROMSize_SimLoxarD - at));
}

void SimLoxarDModel::Reset() {
  // Only acquisition state is cleared. The sequence, the DA values, the EEPROM and the transfer
  // settings are kept.
  running = waiting_for_trigger = trigger_seen = false;
  underflow = overflow = false;
  clipping = 0;
  frames = 0;
  output_fifo.clear();
  input_fifo.clear();
  pipeline.clear();
  std::fill(std::begin(rc_state), std::end(rc_state), 0.0);
  for (TanqPath& p : paths) p.Reset(config.path, BoardTiming_TanqPath(3));
}

int32_t SimLoxarDModel::InputSamplesPerFrame() const {
  int32_t n = 0, s[4];
  for (int32_t w : entries) {
    // 0xFFFF ends the sequence, and Settings makes every entry after it 0xFFFF as well.
    if (w == 0xFFFF) break;
    n += Sources(w, s);
  }
  return n;
}

int32_t SimLoxarDModel::OutputSamplesPerFrame() const {
  int32_t n = 0, t[2];
  for (int32_t w : entries) {
    if (w == 0xFFFF) break;
    n += Targets(w, t);
  }
  return n;
}

double SimLoxarDModel::FramePeriod() const {
  int32_t count = 0;
  while (count < 8 && entries[count] != 0xFFFF) ++count;
  int32_t ticks = count;
  // Example: 3 entries, bit 0x10 set and frame_interval 4 give 3 + 3 = 6 ticks, that is 30 us. No
  // entries give 0, which stops Advance.
  if ((control_register & 0x10) && frame_interval > 1) ticks += frame_interval - 1;
  return ticks * kSequenceTick;
}

int16_t SimLoxarDModel::Cell(int32_t source) {
  if (source == 8) return user_digital;
  // A head on the lines answers on the Vexa digital input (what the
  // program reads as the amplifier's status) in place of the loop-back.
  uint16_t word = 0;
  if (source == 9) return int16_t(HeadDigitalIn_TanqSim(0, 0, word) ? word : uint16_t(vexa_digital));
  // In the loop-back, DA code v reads as gain x v + offset, and sources 5..7 read adc_rest.
  double x = source < 5 ? config.gain * dac[source] + config.offset : config.adc_rest;
  double y = x;
  // Its monitors drive the inputs it reaches, through the same converter
  // error as the loop-back cell.
  double da[8] = {};
  // DA codes become volts at 3200 codes per volt for the head, and head volts come back through
  // the same factor.
  for (int32_t k = 0; k < 5; ++k) da[k] = dac[k] / 3200.0;
  double volts = 0.0;
  // A source is served by the path model first, then the head, then the RC lag, and only then by
  // the plain loop-back.
  if (config.path.on && source < 5) {
    y = config.gain * paths[source].Input(frame_time) * 3200.0 + config.offset;
  } else if (HeadAnalogIn_TanqSim(source, da, frame_time, volts)) {
    y = config.gain * volts * 3200.0 + config.offset;
  } else if (config.rc_tau > 0 && source < 5) {
    // This makes rc_state a first-order lag stepped once per frame. A period equal to tau gives an
    // alpha of about 0.632.
    double alpha = 1.0 - std::exp(-FramePeriod() / config.rc_tau);
    rc_state[source] += (x - rc_state[source]) * alpha;
    y = rc_state[source];
  }
  double r = std::nearbyint(y);
  if (r > 32767 || r < -32768) {
    // Each pair of inputs has one clipping bit: sources 0 and 1 set bit 0, sources 2 and 3 set bit
    // 1, and so on.
    clipping |= uint8_t(1 << (source / 2));
    r = r > 0 ? 32767 : -32768;
  }
  return int16_t(r);
}

void SimLoxarDModel::RunFrame(bool pulse) {
  std::vector<int16_t> in;
  for (int32_t w : entries) {
    if (w == 0xFFFF) break;
    int32_t t[2];
    int32_t nt = Targets(w, t);
    for (int32_t i = 0; i < nt; ++i) {
      if (output_fifo.empty()) {
        // During a pulse, an empty output FIFO is not counted as an underflow.
        if (!pulse) underflow = true;  // the outputs hold their last value
        continue;
      }
      int16_t v = output_fifo.front();
      output_fifo.pop_front();
      if (t[i] < 5) {
        dac[t[i]] = v;
        if (config.path.on) paths[t[i]].Output(frame_time, v / 3200.0);
      } else if (t[i] == 5) {
        user_digital = v;
        HeadDigitalOut_TanqSim(0, uint16_t(v));
      } else {
        // The amplifier command port.
        vexa_digital = v;
        HeadDigitalOut_TanqSim(1, uint16_t(v));
      }
    }
    int32_t s[4];
    int32_t ns = Sources(w, s);
    for (int32_t i = 0; i < ns; ++i) in.push_back(Cell(s[i]));
  }
  ++frames;
  // A frame with no inputs is counted but puts nothing into the pipeline.
  if (in.empty()) return;
  pipeline.push_back(std::move(in));
  // Example: a delay of 2 holds two frames back, so a frame's samples reach the input FIFO when
  // the frame two later runs. A negative delay acts as zero.
  while (pipeline.size() > size_t(std::max(0, config.sequence_counter_delay))) {
    std::vector<int16_t>& f = pipeline.front();
    // A frame that does not fit whole is dropped whole. Overflow stays set until Reset.
    if (input_fifo.size() + f.size() > size_t(config.input_fifo_size))
      overflow = true;  // the frame is lost
    else
      input_fifo.insert(input_fifo.end(), f.begin(), f.end());
    pipeline.pop_front();
  }
}

void SimLoxarDModel::Advance() {
  if (!running) return;
  double period = FramePeriod();
  if (!(period > 0)) return;
  double elapsed = Now_PClock() - start_time;
  if (elapsed < 0) return;
  // The 1e-6 of a frame keeps a time landing on a frame boundary from losing that frame to
  // rounding, so 2.9999999 periods still count as 3 frames.
  uint64_t target = uint64_t(std::floor(elapsed / period + 1e-6));
  bool has_inputs = InputSamplesPerFrame() > 0, has_outputs = OutputSamplesPerFrame() > 0;
  while (frames < target) {
    // Once the input FIFO has overflowed and the output FIFO has run dry,
    // further frames change nothing but the count.
    bool inputs_done = !has_inputs || overflow;
    bool outputs_done = !has_outputs || (underflow && output_fifo.empty());
    if (inputs_done && outputs_done) {
      frames = target;
      break;
    }
    // Each frame is stamped with the time it ends, start + (n + 1) periods, so the paths and the
    // head see sample times rather than the time of the access.
    frame_time = start_time + double(frames + 1) * period;
    RunFrame(false);
  }
}

void SimLoxarDModel::ExternalTrigger() {
  trigger_seen = true;
  // A trigger seen before arming stays in trigger_seen, and arming later then starts the run at
  // once.
  if (waiting_for_trigger) {
    waiting_for_trigger = false;
    running = true;
    start_time = Now_PClock();
  }
}

void SimLoxarDModel::Settings(const uint8_t* block, bool pulse, const uint8_t* samples, int64_t sample_bytes) {
  Reset();
  int32_t read_bytes = int32_t(U32(block));
  frame_interval = int32_t(U16(block + 8));
  // Entry i sits at offset 24 - 2i, so entry 0 is at 24 and entry 7 at 10: the words are stored
  // last first.
  for (int i = 0; i < 8; ++i) entries[i] = int32_t(U16(block + 24 - 2 * i));
  // Entries after the first terminator are not part of the sequence.
  for (int i = 0; i < 8; ++i)
    if (entries[i] == 0xFFFF)
      for (int j = i; j < 8; ++j) entries[j] = 0xFFFF;
  uint32_t count = U32(block + 26);
  control_register = block[34];
  if (!pulse) return;
  // An odd trailing byte is ignored.
  for (int64_t i = 0; i + 1 < sample_bytes; i += 2) output_fifo.push_back(int16_t(U16(samples + i)));
  // A unit runs no more frames in one pulse than its FIFOs could carry.
  uint32_t limit = uint32_t(std::max(config.input_fifo_size, config.output_fifo_size)) + 101;
  const double now = Now_PClock(), period = FramePeriod();
  for (uint32_t k = 0; k < count && k < limit; ++k) {
    // Pulse frames are stamped from now, not from start_time, but they still add to frames.
    frame_time = now + double(k + 1) * period;
    RunFrame(true);
  }
  // The read size set here caps the next FIFO block, whether read or written.
  transfer_size = read_bytes;
  transfer_pending = true;
}

void SimLoxarDModel::Written(int64_t address, const uint8_t* d, int64_t size) {
  Advance();
  switch (address) {
    case kPulse: {
      if (size < 512) return;
      int32_t write_bytes = int32_t(U32(d + 4));
      // Example: a 1024-byte block with write_bytes 2000 carries 512 sample bytes, and a negative
      // count carries none.
      int64_t n = std::clamp<int64_t>(write_bytes, 0, size - 512);
      Settings(d, true, d + 512, n);
      return;
    }
    case kFIFO: {
      // A pending transfer size caps only this one block and is then cleared.
      int64_t n = transfer_pending ? std::min<int64_t>(transfer_size, size) : size;
      transfer_pending = false;
      for (int64_t i = 0; i + 1 < n; i += 2) {
        if (output_fifo.size() >= size_t(config.output_fifo_size)) break;  // no room: the rest is lost
        output_fifo.push_back(int16_t(U16(d + i)));
      }
      return;
    }
    case kEEPROMBlock:
      if (size < 64) return;
      // A write needs byte 6 of the transfer-size block set and a 64-byte span inside the EEPROM.
      // Only the block's first 64 bytes are stored, and each refusal is counted.
      if (!unlocked || transfer_address + 64 > kEEPROMSize_SimLoxarD) {
        ++eeprom_writes_refused;
        return;
      }
      std::memcpy(eeprom + transfer_address, d, 64);
      return;
    case kRecording:
      if (size < 2) return;
      if (d[0] == 1) {
        control_register = d[1];
        if (d[1] & 0x02) {
          running = true;
          start_time = Now_PClock();
        } else if (d[1] & 0x04) {
          waiting_for_trigger = true;
          // A trigger seen earlier starts the run at once.
          if (trigger_seen) ExternalTrigger();
        }
      } else if (d[0] == 2) {
        running = waiting_for_trigger = false;
      } else if (d[0] == 3) {
        Reset();
      }
      return;
    case kSettings:
      if (size >= 35) Settings(d, false, nullptr, 0);
      return;
    case kControlOutput: {
      if (size < 2) return;
      // The value is big-endian: the top 4 bits pick the output and the low 12 bits are its value.
      // Example: bytes 0x1A 0xBC set output 1 to 0xABC. Outputs from 2 up are ignored.
      int32_t value = (d[0] << 8) | d[1];
      int32_t output = value >> 12;
      if (output < 2) control_output[output] = value & 0xFFF;
      return;
    }
    case kDelay:
      if (size < 4) return;
      last_delay_ticks = int32_t(U32(d));
      // The delay is ticks x timer_unit microseconds. The writing thread sleeps inside Write, with
      // the unit's lock held.
      if (last_delay_ticks > 0) Sleep_PClock(last_delay_ticks * config.timer_unit * 1e-6);
      return;
    case kTransferSize:
      if (size < 8) return;
      transfer_size = int32_t(U32(d));
      transfer_address = int32_t(U16(d + 4));
      transfer_pending = transfer_size > 0;
      unlocked = d[6] != 0;
      port_e_enabled = d[7] != 0;
      return;
    case kPortE:
      // While port E is enabled, each block replaces the stored bytes whole.
      if (port_e_enabled) port_e.assign(d, d + size);
      return;
    default:
      return;
  }
}

bool SimLoxarDModel::Answer(int64_t address, uint8_t* out, int64_t size) {
  Advance();
  // The block is zeroed first, so any byte a case leaves unfilled reads 0, and an empty input FIFO
  // reads as zero samples.
  std::memset(out, 0, size_t(size));
  switch (address) {
    case kFIFO: {
      int64_t n = transfer_pending ? std::min<int64_t>(transfer_size, size) : size;
      transfer_pending = false;
      for (int64_t i = 0; i + 1 < n && !input_fifo.empty(); i += 2) {
        Put16(out + i, uint16_t(input_fifo.front()));
        input_fifo.pop_front();
      }
      return true;
    }
    case kEEPROMBlock:
      if (transfer_address + 64 <= kEEPROMSize_SimLoxarD && size >= 64)
        std::memcpy(out, eeprom + transfer_address, 64);
      return true;
    case kSignature: {
      // A block that is too short is still answered, as all zeros.
      if (size < 12) return true;
      std::memcpy(out, config.signature.data(), std::min<size_t>(config.signature.size(), 4));
      Put16(out + 4, uint32_t(config.device_information_location));
      Put16(out + 6, uint32_t(config.device_information_length));
      Put16(out + 8, uint32_t(config.timer_unit));
      out[10] = uint8_t(config.firmware);
      out[11] = uint8_t(config.logic);
      return true;
    }
    case kRecording: {
      if (size < 10) return true;
      for (int i = 0; i < 8; ++i) out[i] = uint8_t(frames >> (8 * i));
      out[8] = uint8_t((underflow ? 0x01 : 0) | (overflow ? 0x02 : 0) | (running ? 0x04 : 0) |
                       (trigger_seen ? 0x08 : 0));
      out[9] = clipping;
      // The clipping flags are cleared after each report.
      clipping = 0;  // reported once; the driver accumulates
      return true;
    }
    case kPortE:
      if (port_e_enabled)
        std::memcpy(out, port_e.data(), size_t(std::min<int64_t>(size, int64_t(port_e.size()))));
      return true;
    default:
      // False tells Read to leave the file's bytes as they are at addresses the model does not
      // decode.
      return false;
  }
}
