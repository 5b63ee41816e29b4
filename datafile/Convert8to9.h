// Conversion of the older (version 8) stimulus and data trees into present
// ones: the version question, a template file alone (stored under its name
// after the old file was kept as "<name>_v8.<ext>" when asked to), and a
// stimulus file with its data file in memory for merging. The old trees are
// loaded with their own readers; the new trees are made through the
// present tree procedures and the add procedures of the data tree.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"

void InitOldModules_Convert8to9();

// TRUE when a tree file of this root version is to be converted; any
// version but 8 asks (with "Convert" and "Skip", "Skip" the default),
// versions below 8 not when silentForOlder.
bool IsOldPgfVersion_Convert8to9(int32_t version, StrIn typeName, bool silentForOlder);
bool IsOldPulVersion_Convert8to9(int32_t version, StrIn typeName, bool silentForOlder);

// Converts a stimulus file and its data file. On success the new trees
// ("NewStimBuf.VR", "NewPulsedBuf.VR") belong to the caller; on failure
// they are released and the handles NIL. With store, the old files are
// renamed to "<name>_v8.<ext>" and the new trees stored under their names,
// the stimulus file first, only after both trees were converted.
bool PulAndPgf_Convert8to9(StrIn pgfName, StrIn pulName, TreeHandle& stimTree, StimRoot*& stimRoot,
                           TreeHandle& dataTree, RootRecord*& dataRoot, bool store);
// The same for a template file alone ("NewPoolBuf.VR").
bool Pgf_Convert8to9(StrIn pgfName, TreeHandle& stimTree, StimRoot*& stimRoot, bool store);

// Services of higher layers that the conversion uses; NIL until they are
// installed, and then the conversion goes on without them.
// Recomputes the fixed-channel flag of a converted channel (memory only).
using ChannelProc_Convert8to9 = void (*)(Stimulation* sequence, StimChannel* channel);
extern ChannelProc_Convert8to9 ComputeChannelIsFixed_Convert8to9;
// The page width of a sweep of a sequence, s (the stimulus decoding's by
// default; NIL: page widths stay 0).
using PageWidthProc_Convert8to9 = double (*)(Stimulation* sequence);
extern PageWidthProc_Convert8to9 PageWidth_Convert8to9;
// Fills the kind fields of a converted trace.
using TraceProc_Convert8to9 = void (*)(TraceRecord* trace);
extern TraceProc_Convert8to9 FillTcKind_Convert8to9;
