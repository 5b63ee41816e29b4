// Removing entries from the data tree with everything below them, then
// every parent they left empty, keeping the stimulus tree, the amplifier
// tree, the method store and the references into the tree consistent; and
// cutting the trailing entries that are not to be stored.
#include <algorithm>

#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TempBuffer.h"
#include "datafile/TreeTools.h"
#include "core/IOFiles.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Removes records from the pulsed tree from the bottom up. Each Remove function deletes its
// children from last to first, so entries not yet visited keep their index, and every deletion
// then checks whether its parent became empty and removes that too, up to the group unless
// keepGroup holds. A series that goes also takes its stimulation and its method, renumbering the
// others' references, and releases its amplifier states and data. Unselect moves the selection and
// Replay references off each record before it is freed. Remove_FileIO handles any level, then
// trims unstored trailing entries and stores or resets the trees.
DeleteMethodProc DeleteMethod_DataHooks = nullptr;
// When set, RemoveTrace leaves unmarked traces in place and still reports success, so removing a
// higher level deletes only marked traces and the parents they leave empty.
bool MarkedTargetsOnly_FileIO = false;

namespace {

FileTrees& T() { return CurrTree_TreeTools; }

Stimulation* StimOf(const SweepRecord* sweep) {
  FileTrees& t = T();
  if (!sweep || !t.StimRoot || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(t.StimRoot))
    return nullptr;
  // StimCount is a 1-based index into the stimulation root; zero, negative or past the last entry
  // yields null instead of a lookup.
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount));
}

// The selection lets go of an entry about to be deleted and of what lay
// below it, and keeps its parent: the menus that read the selection before
// a new one is made (the program's end among them) must not reach a deleted
// record. The Replay window's target and the first entry of its outline
// step up to the parent in the same way (its parent is unselected in turn
// when it goes too), and the last replayed records are forgotten, so that
// the window never climbs the tree from a freed record (a stopped run's
// series removed as the next group is made, say).
void Unselect(void* node) {
  FileTrees& t = T();
  TreeSelection& s = t.Selection;
  if (!node) return;
  if (t.Target == node) t.Target = GetParent_Tree(node);
  if (t.SelectionAnchor == node) t.SelectionAnchor = GetParent_Tree(node);
  for (void*& last : t.LastRecords)
    if (last == node) last = nullptr;
  if (node == s.Stim) s.Stim = nullptr;
  // Level 5 means the node is none of the selected group, series, sweep or trace; only the target,
  // anchor, replay and Stim checks above then apply.
  int32_t level = 5;
  if (node == s.Group) level = 1;
  else if (node == s.Series) level = 2;
  else if (node == s.Sweep) level = 3;
  else if (node == s.Trace) level = 4;
  if (level > 4) return;
  if (level <= 1) s.Group = nullptr;
  if (level <= 2) s.Series = nullptr;
  if (level <= 3) {
    s.Sweep = nullptr;
    s.Stim = nullptr;
  }
  s.Trace = nullptr;
  // Example: removing the selected series gives level 2, so series, sweep, stim and trace are
  // cleared, the group stays, and a selection Level of 3 drops to min(3, 1) = 1.
  s.Level = std::min(s.Level, level - 1);
}

void DeleteSweepIfEmpty(SweepRecord*& sweep) {
  // Only a sweep with no traces left is deleted; the caller's pointer is nulled so the cascade
  // above sees that it is gone.
  if (sweep && Entries_Tree(sweep) == 0) {
    Unselect(sweep);
    void* node = sweep;
    Delete_Tree(T().PulsedTree, node);
    sweep = nullptr;
  }
}

void DeleteSeriesIfEmpty(GroupRecord* group, SeriesRecord*& series, Stimulation*& stim) {
  FileTrees& t = T();
  if (!series || Entries_Tree(series) > 0) return;
  const int32_t method = series->MethodIndex;
  // Stimulation and method are dropped only when the series has them; without either, only the
  // series record goes.
  if (stim || method > 0) {
    // Every series names its stimulus and method by their place in the
    // file's lists: those behind the removed ones move down by one, in this
    // group and in every later one.
    const int32_t stimIndex = stim ? GetEntry_Tree(stim) : 0;
    void* root = GetParent_Tree(group);
    for (int32_t g = root ? 1 : 0; root && g <= Entries_Tree(root); ++g) {
      void* other = Get_Tree(root, g);
      for (int32_t i = 1; i <= Entries_Tree(other); ++i) {
        auto* later = static_cast<SeriesRecord*>(Get_Tree(other, i));
        // The series being removed is skipped; being empty, it has no sweeps to renumber anyway.
        if (later == series) continue;
        if (method > 0 && later->MethodIndex > method) --later->MethodIndex;
        if (stimIndex > 0)
          for (int32_t w = 1; w <= Entries_Tree(later); ++w) {
            auto* sweep = static_cast<SweepRecord*>(Get_Tree(later, w));
            if (sweep->StimCount > stimIndex) --sweep->StimCount;
          }
      }
    }
    // The method is deleted only after the renumbering above, which compares against its old
    // index.
    if (method > 0 && DeleteMethod_DataHooks) DeleteMethod_DataHooks(t.Methods, method);
    if (stim) {
      Unselect(stim);
      void* node = stim;
      Delete_Tree(t.StimTree, node);
      stim = nullptr;
    }
  }
  // The acquisition series and the reference series may point at this record; they are cleared
  // before it is freed.
  if (State_StimBase.AqSeries == series) State_StimBase.AqSeries = nullptr;
  if (t.ReferenceSeries == series) t.ReferenceSeries = nullptr;
  DeleteSeries_AmplTree(series);
  DeallocateSeries_DataFile(series);
  Unselect(series);
  void* node = series;
  Delete_Tree(t.PulsedTree, node);
  series = nullptr;
  // Once the pulsed tree is empty, the start position is read again from the open data file.
  if (PulsedTreeIsEmpty_FileIO() && t.DataFile.isOpen)
    t.StartPosition = StartPosition_DataFile(t.DataFile);
}

// Declared ahead because DeleteGroupIfEmpty removes a lone unstored series through it.
bool RemoveSeries(RootRecord* root, GroupRecord*& group, SeriesRecord*& series, bool keepGroup);

void DeleteGroupIfEmpty(RootRecord* root, GroupRecord*& group) {
  // The temp buffer is cleared on every call, also when nothing is deleted.
  Clear_TempBuffer();
  // The root's only group is never deleted.
  if (!root || !group || Entries_Tree(root) <= 1) return;
  // A group whose one remaining series is not to be stored loses that series, passed with
  // keepGroup true so RemoveSeries does not call back here; a lone series that is to be stored
  // keeps the group.
  if (Entries_Tree(group) == 1) {
    auto* only = static_cast<SeriesRecord*>(Get_Tree(group, 1));
    if (GetStore_Tree(only)) return;
    RemoveSeries(root, group, only, true);
  }
  if (group && Entries_Tree(group) == 0) {
    Unselect(group);
    void* node = group;
    Delete_Tree(T().PulsedTree, node);
    group = nullptr;
  }
}

bool RemoveTrace(RootRecord* root, GroupRecord*& group, SeriesRecord*& series, SweepRecord*& sweep,
                 Stimulation*& stim, TraceRecord*& trace, bool keepGroup) {
  if (!root || !group || !series || !sweep || !trace) return false;
  // Counted as success so the callers' loops go on to the next trace.
  if (MarkedTargetsOnly_FileIO && !GetMark_Tree(trace)) return true;
  DeallocateTrace_DataFile(trace);
  Unselect(trace);
  void* node = trace;
  Delete_Tree(T().PulsedTree, node);
  trace = nullptr;
  // Each emptied level removes its parent in turn: sweep, then series, then the group unless
  // keepGroup; the reference parameters are nulled as their records go.
  DeleteSweepIfEmpty(sweep);
  if (!sweep) DeleteSeriesIfEmpty(group, series, stim);
  if (!series && !keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveSeries(RootRecord* root, GroupRecord*& group, SeriesRecord*& series, bool keepGroup) {
  if (!root || !group || !series) return false;
  // The stimulation is found through the first sweep, before the sweeps that name it are removed.
  Stimulation* stim =
      Entries_Tree(series) > 0 ? StimOf(static_cast<SweepRecord*>(Get_Tree(series, 1))) : nullptr;
  // Runs from the last sweep down and stops early once removing a sweep also deleted the series,
  // which RemoveSweep_FileIO does when the series runs empty.
  for (int32_t w = Entries_Tree(series); w >= 1 && series; --w) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
    if (!RemoveSweep_FileIO(root, group, series, sweep, stim, true)) return false;
  }
  // Reached with a series that had no sweeps, or one still holding traces skipped under
  // MarkedTargetsOnly_FileIO, which DeleteSeriesIfEmpty leaves alone.
  if (series) DeleteSeriesIfEmpty(group, series, stim);
  if (!series && !keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveGroup(RootRecord* root, GroupRecord*& group) {
  if (!root || !group) return false;
  // Series go from last to first with keepGroup false, so the removal that empties the group also
  // deletes it and nulls group, ending the loop.
  for (int32_t s = Entries_Tree(group); s >= 1 && group; --s) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
    if (!RemoveSeries(root, group, series, false)) return false;
  }
  if (group) DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveRoot(RootRecord* root) {
  if (!root) return false;
  // group is a fresh local on each pass; RemoveGroup nulls only that copy.
  for (int32_t g = Entries_Tree(root); g >= 1; --g) {
    auto* group = static_cast<GroupRecord*>(Get_Tree(root, g));
    if (!RemoveGroup(root, group)) return false;
  }
  FileTrees& t = T();
  // The remaining first group, if any, becomes target and anchor, since the root's only group is
  // never deleted.
  t.Target = t.SelectionAnchor = Entries_Tree(root) > 0 ? Get_Tree(root, 1) : nullptr;
  return true;
}

}  // namespace

void Unselect_FileIO(void* record) { Unselect(record); }

bool RemoveSweep_FileIO(RootRecord* root, GroupRecord*& group, SeriesRecord*& series,
                        SweepRecord*& sweep, Stimulation*& stim, bool keepGroup) {
  if (!root || !group || !series || !sweep) return false;
  // Traces go from last to first with keepGroup true; sweep becomes null when its last trace
  // removes it, ending the loop.
  for (int32_t k = Entries_Tree(sweep); k >= 1 && sweep; --k) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (!RemoveTrace(root, group, series, sweep, stim, trace, true)) return false;
  }
  if (sweep) DeleteSweepIfEmpty(sweep);
  if (!sweep && series) DeleteSeriesIfEmpty(group, series, stim);
  if (!series && !keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

bool Remove_FileIO(void* entry, bool keepGroup, bool resetEnd) {
  FileTrees& t = T();
  if (!entry || !t.PulsedRoot) return false;
  // Level 0 is the root, 1 a group, 2 a series, 3 a sweep and 4 a trace; any other value is
  // refused.
  const int32_t level = GetLevel_Tree(entry);
  if (level < 0 || level > 4) return false;
  t.DisplayFlag1 = false;
  t.DisplayFlag2 = false;
  RootRecord* root = t.PulsedRoot;
  bool result = false;
  // Each case finds the parents from the entry before anything is removed, because removal frees
  // the records that GetParent_Tree reads.
  switch (level) {
    case 0: result = RemoveRoot(root); break;
    case 1: {
      auto* group = static_cast<GroupRecord*>(entry);
      result = RemoveGroup(root, group);
      break;
    }
    case 2: {
      auto* series = static_cast<SeriesRecord*>(entry);
      auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
      result = RemoveSeries(root, group, series, keepGroup);
      break;
    }
    case 3: {
      auto* sweep = static_cast<SweepRecord*>(entry);
      auto* series = static_cast<SeriesRecord*>(GetParent_Tree(sweep));
      auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
      Stimulation* stim = StimOf(sweep);
      result = RemoveSweep_FileIO(root, group, series, sweep, stim, keepGroup);
      break;
    }
    default: {
      auto* trace = static_cast<TraceRecord*>(entry);
      auto* sweep = static_cast<SweepRecord*>(GetParent_Tree(trace));
      auto* series = static_cast<SeriesRecord*>(GetParent_Tree(sweep));
      auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
      Stimulation* stim = StimOf(sweep);
      result = RemoveTrace(root, group, series, sweep, stim, trace, keepGroup);
      break;
    }
  }
  // After every removal the last group loses its trailing entries that are not to be stored; the
  // group itself is kept even if that empties it.
  if (Entries_Tree(root) > 0) {
    bool shown = false;
    RemoveNonStored_FileIO(static_cast<GroupRecord*>(Get_Tree(root, Entries_Tree(root))), shown,
                           true);
    void* first = Get_Tree(root, 1);
    if (Entries_Tree(first) == 0) t.Target = t.SelectionAnchor = first;
  }
  // With file flushing on and a writable open file, the changed trees are stored now; otherwise
  // Reset_TreeFiles is applied to the three trees that removal changes.
  if (Settings_Setup.FileFlush != 0 && t.DataFile.isOpen && t.Writable) {
    StoreTreeFiles_FileIO();
  } else {
    Reset_TreeFiles(t.PulsedTree);
    Reset_TreeFiles(t.StimTree);
    Reset_TreeFiles(t.AmplTree);
  }
  // resetEnd flushes the data file and resets the write position kept by DataFile.
  if (resetEnd && t.DataFile.isOpen) {
    FlushFile_IOFiles(t.FilePath);
    ResetCurrWritePos_DataFile();
  }
  return result;
}

bool RemoveNonStored_FileIO(GroupRecord* group, bool& shownRemoved, bool keepGroup) {
  // Set true only when a removed record contained the target or the anchor, or when the group
  // itself goes.
  shownRemoved = false;
  if (!group) return true;
  FileTrees& t = T();
  RootRecord* root = t.PulsedRoot;
  // A shown target goes when it is the node or lies below it.
  auto below = [](void* record, void* node) {
    for (; record; record = GetParent_Tree(record))
      if (record == node) return true;
    return false;
  };
  auto shown = [&](void* node) {
    if (node && (below(t.Target, node) || below(t.SelectionAnchor, node))) shownRemoved = true;
  };
  if (Entries_Tree(group) > 0) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
    if (GetStore_Tree(series)) {
      // Removes one trace per pass from the end of the group until the last trace and its sweep
      // are both to be stored, or nothing is left; an emptied series goes with the cascade and the
      // one before it becomes last.
      for (;;) {
        // The last trace anywhere in the group.
        auto* last = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
        if (!last || Entries_Tree(last) == 0) break;
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(last, Entries_Tree(last)));
        if (Entries_Tree(sweep) == 0) break;
        auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, Entries_Tree(sweep)));
        if (GetStore_Tree(trace) && GetStore_Tree(sweep)) break;
        // Checked before removal, because below() walks the parents of records that removal frees.
        shown(trace);
        const bool lastTraceOfSweep = Entries_Tree(sweep) == 1;
        const bool lastOfSeries = lastTraceOfSweep && Entries_Tree(last) == 1;
        if (lastTraceOfSweep) shown(sweep);
        if (lastOfSeries) shown(last);
        Stimulation* stim = StimOf(sweep);
        GroupRecord* g = group;
        SeriesRecord* s = last;
        // RemoveTrace would skip an unmarked trace and report success, so this loop would never
        // end; the flag is cleared for the call and restored after it.
        bool marked = MarkedTargetsOnly_FileIO;
        MarkedTargetsOnly_FileIO = false;
        const bool ok = RemoveTrace(root, g, s, sweep, stim, trace, true);
        MarkedTargetsOnly_FileIO = marked;
        if (!ok) break;
      }
    } else {
      // When the last series itself is not to be stored, it goes whole.
      shown(series);
      GroupRecord* g = group;
      if (!RemoveSeries(root, g, series, true)) return false;
    }
  }
  // keepGroup false drops a group left empty, which is always reported as a shown removal.
  if (Entries_Tree(group) == 0 && !keepGroup) {
    shownRemoved = true;
    GroupRecord* g = group;
    return RemoveGroup(root, g);
  }
  return true;
}
