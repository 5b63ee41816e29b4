/*
 * Keeps trees of fixed-size records in one named record heap. Each record is preceded by a header
 * that links it to its parent and holds its 1-based position among its siblings, its level and its
 * child vector; callers only see the address just past that header. Define_Tree creates the heap
 * and places the descriptor inside it, so deleting the heap in Shutdown_Tree or ReplaceDelete_Tree
 * frees the descriptor and all records together. Create, Insert, Delete and Copy keep every
 * child's index equal to its slot plus one, which navigation relies on: GetNextNode and
 * GetLastNode step to a sibling or climb, and OnLevel and Sister add descent to reach a given
 * level. The first four bytes of a record of at least four bytes carry the mark and show-children
 * bits.
 */
#include "core/Tree.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/TreeFiles.h"

// Message of the last failure of Define_Tree, cleared at the start of each call; texts longer than
// 127 characters are cut.
char Error_Tree[128] = "";

namespace {

bool initialized = false;

TreeNodeHeader* H(void* record) { return Header_Tree(record); }

void SetError(const char* text) { std::snprintf(Error_Tree, sizeof Error_Tree, "%s", text); }

// Bytes in front of every record: a block is kHeader plus the level's memory size, and
// ReleaseBlock frees kHeader plus the size stored in the header.
constexpr int32_t kHeader = static_cast<int32_t>(sizeof(TreeNodeHeader));

int32_t VectorBytes(int32_t capacity) {
  return capacity * static_cast<int32_t>(sizeof(void*));
}

// One zero-filled block of header plus record; NIL without memory.
void* AllocateRecord(TreeHandle tree, void* parent, int32_t index, int32_t level) {
  const int32_t size = tree->memorySize[level];
  void* block = nullptr;
  Allocate_Buffer(tree->heap, kHeader + size, block);
  if (!block) return nullptr;
  std::memset(block, 0, static_cast<size_t>(kHeader + size));
  auto* h = static_cast<TreeNodeHeader*>(block);
  h->parent = parent;
  h->index = index;
  h->level = level;
  // The stored size is what ReleaseBlock and CopySubtree later use as this record's size.
  h->size = size;
  return h + 1;
}

void ReleaseBlock(TreeHandle tree, void* record) {
  TreeNodeHeader* h = H(record);
  void* block = h;
  Deallocate_Buffer(tree->heap, kHeader + h->size, block);
}

void ReleaseVector(TreeHandle tree, TreeNodeHeader* h) {
  if (h->capacity > 0 && h->childVector) {
    void* v = h->childVector;
    Deallocate_Buffer(tree->heap, VectorBytes(h->capacity), v);
  }
  h->childVector = nullptr;
  h->capacity = 0;
}

// Releases a record with its subtree, children first.
void ReleaseSubtree(TreeHandle tree, void* record) {
  TreeNodeHeader* h = H(record);
  for (int32_t i = 0; i < h->children; ++i) ReleaseSubtree(tree, h->childVector[i]);
  ReleaseVector(tree, h);
  // A freed record must not stay in its level's lastStored entry, so the entry is cleared when it
  // points here.
  if (h->level >= 0 && h->level < MaxLevels_Tree && tree->lastStored[h->level] == record)
    tree->lastStored[h->level] = nullptr;
  ReleaseBlock(tree, record);
}

bool GrowVector(TreeHandle tree, TreeNodeHeader* h) {
  // Capacity starts at 8 and doubles (8, 16, 32, ...); the old vector is freed only after the new
  // one is allocated and filled, so a failed allocation leaves the parent unchanged.
  int32_t cap = h->capacity > 0 ? h->capacity * 2 : 8;
  void* mem = nullptr;
  Allocate_Buffer(tree->heap, VectorBytes(cap), mem);
  if (!mem) return false;
  auto* v = static_cast<void**>(mem);
  if (h->children > 0) std::memcpy(v, h->childVector, sizeof(void*) * static_cast<size_t>(h->children));
  ReleaseVector(tree, h);
  h->childVector = v;
  h->capacity = cap;
  return true;
}

// Opens an empty slot at the 1-based position; later children move up.
bool OpenSlot(TreeHandle tree, TreeNodeHeader* h, int32_t position) {
  const int32_t at = position - 1;
  // When the vector is full, a doubled vector is filled around the gap instead of moving pointers
  // in place; a failed allocation changes nothing.
  if (h->children >= h->capacity) {
    int32_t cap = h->capacity > 0 ? h->capacity * 2 : 8;
    void* mem = nullptr;
    Allocate_Buffer(tree->heap, VectorBytes(cap), mem);
    if (!mem) return false;
    auto* v = static_cast<void**>(mem);
    if (at > 0) std::memcpy(v, h->childVector, sizeof(void*) * static_cast<size_t>(at));
    if (h->children > at)
      std::memcpy(v + at + 1, h->childVector + at, sizeof(void*) * static_cast<size_t>(h->children - at));
    ReleaseVector(tree, h);
    h->childVector = v;
    h->capacity = cap;
  } else {
    std::memmove(h->childVector + at + 1, h->childVector + at,
                 sizeof(void*) * static_cast<size_t>(h->children - at));
  }
  // Example: three children, position 2: at = 1, the pointers in slots 1 and 2 move to 2 and 3,
  // their indices 2 and 3 become 3 and 4, slot 1 is cleared and children becomes 4.
  for (int32_t i = at + 1; i <= h->children; ++i) H(h->childVector[i])->index += 1;
  h->childVector[at] = nullptr;
  ++h->children;
  return true;
}

// Copies a record with its subtree for the target tree; NIL when memory
// runs out or the subtree reaches below the target's last level.
void* CopySubtree(TreeHandle tree, void* source, void* newParent) {
  TreeNodeHeader* s = H(source);
  // Levels are taken over from the source, so a subtree copied into a tree with fewer levels fails
  // at its first record that is too deep.
  if (s->level < 0 || s->level >= tree->levels) return nullptr;
  const int32_t size = tree->memorySize[s->level];
  void* block = nullptr;
  Allocate_Buffer(tree->heap, kHeader + size, block);
  if (!block) return nullptr;
  auto* h = static_cast<TreeNodeHeader*>(block);
  void* record = h + 1;
  *h = *s;
  // Between trees of other record sizes the smaller size is copied and the
  // rest cleared, so nothing is read or written past either record.
  const int32_t common = s->size < size ? s->size : size;
  std::memcpy(record, source, static_cast<size_t>(common));
  if (size > common) std::memset(static_cast<char*>(record) + common, 0, static_cast<size_t>(size - common));
  // The copy gets its own links, its own vector and no file position, and is marked for storing;
  // index and level stay as in the source, and Copy_Tree resets the top record's index.
  h->parent = newParent;
  h->children = 0;
  h->capacity = 0;
  h->childVector = nullptr;
  h->filePosition = 0;
  h->noStore = false;
  h->size = size;
  if (s->children > 0) {
    void* v = nullptr;
    // The vector is sized exactly to the source's child count.
    Allocate_Buffer(tree->heap, VectorBytes(s->children), v);
    if (!v) {
      ReleaseBlock(tree, record);
      return nullptr;
    }
    h->childVector = static_cast<void**>(v);
    h->capacity = s->children;
    for (int32_t i = 0; i < s->children; ++i) {
      void* child = CopySubtree(tree, s->childVector[i], record);
      // On a failed child the partial copy is released whole; its children count covers only the
      // copies already made.
      if (!child) {
        ReleaseSubtree(tree, record);
        return nullptr;
      }
      h->childVector[h->children++] = child;
    }
  }
  return record;
}

uint32_t MarkWord(void* record) {
  uint32_t w = 0;
  // Records shorter than four bytes have no mark word: reads give 0 and SetMarkWord does nothing,
  // so such records are never marked and always show their children.
  if (H(record)->size >= 4) std::memcpy(&w, record, 4);
  return w;
}
void SetMarkWord(void* record, uint32_t w) {
  if (H(record)->size >= 4) std::memcpy(record, &w, 4);
}

}  // namespace

void InitModule_Tree() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
}

TreeHandle Define_Tree(StrIn name, int32_t levels, TreeSizesIn memorySizes,
                       TreeSizesIn fileSizes, TreeFileToRamProc fileToRam,
                       TreeRamToFileProc ramToFile, TreeRecordInitProc recordInit) {
  Error_Tree[0] = 0;
  if (Length_Strings(name) == 0) {
    SetError("Define - empty heap name");
    return nullptr;
  }
  // The descriptor holds 8 levels and the file reader accepts no more.
  if (levels <= 0 || levels > memorySizes.high + 1 || levels > fileSizes.high + 1 ||
      levels > MaxLevels_Tree) {
    std::snprintf(Error_Tree, sizeof Error_Tree, "Define - illegal parameters: %d,%d,%d",
                  static_cast<int>(levels), static_cast<int>(memorySizes.high + 1),
                  static_cast<int>(fileSizes.high + 1));
    return nullptr;
  }
  BufferHandle heap = Create_Buffer(name, RecordHeap_Buffer);
  if (!heap) {
    SetError("Define - allocation of heap failed");
    return nullptr;
  }
  void* mem = nullptr;
  Allocate_Buffer(heap, sizeof(TreeDescriptor), mem);
  if (!mem) {
    Delete_Buffer(heap);
    SetError("Define - allocation of Tree failed");
    return nullptr;
  }
  // The descriptor lives in the heap itself, so deleting the heap frees it along with every
  // record.
  auto* tree = new (mem) TreeDescriptor{};
  tree->levels = levels;
  for (int32_t i = 0; i < levels; ++i) {
    int32_t m = memorySizes.v[i] > 0 ? memorySizes.v[i] : 0;
    int32_t f = fileSizes.v[i] > 0 ? fileSizes.v[i] : 0;
    // Each level's memory size is the larger of memory and file size, with negatives counted as 0:
    // memory 12 and file 20 give 20, so a record is never smaller than its file size.
    tree->memorySize[i] = m > f ? m : f;
    tree->fileSize[i] = f;
  }
  tree->fileToRam = fileToRam;
  tree->ramToFile = ramToFile;
  tree->recordInit = recordInit;
  tree->heap = heap;
  return tree;
}

void Shutdown_Tree(TreeHandle& tree) {
  if (!tree) return;
  // Files are closed while the descriptor still exists; the heap handle is saved and the caller's
  // handle cleared before the heap, and with it the descriptor, is deleted.
  Close_TreeFiles(tree);
  BufferHandle heap = tree->heap;
  tree = nullptr;
  Delete_Buffer(heap);
}

bool ReplaceDelete_Tree(TreeHandle& newTree, void*& newRoot, TreeHandle& oldTree,
                        void*& oldRoot) {
  if (!newTree || !oldTree || newTree == oldTree) return false;
  // The full name, however long, so the new tree takes the old one's place;
  // and the old tree's file is closed before its descriptor goes away.
  char name[512];
  GetSpec_Buffer(oldTree->heap, name);
  Close_TreeFiles(oldTree);
  BufferHandle oldHeap = oldTree->heap;
  Delete_Buffer(oldHeap);
  // From here the caller's old references name the new tree and its root, and the new heap takes
  // the old name. If renaming fails, both old references become NIL; the new references are
  // cleared in every case, so after TRUE the new tree is reachable only through oldTree.
  oldTree = newTree;
  oldRoot = newTree->root;
  BufferHandle renamed = Rename_Buffer(newTree->heap, StrIn::C(name));
  if (renamed)
    newTree->heap = renamed;
  else {
    oldTree = nullptr;
    oldRoot = nullptr;
  }
  newTree = nullptr;
  newRoot = nullptr;
  return oldTree != nullptr;
}

void* Create_Tree(TreeHandle tree, void* parent) {
  if (!tree) return nullptr;
  void* record;
  int32_t level;
  // A child is always appended last, with index children + 1; a record on the last level gets
  // none. recordInit runs only after the record is linked.
  if (parent) {
    TreeNodeHeader* p = H(parent);
    level = p->level + 1;
    if (level >= tree->levels) return nullptr;
    if (p->children >= p->capacity && !GrowVector(tree, p)) return nullptr;
    record = AllocateRecord(tree, parent, p->children + 1, level);
    if (!record) return nullptr;
    p->childVector[p->children++] = record;
  } else {
    // A tree has one root: a second call without a parent returns NIL.
    if (tree->root) return nullptr;
    level = 0;
    record = AllocateRecord(tree, nullptr, 1, 0);
    if (!record) return nullptr;
    tree->root = record;
  }
  if (tree->recordInit) tree->recordInit(record, level);
  return record;
}

void* Insert_Tree(TreeHandle tree, void* parent, int32_t position) {
  if (!tree) return nullptr;
  // Positions 1..children insert before the child now at that position; children + 1 appends
  // through Create_Tree; any other position gives NIL. Without a parent, only position 1 is valid
  // and creates the root.
  if (!parent) return position == 1 ? Create_Tree(tree, nullptr) : nullptr;
  TreeNodeHeader* p = H(parent);
  if (position == p->children + 1) return Create_Tree(tree, parent);
  if (position < 1 || position > p->children) return nullptr;
  const int32_t level = p->level + 1;
  if (level >= tree->levels) return nullptr;
  // The record is allocated before the slot is opened, so a failure of either step leaves the
  // parent as it was.
  void* record = AllocateRecord(tree, parent, position, level);
  if (!record) return nullptr;
  if (!OpenSlot(tree, p, position)) {
    ReleaseBlock(tree, record);
    return nullptr;
  }
  p->childVector[position - 1] = record;
  if (tree->recordInit) tree->recordInit(record, level);
  return record;
}

void Delete_Tree(TreeHandle tree, void*& record) {
  if (!tree || !record) return;
  // Parent and index are read before the subtree is freed, because the header is freed with it.
  void* parent = H(record)->parent;
  const int32_t index = H(record)->index;
  ReleaseSubtree(tree, record);
  if (!parent) {
    if (tree->root == record) tree->root = nullptr;
    record = nullptr;
    return;
  }
  record = nullptr;
  TreeNodeHeader* p = H(parent);
  // Its stored child count no longer matches.
  p->filePosition = 0;
  // Deleting the only child frees the parent's vector.
  if (p->children <= 1) {
    ReleaseVector(tree, p);
    p->children = 0;
    return;
  }
  // Example: four children, index 2: slots 2 and 3 move down to 1 and 2, and their indices 3 and 4
  // become 2 and 3.
  for (int32_t i = index; i < p->children; ++i) {
    p->childVector[i - 1] = p->childVector[i];
    H(p->childVector[i - 1])->index -= 1;
  }
  --p->children;
}

bool Copy_Tree(TreeHandle tree, void* source, void* targetParent, int32_t position) {
  if (!tree || !source || !targetParent || position < 1) return false;
  TreeNodeHeader* p = H(targetParent);
  // The source must sit one level below the target parent, and position must lie in 1..children +
  // 1; records are copied with this tree's sizes.
  if (H(source)->level != p->level + 1 || position > p->children + 1) return false;
  void* copy = CopySubtree(tree, source, targetParent);
  if (!copy) return false;
  if (!OpenSlot(tree, p, position)) {
    ReleaseSubtree(tree, copy);
    return false;
  }
  p->childVector[position - 1] = copy;
  H(copy)->index = position;
  return true;
}

void* GetRoot_Tree(TreeHandle tree) { return tree ? tree->root : nullptr; }

void* Get_Tree(void* record, int32_t n) {
  if (!record) return nullptr;
  TreeNodeHeader* h = H(record);
  return n >= 1 && n <= h->children ? h->childVector[n - 1] : nullptr;
}

int32_t Entries_Tree(void* record) { return record ? H(record)->children : 0; }
int32_t GetEntry_Tree(void* record) { return record ? H(record)->index : 0; }
void* GetParent_Tree(void* record) { return record ? H(record)->parent : nullptr; }
int32_t GetLevel_Tree(void* record) { return record ? H(record)->level : 0; }

void* GetAncestor_Tree(void* record, int32_t n) {
  // n = 0 returns the record itself, n equal to its level returns the root, and a larger n gives
  // NIL.
  if (!record || n < 0 || n > H(record)->level) return nullptr;
  while (n-- > 0 && record) record = H(record)->parent;
  return record;
}

bool GetMark_Tree(void* record) { return record && (MarkWord(record) & 1u); }
void SetMark_Tree(void* record, bool mark) {
  if (!record) return;
  uint32_t w = MarkWord(record);
  SetMarkWord(record, mark ? (w | 1u) : (w & ~1u));
}
bool GetShowChildren_Tree(void* record) { return record && !(MarkWord(record) & 2u); }
void SetShowChildren_Tree(void* record, bool show) {
  if (!record) return;
  uint32_t w = MarkWord(record);
  SetMarkWord(record, show ? (w & ~2u) : (w | 2u));
}
bool GetStore_Tree(void* record) { return record && !H(record)->noStore; }
void SetStore_Tree(void* record, bool store) {
  if (record) H(record)->noStore = !store;
}

// Returns the next sibling, or else the next sibling of the nearest ancestor that has one,
// lowering level by one for each step up; the tree's last record gives NIL. Example: the last
// child at level 2 whose parent has a next sibling returns that sibling, and level goes from 2 to
// 1.
void* GetNextNode_Tree(void* record, int32_t& level) {
  void* cur = record;
  while (cur) {
    TreeNodeHeader* h = H(cur);
    if (!h->parent) return nullptr;
    TreeNodeHeader* p = H(h->parent);
    if (h->index < p->children) return p->childVector[h->index];
    cur = h->parent;
    --level;
  }
  return nullptr;
}

// Mirror of GetNextNode_Tree, using the previous sibling.
void* GetLastNode_Tree(void* record, int32_t& level) {
  void* cur = record;
  while (cur) {
    TreeNodeHeader* h = H(cur);
    if (!h->parent) return nullptr;
    TreeNodeHeader* p = H(h->parent);
    if (h->index > 1) return p->childVector[h->index - 2];
    cur = h->parent;
    --level;
  }
  return nullptr;
}

namespace {

// Searches record's subtree depth-first, taking first or last children first, for the first record
// at level; a record already at or below level is kept. It ends with FALSE and record unchanged
// once the step to the next node climbs back to record's own level or above, that is, leaves its
// subtree.
bool OnLevel(void*& record, int32_t level, bool forward) {
  if (!record) return false;
  const int32_t base = H(record)->level;
  if (base >= level) return true;
  void* cur = record;
  for (;;) {
    TreeNodeHeader* h = H(cur);
    if (h->level >= level) {
      record = cur;
      return true;
    }
    if (h->children > 0) {
      cur = forward ? h->childVector[0] : h->childVector[h->children - 1];
      continue;
    }
    int32_t v = h->level;
    void* next = forward ? GetNextNode_Tree(cur, v) : GetLastNode_Tree(cur, v);
    if (!next || v <= base) return false;
    cur = next;
  }
}

// Finds the next or previous record on the same level anywhere in the tree, crossing parents: a
// node reached at a higher level is searched for a record on the level, and otherwise the walk
// goes on from it. Example: the last child of A at level 2, where A's next sibling B has children,
// gives B's first child.
void* Sister(void* record, bool forward) {
  if (!record) return nullptr;
  const int32_t level = H(record)->level;
  int32_t v = level;
  void* cur = record;
  for (;;) {
    void* r = forward ? GetNextNode_Tree(cur, v) : GetLastNode_Tree(cur, v);
    if (!r) return nullptr;
    if (v == level) return r;
    void* found = r;
    if (OnLevel(found, level, forward)) return found;
    cur = r;
  }
}

}  // namespace

// The in-place forms replace record only on success; the Search forms return NIL instead.
bool FirstOnLevel_Tree(void*& record, int32_t level) { return OnLevel(record, level, true); }
bool LastOnLevel_Tree(void*& record, int32_t level) { return OnLevel(record, level, false); }
void* NextSister_Tree(void* record) { return Sister(record, true); }
void* LastSister_Tree(void* record) { return Sister(record, false); }

void* SearchFirst_Tree(void* record, int32_t level) {
  void* r = record;
  return OnLevel(r, level, true) ? r : nullptr;
}

void* SearchLast_Tree(void* record, int32_t level) {
  void* r = record;
  return OnLevel(r, level, false) ? r : nullptr;
}

bool DoInTargetAndChildren_Tree(void* record, void* data, int32_t depth, int32_t maxDepth,
                                bool all, bool recurse, TreeWalkProc proc) {
  if (!record || !proc) return true;
  // Pre-order: proc sees the record, if all is set or the record is marked, before its children,
  // and unmarked records are still descended into. The first FALSE from proc stops the whole walk
  // and is passed up; children are visited only with recurse and depth below maxDepth, each at
  // depth + 1.
  if ((all || GetMark_Tree(record)) && !proc(record, data, depth)) return false;
  if (recurse && depth < maxDepth) {
    TreeNodeHeader* h = H(record);
    for (int32_t i = 0; i < h->children; ++i)
      if (!DoInTargetAndChildren_Tree(h->childVector[i], data, depth + 1, maxDepth, all,
                                      recurse, proc))
        return false;
  }
  return true;
}
