/*
 * Builds and runs cyclic-voltammetry protocol events: CheckParams corrects a CVParams in place,
 * BuildSequence writes the two-channel pool stimulation "CV" (a hold, ramps between the reversal
 * potentials and a return ramp), and CreateAnalysis sets up a nine-function online method for
 * current, potential and peaks. StartSequence runs check, build, loop reset and analysis in that
 * order. With auto ranging, each sweep widens the current extremes kept in the params, and after
 * the series the amplifier range is adapted and the owning REPEAT runs again or is stopped. The
 * file-level `saved` record keeps the ranging values BuildSequence changed until Restore hands
 * them back after the series, a break or a failed start.
 */
#include "methods/CV_Method.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "acquisition/CheckStim.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/ModDialogTools.h"
#include "methods/MethodBuild.h"
#include "methods/MethodHooks.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

constexpr double kLargest = 1.797693134862314e308;

// What auto ranging changed on the amplifier for the series.
struct Saved {
  // Values returned by the amplifier setters during a build with auto ranging; the two flags are
  // set only after the stimulus check passed, so Restore acts only for a build that succeeded.
  bool autoRanging;
  bool autoRangingSaved;
  bool stimRanging;
  bool stimRangingSaved;
};
Saved saved{};

// Gives the amplifier back the ranging settings the method changed.
void Restore() {
  // Each setting is handed back only when its flag is set, and both flags are cleared afterwards,
  // so a second call, or a call with no preceding build, changes nothing.
  if (saved.autoRangingSaved) SetAutoRanging_Amplifier(saved.autoRanging);
  if (saved.stimRangingSaved) SetStimRanging_Amplifier(saved.stimRanging);
  saved.autoRangingSaved = false;
  saved.stimRangingSaved = false;
}

// The current event when it is a cyclic voltammetry of the running protocol.
ProtocolEvent* RunningEvent() {
  // Null when no protocol is running or when the current event is not a CV event.
  if (!ProtocolRunning_MethodBuild()) return nullptr;
  ProtocolEvent* e = Event_ProtBase;
  return e && e->kind == CV_EventKind ? e : nullptr;
}

// The nearest REPEAT before the event at position when it is owned by
// "CV"; NIL otherwise.
ProtocolEvent* OwnLoop(ProtocolEvent* event, int32_t position) {
  bool sweep = false;
  int32_t pos = position;
  // Searches backwards from pos at the event's own level; the sweep flag is an out value this code
  // does not read.
  ProtocolEvent* r = FindPreviousEvent_ProtProcs(pos, event->level, Repeat_EventKind, false, false, false, sweep);
  if (!r) return nullptr;
  // The 32-byte owner field is copied into a zeroed 33-byte buffer, so an owner that fills all 32
  // bytes still ends before strcmp.
  char owner[33] = {};
  std::memcpy(owner, Params_ProtBase<RepeatParams>(r).owner, 32);
  return std::strcmp(owner, "CV") == 0 ? r : nullptr;
}

// The auto-ranging loop of the running event: its own REPEAT in mode
// "indefinite" with auto ranging on.
ProtocolEvent* RangingLoop(CVParams*& params) {
  ProtocolEvent* e = RunningEvent();
  // params is written only on success, so callers must test the returned loop before using it.
  if (!e || !On_ProtBase(Params_ProtBase<CVParams>(e).autoRanging)) return nullptr;
  ProtocolEvent* loop = OwnLoop(e, CurrentEvent_ProtBase);
  // Mode 1 is the value StartSequence gives the loop when auto ranging is on; once
  // AfterSeriesAcquisition sets mode 0, this returns null and the per-sweep tracking stops.
  if (!loop || Params_ProtBase<RepeatParams>(loop).repeatMode != 1) return nullptr;
  params = &Params_ProtBase<CVParams>(e);
  return loop;
}

// Starts from the pool's default segment and then sets every timing and voltage field, so no value
// is left over from an earlier build.
void Segment(Stimulation* seq, StimSegment* s, uint8_t kind, uint8_t store, double voltage, double increment,
             double duration, double rate, double rateIncrement) {
  FillDefaultStimSegment_PgfPool(seq, s);
  s->SegmentClass = kind;
  s->StoreKind = store;
  s->Voltage = voltage;
  s->DeltaVIncrement = increment;
  s->Duration = duration;
  s->ScanRate = rate;
  s->DeltaTIncrement = rateIncrement;
}
// Items are numbered from 1; an index out of range, or a missing item list or item, is skipped
// quietly, and a redraw is flagged only when the state actually changes.
void Enable(DialogRecord& d, int32_t i, bool on) {
  if (!d.items || i < 1 || i > d.itemCount || !d.items[i]) return;
  if (d.items[i]->enabled != on) d.items[i]->needsRedraw = true;
  d.items[i]->enabled = on;
}
}  // namespace

// A count of 0 or less becomes 1.
void CheckParams_CV_Method(CVParams& p) {
  if (p.cycles <= 0) p.cycles = 1;
  // A protocol text may ask for more cycles than the editor's field lets a
  // user type: the event keeps the field's limit.
  if (p.cycles > 32000) p.cycles = 32000;
  // Auto ranging forces keep off, so the current channel's HoldLastSeg is false during ranging
  // runs.
  if (On_ProtBase(p.autoRanging)) p.keep = false;
  p.scanRate = std::fabs(p.scanRate);
  // The negated test also catches NaN: a rate of -0.1 becomes 0.1 through fabs, while 0 or NaN
  // raises the alert and becomes 1e-6. RampTime depends on this rate being positive.
  if (!(p.scanRate >= 1.0e-6)) {
    OKAlert_Hooks("Cyclic Voltammetry: Scan rate must be >= 1us.");
    p.scanRate = 1.0e-6;
  }
  // The anodic window runs from the higher to the lower bound when the
  // first reversal is above the second, the cathodic one the other way.
  const bool down = p.revPot1 > p.revPot2;
  // Example: revPot1 0.8 and revPot2 -0.2 make down true, so cursors 0.2 and 0.5 for window 1 are
  // swapped to run 0.5 to 0.2, and window 2 is put in ascending order.
  if (down ? p.cursorLeft1 < p.cursorRight1 : p.cursorLeft1 > p.cursorRight1)
    std::swap(p.cursorLeft1, p.cursorRight1);
  if (down ? p.cursorLeft2 > p.cursorRight2 : p.cursorLeft2 < p.cursorRight2)
    std::swap(p.cursorLeft2, p.cursorRight2);
}

void EnableItems_CV_Method(DialogRecord& d, int32_t base, const CVParams& p) {
  // Maps an editor item number to the dialog's index: with base 337 the numbers stand as they are,
  // with base 400 item 380 becomes 443.
  auto at = [base](int32_t n) { return n - 337 + base; };
  Enable(d, at(380), !On_ProtBase(p.useEInit));
  Enable(d, at(392), !On_ProtBase(p.autoRanging));
  Enable(d, at(393), !On_ProtBase(p.keep));
  // These three items only apply when more than one cycle is run.
  for (int32_t n : {384, 385, 386}) Enable(d, at(n), p.cycles > 1);
}

void GetTotLength_CV_Method(const CVParams& p, StrOut text) {
  // The negated test also sends NaN to the placeholder text.
  if (!(p.totDuration > 0.0)) {
    Assign_Strings(text, StrIn::C("--:--:--"));
    return;
  }
  // The third argument tells the formatter whether the duration is under one minute.
  ToTime_RealTime(p.totDuration, text, p.totDuration < 60.0);
}

void CheckInput_CV_Method() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(CV_EventKind);
  if (!e) return;
  CVParams& p = Params_ProtBase<CVParams>(e);
  CheckParams_CV_Method(p);
  // Rebuilds only in selection mode 3, and always with autoRanging false, so editing never changes
  // the amplifier's ranging settings.
  if (ActiveSelectionMode_ModDialogTools == 3) BuildSequence_CV_Method(p, false);
  if (DialogRecord* d = EditorDialog_MethodHooks()) EnableItems_CV_Method(*d, 337, p);
  RedrawEventPane_MethodHooks();
}

void UpdateTotLength_CV_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(CV_EventKind);
  // The buffer is zeroed, so without a CV event item 397 gets an empty text; StrOut is given one
  // byte less than the buffer to keep the terminator.
  char text[80] = {};
  if (e) GetTotLength_CV_Method(Params_ProtBase<CVParams>(e), StrOut(text, sizeof text - 1));
  SetEditorText_MethodHooks(397, text);
}

double RampTime_CV_Method(const CVParams& p, double& sampleInterval) {
  // Example: reversals 0.5 and -0.5 V at 0.1 V/s give t0 = 10 s and a requested interval of 1 ms;
  // an interface grid of 1.5 ms gives round(6666.7) = 6667 intervals, so T = 10.0005 s.
  const double t0 = std::fabs(p.revPot1 - p.revPot2) / p.scanRate;
  sampleInterval = CheckSampleInterval_Tanq(t0 / 10000.0);
  // Without an interface there is no grid of intervals to fit.
  if (!(sampleInterval > 0.0)) sampleInterval = t0 / 10000.0;
  return std::round(t0 / sampleInterval) * sampleInterval;
}

void PeakBounds_CV_Method(const CVParams& p, bool anodic, double& left, double& right, int32_t& yOffs) {
  const double e1 = p.revPot1, e2 = p.revPot2;
  // The rising flag chooses which ramp each peak is measured on and flips the direction of the
  // fraction.
  const bool rising = e1 < e2;  // segment 3 rises
  double b1 = anodic ? p.cursorLeft1 : p.cursorLeft2;
  double b2 = anodic ? p.cursorRight1 : p.cursorRight2;
  if (anodic) {
    yOffs = rising ? 0 : 1;
    // Example, anodic: e1 0, e2 1, cursors 0.2 and 0.6 give left = (0-0.2)/(0-1) = 0.2, right =
    // 0.6 and yOffs 0.
    left = rising ? (e1 - b1) / (e1 - e2) : (e2 - b1) / (e2 - e1);
    right = rising ? (e1 - b2) / (e1 - e2) : (e2 - b2) / (e2 - e1);
  } else {
    yOffs = rising ? 1 : 0;
    left = rising ? (b1 - e2) / (e1 - e2) : (b1 - e1) / (e2 - e1);
    right = rising ? (b2 - e2) / (e1 - e2) : (b2 - e1) / (e2 - e1);
  }
  // Equal reversal potentials give non-finite fractions, which become 0; anything else is clamped
  // to the range 0 to 1.
  auto limit = [](double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; };
  left = limit(left);
  right = limit(right);
  // The check orders the bounds of a scan from the higher reversal the
  // other way round: the window still runs forward along its ramp.
  if (left > right) std::swap(left, right);
}

Stimulation* BuildSequence_CV_Method(CVParams& p, bool autoRanging) {
  // Cleared first, so every failing return leaves 0 and the duration text shows "--:--:--".
  p.totDuration = 0.0;
  const double e1 = p.revPot1, e2 = p.revPot2;
  // The negated test also refuses NaN potentials.
  if (!(std::fabs(e1 - e2) >= 0.001)) {
    OKAlert_Hooks("Cyclic Voltammetry: Reversal difference must be >= 1mV.");
    return nullptr;
  }
  double interval = 0.0;
  const double T = RampTime_CV_Method(p, interval);
  Stimulation* seq = PoolSequence_MethodBuild("CV");
  if (!seq) {
    OKAlert_Hooks("Cyclic Voltammetry: creating stimulus failed.");
    return nullptr;
  }
  FillDefaultStimulation_PgfPool(seq, "CV");
  // The name field is zeroed before assigning, so no bytes of an older name remain.
  std::memset(seq->AnalName, 0, sizeof seq->AnalName);
  Assign_Strings(seq->AnalName, "CV");
  seq->UseScanRates = true;
  seq->SampleInterval = interval;
  // One sweep per cycle; only more than one cycle is recorded gap-free.
  seq->NumberSweeps = p.cycles;
  seq->NumberOfLeaks = 0;
  seq->FilterFactor = 7.0;
  seq->GapFree = p.cycles > 1;

  const bool endCycle = On_ProtBase(p.endCycle);
  // endCycle adds one more ramp, back to E2, before the return segment.
  const int32_t segments = endCycle ? 7 : 6;
  StimChannel* channels[2] = {};
  for (int32_t c = 0; c < 2; ++c) {
    channels[c] = static_cast<StimChannel*>(PoolChild_MethodBuild(seq, c + 1));
    if (!channels[c]) {
      OKAlert_Hooks("Cyclic Voltammetry: creating channels failed.");
      return nullptr;
    }
    for (int32_t k = 1; k <= segments; ++k) {
      auto* s = static_cast<StimSegment*>(PoolChild_MethodBuild(channels[c], k));
      if (!s) {
        OKAlert_Hooks("Cyclic Voltammetry: creating segments failed.");
        return nullptr;
      }
      FillDefaultStimSegment_PgfPool(seq, s);
    }
    CutChildren_MethodBuild(PgfPoolTree_PgfBase, channels[c], segments);
    FillDefaultChannel_PgfPool(channels[c]);
  }
  CutChildren_MethodBuild(PgfPoolTree_PgfBase, seq, 2);

  const ProgramSettings& set = Settings_Setup;
  StimChannel* ch = channels[0];
  ch->DacMode = 1;
  ch->DacChannel = set.HoldOut;
  ch->StimFlags = 1;
  ch->AdcMode = 1;
  ch->AdcChannel = set.CurrentIn;
  std::memset(ch->AdcUnit, 0, sizeof ch->AdcUnit);
  Assign_Strings(ch->AdcUnit, "A");
  ch->StoreAdc = true;
  ch->RelXSegment = ch->RelYSegment = 3;
  ch->LinkChannel = 1;
  ch->HoldLastSeg = On_ProtBase(p.keep);
  std::memset(ch->BuildInstruction, 0, sizeof ch->BuildInstruction);
  ch->BreakMode = autoRanging ? 3 : 0;
  // With auto ranging, break mode 3 at 95% of the amplifier's largest monitor current;
  // AfterSweepAcquisition reacts to such a break.
  ch->BreakLevel = autoRanging ? 0.95 * MaxImonCurrent_Amplifier() : 0.0;

  const double r = p.scanRate, dr = p.scanIncr;
  const bool eInit = On_ProtBase(p.useEInit);
  const double first = eInit ? 0.0 : p.startPot;
  double previous = first;
  int32_t k = 0;
  // Pre-increments k, so the first call gives segment 1 and each following call the next one.
  auto next = [&]() { return static_cast<StimSegment*>(Get_Tree(ch, ++k)); };
  auto ramp = [&](uint8_t store, double value, double increment, double duration) {
    // A target above the previous voltage gets negative rate and rate-increment values, any other
    // target positive ones.
    const double sign = value > previous ? -1.0 : 1.0;
    Segment(seq, next(), 1, store, value, increment, duration, sign * r, sign * dr);
    previous = value;
  };
  StimSegment* s1 = next();
  Segment(seq, s1, 0, 2, first, 0.0, 0.0, 0.0, 0.0);
  if (eInit) s1->VoltageSource = 1;
  // Example: start 0, E1 0.5, E2 -0.5, rate 0.1 V/s, no increments and no end cycle give segments
  // of 0, 5, 10, 10, 0 and 5 s; segment 5 lasts 0 s whenever revPotIncr1 is 0.
  ramp(2, e1, p.revPotIncr1, std::fabs((e1 - first) / r));
  ramp(1, e2, p.revPotIncr2, T);
  ramp(1, e1, p.revPotIncr1, T);
  ramp(0, e1 + p.revPotIncr1, p.revPotIncr1, std::fabs(p.revPotIncr1) / r);
  previous = e1;  // the return starts from this cycle's E1
  // With the extra ramp, the return segment starts from E2 instead of E1.
  if (endCycle) ramp(3, e2, p.revPotIncr2, T);
  const double last = previous;
  ramp(3, first, 0.0, std::fabs((first - last) / r));
  // The last segment takes its voltage from the same source as the first, so both ends follow
  // E-init.
  if (eInit) static_cast<StimSegment*>(Get_Tree(ch, segments))->VoltageSource = 1;

  StimChannel* pot = channels[1];
  pot->DacMode = 0;
  pot->DacChannel = 0;
  pot->StimFlags = 0;
  pot->AdcMode = 1;
  pot->AdcChannel = set.VoltageIn;
  std::memset(pot->AdcUnit, 0, sizeof pot->AdcUnit);
  Assign_Strings(pot->AdcUnit, "V");
  pot->StoreAdc = true;
  pot->RelXSegment = pot->RelYSegment = 3;
  pot->LinkChannel = 1;
  pot->HoldLastSeg = false;
  std::memset(pot->BuildInstruction, 0, sizeof pot->BuildInstruction);
  pot->BreakMode = 0;
  pot->BreakLevel = 0.0;
  // The potential channel gets whole copies of the current channel's segments, so both traces
  // share one timeline.
  for (int32_t i = 1; i <= segments; ++i)
    *static_cast<StimSegment*>(Get_Tree(pot, i)) = *static_cast<StimSegment*>(Get_Tree(ch, i));

  RedrawEditor_MethodBuild(seq);
  // Auto sampling is set only for this program kind; a failure here comes before any ranging
  // change, so there is nothing to restore.
  if (ProgramKind_StimBase == Galvora_ProgramKind) {
    char message[256] = "";
    if (!SetAutoSample_Amplifier(seq, false, true, StrOut(message))) {
      OKAlert_Hooks(message);
      return nullptr;
    }
  }
  if (autoRanging) {
    // The values the setters return are stored before the check, but the saved flags stay false
    // until the check passes.
    saved.autoRanging = SetAutoRanging_Amplifier(false);
    saved.stimRanging = SetStimRanging_Amplifier(autoRanging);
  }
  bool warn = true;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, warn, true, false)) {
    // The amplifier gets back at once what the failed build changed.
    if (autoRanging) {
      SetAutoRanging_Amplifier(saved.autoRanging);
      SetStimRanging_Amplifier(saved.stimRanging);
    }
    return nullptr;
  }
  // The total duration is stored only when the checked sequence is returned.
  p.totDuration = TotalSeriesDuration_StimDecode(seq);
  if (autoRanging) saved.autoRangingSaved = saved.stimRangingSaved = true;
  return seq;
}

Stimulation* StartSequence_CV_Method(ProtocolEvent* event, int32_t& methodIndex) {
  // Zero on every early return; set by StoreText_MethodBuild otherwise.
  methodIndex = 0;
  if (!event || event->kind != CV_EventKind) return nullptr;
  ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  CVParams& p = Params_ProtBase<CVParams>(event);
  CheckParams_CV_Method(p);
  // Checking first makes the scan rate positive, as RampTime divides by it.
  Stimulation* seq = BuildSequence_CV_Method(p, On_ProtBase(p.autoRanging));
  if (!ProtocolRunning_MethodBuild()) RedrawEventPane_MethodHooks();
  if (!seq) return nullptr;
  int32_t position = CurrentEvent_ProtBase;
  // When the event is not the running one, its tree entry minus one is taken as the search
  // position.
  if (Event_ProtBase != event && Protocol_ProtBase) position = GetEntry_Tree(event) - 1;
  if (ProtocolEvent* loop = OwnLoop(event, position)) {
    RepeatParams& r = Params_ProtBase<RepeatParams>(loop);
    // A counter of 1 or less means the loop's first pass: the extremes are reset so the first
    // sweep's results replace them, and mode 1 keeps the loop going while auto ranging is on.
    if (r.counter <= 1) {
      p.maxCurrent = -kLargest;
      p.minCurrent = 1.797693134862314e308;
      r.repeatMode = On_ProtBase(p.autoRanging) ? 1 : 0;
      r.count = 1;
    }
  }
  if (!StoreText_MethodBuild(event, "Cyclic Voltammetry: Error decoding event.", methodIndex) ||
      !CreateAnalysis_CV_Method(event)) {
    // A failure after a successful build gives the amplifier back its ranging settings.
    Restore();
    return nullptr;
  }
  return seq;
}

bool CreateAnalysis_CV_Method(ProtocolEvent* event) {
  if (!event) return false;
  const CVParams& p = Params_ProtBase<CVParams>(event);
  OnlineMethod* m = nullptr;
  bool created = false;
  if (!AnalysisMethod_MethodBuild("CV", "Cyclic Voltammetry: ", m, created)) return false;
  // All nine functions must exist; the first missing one aborts with an alert.
  for (int32_t i = 1; i <= 9; ++i)
    if (!Function_MethodBuild(m, i)) {
      OKAlert_Hooks("Cyclic Voltammetry: Error creating analysis functions. ");
      return false;
    }
  FillDefaultMethod_OnlineProcs(MasterRoot_OnlineBase, m);
  std::memset(m->Name, 0, sizeof m->Name);
  Assign_Strings(m->Name, "CV");
  FirstGraph_MethodBuild(m, "Cyclic Voltammetry", 2, 1);
  OnlineGraph& g = m->Graphs[0];
  g.XScaling.Min = 0.0;
  g.XScaling.Max = 1.0;
  for (OnlineScaling* sc : {&g.XScaling, &g.YScaling}) {
    sc->ScaleMode = 2;
    sc->ZeroLine = true;
    sc->NiceValues = true;
    sc->Labels = true;
  }
  // The current trace comes from amplifier trace 0 and the potential trace from trace 1; each
  // function reads the current unless set otherwise.
  const int16_t current = int16_t(AmplTrace_to_TraceID_DialogUt(0, true));
  const int16_t potential = int16_t(AmplTrace_to_TraceID_DialogUt(1, false));
  auto fn = [&](int32_t n, uint8_t kind, const char* name) {
    OnlineFunction* f = static_cast<OnlineFunction*>(Get_Tree(m, n));
    ResetFunction_MethodBuild(f, kind);
    std::memset(f->Name, 0, sizeof f->Name);
    Assign_Strings(f->Name, StrIn::C(name));
    f->YTrace = current;
    return f;
  };
  fn(1, 39, "I-mon")->DoFit = false;
  OnlineFunction* emon = fn(2, 39, ProgramKind_StimBase == Galvora_ProgramKind ? "E-mon" : "V-mon");
  emon->YTrace = potential;
  emon->DoFit = false;
  fn(3, 6, "")->Notebook = true;
  // The peak functions take their window from PeakBounds and their baseline from the event.
  auto peak = [&](int32_t n, uint8_t kind, const char* name, bool anodic) {
    OnlineFunction* f = fn(n, kind, name);
    double left = 0.0, right = 0.0;
    int32_t yOffs = 0;
    PeakBounds_CV_Method(p, anodic, left, right, yOffs);
    f->LBound = left;
    f->RBound = right;
    f->YOffs = yOffs;
    f->Baseline = p.baseline;
    f->CursorSource = 0;
    f->DoFit = false;
    f->Notebook = true;
    return f;
  };
  peak(4, 8, "I-Peak_a", true);
  // Each potential-at-peak function reads the potential trace and copies its cursors from the
  // matching current-peak function, 4 or 6.
  OnlineFunction* ea = peak(5, 104, "E-Peak_a", true);
  ea->RightOp = potential;
  ea->CursorCopyFrom = 4;
  peak(6, 9, "I-Peak_c", false);
  OnlineFunction* ec = peak(7, 103, "E-Peak_c", false);
  ec->RightOp = potential;
  ec->CursorCopyFrom = 6;
  // Functions 8 and 9 give the maximum and minimum whose last results AfterSweepAcquisition reads
  // to track the current extremes; they go to the notebook only with amplifier debugging on.
  for (int32_t n : {8, 9}) {
    OnlineFunction* f = fn(n, n == 8 ? 8 : 9, n == 8 ? "CV-max" : "CV-min");
    f->CursorSource = 1;
    f->DoFit = true;
    f->Notebook = DebugOn_Amplifier();
  }
  FinishAnalysis_MethodBuild(m, 9, created);
  return true;
}

void AfterSweepAcquisition_CV_Method() {
  CVParams* p = nullptr;
  if (!RangingLoop(p)) return;
  double hi, lo;
  // After a data break both extremes are set to twice the largest monitor current, so the range is
  // widened for the next pass.
  if (DataBreak_Continuous()) {
    hi = 2.0 * MaxImonCurrent_Amplifier();
    lo = -hi;
  } else {
    hi = GetLastResult_OnlineRun(8);
    lo = GetLastResult_OnlineRun(9);
  }
  // A result that is no number leaves the extremes as they are.
  if (hi > p->maxCurrent) p->maxCurrent = hi;
  if (lo < p->minCurrent) p->minCurrent = lo;
}

void AfterSeriesAcquisition_CV_Method() {
  CVParams* p = nullptr;
  if (ProtocolEvent* loop = RangingLoop(p)) {
    RepeatParams& r = Params_ProtBase<RepeatParams>(loop);
    const bool debug = On_ProtBase(p->debug);
    // When this returns true the series is marked not stored, its label gets a single leading '#',
    // and the counter is reset to 0 so the loop repeats; otherwise the loop gets mode 0 and its
    // count is set to the passes run so far.
    if (AdaptRange_Amplifier(p->minCurrent, p->maxCurrent, true, debug, false, 3)) {
      if (SeriesRecord* series = AqDescr_StimRun.Series) {
        SetStore_Tree(series, false);
        if (Storing_FileIO() && series->SeriesLabel[0] != '#') {
          // One byte larger than the label for the '#'; the copy back is limited to the field size
          // minus one.
          char label[sizeof series->SeriesLabel + 1] = "#";
          Concat_Strings(label, StrIn(series->SeriesLabel));
          std::memset(series->SeriesLabel, 0, sizeof series->SeriesLabel);
          Assign_Strings(series->SeriesLabel, StrIn(label, sizeof series->SeriesLabel - 1));
        }
      }
      r.counter = 0;
    } else {
      r.repeatMode = 0;
      r.count = r.counter;
    }
  }
  // Runs whether or not a ranging loop was found.
  Restore();
}

void AfterBreak_CV_Method() { Restore(); }

// Clears both saved flags, so Restore does nothing until the next build with auto ranging.
void InitModule_CV_Method() { saved = Saved{}; }
