// The stimulus pool: the defaults of every new stimulus record (the one
// place where new roots, sequences, channels and segments get their
// values), the default pool, loading the ".pgf" pool file with its version
// check, the conversion of version-8 files, the point limits and the
// sequence checks, storing it, merging sequences from another pool file,
// and the text listing of a sequence.
//
// A load reads into a tree of its own and replaces the pool only when the
// file passed every test, so a failed load leaves the previous pool, the
// "PgfFile" setting and the pool-modified flag as they were.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Stim.h"

// The file last chosen for merging (starts empty).
extern char MergeName_PgfPool[256];
// The text-line buffer a listing goes to, NIL for the Notebook.
extern BufferHandle PasteBuffer_PgfPool;
// The configuration is the factory one (set by the configuration; the
// factory pool is loaded only while it is set).
extern bool DefaultSettings_PgfPool;
// The program runs in read-only mode (no file is written on its own).
extern bool ReadOnlyMode_PgfPool;

void InitModule_PgfPool();

// Clear the record and set its defaults; NIL is ignored. sequence may be
// NIL for a segment (its duration then stays 0.01 s).
void FillDefaultRoot_PgfPool(StimRoot* root);
void FillDefaultStimulation_PgfPool(Stimulation* sequence, StrIn name);
void FillDefaultChannel_PgfPool(StimChannel* channel);
void FillDefaultStimSegment_PgfPool(Stimulation* sequence, StimSegment* segment);

// Appends a default sequence with one channel and three segments below
// root; NIL when root is NIL or a record cannot be made (records made so
// far stay).
Stimulation* GenDefStimulus_PgfPool(TreeHandle tree, StimRoot* root, StrIn name);
// Replaces the pool by the default pool: root, sequence "Test", names "p1"
// to "p10". FALSE (pool unchanged) when it cannot be made.
bool GenDefPool_PgfPool();

// Loads the pool from "PgfFile" (or the factory pool); TRUE when loaded.
bool Load_PgfPool();
bool DoLoad_PgfPool(bool acceptFixes, bool checkIntervals);
// Stores the pool as "PgfFile"; TRUE on success.
bool Save_PgfPool();
// Lets the user choose a pool file and appends its sequences; TRUE when
// the file was loaded.
bool Merge_PgfPool();
// Start-up: the configured file, else the default pool where no pool
// exists; then the editor is reloaded. FALSE when there is no pool at all.
bool LoadDefPool_PgfPool(bool acceptFixes);
// Frees the pool; the handle and root become NIL.
void Shutdown_PgfPool();

// The listing of a sequence to the Notebook or, with toClipboard, to the
// clipboard as text; nothing for NIL.
void ShowStimulation_PgfPool(Stimulation* sequence, bool toClipboard);
