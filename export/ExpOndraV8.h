// The export to the data format of version 8 of the older acquisition
// program: a data file of raw samples (".dat", no header), a four-level
// data tree (".pul": root, group, series, sweep) and a three-level stimulus
// tree (".pgf": root, stimulation, segment). Version 8 has no trace level:
// every sweep carries the trace numbered "ExpTrace1", its leak trace when it
// has one and optionally the trace numbered "ExpTrace2". The records are
// built in two trees of their own while the target is walked and replayed;
// the samples go into the data file as the walk goes, the tree files are
// written only after the whole walk succeeded.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct Stimulation;
struct StimChannel;
struct StimSegment;
struct OldRootRecord;
struct OldSweepRecord;
struct StimRootV8;
struct StimulationV8;

// The exporter of format 5.
void DoExport_ExpOndraV8();

// Reports text behind the edition's prefix ("Ferrondo v8.6 Export: " in
// this edition), cut at 79 characters, through the export's error report.
void ErrorMessage_ExpOndraV8(StrIn text, bool withFileError, bool withAlert);

// The stimulus channel drives a lock-in measurement ("use for LockIn");
// answered by the lock-in layer above, installed by the shell.
using LockInStimulusProc_ExpOndraV8 = bool (*)(const StimChannel* channel);
extern LockInStimulusProc_ExpOndraV8 IsLockInStimulus_ExpOndraV8;

// ---- the parts of one export (the state lives from one Begin to its End) ----
// Defines the two trees and creates both roots; FALSE when they cannot be.
bool BeginTrees_ExpOndraV8();
void EndTrees_ExpOndraV8();
TreeHandle PulsedTree_ExpOndraV8();
TreeHandle StimTree_ExpOndraV8();

// The converters: each appends its record below the current version-8
// parent and makes it the current one; FALSE (with its message) when the
// source is missing or the record cannot be made.
bool ConvertPulsedRoot_Convert9to8();
bool ConvertPulsedGroup_Convert9to8(GroupRecord* group);
bool ConvertPulsedSeries_Convert9to8(SeriesRecord* series);
bool ConvertPulsedSweep_Convert9to8(SweepRecord* sweep);
OldSweepRecord* CurrentSweep_ExpOndraV8();

// The version-8 increment mode for a segment increment mode m: 0..4 as
// they are, 5..9 as m - 5 alternating, any other 0 with a Notebook line.
void ConvertIncrementMode_8(int32_t mode, uint8_t& v8Mode, bool& alternating);

// The samples of one sweep (trace 1, its leak, trace 2) appended to the
// open data file; the sweep record learns where they lie.
bool Open_DataFileV8(StrIn name);
bool StoreSweepData_DataFileV8(SweepRecord* sweep, OldSweepRecord* v8sweep);
bool Close_DataFileV8();
