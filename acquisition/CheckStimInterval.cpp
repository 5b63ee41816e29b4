// Segment durations of a sequence against its sample interval.
#include <cmath>
#include <cstdint>

#include "acquisition/CheckStim.h"
#include "acquisition/CheckStimPrivate.h"
#include "daq/TanqBase.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "window/TermIO.h"

using namespace CheckStimPrivate;

namespace {

constexpr uint16_t kLockIn = 1u << 3;
constexpr uint16_t kWavelength = 1u << 4;

// x rounded to the nearest integer, halves away from zero, held within the
// 32-bit range (NaN counts as 0).
int64_t Nint(double x) {
  if (std::isnan(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483648.0) return -2147483648LL;
  return std::llround(x);
}

struct Measure {
  int64_t points = 0;
  int32_t first = 0;
  bool misaligned = false;
};

// The channel's lock-in cycle rounded to at least 4 whole sample
// intervals; 0 when it has no lock-in wave.
double LockInCycle(StimChannel* c, double si) {
  if (!(c->StimFlags & kLockIn)) return 0.0;
  double* cycle = nullptr;
  for (int32_t i = 1; StimSegment* s = Segment(c, i); ++i) {
    if (s->SegmentClass == 3 && c->ChanFlag1) {
      cycle = &c->SineCycle;
      break;
    }
    if (s->SegmentClass == 4 && c->ChanFlag2) {
      cycle = c->ChanFlag1 ? &c->SineCycle : &c->SquareCycle;
      break;
    }
  }
  if (!cycle) return 0.0;
  int64_t k = Nint(*cycle / si);
  if (k < 4) k = 4;
  *cycle = static_cast<double>(k) * si;
  return *cycle;
}

// Measures one channel: its points at the sample interval, its first
// segment and whether its durations are whole intervals. With lockIn, the
// durations become whole lock-in cycles: those of the first channel that
// has one, later channels on the same timing only count conflicts.
Measure FaultySampleInterval(Stimulation* sequence, StimChannel* channel, bool lockIn, int32_t& conflicts) {
  Measure m;
  const double si = sequence->SampleInterval;
  const double cycle = lockIn ? LockInCycle(channel, si) : 0.0;
  StimChannel* timeSource = GetChannelTimeSource_StimDecode(channel);
  const bool setting = conflicts < 1;
  double total = 0.0;
  for (int32_t i = 1;; ++i) {
    StimSegment* s = Segment(channel, i);
    StimSegment* timed = Segment(timeSource, i);
    if (!s || !timed || s->SegmentClass == 2) break;
    if (m.first == 0) m.first = i;
    if (cycle > 0.0) {
      const double d = static_cast<double>(Nint(timed->Duration / cycle)) * cycle;
      if (channel->OwnTime || setting) {
        timed->Duration = d;
        if (!channel->OwnTime) conflicts = 1;
      } else if (std::fabs(timed->Duration - d) >= 0.5 * si) {
        ++conflicts;
      }
    }
    const int64_t n = Nint(timed->Duration / si);
    const int64_t previous = m.points;
    total += timed->Duration;
    m.points = Nint(total / si);
    if (!m.misaligned) {
      const double d = timed->Duration;
      m.misaligned = (si > 1.0001 * d && 1.0001 * d > 1e-15) || m.points != previous + n;
    }
  }
  return m;
}

// Durations of the channel's time source as whole intervals: with
// twoPoints the first measured segment lasts two intervals; with align
// every segment is rounded to whole intervals (one interval for a short
// one that is not next to nothing), and at least one interval in all.
void DoFixSampleInterval(Stimulation* sequence, StimChannel* channel, double interval, int32_t first,
                         bool twoPoints, bool align) {
  StimChannel* timeSource = GetChannelTimeSource_StimDecode(channel);
  if (twoPoints) {
    if (StimSegment* s = Segment(timeSource, first)) s->Duration = 2.0 * interval;
  }
  if (!align) return;
  double sum = 0.0;
  StimSegment* firstStored = nullptr;
  for (int32_t i = 1;; ++i) {
    StimSegment* own = Segment(channel, i);
    StimSegment* timed = Segment(timeSource, i);
    if (!own || !timed) break;
    const int64_t k = Nint(timed->Duration / interval);
    if (k >= 1)
      timed->Duration = static_cast<double>(k) * interval;
    else
      timed->Duration = timed->Duration >= 0.01 * MinSamplingTime ? interval : 0.0;
    sum += timed->Duration;
    if (!firstStored && SegmentStored_StimDecode(own)) firstStored = timed;
  }
  if (sum < interval && firstStored) firstStored->Duration = interval;
  (void)sequence;
}

// Asks "Fix" for a channel with too few points; TRUE when it may be fixed.
bool AskFix(Stimulation* sequence, StimChannel* channel, bool daSide, int32_t first, bool interactive) {
  if (daSide) {
    ErrorTitle(sequence, channel, interactive);
    Concat_Strings(ErrorMessage_CheckStim, "There must be at least 2 points per DA channel: ");
  } else {
    Assign_Strings(ErrorMessage_CheckStim, "There must be at least 1 point per trace: ");
  }
  AppendLF(ErrorMessage_CheckStim, interactive);
  Concat_Strings(ErrorMessage_CheckStim, "fix  ");
  AppendInt(ErrorMessage_CheckStim, first);
  Concat_Strings(ErrorMessage_CheckStim, ". segment ?");
  if (!interactive) return false;
  Beep_Alert();
  return Choice_Alert(ErrorMessage_CheckStim, "Fix", "", "Cancel", 3) == 1;
}

// Asks "Change" for misaligned durations; the answer goes to change and
// no later finding of the call is asked.
void AskChange(Stimulation* sequence, StimChannel* channel, bool daSide, bool& interactive, bool& change) {
  ErrorTitle(sequence, channel, interactive);
  Concat_Strings(ErrorMessage_CheckStim, daSide ? StrIn("Durations must be multiple of Sample Interval. ")
                                                : StrIn("Durations should be multiple of "));
  if (!daSide) Concat_Strings(ErrorMessage_CheckStim, "Sample-Interval * Compression. ");
  Concat_Strings(ErrorMessage_CheckStim, "Change durations accordingly?");
  if (!interactive) return;
  Beep_Alert();
  change = Choice_Alert(ErrorMessage_CheckStim, "Change", "", "Cancel", 1) == 1;
  interactive = false;
}

}  // namespace

bool CheckSampleInterval_CheckStim(Stimulation* sequence, bool interactive, bool& change, bool& fixed) {
  if (!sequence) return false;
  const double si = sequence->SampleInterval;
  if (!(si > 0.0) || !std::isfinite(si)) {
    BeepAlert(sequence, nullptr, "The sample interval must be positive.", interactive);
    return false;
  }
  bool fixAnswer = false;
  int32_t conflicts = 0;

  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (i > 1 && !(c->OwnTime && c->DacMode != 0)) continue;
    const Measure m = FaultySampleInterval(sequence, c, true, conflicts);
    if (m.points < 2 && c->DacMode != 0) {
      if (!fixAnswer) {
        if (!AskFix(sequence, c, true, m.first, interactive)) return false;
        fixAnswer = true;
      }
    } else if (m.misaligned) {
      AskChange(sequence, c, true, interactive, change);
      if (!change) return false;
    }
    if (fixAnswer || m.misaligned) {
      fixed = true;
      DoFixSampleInterval(sequence, c, si, m.first, fixAnswer, m.misaligned);
    }
  }

  if (conflicts > 1) WriteAlertLine_TermIO("There are multiple LockIn Channels with conflicting Segment durations. ");

  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    StimChannel* link = Channel(sequence, c->LinkChannel);
    if (!link || c->AdcMode == 0 || c->AdcMode == 4) continue;
    // A factor below 1 is refused by the channel check; it divides nothing here.
    const int32_t compression = c->CompFactor > 1 ? c->CompFactor : 1;
    int32_t unused = 0;
    Measure m = FaultySampleInterval(sequence, link, false, unused);
    m.points /= compression;
    if (m.points < 1 && link->DacMode != 0 && !(link->StimFlags & kWavelength)) {
      if (!fixAnswer) {
        if (!AskFix(sequence, c, false, m.first, interactive)) return false;
        fixAnswer = true;
      }
    } else if (m.misaligned) {
      AskChange(sequence, c, false, interactive, change);
      if (!change) return false;
    }
    if (fixAnswer || m.misaligned) {
      fixed = true;
      DoFixSampleInterval(sequence, link, si * compression, m.first, fixAnswer, m.misaligned);
    }
  }
  return true;
}
