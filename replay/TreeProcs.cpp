/*
 * Replays the open data file's tree onto the Oscilloscope and runs the offline or online analysis
 * of each sweep, keeping the tree window's selection and the dependent windows in step.
 * ShowAndAnalyze_TreeProcs fills the selection from the target and picks a level. It then descends
 * through the ForAll walkers: DisplayGroup_47 to DisplaySeries_TreeProcs to SweepVisitor to
 * DoDisplayAndOnline_46 to DisplayTrace_45, moving the selection at each step. The shared flags
 * Replaying_TreeProcs, OfflineMode_24, Interrupt_23 and DoAnalyze_22 are set on entry and put back
 * on exit. Outside windows are reached through Services_TreeProcs, whose defaults only record
 * their names in Noted_TreeProcs.
 */
#include "replay/TreeProcs.h"

#include <cstring>

#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/ForAll.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcsOps.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Set for the span of a replay; ShowAndAnalyze_TreeProcs and DisplaySweep_TreeProcs refuse to
// start while it is set.
bool Replaying_TreeProcs = false;
// False only inside DisplayOnlineSweep_TreeProcs; it chooses online or offline analysis, the
// source of the sweep count and the interrupt check.
bool OfflineMode_24 = true;
bool DoAnalyze_22 = true;
// Cleared when a replay starts; Interrupted_44 stops a walk only when this is set while
// OfflineMode_24 is true.
bool Interrupt_23 = false;
char LabelToMark_TreeProcs[32] = "";
// While set, UpdateParameters_TreeProcs returns at once, so selection moves stop refreshing the
// other windows.
bool SuppressUpdates_TreeProcs = false;
TreeProcsStart Start_TreeProcs;
std::vector<std::string> Noted_TreeProcs;

namespace {

// Each default service appends its own name here instead of reaching another window.
void Note(const char* name) { Noted_TreeProcs.emplace_back(name); }
void NoteShowPulsed(RootRecord*, GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*, int32_t) {
  Note("Target_ShowPulsed");
}
void NoteRootInfo(RootRecord*) { Note("RootInfo_ShowPulsed"); }
void NoteGroupInfo(GroupRecord*) { Note("GroupInfo_ShowPulsed"); }
void NoteSeriesInfo(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*) { Note("SeriesInfo_ShowPulsed"); }
void NoteSweepInfo(GroupRecord*, SeriesRecord*, SweepRecord*) { Note("SweepInfo_ShowPulsed"); }
void NoteTraceInfo(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*) { Note("TraceInfo_ShowPulsed"); }
void NoteMethod() { Note("Update_MethodDialog"); }
void NoteNotify() { Note("NotifyExternal_QZCommProcs"); }
void NoteImaging(void*) { Note("ImagingTargetSelected_Photometry"); }
void NoteTraceParams(SeriesRecord*, SweepRecord*, TraceRecord*) { Note("ShowTraceParams_SECMProcs"); }

FileTrees& T() { return CurrTree_TreeTools; }
bool FileOpen() { return T().DataFile.isOpen; }
StimBaseState& S() { return State_StimBase; }
TreeProcsServices& Sv() { return Services_TreeProcs; }

// The replay level and what the Oscilloscope shows last (see TreeDefs.h).
int32_t& ReplayLevel() { return T().LastLevel; }
// Set once a sweep's traces are loaded and its grids drawn; a false value makes the next sweep
// count as a new series.
bool& SweepDisplayed() { return T().DisplayFlag1; }
// Set after every trace of a sweep is drawn; the Oscilloscope title shows the series only while
// this holds.
bool& DisplayValid() { return T().DisplayFlag2; }

// Info of a record: when "ShowTreeInfo" is on and the walk is not limited
// to marked records or this one is marked.
bool WantInfo(void* record) {
  // With MarkedOnly on, a null record never gets info.
  return Settings_Setup.ShowTreeInfo && (!S().MarkedOnly || (record && GetMark_Tree(record)));
}

Stimulation* StimOf(SweepRecord* sweep) {
  // The sweep's StimCount indexes the stimulation tree; the result is null without a sweep or
  // without that tree.
  return sweep && T().StimRoot ? static_cast<Stimulation*>(Get_Tree(T().StimRoot, sweep->StimCount)) : nullptr;
}

// A replay running from the file gives way to an acquisition whose sweep
// is shown meanwhile.
bool Interrupted_44() {
  if (OfflineMode_24 && Interrupt_23) {
    WriteAlertLine_Hooks("Interrupting replay for acquisition... ");
    return true;
  }
  return false;
}

// ---- the per-sweep and per-trace steps ----------------------------------------------------


bool DisplayTrace_45(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // The selection moves to the trace before drawing, so the window follows the replay trace by
  // trace.
  MoveSelection_TreeProcs(sweep, trace, 4);
  // A ControlStatus of 2 skips the drawing but lets the walk go on.
  if (S().ControlStatus == 2) return true;
  // A trace that is not visible is only loaded; only a visible trace that fails to draw stops the
  // walk.
  if (!IsVisible_Display(trace)) {
    LoadTrace_Display(series, sweep, trace, OfflineMode_24);
  } else if (!Trace_Display(group, series, sweep, trace, OfflineMode_24)) {
    return false;
  }
  if (Settings_Setup.SECM) Sv().showTraceParams(series, sweep, trace);
  return true;
}

bool DoDisplayAndOnline_46(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool flag) {
  if (Interrupted_44()) return false;
  // This is read before LastRecords is overwritten below; it tells offline analysis whether the
  // series changed since the last sweep shown.
  const bool newSeries = series != T().LastRecords[0] || !SweepDisplayed();
  MoveSelection_TreeProcs(series, sweep, 3);
  if (S().ControlStatus == 2) return true;
  Stimulation* stim = StimOf(sweep);
  // Offline, the count is the sweeps stored in the series. Online, it is the stimulation's
  // NumberSweeps, or 0 when the sweep has no stimulation.
  const int32_t count = OfflineMode_24 ? Entries_Tree(series) : (stim ? stim->NumberSweeps : 0);
  UpdateStatistics_OsciDialog(group, series, sweep, nullptr, count);
  if (!LoadTracesAndDrawGrids_Display(series, sweep, OfflineMode_24, true)) return false;
  SweepDisplayed() = true;
  T().LastRecords[0] = series;
  T().LastRecords[1] = sweep;
  // Traces are drawn from the last entry down to the first.
  for (int32_t k = Entries_Tree(sweep); k >= 1; --k) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (!DisplayTrace_45(group, series, sweep, trace)) return false;
  }
  DisplayValid() = true;
  // Analysis runs only when DoAnalyze_22 holds and the sweep is marked or the walk is not limited
  // to marks. Online analysis is told whether this is the series' first sweep.
  if (DoAnalyze_22 && (!S().MarkedOnly || GetMark_Tree(sweep))) {
    if (OfflineMode_24) OfflineAnalysis_OnlineRun(series, sweep, stim, newSeries, flag);
    else OnlineAnalysis_OnlineRun(series, sweep, stim, GetEntry_Tree(sweep) == 1, flag);
  }
  // The display of an acquired sweep runs inside the acquisition's own
  // pass of the event loop, which it must not poll again.
  if (OfflineMode_24 && Aborted_ControlDialog()) return false;
  return DisplayValid();
}

// Adapter for InSeries_ForAll; replays within a series always pass true as the flag.
bool SweepVisitor(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  return DoDisplayAndOnline_46(group, series, sweep, true);
}

bool SeriesVisitor(GroupRecord* group, SeriesRecord* series, void*) { return DisplaySeries_TreeProcs(group, series); }

bool DisplayGroup_47(GroupRecord* group, void*) {
  if (Interrupted_44()) return false;
  MoveSelection_TreeProcs(T().PulsedRoot, group, 1);
  return InGroup_ForAll(group, SeriesVisitor, nullptr);
}

}  // namespace

// Order must match the fields of TreeProcsServices.
const TreeProcsServices DefaultServices_TreeProcs = {NoteShowPulsed, NoteRootInfo,  NoteGroupInfo,
                                                     NoteSeriesInfo, NoteSweepInfo, NoteTraceInfo,
                                                     NoteMethod,     NoteNotify,    NoteImaging,
                                                     NoteTraceParams};
// Replaceable at run time; UpdateParameters_TreeProcs and the replay steps call whatever is stored
// here.
TreeProcsServices Services_TreeProcs = DefaultServices_TreeProcs;

// ---- lifecycle ----------------------------------------------------------------------------------

void InitModules_TreeProcs() {
  Replaying_TreeProcs = false;
  OfflineMode_24 = true;
  DoAnalyze_22 = true;
  Interrupt_23 = false;
  SuppressUpdates_TreeProcs = false;
  LabelToMark_TreeProcs[0] = 0;
  TreeProcsStart& s = Start_TreeProcs;
  // Resets every field first, so only the values set below differ from the defaults.
  s = TreeProcsStart{};
  s.zeroLeft = 0.1;
  s.zeroRight = 0.9;
  s.zeroSegment = 0;
  s.zeroTrace = 1;
  s.compressFactor = 2;
  s.maxCompression = 0;
  Noted_TreeProcs.clear();
  // The ops module starts before the dialog.
  InitModule_TreeProcsOps();
  InitModule_TreeDialog();
}

bool Initialize_TreeProcs() { return Initialize_TreeDialog(); }

void Shutdown_TreeProcs() {
  // The file trees are deleted before the window that draws them is shut down.
  DeleteTrees_TreeTools(T());
  Shutdown_TreeDialog();
  Replaying_TreeProcs = false;
  OfflineMode_24 = true;
}

// ---- the selection ------------------------------------------------------------------------------

void ShowWindow_TreeProcs() {
  ShowWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}
void BringToFront_TreeProcs() {
  BringToFront_TreeDialog();
  UpdateParameters_TreeProcs();
}
void FileOpenedOrMerged_TreeProcs() { FileOpenedOrMerged_TreeDialog(); }
void FileClosed_TreeProcs() { FileClosed_TreeDialog(); }
void ScaleDialogPos_TreeProcs(bool fromWindow) { ScaleDialogPos_TreeDialog(fromWindow); }

void NewSelection_TreeProcs(void* target, bool redraw) {
  if (!target) return;
  NewSelection_TreeDialog(target, redraw);
  UpdateParameters_TreeProcs();
}
void MoveTreeLevel_TreeProcs() {
  MoveRight_TreeDialog(T().Selection.Level);
  UpdateParameters_TreeProcs();
}
void MoveLeft_TreeProcs(int32_t level) {
  MoveLeft_TreeDialog(level);
  UpdateParameters_TreeProcs();
}
void MoveSelection_TreeProcs(void* parent, void* target, int32_t level) {
  MoveSelection_TreeDialog(parent, target, level, OfflineMode_24);
  UpdateParameters_TreeProcs();
}
void ResetSelection_TreeProcs() { ResetSelection_TreeDialog(); }
void UpdateTreeWindow_TreeProcs() {
  ResetTreeWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}

// Each selection change funnels through here to refresh the pulsed view, the Oscilloscope title,
// the Pgf replay sequence and the method window.
void UpdateParameters_TreeProcs() {
  if (SuppressUpdates_TreeProcs) return;
  const TreeSelection& s = T().Selection;
  Sv().showPulsed(s.Root, s.Group, s.Series, s.Sweep, s.Trace, s.Level);
  SetTitle_OsciDialog(DisplayValid() && FileOpen() ? s.Series : nullptr, false);
  // With no file open, the Pgf window gets a null sequence even if a stimulation is still
  // selected.
  ReplaySequence_PgfDialog = FileOpen() ? s.Stim : nullptr;
  UpdateReplay_PgfDialog(false);
  Sv().updateMethod();
}

// ---- replay ------------------------------------------------------------------------------------

bool ShowTarget_TreeProcs() { return ShowAndAnalyze_TreeProcs(true, true); }
bool ShowSelection_TreeProcs(bool analyse) { return ShowAndAnalyze_TreeProcs(analyse, false); }

bool ShowAndAnalyze_TreeProcs(bool analyse, bool flag) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_Hooks("Cannot replay while replaying... ");
    return false;
  }
  // Needs an open file and a target; the selection is then rebuilt from that target.
  if (!FileOpen() || !T().Target) return false;
  FillSelection_TreeDialog(T().Target);
  TreeSelection& s = T().Selection;
  // The selection must reach a trace and lie within levels 0 to 4.
  if (!s.Trace || s.Level < 0 || s.Level > 4) return false;
  Interrupt_23 = false;
  if (s.Stim && s.Stim->ExtraFlag2) Sv().notifyExternal();
  const int32_t level = s.Level;
  ReplayLevel() = level;
  Replaying_TreeProcs = true;
  DoAnalyze_22 = analyse;
  // Levels 0 to 2 walk many sweeps and run under the control dialog's running state, stopped after
  // the walk. Deeper levels only clear ControlStatus when nothing is acquiring or running.
  if (level <= 2) StartRunning_ControlDialog("replaying");
  else if (!S().Acquiring && !S().Running) S().ControlStatus = 0;
  // A later page is dropped when the series' page starts past 95% of the longest sweep. For
  // example, with a longest sweep of 2.0 and a page start of 1.9 (1.9 >= 1.9), display goes back
  // to page 1.
  if (!Settings_Setup.FixedXWidth && S().PageNumber > 1 && s.Stim) {
    double xStart = 0, xEnd = 0;
    PageBounds_Display(s.Series, xStart, xEnd);
    if (xStart >= 0.95 * MaxSweepLength_StimDecode(s.Stim)) {
      S().PageNumber = 1;
      UpdatePageNumber_Display();
    }
  }
  bool ok = false;
  GroupRecord* group = s.Group;
  SeriesRecord* series = s.Series;
  SweepRecord* sweep = s.Sweep;
  TraceRecord* trace = s.Trace;
  // Level 0 reaches the default branch and replays every group of the root.
  switch (level) {
    case 1:
      if (WantInfo(group)) Sv().groupInfo(group);
      ok = DisplayGroup_47(group, nullptr);
      break;
    case 2:
      if (WantInfo(series)) Sv().seriesInfo(group, series, sweep, trace);
      ok = DisplaySeries_TreeProcs(group, series);
      break;
    case 3:
      if (WantInfo(sweep)) Sv().sweepInfo(group, series, sweep);
      ok = DoDisplayAndOnline_46(group, series, sweep, flag);
      break;
    case 4:
      UpdateStatistics_OsciDialog(group, series, sweep, trace, Entries_Tree(series));
      if (WantInfo(trace)) Sv().traceInfo(group, series, sweep, trace);
      // At trace level the tree moves right before the trace is drawn offline.
      MoveTreeLevel_TreeProcs();
      ok = Trace_Display(group, series, sweep, trace, true);
      break;
    default:
      if (WantInfo(s.Root)) Sv().rootInfo(s.Root);
      ok = InRoot_ForAll(s.Root, DisplayGroup_47, nullptr);
      break;
  }
  // The imaging hook is told only on success, with a null target.
  if (ok) Sv().imagingTargetSelected(nullptr);
  // The flags and the running state are put back whether or not the walk succeeded.
  Replaying_TreeProcs = false;
  DoAnalyze_22 = true;
  if (level <= 2) StopRunning_ControlDialog();
  MarkForUpdate_Display();
  UpdateParameters_TreeProcs();
  return ok;
}

// Replays one sweep directly, without moving the selection first or starting the running state.
bool DisplaySweep_TreeProcs(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_Hooks("Cannot replay while replaying... ");
    return false;
  }
  if (!group || !series || !sweep) return false;
  Interrupt_23 = false;
  Replaying_TreeProcs = true;
  const bool ok = DoDisplayAndOnline_46(group, series, sweep, true);
  Replaying_TreeProcs = false;
  return ok;
}

bool DisplaySeries_TreeProcs(GroupRecord* group, SeriesRecord* series) {
  if (!group || !series) return false;
  if (Interrupted_44()) return false;
  MoveSelection_TreeProcs(group, series, 2);
  if (WantInfo(series)) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    Sv().seriesInfo(group, series, sweep, sweep ? static_cast<TraceRecord*>(Get_Tree(sweep, 1)) : nullptr);
  }
  if (!InSeries_ForAll(group, series, SweepVisitor, nullptr)) return false;
  // A ControlStatus of 2 holds only for the series just walked.
  if (S().ControlStatus == 2) S().ControlStatus = 0;
  return true;
}

// Shows a sweep that was just acquired. It deliberately skips the "replaying" refusal and puts
// back the caller's replay flag afterwards.
bool DisplayOnlineSweep_TreeProcs(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool flag) {
  if (!sweep || !series || !group) return false;
  bool saved = false;
  // Async updates stay blocked until the matching restore at the end.
  BlockAsyncUpdates_DialogUt(saved);
  ReplayLevel() = 2;
  const ProgramSettings& p = Settings_Setup;
  bool erase = false, redrawPrevious = false;
  if (!S().DisplayErased) {
    // Erase unless every sweep overlays, or sweeps overlay and this is not the first sweep
    // (SweepCount 1 always erases).
    erase = !(p.OverlayAll || (p.OverlaySweeps && sweep->SweepCount != 1));
    // With autoscaling, a kept display is still erased when any trace's series y-range changes.
    // The earlier sweeps are then redrawn to the new scale.
    if (p.AutoYScaling && Entries_Tree(series) >= 2 && !erase) {
      for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
        auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
        FindSeriesYrange_Display(series, trace);
        if (NewSeriesYrange_Display(trace)) erase = redrawPrevious = true;
      }
    }
  }
  if (erase) Erase_Display(false, true);
  // Replay level is 3 on a fresh display or a first sweep, otherwise 2.
  if (S().DisplayErased || GetEntry_Tree(sweep) == 1) ReplayLevel() = 3;
  const bool wasReplaying = Replaying_TreeProcs;
  Replaying_TreeProcs = true;
  // Online mode makes Interrupted_44 return false and makes DoDisplayAndOnline_46 skip the abort
  // poll.
  OfflineMode_24 = false;
  Interrupt_23 = true;
  if (redrawPrevious) {
    // Sweeps 1 to entry-1 are redrawn; a missing one ends the loop.
    for (int32_t i = 1; i < GetEntry_Tree(sweep); ++i) {
      auto* earlier = static_cast<SweepRecord*>(Get_Tree(series, i));
      if (!earlier) break;
      DoSweep_Display(group, series, earlier, true, false, true, true);
    }
  }
  const bool ok = DoDisplayAndOnline_46(group, series, sweep, flag);
  Interrupt_23 = false;
  OfflineMode_24 = true;
  Replaying_TreeProcs = wasReplaying;
  RestoreAsyncUpdates_DialogUt(saved);
  return ok;
}
