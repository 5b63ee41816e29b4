// Averaging marked traces into a new sweep or series, duplicating them into
// new series and collapsing single-sweep series into one, with the
// preparation and finishing that these commands and the compression share
// and the creation of the new groups, series, sweeps and traces.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/DataTempFile.h"
#include "datafile/FileIO.h"
#include "datafile/ForAll.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "state/StimBase.h"

TreeOpsState Ops_TreeProcs;

namespace {

StimChannel* AdSource(const TraceRecord* trace, Stimulation* sequence) {
  return GetTraceADSource_StimDecode(trace, sequence);
}

}  // namespace

SelfChannelProc_TreeProcs GetSelfChannel_TreeProcs = AdSource;

namespace {

FileTrees& T() { return CurrTree_TreeTools; }
StimBaseState& S() { return State_StimBase; }
TreeOpsState& Ops() { return Ops_TreeProcs; }
void Line(const char* text) { WriteAlertLine_Hooks(text); }

Stimulation* StimOf(const SweepRecord* sweep) {
  FileTrees& t = T();
  if (!sweep || !t.StimRoot || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(t.StimRoot)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount));
}

template <typename R>
R* Child(void* parent, int32_t i) {
  return parent && i >= 1 && i <= Entries_Tree(parent) ? static_cast<R*>(Get_Tree(parent, i)) : nullptr;
}

GroupRecord* LastGroup() {
  RootRecord* root = T().PulsedRoot;
  return root ? Child<GroupRecord>(root, Entries_Tree(root)) : nullptr;
}

// Forgets what a trace record holds of loaded samples.
void ForgetLoad(TraceRecord* t) {
  t->TraceData = nullptr;
  t->TraceData2 = nullptr;
  t->LoadedPoints = 0;
  t->LoaderInt1 = 0;
  t->LoaderInt2 = 0;
  t->LoaderByte1 = 0;
}

// ---- the walks ----------------------------------------------------------------------------
// Each level calls the next one for every child; the per-trace step rides
// along as the walkers' flag.
using TraceStep = SweepVisitor_ForAll;

bool SweepLevel(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void* flag) {
  SetWatchCursor_Mouse();
  return InSweep_ForAll(group, series, sweep, reinterpret_cast<TraceStep>(flag), false);
}
bool SeriesLevel(GroupRecord* group, SeriesRecord* series, void* flag) {
  return InSeries_ForAll(group, series, SweepLevel, flag);
}
bool GroupLevel(GroupRecord* group, void* flag) { return InGroup_ForAll(group, SeriesLevel, flag); }

// The walk from the current target (root, group or series); a sweep or
// trace target is refused with an alert.
bool WalkTarget(TraceStep step, bool& walked) {
  walked = false;
  FillSelection_TreeDialog(T().Target);
  const TreeSelection& s = T().Selection;
  void* flag = reinterpret_cast<void*>(step);
  switch (s.Level) {
    case 0: walked = true; return InRoot_ForAll(s.Root, GroupLevel, flag);
    case 1: walked = true; return GroupLevel(s.Group, flag);
    case 2: walked = true; return SeriesLevel(s.Group, s.Series, flag);
    default: OK_Alert("The selection in the tree must be a series, group, or root!"); return true;
  }
}

// ---- creating new entries --------------------------------------------------------------------

bool CreateGroup_79(GroupRecord* sourceGroup, GroupRecord*& group) {
  FileTrees& t = T();
  if (!AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, sourceGroup->ExperimentNumber, 0)) return false;
  const int32_t mark = group->Mark;
  *group = *sourceGroup;
  group->Mark = mark;
  SetMark_Tree(group, false);
  group->GroupCount = Entries_Tree(t.PulsedRoot);
  if (group->GroupLabel[0] == 0) Assign_Strings(group->GroupLabel, "TempData");
  return true;
}

// Removes a series that was added but could not be completed, with the
// stimulation copied for it when none of its sweeps took it yet.
void DropSeries(SeriesRecord*& series, Stimulation* stim, bool keepGroup) {
  if (!series) return;
  bool referenced = false;
  const int32_t index = stim ? GetEntry_Tree(stim) : 0;
  for (int32_t w = 1; w <= Entries_Tree(series); ++w)
    if (Child<SweepRecord>(series, w)->StimCount == index) referenced = true;
  if (Entries_Tree(series) == 0) {
    // An empty series is deleted here: the file layer would take its
    // neighbour's stimulation along.
    auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
    DeleteSeries_AmplTree(series);
    void* node = series;
    Unselect_FileIO(node);
    Delete_Tree(T().PulsedTree, node);
    if (!keepGroup && group && Entries_Tree(group) == 0 && Entries_Tree(T().PulsedRoot) > 1) {
      node = group;
      Unselect_FileIO(node);
      Delete_Tree(T().PulsedTree, node);
    }
  } else {
    Remove_FileIO(series, keepGroup, false);
  }
  series = nullptr;
  if (stim && !referenced) {
    void* node = stim;
    Delete_Tree(T().StimTree, node);
  }
}

bool CreateSweepAndTraces(SweepRecord* source, SeriesRecord* series, Stimulation* stim, int32_t count,
                          bool store, bool average, SweepRecord*& sweep);

}  // namespace

bool CreateSeries_78(GroupRecord* group, SeriesRecord* series, int32_t sweepCount, const char* prefix,
                     bool newGroup, GroupRecord*& targetGroup, SeriesRecord*& newSeries, Stimulation*& newStim) {
  FileTrees& t = T();
  newSeries = nullptr;
  newStim = nullptr;
  targetGroup = LastGroup();
  const bool wanted = newGroup && !(targetGroup && Entries_Tree(targetGroup) > 0 && t.TempDataFile.isOpen);
  const int32_t groupsBefore = t.PulsedRoot ? Entries_Tree(t.PulsedRoot) : 0;
  if (wanted && !CreateGroup_79(group, targetGroup)) targetGroup = nullptr;
  if (!targetGroup) {
    Line("No Group found!");
    return false;
  }
  Ops().newGroupWanted = false;
  const bool groupAdded = Entries_Tree(t.PulsedRoot) > groupsBefore;
  SweepRecord* first = Child<SweepRecord>(series, 1);
  if (!first) {
    Line("No Sweep found!");
    return false;
  }
  Stimulation* stim = StimOf(first);
  if (!stim) {
    Line("No Stimulation found!");
    return false;
  }
  if (!AddSeries_TreeTools(t.PulsedTree, targetGroup, newSeries, 0)) {
    Line("No Series added!");
    return false;
  }
  const int32_t stims = Entries_Tree(t.StimRoot);
  if (!Copy_Tree(t.StimTree, stim, t.StimRoot, stims + 1)) {
    Line("Allocation of sequence in StimTree failed");
    DropSeries(newSeries, nullptr, !groupAdded);
    return false;
  }
  newStim = Entries_Tree(t.StimRoot) == stims + 1 ? Child<Stimulation>(t.StimRoot, stims + 1) : nullptr;
  if (!newStim) {
    Line("No Stimulation added");
    DropSeries(newSeries, nullptr, !groupAdded);
    return false;
  }
  const int32_t mark = newSeries->Mark;
  const int32_t count = newSeries->SeriesCount;
  *newSeries = *series;
  newSeries->Mark = mark;
  SetMark_Tree(newSeries, false);
  newSeries->NumberSweeps = sweepCount;
  if (Entries_Tree(targetGroup) > 1) newSeries->SeriesCount = count;
  std::memset(newSeries->MemoryOnly1, 0, sizeof newSeries->MemoryOnly1);
  std::memset(newSeries->MemoryOnly2, 0, sizeof newSeries->MemoryOnly2);
  if (prefix && prefix[0] != 0 && newSeries->SeriesLabel[0] != prefix[0]) {
    char label[64] = "";
    Assign_Strings(label, StrIn::C(prefix));
    Concat_Strings(label, StrIn(series->SeriesLabel, 31));
    std::memset(newSeries->SeriesLabel, 0, sizeof newSeries->SeriesLabel);
    std::memcpy(newSeries->SeriesLabel, label, std::min<size_t>(std::strlen(label), 31));
  }
  if (series->AmplStateSeries > 0) {
    if (AmplSeriesRecord* state = GetSeries_AmplTree(series->AmplStateSeries)) {
      void* root = t.AmplRoot;
      if (!Copy_Tree(t.AmplTree, state, root, Entries_Tree(root) + 1)) {
        Line("Allocation of amplifier records failed");
        DropSeries(newSeries, newStim, !groupAdded);
        newStim = nullptr;
        return false;
      }
    }
  }
  return true;
}

bool CreateSweep_77(SweepRecord* sourceSweep, SeriesRecord* series, Stimulation* stim, int32_t sweepCount,
                    SweepRecord*& newSweep) {
  if (!AddSweep_TreeTools(T().PulsedTree, series, newSweep, sweepCount)) return false;
  const int32_t mark = newSweep->Mark;
  *newSweep = *sourceSweep;
  newSweep->Mark = mark;
  SetMark_Tree(newSweep, false);
  newSweep->StimCount = stim ? GetEntry_Tree(stim) : newSweep->StimCount;
  newSweep->SweepInAcquisition = 0;
  return true;
}

bool CreateTrace_75(TraceRecord* sourceTrace, SweepRecord* sweep, TraceRecord*& newTrace, bool store,
                    bool average) {
  if (!AddTrace_TreeTools(T().PulsedTree, sweep, newTrace, sourceTrace->TraceCount)) {
    Line("No Trace added");
    return false;
  }
  const int32_t mark = newTrace->Mark;
  *newTrace = *sourceTrace;
  newTrace->Mark = mark;
  SetMark_Tree(newTrace, false);
  ForgetLoad(newTrace);
  bool inTemp = false;
  if (!UseIt_DataTempFile(inTemp)) {
    Line("Cannot open the temporary data file.");
    return false;
  }
  newTrace->InTempFile = inTemp;
  if (!average) return true;
  newTrace->DataPoints = std::clamp(newTrace->DataPoints, 0, std::max(S().MaxSamplePoints, 0));
  newTrace->DataOffset = 0;
  newTrace->DataCRC = 0;
  newTrace->AverageCount = 0;
  newTrace->DataFormat = Real32Format_DataFile;
  newTrace->ZeroData = 0.0;
  newTrace->DataFactor = 1.0;
  newTrace->IntegerDataOffset = 0.0;
  newTrace->CurrentFactor = 1.0;
  newTrace->CurrentOffset = 0.0;
  newTrace->InterleaveSize = 0;
  newTrace->InterleaveSkip = 0;
  if (!store) return true;
  if (newTrace->DataPoints == 0) {
    newTrace->DataOffset = inTemp ? std::max(GetWritePos_DataTempFile(), 0) : T().StartPosition;
    return true;
  }
  // The zeros' stored form (a factor of 1, no offset) is zero bytes: they
  // are written from the scratch vector where they fit, whose pages are in
  // use already, else from a buffer kept between traces, which only grows.
  const int64_t bytes = int64_t(newTrace->DataPoints) * 4;
  const bool fromScratch = S().ScratchVector && bytes <= int64_t(S().ScratchSize);
  static std::vector<float> zeros;
  if (fromScratch) {
    std::memset(S().ScratchVector, 0, size_t(bytes));
    newTrace->TraceData = static_cast<float*>(S().ScratchVector);
  } else {
    if (zeros.size() < size_t(newTrace->DataPoints)) zeros.assign(size_t(newTrace->DataPoints), 0.0f);
    newTrace->TraceData = zeros.data();
  }
  newTrace->LoadedPoints = newTrace->DataPoints;
  const bool stored = StoreTrace_DataFile(newTrace, 0, false, !fromScratch);
  ForgetLoad(newTrace);
  if (!stored) {
    Line("Storing trace failed.");
    return false;
  }
  return true;
}

namespace {

bool CreateSweepAndTraces(SweepRecord* source, SeriesRecord* series, Stimulation* stim, int32_t count,
                          bool store, bool average, SweepRecord*& sweep) {
  if (!CreateSweep_77(source, series, stim, count, sweep)) return false;
  for (int32_t k = 1; k <= Entries_Tree(source); ++k) {
    TraceRecord* copy = nullptr;
    if (!CreateTrace_75(Child<TraceRecord>(source, k), sweep, copy, store, average)) return false;
  }
  return true;
}

// A new series of one sweep (or of as many as the source has), copies of
// the source's sweeps and traces, at the end of the data tree.
bool CreateSeriesAndSweep_80(GroupRecord* group, SeriesRecord* series, const char* prefix, bool newGroup,
                             Stimulation*& stim, SeriesRecord*& newSeries, bool allSweeps, bool store,
                             bool average) {
  const int32_t sweeps = allSweeps ? Entries_Tree(series) : 1;
  GroupRecord* target = nullptr;
  const int32_t groupsBefore = Entries_Tree(T().PulsedRoot);
  if (!CreateSeries_78(group, series, sweeps, prefix, newGroup, target, newSeries, stim)) return false;
  const bool groupAdded = Entries_Tree(T().PulsedRoot) > groupsBefore;
  for (int32_t i = 1; i <= sweeps; ++i) {
    SweepRecord* source = Child<SweepRecord>(series, i);
    SweepRecord* sweep = nullptr;
    if (!source) Line("Sweep not found!");
    if (!source || !CreateSweepAndTraces(source, newSeries, stim, i, store, average, sweep)) {
      DropSeries(newSeries, stim, !groupAdded);
      stim = nullptr;
      return false;
    }
  }
  return true;
}

// ---- averaging ---------------------------------------------------------------------------------

bool AverageInto(SweepRecord* sourceSweep, TraceRecord* trace, SweepRecord* targetSweep) {
  TraceRecord* target = nullptr;
  if (!targetSweep || !TraceCountToTrace_Display(targetSweep, trace->TraceCount, target) || !target) return true;
  return AverageTraces_81(sourceSweep, trace, targetSweep, target);
}

bool NewAverageSeries(GroupRecord* group, SeriesRecord* series, bool allSweeps) {
  Stimulation* stim = nullptr;
  SeriesRecord* created = nullptr;
  if (!CreateSeriesAndSweep_80(group, series, "*", true, stim, created, allSweeps, true, true)) return false;
  Ops().AverageSeriesPtr_10 = created;
  Ops().AverageSweepPtr_11 = Child<SweepRecord>(created, 1);
  return true;
}

bool AverageSweepTrace_82(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  if (!Ops().AverageSeriesPtr_10 && !NewAverageSeries(group, series, false)) return false;
  return AverageInto(sweep, trace, Ops().AverageSweepPtr_11);
}

bool AverageSeriesTrace_90(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  if (!Ops().AverageSeriesPtr_10 && !NewAverageSeries(group, series, true)) return false;
  SweepRecord* target = nullptr;
  if (!SweepCountToSweep_89(Ops().AverageSeriesPtr_10, sweep->SweepCount, target)) return true;
  return AverageInto(sweep, trace, target);
}

// ---- duplicating -------------------------------------------------------------------------------

bool DuplicateTrace_95(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  TreeOpsState& o = Ops();
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  if (group != o.LastSourceGroup_12) {
    o.LastSourceGroup_12 = group;
    o.LastSourceSeries_13 = nullptr;
    o.newGroupWanted = true;
  }
  if (series != o.LastSourceSeries_13) {
    const int32_t groupsBefore = Entries_Tree(T().PulsedRoot);
    if (!CreateSeries_78(group, series, Entries_Tree(series), "", o.newGroupWanted, o.LastTargetGroup_15,
                         o.LastTargetSeries_16, o.LastTargetStim_18)) {
      DropSeries(o.LastTargetSeries_16, o.LastTargetStim_18, Entries_Tree(T().PulsedRoot) == groupsBefore);
      o.LastTargetStim_18 = nullptr;
      return false;
    }
    o.LastSourceSeries_13 = series;
    o.LastSourceSweep_14 = nullptr;
  }
  if (sweep != o.LastSourceSweep_14) {
    if (!CreateSweep_77(sweep, o.LastTargetSeries_16, o.LastTargetStim_18, sweep->SweepCount, o.LastTargetSweep_17))
      return false;
    o.LastSourceSweep_14 = sweep;
  }
  TraceRecord* copy = nullptr;
  if (!CreateTrace_75(trace, o.LastTargetSweep_17, copy, false, false)) return false;
  // The samples go behind everything stored: the temporary file's end, or
  // the data file's write position.
  FileTrees& t = T();
  int32_t position = copy->InTempFile ? GetWritePos_DataTempFile() : t.StartPosition;
  const int32_t start = position;
  bool ok = position >= 0 &&
            CopyTrace_DataFile(copy, !IsLittleEndian(), position, GetCurrFileHandle_DataFile(trace),
                               GetCurrFileHandle_DataFile(copy));
  if (ok) {
    copy->DataOffset = start;
    if (!copy->InTempFile) t.StartPosition = position;
    return true;
  }
  // The record of samples that were not copied goes again.
  void* node = copy;
  Unselect_FileIO(node);
  Delete_Tree(t.PulsedTree, node);
  return false;
}

// ---- collapsing --------------------------------------------------------------------------------

bool AddLabelStar(char* label) {
  if (label[0] == '*') return true;
  char text[64] = "*";
  Concat_Strings(text, StrIn(label, 31));
  std::memset(label, 0, 32);
  std::memcpy(label, text, std::min<size_t>(std::strlen(text), 31));
  return true;
}

bool DoCollapseSeries_101(GroupRecord* group, SeriesRecord* series, bool& removed) {
  TreeOpsState& o = Ops();
  removed = false;
  if (S().MarkedOnly && !GetMark_Tree(series)) return true;
  if (Entries_Tree(series) != 1) {
    Line("Only Series with 1 sweep can be collapsed.");
    return false;
  }
  SweepRecord* sweep = Child<SweepRecord>(series, 1);
  if (S().MarkedOnly && !GetMark_Tree(sweep)) return true;
  if (RejectStimForCollapse_100(sweep)) return false;
  if (!o.LastTargetSeries_16) {
    o.LastTargetGroup_15 = group;
    o.LastTargetSeries_16 = series;
    o.LastTargetSweep_17 = sweep;
    o.LastTargetStim_18 = StimOf(sweep);
    if (o.LastTargetStim_18) o.LastTargetStim_18->NumberSweeps = 1;
    AddLabelStar(series->SeriesLabel);
  } else {
    FileTrees& t = T();
    SeriesRecord* target = o.LastTargetSeries_16;
    DeallocateSweep_DataFile(sweep);
    const int32_t n = Entries_Tree(target);
    if (!Copy_Tree(t.PulsedTree, sweep, target, n + 1) || Entries_Tree(target) != n + 1) {
      Line("Moving Sweep failed.");
      return false;
    }
    auto* copy = Child<SweepRecord>(target, n + 1);
    copy->SweepFlags |= 1u;
    SetMark_Tree(copy, false);
    copy->StimCount = o.LastTargetSweep_17->StimCount;
    copy->SweepCount = o.LastTargetSweep_17->SweepCount + 1;
    o.LastTargetSweep_17 = copy;
    if (o.LastTargetStim_18) ++o.LastTargetStim_18->NumberSweeps;
    target->NumberSweeps = Entries_Tree(target);
    // The moved traces keep their file offsets: the source sweep goes
    // without its samples being touched.
    Remove_FileIO(sweep, true, false);
    // The target's stimulation may have moved down in the stimulus tree.
    o.LastTargetStim_18 = StimOf(o.LastTargetSweep_17);
    removed = true;
  }
  AddLabelStar(o.LastTargetSweep_17->SweepLabel);
  return true;
}

bool CollapseGroup_103(GroupRecord* group, void*) {
  if (S().MarkedOnly && !GetMark_Tree(group) && !S().MarkedWithChildren) return true;
  for (int32_t i = 1; i <= Entries_Tree(group);) {
    bool removed = false;
    if (!DoCollapseSeries_101(group, Child<SeriesRecord>(group, i), removed)) return false;
    if (!removed) ++i;
    if (Stopped_ForAll()) return false;
  }
  return true;
}

// Loads the first maxPoints samples of a stored trace into the temporary
// block of the first display slot; view points at them until the next
// load into that block.
bool LoadView(SweepRecord* sweep, TraceRecord* trace, int32_t maxPoints, const float*& view, int32_t& count) {
  view = nullptr;
  count = 0;
  // Samples a viewer holds stay its own: the copy is read from the file.
  float* const own = trace->TraceData;
  void* const ownBuffer = trace->TraceData2;
  const int32_t loaded = trace->LoadedPoints, first = trace->LoaderInt1;
  trace->TraceData = nullptr;
  trace->TraceData2 = nullptr;
  float* data = nullptr;
  const bool ok = LoadTempTrace_DataFile(sweep, trace, 0, data, maxPoints, 0, false, false) && data;
  if (ok) {
    view = data;
    count = std::clamp(trace->LoadedPoints, 0, maxPoints);
  }
  trace->TraceData = own;
  trace->TraceData2 = ownBuffer;
  trace->LoadedPoints = loaded;
  trace->LoaderInt1 = first;
  return ok;
}

// ---- deferred means --------------------------------------------------------------------------------
// An average command notes each source of a trace it makes during its walk
// and averages them at the end, trace by trace in one buffer, writing each
// mean once, instead of storing the mean after every source and reading it
// back for the next. The buffer holds the stored form, the bytes each store
// would have written, and the next source meets it through the loader's own
// conversion: the file ends as storing and reloading after every source
// would leave it.

struct MeanStep {
  SweepRecord* sourceSweep;
  TraceRecord* source;
  SweepRecord* targetSweep;
  TraceRecord* target;
};

struct DeferredMeans {
  bool active = false;
  std::vector<MeanStep> steps;
  std::unordered_set<TraceRecord*> targets;
};

DeferredMeans& Deferred() {
  static DeferredMeans d;
  return d;
}

void DeferMeans(bool active) {
  Deferred().steps.clear();
  Deferred().targets.clear();
  Deferred().active = active;
}

// A real32 trace in the host's order, contiguous, that fits the scratch
// vector: its mean can wait for the end of the walk.
bool Deferrable(TraceRecord* trace) {
  const StimBaseState& s = S();
  return trace->DataFormat == Real32Format_DataFile && !IsInterleaved_DataFile(trace) &&
         !SwapTrace_DataFile(trace) && trace->DataOffset >= 0 && trace->DataPoints > 0 && s.ScratchVector &&
         int64_t(trace->DataPoints) * 4 <= int64_t(s.ScratchSize) && GetCurrFileHandle_DataFile(trace).isOpen;
}

// The working scale of a load or a store (the loader and the store take it
// the same way before converting).
void TakeWorkingScale(TraceRecord* trace) {
  if (WorkingScale_DataFile) WorkingScale_DataFile(trace, trace->CurrentFactor, trace->CurrentOffset);
}

// Kept between commands, as the averaging's other buffers: trace-long
// buffers made afresh fault in every page.
std::vector<float>& StoredMean() {
  static std::vector<float> stored;
  return stored;
}

// One source into the mean of its target, of which the first `dirty`
// samples are in stored (their stored form), the rest in the file. The
// mean is taken in place: stored as the loader would give it, the weighted
// mean, its stored form again.
bool AverageStep(const MeanStep& step, std::vector<float>& stored, int32_t& dirty) {
  TraceRecord* const sourceTrace = step.source;
  TraceRecord* const targetTrace = step.target;
  const int32_t n = std::min(sourceTrace->DataPoints, targetTrace->DataPoints);
  // The target's load takes at most the longest trace of the program.
  int32_t targetPoints = std::min(n, S().MaxSamplePoints);
  if (targetPoints <= 0) return true;
  // A count of 0 or below counts as one trace.
  const double ws = std::max(sourceTrace->AverageCount, 1);
  const double wt = targetTrace->AverageCount;
  static std::vector<float> source, file;
  const float* from = nullptr;
  int32_t count = 0;
  if (!LoadView(step.sourceSweep, sourceTrace, n, from, count)) return true;
  if (wt > 0 && targetPoints > dirty) {
    // Beyond what was averaged so far the target's samples are those of the
    // file; the source leaves the shared block first.
    source.assign(from, from + count);
    from = source.data();
    if (!LoadCopy_TreeProcs(step.targetSweep, targetTrace, n, file)) return true;
    targetPoints = int32_t(file.size());
  }
  const int32_t m = std::min(count, targetPoints);
  if (m <= 0) return true;
  if (size_t(m) > stored.size()) stored.resize(size_t(m));
  float* const mean = stored.data();
  TakeWorkingScale(targetTrace);
  if (wt > 0) {
    const int32_t known = std::min(dirty, m);
    if (known > 0 && !ConvertFormat_DataFile(targetTrace, Real32Format_DataFile, Real32Format_DataFile, mean, mean,
                                             known, true))
      return true;
    if (m > known) std::copy(file.begin() + known, file.begin() + m, mean + known);
    for (int32_t i = 0; i < m; ++i)
      mean[i] = static_cast<float>((double(mean[i]) * wt + double(from[i]) * ws) / (ws + wt));
    from = mean;
  }
  TakeWorkingScale(targetTrace);
  if (!ConvertFormat_DataFile(targetTrace, Real32Format_DataFile, targetTrace->DataFormat, from, mean, m, false)) {
    Line("Storing traces failed.");
    return false;
  }
  dirty = std::max(dirty, m);
  const double w = wt > 0 ? wt : 0.0;
  targetTrace->ZeroData = (sourceTrace->ZeroData * ws + targetTrace->ZeroData * w) / (ws + w);
  targetTrace->AverageCount = static_cast<int32_t>(ws + w);
  return true;
}

// Writes the first `dirty` samples of a mean's stored form over the trace's
// samples, as the last store of it would have.
bool WriteMean(TraceRecord* trace, std::vector<float>& stored, int32_t dirty) {
  if (dirty <= 0) return true;
  std::memcpy(S().ScratchVector, stored.data(), size_t(dirty) * 4);
  float* const own = trace->TraceData;
  void* const ownBuffer = trace->TraceData2;
  const int32_t loaded = trace->LoadedPoints;
  trace->TraceData = stored.data();
  trace->LoadedPoints = dirty;
  const bool written = StoreTrace_DataFile(trace, 1, false, false);
  trace->TraceData = own;
  trace->TraceData2 = ownBuffer;
  trace->LoadedPoints = loaded;
  if (!written) Line("Storing traces failed.");
  return written;
}

// Every noted source into its mean, the traces in the order of the file,
// the sources of each in the order of the walk.
bool AverageDeferred() {
  std::vector<MeanStep>& steps = Deferred().steps;
  std::stable_sort(steps.begin(), steps.end(), [](const MeanStep& a, const MeanStep& b) {
    if (a.target->DataOffset != b.target->DataOffset) return a.target->DataOffset < b.target->DataOffset;
    return std::less<TraceRecord*>()(a.target, b.target);
  });
  std::vector<float>& stored = StoredMean();
  for (size_t i = 0; i < steps.size();) {
    TraceRecord* const target = steps[i].target;
    int32_t dirty = 0;
    for (; i < steps.size() && steps[i].target == target; ++i)
      if (!AverageStep(steps[i], stored, dirty)) return false;
    if (!WriteMean(target, stored, dirty)) return false;
  }
  steps.clear();
  Deferred().targets.clear();
  return true;
}

// ---- the command frame ---------------------------------------------------------------------------

enum class Op { AverageSweep, AverageSeries, Duplicate, Collapse };

void RunCommand(Op op) {
  bool updateFlag = false;
  CursorShape cursor = Arrow_CursorShape;
  if (!ProcessPrepare_87(updateFlag, cursor, true)) return;
  bool walked = false, ok = true;
  if (op == Op::Collapse) {
    const TreeSelection& s = T().Selection;
    FillSelection_TreeDialog(T().Target);
    switch (s.Level) {
      case 0:
        walked = true;
        for (int32_t g = 1; ok && g <= Entries_Tree(s.Root); ++g) ok = CollapseGroup_103(Child<GroupRecord>(s.Root, g), nullptr);
        break;
      case 1: walked = true; ok = CollapseGroup_103(s.Group, nullptr); break;
      case 2: {
        walked = true;
        bool removed = false;
        ok = DoCollapseSeries_101(s.Group, s.Series, removed);
        break;
      }
      default: OK_Alert("The selection in the tree must be a series, group, or root!"); break;
    }
  } else {
    const TraceStep step = op == Op::AverageSweep    ? AverageSweepTrace_82
                           : op == Op::AverageSeries ? AverageSeriesTrace_90
                                                     : DuplicateTrace_95;
    DeferMeans(op != Op::Duplicate);
    ok = WalkTarget(step, walked);
    // The means reach the file while the command can still take back what
    // it made.
    if (walked && ok) ok = AverageDeferred();
    DeferMeans(false);
  }
  if (walked && !ok && Ops().AverageSeriesPtr_10) {
    // A failed average leaves no half-made series behind.
    SeriesRecord* series = Ops().AverageSeriesPtr_10;
    GroupRecord* group = static_cast<GroupRecord*>(GetParent_Tree(series));
    const bool onlySeries = group && Entries_Tree(group) == 1;
    Remove_FileIO(series, !onlySeries, true);
    Ops().AverageSeriesPtr_10 = nullptr;
    Ops().AverageSweepPtr_11 = nullptr;
  }
  if (walked && !ok && T().DataFile.isOpen && T().Writable) {
    // What a failed step appended behind the stored samples goes again.
    Truncate_DataFile();
  }
  ProcessFinish_88(updateFlag, cursor);
}

}  // namespace

// ---- loading and storing through the operations' own buffers -----------------------------------

bool LoadCopy_TreeProcs(SweepRecord* sweep, TraceRecord* trace, int32_t maxPoints, std::vector<float>& out) {
  out.clear();
  const float* view = nullptr;
  int32_t count = 0;
  if (!LoadView(sweep, trace, maxPoints, view, count)) return false;
  out.assign(view, view + count);
  return true;
}

bool StoreCopy_TreeProcs(TraceRecord* trace, float* values, int32_t count) {
  float* const own = trace->TraceData;
  void* const ownBuffer = trace->TraceData2;
  const int32_t loaded = trace->LoadedPoints;
  trace->TraceData = values;
  trace->LoadedPoints = count;
  if (WorkingScale_DataFile) WorkingScale_DataFile(trace, trace->CurrentFactor, trace->CurrentOffset);
  const bool stored = StoreTrace_DataFile(trace, 1, false, true);
  trace->TraceData = own;
  trace->TraceData2 = ownBuffer;
  trace->LoadedPoints = loaded;
  return stored;
}

// ---- preparation and finishing -----------------------------------------------------------------

void InitModule_TreeProcsOps() { Ops_TreeProcs = TreeOpsState{}; }

bool ProcessPrepare_87(bool& updateFlag, CursorShape& cursor, bool marked) {
  if (marked && !TargetHasMarks_TreeProcs()) return false;
  Ops() = TreeOpsState{};
  cursor = GetCursorShape_Mouse();
  GroupRecord* last = LastGroup();
  if (!last) {
    Line("No Group found!");
    return false;
  }
  BlockAsyncUpdates_DialogUt(updateFlag);
  StartRunning_ControlDialog("computing");
  Wipe_Display();
  bool shown = false;
  RemoveNonStored_FileIO(last, shown, true);
  ResetCurrWritePos_DataFile();
  S().MarkedOnly = marked;
  S().MarkedWithChildren = true;
  return true;
}

void ProcessFinish_88(bool updateFlag, CursorShape cursor) {
  S().MarkedOnly = false;
  S().MarkedWithChildren = false;
  FlushTraces_Display();
  UpdateTreeWindow_TreeProcs();
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
  RestoreAsyncUpdates_DialogUt(updateFlag);
}

// ---- the commands -------------------------------------------------------------------------------

void AverageSweep_TreeProcs() { RunCommand(Op::AverageSweep); }
void AverageSeries_TreeProcs() { RunCommand(Op::AverageSeries); }
void Duplicate_TreeProcs() { RunCommand(Op::Duplicate); }
void Collapse_TreeProcs() { RunCommand(Op::Collapse); }

bool DuplicateSeries_97(GroupRecord* group, SeriesRecord* series, void* flag) {
  (void)flag;
  return SeriesLevel(group, series, reinterpret_cast<void*>(static_cast<TraceStep>(DuplicateTrace_95)));
}

bool AverageTraces_81(SweepRecord* sourceSweep, TraceRecord* sourceTrace, SweepRecord* targetSweep,
                      TraceRecord* targetTrace) {
  const int32_t n = std::min(sourceTrace->DataPoints, targetTrace->DataPoints);
  if (n <= 0) return true;
  DeferredMeans& d = Deferred();
  // A source whose mean is still to come is averaged first.
  if (d.active && d.targets.count(sourceTrace) > 0 && !AverageDeferred()) return false;
  // A trace this command makes, averaged at the end of its walk.
  if (d.active && Deferrable(targetTrace)) {
    d.steps.push_back(MeanStep{sourceSweep, sourceTrace, targetSweep, targetTrace});
    d.targets.insert(targetTrace);
    return true;
  }
  // Both traces in physical units, without their zero offsets.
  // Kept between traces: a fresh pair of trace-long buffers for every trace
  // cost more than the averaging (each page of them faulted in anew).
  static std::vector<float> source, target;
  if (!LoadCopy_TreeProcs(sourceSweep, sourceTrace, n, source)) return true;
  if (!LoadCopy_TreeProcs(targetSweep, targetTrace, n, target)) return true;
  const size_t m = std::min(source.size(), target.size());
  if (m == 0) return true;
  // A count of 0 or below counts as one trace.
  const double ws = std::max(sourceTrace->AverageCount, 1);
  const double wt = targetTrace->AverageCount;
  if (wt <= 0) {
    std::copy(source.begin(), source.begin() + long(m), target.begin());
  } else {
    for (size_t i = 0; i < m; ++i)
      target[i] = static_cast<float>((double(target[i]) * wt + double(source[i]) * ws) / (ws + wt));
  }
  if (!StoreCopy_TreeProcs(targetTrace, target.data(), static_cast<int32_t>(m))) {
    Line("Storing traces failed.");
    return false;
  }
  const double w = wt > 0 ? wt : 0.0;
  targetTrace->ZeroData = (sourceTrace->ZeroData * ws + targetTrace->ZeroData * w) / (ws + w);
  targetTrace->AverageCount = static_cast<int32_t>(ws + w);
  return true;
}

bool SweepCountToSweep_89(SeriesRecord* series, int32_t sweepCount, SweepRecord*& sweep) {
  sweep = nullptr;
  if (!series) return false;
  if (auto* s = Child<SweepRecord>(series, sweepCount); s && s->SweepCount == sweepCount) {
    sweep = s;
    return true;
  }
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    auto* s = Child<SweepRecord>(series, i);
    if (s->SweepCount == sweepCount) {
      sweep = s;
      return true;
    }
  }
  return false;
}

bool RejectStimForCollapse_100(SweepRecord* sweep) {
  Stimulation* stim = StimOf(sweep);
  std::vector<StimChannel*> channels;
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    StimChannel* c = stim ? GetTraceDASource_StimDecode(Child<TraceRecord>(sweep, k), stim) : nullptr;
    if (!c) {
      Line("Source stimulus channel not found.");
      return true;
    }
    if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
  }
  bool increments = false;
  for (StimChannel* c : channels)
    for (int32_t s = 1; s <= Entries_Tree(c); ++s) {
      auto* seg = Child<StimSegment>(c, s);
      if (seg->DeltaVIncrement != 0.0 || seg->DeltaTIncrement != 0.0) increments = true;
    }
  if (!increments) return false;
  if (sweep->SweepCount > 1) {
    Line("Only Series without stimulus increments can be collapsed.");
    return true;
  }
  for (StimChannel* c : channels)
    for (int32_t s = 1; s <= Entries_Tree(c); ++s) {
      auto* seg = Child<StimSegment>(c, s);
      seg->DeltaVIncrement = 0.0;
      seg->DeltaTIncrement = 0.0;
    }
  return false;
}
