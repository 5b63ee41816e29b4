#include "core/TreeFiles.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/SafeSave.h"

#if GALVORA_HEAP_GUARDED
#include <sanitizer/asan_interface.h>
#endif

namespace {

bool initialized = false;

constexpr IOOpenMode kLoadMode = IORead | IOShared;                                // 33
constexpr IOOpenMode kStoreMode = IORead | IOWrite | IOCreate | IOTruncate | IOShared;  // 59
constexpr IOOpenMode kReplaceMode = IORead | IOWrite | IOShared;                   // 35

TreeNodeHeader* H(void* record) { return Header_Tree(record); }

void SetError(const char* text) { std::snprintf(Error_Tree, sizeof Error_Tree, "%s", text); }

// The code of the last file operation; never 0 after a failure.
int32_t FileCode() {
  int32_t code = GetError_IOFiles();
  return code != 0 ? code : -1;
}

int32_t Fail(const char* text, int32_t code) {
  SetError(text);
  return code;
}

// Integers of the format: in host order on writing, copied or swapped on
// reading (as the field processors would, without setting them up for
// every count).
void PackInt(int32_t value, uint8_t out[4]) { std::memcpy(out, &value, 4); }
int32_t UnpackInt(const uint8_t in[4], bool swap) {
  int32_t value;
  std::memcpy(&value, in, 4);
  return swap ? SwappedInt32_Bytes(value) : value;
}

bool WriteAll(IOHandle& file, const void* data, int32_t n) {
  if (n <= 0) return true;
  int32_t count = n;
  return Write_IOBytes(file, count, data) && count == n;
}
bool ReadAll(IOHandle& file, void* data, int32_t n) {
  if (n <= 0) return true;
  int32_t count = n;
  return Read_IOBytes(file, count, data) && count == n;
}
// Records are small; the tree is read through a buffer of at least this
// size, so a tree of many records costs few system calls.
constexpr int32_t kChunk = 65536;

// A tree is written through a buffer that grows up to kLargestWrite (small
// enough to stay in the processor's cache), so a tree of a megabyte
// reaches the file in a few writes. The bytes are those of record-by-record
// writing.
constexpr int32_t kFirstWrite = 65536;
constexpr int32_t kLargestWrite = 256 << 10;

// A record counts as written (gets its file position) once its image and
// its child count have reached the file, and becomes the last stored record
// of its level once its whole subtree has. Both are set as the record is
// buffered; should a write fail, Undo takes back what did not reach the
// file.
struct Sink {
  IOHandle* file = nullptr;
  TreeHandle tree = nullptr;
  void* top = nullptr;          // the record whose subtree is written
  int32_t topBefore = 0;        // its file position before
  int64_t headerStart = 0;      // the file header of a whole store
  int64_t headerEnd = 0;
  int64_t topStart = 0;         // the file position of the top's block
  void* lastBefore[MaxLevels_Tree] = {};
  int64_t base = 0;             // file position of buf[0]
  int32_t n = 0;
  int32_t capacity = 0;
  int32_t failedStep = 0;
  std::unique_ptr<uint8_t[]> buf;
};

void StartSink(Sink& s, IOHandle& file, TreeHandle tree, int64_t pos) {
  s.file = &file;
  s.tree = tree;
  s.base = pos;
  s.headerStart = s.headerEnd = pos;
  std::memcpy(s.lastBefore, tree->lastStored, sizeof s.lastBefore);
}

// Puts the record positions and last stored records back for what of the
// buffered bytes, up to buffered, did not reach the file, which ends at
// reached, and finds the step of the first such bytes.
struct Undo {
  Sink* s;
  int64_t reached;
  int64_t buffered;
  int32_t step;  // 0: none found yet
};

// Walks the subtree as it was buffered, from its block at pos; FALSE when
// the buffered bytes end before the subtree does.
bool UndoSubtree(Undo& u, void* record, int64_t& pos) {
  TreeHandle tree = u.s->tree;
  TreeNodeHeader* h = H(record);
  const int64_t imageEnd = pos + tree->fileSize[h->level];
  const int64_t countEnd = imageEnd + 4;
  pos = countEnd;
  if (u.step == 0) {
    if (imageEnd <= u.buffered && imageEnd > u.reached)
      u.step = 4;
    else if (countEnd <= u.buffered && countEnd > u.reached)
      u.step = 5;
  }
  if (countEnd > u.reached) h->filePosition = record == u.s->top ? u.s->topBefore : 0;
  bool whole = countEnd <= u.buffered;
  for (int32_t i = 0; whole && i < h->children; ++i) {
    void* child = h->childVector[i];
    if (H(child)->noStore) continue;
    whole = pos < u.buffered && UndoSubtree(u, child, pos);
  }
  if (whole && pos <= u.reached) tree->lastStored[h->level] = record;
  return whole;
}

void UndoUnwritten(Sink& s, int64_t reached, int64_t buffered, int32_t current) {
  Undo u{&s, reached, buffered, 0};
  // The file header of a whole store: magic, number of levels, sizes.
  if (reached < s.headerEnd) u.step = reached < s.headerStart + 4 ? 1 : reached < s.headerStart + 8 ? 2 : 3;
  std::memcpy(s.tree->lastStored, s.lastBefore, sizeof s.lastBefore);
  if (s.top) {
    int64_t pos = s.topStart;
    UndoSubtree(u, s.top, pos);
  }
  s.failedStep = u.step != 0 ? u.step : current;
}

// Writes the buffer; on failure failedStep names the step of the first
// bytes that did not reach the file (current: the step being buffered).
bool Flush(Sink& s, int32_t current) {
  const int32_t n = s.n;
  s.n = 0;
  int32_t count = n;
  const bool ok = n <= 0 || (Write_IOBytes(*s.file, count, s.buf.get()) && count == n);
  const int64_t buffered = s.base + n;
  s.base += count > 0 ? count : 0;
  if (!ok) UndoUnwritten(s, s.base, buffered, current);
  return ok;
}

// A full buffer goes to the file and is then replaced by one twice its size
// while that stays within kLargestWrite.
bool Put(Sink& s, const void* data, int32_t n, int32_t step) {
  auto* in = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (s.n == s.capacity) {
      if (s.capacity > 0 && !Flush(s, step)) return false;
      const int32_t grown = s.capacity == 0 ? kFirstWrite : s.capacity * 2;
      if (grown <= kLargestWrite) {
        s.buf.reset();
        s.buf.reset(new (std::nothrow) uint8_t[static_cast<size_t>(grown)]);
        s.capacity = s.buf ? grown : 0;
        if (!s.buf) {
          UndoUnwritten(s, s.base, s.base, step);
          return false;
        }
      }
    }
    const int32_t k = n < s.capacity - s.n ? n : s.capacity - s.n;
    std::memcpy(s.buf.get() + s.n, in, static_cast<size_t>(k));
    s.n += k;
    in += k;
    n -= k;
  }
  return true;
}

bool PutInt(Sink& s, int32_t value, int32_t step) {
  uint8_t b[4];
  PackInt(value, b);
  return Put(s, b, 4, step);
}

// The file is read ahead into a buffer that is not cleared first: a whole
// file in one read where its length is known and not too large, otherwise
// reads that double from kChunk up to kLargestRead, so a tree in a large
// bundle reads little beyond its end.
constexpr int32_t kLargestRead = 4 << 20;

struct Source {
  IOHandle* file = nullptr;
  int32_t at = 0;
  int32_t len = 0;
  int32_t capacity = 0;
  int32_t next = kChunk;  // the size of the next read
  std::unique_ptr<uint8_t[]> buf;
};

// A source whose first read takes firstRead bytes (kChunk .. kLargestRead).
void StartSource(Source& s, IOHandle& file, int64_t firstRead) {
  s.file = &file;
  s.next = firstRead < kChunk ? kChunk : firstRead > kLargestRead ? kLargestRead : static_cast<int32_t>(firstRead);
}

bool GetMore(Source& s, void* data, int32_t n);

// n bytes from src to dst (apart), those of a small record without a
// library call, in moves of 16 bytes: the record's converter reads its
// fields back at once, which the wide moves of the library may keep
// waiting.
inline void CopyIn(void* dst, const uint8_t* src, int32_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  if (n >= 16 && n <= 256) {
    if (n > 64) {
      int32_t i = 0;
      for (; i + 32 <= n; i += 32) std::memcpy(d + i, src + i, 32);
      if (i < n) std::memcpy(d + n - 32, src + n - 32, 32);
    } else if (n >= 32) {
      std::memcpy(d, src, 32);
      std::memcpy(d + n - 32, src + n - 32, 32);
    } else {
      std::memcpy(d, src, 16);
      std::memcpy(d + n - 16, src + n - 16, 16);
    }
  } else if (n == 4) {
    std::memcpy(d, src, 4);
  } else {
    std::memcpy(d, src, static_cast<size_t>(n));
  }
}

// Most reads lie inside the buffered bytes.
inline bool Get(Source& s, void* data, int32_t n) {
  if (n <= s.len - s.at) {
    CopyIn(data, s.buf.get() + s.at, n);
    s.at += n;
    return true;
  }
  return GetMore(s, data, n);
}

// Reads the next bytes into the emptied buffer; FALSE at the end of the
// file (or without memory for a buffer).
bool Refill(Source& s) {
  s.at = s.len = 0;
  if (s.next > s.capacity) {
    s.buf.reset();
    s.capacity = 0;
    s.buf.reset(new (std::nothrow) uint8_t[static_cast<size_t>(s.next)]);
    // Short of memory, the smallest buffer still serves.
    if (!s.buf && s.next > kChunk) {
      s.next = kChunk;
      s.buf.reset(new (std::nothrow) uint8_t[kChunk]);
    }
    if (!s.buf) return false;
    s.capacity = s.next;
  }
  int32_t count = s.next;
  Read_IOBytes(*s.file, count, s.buf.get());  // the end of the file may come first
  s.len = count > 0 ? count : 0;
  if (s.next < kLargestRead) s.next = s.next > kLargestRead / 2 ? kLargestRead : s.next * 2;
  return s.len > 0;
}

bool GetMore(Source& s, void* data, int32_t n) {
  auto* out = static_cast<uint8_t*>(data);
  while (n > 0) {
    if (s.at == s.len && !Refill(s)) return false;
    const int32_t k = n < s.len - s.at ? n : s.len - s.at;
    std::memcpy(out, s.buf.get() + s.at, static_cast<size_t>(k));
    s.at += k;
    out += k;
    n -= k;
  }
  return true;
}

bool Skip(Source& s, int32_t n) {
  const int32_t k = n < s.len - s.at ? n : s.len - s.at;
  s.at += k;
  n -= k;
  if (n == 0) return true;
  s.at = s.len = 0;
  return SetPosition_IOBytes(*s.file, 2, n);
}

// Gives the bytes read ahead back to the file, so its position is where
// the tree ends.
void Unread(Source& s) {
  if (s.len > s.at) SetPosition_IOBytes(*s.file, 2, s.at - s.len);
  s.at = s.len = 0;
}

void ForgetPositions(void* record) {
  if (!record) return;
  TreeNodeHeader* h = H(record);
  h->filePosition = 0;
  for (int32_t i = 0; i < h->children; ++i) ForgetPositions(h->childVector[i]);
}

// A whole store starts clean: no record counts as written and no level has
// a last stored record, so nothing from an earlier store can be appended to,
// overwritten or replaced at a stale position. ForgetStore leaves the
// records' positions to the writing.
void ForgetStore(TreeHandle tree) {
  tree->storedLength = 0;
  for (auto& r : tree->lastStored) r = nullptr;
}
void StartWholeStore(TreeHandle tree) {
  ForgetStore(tree);
  ForgetPositions(tree->root);
}

// ---------------------------------------------------------------------------
// Writing

int32_t WriteFailed(Sink& file) {
  char text[48];
  std::snprintf(text, sizeof text, "Tree.Store - write error (%d)", static_cast<int>(file.failedStep));
  return Fail(text, FileCode());
}

int32_t WriteSubtree(TreeHandle tree, Sink& file, void* record, int32_t& pos) {
  TreeNodeHeader* h = H(record);
  const int32_t level = h->level;
  void* image = record;
  if (tree->ramToFile && !tree->ramToFile(record, level, image))
    return Fail("Tree.Store - RamToFile failed", -1);
  if (!image) return Fail("Tree.Store - RamToFile failed", -1);
  const int32_t size = tree->fileSize[level];
  const int32_t start = pos;
  if (!Put(file, image, size, 4)) return WriteFailed(file);
  pos += size;
  int32_t stored = 0;
  for (int32_t i = 0; i < h->children; ++i)
    if (!H(h->childVector[i])->noStore) ++stored;
  if (!PutInt(file, stored, 5)) return WriteFailed(file);
  h->filePosition = start;
  pos += 4;
  for (int32_t i = 0; i < h->children; ++i) {
    void* child = h->childVector[i];
    // What is not stored has no place in the file.
    if (H(child)->noStore) {
      ForgetPositions(child);
      continue;
    }
    int32_t code = WriteSubtree(tree, file, child, pos);
    if (code != 0) return code;
  }
  tree->lastStored[level] = record;
  return 0;
}

// Writes a record's subtree at pos behind what the sink holds and empties
// the sink. Positions and last stored records stay set only for what
// reached the file.
int32_t WriteSubtreeThrough(TreeHandle tree, Sink& sink, void* record, int32_t& pos) {
  sink.top = record;
  sink.topBefore = H(record)->filePosition;
  sink.topStart = pos;
  int32_t code = WriteSubtree(tree, sink, record, pos);
  // What was buffered before a failing converter still goes to the file.
  if (!Flush(sink, 4) && code == 0) code = WriteFailed(sink);
  return code;
}

int32_t WriteSubtreeAt(TreeHandle tree, IOHandle& file, void* record, int32_t& pos) {
  Sink sink;
  StartSink(sink, file, tree, pos);
  return WriteSubtreeThrough(tree, sink, record, pos);
}

int32_t WriteTree(TreeHandle tree, IOHandle& file, int32_t& pos) {
  Sink sink;
  StartSink(sink, file, tree, pos);
  // The header goes out with the first records.
  sink.headerEnd = pos + 8 + 4 * tree->levels;
  bool ok = PutInt(sink, Magic_TreeFiles, 1) && PutInt(sink, tree->levels, 2);
  for (int32_t i = 0; ok && i < tree->levels; ++i) ok = PutInt(sink, tree->fileSize[i], 3);
  pos += 8 + 4 * tree->levels;
  if (!ok) return WriteFailed(sink);
  if (!tree->root) {
    if (!Flush(sink, 3)) return WriteFailed(sink);
    return Fail("Tree.Store - Target is NIL", -1);
  }
  return WriteSubtreeThrough(tree, sink, tree->root, pos);
}

// ---------------------------------------------------------------------------
// Reading

// The heap leaves every byte it does not hand out poisoned in guarded
// builds; the rounding tail behind a piece cut here stays so as well.
#if GALVORA_HEAP_GUARDED
void GuardTail(void* piece, int64_t used, int64_t size) {
  if (size > used) ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(piece) + used, static_cast<size_t>(size - used));
}
#else
void GuardTail(void*, int64_t, int64_t) {}
#endif

// Records and child vectors of a loaded tree are cut one after the other
// from a few large blocks of the tree's heap instead of being allocated one
// by one. Each piece is a whole block of the heap's rounding, the size the
// tree releases it with, so a loaded record is deleted, and its child vector
// grown, as one made by Create_Tree. What is left of the last block goes
// back to the heap when the load ends.
struct Arena {
  BufferHandle heap = nullptr;
  uint8_t* at = nullptr;
  int64_t left = 0;
  int64_t next = 16384;  // the size of the next block; doubles up to kLargestBlock
};
constexpr int64_t kLargestBlock = int64_t{1} << 20;

void ReleaseRest(Arena& a) {
  if (a.left > 0) {
    void* rest = a.at;
    Deallocate_Buffer(a.heap, static_cast<int32_t>(a.left), rest);
  }
  a.at = nullptr;
  a.left = 0;
}

// Takes a new block for a piece of size bytes; FALSE when the heap has none.
bool NewBlock(Arena& a, int64_t size) {
  if (size > INT32_MAX) return false;
  ReleaseRest(a);
  int64_t want = size > a.next ? size : a.next;
  void* block = nullptr;
  Allocate_Buffer(a.heap, static_cast<int32_t>(want), block);
  // Short of memory, a block of just this piece may still be had.
  if (!block && want > size) {
    want = size;
    Allocate_Buffer(a.heap, static_cast<int32_t>(want), block);
  }
  if (!block) return false;
  a.at = static_cast<uint8_t*>(block);
  a.left = want;
  if (a.next < kLargestBlock) a.next *= 2;
  return true;
}

// A piece of n bytes (n > 0) that takes size bytes of the heap, n rounded
// as the heap rounds; NIL when the heap has no room for it.
inline void* Cut(Arena& a, int64_t n, int64_t size) {
  if (size > a.left && !NewBlock(a, size)) return nullptr;
  void* piece = a.at;
  a.at += size;
  a.left -= size;
  GuardTail(piece, n, size);
  return piece;
}

void* Carve(Arena& a, int64_t n) {
  return n <= INT32_MAX - 15 ? Cut(a, n, AllocationSize_Buffer(static_cast<int32_t>(n))) : nullptr;
}

struct Loader {
  Source* file;
  TreeHandle tree;  // NIL for header-only reads
  bool swap;
  int32_t levels;   // N of the file
  const int32_t* sizes;
  int64_t pos;      // where the next byte will be read
  int64_t length;   // of the whole file
  Arena arena;
  int64_t blockSize[MaxLevels_Tree];  // of a record's block in the heap
};

int32_t ReadHeader(Loader& ld, int32_t& levels, TreeSizesOut sizes, bool& swap) {
  uint8_t b[4];
  if (!Get(*ld.file, b, 4)) return Fail("Tree.Load - reading magic number failed", FileCode());
  int32_t magic;
  std::memcpy(&magic, b, 4);
  if (magic == Magic_TreeFiles)
    swap = false;
  else if (magic == SwappedInt32_Bytes(Magic_TreeFiles))
    swap = true;
  else
    return Fail("Tree.Load - not a Tree file", -1);
  if (!Get(*ld.file, b, 4)) return Fail("Tree.Load - reading number of levels failed", FileCode());
  const int32_t n = UnpackInt(b, swap);
  levels = n;
  if (n < 1 || n > sizes.high + 1 || n > MaxLevels_Tree) {
    std::snprintf(Error_Tree, sizeof Error_Tree, "Tree.Load - illegal number of levels: %d,%d",
                  static_cast<int>(n), static_cast<int>(sizes.high + 1));
    return -2;
  }
  uint8_t raw[4 * MaxLevels_Tree];
  if (!Get(*ld.file, raw, 4 * n)) return Fail("Tree.Load - reading level sizes failed", FileCode());
  InitProcs_Bytes(raw, swap ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessPoly32_Bytes(0, sizes.v, n);
  for (int32_t i = 0; i < n; ++i) {
    if (sizes.v[i] < 0) {
      std::snprintf(Error_Tree, sizeof Error_Tree, "Tree.Load - illegal record size: %d",
                    static_cast<int>(sizes.v[i]));
      return -1;
    }
  }
  ld.swap = swap;
  ld.levels = n;
  ld.sizes = sizes.v;
  ld.pos += 8 + 4 * n;
  return 0;
}

int32_t ReadFailed(int step) {
  const int32_t code = FileCode();
  char message[81];
  Message_IOFiles(code, message);
  std::snprintf(Error_Tree, sizeof Error_Tree, "Tree.LoadRead failed (%d): %s", step, message);
  return code;
}

// Reads a record block of level `level` into a new record that becomes the
// last child of parent (or the root); k is its number of children, whose
// blocks follow.
inline __attribute__((always_inline)) int32_t ReadBlock(Loader& ld, int32_t level, void* parent, void*& record,
                                                        int32_t& k) {
  TreeHandle tree = ld.tree;
  const int32_t m = tree->memorySize[level];
  const int32_t f = ld.sizes[level];
  // The image and the child count must still be in the file.
  if (static_cast<int64_t>(f) + 4 > ld.length - ld.pos)
    return Fail("Tree.LoadRecord: record beyond the end of the file", -1);

  void* block = Cut(ld.arena, static_cast<int64_t>(sizeof(TreeNodeHeader)) + m, ld.blockSize[level]);
  if (!block) return Fail("Tree.LoadRead - allocation of RAM-record failed", -1);
  // Clear: the header, and what the file image does not fill.
  std::memset(block, 0, sizeof(TreeNodeHeader));
  if (m > f) std::memset(static_cast<uint8_t*>(block) + sizeof(TreeNodeHeader) + f, 0, static_cast<size_t>(m - f));
  auto* h = static_cast<TreeNodeHeader*>(block);
  record = h + 1;
  h->level = level;
  h->size = m;
  h->parent = parent;
  // Linked at once, so a failure further down is released with the tree.
  if (parent) {
    TreeNodeHeader* p = H(parent);
    p->childVector[p->children++] = record;
    h->index = p->children;
  } else {
    h->index = 1;
    tree->root = record;
  }

  bool ok;
  int step;
  if (f <= m) {
    step = 1;
    ok = Get(*ld.file, record, f);
  } else {
    step = 2;
    ok = Get(*ld.file, record, m);
    if (ok) {
      step = 3;
      ok = Skip(*ld.file, f - m);
    }
  }
  if (!ok) return ReadFailed(step);
  ld.pos += f;

  if (tree->fileToRam && !tree->fileToRam(record, level, f, ld.swap))
    return Fail("Tree.LoadRecord: converting file to RAM failed", -1);
  if (tree->recordInit) tree->recordInit(record, level);

  uint8_t b[4];
  if (!Get(*ld.file, b, 4))
    return Fail("Tree.LoadRecord - reading number of children failed", FileCode());
  ld.pos += 4;
  k = UnpackInt(b, ld.swap);
  if (k < 0) return Fail("Tree.LoadRecord: negative number of children", -1);
  return 0;
}

int32_t NoDeeperLevel() { return Fail("Tree.LoadRecord: children on a level the tree does not have", -1); }

// Clears n bytes (n >= 0) at d, those of a short tail in a few fixed moves.
inline void ClearTail(uint8_t* d, int32_t n) {
  static constexpr uint8_t kZero[32] = {};
  if (n >= 16 && n <= 64) {
    std::memcpy(d, kZero, 16);
    std::memcpy(d + n - 16, kZero, 16);
    if (n > 32) {
      std::memcpy(d + 16, kZero, 16);
      std::memcpy(d + n - 32, kZero, 16);
    }
  } else if (n > 0) {
    std::memset(d, 0, static_cast<size_t>(n));
  }
}

// The k leaf blocks of parent when all of them lie in the bytes read ahead
// (the usual case: a file read whole) and each image fits its record.
bool LeavesBuffered(const Loader& ld, int32_t level, int32_t k) {
  const int32_t f = ld.sizes[level];
  return f <= ld.tree->memorySize[level] &&
         static_cast<int64_t>(k) * (static_cast<int64_t>(f) + 4) <= ld.file->len - ld.file->at;
}

// Reads them as ReadBlock would, one after the other and with the same
// results and failures, but straight from the buffer: a pool holds
// thousands of small leaves.
int32_t ReadLeaves(Loader& ld, int32_t level, void* parent, int32_t k) {
  TreeHandle tree = ld.tree;
  Source& s = *ld.file;
  const int32_t m = tree->memorySize[level];
  const int32_t f = ld.sizes[level];
  const int64_t piece = static_cast<int64_t>(sizeof(TreeNodeHeader)) + m;
  const int64_t blockSize = ld.blockSize[level];
  const TreeFileToRamProc toRam = tree->fileToRam;
  const TreeRecordInitProc init = tree->recordInit;
  const bool swap = ld.swap;
  TreeNodeHeader* p = H(parent);
  // The read position is kept here and given back on every way out.
  const uint8_t* in = s.buf.get() + s.at;
  const int32_t startAt = s.at;
  const int64_t startPos = ld.pos;
  auto done = [&](int32_t code) {
    const int32_t taken = static_cast<int32_t>(in - (s.buf.get() + startAt));
    s.at = startAt + taken;
    ld.pos = startPos + taken;
    return code;
  };
  for (int32_t i = 0; i < k; ++i) {
    void* block = Cut(ld.arena, piece, blockSize);
    if (!block) return done(Fail("Tree.LoadRead - allocation of RAM-record failed", -1));
    auto* h = static_cast<TreeNodeHeader*>(block);
    std::memset(h, 0, sizeof(TreeNodeHeader));
    h->level = level;
    h->size = m;
    h->parent = parent;
    void* record = h + 1;
    p->childVector[p->children++] = record;
    h->index = p->children;
    CopyIn(record, in, f);
    ClearTail(static_cast<uint8_t*>(record) + f, m - f);
    in += f;
    if (toRam && !toRam(record, level, f, swap))
      return done(Fail("Tree.LoadRecord: converting file to RAM failed", -1));
    if (init) init(record, level);
    const int32_t count = UnpackInt(in, swap);
    in += 4;
    if (count < 0) return done(Fail("Tree.LoadRecord: negative number of children", -1));
    if (count > 0) return done(NoDeeperLevel());
  }
  return done(0);
}

// Reads the record block of level `level` and, after it, those of its
// subtree.
int32_t ReadRecord(Loader& ld, int32_t level, void* parent) {
  TreeHandle tree = ld.tree;
  void* record = nullptr;
  int32_t k = 0;
  int32_t code = ReadBlock(ld, level, parent, record, k);
  if (code != 0 || k == 0) return code;
  const int32_t childLevel = level + 1;
  if (childLevel >= ld.levels || childLevel >= tree->levels) return NoDeeperLevel();
  // Every child takes at least its image and its count.
  if (static_cast<int64_t>(k) * (static_cast<int64_t>(ld.sizes[childLevel]) + 4) > ld.length - ld.pos)
    return Fail("Tree.LoadRecord: more children than the file holds", -1);
  // The child vector must be a size the heap can give.
  const int64_t vectorBytes = static_cast<int64_t>(k) * static_cast<int64_t>(sizeof(void*));
  void* v = vectorBytes > INT32_MAX ? nullptr : Carve(ld.arena, vectorBytes);
  if (!v) return Fail("Tree.LoadRecord - allocating child entries failed", -1);
  TreeNodeHeader* h = H(record);
  h->childVector = static_cast<void**>(v);
  h->capacity = k;
  // Children on the last level can have none of their own: they are read
  // here, without a call for each.
  if (childLevel + 1 >= ld.levels || childLevel + 1 >= tree->levels) {
    if (LeavesBuffered(ld, childLevel, k)) return ReadLeaves(ld, childLevel, record, k);
    for (int32_t i = 0; i < k; ++i) {
      void* child = nullptr;
      int32_t grandchildren = 0;
      code = ReadBlock(ld, childLevel, record, child, grandchildren);
      if (code != 0) return code;
      if (grandchildren > 0) return NoDeeperLevel();
    }
    return 0;
  }
  for (int32_t i = 0; i < k; ++i) {
    code = ReadRecord(ld, childLevel, record);
    if (code != 0) return code;
  }
  return 0;
}

int32_t LoadTree(Loader& ld, int32_t& levels, TreeSizesOut sizes, void*& root) {
  bool swap = false;
  int32_t code = ReadHeader(ld, levels, sizes, swap);
  if (code == 0) {
    ld.tree->root = nullptr;
    ld.arena.heap = ld.tree->heap;
    for (int32_t i = 0; i < ld.tree->levels; ++i) {
      const int64_t n = static_cast<int64_t>(sizeof(TreeNodeHeader)) + ld.tree->memorySize[i];
      ld.blockSize[i] = n <= INT32_MAX - 15 ? AllocationSize_Buffer(static_cast<int32_t>(n)) : INT64_MAX;
    }
    code = ReadRecord(ld, 0, nullptr);
    ReleaseRest(ld.arena);
  }
  if (code != 0) {
    void* partial = ld.tree->root;
    Delete_Tree(ld.tree, partial);
    ld.tree->root = nullptr;
    return code;
  }
  root = ld.tree->root;
  return 0;
}

bool FileLength(IOHandle& file, int64_t& length) {
  int32_t n = 0;
  if (!GetLength_IOBytes(file, n)) return false;
  length = n;
  return true;
}

// ---------------------------------------------------------------------------
// Growing a stored tree

// The subtree goes to the end of the stored tree first; only then is the
// parent's child count raised, so the file never counts a child whose
// bytes are not all there. A failure leaves the tree as stored before: the
// records of the failed subtree count as not written and the last stored
// records are those of before.
int32_t AppendSubtree(TreeHandle tree, void* record) {
  TreeNodeHeader* h = H(record);
  TreeNodeHeader* p = H(h->parent);
  const int32_t countPos = p->filePosition + tree->fileSize[h->level - 1];
  IOHandle& file = tree->file;
  void* before[MaxLevels_Tree];
  std::memcpy(before, tree->lastStored, sizeof before);
  auto failed = [&](int32_t code) {
    ForgetPositions(record);
    std::memcpy(tree->lastStored, before, sizeof before);
    return code;
  };
  if (!SetPosition_IOBytes(file, 0, tree->storedLength))
    return failed(Fail("Tree.Append - set file position failed (5)", FileCode()));
  int32_t pos = tree->storedLength;
  int32_t code = WriteSubtreeAt(tree, file, record, pos);
  if (code != 0) return failed(code);
  if (!SetPosition_IOBytes(file, 0, countPos))
    return failed(Fail("Tree.Append - set file position failed (1)", FileCode()));
  int32_t count = 0;
  if (!ReadAll(file, &count, 4)) return failed(Fail("Tree.Append - read error (2)", FileCode()));
  // Host order: appends only follow a store of this program in this run.
  ++count;
  if (!SetPosition_IOBytes(file, 0, countPos))
    return failed(Fail("Tree.Append - set file position failed (3)", FileCode()));
  if (!WriteAll(file, &count, 4)) return failed(Fail("Tree.Append - write error (4)", FileCode()));
  tree->storedLength = pos;
  return 0;
}

// ---------------------------------------------------------------------------
// Listing

struct Lister {
  IOHandle file;
  bool swap;
  int32_t levels;
  int32_t sizes[MaxLevels_Tree];
  int64_t offset;
  int64_t length;
};

void Write(const char* text) { WriteString_Hooks(text); }
void WriteNumber(int64_t n) {
  char t[24];
  std::snprintf(t, sizeof t, "%lld", static_cast<long long>(n));
  WriteString_Hooks(t);
}
bool ListError(const char* text) {
  WriteLine_Hooks(text);
  return false;
}

bool ReadListInt(Lister& ls, int32_t& value) {
  uint8_t b[4];
  if (!ReadAll(ls.file, b, 4)) return false;
  value = UnpackInt(b, ls.swap);
  return true;
}

bool ListRecord(Lister& ls, int32_t level) {
  for (int32_t i = 0; i < level; ++i) Write("  ");
  Write("level: ");
  WriteNumber(level);
  Write(";  file offset: ");
  WriteNumber(ls.offset);
  ls.offset += ls.sizes[level];
  if (ls.offset > INT32_MAX || !SetPosition_IOBytes(ls.file, 0, static_cast<int32_t>(ls.offset)))
    return ListError("Error 8 setting file pointer.");
  int32_t count = 0;
  if (!ReadListInt(ls, count)) return ListError("Error 9 reading.");
  ls.offset += 4;
  Write(";  children: ");
  WriteNumber(count);
  WriteLn_Hooks();
  if (level + 1 < ls.levels && count > 0) {
    // A count the rest of the file cannot hold would only repeat errors.
    if (static_cast<int64_t>(count) * (static_cast<int64_t>(ls.sizes[level + 1]) + 4) > ls.length - ls.offset)
      return ListError("Error 11: number of children too large!");
    for (int32_t i = 0; i < count; ++i)
      if (!ListRecord(ls, level + 1)) return false;
  }
  return true;
}

}  // namespace

void InitModule_TreeFiles() {
  if (initialized) return;
  initialized = true;
  InitModule_Tree();
  InitModule_IOFiles();
  InitModule_SafeSave();
  InitModule_Hooks();
}

int32_t Load_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, int32_t& levels,
                       TreeSizesOut sizes, void*& root) {
  if (!tree) return Fail("Tree.Load: NIL handle", -1);
  root = nullptr;
  Error_Tree[0] = 0;
  Close_TreeFiles(tree);
  IOHandle file;
  if (!Open_IOBytes(name, key, kLoadMode, file)) return Fail("Tree.Load - opening file failed", FileCode());
  Source src;
  Loader ld{&src, tree, false, 0, nullptr, 0, 0, {}, {}};
  int32_t code;
  if (!FileLength(file, ld.length)) {
    code = Fail("Tree.Load - reading file length failed", FileCode());
  } else {
    StartSource(src, file, ld.length);
    code = LoadTree(ld, levels, sizes, root);
  }
  Close_IOBytes(file);
  return code;
}

int32_t LoadFromBundle_TreeFiles(IOHandle& file, int32_t offset, TreeHandle tree,
                                 int32_t& levels, TreeSizesOut sizes, void*& root) {
  if (offset <= 0) return 0;
  if (!tree) return Fail("Tree.Load: NIL handle", -1);
  root = nullptr;
  Error_Tree[0] = 0;
  Source src;
  StartSource(src, file, kChunk);
  Loader ld{&src, tree, false, 0, nullptr, offset, 0, {}, {}};
  if (!SetPosition_IOBytes(file, 0, offset)) return Fail("Tree.Load - setting offset failed", FileCode());
  if (!FileLength(file, ld.length)) return Fail("Tree.Load - reading file length failed", FileCode());
  const int32_t code = LoadTree(ld, levels, sizes, root);
  Unread(src);
  return code;
}

int32_t LoadInfo_TreeFiles(StrIn name, CipherKey key, int32_t& levels, TreeSizesOut sizes,
                           bool& swap, void* block, int32_t& blockSize) {
  Error_Tree[0] = 0;
  const int32_t wanted = blockSize;
  blockSize = 0;
  IOHandle file;
  if (!Open_IOBytes(name, key, kLoadMode, file)) return Fail("Tree.Load - opening file failed", FileCode());
  Source src;
  StartSource(src, file, kChunk);
  Loader ld{&src, nullptr, false, 0, nullptr, 0, 0, {}, {}};
  int32_t code = ReadHeader(ld, levels, sizes, swap);
  Unread(src);
  if (code == 0 && block && wanted > 0) {
    int32_t count = wanted;
    // Fewer bytes than asked for are what there is.
    if (!Read_IOBytes(file, count, block) && count <= 0)
      code = Fail("Tree.LoadInfo: reading block failed", FileCode());
    else
      blockSize = count;
  }
  Close_IOBytes(file);
  return code;
}

// The new file is written beside the old one and takes its place only when
// complete (core/SafeSave.h): a failed or interrupted store leaves the old
// file as it was.
int32_t Store_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, bool close) {
  if (!tree) return Fail("Tree.Store: NIL handle", -1);
  Error_Tree[0] = 0;
  // The records get their positions as they are written (those not stored
  // lose theirs), so the tree is not walked beforehand; a store that fails
  // forgets them all.
  ForgetStore(tree);
  Close_TreeFiles(tree);
  SafeSave save;
  if (!Begin_SafeSave(name, key, kStoreMode, tree->file, save)) {
    StartWholeStore(tree);
    return Fail("Tree.Store - opening file failed", FileCode());
  }
  int32_t pos = 0;
  int32_t code = WriteTree(tree, tree->file, pos);
  if (code == 0 && !Commit_SafeSave(tree->file, save, !close))
    code = Fail("Tree.Store - saving file failed", FileCode());
  if (code != 0) {
    Abort_SafeSave(tree->file, save);
    StartWholeStore(tree);  // nothing of this store reached the file
    return code;
  }
  tree->storedLength = pos;
  return 0;
}

int32_t StoreToBundle_TreeFiles(IOHandle& file, int32_t offset, TreeHandle tree,
                                int32_t& length) {
  length = 0;
  if (!tree) return Fail("Tree.Store: NIL handle", -1);
  Error_Tree[0] = 0;
  StartWholeStore(tree);
  if (!SetPosition_IOBytes(file, 0, offset)) {
    Reset_TreeFiles(tree);
    return Fail("Tree.Store - set file position failed (1)", FileCode());
  }
  int32_t pos = offset;
  int32_t code = WriteTree(tree, file, pos);
  if (code != 0) {
    Reset_TreeFiles(tree);
    return code;
  }
  length = pos - offset;
  tree->storedLength = length;
  return 0;
}

bool CheckAppend_TreeFiles(TreeHandle tree, void* record, bool& canAppend) {
  canAppend = false;
  if (!tree) {
    SetError("Tree.Append: NIL handle");
    return false;
  }
  if (!record) {
    SetError("Tree.Append: NIL target");
    return false;
  }
  TreeNodeHeader* h = H(record);
  if (tree->storedLength > 0 && h->filePosition > 0) {
    SetError("Tree.Append: target already stored");
    return false;
  }
  if (!h->parent) {
    SetError("Tree.Append: parent = nil");
    return false;
  }
  canAppend = tree->storedLength > 0 && h->level > 0 && H(h->parent)->filePosition > 0 &&
              tree->file.isOpen;
  return true;
}

int32_t Append_TreeFiles(TreeHandle tree, void* record) {
  bool canAppend = false;
  if (!CheckAppend_TreeFiles(tree, record, canAppend)) return -1;
  if (!canAppend) return Fail("Tree.Append: not allowed", -1);
  TreeNodeHeader* h = H(record);
  if (tree->lastStored[h->level - 1] != h->parent) return Fail("Tree.Append: illegal parent", -1);
  int32_t code = 0;
  for (void* r = record; r;) {
    code = AppendSubtree(tree, r);
    if (code != 0) break;
    TreeNodeHeader* rh = H(r);
    r = Get_Tree(rh->parent, rh->index + 1);
  }
  return code;
}

int32_t Overwrite_TreeFiles(TreeHandle tree, void* record) {
  if (!tree) return Fail("Tree.Overwrite: NIL handle", -1);
  if (!record) return Fail("Tree.Overwrite: NIL target", -1);
  Error_Tree[0] = 0;
  if (!tree->file.isOpen) return Fail("Tree.Overwrite - file not open", -1);
  if (tree->storedLength <= 0 || H(record)->filePosition <= 0)
    return Fail("Tree.Overwrite: target never stored", -1);
  for (void* r = record; r; r = H(r)->parent) {
    TreeNodeHeader* h = H(r);
    for (int32_t i = h->index + 1; h->parent && i <= Entries_Tree(h->parent); ++i)
      if (!H(Get_Tree(h->parent, i))->noStore) return Fail("Tree.Overwrite: not last node", -1);
  }
  int32_t pos = H(record)->filePosition;
  if (!SetPosition_IOBytes(tree->file, 0, pos))
    return Fail("Tree.Overwrite - set file position failed", FileCode());
  // The records below get their positions anew as their bytes reach the
  // file; the record itself keeps its place whatever happens.
  TreeNodeHeader* rh = H(record);
  for (int32_t i = 0; i < rh->children; ++i) ForgetPositions(rh->childVector[i]);
  int32_t code = WriteSubtreeAt(tree, tree->file, record, pos);
  if (code == 0) tree->storedLength = pos;
  return code;
}

int32_t Replace_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, void* record) {
  if (!tree) return Fail("Tree.Replace: NIL handle", -1);
  if (!record) return Fail("Tree.Replace: NIL target", -1);
  Error_Tree[0] = 0;
  if (tree->storedLength <= 0) return 0;
  TreeNodeHeader* h = H(record);
  if (h->filePosition <= 0) return Fail("Tree.Replace: target never stored", -1);
  if (!tree->file.isOpen && !Open_IOBytes(name, key, kReplaceMode, tree->file))
    return Fail("Tree.Replace - opening file failed", FileCode());
  if (!SetPosition_IOBytes(tree->file, 0, h->filePosition))
    return Fail("Tree.Replace - set file position failed", FileCode());
  void* image = record;
  if ((tree->ramToFile && !tree->ramToFile(record, h->level, image)) || !image)
    return Fail("Tree.Replace - RamToFile failed", -1);
  if (!WriteAll(tree->file, image, tree->fileSize[h->level]))
    return Fail("Tree.Replace - write error", FileCode());
  return 0;
}

void* GetLastStored_TreeFiles(TreeHandle tree, int32_t level) {
  if (!tree || Entries_Tree(tree->root) == 0 || tree->storedLength <= 0 || level < 0 ||
      level >= tree->levels)
    return nullptr;
  return tree->lastStored[level];
}

bool IsStored_TreeFiles(void* record) { return record && H(record)->filePosition > 0; }

void Close_TreeFiles(TreeHandle tree) {
  if (tree && tree->file.isOpen) Close_IOBytes(tree->file);
}

void Reset_TreeFiles(TreeHandle tree) {
  if (!tree) return;
  tree->storedLength = 0;
  for (auto& r : tree->lastStored) r = nullptr;
  Close_TreeFiles(tree);
}

void List_TreeFiles(StrIn name) {
  Lister ls{};
  if (!Open_IOBytes(name, nullptr, IORead, ls.file)) {
    ListError("Error 1: file not opened.");
    return;
  }
  int32_t length = 0;
  GetLength_IOBytes(ls.file, length);
  ls.length = length;
  [&] {
    uint8_t b[4];
    if (!ReadAll(ls.file, b, 4)) return ListError("Error 2 reading.");
    int32_t magic;
    std::memcpy(&magic, b, 4);
    if (magic == Magic_TreeFiles)
      ls.swap = false;
    else if (magic == SwappedInt32_Bytes(Magic_TreeFiles))
      ls.swap = true;
    else
      return ListError("Error 3: File does not start with \"Tree\" !");
    if (!ReadListInt(ls, ls.levels)) return ListError("Error 4 reading.");
    Write("  -> levels: ");
    WriteNumber(ls.levels);
    if (ls.levels < 1 || ls.levels > MaxLevels_Tree)
      return ListError("Error 5: number of level either <= 0 or too large!");
    Write(";  sizes: ");
    for (int32_t i = 0; i < ls.levels; ++i) {
      if (!ReadListInt(ls, ls.sizes[i])) return ListError("Error 6 reading.");
      if (i > 0) Write(", ");
      WriteNumber(ls.sizes[i]);
    }
    Write(";  swap: ");
    Write(ls.swap ? " TRUE" : "FALSE");  // the Boolean form: five characters
    for (int32_t i = 0; i < ls.levels; ++i)
      if (ls.sizes[i] < 0) return ListError("Error 10: negative record size!");
    int32_t version = 0;
    if (!ReadListInt(ls, version)) return ListError("Error 7 reading.");
    Write("; version: ");
    WriteNumber(version);
    WriteLn_Hooks();
    ls.offset = 8 + 4 * ls.levels;
    if (!ListRecord(ls, 0)) return false;
    Write("total file length: ");
    WriteNumber(ls.offset);
    WriteLn_Hooks();
    return true;
  }();
  Close_IOBytes(ls.file);
}
