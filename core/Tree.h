// Generic trees of fixed-size records: up to 8 levels, each with its own
// record size in memory and on file, and three client procedures that
// convert records between their file and memory forms and initialise new
// ones. All records of a tree live in one named heap buffer (kind 2); a
// hidden header in front of every record holds the links, the level, the
// file position and the no-store flag. Clients only ever hold pointers to
// their own records (void*), never to the header.
//
// Trees whose records are marked or folded begin every record with the mark
// word: bit 0 marked, bit 1 children hidden in the browser.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/Strings.h"

constexpr int32_t MaxLevels_Tree = 8;

// Converts a record that holds its file image into its memory form.
using TreeFileToRamProc = bool (*)(void* record, int32_t level, int32_t fileRecordSize,
                                   bool swap);
// Sets image (which comes in as the record's address) to the record's file
// image of the level's file record size.
using TreeRamToFileProc = bool (*)(void* record, int32_t level, void*& image);
// Called for every record created, inserted or loaded.
using TreeRecordInitProc = void (*)(void* record, int32_t level);

// The descriptor of a defined tree; it lies in the tree's own heap buffer.
struct TreeDescriptor {
  int32_t levels;
  int32_t memorySize[MaxLevels_Tree];  // max(memory size, file size)
  int32_t fileSize[MaxLevels_Tree];
  void* lastStored[MaxLevels_Tree];    // kept by TreeFiles
  TreeFileToRamProc fileToRam;
  TreeRamToFileProc ramToFile;
  TreeRecordInitProc recordInit;
  void* root;
  BufferHandle heap;
  int32_t storedLength;                // 0: not stored
  IOHandle file;                       // the tree's own file (file.isOpen)
};
using TreeHandle = TreeDescriptor*;

// The hidden header in front of every record (same block).
struct alignas(16) TreeNodeHeader {
  void* parent;         // NIL for the root
  void** childVector;   // capacity slots, NIL when the capacity is 0
  int32_t index;        // 1-based among the parent's children; 1 for the root
  int32_t children;
  int32_t capacity;
  int32_t filePosition; // absolute byte position in its file; 0: not stored
  int32_t level;
  int32_t size;         // the record's memory size (the block is header + size)
  bool noStore;
};
static_assert(sizeof(TreeNodeHeader) == 48, "record blocks stay 16-aligned");

// An array of signed 32-bit integers with its high bound.
struct TreeSizesIn {
  const int32_t* v;
  int32_t high;
  template <std::size_t N>
  TreeSizesIn(const int32_t (&a)[N]) : v(a), high(static_cast<int32_t>(N) - 1) {}
  template <std::size_t N>
  TreeSizesIn(int32_t (&a)[N]) : v(a), high(static_cast<int32_t>(N) - 1) {}
  TreeSizesIn(const int32_t* p, int32_t h) : v(p), high(h) {}
};
struct TreeSizesOut {
  int32_t* v;
  int32_t high;
  template <std::size_t N>
  TreeSizesOut(int32_t (&a)[N]) : v(a), high(static_cast<int32_t>(N) - 1) {}
  TreeSizesOut(int32_t* p, int32_t h) : v(p), high(h) {}
};

// The text of the last failure of Define_Tree and of the tree file
// operations.
extern char Error_Tree[128];

void InitModule_Tree();

TreeHandle Define_Tree(StrIn name, int32_t levels, TreeSizesIn memorySizes,
                       TreeSizesIn fileSizes, TreeFileToRamProc fileToRam,
                       TreeRamToFileProc ramToFile, TreeRecordInitProc recordInit);
void Shutdown_Tree(TreeHandle& tree);
bool ReplaceDelete_Tree(TreeHandle& newTree, void*& newRoot, TreeHandle& oldTree,
                        void*& oldRoot);

void* Create_Tree(TreeHandle tree, void* parent);
void* Insert_Tree(TreeHandle tree, void* parent, int32_t position);
void Delete_Tree(TreeHandle tree, void*& record);
bool Copy_Tree(TreeHandle tree, void* source, void* targetParent, int32_t position);

void* GetRoot_Tree(TreeHandle tree);
void* Get_Tree(void* record, int32_t n);
int32_t Entries_Tree(void* record);
int32_t GetEntry_Tree(void* record);
void* GetParent_Tree(void* record);
void* GetAncestor_Tree(void* record, int32_t n);
int32_t GetLevel_Tree(void* record);

bool GetMark_Tree(void* record);
void SetMark_Tree(void* record, bool mark);
bool GetShowChildren_Tree(void* record);
void SetShowChildren_Tree(void* record, bool show);
bool GetStore_Tree(void* record);
void SetStore_Tree(void* record, bool store);

void* GetNextNode_Tree(void* record, int32_t& level);
void* GetLastNode_Tree(void* record, int32_t& level);
bool FirstOnLevel_Tree(void*& record, int32_t level);
bool LastOnLevel_Tree(void*& record, int32_t level);
void* NextSister_Tree(void* record);
void* LastSister_Tree(void* record);
void* SearchFirst_Tree(void* record, int32_t level);
void* SearchLast_Tree(void* record, int32_t level);

using TreeWalkProc = bool (*)(void* record, void* data, int32_t depth);
bool DoInTargetAndChildren_Tree(void* record, void* data, int32_t depth, int32_t maxDepth,
                                bool all, bool recurse, TreeWalkProc proc);

// The hidden header of a record (for the tree file module and tests).
inline TreeNodeHeader* Header_Tree(void* record) {
  return record ? static_cast<TreeNodeHeader*>(record) - 1 : nullptr;
}
