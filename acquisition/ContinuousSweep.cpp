// Continuous acquisition: the set-up of each sweep, the order of its
// traces and their places in the trace buffers and the data file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/SharedSamples.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

ContinuousRun& R() { return Run_Continuous; }
ContinuousServices& S() { return Services_Continuous; }

TraceRecord* TraceAt(SweepRecord* s, int32_t i) { return static_cast<TraceRecord*>(Get_Tree(s, i)); }

void Alert(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// Clamps values of magnitude 2e9 or more to ±2000000000 before rounding, so the cast cannot
// overflow; NaN fails the comparison and falls through both signs to 0, e.g. 3e9 gives 2000000000.
int32_t Round(double x) {
  if (!(std::fabs(x) < 2.0e9)) return x > 0 ? 2000000000 : (x < 0 ? -2000000000 : 0);
  return static_cast<int32_t>(std::lround(x));
}

// A null channel or a compression factor of 1 or less counts as 1, so callers can always divide
// and multiply by the result.
int32_t Factor(const StimChannel* c) { return c && c->CompFactor > 1 ? c->CompFactor : 1; }

bool IsVirtual(const TraceRecord* t, const StimChannel* input) {
  return t->SourceKind == 4 || (input && input->AdcMode == 4);
}

int64_t DataBytes(const TraceRecord* t) {
  return static_cast<int64_t>(t->DataPoints) * BytesPerPoint_DataFile(t->DataFormat);
}

// File offsets are stored as int32; positions past the int32 maximum are clamped to that maximum
// rather than wrapping.
int32_t ToOffset(int64_t position) {
  return static_cast<int32_t>(std::min<int64_t>(position, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Checks that every trace's TraceCount lies in 1..32, then fills the run's order by count: for
// each count from 1 up to the largest, the first trace carrying it goes into the next slot with
// its AD and DA sources. Any failure alerts and returns false, leaving the order partly filled.
bool OrderTraces_Continuous(SweepRecord* sweep) {
  ContinuousRun& r = R();
  const int32_t entries = sweep ? Entries_Tree(sweep) : 0;
  int32_t largest = 0;
  for (int32_t i = 1; i <= entries; ++i) {
    const int32_t count = TraceAt(sweep, i)->TraceCount;
    if (count < 1 || count > 32) {
      Alert("TraceCount out of range. ");
      return false;
    }
    largest = std::max(largest, count);
  }
  int32_t position = 0;
  for (int32_t j = 1; j <= largest; ++j) {
    TraceRecord* found = nullptr;
    // First match wins, so a second trace with the same count never enters the order.
    for (int32_t i = 1; i <= entries && !found; ++i)
      if (TraceAt(sweep, i)->TraceCount == j) found = TraceAt(sweep, i);
    if (!found) continue;
    // Stopping two short of the table keeps at least the last two entries null, which the loops
    // that stop at the first null trace rely on.
    if (position >= kEntries_Continuous - 2) {
      Alert("This sweep has too many traces. ");
      return false;
    }
    StimChannel* input = GetTraceADSource_StimDecode(found, r.Stim);
    if (!input) {
      Alert("Parent AD-channel not found. ");
      return false;
    }
    StimChannel* stimulus = GetTraceDASource_StimDecode(found, r.Stim);
    if (!stimulus) {
      Alert("Parent DA-channel not found. ");
      return false;
    }
    r.Traces[position] = found;
    r.AdSources[position] = input;
    r.DaSources[position] = stimulus;
    ++position;
  }
  if (position == 0) {
    Alert("This sweep has no traces. ");
    return false;
  }
  // Clearing the tail makes the first null entry mark the end of the order for every later loop.
  for (int32_t i = position; i < kEntries_Continuous; ++i) {
    r.Traces[i] = nullptr;
    r.AdSources[i] = nullptr;
    r.DaSources[i] = nullptr;
  }
  return true;
}

namespace {

// Index of the trace in the run's order, or -1 when OrderTraces left it out.
int32_t PositionOf(const TraceRecord* trace) {
  for (int32_t i = 0; i < kEntries_Continuous && R().Traces[i]; ++i)
    if (R().Traces[i] == trace) return i;
  return -1;
}

// Points, buffers and file places of the traces; the reference trace and
// the display pacing.
void TraceParameters(SweepRecord* sweep, bool firstSweep) {
  // For each ordered trace: points from the stimulus, buffer, file offset laid end to end from the
  // start position, and reset load counters. The reference is the non-virtual trace with the most
  // samples (points × factor); strict > keeps the earliest on ties.
  ContinuousRun& r = R();
  Stimulation* seq = r.Stim;
  const int32_t sweepNumber = *r.SweepNumberAdr;
  int64_t position = CurrTree_TreeTools.StartPosition;
  TraceRecord* reference = nullptr;
  int64_t referenceSamples = -1;
  int32_t factor = 1;
  const int32_t entries = Entries_Tree(sweep);
  for (int32_t n = 1; n <= entries; ++n) {
    TraceRecord* t = TraceAt(sweep, n);
    const int32_t at = PositionOf(t);
    if (at < 0) continue;  // a trace left out of the order gets no buffer
    StimChannel* input = r.AdSources[at];
    const int32_t points = ChannelPoints_StimDecode(sweepNumber, seq, r.DaSources[at], input);
    // Buffer and size are taken by n, the trace's index in the sweep, not by its place in the
    // order.
    t->LoaderInt2 = AllocatedBytes_ContAlloc(n);
    t->TraceData = TrcBufferAdr_ContAlloc(n);
    Hold_SharedSamples(t->TraceData, t->LoaderInt2, t);
    t->DataOffset = ToOffset(position);
    t->DataPoints = points;
    position += DataBytes(t);
    t->TraceData2 = nullptr;
    t->LoadedPoints = 0;
    t->LoaderInt1 = 0;
    const int64_t samples = static_cast<int64_t>(points) * Factor(input);
    if (!IsVirtual(t, input) && samples > referenceSamples) {
      reference = t;
      referenceSamples = samples;
      factor = Factor(input);
    }
    if (firstSweep) S().SetupFilter(t);
  }
  int32_t needed;
  if (reference) {
    // Samples still to read, rounded up to a whole factor, e.g. 1001 with factor 4: 1001 % 4 = 1,
    // so 3 is added for 1004.
    needed = TotalSweepSamples_StimDecode(sweepNumber, seq) - r.DelaySamples;
    if (factor > 1 && needed % factor != 0) needed += factor - needed % factor;
  } else {
    // With only virtual traces, the first ordered trace serves as reference and the read length
    // already set stays.
    reference = r.Traces[0];
    factor = Factor(r.AdSources[0]);
    needed = r.ToRead;
  }
  r.RefTrace = reference;
  // e.g. SampleInterval 1e-4, factor 2, DisplayRate 500: 1/(1e-4·2·500) = 10; never below 1.
  r.DisplayStep = std::max(1, Round(1.0 / (seq->SampleInterval * factor * r.DisplayRate)));
  if (r.PageLimit / factor < reference->DataPoints) {
    if (!r.RingMode) {
      // Adds one whole factor even when PageLimit is already a multiple, e.g. 1000 with factor 4
      // becomes 251·4 = 1004.
      r.PageLimit = (r.PageLimit / factor + 1) * factor;
      // Raised to a whole multiple, the page must still fit the trace
      // buffers and the reference trace.
      const int64_t fit = static_cast<int64_t>(std::min(r.TracePoints, reference->DataPoints)) * factor;
      if (r.PageLimit > fit) r.PageLimit = static_cast<int32_t>(fit);
    }
    r.BufferPoints = r.PageLimit / factor;
  } else {
    r.BufferPoints = reference->DataPoints;
  }
  // ToRead only grows here, so the shorter value from SetupSweep_Continuous never shrinks a longer
  // requirement.
  if (needed > r.ToRead) {
    r.ToRead = needed;
    r.Remaining = needed;
  }
  r.AdPoints = r.RingMode ? r.PageLimit : r.ToRead;
}

}  // namespace

// Traces above the interleave limit are split into the same number of blocks: the mean of the
// largest trace in 8,000,000-byte units and the smallest in 1,000,000-byte units, both rounded up,
// at least 1. E.g. 20,000,000 and 3,000,000 bytes: (3 + 3) / 2 = 3 blocks.
void Interleave_Continuous() {
  ContinuousRun& r = R();
  int64_t maxBytes = 0, minBytes = 0;
  int32_t interleaved = 0;
  for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i) {
    const TraceRecord* t = r.Traces[i];
    if (t->DataPoints <= kInterleaveLimit_Continuous) continue;
    const int64_t bytes = DataBytes(t);
    if (interleaved == 0) {
      maxBytes = minBytes = bytes;
    } else {
      maxBytes = std::max(maxBytes, bytes);
      minBytes = std::min(minBytes, bytes);
    }
    ++interleaved;
  }
  if (interleaved == 0) return;
  const int64_t blocks = std::max<int64_t>(
      1, ((maxBytes + 7999999) / 8000000 + (minBytes + 999999) / 1000000) / 2);
  int64_t position = CurrTree_TreeTools.StartPosition;
  int64_t skip = 0;
  for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i) {
    TraceRecord* t = r.Traces[i];
    if (t->DataPoints > kInterleaveLimit_Continuous) {
      const int64_t bpp = std::max(1, BytesPerPoint_DataFile(t->DataFormat));
      // Block size rounded up to whole points, e.g. 20,000,000 / 3 = 6,666,666 bytes, already a
      // multiple of 2.
      const int64_t size = (DataBytes(t) / blocks + bpp - 1) / bpp * bpp;
      t->InterleaveSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
      // Skip is the sum of all long traces' blocks, so each trace's next block lies one full round
      // of blocks further on.
      skip += t->InterleaveSize;
      continue;
    }
    t->InterleaveSize = 0;
    t->InterleaveSkip = 0;
    // Short traces are laid out first, end to end from the start position.
    t->DataOffset = ToOffset(position);
    position += DataBytes(t);
  }
  for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i) {
    TraceRecord* t = r.Traces[i];
    if (t->DataPoints <= kInterleaveLimit_Continuous) continue;
    // Long traces start after the short ones, each shifted by the first blocks of the long traces
    // before it.
    t->DataOffset = ToOffset(position);
    position += t->InterleaveSize;
    t->InterleaveSkip = static_cast<int32_t>(std::min<int64_t>(skip, INT32_MAX));
    // A single long trace is stored contiguously after the short traces.
    if (interleaved == 1) {
      t->InterleaveSize = 0;
      t->InterleaveSkip = 0;
    }
  }
  r.Interleaved = interleaved > 1;
}

// In ring mode or with EndTime below 1, the page is rounded up to a multiple of CommonFactor, then
// divided by each trace's own factor, e.g. 1000 with CommonFactor 3 gives 1002, and 334 for a
// trace of factor 3. Entries with index 0 or less are skipped.
void DisplayLimits_Continuous(int32_t pagePoints) {
  ContinuousRun& r = R();
  int32_t p = pagePoints;
  if ((r.RingMode || Settings_Setup.EndTime < 1.0) && r.CommonFactor > 1 && p % r.CommonFactor != 0)
    p += r.CommonFactor - p % r.CommonFactor;
  for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i) {
    const int32_t count = TraceIndex_Continuous(r.Traces[i]);
    if (count > 0) r.DisplayPoints[count] = p / Factor(r.AdSources[i]);
  }
}

// Resets the run for a new sweep, orders its traces, sets display, buffers and file layout.
// TraceParameters must come before Interleave_Continuous, which rewrites the offsets it set.
// Returns false when the sequence, sweep or sweep number is missing, or the ordering fails.
bool SetupSweep_Continuous(SeriesRecord* series, SweepRecord* sweep) {
  Stopped_Continuous = false;
  if (!Running_Continuous) return true;
  ContinuousRun& r = R();
  Stimulation* seq = r.Stim;
  // A zero, negative or NaN SampleInterval is refused because later steps divide by it.
  if (!seq || !sweep || !r.SweepNumberAdr || !(seq->SampleInterval > 0.0)) return false;
  r.Sweep = sweep;
  r.Series = series;
  r.Interleaved = false;
  r.NextWarning = 0.0;

  const int32_t sweepNumber = *r.SweepNumberAdr;
  r.DelaySamples = DelaySamples_StimDecode(sweepNumber, seq);
  r.ToRead = r.Remaining = TotalSweepSamples_StimDecode(sweepNumber, seq) - r.DelaySamples;
  if (r.ReadCountAdr) *r.ReadCountAdr = 0;
  r.DrawnSteps = 0;
  r.Finished = false;
  r.ImagingDone = r.RingMode || !S().UseForImaging(seq);
  r.AnalysisPending = true;
  r.Linear = true;
  r.PageDue = r.RingClipped = r.BufferFull = r.WrapDue = false;
  r.PlotCount = 0;
  r.DrawCount = 0;
  // Every entry is cleared, Traces included, so OrderTraces_Continuous builds the order anew.
  for (int32_t i = 0; i < kEntries_Continuous; ++i) {
    r.PointsDone[i] = 0;
    r.Skipped[i] = 0;
    r.Traces[i] = nullptr;
    r.AdSources[i] = nullptr;
    r.DaSources[i] = nullptr;
    ContFilter& f = r.Filters[i];
    f.FilteredPosition = 0;
    f.SavedLoaded = 0;
    f.Filter.Delayed = false;
    f.Filter.HistoryBeforeStart = true;
    std::memset(f.History, 0, sizeof f.History);
  }

  if (!OrderTraces_Continuous(sweep)) return false;

  for (int32_t i = 0; i < kEntries_Continuous; ++i) {
    r.CentrePoints[i] = 0;
    const TraceRecord* t = r.Traces[i];
    if (!t) continue;
    const int32_t count = t->TraceCount;
    // Only traces whose DrawKind has bit 8 get centre points, e.g. PageWidth 1, SampleInterval
    // 1e-4, factor 1: 0.1 / 1e-4 = 1000; never below 4.
    if ((Settings_Setup.DrawKind[count] & 8) == 0) continue;
    const double width = std::min(0.1 * r.PageWidth, 0.2);
    r.CentrePoints[i] = std::max(4, Round(width / seq->SampleInterval / Factor(r.AdSources[i])));
  }

  const bool firstSweep = sweepNumber <= 1;
  if (firstSweep) DisplayLimits_Continuous(r.PagePoints);

  r.MathOffset = 0;
  r.MathPoints = 0;
  r.MathFirst = r.FirstPlot = r.FirstChunk = true;
  r.Break = r.DataBreak = false;
  r.PageNumber = 1;
  S().ShowPage(r.PageNumber);
  if (!Settings_Setup.OverlayAll && !Settings_Setup.OverlaySweeps) S().Erase();

  if (Settings_Setup.SubtractZero && !r.ZeroValid) {
    bool zeroSegment = false;
    for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i)
      if (r.AdSources[i]->ZeroSegment > 0) zeroSegment = true;
    if (zeroSegment) {
      WriteLine_TermIO("## Conditions not met for continuous acquisition ! ##");
      S().UpdateMenus();
    }
  }

  // Copies each ADC template as 16-bit samples, limited by template points, AdPoints and the
  // buffer's size.
  if (r.Simulated && r.DacTemplates) {
    const int32_t points = std::min(SweepTemplatePoints_StimDecode(sweepNumber, seq), r.AdPoints);
    for (int32_t i = 0; i < seq->ActualAdcChannels && i < kAdcBuffers_ContAlloc; ++i) {
      const int32_t room = Buffers_ContAlloc.AdcSizes[i];
      auto* target = static_cast<int16_t*>(AdcBufferAdr_ContAlloc(i));
      const auto* source = static_cast<const int16_t*>(r.DacTemplates[i]);
      const int32_t n = std::min(points, room);
      if (target && source && n > 0) std::memcpy(target, source, static_cast<size_t>(n) * 2);
    }
  }

  TraceParameters(sweep, firstSweep);
  if (!r.LongSweeps) Interleave_Continuous();
  for (int32_t i = 0; i < kEntries_Continuous && r.Traces[i]; ++i) {
    TraceRecord* t = r.Traces[i];
    // Virtual traces start as NaN up to TracePoints or the buffer's bytes / 4.
    if (!IsVirtual(t, r.AdSources[i]) || !t->TraceData) continue;
    const int32_t n = std::min(r.TracePoints, t->LoaderInt2 / 4);
    std::fill(t->TraceData, t->TraceData + std::max(0, n), std::numeric_limits<float>::quiet_NaN());
  }

  // LockIn stays on only if its sweep initialization succeeds.
  if (r.LockIn) r.LockIn = S().InitLockInSweep(seq, sweep, series);
  S().SetTitle(series);
  return true;
}
