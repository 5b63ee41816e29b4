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
