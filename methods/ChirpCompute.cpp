// The spectra of a sweep: the response of each parent trace averaged over
// its chirp segments, transformed into gain and phase per frequency bin,
// divided by a reference when one is configured, turned into admittance
// and impedance, and copied into the sweep's result traces (online) or
// stored as result traces in the data file (offline).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/DialogUt.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataTempFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "methods/Chirp.h"
#include "methods/ChirpPrivate.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

using namespace chirp;

// The twelve arrays of d values.
enum Array : int32_t {
  // Each name selects one slice of d floats in Analysis. RefRealY is used both as the reference's
  // averaged samples and as its real-part buffer.
  Average = 0,
  RealY,
  ImagY,
  Gain,
  Phase,
  RealZ,
  ImagZ,
  ImpZ,
  RefRealY,
  RefImagY,
  RefGain,
  RefPhase,
  kArrays
};

// A single buffer holding kArrays slices of AnalysisLength floats each, shared by all the
// computations of this file; A() gives the start of a slice.
std::vector<float> Analysis;
int32_t AnalysisLength = 0;

// Slice a starts at a × AnalysisLength; with d = 1024 the Phase slice (4) starts at float 4096.
float* A(Array a) { return Analysis.data() + static_cast<size_t>(a) * AnalysisLength; }

// When d fits in the existing buffer, only the stride changes: the slices are re-packed at d
// floats inside the old allocation and their old contents are not cleared. Otherwise the buffer is
// replaced by 12 × d zeros. On allocation failure the length drops to 0 and FALSE is returned.
bool PrepareAnalysis(int32_t d) {
  if (d <= AnalysisLength && !Analysis.empty()) {
    AnalysisLength = d;
    return true;
  }
  try {
    Analysis.assign(static_cast<size_t>(kArrays) * d, 0.0f);
  } catch (...) {
    AnalysisLength = 0;
    return false;
  }
  AnalysisLength = d;
  return true;
}

// True for 4, 8, 16 and so on; 0, 1 and 2 are rejected. For example 6 & 5 = 4, so 6 fails.
bool PowerOfTwo(int32_t n) { return n >= 4 && (n & (n - 1)) == 0; }

// One parent trace with its DA and AD channels, passed through the computation. d, N and l start
// at 0 and are filled in by ComputeResults.
struct Parent {
  SeriesRecord* series;
  SweepRecord* sweep;
  TraceRecord* trace;
  Stimulation* sequence;
  StimChannel* da;
  StimChannel* ad;
  int32_t key;   // position of the AD channel in the sequence
  int32_t d;     // points of a chirp segment
  int32_t N;     // chirps averaged
  int32_t l;     // spectrum points
  bool offline;
};

// The sweep's count, or 1 when there is no sweep or the count is not positive, so segment decoding
// always gets a valid sweep number.
int32_t SweepNumber(const SweepRecord* sweep) { return sweep && sweep->SweepCount > 0 ? sweep->SweepCount : 1; }

// The largest point count of the DA channel's chirp segments.
int32_t ChirpPoints(const Parent& p) {
  int32_t d = 0;
  const double dt = p.sequence->SampleInterval;
  for (int32_t k = 1; k <= Entries_Tree(p.da); ++k) {
    StimSegment* s = SegmentAt(p.da, k);
    // Only class 5 (chirp) segments count; the points before the segment are decoded but not used.
    if (!s || s->SegmentClass != 5) continue;
    int32_t before = 0, in = 0;
    SegmentPoints_StimDecode(SweepNumber(p.sweep), p.sequence, p.da, dt, k, before, in);
    if (in > d) d = in;
  }
  return d;
}

// The trace's samples added over the chirp segments after the skipped
// ones into average (d values); the number of segments added.
int32_t AverageChirps(const Parent& p, const TraceRecord* trace, float* average) {
  const int32_t d = p.d;
  std::fill(average, average + d, 0.0f);
  if (!trace || !trace->TraceData) return 0;
  int32_t n = 0;
  const double interval = trace->XInterval > 0.0 ? trace->XInterval : p.sequence->SampleInterval;
  for (int32_t k = 1; k <= Entries_Tree(p.da); ++k) {
    // k counts every segment entry of the channel, not only chirp segments, so ChirpSkip skips by
    // position.
    if (k <= p.da->ChirpSkip) continue;
    StimSegment* s = SegmentAt(p.da, k);
    if (!s || s->SegmentClass != 5) continue;
    int32_t start = 0, points = 0;
    // The trace's own X interval is used, so start and points are in the trace's samples.
    SegmentPoints_StimDecode(SweepNumber(p.sweep), p.sequence, p.da, interval, k, start, points);
    if (start < 0 || points <= 0) continue;
    // Never past the segment's average nor past the loaded samples.
    int32_t count = std::min(points, d);
    // When the segment starts past the loaded samples, this goes negative and the segment is
    // skipped at the next line.
    count = std::min(count, trace->LoadedPoints - start);
    if (count <= 0) continue;
    const float* from = trace->TraceData + start;
    for (int32_t i = 0; i < count; ++i) average[i] += from[i];
    ++n;
  }
  // The offset is non-zero only online with SubtractZero set; it then removes the trace's zero
  // level.
  const double offset = (p.offline || !Settings_Setup.SubtractZero) ? 0.0 : -trace->ZeroData;
  // Example: three segments give sum / 3 − ZeroData per point. The points of d beyond a shorter
  // segment stay 0 apart from the offset.
  if (n > 1) {
    const double f = 1.0 / n;
    for (int32_t i = 0; i < d; ++i) average[i] = static_cast<float>(average[i] * f + offset);
  } else if (n == 1 && offset != 0.0) {
    for (int32_t i = 0; i < d; ++i) average[i] = static_cast<float>(average[i] + offset);
  }
  return n;
}

// The AD latency shift of the average into output.
void LatencyShift(const float* input, float* output, int32_t d, double dt) {
  // A latency of 1 is a plain copy. A latency ≤ 0 shifts right: latency −2 puts 3 zeros in front.
  // A latency above 1 shifts left: latency 4 drops the first 3 samples and zeroes the last 3. Both
  // shifts are clamped to d.
  const int32_t latency = GetAdcLatency_ADMeasure(dt);
  if (latency == 1) {
    std::memmove(output, input, sizeof(float) * d);
  } else if (latency <= 0) {
    const int64_t zeros = std::min<int64_t>(int64_t(1) - latency, d);
    // Backwards: input and output may be the same array.
    for (int64_t i = d - 1; i >= zeros; --i) output[i] = input[i - zeros];
    std::fill(output, output + zeros, 0.0f);
  } else {
    const int32_t shift = std::min(latency - 1, d);
    std::memmove(output, input + shift, sizeof(float) * (d - shift));
    std::fill(output + (d - shift), output + d, 0.0f);
  }
}

// Clears gain and phase, then hands the d samples in re to TransformResponseExt_ChirpReal. The
// call also passes the channel's chirp amplitude, both hardware channels and the sample interval,
// and writes the im, gain and phase arrays.
void Transform(const Parent& p, float* re, float* im, float* gain, float* phase) {
  std::fill(gain, gain + p.d, 0.0f);
  std::fill(phase, phase + p.d, 0.0f);
  TransformResponseExt_ChirpReal(p.d, GetAmplitude_Chirp(p.da), -180.0, p.da->DacChannel, p.ad->AdcChannel,
                                 p.sequence->SampleInterval, re, im, gain, phase, 2);
}

// Modes above 32 name a trace buffer (shown one-based); smaller modes name a display slot. The
// function always returns FALSE, so callers can return its result directly.
bool CorrectionFailed(int32_t mode, const char* reason) {
  char line[128];
  if (mode > 32)
    std::snprintf(line, sizeof line, "Chirp: correction trace buffer %d%s", Target_TraceBuffer(mode) + 1, reason);
  else
    std::snprintf(line, sizeof line, "Chirp: correction trace %d%s", mode, reason);
  AlertLine(line);
  return false;
}

// The reference transformed into the reference arrays.
bool Reference(const Parent& p) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  const int32_t mode = s.CorrectionMode;
  TraceRecord* ref = nullptr;
  // CorrectionMode selects a display slot or trace buffer of the same sweep; no such trace fails
  // the whole computation.
  if (!TraceCountToTrace_Display(p.sweep, mode, ref) || !ref) return CorrectionFailed(mode, " not found.");
  float* average = A(RefRealY);
  // With InputSource 1 the reference must already be a chirp average. It is copied instead of
  // averaged; points it lacks stay 0.
  if (s.InputSource == 1) {
    if (!IsChirpAverage_Chirp(ref)) return CorrectionFailed(mode, " is not a chirp average.");
    std::fill(average, average + p.d, 0.0f);
    const int32_t count = ref->TraceData ? std::min(p.d, ref->LoadedPoints) : 0;
    if (count > 0) std::memcpy(average, ref->TraceData, sizeof(float) * count);
  } else if (AverageChirps(p, ref, average) == 0) {
    return CorrectionFailed(mode, " has no chirp segment.");
  }
  // The reference gets the same latency shift and transform as the parent, so the later ratio
  // compares like with like.
  LatencyShift(average, average, p.d, p.sequence->SampleInterval);
  Transform(p, average, A(RefImagY), A(RefGain), A(RefPhase));
  return true;
}

// The seven spectra of K points from the gain and phase; scale h.
void Derive(const Parent& p, int32_t K, double h) {
  float *gain = A(Gain), *phase = A(Phase), *ry = A(RealY), *iy = A(ImagY), *rz = A(RealZ), *iz = A(ImagZ),
        *z = A(ImpZ);
  // AmplMode 2 treats a × h as |Z| and splits it by the phase's tangent. Example: a × h = 100 and
  // phi = 45° give R = X = 70.7 and a gain of 0.01. Otherwise a × h is |Y|: a × h = 0.01 and phi =
  // 0 give G = 0.01, B = 0, RealZ = 100 and ImpZ = 100.
  const bool impedance = p.da->AmplMode == 2;
  for (int32_t i = 0; i < K; ++i) {
    const double a = gain[i + 1], phi = phase[i + 1];
    const double t = std::tan(phi * M_PI / 180.0);
    if (impedance) {
      const double R = a * h / std::sqrt(t * t + 1.0), X = t * R, m = R * R + X * X;
      gain[i] = static_cast<float>(1.0 / std::sqrt(m));
      phase[i] = static_cast<float>(phi);
      rz[i] = static_cast<float>(R);
      iz[i] = static_cast<float>(X);
      ry[i] = static_cast<float>(R / m);
      iy[i] = static_cast<float>(-X / m);
      z[i] = static_cast<float>(a * h);
    } else {
      const double G = a * h / std::sqrt(1.0 + t * t), B = t * G, m = G * G + B * B;
      gain[i] = static_cast<float>(a * h);
      phase[i] = static_cast<float>(phi);
      ry[i] = static_cast<float>(G);
      iy[i] = static_cast<float>(B);
      rz[i] = static_cast<float>(G / m);
      iz[i] = static_cast<float>(B / m);
      z[i] = static_cast<float>(1.0 / std::sqrt(m));
    }
  }
}

// AdmitY reads the Gain slice, which Derive has overwritten with the admittance magnitude. Kinds
// outside 21..28 give null.
const float* ResultArray(int32_t kind) {
  switch (kind) {
    case Avg_Chirp: return A(Average);
    case Phase_Chirp: return A(Phase);
    case AdmitY_Chirp: return A(Gain);
    case RealY_Chirp: return A(RealY);
    case ImagY_Chirp: return A(ImagY);
    case RealZ_Chirp: return A(RealZ);
    case ImagZ_Chirp: return A(ImagZ);
    case ImpZ_Chirp: return A(ImpZ);
    default: return nullptr;
  }
}

// The average (21) keeps the range it already has. Every kind then gets its min/max recomputed
// from TraceData, so this must run while TraceData still points at the result.
void SetYRange(TraceRecord* t) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  switch (t->SourceChannel) {
    case Phase_Chirp: t->YRange = s.YRangePhase; break;
    case AdmitY_Chirp: t->YRange = s.YRangeAdmitY; break;
    case RealY_Chirp: t->YRange = s.YRangeRealY; break;
    case ImagY_Chirp: t->YRange = s.YRangeImagY; break;
    case RealZ_Chirp: t->YRange = s.YRangeRealZ; break;
    case ImagZ_Chirp: t->YRange = s.YRangeImagZ; break;
    case ImpZ_Chirp: t->YRange = s.YRangeImpZ; break;
    default: break;
  }
  t->YMinMaxValid = false;
  t->LoaderByte1 = 0;
  GetTraceYrange_DataFile(t, t->TraceData, t->LoadedPoints);
}

void FillFromParent(const Parent& p, TraceRecord* t, int32_t kind, int32_t points) {
  const TraceRecord* parent = p.trace;
  // The kind is the result's source; the input channel it was computed
  // from is its channel and its DA channel.
  t->SourceKind = 4;
  t->SourceChannel = static_cast<int16_t>(kind);
  t->ADChannel = p.key;
  t->ADChannel2 = p.key;
  t->LinkDAChannel = p.key;
  t->AmplIndex = parent->AmplIndex;
  t->RecordingMode = parent->RecordingMode;
  t->DataFormat = 2;
  t->AverageCount = kind == Avg_Chirp ? parent->AverageCount * p.N : 1;
  t->DataKind |= VirtualBit_Pulsed;
  // Copies the whole run of fields from Holding up to TraceSpareReal1 in one block, which depends
  // on the field order of TraceRecord.
  std::memcpy(&t->Holding, &parent->Holding, offsetof(TraceRecord, TraceSpareReal1) - offsetof(TraceRecord, Holding));
  Assign_Strings(t->TraceLabel, StrIn::C(GetLabel_Chirp(kind)));
  // The average is time data, so it takes the parent's time axis and Y scaling.
  if (kind == Avg_Chirp) {
    t->XStart = parent->XStart;
    t->XInterval = parent->XInterval;
    t->TimeOffset = parent->TimeOffset;
    t->DataFactor = 1.0;
    t->IntegerDataOffset = 0.0;
    Assign_Strings(t->YUnit, StrIn(parent->YUnit));
    Assign_Strings(t->XUnit, StrIn(parent->XUnit));
    t->ZeroData = parent->ZeroData;
    t->YRange = parent->YRange;
    t->YOffset = parent->YOffset;
    t->YMin = parent->YMin;
    t->YMax = parent->YMax;
    t->YMinMaxValid = parent->YMinMaxValid;
    return;
  }
  Assign_Strings(t->YUnit, StrIn::C(GetUnit_Chirp(kind)));
  const double fs = p.da->ChirpStartFreq, fe = p.da->ChirpEndFreq;
  // Example of the log axis: fs = 10, fe = 1000 and 21 points give XStart 1 and XInterval 0.1.
  if (ChirpSettings_Chirp.LogCompression && fs > 0.0 && fe > 0.0) {
    t->XStart = std::log10(fs);
    t->XInterval = points > 1 ? (std::log10(fe) - std::log10(fs)) / (points - 1) : 0.0;
    Assign_Strings(t->XUnit, "log(Hz)");
  } else {
    // On the linear axis both the start and the step are the start frequency, so bin n lies at n ×
    // fs.
    t->XStart = fs;
    t->XInterval = fs;
    Assign_Strings(t->XUnit, "Hz");
  }
  t->TimeOffset = 0.0;
  t->ZeroData = 0.0;
  t->DataFactor = 1.0;
  t->IntegerDataOffset = 0.0;
}

// Results go only into chirp traces already in the sweep that link to this AD channel and have
// data. A trace shorter than the result is filled only up to its LoadedPoints. The function always
// returns TRUE.
bool CopyOnline(const Parent& p) {
  for (int32_t i = 1; i <= Entries_Tree(p.sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(p.sweep, i));
    if (!IsChirpTrace_Chirp(t) || t->LinkDAChannel != p.key || !t->TraceData) continue;
    const int32_t kind = t->SourceChannel;
    const int32_t wanted = kind == Avg_Chirp ? p.d : p.l;
    // The trace holds the samples of its channel; nothing goes past them.
    const int32_t count = std::max(0, std::min(wanted, t->LoadedPoints));
    FillFromParent(p, t, kind, count);
    std::memcpy(t->TraceData, ResultArray(kind), sizeof(float) * count);
    t->LoadedPoints = count;
    t->DataPoints = count;
    SetYRange(t);
  }
  return true;
}

bool StoreResult(const Parent& p, TraceRecord* trace, int32_t kind) {
  const int32_t points = kind == Avg_Chirp ? p.d : p.l;
  bool temporary = false;
  if (!UseIt_DataTempFile(temporary)) return false;
  const bool isNew = trace == nullptr;
  int32_t mode = 1;
  // Mode 0 is chosen for a new trace, for a trace not in the temp file while the temp file is
  // used, or for a trace too short for the result; otherwise mode 1 is passed to
  // StoreTrace_DataFile.
  if ((temporary && (!trace || !trace->InTempFile)) || isNew || trace->DataPoints < points) mode = 0;
  // The trace's own data is freed before it borrows an analysis slice below.
  if (trace && trace->TraceData) DeallocateTrace_DataFile(trace);
  if (isNew) {
    if (!AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, p.sweep, trace, Entries_Tree(p.sweep) + 1) || !trace) {
      AlertLine("Chirp: could not create Trace");
      return false;
    }
    Fill_TcKind_DialogUt(p.trace);
  }
  FillFromParent(p, trace, kind, points);
  // A positive TraceKind is appended to the label; for example "Avg" becomes "Avg_2".
  if (trace->TraceKind > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d", trace->TraceKind);
    Concat_Strings(trace->TraceLabel, StrIn::C(suffix));
  }
  // The trace borrows the analysis slice only for the store. Pointer and count are reset right
  // after, so the trace never keeps pointing into Analysis.
  trace->TraceData = const_cast<float*>(ResultArray(kind));
  trace->LoadedPoints = points;
  trace->DataPoints = points;
  trace->LoaderInt1 = 0;
  trace->InTempFile = temporary;
  SetYRange(trace);
  trace->Mark = p.sweep->Mark;
  trace->CurrentFactor = 1.0;
  trace->CurrentOffset = 0.0;
  const bool stored = StoreTrace_DataFile(trace, mode, true, true);
  if (!stored) AlertLine("Chirp: could not store Trace");
  trace->TraceData = nullptr;
  trace->LoadedPoints = 0;
  // Only display slots 1..32 are refreshed.
  if (trace->TraceID >= 1 && trace->TraceID <= 32) FlushTrace_Display(trace->TraceID);
  return stored;
}

// Kinds are stored in this fixed order. A kind is written when a result trace of that kind already
// exists for this AD channel, where it is updated, or when its Create flag is set. The first
// failure stops the rest.
bool StoreOffline(const Parent& p) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  const struct {
    int32_t kind;
    bool create;
  } order[] = {{Avg_Chirp, s.CreateAvg},       {AdmitY_Chirp, s.CreateAdmitY}, {Phase_Chirp, s.CreatePhase},
               {RealY_Chirp, s.CreateRealY},   {ImagY_Chirp, s.CreateImagY},   {RealZ_Chirp, s.CreateRealZ},
               {ImagZ_Chirp, s.CreateImagZ},   {ImpZ_Chirp, s.CreateImpZ}};
  for (const auto& o : order) {
    // With InputSource 1 the parent already is the average, so no new average is stored.
    if (o.kind == Avg_Chirp && s.InputSource == 1) continue;
    TraceRecord* found = nullptr;
    for (int32_t i = 1; i <= Entries_Tree(p.sweep) && !found; ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(p.sweep, i));
      if (IsChirpTrace_Chirp(t) && t->SourceChannel == o.kind && t->LinkDAChannel == p.key) found = t;
    }
    if ((found || o.create) && !StoreResult(p, found, o.kind)) return false;
  }
  return true;
}

bool ComputeResults(Parent& p) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  p.d = ChirpPoints(p);
  // A chirp length that is missing, not a power of two or above kMaxSegmentPoints_Chirp yields
  // nothing; this is not an error.
  if (p.d <= 0 || !PowerOfTwo(p.d) || p.d > kMaxSegmentPoints_Chirp) return true;
  const int32_t m = Round32(p.da->ChirpMinPoints);
  // K = d / ChirpMinPoints − 1, clamped to 0 .. d/2 − 1. For d = 4096, m = 8 gives 511, while m =
  // 1 gives 4095, which is clamped to 2047.
  int32_t K = p.d / (m >= 1 ? m : 1) - 1;
  K = std::max(0, std::min(K, p.d / 2 - 1));
  if (!PrepareAnalysis(p.d)) return false;
  float* average = A(Average);
  if (p.offline && s.InputSource == 1) {
    std::fill(average, average + p.d, 0.0f);
    const int32_t count = p.trace->TraceData ? std::min(p.d, p.trace->LoadedPoints) : 0;
    if (count > 0) std::memcpy(average, p.trace->TraceData, sizeof(float) * count);
    // An existing average counts as its own AverageCount chirps.
    p.N = p.trace->AverageCount;
  } else {
    p.N = AverageChirps(p, p.trace, average);
  }
  // No chirp segment was averaged, so there is nothing to compute; this is not an error.
  if (p.N <= 0) return true;
  const double dt = p.sequence->SampleInterval;
  // The shifted average goes into the RealY slice, which then serves as the real-part buffer of
  // the transform; Average keeps the unshifted samples for the result trace.
  LatencyShift(average, A(RealY), p.d, dt);
  Transform(p, A(RealY), A(ImagY), A(Gain), A(Phase));
  double h = 1.0;
  // With a reference, gain and phase become ratios to it. h is then 1 / resistor (1 when the
  // resistor is 0) or the reference gain of bin 1. Without a reference, only a non-zero resistor
  // sets h.
  if (s.CorrectionMode > 0) {
    if (!Reference(p)) return false;
    TransferFunctionRatioExt_ChirpReal(p.d, A(Gain), A(Phase), A(RefGain), A(RefPhase), -180.0);
    if (s.RefElementCorrection)
      h = s.RefElementUseRes ? (s.RefElementResistor != 0.0 ? 1.0 / s.RefElementResistor : 1.0) : A(RefGain)[1];
  } else if (s.RefElementCorrection && s.RefElementUseRes && s.RefElementResistor != 0.0) {
    h = 1.0 / s.RefElementResistor;
  }
  Derive(p, K, h);
  p.l = K;
  if (s.LogCompression && K > 0) {
    int32_t l = K;
    // All seven spectra use the same K and factor, so each call returns the same count. The
    // time-domain average is not compressed.
    for (Array a : {Gain, Phase, RealY, ImagY, RealZ, ImagZ, ImpZ}) l = LogCompress_Chirp(A(a), K, s.LogCompFactor);
    p.l = l;
  }
  return p.offline ? StoreOffline(p) : CopyOnline(p);
}

}  // namespace

// Swapping with an empty vector frees the memory; the next PrepareAnalysis allocates again.
void ReleaseAnalysis_Chirp() {
  std::vector<float>().swap(Analysis);
  AnalysisLength = 0;
}

int32_t LogCompress_Chirp(float* v, int32_t K, double g) {
  // Up to two points are returned unchanged, and a negative count gives 0. Point 0 always stays
  // where it is.
  if (!v || K <= 2) return K < 0 ? 0 : K;
  int32_t i = 1, j = 1;
  while (j < K - 1) {
    // Output point i averages input points j .. round(g^i), capped at K − 1. Example: K = 10 and g
    // = 2 give 4 points: v0, the mean of v1..v2, of v3..v4 and of v5..v8.
    double up = std::round(std::pow(g, i));
    if (!(up >= j)) up = j;  // NaN or a factor below 1 takes one point
    const int32_t u = up >= K - 1 ? K - 1 : static_cast<int32_t>(up);
    const int32_t hi = std::max(j, u);
    double sum = 0.0;
    for (int32_t q = j; q <= hi; ++q) sum += v[q];
    v[i] = static_cast<float>(sum / (hi - j + 1));
    j = hi + 1;
    ++i;
  }
  return i;
}

bool ComputeTrace_Chirp(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                        bool offline) {
  // Spectroscopy off, missing records, or a sequence without ExtraFlag1 all mean nothing to do and
  // give TRUE.
  if (!On() || !series || !sweep || !trace || !sequence || !sequence->ExtraFlag1) return true;
  if (State_StimBase.MarkedOnly && trace->Mark == 0) return true;
  const ChirpSettings& s = ChirpSettings_Chirp;
  StimChannel* da = GetTraceDASource_StimDecode(trace, sequence);
  StimChannel* ad = GetTraceADSource_StimDecode(trace, sequence);
  // Offline with InputSource 1, only chirp averages are parents. Otherwise chirp results are never
  // parents, so results are not computed from results.
  if (offline && s.InputSource == 1) {
    if (!IsChirpAverage_Chirp(trace)) return true;
  } else if (IsChirpTrace_Chirp(trace)) {
    return true;
  }
  // The DA channel needs DacMode 1, ChanFlag3 and the spectroscopy bit, and the trace needs loaded
  // samples.
  if (!da || !ad || da->DacMode != 1 || !da->ChanFlag3 || (da->StimFlags & kUseForSpectroscopy_Chirp) == 0 ||
      !trace->TraceData || trace->LoadedPoints <= 0)
    return true;
  // Offline, a non-negative ParentTrace restricts the computation to display slot ParentTrace + 1.
  if (offline && s.ParentTrace >= 0 && trace->TraceID != s.ParentTrace + 1) return true;
  // The AD channel's position in the sequence is the key that links the result traces to this
  // parent.
  Parent p{series, sweep, trace, sequence, da, ad, IndexOf(sequence, ad), 0, 0, 0, offline};
  return ComputeResults(p);
}

bool ComputeSweep_Chirp(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool offline) {
  if (!On() || !series || !sweep || !sequence || !sequence->ExtraFlag1) return true;
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  // The sweep's traces are visited in trace-count order, and the first failure ends the sweep.
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (!ComputeTrace_Chirp(series, sweep, trace, sequence, offline)) return false;
  return true;
}
