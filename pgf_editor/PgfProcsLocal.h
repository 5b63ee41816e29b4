// Small accessors that the PGF-Editor's procedure sources share: the window
// record, its defined items, the children of a tree record and whether a
// value is still being dragged.
#pragma once
#include <cstdint>

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfDialog.h"

namespace pgf_procs_local {

inline DialogRecord& D() { return Dialog_PgfDialog; }

// Item i when it exists and is defined, else NIL.
inline DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

inline int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

template <typename T>
T* Child(void* record, int32_t n) {
  return record && n >= 1 && n <= Entries_Tree(record) ? static_cast<T*>(Get_Tree(record, n)) : nullptr;
}

// The user is still dragging a value: conversions wait for its end.
inline bool Dragging() { return GetSelectionMode_ModDialog() == 1; }

}  // namespace pgf_procs_local
