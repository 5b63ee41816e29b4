// The editor's sequence checks, the reactions of its timing fields and the
// scan-rate mode of a sequence.
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "pgf_editor/PgfProcsLocal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

using namespace pgf_procs_local;

constexpr double kBlinkSeconds = 0.5;  // the "NOT Checking" text's blinking
// This is the time of the next blink. DoBlink_PgfProcs moves it on by kBlinkSeconds each time it
// acts.
RealTimeSeconds nextBlink = 0;

// The voltage a segment ends at: the channel's holding when it takes it.
double SegmentVoltage(const StimSegment* g, const StimChannel* c) {
  // VoltageSource 1 makes the segment end at the channel's holding instead of its own Voltage.
  return g->VoltageSource == 1 ? c->Holding : g->Voltage;
}

using SegmentProc = void (*)(StimSegment* segment, StimChannel* channel, double& previous);

void SegScanRateToDuration(StimSegment* g, StimChannel* c, double& previous) {
  // Any DurationSource of 1 is set back to 0, so the recomputed value stands.
  if (g->DurationSource == 1) g->DurationSource = 0;
  const double v = SegmentVoltage(g, c);
  if (g->SegmentClass == 1) {
    const double r = g->ScanRate;
    if (r != 0.0 && std::isfinite(r)) {
      // Example: from 0 up to 1 at rate 0.5, d = 2. Down from 1 to 0 at rate 0.5, d = -2, which
      // becomes 2 with the rate flipped to -0.5.
      double d = (v - previous) / r;
      if (!std::isfinite(d)) d = 0.0;
      if (d < 0.0) {
        d = -d;
        g->ScanRate = -r;
      }
      g->Duration = d;
    } else {
      // A rate of 0 (or not a number) cannot be reached: no duration.
      g->Duration = 0.0;
      if (!std::isfinite(r)) g->ScanRate = 0.0;
    }
  }
  // previous carries each segment's end voltage, non-ramp segments included, so the next ramp
  // starts from it.
  previous = v;
}

void SegDurationToScanRate(StimSegment* g, StimChannel* c, double& previous) {
  if (g->DurationSource == 1) g->DurationSource = 0;
  const double v = SegmentVoltage(g, c);
  if (g->SegmentClass == 1) {
    const double d = g->Duration;
    // rate = (v - previous) / d. Example: 0 to 1 over 2 gives 0.5. A duration of zero or less
    // gives 0.
    double rate = d > 0.0 ? (v - previous) / d : 0.0;
    g->ScanRate = std::isfinite(rate) ? rate : 0.0;
  } else {
    g->ScanRate = 0.0;
  }
  previous = v;
}

void SegScanRateOff(StimSegment* g, StimChannel*, double&) {
  // With scan rates off, every segment gets rate 1.0 and ramps lose their duration increment.
  g->ScanRate = 1.0;
  if (g->SegmentClass == 1) g->DeltaTIncrement = 0.0;
}

void CheckScanRateSegment(StimSegment* g, StimChannel*, double&) {
  if (g->SegmentClass != 1) g->ScanRate = 0.0;
}

void CheckDurationSegment(StimSegment* g, StimChannel*, double&) {
  if (g->DeltaTFactor == 0.0) g->DeltaTFactor = 1.0;
}

// Only the current channel is converted; the others keep their values.
void ForAllSegmentsDo(Stimulation*, SegmentProc proc) {
  // The walk starts from the channel's Holding voltage.
  StimChannel* c = GetCurrentChannel_PgfDialog();
  if (!c) return;
  double previous = c->Holding;
  for (int32_t k = 1; k <= Count(c); ++k) proc(Child<StimSegment>(c, k), c, previous);
}

void CheckStimulus(Stimulation* s) {
  ForAllSegmentsDo(s, s->UseScanRates ? CheckScanRateSegment : CheckDurationSegment);
}

// This file's procedures act in any selection mode except 1.
bool Committed() { return GetSelectionMode_ModDialog() != 1; }

}  // namespace

// The pool tree is withheld in the replay view, so checks there run without it.
TreeHandle GetCurrentTree() { return State_StimBase.ShowingReplaySeq ? nullptr : PgfPoolTree_PgfBase; }

void ActivateChecks(bool showAlerts, bool firstCheck) {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  // A duplicate name is checked only for sequences not marked valid. It stops checking without
  // running the full check.
  if (!s->IsValid && DoFindSequence(s->EntryName, s)) {
    std::string text = "Stimulus name \"" + std::string(s->EntryName, strnlen(s->EntryName, sizeof s->EntryName)) +
                       "\" is not unique!";
    // The alert text is cut to 255 characters.
    if (text.size() > 255) text.resize(255);
    OK_Alert(StrIn::C(text.c_str()));
    CheckingEnabled_PgfBase = false;
    return;
  }
  bool first = firstCheck;
  // The check's result sets the flag. Only a passing sequence also has its sample interval
  // checked, and a change asks for a redraw.
  CheckingEnabled_PgfBase = CheckStim_PgfHooks(GetCurrentTree(), s, first, showAlerts, false);
  if (CheckingEnabled_PgfBase) {
    bool accept = true, changed = false;
    CheckSampleInterval_PgfHooks(s, showAlerts, accept, changed);
    if (changed) NeedsRedraw_PgfBase = true;
  }
}

bool SequenceWithoutErrors(StrOut message) {
  // message is emptied first.
  if (message.s && message.high >= 0) message.s[0] = 0;
  if (Stimulation* s = GetCurrentSequence_PgfDialog()) CheckForLeak_CheckStim(s, true);
  if (!CheckingEnabled_PgfBase) {
    ActivateChecks(false, true);
    // Whatever the silent check found, checking is switched on afterwards.
    CheckingEnabled_PgfBase = true;
  }
  return true;
}

void EnableChecks_PgfProcs() {
  // Switching checking on runs the full check with alerts, which may turn it off again.
  if (CheckingEnabled_PgfBase) ActivateChecks(true, true);
  UpdateChecks_PgfProcs();
}

void UpdateChecks_PgfProcs() {
  DialogItem* it = Item(kChecking_PgfFill);
  // Views that cannot be edited always count as checking.
  if (State_StimBase.ShowingReplaySeq || State_StimBase.PgfReadOnly) {
    CheckingEnabled_PgfBase = true;
    if (it) Assign_Strings(it->text, "Read only");
  } else {
    Stimulation* s = GetCurrentSequence_PgfDialog();
    // An invalid sequence turns checking off here, as well as in ActivateChecks.
    if (s && !s->IsValid) CheckingEnabled_PgfBase = false;
    if (it) Assign_Strings(it->text, StrIn::C(CheckingEnabled_PgfBase ? "Checking" : "NOT Checking"));
  }
  // The item is bound to the flag once and keeps its procedures.
  if (it && it->value != &CheckingEnabled_PgfBase) {
    FillProcField_ModDialogUt(D(), kChecking_PgfFill, &CheckingEnabled_PgfBase, it->executeProc, it->updateProc);
  }
}

void DoBlink_PgfProcs() {
  const RealTimeSeconds now = GetTime_RealTime();
  if (!Due_ClockGuard(now, nextBlink, kBlinkSeconds)) return;
  nextBlink = now + kBlinkSeconds;
  if (Item(kChecking_PgfFill) && D().open) InvertItem_ModDialog(&D(), kChecking_PgfFill);
}

void CheckTimeSegments_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (s && CheckingEnabled_PgfBase) SyncTimeSegments_CheckStim(GetCurrentTree(), s, false);
}

void CheckIfSampleMultiple_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  // The replay view and selection mode 1 leave the field unchanged.
  if (!s || State_StimBase.ShowingReplaySeq || !Committed()) return;
  // A sample interval of 0 or less (or not a number) cannot be realised:
  // the correction starts from the shortest one instead.
  if (!(s->SampleInterval > 0.0) || !std::isfinite(s->SampleInterval)) s->SampleInterval = 5e-6;
  CorrectSampleInterval_CheckStim(s);
}

void CheckSweepInterval_PgfProcs() {
  CheckIfSampleMultiple_PgfProcs();
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  if (!std::isfinite(s->SweepInterval)) s->SweepInterval = 0.0;
  // The check runs only for more than one sweep. A sweep interval below the sample interval, such
  // as 0, is left as it is.
  if (s->NumberSweeps > 1 && s->SweepInterval >= s->SampleInterval) {
    const double shortest = MinSweepInterval_StimDecode(s);
    if (s->SweepInterval < shortest) {
      s->SweepInterval = shortest;
      OK_Alert("Sweep Interval must be at least sweep duration (or zero).");
    }
  }
}

void SetStartSeg_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  // A start segment of 0 or less resets both the segment and the start time.
  if (s->DataStartSegment <= 0) {
    s->DataStartSegment = 0;
    s->DataStartTime = 0.0;
  }
}

void SetStartTime_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  if (!std::isfinite(s->DataStartTime) || s->DataStartTime < 0.0) s->DataStartTime = 0.0;
  // A start time above 1e-6 with no start segment ties it to segment 1.
  if (s->DataStartTime > 1e-6 && s->DataStartSegment == 0) s->DataStartSegment = 1;
  SetStartSeg_PgfProcs();
}

void DoStartWait_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  DialogItem* it = Item(153);
  if (!s || !it || Dragging()) return;
  // In the check set, bit 0 is continuous redraw, bit 2 sweeps and bit 3 series.
  const uint16_t set = it->part.list.checkSet ? *it->part.list.checkSet : 0;
  s->NoContRedraw = !(set & 1u);
  if (s->NoContRedraw && ContinuousSegmentInSequence_CheckStim(s)) {
    s->NoContRedraw = false;
    WriteAlertLine_TermIO("Continuous redraw always active for continuous segments!");
  }
  if (Settings_Setup.Probes > 0) {
    const bool sweeps = set & (1u << 2), series = set & (1u << 3);
    uint8_t kind = 0;
    // With both bits set, a template of kind 2 becomes 1 and any other becomes 2.
    if (sweeps && series) kind = s->HTTemplate == 2 ? 1 : 2;
    else if (series) kind = 2;
    else if (sweeps) kind = 1;
    // A template kind is refused for a sequence of more than one channel and falls back to 0.
    if (kind > 0 && Count(s) > 1) {
      Beep_Alert();
      OK_Alert("A HT-Template cannot have more than one channel!");
      kind = 0;
    }
    s->HTTemplate = kind;
    s->ProbeParams = false;
  }
}

void ToggleScanRate_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || Dragging()) return;
  // UseScanRates already holds the new state. Turned on, the rates are computed from the
  // durations; turned off, the rates are reset.
  if (s->UseScanRates) {
    DurationToScanRate();
  } else {
    ForAllSegmentsDo(s, SegScanRateOff);
  }
}

void SetVoltage_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  // While scan rates are used, a new voltage keeps the rates and recomputes the durations.
  if (s && s->UseScanRates) ScanRateToDuration();
}

void SetDuration_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (s && s->UseScanRates) DurationToScanRate();
}

void SetScanRate_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (s && s->UseScanRates) ScanRateToDuration();
}

void ScanRateToDuration() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || Dragging()) return;
  ForAllSegmentsDo(s, SegScanRateToDuration);
  CheckStimulus(s);
}

void DurationToScanRate() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || Dragging()) return;
  ForAllSegmentsDo(s, SegDurationToScanRate);
  CheckStimulus(s);
}

void AddaptScanRate_PgfProcs(bool on, bool redraw) {
  if (!D().items) return;
  if (DialogItem* it = Item(39)) {
    std::string label = on ? "Scan-fact./incr." : "t-fact./incr.";
    if (!on && ProgramKind_StimBase <= 1) label += " [ms]";
    Assign_Strings(it->text, StrIn::C(label.c_str()));
  }
  bool changed = false;
  // These seven items are 14 apart, one per segment column of the scan-rate row. Their defined
  // flag follows on, and items of unknown kind are skipped.
  for (int32_t i : {40, 54, 68, 82, 96, 110, 124}) {
    if (i < 1 || i > D().itemCount || !D().items[i]) continue;
    DialogItem* it = D().items[i];
    if (it->defined != on && it->kind != NotKnown_ItemKind) {
      it->defined = on;
      changed = true;
    }
  }
  // A redraw is asked for only when some item's flag changed.
  if (redraw && changed) NeedsRedraw_PgfBase = true;
}
