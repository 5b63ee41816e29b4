// The records of the method store: the texts of the protocol events that
// recorded the series of one data file. A series refers to its text by a
// 1-based method index (0: no method).
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"

// One slot of the entry vector: a text block in the store's heap and the
// size the heap gave it (a multiple of 16, or a larger reused block).
struct MethodSlot {
  void* block;
  int32_t size;
};

struct MethodStore {
  BufferHandle heap;   // record heap holding this header, the vector and the blocks
  IOHandle file;       // the open method file, when one is open
  int32_t entries;     // entries in use
  int32_t capacity;    // slots of the vector: 1024, grown by 1024
  int32_t written;     // entries (from the first) already on the method file
  MethodSlot* vector;
};

constexpr int32_t kVectorStep_MethodBase = 1024;
constexpr int32_t kBlockUnit_MethodBase = 16;

void InitModule_MethodBase();
