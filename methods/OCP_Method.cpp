/*
 * Runs the open-circuit-potential event. A start corrects the duration in place, builds the pool
 * sequence and the analysis method "OCP", switches the amplifier, and saves its stimulus ranging
 * before turning it off. That saved state is shared with the end-of-series and break hooks, which
 * give it back once; InitModule_OCP_Method clears it. While a protocol runs, each sweep can hand
 * the measured potential to the amplifier, and editor edits go through CheckInput_OCP_Method.
 */
#include "methods/OCP_Method.h"

#include <cmath>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "datafile/Stim.h"
#include "dialogs/ModDialogTools.h"
#include "methods/MethodBuild.h"
#include "methods/MethodHooks.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The amplifier's stimulus ranging before the series, and whether it is
// to be given back.
bool savedRanging = false;
// Set only after a start succeeds and cleared by Restore, so a series end followed by a break
// gives the ranging back once.
bool rangingSaved = false;

void Restore() {
  if (rangingSaved) SetStimRanging_Amplifier(savedRanging);
  rangingSaved = false;
}

}  // namespace

bool CheckParams_OCP_Method(OCPParams& p) {
  // A negative duration fails the comparison as well and is raised to 0.001 s.
  if (p.duration >= 0.001) return false;
  p.duration = 0.001;  // NaN included
  return true;
}

Stimulation* BuildSequence_OCP_Method(const OCPParams& p) {
  // Asks for a sample interval of duration/1000, e.g. 0.02 s for 20 s. A result that is not
  // positive, or is NaN, falls back to that value.
  double interval = CheckSampleInterval_Tanq(p.duration / 1000.0);
  if (!(interval > 0.0)) interval = p.duration / 1000.0;
  // The duration is rounded to whole intervals: 20 s at 0.03 s gives round(666.7) = 667 intervals,
  // so T = 20.01 s.
  const double T = std::round(p.duration / interval) * interval;
  Stimulation* seq = PoolSequence_MethodBuild("OCP");
  if (!seq) {
    OKAlert_Hooks("Open Circuit Potential: creating stimulus failed.");
    return nullptr;
  }
  FillDefaultStimulation_PgfPool(seq, "OCP");
  std::memset(seq->AnalName, 0, sizeof seq->AnalName);
  Assign_Strings(seq->AnalName, "OCP");
  seq->SampleInterval = interval;
  seq->NumberSweeps = 1;
  seq->NumberOfLeaks = 0;
  seq->FilterFactor = 7.0;
  seq->GapFree = false;
  seq->CondBreak = true;
  auto* ch = static_cast<StimChannel*>(PoolChild_MethodBuild(seq, 1));
  if (!ch) {
    OKAlert_Hooks("Open Circuit Potential: creating channel failed.");
    return nullptr;
  }
  FillDefaultChannel_PgfPool(ch);
  ch->DacMode = 0;
  ch->DacChannel = 0;
  ch->StimFlags = 0;
  ch->AdcMode = 1;
  ch->AdcChannel = Settings_Setup.VoltageIn;
  std::memset(ch->AdcUnit, 0, sizeof ch->AdcUnit);
  Assign_Strings(ch->AdcUnit, "V");
  ch->StoreAdc = true;
  ch->CompFactor = 1;
  ch->CompMode = 0;
  ch->CompSkip = 0;
  ch->CompOffset = 0;
  ch->RelXSegment = ch->RelYSegment = 1;
  ch->LinkChannel = 1;
  std::memset(ch->BuildInstruction, 0, sizeof ch->BuildInstruction);
  // Above 10 s the sweep splits: T = 25 gives segments of 10 s and 15 s, while T = 10 stays one
  // segment of 10 s.
  const bool longer = T > 10.0;
  const int32_t segments = longer ? 2 : 1;
  for (int32_t k = 1; k <= segments; ++k) {
    auto* s = static_cast<StimSegment*>(PoolChild_MethodBuild(ch, k));
    if (!s) {
      OKAlert_Hooks("Open Circuit Potential: creating segment failed.");
      return nullptr;
    }
    FillDefaultStimSegment_PgfPool(seq, s);
    s->SegmentClass = k == 1 ? 0 : 2;
    s->Voltage = 0.0;
    s->ScanRate = 0.0;
    s->Duration = longer ? (k == 1 ? 10.0 : T - 10.0) : T;
  }
  // Cuts segments and channels left by an earlier build, e.g. the second segment of a 25 s build
  // when 5 s is built now.
  CutChildren_MethodBuild(PgfPoolTree_PgfBase, ch, segments);
  CutChildren_MethodBuild(PgfPoolTree_PgfBase, seq, 1);
  RedrawEditor_MethodBuild(seq);
  if (ProgramKind_StimBase == Galvora_ProgramKind) {
    char message[256] = "";
    // A continuous recording is no template the automatic choice can time:
    // it keeps at least the interval the duration asked for.
    if (!SetAutoSample_Amplifier(seq, false, longer, StrOut(message))) {
      OKAlert_Hooks(message);
      return nullptr;
    }
    if (longer && !(seq->SampleInterval >= interval)) seq->SampleInterval = interval;
  }
  bool warn = true;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, warn, true, false)) return nullptr;
  return seq;
}

Stimulation* StartSequence_OCP_Method(ProtocolEvent* event, int32_t& methodIndex) {
  methodIndex = 0;
  if (!event || event->kind != OCP_EventKind) return nullptr;
  ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  OCPParams& p = Params_ProtBase<OCPParams>(event);
  // The result is ignored; the duration is corrected in the event itself.
  CheckParams_OCP_Method(p);
  Stimulation* seq = BuildSequence_OCP_Method(p);
  // Redrawn before the NIL check, so the pane shows a corrected duration even when the build
  // failed.
  if (!ProtocolRunning_MethodBuild()) RedrawEventPane_MethodHooks();
  if (!seq) return nullptr;
  SetOCPMode_Amplifier();
  if (!StoreText_MethodBuild(event, "Open Circuit Potential: Error decoding event.", methodIndex) ||
      !CreateAnalysis_OCP_Method(event))
    return nullptr;
  // Saved last and only on success, so a failed start leaves no restore pending. The returned
  // previous setting is what Restore gives back.
  savedRanging = SetStimRanging_Amplifier(false);
  rangingSaved = true;
  return seq;
}

bool CreateAnalysis_OCP_Method(ProtocolEvent* event) {
  if (!event) return false;
  const OCPParams& p = Params_ProtBase<OCPParams>(event);
  OnlineMethod* m = nullptr;
  bool created = false;
  if (!AnalysisMethod_MethodBuild("OCP", "Open Circuit Potential: ", m, created)) return false;
  for (int32_t i = 1; i <= 3; ++i)
    if (!Function_MethodBuild(m, i)) {
      char text[80];
      Assign_Strings(text, "Open Circuit Potential: Error creating analysis function ");
      Concat_Strings(text, StrIn::C(i == 1 ? "1. " : i == 2 ? "2. " : "3. "));
      OKAlert_Hooks(text);
      return false;
    }
  FillDefaultMethod_OnlineProcs(MasterRoot_OnlineBase, m);
  std::memset(m->Name, 0, sizeof m->Name);
  Assign_Strings(m->Name, "OCP");
  // Function 2 (the monitor) is plotted against function 3 (time), on an x axis from 0 to the
  // duration.
  FirstGraph_MethodBuild(m, "Open Circuit Potential", 3, 2);
  OnlineGraph& g = m->Graphs[0];
  g.XScaling.Min = 0.0;
  g.XScaling.Max = p.duration;
  g.XScaling.ScaleMode = 0;
  g.XScaling.ZeroLine = g.XScaling.NiceValues = g.XScaling.Labels = false;
  g.YScaling.ScaleMode = 2;
  g.YScaling.ZeroLine = false;
  g.YScaling.NiceValues = g.YScaling.Labels = true;
  // The sequence records the potential as its only trace: where the
  // configuration gives the monitor no slot of its own, the trace sits in
  // the slot of trace 1, not in the second one a two-monitor sweep uses.
  const int16_t potential = int16_t(AmplTrace_to_TraceID_DialogUt(0, false));
  const char* names[3] = {"OCP-value", ProgramKind_StimBase == Galvora_ProgramKind ? "E-mon" : "V-mon", "time"};
  const uint8_t kinds[3] = {10, 39, 47};
  for (int32_t i = 1; i <= 3; ++i) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(m, i));
    ResetFunction_MethodBuild(f, kinds[i - 1]);
    std::memset(f->Name, 0, sizeof f->Name);
    Assign_Strings(f->Name, StrIn::C(names[i - 1]));
    f->YTrace = potential;
    // Function 1, the OCP value, takes its bounds as the fractions 0.95 to 1.0 and goes to the
    // notebook; the after-sweep hook reads result 1.
    if (i == 1) {
      f->CursorSource = 1;
      f->LBound = 0.95;
      f->RBound = 1.0;
      f->Notebook = true;
    } else {
      f->DoFit = false;
    }
  }
  FinishAnalysis_MethodBuild(m, 3, created);
  return true;
}

void AfterSweepAcquisition_OCP_Method() {
  if (!ProtocolRunning_MethodBuild()) return;
  ProtocolEvent* e = Event_ProtBase;
  // Acts only for a current OCP event whose setOCP is on.
  if (!e || e->kind != OCP_EventKind || !On_ProtBase(Params_ProtBase<OCPParams>(e).setOCP)) return;
  const double value = GetLastResult_OnlineRun(1);
  // A non-finite result leaves the amplifier's value as it is.
  if (std::isfinite(value)) SetOCPValue_Amplifier(value);
}

void AfterSeriesAcquisition_OCP_Method() { Restore(); }

void AfterBreak_OCP_Method() { Restore(); }

void InitModule_OCP_Method() {
  savedRanging = false;
  rangingSaved = false;
}

void CheckInput_OCP_Method() {
  // Skipped during a drag, so the sequence is not rebuilt at every step.
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(OCP_EventKind);
  if (!e) return;
  CheckParams_OCP_Method(Params_ProtBase<OCPParams>(e));
  if (ActiveSelectionMode_ModDialogTools == 3) BuildSequence_OCP_Method(Params_ProtBase<OCPParams>(e));
  RedrawEventPane_MethodHooks();
}
