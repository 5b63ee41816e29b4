/*
 * Visits the children of one record of the data tree, calling the visitor for each child in its
 * 1-based tree order and ending the walk with FALSE as soon as a visitor returns FALSE. Each walk
 * tests only the record it walks, not its children; a child is filtered only when a visitor walks
 * it in turn. The series walk also checks between sweeps whether the user stopped the operation,
 * and pauses there while the control status asks it to wait. The sweep walk can visit its traces
 * in reverse order.
 */
#include "datafile/ForAll.h"

#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "state/StimBase.h"

namespace {

// Values of State_StimBase.ControlStatus: kWait pauses the series walk between sweeps, and kStop
// or any higher value counts as stopped.
constexpr uint8_t kWait = 1;
constexpr uint8_t kStop = 3;

// MarkedOnly and MarkedWithChildren of the program state are the walk
// flags "marked only" and "unmarked too".
bool Skipped(void* record) {
  // TRUE only when marked-only is on, the record is unmarked and unmarked-too is off; any other
  // combination walks the record.
  return State_StimBase.MarkedOnly && !GetMark_Tree(record) && !State_StimBase.MarkedWithChildren;
}

}  // namespace

bool InRoot_ForAll(RootRecord* root, RootVisitor_ForAll visitor, void* flag) {
  // A null or skipped record counts as a successful walk, so the caller's own walk goes on.
  if (!root || Skipped(root)) return true;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i)
    if (!visitor(static_cast<GroupRecord*>(Get_Tree(root, i)), flag)) return false;
  return true;
}

bool InGroup_ForAll(GroupRecord* group, GroupVisitor_ForAll visitor, void* flag) {
  if (!group || Skipped(group)) return true;
  for (int32_t i = 1; i <= Entries_Tree(group); ++i)
    if (!visitor(group, static_cast<SeriesRecord*>(Get_Tree(group, i)), flag)) return false;
  return true;
}

bool InSeries_ForAll(GroupRecord* group, SeriesRecord* series, SeriesVisitor_ForAll visitor,
                     void* flag) {
  if (!series || Skipped(series)) return true;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!visitor(group, series, static_cast<SweepRecord*>(Get_Tree(series, i)), flag))
      return false;
    // Polls Stopped_ForAll for as long as the status stays at wait, so the pause ends when the
    // status changes or when a stop is seen.
    while (State_StimBase.ControlStatus == kWait)
      if (Stopped_ForAll()) return false;
  }
  // A stop seen after the last sweep still makes the walk FALSE, even though every visitor
  // succeeded.
  return !Stopped_ForAll();
}

bool InSweep_ForAll(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                    SweepVisitor_ForAll visitor, bool reverse) {
  if (!sweep || Skipped(sweep)) return true;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t k = 1; k <= n; ++k) {
    // With reverse and n = 3, k = 1, 2, 3 gives i = 3, 2, 1.
    const int32_t i = reverse ? n + 1 - k : k;
    if (!visitor(group, series, sweep, static_cast<TraceRecord*>(Get_Tree(sweep, i))))
      return false;
  }
  return true;
}

bool Stopped_ForAll() {
  // The abort hook may be unset and is called only when it is set.
  const bool aborted = Aborted_DataHooks && Aborted_DataHooks();
  return aborted || State_StimBase.ControlStatus >= kStop;
}
