// Continuous acquisition: the kind of run, the run context and the set-up
// of a series.
#include "acquisition/Continuous.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "core/Decode.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/StimDecode.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Set only by SetupSequence_Continuous, and true only when the continuous buffers were obtained.
// FinishedSequence_Continuous clears it and does nothing while it is false.
bool Running_Continuous = false;
bool Stopped_Continuous = false;
ContinuousRun Run_Continuous;
char Message_Continuous[256];
// The hooks through which continuous acquisition reaches lock-in, imaging, analysis and display.
// Every hook holds a default from ResetServices_Continuous, so callers never test for an empty
// one.
ContinuousServices Services_Continuous;

namespace {

ContinuousRun& R() { return Run_Continuous; }
ContinuousServices& S() { return Services_Continuous; }

StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }
StimSegment* SegmentAt(StimChannel* c, int32_t i) { return static_cast<StimSegment*>(Get_Tree(c, i)); }

void Alert(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// Sets the count to 0 for a trace whose SourceKind is 4; any other trace keeps the count it came
// with.
void DefPhotometryChunk(Stimulation*, StimChannel*, SeriesRecord*, SweepRecord*, TraceRecord* trace, float*,
                        int32_t& count) {
  if (trace && trace->SourceKind == 4) count = 0;
}
bool DefSetupLockIn(Stimulation*, int32_t*, int32_t) { return false; }
bool DefInitLockInSweep(Stimulation*, SweepRecord*, SeriesRecord*) { return false; }
void DefNothing() {}
bool DefFalse() { return false; }
bool DefImaging(Stimulation*) { return false; }
void DefEnable(bool) {}
void DefPage(int32_t) {}
void DefTitle(SeriesRecord*) {}
void DefFilter(TraceRecord*) {}

// Rounds halves away from zero and holds results within ±2e9. For example, 3e9 gives 2000000000,
// and NaN fails the test and gives 0.
int32_t Round(double x) {
  if (!(std::fabs(x) < 2.0e9)) return x > 0 ? 2000000000 : (x < 0 ? -2000000000 : 0);
  return static_cast<int32_t>(std::lround(x));
}

// True only when the sequence has at least one leak and at least one channel has leaks switched
// on.
bool HasLeaks(Stimulation* sequence) {
  if (sequence->NumberOfLeaks <= 0) return false;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i)
    if (ChannelAt(sequence, i)->LeakOn) return true;
  return false;
}

// The page width as the settings give it.
double PageWidthFromSettings(Stimulation* sequence, bool longSweeps) {
  ProgramSettings& p = Settings_Setup;
  // With long sweeps, the width comes straight from the sequence. A fixed x width gives the
  // absolute span, and the settings' FixedXmin is set to 0 as a side effect.
  if (longSweeps) return GetPageWidth_StimRun(sequence);
  if (p.FixedXWidth) {
    const double width = std::fabs(p.FixedXmax - p.FixedXmin);
    p.FixedXmin = 0.0;
    return width;
  }
  // The time span scales the sequence's page width. For example, StartTime 0.2 and EndTime 0.7
  // give 0.5 of it. A span of zero or less is written back as EndTime 1.0, and StartTime is always
  // reset to 0.
  double d = p.EndTime - p.StartTime;
  if (d <= 0.0) {
    p.EndTime = 1.0;
    d = 1.0;
  }
  p.StartTime = 0.0;
  return GetPageWidth_StimRun(sequence) * d;
}

void ResetFilter(ContFilter& f) {
  // The memset clears every field first, so only the three flags below differ from zero.
  std::memset(&f, 0, sizeof f);
  f.Filter.HistoryBeforeStart = true;
  f.Filter.MirrorAtEnd = false;
  f.Filter.SkipEnd = true;
}

}  // namespace

// Installs do-nothing defaults. Predicates answer false, while ImagingSweepAcquired answers true,
// so a missing imaging module never holds up a sweep.
void ResetServices_Continuous() {
  ContinuousServices& s = Services_Continuous;
  s.SetupLockIn = DefSetupLockIn;
  s.PhotometryChunk = DefPhotometryChunk;
  s.InitLockInSweep = DefInitLockInSweep;
  s.FinishLockIn = DefNothing;
  s.LockInChunk = [](Stimulation*, int32_t, int32_t, int32_t, TraceRecord*) {};
  s.ClearLockInChunks = DefNothing;
  s.LockInResults = DefNothing;
  s.LockInSweepDone = DefNothing;
  s.ComputeChirp = [](SeriesRecord*, SweepRecord*, Stimulation*) {};
  s.HasParametric = DefFalse;
  s.OnlineAnalysis = [](SeriesRecord*, SweepRecord*, Stimulation*, bool, bool) {};
  s.OnlinePlot = [](SeriesRecord*, SweepRecord*, Stimulation*, bool) {};
  s.UseForImaging = DefImaging;
  s.ImagingSweepAcquired = [](bool) { return true; };
  s.ImagingProcessChunk = [](float* const*, int32_t) { return 0; };
  s.Erase = DefNothing;
  s.EnableAutoSeries = DefEnable;
  s.ShowPage = DefPage;
  s.SetTitle = DefTitle;
  s.SetupFilter = DefFilter;
  s.UpdateMenus = DefNothing;
}

namespace {
// Runs ResetServices_Continuous during static initialisation, so the hooks are filled before any
// set-up.
struct InstallDefaults {
  InstallDefaults() { ResetServices_Continuous(); }
} installDefaults;
}  // namespace

int32_t TraceIndex_Continuous(const TraceRecord* trace) {
  // Valid counts are 1..32. Anything else, including a null trace, raises an alert and yields 0.
  if (!trace || trace->TraceCount < 1 || trace->TraceCount > 32) {
    Alert("illegal Trace or TraceCount");
    return 0;
  }
  return trace->TraceCount;
}

void ResetRun_Continuous() {
  ContinuousRun& r = R();
  // CommonFactor starts at 1 because SetupSequence_Continuous multiplies channel compression
  // factors into it.
  std::memset(&r, 0, sizeof r);
  r.PageWidth = 0.4;
  r.DisplayRate = 20.0;
  r.CommonFactor = 1;
  r.PageNumber = 1;
  for (ContFilter& f : r.Filters) ResetFilter(f);
  r.MathFirst = true;
  r.AnalysisPending = true;
  r.Linear = true;
  r.FirstPlot = true;
  r.FirstChunk = true;
}

void InitModule_Continuous() {
  Running_Continuous = false;
  Stopped_Continuous = false;
  ResetRun_Continuous();
  Clear_Strings(Message_Continuous);
}

void WillBeContinuous_Continuous(Stimulation* sequence, double& maxLength, bool& longSweeps,
                                 bool& continuous) {
  maxLength = 0.0;
  longSweeps = false;
  continuous = false;
  if (!sequence) return;
  maxLength = MaxSweepLength_StimDecode(sequence);
  // A run is continuous when redraw is allowed and the sequence contains a continuous segment.
  // Long sweeps need the opposite case, plus no running average above 1, a longest sweep of at
  // least 1.0, and no leaks.
  continuous = !sequence->NoContRedraw && ContinuousSegmentInSequence_CheckStim(sequence);
  longSweeps = !sequence->NoContRedraw && !continuous && Services_StimRun.RunningAverage() <= 1 &&
               maxLength >= 1.0 && !HasLeaks(sequence);
  ProgramSettings& p = Settings_Setup;
  // Either subtraction mode rules out long sweeps. Only in a continuous run is the setting
  // switched off, with an alert and a menu update. The trace-buffer case is checked only when
  // reference subtraction is off.
  if (p.SubRefSeries) {
    longSweeps = false;
    if (continuous) {
      p.SubRefSeries = false;
      Alert("## Subtraction of Reference Series disabled for continuous acquisition! ##");
      S().UpdateMenus();
    }
  } else if (p.SubTBuffers) {
    longSweeps = false;
    if (continuous) {
      p.SubTBuffers = false;
      Alert("## Subtraction of Trace Buffers disabled for continuous acquisition! ##");
      S().UpdateMenus();
    }
  }
}

bool ZeroValid_Continuous(Stimulation* sequence, int32_t& zeroSamples) {
  zeroSamples = 0;
  if (!sequence || !(sequence->SampleInterval > 0.0)) return false;
  // The longest zero span a stored zero segment may have. For example, an interval of 1e-4 gives a
  // limit of 1000 samples.
  const int32_t limit = Round(0.1 / sequence->SampleInterval);
  bool found = false;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    if (c->AdcMode == 0 || c->ZeroSegment <= 0) continue;
    StimChannel* source = GetChannelDASource_StimDecode(c, sequence);
    // The zero segment must exist, and no segment before it may be stored. Otherwise the zero span
    // is rejected.
    if (!source || Entries_Tree(source) < c->ZeroSegment) return false;
    for (int32_t k = 1; k < c->ZeroSegment; ++k)
      if (SegmentStored_StimDecode(SegmentAt(source, k))) return false;
    StimSegment* zero = SegmentAt(source, c->ZeroSegment);
    // All sweeps are walked only when the zero segment's duration changes from sweep to sweep;
    // otherwise sweep 1 stands for all.
    const bool varies = sequence->NumberSweeps > 1 &&
                        (zero->DeltaTFactor != 1.0 || zero->DeltaTIncrement != 0.0);
    const int32_t sweeps = varies ? sequence->NumberSweeps : 1;
    int32_t end = 0;
    ForWalkedSweeps_StimDecode(sweeps, [&](int32_t n) {
      int32_t before = 0, inSegment = 0;
      SegmentSamples_StimDecode(n, sequence, source, c->ZeroSegment, before, inSegment);
      const int64_t e = int64_t{before} + inSegment;
      // The end of the zero segment, meaning the samples before it plus its own, is clamped to the
      // int32 range.
      if (e > end) end = static_cast<int32_t>(std::min<int64_t>(e, INT32_MAX));
    });
    if (SegmentStored_StimDecode(zero) && end > limit) return false;
    zeroSamples = std::max(zeroSamples, end);
    found = true;
  }
  // zeroSamples is the largest end over all channels. It counts only when some channel has a zero
  // segment and the span is at least 2 samples.
  return found && zeroSamples >= 2;
}

bool SetupSequence_Continuous() {
  Running_Continuous = false;
  Stopped_Continuous = false;
  ResetRun_Continuous();
  ContinuousRun& r = R();
  AqDescr& d = AqDescr_StimRun;
  r.Group = d.Group;
  r.Simulated = d.Simulated;
  r.Store = d.StoreSeries;
  r.SlowData = d.SlowAcquisition;
  r.AdBytes = d.SlowAcquisition ? 4 : 2;
  r.Sweep = nullptr;
  r.Series = nullptr;
  r.Stim = d.StimCopy;
  r.SweepNumberAdr = &d.SweepNumber;
  r.AdList = d.AdcList;
  r.DacTemplates = d.DacTemplates;
  r.ReadCountAdr = &d.SimPointsRead;
  Stimulation* seq = r.Stim;
  // The run copies its context from AqDescr_StimRun before checking the sequence, so the context
  // is set even when this returns false.
  if (!seq || !(seq->SampleInterval > 0.0)) return false;

  double maxLength = 0.0;
  bool continuous = false;
  WillBeContinuous_Continuous(seq, maxLength, r.LongSweeps, continuous);
  // False means the series needs neither continuous nor long-sweep handling.
  if (!continuous && !r.LongSweeps) return false;

  int32_t zeroSamples = 0;
  r.ZeroValid = ZeroValid_Continuous(seq, zeroSamples);
  r.ZeroSamples = zeroSamples;

  const int32_t channels = Entries_Tree(seq);
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannel* c = ChannelAt(seq, i);
    if (c->AdcMode < 1 || c->AdcMode > 3) continue;
    if (c->CompFactor > 1) {
      // A compressing channel needs a skip in 0..factor-1 and an offset between -skip and 0.
      if (c->CompSkip < 0 || c->CompSkip >= c->CompFactor) {
        Alert("## CompressionSkip must be >= 0 and < CompressionFactor! ##");
        return false;
      }
      if (c->CompOffset > 0 || c->CompOffset < -c->CompSkip) {
        Alert("## CompressionOffset must be <= 0 and >= -CompressionSkip! ##");
        return false;
      }
    }
    // A factor of 0 or below compresses nothing.
    if (c->CompFactor > 1 && r.CommonFactor % c->CompFactor != 0) {
      const int64_t product = static_cast<int64_t>(r.CommonFactor) * c->CompFactor;
      if (product > 1000000000) {
        Alert("## Channel compression(s) too extreme for continuous operation! ##");
        return false;
      }
      r.CommonFactor = static_cast<int32_t>(product);
    }
  }

  const double interval = seq->SampleInterval;
  const int32_t maxPoints = State_StimBase.MaxSamplePoints;
  r.PageWidth = PageWidthFromSettings(seq, r.LongSweeps);

  // The page may not be narrower than 0.4, or than the whole trace capacity if that is shorter.
  // For example, 100000 points at 1e-5 give 1.0, so the floor is 0.4.
  const double minWidth = std::min(maxPoints * interval, 0.4);
  if (r.PageWidth < minWidth - 0.001) {
    r.PageWidth = minWidth;
    char number[16] = "";
    Fixed_Decode(minWidth, number, 6, 3);
    char line[96] = "## Page width increased to minimum of ";
    Concat_Strings(line, number);
    Concat_Strings(line, " s! ##");
    Alert(line);
  }
  if (r.PageWidth > maxLength && !r.RingMode && !Settings_Setup.FixedXWidth)
    r.PageWidth = maxLength;

  const int32_t total = TotalSeriesSamples_StimDecode(seq);
  // Ring mode is used when the whole series does not fit one trace buffer. It is never chosen for
  // long sweeps, which keep the reset value.
  if (!r.LongSweeps) r.RingMode = total > maxPoints;
  if (r.RingMode) {
    r.TracePoints = maxPoints;
    r.PageLimit = maxPoints;
  } else {
    r.TracePoints = MaxSweepPoints_StimDecode(seq);
    r.PageLimit = total;
  }

  r.MinPage = Round(minWidth / interval);
  // A page must cover at least one full compression cycle, and that cycle must fit the page limit.
  if (r.MinPage < r.CommonFactor) {
    r.MinPage = r.CommonFactor;
    if (r.MinPage > r.PageLimit) {
      Alert("## Channel compression(s) too extreme for continuous operation! ##");
      return false;
    }
  }
  if (r.RingMode) {
    // Ring mode trims both values down to multiples of CommonFactor. For example, 100000 with a
    // factor of 24 becomes 99984.
    r.PageLimit -= r.PageLimit % r.CommonFactor;
    r.MinPage -= r.MinPage % r.CommonFactor;
  }

  r.PagePoints = Round(r.PageWidth / interval);
  // Outside ring mode, the page lies between MinPage and PageLimit unless the x width is fixed.
  if (!r.RingMode && !Settings_Setup.FixedXWidth)
    r.PagePoints = std::clamp(r.PagePoints, r.MinPage, std::max(r.MinPage, r.PageLimit));

  if (r.RingMode) {
    r.AdPoints = maxPoints;
    // When CommonFactor exceeds the ring capacity, the run is abandoned, but the function still
    // returns true. Non-stored data are removed and Running_Continuous stays false.
    if (maxPoints / r.CommonFactor < 1) {
      Alert("## Channel compression(s) too extreme for continuous operation! ##");
      bool changed = false;
      RemoveNonStored_FileIO(d.Group, changed, true);
      return true;
    }
    // Rounds up past maxPoints to a whole multiple of the factor. For example, 100000 with 24
    // gives 4167×24 = 100008.
    r.AdPoints = (maxPoints / r.CommonFactor + 1) * r.CommonFactor;
  } else {
    r.AdPoints = total + r.CommonFactor;
  }

  int32_t traceBuffers = 0, adBuffers = 0;
  bool wordInputs = false;
  // Each input of modes 1..4 gets a trace buffer, and each mode-1 input gets an AD buffer. All
  // mode-2 and mode-3 inputs share one AD buffer for the input word.
  for (int32_t i = 1; i <= channels; ++i) {
    const uint8_t mode = ChannelAt(seq, i)->AdcMode;
    if (mode >= 1 && mode <= 4) ++traceBuffers;
    if (mode == 1) ++adBuffers;
    if (mode == 2 || mode == 3) wordInputs = true;
  }
  if (wordInputs) ++adBuffers;
  // Slow acquisition delivers 4-byte samples: the AD ring is sized in
  // 2-byte units, so it gets twice the points.
  const int64_t adUnits = static_cast<int64_t>(r.AdPoints) * (r.AdBytes / 2);
  // Running_Continuous records whether the AD ring fits in int32 and whether the allocation
  // succeeded. The set-up itself still returns true.
  Running_Continuous = adUnits <= INT32_MAX &&
                       AllocateBuffers_ContAlloc(traceBuffers, adBuffers, r.TracePoints,
                                                 static_cast<int32_t>(adUnits));

  // Recomputed from whole points, so the width matches the samples actually drawn.
  r.PageWidth = r.PagePoints * interval;
  // Lock-in is active only when the sequence has it and the hook accepts it; the default hook
  // refuses.
  r.LockIn = d.HasLockIn && S().SetupLockIn(seq, r.Skipped, 32);
  r.Chirp = d.HasChirp;
  r.Parametric = S().HasParametric();
  if (!Settings_Setup.OverlayAll) S().Erase();
  S().EnableAutoSeries(false);
  return true;
}

// Re-enables the auto series that set-up turned off, and finishes lock-in first when it was
// running.
void FinishedSequence_Continuous() {
  if (!Running_Continuous) return;
  if (R().LockIn) S().FinishLockIn();
  S().EnableAutoSeries(true);
  Running_Continuous = false;
}

bool DataBreak_Continuous() { return R().DataBreak; }
bool Aborted_Continuous() { return R().Break; }
