// The solution tree of the open data file: its definition, the defaults of
// a new root, and the report after a whole solution tree was loaded.
#pragma once
#include "core/Tree.h"
#include "records/Solution.h"

// Defines the tree in the heap "SolBuf.VR" with the solution records and
// converters; TRUE when defined.
bool DefineSolTree_SolFile(TreeHandle& tree);
// Version 1000; base file name := the first 80 characters of "SolBaseFile".
void DefaultSolRoot_SolFile(SolutionRoot& root);
// The Notebook line " Solution Base swapped. " when the last record was
// read byte-swapped.
void TreeLoadResult_SolFile();
