// The four walks through which operations visit the groups, series, sweeps
// and traces of the data tree. When the program state asks for marked
// entries only (MarkedOnly) and not for unmarked ones too
// (MarkedWithChildren), a walk over an unmarked record visits nothing and
// succeeds. A visitor returns FALSE to stop the walk.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

using RootVisitor_ForAll = bool (*)(GroupRecord* group, void* flag);
using GroupVisitor_ForAll = bool (*)(GroupRecord* group, SeriesRecord* series, void* flag);
using SeriesVisitor_ForAll = bool (*)(GroupRecord* group, SeriesRecord* series,
                                      SweepRecord* sweep, void* flag);
using SweepVisitor_ForAll = bool (*)(GroupRecord* group, SeriesRecord* series,
                                     SweepRecord* sweep, TraceRecord* trace);

bool InRoot_ForAll(RootRecord* root, RootVisitor_ForAll visitor, void* flag);
bool InGroup_ForAll(GroupRecord* group, GroupVisitor_ForAll visitor, void* flag);
// Between sweeps it waits while the control status is "wait".
bool InSeries_ForAll(GroupRecord* group, SeriesRecord* series, SeriesVisitor_ForAll visitor,
                     void* flag);
bool InSweep_ForAll(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                    SweepVisitor_ForAll visitor, bool reverse);
// The user stopped the running operation (abort, stop, break or quit).
bool Stopped_ForAll();
