#include "core/Buffer.h"

#include <cstdlib>
#include <cstring>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/Strings.h"

#if GALVORA_HEAP_GUARDED
#include <sanitizer/asan_interface.h>
#endif

int32_t DefBufferHeap_Buffer = 16000;
int32_t DefBufferHeapMin_Buffer = 3600;
int32_t DefAllocHeapMin_Buffer = 400;

namespace {

void* DefaultSystemAllocate(int64_t size) {
  if (size <= 0) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}
void DefaultSystemRelease(void* block, int64_t) { std::free(block); }

}  // namespace

SystemAllocProc SystemAllocate_Buffer = DefaultSystemAllocate;
SystemReleaseProc SystemRelease_Buffer = DefaultSystemRelease;

namespace {

// ---------------------------------------------------------------------------
// Guarded placement: every byte not handed to a client is poisoned, and the
// free-list bookkeeping inside free memory is opened only while it is read
// or written.

#if GALVORA_HEAP_GUARDED
inline void Poison(const void* p, int64_t n) {
  if (p && n > 0) ASAN_POISON_MEMORY_REGION(p, static_cast<size_t>(n));
}
inline void Unpoison(const void* p, int64_t n) {
  if (p && n > 0) ASAN_UNPOISON_MEMORY_REGION(p, static_cast<size_t>(n));
}
#else
inline void Poison(const void*, int64_t) {}
inline void Unpoison(const void*, int64_t) {}
#endif

// The free parts of a buffer (and of the heap) are nodes of a search tree
// ordered by address (a treap), each node also holding the largest part in
// its subtree. First fit descends to the lowest part that is large enough,
// and a released range finds the neighbours it merges with, both in
// logarithmic time. The nodes live outside the heap's memory, so free
// memory holds no bookkeeping at all.
struct FreeNode {
  char* start;
  int64_t size;
  int64_t largest;  // of the subtree
  FreeNode* left;
  FreeNode* right;
  uint32_t priority;
};

// Nodes come from chunks taken with malloc and are recycled through a
// spare list (linked through `left`); the chunks go back at shutdown.
struct NodeChunk {
  NodeChunk* next;
  FreeNode nodes[255];
};
NodeChunk* nodeChunks = nullptr;
FreeNode* spareNodes = nullptr;
uint32_t priorityState = 2463534242u;

FreeNode* NewNode(char* p, int64_t size) {
  if (!spareNodes) {
    auto* c = static_cast<NodeChunk*>(std::malloc(sizeof(NodeChunk)));
    if (!c) return nullptr;
    c->next = nodeChunks;
    nodeChunks = c;
    for (FreeNode& n : c->nodes) {
      n.left = spareNodes;
      spareNodes = &n;
    }
  }
  FreeNode* n = spareNodes;
  spareNodes = n->left;
  priorityState ^= priorityState << 13;
  priorityState ^= priorityState >> 17;
  priorityState ^= priorityState << 5;
  *n = FreeNode{p, size, size, nullptr, nullptr, priorityState};
  return n;
}

void DropNode(FreeNode* n) {
  n->left = spareNodes;
  spareNodes = n;
}

void DropTree(FreeNode* t) {
  while (t) {
    DropTree(t->right);
    FreeNode* left = t->left;
    DropNode(t);
    t = left;
  }
}

void ReleaseNodes() {
  while (nodeChunks) {
    NodeChunk* next = nodeChunks->next;
    std::free(nodeChunks);
    nodeChunks = next;
  }
  spareNodes = nullptr;
}

inline int64_t Largest(const FreeNode* t) { return t ? t->largest : 0; }

inline void Update(FreeNode* t) {
  int64_t m = t->size;
  if (Largest(t->left) > m) m = t->left->largest;
  if (Largest(t->right) > m) m = t->right->largest;
  t->largest = m;
}

// Every part of a lies below every part of b.
FreeNode* Merge(FreeNode* a, FreeNode* b) {
  if (!a) return b;
  if (!b) return a;
  if (a->priority > b->priority) {
    a->right = Merge(a->right, b);
    Update(a);
    return a;
  }
  b->left = Merge(a, b->left);
  Update(b);
  return b;
}

// below: the parts starting below key; rest: the others.
void Split(FreeNode* t, const char* key, FreeNode*& below, FreeNode*& rest) {
  if (!t) {
    below = rest = nullptr;
    return;
  }
  if (t->start < key) {
    Split(t->right, key, t->right, rest);
    below = t;
  } else {
    Split(t->left, key, below, t->left);
    rest = t;
  }
  Update(t);
}

FreeNode* Last(FreeNode* t) {
  while (t && t->right) t = t->right;
  return t;
}

// Removes the lowest (highest) node of a non-empty tree and returns it.
FreeNode* TakeLowest(FreeNode*& t) {
  if (!t->left) {
    FreeNode* n = t;
    t = t->right;
    return n;
  }
  FreeNode* n = TakeLowest(t->left);
  Update(t);
  return n;
}
FreeNode* TakeHighest(FreeNode*& t) {
  if (!t->right) {
    FreeNode* n = t;
    t = t->left;
    return n;
  }
  FreeNode* n = TakeHighest(t->right);
  Update(t);
  return n;
}

// Raises the largest sizes on the way from the root to the node at key
// to at least size.
void Grow(FreeNode* t, const char* key, int64_t size) {
  while (t) {
    if (t->largest < size) t->largest = size;
    if (key < t->start)
      t = t->left;
    else if (key > t->start)
      t = t->right;
    else
      return;
  }
}

// Removes the node at key (present) from the tree.
FreeNode* Remove(FreeNode* t, const char* key) {
  if (key == t->start) return Merge(t->left, t->right);
  if (key < t->start)
    t->left = Remove(t->left, key);
  else
    t->right = Remove(t->right, key);
  Update(t);
  return t;
}

// Puts a new node (no children) into the tree by its address and priority.
FreeNode* Insert(FreeNode* t, FreeNode* n) {
  if (!t) return n;
  if (n->priority > t->priority) {
    Split(t, n->start, n->left, n->right);
    Update(n);
    return n;
  }
  if (n->start < t->start)
    t->left = Insert(t->left, n);
  else
    t->right = Insert(t->right, n);
  if (t->largest < n->size) t->largest = n->size;
  return t;
}

// Enters the range into the free parts and merges it with the neighbours it
// touches. Should no node be had for a range that merges with nothing, the
// range stays out of use.
void InsertFree(FreeNode*& root, char* p, int64_t size) {
  FreeNode* before = nullptr;
  FreeNode* after = nullptr;
  for (FreeNode* t = root; t;) {
    if (t->start < p) {
      before = t;
      t = t->right;
    } else {
      after = t;
      t = t->left;
    }
  }
  const bool mergeBefore = before && before->start + before->size == p;
  const bool mergeAfter = after && p + size == after->start;
  if (mergeAfter) {
    const int64_t afterSize = after->size;
    if (mergeBefore) {
      root = Remove(root, after->start);
      DropNode(after);
      before->size += size + afterSize;
      Grow(root, before->start, before->size);
      return;
    }
    after->start = p;  // still between its neighbours
    after->size += size;
    Grow(root, p, after->size);
    return;
  }
  if (mergeBefore) {
    before->size += size;
    Grow(root, before->start, before->size);
    return;
  }
  FreeNode* node = NewNode(p, size);
  if (node) root = Insert(root, node);
}

// First fit: the lowest free part of at least n bytes, cut from its low
// end. The caller checked that the tree has one.
FreeNode* TakeFit(FreeNode* t, int64_t n, char*& out) {
  if (Largest(t->left) >= n) {
    t->left = TakeFit(t->left, n, out);
  } else if (t->size >= n) {
    out = t->start;
    if (t->size == n) {
      FreeNode* rest = Merge(t->left, t->right);
      DropNode(t);
      return rest;
    }
    t->start += n;
    t->size -= n;
  } else {
    t->right = TakeFit(t->right, n, out);
  }
  Update(t);
  return t;
}

char* TakeFirstFit(FreeNode*& root, int64_t n) {
  if (Largest(root) < n) return nullptr;
  char* p = nullptr;
  root = TakeFit(root, n, p);
  return p;
}

// Visits the free parts in ascending address order.
template <typename Visit>
void ForEachFree(const FreeNode* t, Visit&& visit) {
  while (t) {
    ForEachFree(t->left, visit);
    visit(t->start, t->size);
    t = t->right;
  }
}

int64_t RoundUp(int64_t n, int64_t m) { return (n + m - 1) / m * m; }

// ---------------------------------------------------------------------------
// Heap state

struct SystemBlock {
  char* address;
  int64_t size;
};

SystemBlock* HeapVector_11 = nullptr;
int32_t HeapCount_17 = 0;
int32_t HeapVectorSize_16 = 0;
int64_t TotalAllocated_18 = 0;
FreeNode* FreeMemory_15 = nullptr;

BufferEntry RootBuffer_14 = {{}, {}, &RootBuffer_14, nullptr, 0, Directory_Buffer,
                             nullptr, nullptr};
const BufferHandle RootDirectory_12 = &RootBuffer_14;
BufferHandle DefaultDirectory_13 = &RootBuffer_14;

bool initialized = false;

constexpr int64_t kSegmentUnit = 2048;
constexpr int64_t kGrowUnit = 2097152;
constexpr int64_t kSetupStep = 131072;
constexpr int32_t kNameLength = 32;

// The record of a buffer's segment list that took its last new segment, a
// place to start the next search from. The hints are kept beside the
// buffers in a few slots chosen by the handle; a buffer whose slot another
// took searches from its list's head. A hint is forgotten whenever its
// buffer's records are released or handed over.
struct SegmentHint {
  BufferHandle buffer;
  BufferSegment* record;
};
constexpr int32_t kSegmentHints = 64;
SegmentHint segmentHints[kSegmentHints];

SegmentHint& HintSlot(BufferHandle b) {
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b)) * 0x9E3779B97F4A7C15ull;
  return segmentHints[h >> 58];
}
BufferSegment* Hint(BufferHandle b) {
  const SegmentHint& h = HintSlot(b);
  return h.buffer == b ? h.record : nullptr;
}
void SetHint(BufferHandle b, BufferSegment* record) { HintSlot(b) = {b, record}; }
void ForgetHint(BufferHandle b) {
  SegmentHint& h = HintSlot(b);
  if (h.buffer == b) h = {};
}

void ResetState() {
  HeapVector_11 = nullptr;
  HeapCount_17 = 0;
  HeapVectorSize_16 = 0;
  TotalAllocated_18 = 0;
  FreeMemory_15 = nullptr;
  std::memset(&RootBuffer_14, 0, sizeof RootBuffer_14);
  RootBuffer_14.parent = &RootBuffer_14;
  RootBuffer_14.organization = Directory_Buffer;
  DefaultDirectory_13 = &RootBuffer_14;
  std::memset(segmentHints, 0, sizeof segmentHints);
}

// ---------------------------------------------------------------------------
// Messages

// A fatal condition: the message in an alert, then the program's end is
// requested and control comes back here.
void AlertAndExit(const char* text) { AlertAndExit_MacEnv(StrIn::C(text)); }

// The consistency errors: the message, then the failing step gives up.
void Fatal(const char* text) { OKAlert_Hooks(text); }

// ---------------------------------------------------------------------------
// System memory

bool AllocateFromSystem_26(int64_t& size, int64_t lowerLimit, int64_t step) {
  if (HeapCount_17 >= HeapVectorSize_16) {
    int32_t newSize = HeapVectorSize_16 + 100;
    auto* v = static_cast<SystemBlock*>(std::calloc(static_cast<size_t>(newSize), sizeof(SystemBlock)));
    if (!v) return false;
    if (HeapVector_11) {
      std::memcpy(v, HeapVector_11, sizeof(SystemBlock) * static_cast<size_t>(HeapCount_17));
      std::free(HeapVector_11);
    }
    HeapVector_11 = v;
    HeapVectorSize_16 = newSize;
  }
  void* block = SystemAllocate_Buffer(size);
  while (!block && size - step >= lowerLimit) {
    size -= step;
    block = SystemAllocate_Buffer(size);
  }
  if (!block) return false;
  HeapVector_11[HeapCount_17++] = {static_cast<char*>(block), size};
  TotalAllocated_18 += size;
  Poison(block, size);
  return true;
}

// The user is told how little the heap got and goes on with it.
void WarnLowMemory(int64_t size) {
  const bool mb = size > 1048576;
  char number[24] = "";
  Fixed_Decode(static_cast<double>(size) / (mb ? 1048576.0 : 1024.0), number, 12, 1);
  TrimLeading_Strings(number, ' ');
  char text[160] = "WARNING: only ";
  Concat_Strings(text, number);
  Concat_Strings(text, mb ? " Mb" : " kb");
  Concat_Strings(text, " of memory could be allocated for the Buffer Heap !");
  OKAlert_Hooks(text);
}

// Runs whenever the heap has no free byte: at the first use, and again once
// every byte has been handed out, when a further block is taken by the same
// rules. Only a heap that never got memory ends the program; a full heap
// whose further block the system refuses just fails the request that needed
// it, which its caller reports.
void SetupMemory_27() {
  const bool firstBlock = HeapCount_17 == 0;
  int64_t s = static_cast<int64_t>(DefBufferHeap_Buffer) * 1024;
  const int64_t m = static_cast<int64_t>(DefBufferHeapMin_Buffer) * 1024;
  const int64_t a = static_cast<int64_t>(DefAllocHeapMin_Buffer) * 1024;
  const int64_t r = s > 256000 ? s - 256000 : 0;
  if (s < a) s = a;
  if (r < s && r >= m) s = r;
  if (s < a && firstBlock) {
    AlertAndExit("Not enough heap space.");
  }
  if (s < a || s <= 0 || !AllocateFromSystem_26(s, a, kSetupStep)) {
    if (firstBlock) AlertAndExit("Heap allocation failed.");
    return;
  }
  if (s < m) WarnLowMemory(s);
  char* block = HeapVector_11[HeapCount_17 - 1].address;
  InsertFree(FreeMemory_15, block, s);
}

void AddMemory_29(int64_t n) {
  int64_t size = n > kGrowUnit ? n : kGrowUnit;
  if (!AllocateFromSystem_26(size, kGrowUnit, kGrowUnit)) return;
  InsertFree(FreeMemory_15, HeapVector_11[HeapCount_17 - 1].address, size);
}

char* AllocateSegment_31(int64_t n) {
  if (!FreeMemory_15) SetupMemory_27();
  if (!FreeMemory_15) return nullptr;
  char* p = TakeFirstFit(FreeMemory_15, n);
  if (!p) {
    AddMemory_29(n);
    p = TakeFirstFit(FreeMemory_15, n);
  }
  return p;
}

void DeallocateSegment_28(char* p, int64_t n) {
  Poison(p, n);
  InsertFree(FreeMemory_15, p, n);
}

// ---------------------------------------------------------------------------
// Blocks inside a buffer

FreeNode*& FreeHead(BufferHandle b) { return reinterpret_cast<FreeNode*&>(b->freeList); }

// Takes a range out of a buffer's free list. False after a consistency error.
bool DoRemoveFree_44(BufferHandle b, char* p, int64_t n) {
  FreeNode*& root = FreeHead(b);
  FreeNode *below, *above;
  Split(root, p + 1, below, above);
  FreeNode* cur = Last(below);
  if (!cur || p >= cur->start + cur->size) {
    root = Merge(below, above);
    Fatal("Fatal error 1 in 'Buffer.RemoveFree'!");
    return false;
  }
  char* end = cur->start + cur->size;
  if (p + n > end) {
    root = Merge(below, above);
    Fatal("Fatal error 2 in 'Buffer.RemoveFree'!");
    return false;
  }
  TakeHighest(below);
  FreeNode* low = nullptr;
  FreeNode* high = nullptr;
  if (end > p + n) high = NewNode(p + n, end - (p + n));
  if (p > cur->start) {
    cur->size = p - cur->start;
    cur->left = cur->right = nullptr;
    cur->largest = cur->size;
    low = cur;
  } else {
    DropNode(cur);
  }
  root = Merge(Merge(below, low), Merge(high, above));
  return true;
}

void AllocateIn(BufferHandle b, int64_t n, void*& block);

void ReleaseIn(BufferHandle b, int64_t n, void* p) {
  if (!b || !p || n <= 0) return;
  n = RoundUp(n, 16);
  Poison(p, n);
  InsertFree(FreeHead(b), static_cast<char*>(p), n);
}

// The records around start: prev the last one below it (NIL: none), cur the
// first one at or above it. The heap hands out segments mostly in rising
// addresses, so the search starts at the record that took the last new
// segment when that lies below start; a buffer of many segments then adds
// one without walking its list from the head.
void FindSegmentPlace(BufferHandle b, const char* start, BufferSegment*& prev, BufferSegment*& cur) {
  prev = nullptr;
  cur = b->segments;
  BufferSegment* hint = Hint(b);
  if (hint && hint->start < start) {
    prev = hint;
    cur = prev->next;
  }
  while (cur && cur->start < start) {
    prev = cur;
    cur = cur->next;
  }
}

// Enters a new piece of memory in the buffer's segment list, merging it with
// the records it touches. False when no record could be allocated.
bool AddSegment_42(BufferHandle b, char* start, int64_t size) {
  BufferSegment* prev;
  BufferSegment* cur;
  FindSegmentPlace(b, start, prev, cur);
  if (prev && prev->start + prev->size == start) {
    prev->size += static_cast<int32_t>(size);
    if (cur && prev->start + prev->size == cur->start) {
      prev->size += cur->size;
      prev->next = cur->next;
      ReleaseIn(b->parent, sizeof(BufferSegment), cur);
    }
    SetHint(b, prev);
    return true;
  }
  if (cur && start + size == cur->start) {
    cur->start = start;
    cur->size += static_cast<int32_t>(size);
    SetHint(b, cur);
    return true;
  }
  void* mem = nullptr;
  AllocateIn(b->parent, sizeof(BufferSegment), mem);
  if (!mem) return false;
  Unpoison(mem, sizeof(BufferSegment));
  // The allocation in the parent may have added segments to the root, which
  // is its own parent: search again to find the place.
  FindSegmentPlace(b, start, prev, cur);
  auto* rec = static_cast<BufferSegment*>(mem);
  rec->start = start;
  rec->size = static_cast<int32_t>(size);
  rec->next = cur;
  if (prev)
    prev->next = rec;
  else
    b->segments = rec;
  SetHint(b, rec);
  return true;
}

void AllocateIn(BufferHandle b, int64_t n, void*& block) {
  block = nullptr;
  if (!b || n <= 0) return;
  const int64_t requested = n;
  n = RoundUp(n, 16);
  char* p = TakeFirstFit(FreeHead(b), n);
  // A second round is needed only by the root, whose segment records come
  // out of the segment just added.
  for (int round = 0; !p && round < 2; ++round) {
    int64_t g = n <= kSegmentUnit ? kSegmentUnit : RoundUp(n, kSegmentUnit);
    if (g > INT32_MAX) return;
    char* seg = AllocateSegment_31(g);
    if (!seg) return;
    InsertFree(FreeHead(b), seg, g);
    if (!AddSegment_42(b, seg, g)) {
      if (DoRemoveFree_44(b, seg, g)) DeallocateSegment_28(seg, g);
      return;
    }
    p = TakeFirstFit(FreeHead(b), n);
  }
  if (!p) return;
  Unpoison(p, requested);
  block = p;
}

// Returns all segments of a buffer to the heap and releases their records.
void ReleaseMemory(BufferHandle b) {
  BufferSegment* s = b->segments;
  while (s) {
    BufferSegment* next = s->next;
    DeallocateSegment_28(s->start, s->size);
    ReleaseIn(b->parent, sizeof(BufferSegment), s);
    s = next;
  }
  b->segments = nullptr;
  ForgetHint(b);
  DropTree(FreeHead(b));
  b->freeList = nullptr;
}

// ---------------------------------------------------------------------------
// Names and directories

struct Name {
  char text[kNameLength + 1];
};

int CompareNames(const char* a, const char* b) { return std::strncmp(a, b, kNameLength); }

BufferEntryVector* Vector(BufferHandle dir) {
  return dir && dir->organization == Directory_Buffer
             ? static_cast<BufferEntryVector*>(dir->header)
             : nullptr;
}

bool EnsureVector(BufferHandle dir) {
  if (dir->header) return true;
  void* rec = nullptr;
  AllocateIn(dir, sizeof(BufferEntryVector), rec);
  if (!rec) return false;
  void* entries = nullptr;
  AllocateIn(dir, 32 * static_cast<int64_t>(sizeof(BufferHandle)), entries);
  if (!entries) {
    ReleaseIn(dir, sizeof(BufferEntryVector), rec);
    return false;
  }
  auto* v = static_cast<BufferEntryVector*>(rec);
  v->entries = static_cast<BufferHandle*>(entries);
  v->capacity = 32;
  v->count = 0;
  dir->header = v;
  dir->headerSize = sizeof(BufferEntryVector);
  return true;
}

// Binary search by name: the entry, or NIL with the insertion position.
BufferHandle FindEntry_38(BufferHandle dir, const char* name, int32_t& pos) {
  BufferEntryVector* v = Vector(dir);
  pos = 0;
  if (!v) return nullptr;
  int32_t lo = 0, hi = v->count;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    int c = CompareNames(v->entries[mid]->name, name);
    if (c == 0) {
      pos = mid;
      return v->entries[mid];
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  pos = lo;
  return nullptr;
}

bool AddEntry_39(BufferHandle dir, int32_t pos, BufferHandle entry) {
  BufferEntryVector* v = Vector(dir);
  if (v->count >= v->capacity) {
    int32_t cap = v->capacity + 32;
    void* mem = nullptr;
    AllocateIn(dir, static_cast<int64_t>(cap) * sizeof(BufferHandle), mem);
    if (!mem) return false;
    auto* e = static_cast<BufferHandle*>(mem);
    std::memcpy(e, v->entries, sizeof(BufferHandle) * static_cast<size_t>(pos));
    std::memcpy(e + pos + 1, v->entries + pos,
                sizeof(BufferHandle) * static_cast<size_t>(v->count - pos));
    e[pos] = entry;
    ReleaseIn(dir, static_cast<int64_t>(v->capacity) * sizeof(BufferHandle), v->entries);
    v->entries = e;
    v->capacity = cap;
  } else {
    std::memmove(v->entries + pos + 1, v->entries + pos,
                 sizeof(BufferHandle) * static_cast<size_t>(v->count - pos));
    v->entries[pos] = entry;
  }
  ++v->count;
  return true;
}

bool RemoveEntry_40(BufferHandle dir, BufferHandle entry) {
  BufferEntryVector* v = Vector(dir);
  if (v) {
    for (int32_t i = 0; i < v->count; ++i) {
      if (v->entries[i] == entry) {
        std::memmove(v->entries + i, v->entries + i + 1,
                     sizeof(BufferHandle) * static_cast<size_t>(v->count - i - 1));
        --v->count;
        return true;
      }
    }
  }
  Fatal("Fatal error in 'Buffer.RemoveEntry'!");
  return false;
}

// Splits a path into the directory it lies in and its last component.
bool ResolvePath_41(StrIn path, BufferHandle& dir, Name& last) {
  int32_t len = 0;
  if (path.s)
    while (len <= path.high && path.s[len]) ++len;
  if (len == 0) return false;
  int32_t i = 0;
  dir = DefaultDirectory_13;
  if (path.s[0] == '/') {
    dir = RootDirectory_12;
    i = 1;
  }
  for (;;) {
    int32_t start = i;
    while (i < len && path.s[i] != '/') ++i;
    Name comp{};
    int32_t n = i - start < kNameLength ? i - start : kNameLength;
    std::memcpy(comp.text, path.s + start, static_cast<size_t>(n));
    if (i >= len) {
      last = comp;
      return true;
    }
    if (i == start) return false;  // two "/" in a row
    if (!Vector(dir)) return false;
    int32_t pos;
    BufferHandle sub = FindEntry_38(dir, comp.text, pos);
    if (!sub || sub->organization != Directory_Buffer) return false;
    dir = sub;
    ++i;  // skip the "/"
  }
}

void SetupEntry(BufferHandle e, const Name& name, BufferHandle parent, BufferOrganization kind) {
  std::memcpy(e->name, name.text, kNameLength);
  std::memset(e->tag, 0, sizeof e->tag);
  e->parent = parent;
  e->header = nullptr;
  e->headerSize = 0;
  e->organization = kind;
  e->segments = nullptr;
  e->freeList = nullptr;
  ForgetHint(e);
}

BufferHandle NewEntry(BufferHandle dir, int32_t pos, const Name& name, BufferOrganization kind) {
  void* mem = nullptr;
  AllocateIn(dir, sizeof(BufferEntry), mem);
  if (!mem) return nullptr;
  Unpoison(mem, sizeof(BufferEntry));
  auto* e = static_cast<BufferHandle>(mem);
  SetupEntry(e, name, dir, kind);
  // The allocation may have grown the directory's vector region; search the
  // position again so the vector stays sorted.
  FindEntry_38(dir, name.text, pos);
  if (!AddEntry_39(dir, pos, e)) {
    ReleaseIn(dir, sizeof(BufferEntry), e);
    return nullptr;
  }
  return e;
}

void AppendText(StrOut out, int32_t& len, const char* text, int32_t n) {
  for (int32_t i = 0; i < n && len <= out.high; ++i) out.s[len++] = text[i];
  if (len <= out.high) out.s[len] = 0;
}

int32_t NameLength(const char* name) {
  int32_t n = 0;
  while (n < kNameLength && name[n]) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------

void InitModule_Buffer() {
  if (initialized) return;
  initialized = true;
  InitModule_Hooks();
  InitModule_Strings();
  InitModule_Decode();
  InitModule_MacEnv();
  ResetState();
}

void Shutdown_Buffer() {
  for (int32_t i = 0; i < HeapCount_17; ++i) {
    Unpoison(HeapVector_11[i].address, HeapVector_11[i].size);
    SystemRelease_Buffer(HeapVector_11[i].address, HeapVector_11[i].size);
  }
  std::free(HeapVector_11);
  ReleaseNodes();
  ResetState();
}

BufferHandle Create_Buffer(StrIn path, BufferOrganization kind) {
  BufferHandle dir;
  Name last;
  if (!ResolvePath_41(path, dir, last) || last.text[0] == 0) return nullptr;
  if (!EnsureVector(dir)) return nullptr;
  int32_t pos;
  BufferHandle e = FindEntry_38(dir, last.text, pos);
  if (e) {
    if (e->organization == Directory_Buffer) return nullptr;
    ReleaseMemory(e);
    SetupEntry(e, last, dir, kind);
    return e;
  }
  return NewEntry(dir, pos, last, kind);
}

BufferHandle Enter_Buffer(StrIn path, BufferOrganization kind) {
  BufferHandle dir;
  Name last;
  if (!ResolvePath_41(path, dir, last) || last.text[0] == 0) return nullptr;
  if (!EnsureVector(dir)) return nullptr;
  int32_t pos;
  BufferHandle e = FindEntry_38(dir, last.text, pos);
  if (e) return e->organization == kind ? e : nullptr;
  return NewEntry(dir, pos, last, kind);
}

BufferHandle Lookup_Buffer(StrIn path) {
  BufferHandle dir;
  Name last;
  if (!ResolvePath_41(path, dir, last)) return nullptr;
  if (last.text[0] == 0) return dir;
  int32_t pos;
  return FindEntry_38(dir, last.text, pos);
}

void Delete_Buffer(BufferHandle& buffer) {
  BufferHandle b = buffer;
  if (!b || b == RootDirectory_12) return;
  if (b->organization == Directory_Buffer) {
    BufferEntryVector* v = Vector(b);
    if (v && v->count > 0) return;
  }
  BufferHandle parent = b->parent;
  if (b == DefaultDirectory_13) DefaultDirectory_13 = RootDirectory_12;
  ReleaseMemory(b);
  std::memset(b->tag, 0, sizeof b->tag);
  RemoveEntry_40(parent, b);
  ReleaseIn(parent, sizeof(BufferEntry), b);
  buffer = nullptr;
}

BufferHandle Rename_Buffer(BufferHandle buffer, StrIn newPath) {
  // A directory's buffers refer to its entry, so directories (and the root)
  // keep their names.
  if (!buffer || buffer->organization == Directory_Buffer) return nullptr;
  BufferHandle dir;
  Name last;
  if (!ResolvePath_41(newPath, dir, last) || last.text[0] == 0) return nullptr;
  if (!EnsureVector(dir)) return nullptr;
  int32_t pos;
  if (FindEntry_38(dir, last.text, pos)) return buffer;

  void* mem = nullptr;
  AllocateIn(dir, sizeof(BufferEntry), mem);
  if (!mem) return nullptr;
  Unpoison(mem, sizeof(BufferEntry));
  auto* e = static_cast<BufferHandle>(mem);
  *e = *buffer;
  std::memcpy(e->name, last.text, kNameLength);
  e->parent = dir;
  FindEntry_38(dir, last.text, pos);
  if (!AddEntry_39(dir, pos, e)) {
    ReleaseIn(dir, sizeof(BufferEntry), e);
    return nullptr;
  }

  BufferHandle oldParent = buffer->parent;
  if (dir != oldParent) {
    // The segment records are blocks of the directory: move them over.
    BufferSegment* head = nullptr;
    BufferSegment** tail = &head;
    bool ok = true;
    for (BufferSegment* s = buffer->segments; s; s = s->next) {
      void* r = nullptr;
      AllocateIn(dir, sizeof(BufferSegment), r);
      if (!r) {
        ok = false;
        break;
      }
      Unpoison(r, sizeof(BufferSegment));
      auto* rec = static_cast<BufferSegment*>(r);
      rec->start = s->start;
      rec->size = s->size;
      rec->next = nullptr;
      *tail = rec;
      tail = &rec->next;
    }
    if (!ok) {
      while (head) {
        BufferSegment* next = head->next;
        ReleaseIn(dir, sizeof(BufferSegment), head);
        head = next;
      }
      RemoveEntry_40(dir, e);
      ReleaseIn(dir, sizeof(BufferEntry), e);
      return nullptr;
    }
    for (BufferSegment* s = buffer->segments; s;) {
      BufferSegment* next = s->next;
      ReleaseIn(oldParent, sizeof(BufferSegment), s);
      s = next;
    }
    e->segments = head;
  }
  // The new entry searches its list from the head; the old one is gone.
  ForgetHint(e);
  ForgetHint(buffer);
  RemoveEntry_40(oldParent, buffer);
  ReleaseIn(oldParent, sizeof(BufferEntry), buffer);
  return e;
}

void GetSpec_Buffer(BufferHandle buffer, StrOut fullName) {
  int32_t len = 0;
  if (fullName.high >= 0) fullName.s[0] = 0;
  if (!buffer) return;
  if (buffer == RootDirectory_12) {
    AppendText(fullName, len, "/", 1);
    return;
  }
  // Collect the components from the buffer up to the root.
  BufferHandle chain[256];
  int32_t depth = 0;
  for (BufferHandle b = buffer; b != RootDirectory_12 && depth < 256; b = b->parent)
    chain[depth++] = b;
  while (depth > 0) {
    BufferHandle b = chain[--depth];
    AppendText(fullName, len, "/", 1);
    AppendText(fullName, len, b->name, NameLength(b->name));
  }
}

void GetName_Buffer(BufferHandle buffer, StrOut name) {
  int32_t len = 0;
  if (name.high >= 0) name.s[0] = 0;
  if (!buffer || buffer == RootDirectory_12) return;
  AppendText(name, len, buffer->name, NameLength(buffer->name));
}

void SetDefaultDirectory_Buffer(BufferHandle directory) {
  if (directory && directory->organization == Directory_Buffer) DefaultDirectory_13 = directory;
}

BufferHandle GetDefaultDirectory_Buffer() { return DefaultDirectory_13; }

void ScanEntries_Buffer(BufferHandle directory, BufferScanProc proc) {
  BufferEntryVector* v = Vector(directory);
  if (!v || !proc) return;
  for (int32_t i = 0; i < v->count; ++i) proc(v->entries[i]);
}

void Allocate_Buffer(BufferHandle buffer, int32_t size, void*& block) {
  AllocateIn(buffer, size, block);
}

void Deallocate_Buffer(BufferHandle buffer, int32_t size, void*& block) {
  ReleaseIn(buffer, size, block);
  block = nullptr;
}

void AllocateBlock_Buffer(BufferHandle buffer, int32_t size, void*& block) {
  block = nullptr;
  if (!buffer || buffer->organization != OneBlock_Buffer || buffer->segments) return;
  int64_t g = size > 0 ? RoundUp(size, kSegmentUnit) : 0;
  if (g > INT32_MAX) return;
  buffer->headerSize = static_cast<int32_t>(g);
  if (g == 0) return;
  char* seg = AllocateSegment_31(g);
  if (!seg) return;
  if (!AddSegment_42(buffer, seg, g)) {
    DeallocateSegment_28(seg, g);
    return;
  }
  // The whole rounded block is the client's: its size is the header size.
  Unpoison(seg, g);
  buffer->header = seg;
  block = seg;
}

BufferOrganization GetOrganization_Buffer(BufferHandle buffer) {
  return buffer ? buffer->organization : BufferOrganization{RecordHeap_Buffer};
}

void GetHeader_Buffer(BufferHandle buffer, BufferOrganization& kind, void*& header,
                      int32_t& headerSize) {
  if (!buffer) {
    header = nullptr;
    headerSize = 0;
    return;
  }
  kind = buffer->organization;
  header = buffer->header;
  headerSize = buffer->headerSize;
}

void SetHeader_Buffer(BufferHandle buffer, void* header, int32_t headerSize) {
  if (!buffer) return;
  buffer->header = header;
  buffer->headerSize = headerSize;
}

void GetSize_Buffer(BufferHandle buffer, int32_t& segmentBytes, int32_t& segmentCount,
                    int32_t& freeBytes, int32_t& freeCount) {
  segmentBytes = segmentCount = freeBytes = freeCount = 0;
  if (!buffer) return;
  for (BufferSegment* s = buffer->segments; s; s = s->next) {
    segmentBytes += s->size;
    ++segmentCount;
  }
  ForEachFree(FreeHead(buffer), [&](char*, int64_t size) {
    freeBytes += static_cast<int32_t>(size);
    ++freeCount;
  });
}

void GetMemoryInfo_Buffer(int64_t& total, int64_t& used, int64_t& free) {
  if (!FreeMemory_15) SetupMemory_27();
  if (!FreeMemory_15) {  // the set-up found no memory, also after an earlier one did
    total = used = free = 0;
    return;
  }
  total = TotalAllocated_18;
  free = 0;
  ForEachFree(FreeMemory_15, [&](char*, int64_t size) { free += size; });
  used = total - free;
}

void SetTagField_Buffer(BufferHandle buffer, const void* data, int32_t high) {
  if (!buffer || !data || high < 0) return;
  std::memcpy(buffer->tag, data, static_cast<size_t>(high + 1 < 128 ? high + 1 : 128));
}

void GetTagField_Buffer(BufferHandle buffer, void* data, int32_t high) {
  if (!buffer || !data || high < 0) return;
  std::memcpy(data, buffer->tag, static_cast<size_t>(high + 1 < 128 ? high + 1 : 128));
}

int32_t AllocationSize_Buffer(int32_t size) {
  return static_cast<int32_t>(RoundUp(size, 16));
}

int32_t AlignedSize_Buffer(int32_t size) {
  if (size <= 2) return size;
  if (size <= 4) return 4;
  return static_cast<int32_t>(RoundUp(size, 8));
}
