// Continuous acquisition: reading and processing the chunks of a sweep.
// Each polling pass moves the samples the interface has delivered into the
// AD ring, turns each trace's new samples into values (scaling, the
// compression of stored segments, zero offsets), computes the trace-math
// targets of the chunk, hands every chunk to the data file and lets the
// display draw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "acquisition/TraceMath.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "datafile/StimDecode.h"
#include "datafile/VectorUt.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace continuous_display {
// The display steps after each chunk (ContinuousDisplay.cpp).
void CheckYScaling();
void DrawChunk();
void AdjustLoadedPoints();
}  // namespace continuous_display

namespace {

ContinuousRun& R() { return Run_Continuous; }
AqDescr& D() { return AqDescr_StimRun; }

int32_t Factor(const StimChannel* c) { return c && c->CompFactor > 1 ? c->CompFactor : 1; }
int32_t ReadCount() { return R().ReadCountAdr ? *R().ReadCountAdr : 0; }
int32_t SweepNumber() { return R().SweepNumberAdr ? *R().SweepNumberAdr : 1; }

int64_t Processed(int32_t i, const StimChannel* input) {
  return static_cast<int64_t>(R().PointsDone[i]) * Factor(input) + R().Skipped[i];
}

int32_t TargetOffset(const TraceRecord* t, int32_t i) {
  return R().Linear ? R().PointsDone[i] : t->LoadedPoints;
}

int32_t DisplayLimit(const TraceRecord* t, int32_t i) {
  return R().DisplayPoints[i] + (R().Linear ? t->LoaderInt1 : 0);
}

bool IsVirtual(const TraceRecord* t, const StimChannel* input) {
  return t->SourceKind == 4 || (input && input->AdcMode == 4);
}

bool IsLockInTrace(const TraceRecord* t) { return IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(t); }

// A lock-in result channel's instruction holds only its options: the
// lock-in computes its values.
bool MathTarget(const TraceRecord* t, const StimChannel* input) {
  return IsVirtual(t, input) && input && input->BuildInstruction[0] != 0 && !IsLockInTrace(t);
}

// An imaging trace holds one point per cycle, written as the ROI values of
// the imaging application come in.
bool IsImagingTrace(const TraceRecord* t) {
  return (t->DataKind & VirtualBit_Pulsed) != 0 && t->SourceChannel >= 31 && t->SourceChannel <= 60;
}

bool Finished(const TraceRecord* t, int32_t i) {
  return IsImagingTrace(t) ? R().ImagingDone : R().PointsDone[i] >= t->DataPoints;
}


// The trace's Y range grows over the sweep: the chunk's range joined with
// what the trace had before. The range is taken here rather than through
// the loader's range, whose valid byte is the trace's delayed flag during
// a run.
void YRange(TraceRecord* t, const float* data, int32_t points) {
  const double oldMin = t->YMin, oldMax = t->YMax;
  double min = 0.0, max = 0.0;
  int32_t minAt = 0, maxAt = 0;
  Limits_VectorReal(data, points, min, max, minAt, maxAt, true);
  if (minAt == maxAt) return;
  t->YMin = min;
  t->YMax = max;
  if (std::isfinite(oldMin) && oldMin != 0.0 && oldMin < t->YMin) t->YMin = oldMin;
  if (std::isfinite(oldMax) && oldMax != 0.0 && oldMax > t->YMax) t->YMax = oldMax;
}

// The amplifier's break condition ends the sweep alone: the run goes on
// as after "Next", and the method that built the sequence learns of the
// break from the run (Aborted_Continuous).
void Finish(TraceRecord* t, StimChannel* input, float* data, int32_t points) {
  if (!SweepServices_StimRun.ProcessData(t, data, 0, points)) {
    ContinuousRun& r = R();
    r.DataBreak = r.Break = true;
  }
  (void)input;
  YRange(t, data, points);
  StoreTraceChunk_Continuous(t, data, points);
}

// Zero offset from raw samples: the part of the chunk (pos .. pos + n) in
// the zero window of the input's zero segment adds its share of the mean.
void ZeroFromSamples(TraceRecord* t, StimChannel* input, StimChannel* stim, int32_t segment,
                     int64_t pos, int32_t n, const uint8_t* source, double scale, double offset) {
  Stimulation* s = R().Stim;
  if (!input || input->ZeroSegment != segment || n <= 0) return;
  int32_t before = 0, length = 0;
  SegmentSamples_StimDecode(SweepNumber(), s, stim, segment, before, length);
  int64_t from = 0, size = 0;
  if (segment == s->DataStartSegment && s->DataStartTime > 0.5 * s->SampleInterval) {
    const int64_t k = std::llround(s->DataStartTime / s->SampleInterval);
    from = before + k;
    size = before + length - from;
  } else if (segment > s->DataStartSegment && s->DataStartTime == 0.0) {
    from = before + length / 2;
    size = length / 2;
  } else {
    return;
  }
  if (size <= 0) return;
  const int64_t a = std::max<int64_t>(pos, from), b = std::min<int64_t>(pos + n, from + size);
  if (b <= a) return;
  double sum = 0.0;
  for (int64_t k = a; k < b; ++k) {
    const int64_t at = k - pos;
    if (R().AdBytes == 4) {
      float v = 0.0f;
      std::memcpy(&v, source + at * 4, 4);
      sum += v;
    } else {
      int16_t v = 0;
      std::memcpy(&v, source + at * 2, 2);
      sum += v;
    }
  }
  const double mean = sum / static_cast<double>(b - a);
  t->ZeroData += (mean * scale + offset) * static_cast<double>(b - a) / static_cast<double>(size);
}

// Zero offset from the values of a computed trace: the same window in the
// trace's own points. The window is that of the input's zero segment, so
// a chunk that begins in an earlier segment still adds its part of it.
void ZeroFromValues(TraceRecord* t, StimChannel* input, StimChannel* stim, int32_t i,
                    const float* data, int32_t points) {
  Stimulation* s = R().Stim;
  if (!s || !input || !stim || !data || points <= 0 || !(t->XInterval > 0.0)) return;
  const int32_t segment = input->ZeroSegment;
  if (segment < 1 || segment > Entries_Tree(stim)) return;
  int32_t before = 0, length = 0;
  SegmentPoints_StimDecode(SweepNumber(), s, stim, t->XInterval, segment, before, length);
  int64_t from = 0, size = 0;
  if (segment == s->DataStartSegment && s->DataStartTime > 0.5 * s->SampleInterval) {
    from = before + std::llround(s->DataStartTime / t->XInterval);
    size = before + length - from;
  } else if (segment > s->DataStartSegment && s->DataStartTime == 0.0) {
    from = before + length / 2;
    size = length / 2;
  } else {
    return;
  }
  if (size <= 0) return;
  const int64_t pos = R().PointsDone[i];
  const int64_t a = std::max<int64_t>(pos, from), b = std::min<int64_t>(pos + points, from + size);
  if (b <= a) return;
  double sum = 0.0;
  for (int64_t k = a; k < b; ++k) sum += data[k - pos];
  t->ZeroData += sum / static_cast<double>(size);
}

int32_t ChunkCompression(const uint8_t* source, float* target, double scale, double offset,
                         int32_t samples, StimChannel* input) {
  const int32_t factor = Factor(input);
  if (samples <= 0) return 0;
  if (!source) return samples;
  if (samples < factor) return 0;
  uint16_t mask = 0;
  if (input->AdcMode == 2) mask = Settings_Setup.ADBoard == 0 ? 0x3FFF : 0xFFFF;
  if (input->AdcMode == 3) mask = static_cast<uint16_t>(1u << (input->AdcChannel % 32));
  const int32_t skip = factor > 1 ? input->CompSkip : 0;
  const int32_t shift = factor > 1 ? input->CompOffset + input->CompSkip : 0;
  Compress_VectorUt(source + static_cast<int64_t>(shift) * R().AdBytes, target, samples, factor, skip,
                    scale, offset, mask, R().AdBytes == 4 ? 2 : 0, false,
                    (input->CompMode & 2) == 0, (input->CompMode & 4) != 0);
  return samples;
}

// The samples of the chunk segment by segment: stored segments compressed
// into values, samples of segments not stored counted as skipped. Samples
// of an incomplete compression block stay in the ring for the next chunk.
int32_t CompressSegments(const uint8_t* source, float* target, double scale, double offset,
                         int32_t samples, StimChannel* stim, StimChannel* input, TraceRecord* t,
                         int32_t i) {
  ContinuousRun& r = R();
  Stimulation* s = r.Stim;
  if (samples <= 0 || !stim) return 0;
  const int32_t factor = Factor(input);
  int64_t pos = Processed(i, input);
  const int32_t segments = Entries_Tree(stim);
  int32_t seg = 1;
  int64_t end = 0;
  for (; seg <= segments; ++seg) {
    int32_t before = 0, length = 0;
    SegmentSamples_StimDecode(SweepNumber(), s, stim, seg, before, length);
    end = static_cast<int64_t>(before) + length;
    if (end > pos) break;
  }
  int32_t left = samples, compressed = 0, r0 = 0;
  while (seg <= segments) {
    int32_t before = 0, length = 0;
    SegmentSamples_StimDecode(SweepNumber(), s, stim, seg, before, length);
    end = static_cast<int64_t>(before) + length;
    int64_t n = end - pos;
    if (n < factor && seg == segments)
      n = static_cast<int64_t>(t->DataPoints) * factor + r.Skipped[i] - pos;
    n = std::min<int64_t>(std::max<int64_t>(n, 0), left);
    r0 = static_cast<int32_t>(n % factor);
    n -= r0;
    auto* segment = static_cast<StimSegment*>(Get_Tree(stim, seg));
    ZeroFromSamples(t, input, stim, seg, pos, static_cast<int32_t>(n), source, scale, offset);
    int32_t written = 0;
    if (SegmentStored_StimDecode(segment)) {
      ChunkCompression(source, target, scale, offset, static_cast<int32_t>(n), input);
      written = static_cast<int32_t>(n / factor);
      compressed += static_cast<int32_t>(n);
    } else {
      r.Skipped[i] += static_cast<int32_t>(n);
    }
    // The lock-in correlates the values where they stand; once the buffer
    // no longer holds the sweep from its start, its result points would
    // have no place.
    if (r.LockIn && r.Linear && t->TraceData && n > 0)
      Services_Continuous.LockInChunk(s, seg, static_cast<int32_t>(target - t->TraceData),
                                      static_cast<int32_t>(n / factor), t);
    target += written;
    source += n * r.AdBytes;
    pos += n;
    left -= static_cast<int32_t>(n);
    ++seg;
    if (left <= r0) break;
  }
  return compressed;
}

int32_t AdIndex(int32_t channel) {
  const int32_t actual = R().Stim ? std::min(R().Stim->ActualAdcChannels, 22) : 0;
  for (int32_t k = 0; k < actual; ++k)
    if (R().AdList[k] == channel) return k;
  return -1;
}

// Every trace's new chunk: values into its buffer, then the data-break
// test, its Y range and storing. FALSE when an input is missing from the
// sampled data.
bool ProcessAndStore() {
  ContinuousRun& r = R();
  r.BufferFull = false;
  const int32_t readCount = ReadCount();
  const int32_t refIndex = r.RefTrace ? TraceIndex_Continuous(r.RefTrace) : 0;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    StimChannel* input = r.AdSources[k];
    StimChannel* stim = r.DaSources[k];
    const int32_t i = TraceIndex_Continuous(t);
    if (i == 0) continue;
    int32_t points = 0;
    const bool lockIn = IsLockInTrace(t) && Delayed_TraceMath(t) == 0 && !Finished(t, i);
    if (!lockIn && (Delayed_TraceMath(t) != 0 || IsVirtual(t, input) || Finished(t, i))) {
      r.ChunkData[i] = t->TraceData ? t->TraceData + TargetOffset(t, i) : nullptr;
      points = refIndex && !IsImagingTrace(t) ? r.ChunkPoints[refIndex] : 0;
      r.ChunkPoints[i] = points;
      continue;
    }
    const int32_t factor = Factor(input);
    const int64_t pending = readCount - Processed(i, input);
    int64_t want = pending / factor;
    const int32_t offset = TargetOffset(t, i);
    if (r.RingMode) {
      const int32_t limit = r.PageLimit / factor;
      if (offset >= limit) want = 0;
      else if (offset + want > limit) {
        want = limit - offset;
        r.BufferFull = true;
      }
    }
    const int32_t shown = DisplayLimit(t, i);
    if (offset >= shown) want = 0;
    else if (offset + want > shown) {
      want = shown - offset;
      r.BufferFull = true;
    }
    r.ChunkData[i] = t->TraceData ? t->TraceData + offset : nullptr;
    if (lockIn) {
      // The lock-in wrote these values while the parent was compressed.
      points = want > 0 && t->TraceData ? static_cast<int32_t>(want) : 0;
      if (points > 0) {
        t->LoadedPoints += points;
        ZeroFromValues(t, input, stim, i, r.ChunkData[i], points);
        Finish(t, input, r.ChunkData[i], points);
      }
    } else if (want > 0 && input && input->AdcMode >= 1 && input->AdcMode <= 3 && t->TraceData) {
      double scale = 1.0, zero = 0.0;
      int32_t channel = 16;
      if (input->AdcMode == 1) {
        channel = input->AdcChannel;
        SweepServices_StimRun.FixupAdcFactor(t, r.SlowData, scale, zero);
      }
      const int32_t entry = AdIndex(channel);
      if (entry < 0) {
        WriteAlertLine_TermIO("## AD-channel not found in input data! ##");
        return false;
      }
      const int64_t ring = r.AdPoints > 0 ? Processed(i, input) % r.AdPoints : 0;
      const auto* source = static_cast<const uint8_t*>(AdcBufferAdr_ContAlloc(entry)) + ring * r.AdBytes;
      const int32_t samples = static_cast<int32_t>(want * factor);
      const int32_t done = CompressSegments(source, r.ChunkData[i], scale, zero, samples, stim, input, t, i);
      points = done / factor;
      t->LoadedPoints += points;
      // A photometry trace loses its background before it is stored.
      if (points > 0) {
        int32_t n = points;
        Services_Continuous.PhotometryChunk(r.Stim, input, r.Series, r.Sweep, t, r.ChunkData[i], n);
      }
      if (points > 0) Finish(t, input, r.ChunkData[i], points);
    }
    r.ChunkPoints[i] = points;
  }
  r.FirstChunk = false;
  if (State_StimBase.ControlStatus == 2 && r.Stim && r.Stim->CondBreak) r.Break = true;
  return true;
}

// The operand of the chunkwise trace math: the newest chunk of a trace.
bool ChunkOperand(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& points,
                  StrOut errorText) {
  ContinuousRun& r = R();
  trace = nullptr;
  // Traces the display does not know yet (not shown, or computed ones) are
  // found in the sweep by their count.
  if (!TraceCountToTrace_DisplayHooks(r.Sweep, count, trace) || !trace) {
    trace = nullptr;
    const int32_t entries = r.Sweep && count >= 1 && count <= 32 ? Entries_Tree(r.Sweep) : 0;
    for (int32_t k = 1; k <= entries && !trace; ++k) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(r.Sweep, k));
      if (t && t->TraceCount == count) trace = t;
    }
  }
  if (!trace) {
    char text[40];
    std::snprintf(text, sizeof text, "Trace-%d not found", static_cast<int>(count));
    Assign_Strings(errorText, StrIn::C(text));
    return false;
  }
  const int32_t i = TraceIndex_Continuous(trace);
  data = r.MathOffset < DisplayLimit(trace, i) && trace->TraceData ? trace->TraceData + r.MathOffset : nullptr;
  const bool isVirtual = trace->SourceKind == 4;
  const int32_t ref = r.RefTrace ? TraceIndex_Continuous(r.RefTrace) : 0;
  points = isVirtual ? r.ChunkPoints[ref] : r.ChunkPoints[i];
  r.MathPoints = points;
  return true;
}

bool TraceMathChunk() {
  ContinuousRun& r = R();
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    StimChannel* input = r.AdSources[k];
    if (!MathTarget(t, input) || Delayed_TraceMath(t) != 0) continue;
    const int32_t i = TraceIndex_Continuous(t);
    r.MathPoints = 0;
    r.MathOffset = TargetOffset(t, i);
    char message[256] = "";
    if (!Compute_TraceMath(StrIn::C(input->BuildInstruction), ChunkOperand, t->TraceCount,
                           r.Sweep, r.MathFirst, StrOut(message))) {
      WriteAlertLine_TermIO(StrIn::C(message));
      return false;
    }
    t->LoadedPoints += r.MathPoints;
    r.ChunkData[i] = t->TraceData ? t->TraceData + r.MathOffset : nullptr;
    r.ChunkPoints[i] = r.MathPoints;
    if (r.MathPoints > 0 && r.ChunkData[i]) {
      ZeroFromValues(t, input, r.DaSources[k], i, r.ChunkData[i], r.MathPoints);
      Finish(t, input, r.ChunkData[i], r.MathPoints);
    }
  }
  r.MathFirst = false;
  return true;
}

// The computed photometry traces (ratio, calcium) get the points their
// sources have in this chunk, and are stored like the recorded ones.
void PhotometryChunk() {
  ContinuousRun& r = R();
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    StimChannel* input = r.AdSources[k];
    if (!IsVirtual(t, input) || MathTarget(t, input) || IsLockInTrace(t) || IsImagingTrace(t) || !t->TraceData)
      continue;
    const int32_t i = TraceIndex_Continuous(t);
    if (i == 0) continue;
    const int32_t offset = TargetOffset(t, i);
    if (offset >= DisplayLimit(t, i)) continue;
    float* data = t->TraceData + offset;
    int32_t count = 0;
    Services_Continuous.PhotometryChunk(r.Stim, input, r.Series, r.Sweep, t, data, count);
    count = std::min(count, DisplayLimit(t, i) - offset);
    if (count <= 0) continue;
    t->LoadedPoints += count;
    r.ChunkData[i] = data;
    r.ChunkPoints[i] = count;
    Finish(t, input, data, count);
  }
}

// The ROI values that came in go into the imaging traces at their next
// points (ratio and calcium included); each stores its new points.
void ImagingChunk() {
  ContinuousRun& r = R();
  if (r.Finished) return;
  float* chunks[kEntries_Continuous] = {};
  bool any = false;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    const int32_t i = TraceIndex_Continuous(t);
    if (i == 0 || !IsImagingTrace(t) || !t->TraceData) continue;
    chunks[i] = r.ChunkData[i] = t->TraceData + TargetOffset(t, i);
    any = true;
  }
  if (!any) return;
  const int32_t points = Services_Continuous.ImagingProcessChunk(chunks, kEntries_Continuous - 1);
  if (points <= 0) return;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    const int32_t i = TraceIndex_Continuous(t);
    if (i == 0 || !chunks[i]) continue;
    const int32_t n = std::min<int32_t>(points, t->DataPoints - TargetOffset(t, i));
    if (n <= 0) continue;
    r.ChunkPoints[i] = n;
    t->LoadedPoints += n;
    YRange(t, chunks[i], n);
    StoreTraceChunk_Continuous(t, chunks[i], n);
  }
}

// Zero subtraction for the display once a trace's zero offset is complete;
// the stored data are not changed.
void ZeroForDisplay() {
  ContinuousRun& r = R();
  if (!r.ZeroValid) return;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    const int32_t i = TraceIndex_Continuous(t);
    if (Processed(i, r.AdSources[k]) <= r.ZeroSamples) {
      r.ZeroPending[i] += r.ChunkPoints[i];
      continue;
    }
    if (Settings_Setup.SubtractZero && r.ChunkData[i]) {
      const int32_t pending = r.ZeroPending[i];
      float* from = r.ChunkData[i] - std::min<int64_t>(pending, r.ChunkData[i] - t->TraceData);
      const int32_t count = static_cast<int32_t>(r.ChunkData[i] + r.ChunkPoints[i] - from);
      float* savedData = t->TraceData;
      const int32_t savedPoints = t->LoadedPoints;
      t->TraceData = from;
      t->LoadedPoints = count;
      SubtractZeroData_DataFile(t);
      t->TraceData = savedData;
      t->LoadedPoints = savedPoints;
    }
    r.ZeroPending[i] = 0;
  }
}

// The analysis of the whole sweep: the trace-math targets computed once
// the data are complete, then the sweep is no longer pending.
void FinalAnalysis() {
  ContinuousRun& r = R();
  if (r.LockIn) Services_Continuous.LockInResults();
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    StimChannel* input = r.AdSources[k];
    if (!MathTarget(t, input) || Delayed_TraceMath(t) == 0) continue;
    t->LoadedPoints = std::min(t->DataPoints, r.BufferPoints);
    char message[256] = "";
    if (!Compute_TraceMath(StrIn::C(input->BuildInstruction), OnlinePulsed_TraceCountToDataAdr_ParserProcs,
                           t->TraceCount, r.Sweep, true, StrOut(message))) {
      t->LoadedPoints = 0;
      WriteAlertLine_TermIO(StrIn::C(message));
      continue;
    }
    r.PointsDone[TraceIndex_Continuous(t)] += t->LoadedPoints;
  }
  r.AnalysisPending = false;
  if (r.Chirp && r.Sweep) Services_Continuous.ComputeChirp(r.Series, r.Sweep, r.Stim);
  if (r.Sweep)
    Services_Continuous.OnlineAnalysis(r.Series, r.Sweep, r.Stim, r.Sweep->SweepCount <= 1,
                                       r.Stim && r.Sweep->SweepCount >= r.Stim->NumberSweeps);
}

void OnlineAnalysis() {
  ContinuousRun& r = R();
  if (!r.ImagingDone || !r.AnalysisPending || !r.RefTrace) return;
  const int32_t points = r.PointsDone[TraceIndex_Continuous(r.RefTrace)];
  if (points >= r.BufferPoints || (State_StimBase.ControlStatus == 2 && r.Stim && r.Stim->CondBreak)) {
    FinalAnalysis();
  } else if (r.Parametric && points > 1 && r.DrawCount >= r.PlotCount && r.Sweep) {
    // The parametric plots follow the sweep at the pace of the display.
    Services_Continuous.OnlinePlot(r.Series, r.Sweep, r.Stim, r.FirstPlot);
    ++r.PlotCount;
    r.FirstPlot = false;
  }
}

}  // namespace

bool ReadNow_Continuous(int32_t available) {
  ContinuousRun& r = R();
  AqDescr& d = D();
  r.Break = State_StimBase.ControlStatus == 4;
  if (r.Break && r.Finished) return true;
  if (!r.Break && available < 1) return r.Remaining < r.CommonFactor;
  if (r.FirstChunk) WriteFailed_Continuous = false;
  int32_t* readCount = r.ReadCountAdr ? r.ReadCountAdr : &d.SimPointsRead;
  // A break before the first samples (or before more than the delay
  // samples) ends the sweep without a chunk.
  if (!r.BufferFull && *readCount == 0 && available <= r.DelaySamples) return r.Break;
  if (!r.BufferFull && available > 0) {
    // The last read waits for the imaging frames of the sweep as well.
    if (!r.Finished && !r.FirstChunk && r.Remaining - available <= 0)
      r.ImagingDone = r.Finished = Services_Continuous.ImagingSweepAcquired(true);
    if (r.Finished) {
      if (r.Remaining < 0) r.Remaining = 0;
      available = r.Remaining;
    }
    int32_t start = 0, n = available;
    if (*readCount > 0) {
      start = r.AdPoints > 0 ? *readCount % r.AdPoints : 0;
    } else {
      if (r.DelaySamples > 0) {
        // The delay samples go to the ring start and are dropped.
        int32_t left = r.DelaySamples;
        while (left > 0) {
          const int32_t part = std::min(left, std::max(1, r.AdPoints));
          int16_t* at[22] = {};
          for (int32_t k = 0; k < 22; ++k) at[k] = static_cast<int16_t*>(AdcBufferAdr_ContAlloc(k));
          if (!ReadStimAndSample_StimRun(part, false, at)) return true;
          left -= part;
        }
      }
      n = available - r.DelaySamples;
    }
    r.RingClipped = r.AdPoints > 0 && start + n > r.AdPoints;
    if (r.RingClipped) n = r.AdPoints - start;
    if (n > 0) {
      int16_t* at[22] = {};
      for (int32_t k = 0; k < 22; ++k) {
        auto* base = static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(k));
        at[k] = base ? reinterpret_cast<int16_t*>(base + static_cast<int64_t>(start) * r.AdBytes) : nullptr;
      }
      if (!ReadStimAndSample_StimRun(n, r.Finished && !r.RingClipped, at)) return true;
      *readCount += n;
    }
  }
  if (!ProcessAndStore() || !TraceMathChunk()) return true;
  ImagingChunk();
  PhotometryChunk();
  ZeroForDisplay();
  r.Remaining = r.ToRead - *readCount;
  if (WriteFailed_Continuous) r.Remaining = -1;
  if (r.Linear && r.RefTrace) r.WrapDue = r.PointsDone[TraceIndex_Continuous(r.RefTrace)] >= r.BufferPoints;
  OnlineAnalysis();
  continuous_display::CheckYScaling();
  continuous_display::DrawChunk();
  continuous_display::AdjustLoadedPoints();
  bool result;
  r.Break = r.Break || State_StimBase.ControlStatus == 4;
  if (r.Break) {
    result = true;
    if (State_StimBase.ControlStatus < 2) State_StimBase.ControlStatus = 2;
    const double pageWidth = d.Sequence ? GetPageWidth_StimRun(d.Sequence) : 0.0;
    if (Settings_Setup.BreakStore ||
        (r.Stim && *readCount * r.Stim->SampleInterval >= pageWidth)) {
      Stopped_Continuous = true;
      r.Finished = true;
    }
  } else {
    result = r.Remaining < 1 && !r.BufferFull && r.ImagingDone;
  }
  if (result && r.AnalysisPending && Settings_Setup.BreakStore) FinalAnalysis();
  return result;
}
