// The buffer heap: the program's own memory manager for everything larger
// than a few variables. A few large blocks are taken from the system and
// handed out as named buffers that live in a directory tree, like files in
// a file system. Inside a buffer, clients allocate and release blocks.
//
// Three rules every client relies on:
// - Memory never moves. A block keeps its address until it is released; a
//   buffer's entry (its handle) keeps its address until the buffer is
//   deleted or renamed. To change the size of a buffer's memory, create the
//   buffer anew under its name (which drops all its memory) and allocate
//   again.
// - Blocks carry no header: whoever releases a block gives its size again.
// - Memory released inside a buffer stays with that buffer and is reused
//   there; it goes back to the heap only when the buffer is deleted or
//   created anew.
//
// Built with GALVORA_HEAP_GUARDED=1 (and AddressSanitizer), every byte that
// is not handed out to a client is poisoned: free parts of the heap, free
// blocks of a buffer, the rounding tail behind each block and released
// blocks. An overrun or a use after release then stops at once.
#pragma once
#include <cstdint>

#include "core/Strings.h"

using BufferOrganization = uint8_t;
enum : BufferOrganization {
  OneBlock_Buffer = 0,   // a single block (FIFOs, file images, caches)
  Directory_Buffer = 1,  // holds the entries of other buffers
  RecordHeap_Buffer = 2, // any number of blocks (trees, dialog records)
  TextLines_Buffer = 3,  // text lines (BufferText)
};

// One contiguous piece of heap memory owned by a buffer; a block of the
// buffer's parent directory. The list is in ascending address order.
struct BufferSegment {
  BufferSegment* next;
  char* start;
  int32_t size;
};

struct BufferEntry;
using BufferHandle = BufferEntry*;

// A named buffer. The handle is the address of this entry, which is a block
// of the parent directory.
struct BufferEntry {
  char name[32];         // last path component; no NUL when all 32 are used
  uint8_t tag[128];      // caller data, cleared when (re)created
  BufferHandle parent;   // the directory holding the entry (root: itself)
  void* header;          // directory: its entry vector record; kind 0: the block
  int32_t headerSize;
  BufferOrganization organization;
  BufferSegment* segments;
  void* freeList;        // the free blocks: a search tree in address order (Buffer.cpp)
};

// The header of a directory: its entries sorted by name.
struct BufferEntryVector {
  BufferHandle* entries;
  int32_t capacity;
  int32_t count;
};

// Heap settings in units of 1024 bytes (set by the application before the
// first allocation).
extern int32_t DefBufferHeap_Buffer;     // size of the first block requested
extern int32_t DefBufferHeapMin_Buffer;  // below this the user is warned
extern int32_t DefAllocHeapMin_Buffer;   // smallest first block accepted

// Where the heap's memory comes from. Tests install allocators that refuse
// requests; the defaults are malloc and free. Blocks must be 16-aligned.
using SystemAllocProc = void* (*)(int64_t size);
using SystemReleaseProc = void (*)(void* block, int64_t size);
extern SystemAllocProc SystemAllocate_Buffer;
extern SystemReleaseProc SystemRelease_Buffer;

void InitModule_Buffer();
// Releases every block obtained from the system and leaves the module as
// after InitModule_Buffer: empty root, root as default directory.
void Shutdown_Buffer();

BufferHandle Create_Buffer(StrIn path, BufferOrganization kind);
BufferHandle Enter_Buffer(StrIn path, BufferOrganization kind);
BufferHandle Lookup_Buffer(StrIn path);
void Delete_Buffer(BufferHandle& buffer);
BufferHandle Rename_Buffer(BufferHandle buffer, StrIn newPath);
void GetSpec_Buffer(BufferHandle buffer, StrOut fullName);
void GetName_Buffer(BufferHandle buffer, StrOut name);
void SetDefaultDirectory_Buffer(BufferHandle directory);
BufferHandle GetDefaultDirectory_Buffer();

using BufferScanProc = void (*)(BufferHandle entry);
void ScanEntries_Buffer(BufferHandle directory, BufferScanProc proc);

void Allocate_Buffer(BufferHandle buffer, int32_t size, void*& block);
void Deallocate_Buffer(BufferHandle buffer, int32_t size, void*& block);
void AllocateBlock_Buffer(BufferHandle buffer, int32_t size, void*& block);

BufferOrganization GetOrganization_Buffer(BufferHandle buffer);
void GetHeader_Buffer(BufferHandle buffer, BufferOrganization& kind,
                      void*& header, int32_t& headerSize);
void SetHeader_Buffer(BufferHandle buffer, void* header, int32_t headerSize);
void GetSize_Buffer(BufferHandle buffer, int32_t& segmentBytes,
                    int32_t& segmentCount, int32_t& freeBytes,
                    int32_t& freeCount);
void GetMemoryInfo_Buffer(int64_t& total, int64_t& used, int64_t& free);

// Copy min(high + 1, 128) bytes into or out of the tag field.
void SetTagField_Buffer(BufferHandle buffer, const void* data, int32_t high);
void GetTagField_Buffer(BufferHandle buffer, void* data, int32_t high);

int32_t AllocationSize_Buffer(int32_t size);
int32_t AlignedSize_Buffer(int32_t size);
