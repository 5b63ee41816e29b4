/*
 * Works on series already in the open data file, in two ways. A recompute walks the marked sweeps
 * below the Replay selection in one pass. It reloads each photometry or imaging trace raw, gives
 * back the stored backgrounds, recomputes it with the current parameters and stores it in place. A
 * ROI reload or a histogram transfer only starts here: Start picks the first series, and
 * ProcessReloadOperation_133, called periodically, moves Reload_Status from 1 (ask) to 2 (wait for
 * values) to 3 (find the next marked series) and finally to 0, where TerminateReloading_132 clears
 * the shared pointers. Histogram values arriving through ImagingSetHisto_Photometry build a new
 * series with its own sequence, held in Histo_SeriesPtr and Histo_SeqPtr.
 */
#include "photometry/ImagingReload.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "pgf_editor/PgfPool.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "state/StimBase.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

uint8_t Reload_Status = 0;
uint8_t Reload_Operation = 0;
SeriesRecord* Reload_SeriesPtr = nullptr;
int32_t Reload_StartLevel = 0;
int32_t Reload_SeriesImages = 0;
SeriesRecord* Histo_SeriesPtr = nullptr;
Stimulation* Histo_SeqPtr = nullptr;

namespace {
// Do-nothing defaults for the Replay services, so the walks run before the Replay window installs
// its own.
void NoMove() {}
void NoMoveLeft(int32_t) {}
void NoSelection(void*, void*, int32_t) {}
bool Replayed(GroupRecord*, SeriesRecord*, SweepRecord*) { return true; }
bool Shown() { return true; }
}  // namespace

// Field order follows ReplayServices_Photometry: the first NoMove fills moveTreeLevel and the
// second fills updateTreeWindow.
ReplayServices_Photometry Replay_Photometry = {NoMove, NoMoveLeft, NoSelection, Replayed, NoMove, Shown};

namespace {

// Backgrounds 1..3 and the calcium constant stored with the series being
// recomputed.
double OldSeAuxParams[4] = {};

// Returns NIL both for a NIL parent and for an index outside 1..entries, so callers can probe one
// past the last child to end a walk.
template <typename T>
T* Child(void* parent, int32_t i) {
  return parent && i >= 1 && i <= Entries_Tree(parent) ? static_cast<T*>(Get_Tree(parent, i)) : nullptr;
}

void Text(StrOut text, const char* value) { Assign_Strings(text, StrIn::C(value)); }
int32_t Debug() { return ImagingDebug_Photometry; }

// Each debug line ends with the name of the current state; a status above 3 prints as unknown
// instead of indexing past the table.
void WriteStatus_160(const char* text) {
  if (Debug() < 1) return;
  static const char* const names[4] = {"   reload_done  ", "   reload_start ", "   reload_wait  ", "   reload_next  "};
  const std::string line = std::string(text) + (Reload_Status < 4 ? names[Reload_Status] : "   reload_???   ");
  WriteLine_TermIO(StrIn::C(line.c_str()));
}

// The sequence of a series is taken from its first sweep's StimCount; a series without sweeps has
// none.
Stimulation* SequenceOf(SeriesRecord* series) {
  const FileTrees& t = CurrTree_TreeTools;
  auto* sweep = Child<SweepRecord>(series, 1);
  return sweep && t.StimRoot ? Child<Stimulation>(t.StimRoot, sweep->StimCount) : nullptr;
}

// The checks run in order and the first failure alerts and stops. A read-only file is the last
// check, and it goes ahead only if the user answers yes.
bool AllowNewAction_62() {
  FileTrees& t = CurrTree_TreeTools;
  if (State_StimBase.Running || State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot compute while performing another task such as acquiring! ");
    return false;
  }
  if (!t.DataFile.isOpen) {
    OK_Alert("No open data file!");
    return false;
  }
  if (ReloadActive_Photometry()) {
    WriteAlertLine_TermIO("Cannot compute while reloading ROIs ");
    return false;
  }
  if (Histo_SeriesPtr) {
    WriteAlertLine_TermIO("Cannot compute while transfering histograms ");
    return false;
  }
  if (!TargetHasMarks_TreeTools(t)) {
    WriteAlertLine_TermIO("There are no Marked Targets in the Replay Tree! ");
    return false;
  }
  if (t.Selection.Level > 2) {
    OK_Alert("Selection must be Root, Group, or Series.");
    return false;
  }
  if (t.Writable) return true;
  return YesNo_Alert("Data file opened read-only. New ROI values will not be stored. Continue?", false);
}

// The series where a walk below the selection starts.
SeriesRecord* FirstSeries(const TreeSelection& s) {
  // An explicit series wins; otherwise the walk starts at the group's first series, or, at root
  // level, at the first series of the first group that has one. Marks are checked later by the
  // caller.
  if (s.Series) return s.Series;
  if (s.Group) return Child<SeriesRecord>(s.Group, 1);
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  for (int32_t g = 1; root && g <= Entries_Tree(root); ++g)
    if (auto* series = Child<SeriesRecord>(Get_Tree(root, g), 1)) return series;
  return nullptr;
}

// Searches forward from the current series for the next marked one. At series level (2) there is
// never a next. At group level (1) the search stays inside the group. At root level (0) it goes on
// into the following groups, starting each at entry 0 so that ++index reaches its first series.
// Reload_SeriesPtr moves only when a marked series is found.
bool GetNextSeries_129() {
  if (Reload_StartLevel == 2 || !Reload_SeriesPtr) return false;
  void* group = GetParent_Tree(Reload_SeriesPtr);
  int32_t index = GetEntry_Tree(Reload_SeriesPtr);
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  for (;;) {
    auto* next = Child<SeriesRecord>(group, ++index);
    if (!next) {
      if (Reload_StartLevel != 0 || !root) break;
      group = Child<GroupRecord>(root, GetEntry_Tree(group) + 1);
      if (!group) break;
      index = 0;
      continue;
    }
    if (GetMark_Tree(next)) {
      Reload_SeriesPtr = next;
      if (Debug() >= 1) WriteLine_TermIO("GetNextSeries       found");
      return true;
    }
  }
  if (Debug() >= 1) WriteLine_TermIO("GetNextSeries       done");
  return false;
}

// Asks the imaging application for the values of one series. images becomes frames per cycle ×
// sweeps × cycles, e.g. 2 × 10 × 100 = 2000, clamped to INT32_MAX; ProcessReloadOperation_133
// compares it with the frames processed.
bool Request(SeriesRecord* series, int32_t& images) {
  const bool reload = Reload_Operation == 0;
  Stimulation* s = SequenceOf(series);
  StimChannel* camera = nullptr;
  int32_t index = 0;
  // A series without sweeps has no sequence to ask with, as one without camera.
  if (!s || !GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index)) {
    OK_Alert(StrIn::C(reload ? "Relading ROI: target DA-channel not found."
                             : "Loading histograms: target DA-channel not found."));
    return false;
  }
  const int64_t n = int64_t(GetFramesPerCycle_PhotometryPgf(s, camera)) * Entries_Tree(series) * camera->PhotoMaxCycles;
  images = int32_t(std::min<int64_t>(n, INT32_MAX));
  auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
  // At debug level 2 nothing is sent: each sweep's values are simulated as final data, and the
  // periodic task then moves on once enough frames are counted.
  if (reload && Debug() >= 2) {
    WriteLine_TermIO("RequestSeriesROI - debug");
    for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
      int32_t simulated = 0;
      AddDebugData_159(group->GroupCount, series->SeriesCount, series, w, s, true, simulated);
    }
    return true;
  }
  char name[33] = "";
  // The entry name is copied into a zero-filled buffer one byte longer than any copy, so it stays
  // terminated even when the name fills its field.
  std::memcpy(name, s->EntryName, std::min(sizeof name - 1, sizeof s->EntryName));
  char file[256] = "";
  DataFileBaseName_Photometry(StrOut(file));
  const std::string line = std::string(reload ? "ImagingRecompute \"" : "ImagingComputeHisto \"") + name + "\", " +
                           std::to_string(images) + ", " + std::to_string(group->GroupCount) + ", " +
                           std::to_string(series->SeriesCount) + ", \"" + file + "\"";
  if (Debug() >= 1)
    WriteLine_TermIO(StrIn::C(((reload ? "RequestSeriesROI    " : "RequestHistograms   ") + line).c_str()));
  SendLine_Photometry(line.c_str(), false);
  return true;
}

// Common start of ROI reload (0) and histogram transfer (1). The counters are cleared so that old
// values do not count toward the new series. Status 1 asks at once when the first series is
// marked; otherwise status 3 searches for the next marked one, and without one the first periodic
// call ends the operation.
void Start(uint8_t operation) {
  if (!AllowNewAction_62()) return;
  StartRunning_ControlDialog(StrIn::C(operation == 0 ? "reloading ROI" : "histogram transfer"));
  SetWatchCursor_Mouse();
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  Reload_SeriesPtr = FirstSeries(s);
  Reload_StartLevel = s.Level;
  Reload_SeriesImages = 0;
  Roi_Photometry.Rois = Roi_Photometry.Pending = 0;
  DebugRoi_Photometry_.Rois = DebugRoi_Photometry_.Simulated = 0;
  Reload_Operation = operation;
  Reload_Status = Reload_SeriesPtr && GetMark_Tree(Reload_SeriesPtr) ? 1 : 3;
  WriteStatus_160(operation == 0 ? "ReloadROI          " : "GetHistograms      ");
}

// Stores a trace from its loaded data; replace rewrites the existing data instead of appending. A
// closed or read-only file returns FALSE with an empty error, which callers take as "kept on
// display only".
bool StoreToDisk_56(TraceRecord* t, bool replace, StrOut error) {
  const FileTrees& f = CurrTree_TreeTools;
  Clear_Strings(error);
  if (t->TraceData) GetTraceYrange_DataFile(t, t->TraceData, t->LoadedPoints);
  // A loaded trace goes back with the scale it was read with.
  if (!(t->CurrentFactor != 0.0) || !std::isfinite(t->CurrentFactor)) t->CurrentFactor = 1.0, t->CurrentOffset = 0.0;
  if (!f.DataFile.isOpen || !f.Writable) return false;
  if (StoreTrace_DataFile(t, replace ? 1 : 0, false, true)) return true;
  Assign_Strings(error, StrIn::C((std::string(Title_Photometry()) + ": could not store Trace").c_str()));
  return false;
}

// ---- recompute ------------------------------------------------------------------------

// One trace of a photometry or imaging channel: the whole trace as stored
// into its display buffer, the stored background given back to W1..W3,
// computed with the current parameters and written in place. FALSE stops
// the walk.
bool RecomputeTrace_57(SeriesRecord* series, SweepRecord* sweep, TraceRecord* t, Stimulation* s) {
  // Only channels whose index maps into 0..4 are recomputed; any other trace is passed over with
  // TRUE so the walk goes on.
  StimChannel* c = GetTraceADSource_StimDecode(t, s);
  int32_t index = -1;
  if (IsPhotoChannel_Photometry(c)) index = c->PhotoIndex - 1;
  else if (IsImagingChannel_Photometry(c)) index = c->PhotoIndex - 11;
  if (index < 0 || index > 4) return true;
  // Raw and whole: a page, or the replay's corrections, must not be written
  // back over the stored samples.
  if (!LoadTrace_Display(series, sweep, t, true) ||
      !LoadRawTrace_DataFile(sweep, t, State_StimBase.ScratchHeap, t->DataPoints, 0, true, false))
    return false;
  // Only W1..W3 (index 0..2) had a background subtracted when stored. The series' own values are
  // added back, so the recompute starts from values without the old background.
  if (index <= 2)
    for (int32_t i = 0; i < t->LoadedPoints; ++i) t->TraceData[i] = float(t->TraceData[i] + OldSeAuxParams[index]);
  int32_t count = t->LoadedPoints;
  ComputePhotoTraces_Photometry(s, c, series, sweep, t, count, false);
  char error[128] = "";
  if (StoreToDisk_56(t, true, StrOut(error))) return true;
  // A file that cannot take it (read-only, as the user accepted) keeps the
  // values on display only.
  if (error[0] == 0) return true;
  WriteAlertLine_TermIO(StrIn::C(error));
  return false;
}

// Unmarked sweeps are skipped without a display. A sweep the Replay window refuses stops the whole
// walk.
bool RecomputeSweep_58(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  if (!GetMark_Tree(sweep)) return true;
  if (!Replay_Photometry.displaySweep(group, series, sweep)) return false;
  const FileTrees& f = CurrTree_TreeTools;
  Stimulation* s = f.StimRoot ? Child<Stimulation>(f.StimRoot, sweep->StimCount) : nullptr;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i)
    if (!RecomputeTrace_57(series, sweep, Child<TraceRecord>(sweep, i), s)) return false;
  return true;
}

// Each series first loads its own stored backgrounds and calcium constant into OldSeAuxParams,
// since series may have been stored with different ones.
bool RecomputeSeries_59(GroupRecord* group, SeriesRecord* series, void* flag) {
  Replay_Photometry.moveSelection(group, series, 2);
  for (int32_t i = 0; i < 4; ++i) OldSeAuxParams[i] = series->UserParamValue[i];
  return InSeries_ForAll(group, series, RecomputeSweep_58, flag);
}

bool RecomputeGroup_60(GroupRecord* group, void* flag) {
  Replay_Photometry.moveSelection(CurrTree_TreeTools.PulsedRoot, group, 1);
  return InGroup_ForAll(group, RecomputeSeries_59, flag);
}

bool RecomputeRoot_61(RootRecord* root) { return InRoot_ForAll(root, RecomputeGroup_60, nullptr); }

void DeleteRecord(TreeHandle tree, void* record) {
  if (record) Delete_Tree(tree, record);
}

// Appends a series labelled by the source numbers, e.g. group 2 and series 5 give "Histo2_5", to
// the last group, with a new sequence at the end of the stimulus tree. The sequence's sample
// interval is the bin width, and it has perSweep channels, each with one segment of binWidth ×
// bins (e.g. 10 × 50 = 500). Channels beyond perSweep are deleted; any failure removes both new
// records.
bool HistoCreateSeries_137(int32_t group, int32_t series, int32_t perSweep, int32_t binWidth, int32_t bins,
                           StrOut error) {
  FileTrees& f = CurrTree_TreeTools;
  if (!Reload_SeriesPtr) {
    Text(error, "Source series is NIL !");
    return false;
  }
  auto* last = f.PulsedRoot ? Child<GroupRecord>(f.PulsedRoot, Entries_Tree(f.PulsedRoot)) : nullptr;
  if (!last) {
    Text(error, "There is no Group in the Tree !");
    return false;
  }
  SeriesRecord* h = nullptr;
  if (!AddSeries_TreeTools(f.PulsedTree, last, h, 0) || !h) {
    Text(error, "Adding series failed !");
    return false;
  }
  const std::string label = "Histo" + std::to_string(group) + "_" + std::to_string(series);
  std::memset(h->SeriesLabel, 0, sizeof h->SeriesLabel);
  std::memcpy(h->SeriesLabel, label.c_str(), std::min(label.size(), sizeof h->SeriesLabel - 1));
  h->SeriesTime = Reload_SeriesPtr->SeriesTime;
  h->PageWidth = double(binWidth) * bins;
  h->NumberSweeps = 0;
  auto* s = f.StimTree && f.StimRoot ? static_cast<Stimulation*>(Create_Tree(f.StimTree, f.StimRoot)) : nullptr;
  if (!s) {
    // A histogram series without its sequence is no use: it goes again.
    DeleteRecord(f.PulsedTree, h);
    Text(error, "Adding stimulus failed !");
    return false;
  }
  FillDefaultStimulation_PgfPool(s, StrIn::C(label.c_str()));
  s->SampleInterval = binWidth;
  s->NumberSweeps = 0;
  bool ok = true;
  for (int32_t i = 1; i <= perSweep && ok; ++i) {
    auto* c = Child<StimChannel>(s, i);
    if (!c) c = static_cast<StimChannel*>(Create_Tree(f.StimTree, s));
    if (!c) {
      ok = false;
      break;
    }
    FillDefaultChannel_PgfPool(c);
    c->DacMode = 0, c->DacChannel = 0, c->StimFlags = 0;
    c->AdcMode = 4, c->AdcChannel = 0, c->AdcUnit[0] = 0;
    while (Entries_Tree(c) > 1) DeleteRecord(f.StimTree, Get_Tree(c, Entries_Tree(c)));
    auto* seg = Child<StimSegment>(c, 1);
    if (!seg) seg = static_cast<StimSegment*>(Create_Tree(f.StimTree, c));
    if (!seg) {
      ok = false;
      break;
    }
    FillDefaultStimSegment_PgfPool(s, seg);
    seg->Duration = double(binWidth) * bins;
  }
  while (ok && Entries_Tree(s) > perSweep) DeleteRecord(f.StimTree, Get_Tree(s, Entries_Tree(s)));
  if (!ok) {
    DeleteRecord(f.PulsedTree, h);
    DeleteRecord(f.StimTree, s);
    Text(error, "Adding channel failed !");
    return false;
  }
  Histo_SeriesPtr = h;
  Histo_SeqPtr = s;
  return true;
}

// StimCount is set to the sequence's entry position, which is what SequenceOf and
// GetTargetPtrs_136 use to find a sweep's sequence.
bool HistoAddSweep_138(SweepRecord*& sweep, StrOut error) {
  FileTrees& f = CurrTree_TreeTools;
  if (!AddSweep_TreeTools(f.PulsedTree, Histo_SeriesPtr, sweep, 0) || !sweep) {
    Text(error, "Adding sweep failed !");
    return false;
  }
  sweep->StimCount = GetEntry_Tree(Histo_SeqPtr);
  sweep->SweepTime = Histo_SeriesPtr->SeriesTime;
  ++Histo_SeriesPtr->NumberSweeps;
  ++Histo_SeqPtr->NumberSweeps;
  return true;
}

// Each histogram trace is a virtual trace of 32-bit floats (format 2) with bins points spaced
// binWidth apart; TraceCount names it, e.g. "ROI_3".
TraceRecord* HistoAddTrace_139(SweepRecord* sweep, int32_t binWidth, int32_t bins, double yRange, StrOut error) {
  TraceRecord* t = nullptr;
  if (!AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, t, 0) || !t) {
    Text(error, "Adding trace failed !");
    return nullptr;
  }
  const std::string label = "ROI_" + std::to_string(t->TraceCount);
  std::memset(t->TraceLabel, 0, sizeof t->TraceLabel);
  std::memcpy(t->TraceLabel, label.c_str(), std::min(label.size(), sizeof t->TraceLabel - 1));
  t->DataKind |= VirtualBit_Pulsed;
  t->DataFormat = 2;
  t->DataPoints = bins;
  t->XInterval = binWidth;
  t->YRange = yRange;
  std::memset(t->XUnit, 0, sizeof t->XUnit);
  std::memset(t->YUnit, 0, sizeof t->YUnit);
  t->LinkDAChannel = 1;
  t->ADChannel = 1;
  t->SourceKind = 4;
  t->ADChannel2 = 1;
  Trace_to_TcKind_DialogUt(Histo_SeriesPtr, sweep, t, Histo_SeqPtr, false);
  return t;
}

}  // namespace

void InitModule_ImagingReload() {
  Reload_Status = Reload_Operation = 0;
  Reload_SeriesPtr = Histo_SeriesPtr = nullptr;
  Histo_SeqPtr = nullptr;
  Reload_StartLevel = Reload_SeriesImages = 0;
}

// The operation counts as active for as long as a series is being worked on;
// TerminateReloading_132 clears the pointer.
bool ReloadActive_Photometry() { return Reload_SeriesPtr != nullptr; }

// The selection is saved before moveTreeLevel changes it, so the walk starts at the level the user
// chose and moveLeft can climb back by that many levels. The marked-only flags limit the walk to
// marked targets and are cleared again whether or not it succeeded.
void RecomputeMarked_63() {
  if (!AllowNewAction_62()) return;
  FileTrees& f = CurrTree_TreeTools;
  StimBaseState& st = State_StimBase;
  const CursorShape cursor = GetCursorShape_Mouse();
  StartRunning_ControlDialog("recalculating");
  SetWatchCursor_Mouse();
  st.MarkedOnly = true;
  st.MarkedWithChildren = true;
  const TreeSelection at = f.Selection;
  Replay_Photometry.moveTreeLevel();
  bool ok = true;
  if (at.Level == 0) ok = RecomputeRoot_61(f.PulsedRoot);
  else if (at.Level == 1) ok = RecomputeGroup_60(at.Group, nullptr);
  else ok = RecomputeSeries_59(at.Group, at.Series, nullptr);
  if (ok) Replay_Photometry.moveLeft(at.Level);
  st.MarkedOnly = false;
  st.MarkedWithChildren = false;
  // The display's last trace and sweep are cleared before the flush and wipe.
  State_Display.lastTrace = nullptr;
  State_Display.lastSweep = nullptr;
  FlushTraces_Display();
  Wipe_Display();
  Replay_Photometry.updateTreeWindow();
  Replay_Photometry.showTarget();
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
}

void ReloadROI_64() { Start(0); }
void GetHistograms_65() { Start(1); }

// Advances the reload state machine by at most one series request per call. An abort
// (ControlStatus above 3) forces state 0, which ends the operation at the bottom. done is the
// number of frames processed (values divided by ROIs), or -1 without ROIs, so it never reaches the
// image count.
void ProcessReloadOperation_133() {
  if (State_StimBase.ControlStatus > 3) {
    Reload_Status = 0;
    WriteAlertLine_TermIO(
        StrIn::C(Reload_Operation == 1 ? "Imaging: Histogram transfer aborted" : "Imaging: Recompute aborted"));
  }
  const RoiTransfer_Photometry& r = Roi_Photometry;
  const int32_t done = r.Rois > 0 ? r.Processed / r.Rois : -1;
  if (Reload_Status != 0 && Debug() >= 1) {
    std::string line = "PeriodicTask        series_images = " + std::to_string(Reload_SeriesImages) +
                       ", processed = " + std::to_string(done);
    if (done >= Reload_SeriesImages) line += " => NEXT";
    WriteLine_TermIO(StrIn::C(line.c_str()));
    // In the debug simulation no reply comes, so reaching the count moves straight on to the next
    // series.
    if (Debug() >= 2 && done >= Reload_SeriesImages) Reload_Status = 3;
  }
  if (Reload_Status == 2) {
    // A histogram transfer is complete when its last line is in.
    const bool histograms = Reload_Operation == 1 && Histo_SeriesPtr && r.Pending == 0 && r.Processed > 0;
    if (done >= Reload_SeriesImages || histograms) Reload_Status = 3;
    WriteStatus_160("PeriodicTask-1     ");
  }
  // Moving to the next series clears Rois, so the previous series' count cannot divide the new
  // Processed.
  if (Reload_Status == 3) {
    if (GetNextSeries_129()) {
      Roi_Photometry.Rois = 0;
      Reload_Status = 1;
    } else {
      Reload_Status = 0;
    }
    WriteStatus_160("PeriodicTask-2     ");
  }
  // A marked series without sweeps has nothing to ask for: it is passed over.
  while (Reload_Status == 1 && Entries_Tree(Reload_SeriesPtr) == 0) {
    Reload_Status = GetNextSeries_129() ? 1 : 0;
    WriteStatus_160("PeriodicTask-2     ");
  }
  // Before each request the counters and histogram pointers are cleared, so the next histogram
  // block with first 0 creates a fresh series.
  if (Reload_Status == 1) {
    Roi_Photometry.Processed = Roi_Photometry.Pending = 0;
    Histo_SeriesPtr = nullptr;
    Histo_SeqPtr = nullptr;
    Reload_Status = Request(Reload_SeriesPtr, Reload_SeriesImages) ? 2 : 0;
    WriteStatus_160("PeriodicTask-3     ");
  }
  if (Reload_Status == 0) TerminateReloading_132();
}

// Clearing Reload_SeriesPtr ends ReloadActive_Photometry, which unblocks AllowNewAction_62 for new
// work.
void TerminateReloading_132() {
  const bool histograms = Reload_Operation == 1;
  Reload_SeriesPtr = Histo_SeriesPtr = nullptr;
  Histo_SeqPtr = nullptr;
  Reload_Status = 0;
  WriteStatus_160(histograms ? "TerminateHistogram " : "TerminateReloading ");
  FlushTraces_Display();
  LastSweep_Display();
  Replay_Photometry.updateTreeWindow();
  StopRunning_ControlDialog();
  SetArrowCursor_Mouse();
}

// Stores one block of histograms, each a trace of bins values taken from values at i × bins. index
// counts traces over all blocks of a series, and a new sweep starts at every multiple of perSweep.
// For example, with perSweep 3 and total 7, a first block of 4 makes sweep 1 with traces 0..2 and
// sweep 2 with trace 3. A second block starting at 4 fills sweep 2 with 4 and 5, and index 6 opens
// sweep 3.
bool ImagingSetHisto_Photometry(int32_t group, int32_t series, int32_t total, int32_t first, int32_t perSweep,
                                int32_t count, int32_t binWidth, int32_t bins, double yRange, const int32_t* values,
                                StrOut error) {
  Clear_Strings(error);
  RoiTransfer_Photometry& r = Roi_Photometry;
  if (Debug() >= 1) {
    const std::string line = "ImagingSetHisto " + std::to_string(total) + " " + std::to_string(first) + " " +
                             std::to_string(count) + " - " + std::to_string(r.Processed) + " " +
                             std::to_string(r.Received) + " " + std::to_string(r.Pending);
    WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  if (!ImagingOn_Photometry()) {
    Text(error, "not active");
    return false;
  }
  if (State_StimBase.Acquiring) {
    Text(error, "acquiring");
    return false;
  }
  if (first == 0) {
    if (!HistoCreateSeries_137(group, series, perSweep, binWidth, bins, error)) return false;
  } else if (!Histo_SeriesPtr) {
    Text(error, "no histogram series");
    return false;
  }
  // A later block goes on in the series' last sweep; sweep stays NIL for a new series, which
  // forces a new sweep.
  auto* sweep = Child<SweepRecord>(Histo_SeriesPtr, Entries_Tree(Histo_SeriesPtr));
  int32_t index = first;
  std::vector<float> data(size_t(std::max(bins, 1)));
  for (int32_t i = 0; i < count && index < total; ++i, ++index) {
    if (index % perSweep == 0 || !sweep) {
      if (!HistoAddSweep_138(sweep, error)) return false;
    }
    TraceRecord* t = HistoAddTrace_139(sweep, binWidth, bins, yRange, error);
    if (!t) return false;
    for (int32_t b = 0; b < bins; ++b) data[size_t(b)] = float(values[int64_t(i) * bins + b]);
    // The trace points at the local buffer only while it is stored, and is detached again so it
    // never keeps a pointer into the vector.
    t->TraceData = data.data();
    t->LoadedPoints = bins;
    const bool stored = StoreToDisk_56(t, false, error);
    t->TraceData = nullptr;
    t->LoadedPoints = 0;
    if (!stored) return false;
  }
  // Pending reaches 0 once total traces are in, which ProcessReloadOperation_133 takes as the end
  // of the transfer.
  r.Rois = perSweep;
  r.Processed = index;
  r.Pending = total - index;
  return true;
}
