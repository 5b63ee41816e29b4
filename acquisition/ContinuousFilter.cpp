// Continuous acquisition: the display filter. Each trace can be smoothed
// for the display with a Gaussian low-pass whose corner is the trace's
// "DigBandwidth"; the stored data are never filtered. The filter works in
// place on the trace's display page after the chunk was stored, chunk by
// chunk, carrying its position in the page and the last 249 input values
// from chunk to chunk and page to page, so a page is never filtered again
// from its start unless its position was lost.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/StimRun.h"
#include "datafile/DisplayHooks.h"
#include "dialogs/Alert.h"
#include "numerics/Filter.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

ContinuousRun& R() { return Run_Continuous; }

constexpr int32_t kHistory = kFilterHistory_Continuous;

// The normalised corner each trace's coefficients were computed for, and
// whether its page was filtered to its end for the drawing under way.
double corners[kEntries_Continuous];
bool fullPage[kEntries_Continuous];

double* Bandwidth(TraceRecord* trace) {
  const int32_t slot = GetScaleIndex_DisplayHooks(trace);
  if (slot < 0 || slot >= kSlots_Setup) return nullptr;
  return &Settings_Setup.DigBandwidth[slot];
}

}  // namespace

bool SetupFilters_Continuous(TraceRecord* trace) {
  ContinuousRun& r = R();
  const int32_t i = TraceIndex_Continuous(trace);
  if (i == 0) return false;
  ContFilter& f = r.Filters[i];
  double* bandwidth = Bandwidth(trace);
  if (!bandwidth || !(*bandwidth > 0.0) || !(trace->XInterval > 0.0)) {
    corners[i] = 0.0;
    f.Filter.HalfWidth = 0;
    f.PreviousCount = 0;
    return false;
  }
  const double corner = *bandwidth * trace->XInterval;
  if (corner != corners[i] || f.Filter.HalfWidth < 1) {
    f.PreviousCount = f.Filter.HalfWidth;
    double fc = corner;
    const int32_t n = SetGaussFilterParam_Filter(f.Filter, fc, 0.0, false);
    if (n < 1) {
      corners[i] = 0.0;
      f.Filter.HalfWidth = 0;
      return false;
    }
    corners[i] = fc;
    if (f.PreviousCount == 0) f.PreviousCount = n;
    if (fc > corner) {
      Beep_Alert();
      char line[80];
      std::snprintf(line, sizeof line, "Filter: lowest corner frequency = %12.3f Hz", fc / trace->XInterval);
      WriteLine_TermIO(StrIn::C(line));
      *bandwidth = fc / trace->XInterval;
    }
  }
  f.Filter.HistoryBeforeStart = true;
  f.Filter.SkipEnd = !r.Finished;
  f.Filter.MirrorAtEnd = false;
  return true;
}

void FilterTraceChunk_Continuous(TraceRecord* trace) {
  ContinuousRun& r = R();
  const int32_t i = TraceIndex_Continuous(trace);
  if (i == 0) return;
  ContFilter& f = r.Filters[i];
  fullPage[i] = false;
  f.SavedLoaded = trace->LoadedPoints;
  if (!SetupFilters_Continuous(trace) || !trace->TraceData) return;
  const int32_t n = f.Filter.HalfWidth;
  const int32_t prev = f.PreviousCount;
  f.PreviousCount = n;
  const int32_t d = trace->LoadedPoints;
  const int32_t page = r.DisplayPoints[i];
  float* data = trace->TraceData;
  const bool fresh = f.FilteredPosition == 0 && r.PageNumber == 1;
  int32_t m = fresh ? d : d - f.FilteredPosition + (n - prev);
  if (m < 0 && page > 0) {
    f.FilteredPosition -= page;
    m = d - f.FilteredPosition + (n - prev);
  }
  const bool full = d == page && !r.Finished;
  const bool filterNow = m > prev + n || r.Finished || full;
  float* work = static_cast<float*>(State_StimBase.ScratchVector);
  const int32_t room = State_StimBase.ScratchSize / 4;
  if (filterNow && m > 0 && work) {
    bool refilter = f.FilteredPosition < 0 || f.FilteredPosition + m > d;
    if (refilter) {
      // The position was lost: the whole page anew.
      f.FilteredPosition = 0;
      m = d;
    }
    const int32_t pos = f.FilteredPosition;
    // Input, its padding and the output behind it must fit the scratch
    // vector; a page that does not is drawn unfiltered.
    const int32_t count = r.Finished ? m + n : (full ? m : m + 1);
    const int64_t need = static_cast<int64_t>(kHistory) + m + n + 1 + count;
    if (d > 0 && need <= room) {
      if (fresh || refilter)
        std::fill(work, work + kHistory, data[0]);
      else
        std::memcpy(work, f.History, sizeof f.History);
      float* input = work + kHistory;
      std::memcpy(input, data + pos, sizeof(float) * m);
      // Only the input is padded: behind its end the last value is held.
      for (int32_t k = m; k < count; ++k) input[k] = input[m - 1];
      float saved[kHistory];
      int32_t savedCount = 0;
      if (full) {
        savedCount = std::min(kHistory, d);
        std::memcpy(saved, data + d - savedCount, sizeof(float) * savedCount);
      }
      GaussFilterRecord record = f.Filter;
      record.SkipEnd = !(r.Finished || full);
      float* output = input + count + 1;
      if (count >= n && RealParam_Filter(record, input, output, count)) {
        // The outputs the filter wrote, never past the page.
        const int32_t written = record.SkipEnd ? std::max(0, count - 1 - n) : count;
        const int32_t copy = std::min(written, d - pos);
        std::memcpy(data + pos, output, sizeof(float) * std::max(0, copy));
        if (r.Finished || full) {
          f.FilteredPosition = pos + std::min(m, d - pos);
        } else {
          f.FilteredPosition = pos + std::max(0, m - n);
          std::memcpy(f.History, work + std::max(0, m - n), sizeof f.History);
        }
        if (full) {
          std::fill(f.History, f.History + kHistory, saved[0]);
          std::memcpy(f.History + kHistory - savedCount, saved, sizeof(float) * savedCount);
          fullPage[i] = true;
        }
      }
    }
  }
  trace->LoadedPoints = std::clamp(f.FilteredPosition, 0, d);
}

void RestoreFilter_Continuous(TraceRecord* trace) {
  const int32_t i = TraceIndex_Continuous(trace);
  if (i == 0) return;
  ContFilter& f = R().Filters[i];
  double* bandwidth = Bandwidth(trace);
  if (bandwidth && *bandwidth > 0.0) trace->LoadedPoints = f.SavedLoaded;
  if (fullPage[i]) {
    f.FilteredPosition = 0;
    fullPage[i] = false;
  }
}

void WrapFilter_Continuous(TraceRecord* trace) {
  const int32_t i = TraceIndex_Continuous(trace);
  if (i == 0) return;
  const int32_t page = R().DisplayPoints[i];
  if (page > 0) R().Filters[i].FilteredPosition %= page;
}

void ShiftFilter_Continuous(TraceRecord* trace, int32_t points) {
  const int32_t i = TraceIndex_Continuous(trace);
  if (i == 0) return;
  R().Filters[i].FilteredPosition -= points;
}

namespace {
void SetupFilterOfTrace(TraceRecord* trace) {
  const int32_t i = TraceIndex_Continuous(trace);
  if (i > 0) corners[i] = 0.0;
  SetupFilters_Continuous(trace);
}
bool SetupContinuous(Stimulation*) { return SetupSequence_Continuous(); }
bool ContinuousRunning() { return Running_Continuous; }
}  // namespace

void Install_ContinuousChunks() {
  Services_Continuous.SetupFilter = SetupFilterOfTrace;
  Services_StimRun.SetupContinuous = SetupContinuous;
  Services_StimRun.ContinuousRunning = ContinuousRunning;
}
