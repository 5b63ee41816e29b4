// Tree files: storing trees, loading them, and growing a stored tree file
// in place while an experiment runs.
//
// Format (all integers signed 32-bit in the writer's byte order):
//   0        magic 0x54726565 ("Tree" from a big-endian writer, "eerT" from
//            a little-endian one)
//   4        N, the number of levels (1 to 8)
//   8        N file record sizes, level 0 first
//   8 + 4N   the root's record block
// A record block is the record's file image (its level's file record size),
// a count of its stored children, then the children's record blocks. A tree
// inside a larger file starts at its offset there.
//
// Result codes: 0 success; -1 a failure found here (NIL arguments, wrong
// state, a failing converter, missing memory, a file that contradicts
// itself); -2 an illegal number of levels; any other value is the code of
// the failing file operation. Every failure leaves its text in Error_Tree.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "core/Tree.h"

constexpr int32_t Magic_TreeFiles = 0x54726565;

void InitModule_TreeFiles();

// Loads the tree file name into the empty tree. sizes receives the file
// record sizes and limits the number of levels accepted.
int32_t Load_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, int32_t& levels,
                       TreeSizesOut sizes, void*& root);
// The same for a tree at offset in an open larger file (offset <= 0: no
// such tree, result 0, nothing changed).
int32_t LoadFromBundle_TreeFiles(IOHandle& file, int32_t offset, TreeHandle tree,
                                 int32_t& levels, TreeSizesOut sizes, void*& root);
// Reads the header of a tree file and up to blockSize bytes after it.
int32_t LoadInfo_TreeFiles(StrIn name, CipherKey key, int32_t& levels, TreeSizesOut sizes,
                           bool& swap, void* block, int32_t& blockSize);

// Writes the whole tree to a new file that stays open as the tree's own
// file unless close is TRUE.
int32_t Store_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, bool close);
// Writes the whole tree into an open larger file at offset.
int32_t StoreToBundle_TreeFiles(IOHandle& file, int32_t offset, TreeHandle tree,
                                int32_t& length);

bool CheckAppend_TreeFiles(TreeHandle tree, void* record, bool& canAppend);
int32_t Append_TreeFiles(TreeHandle tree, void* record);
int32_t Overwrite_TreeFiles(TreeHandle tree, void* record);
int32_t Replace_TreeFiles(StrIn name, CipherKey key, TreeHandle tree, void* record);
void* GetLastStored_TreeFiles(TreeHandle tree, int32_t level);
bool IsStored_TreeFiles(void* record);

void Close_TreeFiles(TreeHandle tree);
void Reset_TreeFiles(TreeHandle tree);
// Lists the records of the tree file name in the Notebook.
void List_TreeFiles(StrIn name);
