// Records that a benchmark's set-up creates in a tree. A tree without room
// for one ends the binary with a message saying where, instead of letting
// the set-up write through a null pointer (the test that runs every
// benchmark then fails with that message).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <source_location>

#include "core/Tree.h"
#include "datafile/TreeTools.h"

template <typename T = void>
T* Created(TreeHandle tree, void* parent, const std::source_location at = std::source_location::current()) {
  void* record = Create_Tree(tree, parent);
  if (!record) {
    std::fprintf(stderr, "%s:%u: the benchmark's set-up found no room in its tree for a record\n", at.file_name(),
                 unsigned(at.line()));
    std::exit(3);
  }
  return static_cast<T*>(record);
}

// The same, every field cleared.
template <typename T>
T* Cleared(TreeHandle tree, void* parent, const std::source_location at = std::source_location::current()) {
  T* record = Created<T>(tree, parent, at);
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  return record;
}

// The data file trees that a binary's benchmarks work in. There is one set
// at a time: the trees' record heaps are buffers with fixed names, and trees
// made again empty the heaps of those names, so the records another
// benchmark's set-up kept there are gone. The rows of a binary run
// interleaved: a set-up that keeps records in the trees makes them with
// NewTrees_Bench and builds again once TreesMade_Bench has changed.
inline int32_t& TreesMade_Bench() {
  static int32_t made = 0;
  return made;
}

inline bool NewTrees_Bench() {
  ++TreesMade_Bench();
  return CreateTrees_TreeTools(CurrTree_TreeTools);
}

// True when the current trees are no longer those a set-up made when
// TreesMade_Bench was `made` (another benchmark made or opened trees, or
// gave them another data file, since).
inline bool TreesChanged_Bench(int32_t made, TreeHandle pulsed) {
  return made != TreesMade_Bench() || pulsed != CurrTree_TreeTools.PulsedTree;
}

// Trees of a set-up's own (`made` and `pulsed` its record of them), made
// again once another benchmark has made, opened or deleted trees; false
// when making them failed.
inline bool OwnTrees_Bench(int32_t& made, TreeHandle& pulsed) {
  if (!TreesChanged_Bench(made, pulsed)) return true;
  const bool ok = NewTrees_Bench();
  made = TreesMade_Bench();
  pulsed = CurrTree_TreeTools.PulsedTree;
  return ok;
}
