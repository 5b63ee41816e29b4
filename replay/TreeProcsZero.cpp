// "Recompute Zero Offset": the zero offset of every marked, visible trace
// of one trace number below the current target becomes the mean of its
// samples over a part of one stimulus segment. Only the trace records
// change; the samples stay as they are.
#include <cmath>
#include <string>

#include "control/ControlDialog.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/ForAll.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "datafile/VectorUt.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "display/Display.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The highest trace number the dialog accepts; Refusal rejects anything from 33 up.
constexpr int32_t kMaxTrace = 32;

FileTrees& T() { return CurrTree_TreeTools; }
StimBaseState& S() { return State_StimBase; }
TreeProcsStart& V() { return Start_TreeProcs; }

Stimulation* StimOf(const SweepRecord* sweep) {
  FileTrees& t = T();
  // StimCount is a 1-based index into the stimulation tree. Zero, a value past its last entry, or
  // no tree at all yields nullptr, and the trace is left alone.
  if (!sweep || !t.StimRoot || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(t.StimRoot)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount));
}

bool IsComputedTrace(const TraceRecord* trace) {
  // Each hook may be unset. A trace counts as computed when either installed hook says so, and
  // then its channel comes from GetSelfChannel_TreeProcs.
  return (IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(trace)) ||
         (IsChirpTrace_DataHooks && IsChirpTrace_DataHooks(trace));
}

// The first refusal of the entered values, NIL when they all pass.
std::string Refusal(int16_t trace, int16_t left, int16_t right) {
  if (trace < 1) return "Index of Target Trace must be >= 1 !";
  if (trace > kMaxTrace) return "Index of Target Trace must be <= " + std::to_string(kMaxTrace) + " !";
  if (left < 0) return "Left bound must be >= 0 % !";
  if (left > 99) return "Left bound must be <= 99 % !";
  if (right < 1) return "Right bound must be >= 1 % !";
  if (right > 100) return "Right bound must be <= 100 % !";
  // Equal bounds are refused too, so 40 and 40 fail while 40 and 41 pass.
  if (left >= right) return "Left bound must be < right bound!";
  return "";
}

// The dialog until its values pass; FALSE after Cancel.
bool AskValues() {
  int16_t trace = static_cast<int16_t>(V().zeroTrace);
  // Bounds are kept as fractions and shown as whole percent, so 0.25 appears as 25.
  int16_t left = static_cast<int16_t>(std::lround(V().zeroLeft * 100.0));
  int16_t right = static_cast<int16_t>(std::lround(V().zeroRight * 100.0));
  int16_t segment = static_cast<int16_t>(V().zeroSegment);
  const std::string traceLabel = "target trace (1.." + std::to_string(kMaxTrace) + ")";
  for (;;) {
    if (!Four_InputDialog("Recompute zero offset of visible traces:", StrIn::C(traceLabel.c_str()), &trace,
                          ShortInt_InputDialog, "left bound [%] (0..99)", &left, ShortInt_InputDialog,
                          "right bound [%] (1..100)", &right, ShortInt_InputDialog, "segment (0 = use zero seg.)",
                          &segment, ShortInt_InputDialog))
      return false;
    const std::string refusal = Refusal(trace, left, right);
    if (refusal.empty()) break;
    OK_Alert(StrIn::C(refusal.c_str()));
    // A quit request ends the loop as if Cancel had been pressed.
    if (S().QuitRequested) return false;
  }
  // The stored values change only once all entries pass; an entered 25 is kept as 0.25.
  V().zeroLeft = left * 0.01;
  V().zeroRight = right * 0.01;
  V().zeroSegment = segment;
  V().zeroTrace = trace;
  return true;
}

bool ZeroSweep_71(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  SetWatchCursor_Mouse();
  // A sweep that cannot be replayed is passed over.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return !Stopped_ForAll();
  // InSweep_ForAll hands each trace of the sweep to ComputeZeroTrace_70.
  return InSweep_ForAll(group, series, sweep, ComputeZeroTrace_70, false);
}

bool ZeroSeries_72(GroupRecord* group, SeriesRecord* series, void*) {
  // Moves the selection to the series before walking its sweeps; ZeroGroup_73 does the same for
  // the group.
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, ZeroSweep_71, nullptr);
}

bool ZeroGroup_73(GroupRecord* group, void*) {
  MoveSelection_TreeProcs(T().PulsedRoot, group, 1);
  return InGroup_ForAll(group, ZeroSeries_72, nullptr);
}

}  // namespace

bool ComputeZeroTrace_70(GroupRecord*, SeriesRecord*, SweepRecord* sweep, TraceRecord* trace) {
  // Every path returns true, so a skipped trace never ends the walk.
  if (!trace || !GetMark_Tree(trace) || !IsVisible_Display(trace)) return true;
  // Only traces of the chosen trace number whose LoaderInt1 is zero are changed.
  if (trace->TraceCount != V().zeroTrace || trace->LoaderInt1 != 0) return true;
  Stimulation* stim = StimOf(sweep);
  if (!stim) return true;
  StimChannel* channel =
      IsComputedTrace(trace) ? GetSelfChannel_TreeProcs(trace, stim) : GetTraceADSource_StimDecode(trace, stim);
  if (!channel) return true;
  // An entered segment of 0 means the channel's own zero segment: entered 0 with channel segment 3
  // uses 3.
  const int32_t segment = V().zeroSegment != 0 ? V().zeroSegment : channel->ZeroSegment;
  // A segment the trace's stimulus does not have changes nothing.
  StimChannel* timing = GetTraceDASource_StimDecode(trace, stim);
  if (segment > 0 && (!timing || segment > Entries_Tree(timing))) return true;
  if (segment > 0) {
    ComputeZeroData_VectorUt(sweep, trace, stim, segment, V().zeroLeft, V().zeroRight);
    // The channel then remembers the segment that was used.
    channel->ZeroSegment = segment;
  } else {
    // With no positive segment, the offset becomes 0.
    trace->ZeroData = 0.0;
  }
  return true;
}

void ZeroOffset_TreeProcs() {
  if (!TargetHasMarks_TreeProcs()) return;
  if (!AskValues()) return;
  ProgramSettings& p = Settings_Setup;
  // Leak and zero subtraction are off during the walk and restored afterwards, as are the
  // MarkedOnly flags set below.
  const bool leak = p.SubtractLeak, zero = p.SubtractZero;
  p.SubtractLeak = false;
  p.SubtractZero = false;
  FillSelection_TreeDialog(T().Target);
  // The selection is copied because the walk moves T().Selection; the move at the end uses the
  // starting level.
  const TreeSelection s = T().Selection;
  const CursorShape cursor = GetCursorShape_Mouse();
  StartRunning_ControlDialog("computing");
  MoveTreeLevel_TreeProcs();
  S().MarkedOnly = true;
  S().MarkedWithChildren = true;
  switch (s.Level) {
    case 0: InRoot_ForAll(s.Root, ZeroGroup_73, nullptr); break;
    case 1: ZeroGroup_73(s.Group, nullptr); break;
    case 2: ZeroSeries_72(s.Group, s.Series, nullptr); break;
    case 3: ZeroSweep_71(s.Group, s.Series, s.Sweep, nullptr); break;
    case 4:
      // A single trace is computed only when it could be displayed.
      if (Trace_Display(s.Group, s.Series, s.Sweep, s.Trace, true))
        ComputeZeroTrace_70(s.Group, s.Series, s.Sweep, s.Trace);
      break;
    default: break;
  }
  S().MarkedOnly = false;
  S().MarkedWithChildren = false;
  p.SubtractLeak = leak;
  p.SubtractZero = zero;
  Wipe_Display();
  MoveLeft_TreeProcs(s.Level);
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
}
