// The samples of a finished sub-sweep: read from the board (or the
// simulation) into the AD buffers, then scaled, compressed and offset into
// the trace buffers; leak sub-sweeps accumulate into the average leak trace.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRunSweep.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/StimDecode.h"
#include "datafile/VectorUt.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

AqDescr& D() { return AqDescr_StimRun; }

// The sample at index i of an AD buffer (4-byte reals in slow acquisition).
const int16_t* SampleAt(const int16_t* samples, int32_t i) {
  if (AqDescr_StimRun.SlowAcquisition)
    return reinterpret_cast<const int16_t*>(reinterpret_cast<const float*>(samples) + i);
  return samples + i;
}

// destination = samples x factor + offset (added to it when accumulating).
void ScaleSamples(const int16_t* __restrict from, float* __restrict destination, int32_t n,
                  float factor, float offset, bool accumulate) {
  if (accumulate)
    for (int32_t i = 0; i < n; ++i) destination[i] += static_cast<float>(from[i]) * factor + offset;
  else
    for (int32_t i = 0; i < n; ++i) destination[i] = static_cast<float>(from[i]) * factor + offset;
}

int32_t Rounded(double x) { return static_cast<int32_t>(std::lround(x)); }

// The mean of the AD samples of the zero segment's measured part, scaled;
// it replaces the trace's zero offset or, accumulating, is added to it.
void ComputeUncompressedZeroOffset(StimChannel* channel, StimChannel* source, TraceRecord* trace,
                                   const int16_t* samples, int32_t count, double factor,
                                   double offset, bool accumulate, bool leak) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  const double interval = copy->SampleInterval;
  const int32_t zero = channel->ZeroSegment;
  double before = 0.0, length = 0.0;
  bool found = false;
  for (int32_t k = 1; k <= Entries_Tree(source); ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(source, k));
    const double duration = SegmentDuration_StimDecode(d.SweepNumber, copy, source, seg);
    if (k == zero) {
      if (zero == copy->DataStartSegment && copy->DataStartTime > interval / 2) {
        before += copy->DataStartTime;
        length = duration - copy->DataStartTime;
      } else {
        before += duration / 2;
        length = duration / 2;
      }
      found = true;
      break;
    }
    if (!leak || SegmentStored_StimDecode(seg)) before += duration;
  }
  if (!found) return;
  const int64_t first = static_cast<int64_t>(before / interval + 1e-9);
  int64_t n = static_cast<int64_t>(length / interval + 1e-9);
  if (first + n > count) n = count - first;
  if (first < 0 || n <= 0) return;
  double sum = 0.0;
  if (D().SlowAcquisition) {
    const auto* reals = reinterpret_cast<const float*>(samples);
    for (int64_t i = 0; i < n; ++i) sum += reals[first + i];
  } else {
    for (int64_t i = 0; i < n; ++i) sum += samples[first + i];
  }
  const double mean = sum / static_cast<double>(n) * factor + offset;
  trace->ZeroData = accumulate ? trace->ZeroData + mean : mean;
}

// One trace from one AD buffer.
// Hardware leak compensation: the leak sub-sweep's samples, scaled and
// uncompressed, go to the amplifier's leak buffer (summed from the second
// leak sub-sweep on) with the trace's zero offset. The buffer holds int16
// values, so the scaled samples are rounded and held to that range.
void FeedHardLeakBuffer(const int16_t* samples, int32_t count, double factor, double offset,
                        const TraceRecord* trace) {
  AqDescr& d = D();
  d.HardLeakOffset = trace->ZeroData;
  int16_t* hard = GetHardLeakBuffer_StimGen();
  if (!hard) return;
  int32_t n = std::min({d.LeakPoints, count, State_StimBase.MaxStimPoints});
  if (n < 0) n = 0;
  const bool add = d.LeakIndex > 1;
  // The first leak sub-sweep starts the template: what lies past its
  // samples is left over from an earlier, longer series and is cleared.
  if (!add && State_StimBase.MaxStimPoints > n)
    std::memset(hard + n, 0, static_cast<size_t>(State_StimBase.MaxStimPoints - n) * sizeof(int16_t));
  for (int32_t i = 0; i < n; ++i) {
    const double raw = d.SlowAcquisition ? reinterpret_cast<const float*>(samples)[i] : samples[i];
    double v = raw * factor + offset;
    if (add) v += hard[i];
    hard[i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
  }
}

void CopyToTraceBuffer(int32_t count, double factor, double offset, const int16_t* samples,
                       StimChannel* channel, TraceRecord* trace, int32_t position, uint16_t mask,
                       bool accumulate, bool leak) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  StimChannel* source = GetChannelDASource_StimDecode(channel, copy);
  if (!source) return;
  const double interval = copy->SampleInterval;
  const int32_t compFactor = channel->CompFactor > 0 ? channel->CompFactor : 1;
  int32_t start = Rounded(trace->XStart / interval);
  int32_t points = ChannelPoints_StimDecode(d.SweepNumber, copy, source, channel);
  if (points > count / compFactor) points = count / compFactor;
  float* data = TrcBufferAdr_ContAlloc(position);
  if (!data) return;
  const int32_t capacity = AllocatedBytes_ContAlloc(position) / 4;
  if (points > capacity) points = capacity;
  if (points < 1) return;
  if (!samples) {
    std::memset(data, 0, static_cast<size_t>(points) * 4);
  } else {
    if (channel->ZeroSegment > 0 && channel->AdcMode < 4)
      ComputeUncompressedZeroOffset(channel, source, trace, samples, count, factor, offset,
                                    accumulate, leak);
    if (leak && copy->LeakCompMode == 1) FeedHardLeakBuffer(samples, count, factor, offset, trace);
    const bool onePiece = d.MainPoints == d.LeakPoints || leak;
    if (onePiece) {
      if (leak) {
        double conditioning = 0.0;
        double delay = DataDelay_StimDecode(d.SweepNumber, copy, conditioning);
        if (copy->DataStartSegment > 0 && copy->DataStartTime > 0.0) {
          auto* seg = static_cast<StimSegment*>(Get_Tree(source, copy->DataStartSegment));
          if (seg && !SegmentStored_StimDecode(seg)) delay -= copy->DataStartTime;
        }
        start = Rounded((delay - conditioning) / interval);
        if (start < 0) start = 0;
      }
      int32_t length = points * compFactor;
      if (start + length > count) length = ((count - start) / compFactor) * compFactor;
      if (length > 0)
        CopyAndCompress_StimRun(trace, SampleAt(samples, start), data, factor, offset, length, compFactor,
                                channel->CompSkip, channel->CompOffset, channel->CompMode, mask,
                                accumulate);
      points = length / compFactor;
    } else {
      // Only the stored segments of a main sweep longer than its leak sweep.
      int32_t input = 0, written = 0, carry = 0;
      for (int32_t k = 1; k <= Entries_Tree(source); ++k) {
        auto* seg = static_cast<StimSegment*>(Get_Tree(source, k));
        if (!SegmentInTemplate_StimDecode(d.SweepNumber, copy, seg)) continue;
        int32_t length =
            Rounded(SegmentDuration_StimDecode(d.SweepNumber, copy, source, seg) / interval) +
            carry;
        const bool stored = SegmentStored_StimDecode(seg);
        if (stored && compFactor > 1) {
          carry = length % compFactor;
          length -= carry;
        }
        if (stored) {
          int32_t from = input < start ? start : input;
          int32_t end = input + length;
          if (end > count) end = count;
          int32_t piece = ((end - from) / compFactor) * compFactor;
          if (written + piece / compFactor > points) piece = (points - written) * compFactor;
          if (piece > 0) {
            CopyAndCompress_StimRun(trace, SampleAt(samples, from), data + written, factor, offset, piece,
                                    compFactor, channel->CompSkip, channel->CompOffset,
                                    channel->CompMode, mask, accumulate);
            written += piece / compFactor;
          }
        }
        input += length;
      }
      points = written;
    }
  }
  trace->TraceData = data;
  trace->TraceData2 = nullptr;
  trace->LoaderInt1 = 0;
  trace->LoaderInt2 = AllocatedBytes_ContAlloc(position);
  Hold_SharedSamples(data, AllocatedBytes_ContAlloc(position), trace);
  trace->LoadedPoints = points;
  trace->DataPoints = points;
}

}  // namespace

void CopyAndCompress_StimRun(TraceRecord* trace, const int16_t* samples, float* destination,
                             double factor, double offset, int32_t inputLength,
                             int32_t compFactor, int32_t compSkip, int32_t compOffset,
                             uint16_t compMode, uint16_t mask, bool accumulate) {
  if (compFactor < 1) compFactor = 1;
  const int32_t outPoints = inputLength / compFactor;
  const int32_t shifted = compOffset <= 0 ? 0 : (compFactor + compOffset - 1) / compFactor;
  const int32_t length = inputLength - compFactor * shifted;
  const int32_t skip = compSkip > 0 && compSkip < compFactor ? compSkip : 0;
  if (length / compFactor >= 1) {
    // The input begins at sample skip + offset: a negative offset moves
    // the blocks towards the sweep start (as the continuous path reads
    // them), never before the first sample.
    const int32_t shift = std::max(0, skip + compOffset);
    // Slow acquisition delivers 4-byte reals.
    const size_t width = AqDescr_StimRun.SlowAcquisition ? sizeof(float) : sizeof(int16_t);
    const void* input = reinterpret_cast<const char*>(samples) + static_cast<size_t>(shift) * width;
    // Whole blocks are taken from the shifted start, so a skip at the
    // start of each block moves the end of the last one past the input by
    // the skipped samples, which are not used: they come from a copy
    // filled with zeros instead of from beyond the input.
    const int32_t available = inputLength - shift;
    if (length > available) {
      thread_local std::vector<char> padded;
      padded.assign(static_cast<size_t>(length) * width, 0);
      if (available > 0) std::memcpy(padded.data(), input, static_cast<size_t>(available) * width);
      input = padded.data();
    }
    const auto* from = static_cast<const int16_t*>(input);
    if (AqDescr_StimRun.SlowAcquisition) {
      Compress_VectorUt(static_cast<const float*>(input), destination, length,
                        compFactor, skip, factor, offset, mask, Real32_VectorUt, accumulate,
                        (compMode & 2u) == 0, (compMode & 4u) != 0);
    } else if (compFactor == 1 && mask == 0 && (compMode & 4u) == 0) {
      // The common case without compression: one scaled sample per point.
      ScaleSamples(from, destination, length, static_cast<float>(factor),
                   static_cast<float>(offset), accumulate);
    } else {
      Compress_VectorUt(from, destination, length, compFactor, skip, factor, offset, mask,
                        Int16_VectorUt, accumulate, (compMode & 2u) == 0, (compMode & 4u) != 0);
    }
    if (!accumulate && !SweepServices_StimRun.ProcessData(trace, destination, 0, length / compFactor))
      SweepServices_StimRun.SetBreak();
  }
  if (!accumulate && shifted > 0) {
    const int32_t zeros = shifted < outPoints ? shifted : outPoints;
    for (int32_t i = outPoints - zeros; i < outPoints; ++i) destination[i] = 0.0f;
  }
}

bool ReadPulsedData_StimRun(int32_t count, double now) {
  AqDescr& d = D();
  auto* const* buffers = reinterpret_cast<int16_t* const*>(d.AdcBufferAdrs);
  if (d.Simulated && !IsAcquiring_GapFree()) {
    ReadDemoData_StimRun(count, now, buffers);
    return true;
  }
  return ReadStimAndSample_StimRun(count, true, buffers);
}

bool AdcToTraceBuffer_StimRun(int32_t count) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  if (!copy || !d.Sweep) return false;
  const bool leakSweep = d.LeakIndex > 0;
  const int32_t traces = Entries_Tree(d.Sweep);
  for (int32_t position = 1; position <= traces; ++position) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(d.Sweep, position));
    StimChannel* channel = GetTraceADSource_StimDecode(trace, copy);
    if (!channel || channel->AdcMode == 0) continue;
    const bool isLeak = (trace->DataKind & LeakBit_Pulsed) != 0;
    bool accumulate = false;
    bool inverted = false;
    if (!leakSweep) {
      if (isLeak) continue;
    } else {
      if (!isLeak) continue;
      inverted = InvertedLeak_StimRun(GetChannelDASource_StimDecode(channel, copy));
      if (trace->LeakTraces == 0)
        accumulate = d.LeakIndex > 1;
      else if (trace->LeakTraces != d.LeakIndex)
        continue;
    }
    double factor = 1.0, offset = 0.0;
    uint16_t mask = 0;
    int32_t input = channel->AdcChannel;
    switch (channel->AdcMode) {
      case 2:
        mask = Settings_Setup.ADBoard == 0 ? 0x3FFF : 0xFFFF;
        input = 16;
        break;
      case 3:
        mask = static_cast<uint16_t>(1u << (channel->AdcChannel & 15));
        input = 16;
        break;
      case 1:
        SweepServices_StimRun.FixupAdcFactor(trace, d.SlowAcquisition, factor, offset);
        if (inverted) factor = -factor;
        break;
      default: input = -1; break;
    }
    const int16_t* samples = nullptr;
    if (input >= 0) {
      int32_t k = 0;
      const int32_t sampled = copy->ActualAdcChannels;
      while (k < sampled && k < kListEntries_StimRun && d.AdcList[k] != input) ++k;
      if (k >= sampled || k >= kListEntries_StimRun) {
        WriteLine_TermIO("AD-channel not found in input data!");
        return false;
      }
      samples = static_cast<const int16_t*>(d.AdcBufferAdrs[k]);
    }
    CopyToTraceBuffer(count, factor, offset, samples, channel, trace, position, mask, accumulate,
                      leakSweep);
  }
  return true;
}
