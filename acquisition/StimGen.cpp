/*
 * Writes the DA template of a channel one segment at a time. Segment_StimGen checks its arguments,
 * takes the segment's value and duration from StimDecode, and turns the duration into k points at
 * the sample interval. It clips the write to the room left before capacity and then, by StimFlags
 * and segment class, picks a level, ramp, sine, square, chirp or digital-pulse writer. Analog
 * values go through Convert, which applies the wavelength hook or the channel's DA scaling: a
 * factor, a lookup table or a parsed equation. Between calls, running carries the previous
 * segment's value as a ramp's start, and position advances by k after each segment.
 */
#include "acquisition/StimGen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "acquisition/StimGenPrivate.h"
#include "core/Strings.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/ParserProcs.h"
#include "window/TermIO.h"

namespace {

// Set on the first InitModule_StimGen call so the dependent modules are initialised only once.
bool initialized = false;

constexpr double kTwoPi = 6.283185307179585;

double SameValue(double wavelength) { return wavelength; }

// Zeroes the destination (a negative point count writes nothing), reports no pre-chirp and raises
// an alert; MakeChirpWave then turns the zeros into the constant level v.
bool NoChirpTemplate(Stimulation*, StimChannel*, StimSegment*, int32_t, double, int32_t points,
                     float* destination, int32_t& pre) {
  std::fill(destination, destination + std::max(points, 0), 0.0f);
  pre = 0;
  WriteAlertLine_TermIO("Chirp: creating FFT template failed.");
  return false;
}

// x rounded to the nearest integer, halves away from zero; NaN is 0 and
// values beyond the 32-bit range saturate.
int32_t RoundPoints(double x) {
  // Only NaN compares unequal to itself.
  if (!(x == x)) return 0;
  x = std::round(x);
  // Examples: 2.5 gives 3, -2.5 gives -3, and 3e9 saturates to 2147483647.
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}

// The bit pattern of v rounded (two's complement for negative values).
uint16_t WordOf(double v) {
  if (!(v == v)) return 0;
  double r = std::round(v);
  r = std::clamp(r, -2147483648.0, 2147483647.0);
  // Keeps the low 16 bits of the 32-bit pattern: -1 gives 0xFFFF and 70000 gives 4464.
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

bool IsDigital(const StimChannel* channel) {
  return channel->DacMode == 2 || channel->DacMode == 3;
}

// The DA scaling of a segment: an equation that does not parse is reported
// once per segment, not once per point.
struct Scaling {
  const StimChannel* channel;
  // Set after the first alert so that the remaining points of the segment do not repeat it.
  bool reported = false;
};

// Evaluates the channel's DacTheo LookupTable string as an expression, with the amplitude
// extension arguments carrying value. A parse failure gives 0.
double Equation(double value, int32_t daChannel, bool* reported) {
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.AmplitudeMode = true;
  args.Amplitude = value;
  char error[256] = "";
  double result = 0.0;
  int32_t position = 0;
  if (StringToReal_Parser(Settings_Setup.DacTheo[daChannel].LookupTable, result, error, position,
                          ParserExtension_ParserProcs, &args))
    return result;
  // A null reported, as passed from ScaledDacValue_StimGen, alerts on every failure; the position
  // is shown 1-based.
  if (!reported || !*reported) {
    const std::string line = std::string(error) + " at position " + std::to_string(position + 1);
    WriteAlertLine_TermIO(StrIn::C(line.c_str()));
    if (reported) *reported = true;
  }
  return 0.0;
}

double Scaled(double value, int32_t daChannel, bool apply, bool* reported) {
  // Checking the range here protects the DacTheo and DacTable indexing below; an out-of-range
  // channel or apply FALSE returns the value unscaled.
  if (!apply || daChannel < 0 || daChannel >= kDacChannels_Digitizer) return value;
  const DacChannel& entry = Settings_Setup.DacTheo[daChannel];
  switch (entry.Mode) {
    case 1: {
      double y = 0.0;
      // A failed lookup gives 0, not the unscaled value.
      return Value_Lookups(IO_Digitizer.DacTable[daChannel], value, y) ? y : 0.0;
    }
    case 2:
      return Equation(value, daChannel, reported);
    default:
      // Example: Scale 0.1 turns 2 into 0.2.
      return value * entry.Scale;
  }
}

double Convert(Scaling& s, double v) {
  const StimChannel* c = s.channel;
  // When both flags are set, the wavelength conversion wins and no DA scaling is applied.
  if (c->StimFlags & Wavelength_StimGen) return WavelengthToVolts_StimGen(v);
  if (c->StimFlags & DacScaling_StimGen) return Scaled(v, c->DacChannel, true, &s.reported);
  return v;
}

bool Converts(const Scaling& s) {
  // Lets MakeRamp skip the per-point conversion when neither flag is set.
  return (s.channel->StimFlags & (Wavelength_StimGen | DacScaling_StimGen)) != 0;
}

// Kept apart so that the running value stays in a register.
[[gnu::noinline]] void RampPlain(float* out, int32_t count, double running, double step) {
  for (int32_t i = 0; i < count; ++i) {
    running += step;
    out[i] = static_cast<float>(running);
  }
}

// count copies of level: a short run written directly, then doubled by
// block copies.
void FillLevel(float* out, int32_t count, float level) {
  // Example: count 200 writes 64 values, copies 64 to reach 128, then 72 to reach 200; n never
  // exceeds done, so source and destination never overlap.
  const int32_t first = std::min(count, 64);
  for (int32_t i = 0; i < first; ++i) out[i] = level;
  for (int32_t done = first; done < count;) {
    const int32_t n = std::min(done, count - done);
    std::copy(out, out + n, out + done);
    done += n;
  }
}

// Writes values over [0, count) of out as produced by value(i).
template <typename F>
void Fill(float* out, int32_t count, F value) {
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(value(i));
}

// Repeats the first cycle of m points over k points: cycles 2..k div m as
// copies raised by (j - 1) x step, then the rest of the last cycle from
// the start of the first one, raised like the cycle it begins. Only the
// first `room` points exist.
void CopyLockInWave(float* out, int32_t m, int32_t k, int32_t room, double step) {
  if (m <= 0) return;
  const int32_t limit = std::min(k, room);
  for (int32_t begin = m, cycle = 1; begin < limit; begin += m, ++cycle) {
    const int32_t count = std::min(m, limit - begin);
    if (step == 0.0) {
      std::copy(out, out + count, out + begin);
    } else {
      // Each offset is computed from the cycle index, not accumulated. Example: m 4, k 10, step
      // 0.5: points 4..7 are out[0..3] + 0.5 and points 8..9 are out[0..1] + 1.0.
      const double offset = cycle * step;
      for (int32_t i = 0; i < count; ++i) out[begin + i] = static_cast<float>(out[i] + offset);
    }
  }
}

void MakeRamp(Scaling& s, float* out, int32_t k, int32_t room, double start, double v) {
  // The step divides by k rather than count, so a ramp cut by capacity stops short of v. Example:
  // start 0, v 1, k 4 gives 0.25, 0.5, 0.75, 1.0; the first point is never start itself.
  const double step = (v - start) / k;
  double running = start;
  const int32_t count = std::min(k, room);
  if (!Converts(s)) {
    RampPlain(out, count, start, step);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    running += step;
    out[i] = static_cast<float>(Convert(s, running));
  }
}

void MakeLevel(Scaling& s, float* out, int32_t count, double v) {
  FillLevel(out, count, static_cast<float>(Convert(s, v)));
}

void MakeSineWave(Scaling& s, StimChannel* channel, float* out, int32_t k, int32_t room,
                  double v, double duration, double interval) {
  const double a = GetSineAmplitude_StimHooks(channel);
  // m is the number of points per cycle. Only the first cycle is evaluated point by point;
  // CopyLockInWave repeats it with no step.
  const int32_t m = RoundPoints(GetSineCycleDuration_StimHooks(channel, duration) / interval);
  if (m <= 0) {
    // No cycle to draw: the segment holds its level rather than stale points.
    MakeLevel(s, out, std::min(k, room), v);
    return;
  }
  const int32_t first = std::min({k, m, room});
  Fill(out, first, [&](int32_t i) { return Convert(s, v + a * std::sin(i * kTwoPi / m)); });
  CopyLockInWave(out, m, k, room, 0.0);
}

void MakeSquareWave(Scaling& s, Stimulation* sequence, StimChannel* channel,
                    StimSegment* segment, int32_t n, float* out, int32_t k, int32_t room,
                    double v, double duration, double interval) {
  int32_t m = RoundPoints(GetSquareCycleDuration_StimHooks(channel, duration) / interval);
  m = std::min(m, k);
  // p is the count of high points in a cycle; for example m 10 with a factor of 0.3 gives 3 high
  // and 7 low.
  const int32_t p = m > 0 ? RoundPoints(m * GetDurationFactor_StimHooks(channel)) : 0;
  if (m <= 0 || p > k || p < 0) {
    // No cycle, or a high part longer than the segment: the segment holds
    // its level rather than stale points.
    MakeLevel(s, out, std::min(k, room), v);
    return;
  }
  // The sign g flips both amplitudes and the per-cycle step together.
  const double g = SegmentBaseSign_StimDecode(n, sequence, segment);
  const float high = static_cast<float>(Convert(s, v + g * GetSquarePosAmplitude_StimHooks(channel)));
  const float low = static_cast<float>(Convert(s, v + g * GetSquareNegAmplitude_StimHooks(channel)));
  const int32_t cycle = std::min(m, room);
  const int32_t highPoints = std::min(p, cycle);
  FillLevel(out, highPoints, high);
  FillLevel(out + highPoints, cycle - highPoints, low);
  CopyLockInWave(out, m, k, room, g * channel->SquareStepIncrement);
}

void MakeChirpWave(Scaling& s, Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                   int32_t n, float* base, int32_t position, int32_t k, int32_t room, double v,
                   double duration) {
  const double a = GetChirpAmplitude_StimHooks(channel);
  if (a == 0.0) {
    MakeLevel(s, base + position, std::min(k, room), v);
    return;
  }
  if (k > room) {
    // The chirp generator fills whole segments only; a segment cut by the
    // end of the template keeps its level.
    MakeLevel(s, base + position, room, v);
    return;
  }
  int32_t pre = position;
  MakeChirpTemplate_StimGen(sequence, channel, segment, n, duration, k, base + position, pre);
  // pre starts as position, the number of points before this segment that the hook may overwrite.
  // Clamping the returned value keeps first from moving below base.
  pre = std::clamp(pre, 0, position);
  float* first = base + position - pre;
  // Works in place on the normalised chirp values: each one, including any pre-chirp points,
  // becomes v + a × value before conversion.
  Fill(first, pre + k, [&](int32_t i) { return Convert(s, v + a * first[i]); });
}

void IllegalClass() { WriteAlertLine_TermIO("StimGen.Segment: illegal segment class."); }

}  // namespace

WavelengthProc_StimGen WavelengthToVolts_StimGen = SameValue;
ChirpTemplateProc_StimGen MakeChirpTemplate_StimGen = NoChirpTemplate;

void InitModule_StimGen() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_StimDecode();
  InitModule_StimHooks();
  InitModule_Parser();
  InitModule_TermIO();
  InitModule_Digitizer();
  InitModule_Lookups();
  InitTemplates_StimGen();
}

void ResetHooks_StimGen() {
  WavelengthToVolts_StimGen = SameValue;
  MakeChirpTemplate_StimGen = NoChirpTemplate;
}

double ScaledDacValue_StimGen(double value, int32_t daChannel, bool apply) {
  return Scaled(value, daChannel, apply, nullptr);
}

double DoScaledDacValue_StimGen(const StimChannel* channel, double value) {
  return ScaledDacValue_StimGen(value, channel->DacChannel,
                                (channel->StimFlags & DacScaling_StimGen) != 0);
}

double OutputValue_StimGen(const StimChannel* channel, double v) {
  Scaling s{channel};
  return Convert(s, v);
}

uint16_t DigitalMask_StimGen() {
  const int32_t b = std::clamp(State_StimBase.MaxDigOutBit, 0, 15);
  // Example: MaxDigOutBit 7 gives 0x00FF. The clamp keeps the shift at 16 or less, which an
  // unsigned int holds.
  return static_cast<uint16_t>((1u << (b + 1)) - 1u);
}

void MakeDigitalPulse_StimGen(const StimChannel* channel, double v, uint16_t* words,
                              int32_t count) {
  const uint16_t mask = DigitalMask_StimGen();
  if (channel->DacMode == 3) {
    // A bit outside 0..15 leaves the words as they are, and a bit above MaxDigOutBit masks to 0,
    // which changes nothing either.
    if (channel->DigitalBit < 0 || channel->DigitalBit > 15) return;
    const uint16_t bit = static_cast<uint16_t>((1u << channel->DigitalBit) & mask);
    if (v > 0.0) {
      for (int32_t i = 0; i < count; ++i) words[i] |= bit;
    } else if (v < 0.0) {
      for (int32_t i = 0; i < count; ++i) words[i] &= static_cast<uint16_t>(~bit);
    }
  } else if (channel->DacMode == 2) {
    const uint16_t inside = static_cast<uint16_t>(WordOf(v) & mask);
    for (int32_t i = 0; i < count; ++i)
      words[i] = static_cast<uint16_t>((words[i] & ~mask) | inside);
  }
}

void MakeDigitalEnd_StimGen(const StimChannel* channel, double holding, uint16_t* words,
                            int32_t count) {
  if (channel->DacMode == 2) MakeDigitalPulse_StimGen(channel, holding, words, count);
}

bool Segment_StimGen(Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                     int32_t n, int32_t elementSize, void* tmpl, int32_t capacity,
                     double holding, double& running, int32_t& position, bool& continuous,
                     bool gapFree) {
  if (!sequence || !channel || !segment || !tmpl) {
    WriteAlertLine_TermIO("StimGen.Segment: illegal parameters.");
    return false;
  }
  const bool digital = IsDigital(channel);
  // Digital outputs write 16-bit words and analog outputs write floats, so any other element size
  // would index the buffer wrongly.
  if (elementSize != (digital ? 2 : 4)) {
    WriteAlertLine_TermIO("StimGen.Segment: illegal element size.");
    return false;
  }
  // 1. The segment's value; the previous one is a ramp's start.
  double v = SegmentTemplateVoltage_StimDecode(n, sequence, channel, segment, holding, gapFree);
  // running is updated before the template test below, so a segment outside the template still
  // passes its value on as the next ramp's start.
  const double start = running;
  running = v;
  // 2., 3.
  if (!SegmentInTemplate_StimDecode(n, sequence, segment)) return true;
  const double duration = SegmentDuration_StimDecode(n, sequence, channel, segment);
  const double interval = sequence->SampleInterval;
  // A non-positive interval gives 0 points; k <= 0 returns without advancing position.
  const int32_t k = interval > 0.0 ? RoundPoints(duration / interval) : 0;
  if (k <= 0) return true;

  // Example: capacity 100, position 90, k 20 gives at 90 and room 10. A position past capacity
  // gives room 0, so nothing is written, but position still advances by k.
  const int32_t at = std::clamp(position, 0, std::max(capacity, 0));
  const int32_t room = std::min(k, std::max(capacity, 0) - at);
  auto* words = static_cast<uint16_t*>(tmpl) + at;
  auto* reals = static_cast<float*>(tmpl) + at;
  Scaling s{channel};
  const uint8_t kind = segment->SegmentClass;

  auto advance = [&] {
    // Saturates at the largest int32 instead of overflowing.
    position = static_cast<int32_t>(std::min<int64_t>(int64_t(position) + k, 2147483647));
    return true;
  };

  // 4. The channel puts out its holding.
  if (channel->StimFlags & OutputHolding_StimGen) {
    running = holding;
    // A continuous segment sets the flag and returns without writing points or advancing, even
    // while the holding is output.
    if (kind == 2) {
      continuous = true;
      return true;
    }
    if (digital) {
      MakeDigitalPulse_StimGen(channel, holding, words, room);
    } else {
      MakeLevel(s, reals, room, holding);
    }
    return advance();
  }
  // 5. A template from a file keeps its values.
  if (channel->StimFlags & FromFile_StimGen) {
    // The file's samples are already in the buffer; a relative analog channel only adds the
    // holding to them.
    if (!digital && (channel->StimFlags & Relative_StimGen))
      for (int32_t i = 0; i < room; ++i) reals[i] = static_cast<float>(reals[i] + holding);
    return advance();
  }
  // 6. Digital outputs.
  if (digital) {
    // Classes 0, 1, 3, 4 and 5 all become a plain pulse of v on a digital output.
    if (kind > 5) {
      IllegalClass();
      return false;
    }
    if (kind == 2) {
      continuous = true;
      return true;
    }
    if (channel->StimFlags & Wavelength_StimGen) {
      v = WavelengthToVolts_StimGen(v);
      // running takes the converted value, so it matches what the pulse put out.
      running = v;
    }
    MakeDigitalPulse_StimGen(channel, v, words, room);
    return advance();
  }
  // 7. Analog outputs.
  switch (kind) {
    case 0:
      MakeLevel(s, reals, room, v);
      break;
    case 1:
      MakeRamp(s, reals, k, room, start, v);
      break;
    case 2:
      continuous = true;
      return true;
    case 3:
      MakeSineWave(s, channel, reals, k, room, v, duration, interval);
      break;
    case 4:
      MakeSquareWave(s, sequence, channel, segment, n, reals, k, room, v, duration, interval);
      break;
    case 5:
      // Receives the template base and at rather than reals, so the chirp can write pre-chirp
      // points in front of this segment.
      MakeChirpWave(s, sequence, channel, segment, n, static_cast<float*>(tmpl), at, k, room, v,
                    duration);
      break;
    default:
      IllegalClass();
      return false;
  }
  return advance();
}
