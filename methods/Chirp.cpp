/*
 * Supports chirp stimuli: the settings with their defaults and text-file processing, names and
 * units for the chirp trace kinds, checks that correct or refuse a chirp channel's parameters, and
 * template generation into a buffer the caller provides. For ChirpKind 2, a power-of-two template
 * from MakeChirp_ChirpReal is cached in a module-level buffer and reused while the length stays
 * the same; the other kinds are computed sample by sample as linear or exponential sweeps. Window
 * services go through the Window_Chirp function pointers, whose defaults report success and do
 * nothing. Module init and shutdown free the cached template and analysis and install or remove
 * the hooks.
 */
#include "methods/Chirp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/TextFile.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "measure/ChirpReal.h"
#include "methods/ChirpPgf.h"
#include "methods/ChirpPrivate.h"
#include "state/Setup.h"
#include "window/TermIO.h"

ChirpSettings ChirpSettings_Chirp{};

namespace {

bool DefaultInitialize() { return true; }
void Nothing() {}

}  // namespace

ChirpWindowServices Window_Chirp{DefaultInitialize, Nothing, Nothing, Nothing};

namespace chirp {

// Holds 4n floats for length n: a work area and the finished template at offset 2n. TemplateLength
// is the cached n, or 0 when nothing valid is cached.
std::vector<float> TemplateBuffer;
int32_t TemplateLength = 0;

bool On() { return Settings_Setup.SpectroscopyOn; }

StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  if (!sequence || i < 1 || i > Entries_Tree(sequence)) return nullptr;
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}
StimSegment* SegmentAt(StimChannel* channel, int32_t i) {
  if (!channel || i < 1 || i > Entries_Tree(channel)) return nullptr;
  return static_cast<StimSegment*>(Get_Tree(channel, i));
}
int32_t IndexOf(Stimulation* sequence, StimChannel* channel) {
  for (int32_t i = 1; sequence && i <= Entries_Tree(sequence); ++i)
    if (ChannelAt(sequence, i) == channel) return i;
  return 0;
}
// Clamps to ±2e9 and maps NaN to 0; for example 3e9 gives 2000000000.
int32_t Round32(double v) {
  if (!(v > -2.0e9)) return v != v ? 0 : -2000000000;
  if (v > 2.0e9) return 2000000000;
  return static_cast<int32_t>(std::lround(v));
}

void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// A failed condition of a check without fix.
bool Refuse(const char* message) {
  Beep_Alert();
  OK_Alert(StrIn::C(message));
  return false;
}

const float* SpectroscopyChirp(int32_t n) {
  // n must be a power of two from 4 up to the maximum: 1024 passes, while 1000 fails since 1000 &
  // 999 is not 0.
  if (n < 4 || n > kMaxSegmentPoints_Chirp || (n & (n - 1)) != 0) return nullptr;
  // A cached template is returned as it is, so the smoothing below is never applied twice.
  if (n == TemplateLength) return TemplateBuffer.data() + 2 * static_cast<size_t>(n);
  if (TemplateBuffer.size() < 4 * static_cast<size_t>(n)) {
    // The cache is marked empty before resizing, so a failed allocation returns null and leaves no
    // stale length.
    TemplateLength = 0;
    try {
      TemplateBuffer.resize(4 * static_cast<size_t>(n));
    } catch (...) {
      return nullptr;
    }
  }
  float* work = TemplateBuffer.data();
  MakeChirp_ChirpReal(n, work);
  float* chirp = work + 2 * static_cast<size_t>(n);
  // The chirp begins with its highest frequencies; averaging neighbours
  // over the first samples softens the step from the holding level.
  int32_t k = static_cast<int32_t>(2.0 * std::sqrt(double(n)));
  if (k > n - 2) k = n - 2;
  for (int32_t i = 0; i <= k; ++i) chirp[i] = 0.5f * (chirp[i] + chirp[i + 1]);
  TemplateLength = n;
  return chirp;
}

void ReleaseTemplate() {
  // Swapping with an empty vector frees the memory, which clear alone would not do.
  std::vector<float>().swap(TemplateBuffer);
  TemplateLength = 0;
}

}  // namespace chirp

using namespace chirp;

void SetDefaults_Chirp(ChirpSettings& s) {
  // All fields start at zero before the non-zero defaults are set.
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.ID, "Chirp_v1", 8);
  s.RefElementResistor = 10000.0;
  s.YRangeAdmitY = 1.0;
  s.YRangePhase = 180.0;
  s.YRangeRealY = s.YRangeImagY = s.YRangeRealZ = s.YRangeImagZ = s.YRangeImpZ = 1.0;
  s.LogCompFactor = 1.4;
}

// ---- names and predicates -------------------------------------------------------------
namespace {

struct KindText {
  const char* name;
  const char* label;
  const char* unit;
};
// "°" and "Ω" in the program's character set.
const KindText kKinds[8] = {{"Chirp_Avg", "Avg", "A"},
                            {"Chirp_Phase", "Phase", "\xA1"},
                            {"Chirp_Admit(Y)", "Admit(Y)", "S"},
                            {"Chirp_Real(Y)", "Real(Y)", "S"},
                            {"Chirp_Imag(Y)", "Imag(Y)", "S"},
                            {"Chirp_Real(Z)", "Real(Z)", "\xBD"},
                            {"Chirp_Imag(Z)", "-Imag(Z)", "\xBD"},
                            {"Chirp_Imp|Z|", "Imp|Z|", "\xBD"}};

// A kind in range indexes kKinds by its offset from Avg_Chirp; names, labels and units outside the
// range get "-" or "".
bool ValidKind(int32_t kind) { return kind >= Avg_Chirp && kind <= ImpZ_Chirp; }

}  // namespace

void GetName_Chirp(int32_t kind, StrOut text) {
  Assign_Strings(text, StrIn::C(ValidKind(kind) ? kKinds[kind - Avg_Chirp].name : "-"));
}
const char* GetLabel_Chirp(int32_t kind) { return ValidKind(kind) ? kKinds[kind - Avg_Chirp].label : ""; }
const char* GetUnit_Chirp(int32_t kind) { return ValidKind(kind) ? kKinds[kind - Avg_Chirp].unit : ""; }

// A chirp channel is an AD channel with mode 4 whose AdcChannel holds a valid chirp kind.
bool IsChirpChannel_Chirp(const StimChannel* c) { return c && c->AdcMode == 4 && ValidKind(c->AdcChannel); }
bool IsChirpTrace_Chirp(const TraceRecord* t) {
  return t && (t->DataKind & VirtualBit_Pulsed) != 0 && ValidKind(t->SourceChannel);
}
bool IsChirpAverage_Chirp(const TraceRecord* t) { return IsChirpTrace_Chirp(t) && t->SourceChannel == Avg_Chirp; }
// Every kind except 1 counts as linear, kind 2 included; the template code uses the same rule.
bool IsLinear_Chirp(const StimChannel* c) { return c && c->ChirpKind != 1; }
bool IsQuadratic_Chirp(const StimChannel* c) { return c && c->ChirpKind == 2; }

double GetAmplitude_Chirp(StimChannel* c) {
  if (!c) return 0.0;
  double value = c->ChirpAmplitude;
  return VoltageParameter_StimDecode(value, c->ChirpAmplSource, 0);
}

void CheckChirpMode_Chirp(StimChannel* c) {
  // Unknown kinds of 3 and above fall back to 0.
  if (c && c->ChirpKind >= 3) c->ChirpKind = 0;
}

// Doubles b until it reaches a: a 300 with b 128 gives 512. A b of 0 or less, or a non-finite b,
// is returned unchanged.
double GetMultipleOf2_Chirp(double a, double b) {
  if (!(b > 0.0) || !std::isfinite(b)) return b;
  // 2^1100 exceeds every finite real: the loop ends for any a.
  for (int32_t i = 0; b < a && i < 1100; ++i) b *= 2.0;
  return b;
}

// ---- checks ------------------------------------------------------------------------------
namespace {

// The chirp segments of a spectroscopy channel; segmentPoints the common
// points, count the chirp segments.
bool CheckSegments(Stimulation* sequence, StimChannel* channel, bool fix, int32_t& segmentPoints, int32_t& count) {
  const double dt = sequence->SampleInterval;
  // Durations are read from and written to the channel that supplies the timing, if there is one.
  StimChannel* timing = GetChannelTimeSource_StimDecode(channel);
  if (!timing) timing = channel;
  count = 0;
  segmentPoints = 0;
  double first = 0.0;
  for (int32_t i = 1; i <= Entries_Tree(channel); ++i) {
    StimSegment* s = SegmentAt(channel, i);
    StimSegment* timed = SegmentAt(timing, i);
    // Only segments of class 5 count as chirp segments.
    if (!s || s->SegmentClass != 5) continue;
    if (!timed) timed = s;
    const double points = std::round(timed->Duration / dt);
    // The negated test also catches a NaN point count.
    if (!(points <= kMaxSegmentPoints_Chirp)) {
      if (!fix) return Refuse("Chirp: a spectroscopy chirp segment may have at most 1048576 samples.");
      timed->Duration = kMaxSegmentPoints_Chirp * dt;
    } else if (GetMultipleOf2_Chirp(points, 128.0) > points) {
      if (!fix) return Refuse("Chirp: samples per segment must be a multiple of 2 for quadratic chirps.");
      timed->Duration = GetMultipleOf2_Chirp(points, 128.0) * dt;
    }
    // The first chirp segment sets the common duration that the later ones must match.
    if (count == 0) {
      first = timed->Duration;
      if (channel->PreChirp) {
        StimSegment* before = SegmentAt(channel, i - 1);
        if (!before || before->SegmentClass != 0) {
          if (!fix) return Refuse("Chirp: \"Pre-Chirp\" requires a preceding constant segment.");
          channel->PreChirp = false;
        }
      }
    } else if (timed->Duration != first) {
      if (!fix) return Refuse("Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps.");
      timed->Duration = first;
    }
    ++count;
  }
  segmentPoints = Round32(first / dt);
  // ChirpSkip must lie in 0 to count-1; with no chirp segments this always fails, and fixing gives
  // 0, leaving the caller to refuse the empty channel.
  if (!(channel->ChirpSkip >= 0 && channel->ChirpSkip < count)) {
    if (!fix) return Refuse("Chirp: chirps to skip > number of chirps.");
    channel->ChirpSkip = count >= 2 ? 1 : 0;
  }
  return true;
}

}  // namespace

bool CheckChannel_Chirp(Stimulation* sequence, StimChannel* channel, bool fix) {
  if (!sequence || !channel) return false;
  const double dt = sequence->SampleInterval;
  // When fixing, a bad interval returns false without an alert.
  if (!(dt > 0.0) || !std::isfinite(dt)) return fix ? false : Refuse("Chirp: the sample interval must be above 0.");
  // Spectroscopy needs both the flag and the quadratic kind.
  const bool spectroscopy = (channel->StimFlags & kUseForSpectroscopy_Chirp) != 0 && channel->ChirpKind == 2;
  double fs = 0.0, fe = 0.0, fmax = 0.0;
  if (spectroscopy) {
    if (!(channel->ChirpMinPoints >= 2.0)) channel->ChirpMinPoints = 2.0;
    if (!(channel->ChirpMinPoints <= kMaxSegmentPoints_Chirp)) channel->ChirpMinPoints = kMaxSegmentPoints_Chirp;
    int32_t points = 0, count = 0;
    if (!CheckSegments(sequence, channel, fix, points, count)) return false;
    // Refused even when fixing, as no frequencies can be derived without a segment.
    if (count == 0) return Refuse("Chirp: at least one chirp segment is needed.");
    const double m = std::round(channel->ChirpMinPoints);
    // Example: 10 minimum points become 16.
    const double power = GetMultipleOf2_Chirp(m, 2.0);
    if (power > m) {
      if (!fix) return Refuse("Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps.");
      channel->ChirpMinPoints = power;
    }
    // Example: dt 10 µs, 1024 points and 16 minimum points give a start of 97.66 Hz and an end of
    // 6250 Hz.
    fs = 1.0 / (dt * points);
    fe = 1.0 / (channel->ChirpMinPoints * dt);
    fmax = fe;
  } else {
    // Outside spectroscopy the limit is half the sample rate, e.g. 5000 Hz at dt 100 µs; an unset
    // end frequency takes that limit.
    fmax = 1.0 / (2.0 * dt);
    fs = channel->ChirpStartFreq;
    fe = channel->ChirpEndFreq;
    if (!(fs >= 0.0)) fs = 0.0;
    if (!(fe > 0.0)) fe = fmax;
  }
  // Kind 1 is exponential, and its template takes the log of the frequency ratio, so neither
  // frequency may be zero.
  if (channel->ChirpKind == 1 && (fs <= 0.0 || fe <= 0.0)) {
    if (!fix) return Refuse("Chirp: start and end frequencies cannot be zero.");
    if (fs <= 0.0) fs = fmax;
    if (fe <= 0.0) fe = 0.01 * fs;
  }
  if (fs > fmax) {
    if (!fix) return Refuse("Chirp: start frequency must be >= min_cycle_points * sampling_frequency.");
    fs = fmax;
  }
  if (fe > fmax) {
    if (!fix) return Refuse("Chirp: end frequency must be >= min_cycle_points * sampling_frequency.");
    fe = fmax;
  }
  if (fs == fe) {
    if (!fix) return Refuse("Chirp: frequency range is zero.");
    fe = fs > 0.0 ? 0.01 * fs : 0.01 * fmax;
  }
  // Without fix, a non-spectroscopy channel keeps the frequencies it has.
  if (spectroscopy || fix) {
    channel->ChirpStartFreq = fs;
    channel->ChirpEndFreq = fe;
  }
  if (!spectroscopy) {
    const double high = fs > fe ? fs : fe;
    // Derived from the higher frequency: 5000 Hz at dt 100 µs gives 2 points per cycle.
    if (high > 0.0) channel->ChirpMinPoints = 1.0 / (high * dt);
  }
  return true;
}

bool ValidChirpChannel_Chirp(Stimulation* sequence, StimChannel* channel, StrOut message) {
  // Follows two links: the channel's link, then that link's own link as the DA channel; a missing
  // DA channel passes.
  StimChannel* link = channel ? ChannelAt(sequence, channel->LinkChannel) : nullptr;
  if (!link) {
    Assign_Strings(message, "Chirp: there is no LINK channel.");
    return false;
  }
  if (link->CompFactor != 1) {
    Assign_Strings(message, "Chirp: LINK channel must have a CompressionFactor = 1.");
    return false;
  }
  StimChannel* da = ChannelAt(sequence, link->LinkChannel);
  if (da && IsQuadratic_Chirp(da) && (da->StimFlags & kUseForSpectroscopy_Chirp) == 0) {
    Assign_Strings(message, "\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel.");
    return false;
  }
  return true;
}

void GetStimDefaults_Chirp(Stimulation* sequence, StimChannel* channel) {
  if (!IsChirpChannel_Chirp(channel)) return;
  const int32_t kind = channel->AdcChannel;
  channel->CompSkip = 0;
  channel->CompOffset = 0;
  channel->CompMode = 1;
  channel->LeakStore = 0;
  // The average is compressed by 1, the others by 2, or by the rounded minimum points per cycle of
  // a quadratic source, e.g. 16.
  int32_t factor = kind == Avg_Chirp ? 1 : 2;
  if (kind != Avg_Chirp) {
    StimChannel* source = GetChannelDASource_StimDecode(channel, sequence);
    if (IsQuadratic_Chirp(source)) {
      const int32_t m = Round32(source->ChirpMinPoints);
      if (m >= 1) factor = m;
    }
  }
  channel->CompFactor = factor;
  Assign_Strings(channel->AdcUnit, StrIn::C(GetUnit_Chirp(kind)));
}

void FillTraceFields_Chirp(SweepRecord*, TraceRecord* trace, Stimulation* sequence) {
  if (!trace) return;
  const int32_t kind = trace->SourceChannel;
  if (!ValidKind(kind)) return;
  Assign_Strings(trace->TraceLabel, StrIn::C(GetLabel_Chirp(kind)));
  Assign_Strings(trace->YUnit, StrIn::C(GetUnit_Chirp(kind)));
  // Filled after the sweep, not chunk by chunk.
  trace->LoaderByte2 = 1;
  if (kind == Avg_Chirp) return;
  StimChannel* self = ChannelAt(sequence, trace->ADChannel);
  StimChannel* source = self ? GetChannelDASource_StimDecode(self, sequence) : nullptr;
  // Frequency traces start at the source's start frequency and step by it; both are 0 without a
  // source.
  const double f = source ? source->ChirpStartFreq : 0.0;
  trace->XStart = f;
  trace->XInterval = f;
  Assign_Strings(trace->XUnit, "Hz");
  trace->TimeOffset = 0.0;
}

// ---- templates ------------------------------------------------------------------------------
bool MakeChirpTemplate_Chirp(Stimulation* sequence, StimChannel* channel, StimSegment* segment, int32_t sweep,
                             double duration, int32_t points, float* output, int32_t& pre) {
  // On input pre is how many samples may be written before output; on return it is how many were
  // written, at output[-1] down to output[-pre].
  const int32_t room = pre;
  pre = 0;
  if (!output || points <= 0) return true;
  if (!sequence || !channel) {
    std::memset(output, 0, sizeof(float) * static_cast<size_t>(points));
    return false;
  }
  const double dt = sequence->SampleInterval;
  if (channel->ChirpKind == 2) {
    const float* chirp = SpectroscopyChirp(points);
    if (!chirp) {
      AlertLine("Chirp: creating FFT template failed.");
      std::memset(output, 0, sizeof(float) * static_cast<size_t>(points));
      return false;
    }
    std::memcpy(output, chirp, sizeof(float) * static_cast<size_t>(points));
    if (!channel->PreChirp || room <= 0) return true;
    int32_t index = 0;
    // Finds the segment's index; when the segment is not found the index is 0, the lookup of -1
    // fails and no pre-chirp is written.
    for (int32_t i = 1; i <= Entries_Tree(channel); ++i)
      if (SegmentAt(channel, i) == segment) index = i;
    StimSegment* before = SegmentAt(channel, index - 1);
    if (!before || before->SegmentClass != 0 || !(dt > 0.0)) return true;
    const double length = SegmentDuration_StimDecode(sweep, sequence, channel, before);
    // The pre-chirp is limited by the whole samples of the preceding segment, by points-1 and by
    // the room given.
    double limit = std::trunc(length / dt);
    if (!(limit >= 0.0)) limit = 0.0;
    if (limit > points - 1) limit = points - 1;
    if (limit > room) limit = room;
    const int32_t n = points;
    // Walks back from the template's end, averaging neighbours: j 1 uses samples n-2 and n-1. It
    // stops after the first value below 0.003, which is still written.
    for (int32_t j = 1; j <= static_cast<int32_t>(limit); ++j) {
      const float v = 0.5f * (chirp[n - j - 1] + chirp[n - j]);
      output[-j] = v;
      pre = j;
      if (v < 0.003f) break;
    }
    return true;
  }
  double f0 = channel->ChirpStartFreq, f1 = channel->ChirpEndFreq;
  const bool falling = f0 > f1;
  // A falling sweep is computed as a rising one read backwards, with t starting at T and stepping
  // by -dt.
  if (falling) std::swap(f0, f1);
  const double T = duration;
  const bool linear = channel->ChirpKind != 1;
  // Linear: k is in Hz per second, so 10 to 110 Hz over 1 s gives k 100 and sin(2π(10+50t)t).
  // Exponential: k is (f1/f0)^(1/T), so 10 to 1000 Hz over 2 s gives k 10.
  const double k = linear ? (f1 - f0) / T : std::exp(std::log(f1 / f0) / T);
  const double logK = std::log(k);
  double t = falling ? T : 0.0;
  const double step = falling ? -dt : dt;
  for (int32_t i = 0; i < points; ++i, t += step) {
    const double v = linear ? std::sin(2.0 * M_PI * (f0 + 0.5 * k * t) * t)
                            : std::sin(2.0 * M_PI * f0 / logK * (std::pow(k, t) - 1.0));
    // Non-finite samples, e.g. from a zero start frequency in the exponential form, are written as
    // 0.
    output[i] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
  }
  return true;
}

// ---- settings ----------------------------------------------------------------------------
bool ProcessSettings_Chirp(bool writing) {
  ChirpSettings& s = ChirpSettings_Chirp;
  if (writing) {
    // Apart from resetting the ID on writing, the same keyed calls run in both directions; the
    // result is true only when ErrorNumber_TextFile is 0.
    std::memset(s.ID, 0, sizeof s.ID);
    std::memcpy(s.ID, "Chirp_v1", 8);
  }
  ProcessString_TextFile("Chirp_ID", StrOut(s.ID));
  ProcessInt32_TextFile("Chirp_CorrectionMode", s.CorrectionMode);
  ProcessByte_TextFile("Chirp_InputSource", s.InputSource);
  ProcessLongReal_TextFile("Chirp_YRangeAdmitY", s.YRangeAdmitY);
  ProcessLongReal_TextFile("Chirp_YRangePhase", s.YRangePhase);
  ProcessLongReal_TextFile("Chirp_YRangeRealY", s.YRangeRealY);
  ProcessLongReal_TextFile("Chirp_YRangeImagY", s.YRangeImagY);
  ProcessLongReal_TextFile("Chirp_YRangeRealZ", s.YRangeRealZ);
  ProcessLongReal_TextFile("Chirp_YRangeImagZ", s.YRangeImagZ);
  ProcessLongReal_TextFile("Chirp_YRangeImpZ", s.YRangeImpZ);
  ProcessBool_TextFile("Chirp_CreateAvg", s.CreateAvg);
  ProcessBool_TextFile("Chirp_CreateAdmitY", s.CreateAdmitY);
  ProcessBool_TextFile("Chirp_CreatePhase", s.CreatePhase);
  ProcessBool_TextFile("Chirp_CreateRealY", s.CreateRealY);
  ProcessBool_TextFile("Chirp_CreateImagY", s.CreateImagY);
  ProcessBool_TextFile("Chirp_CreateRealZ", s.CreateRealZ);
  ProcessBool_TextFile("Chirp_CreateImagZ", s.CreateImagZ);
  ProcessBool_TextFile("Chirp_CreateImpZ", s.CreateImpZ);
  ProcessLongReal_TextFile("Chirp_RefElementResistor", s.RefElementResistor);
  ProcessBool_TextFile("Chirp_RefElementCorrection", s.RefElementCorrection);
  ProcessBool_TextFile("Chirp_RefElementUseRes", s.RefElementUseRes);
  ProcessBool_TextFile("Chirp_LogCompression", s.LogCompression);
  ProcessLongReal_TextFile("Chirp_LogCompFactor", s.LogCompFactor);
  ProcessInt32_TextFile("Chirp_ParentTrace", s.ParentTrace);
  return ErrorNumber_TextFile == 0;
}

// ---- module ---------------------------------------------------------------------------------
void InitModules_Chirp() {
  // Cached buffers are freed before the defaults are set, and hooks are installed last.
  ReleaseTemplate();
  ReleaseAnalysis_Chirp();
  SetDefaults_Chirp(ChirpSettings_Chirp);
  InitModule_ChirpPgf();
  InstallHooks_Chirp();
}

// The dialog is initialized only when the window's initialize succeeds.
bool Initialize_Chirp() { return Window_Chirp.initialize() && InitDialog_ChirpPgf(); }

void Configure_Chirp() { Window_Chirp.configure(); }

void Hide_Chirp() { Window_Chirp.hide(); }

void Shutdown_Chirp() {
  ReleaseTemplate();
  ReleaseAnalysis_Chirp();
  Shutdown_ChirpPgf();
  Window_Chirp.shutdown();
}

void ShutdownModule_Chirp() {
  // Hooks are removed only after the shutdown has freed the buffers and closed the window.
  Shutdown_Chirp();
  RemoveHooks_Chirp();
}
