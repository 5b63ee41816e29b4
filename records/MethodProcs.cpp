/*
 * Keeps the method texts of a data file in a store whose header, slot vector and text blocks all
 * live in one record heap, and moves them between that store and the ".mth" file or a bundle's
 * method item. AddMethod appends entries and reuses a block left in the next slot when it is large
 * enough; Delete parks a removed block behind the last entry for that reuse. The written count
 * holds how many leading entries are already on the open method file. AppendToFile writes only the
 * entries behind it, and a failed write sets it to 0 so the next append rewrites the whole file
 * through StoreToFile. Loading goes through ReadEntries, which feeds each block back into
 * AddMethod, so LoadFromFile can roll the entry count back on failure.
 */
#include "records/MethodProcs.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/IOBytes.h"
#include "core/IOFiles.h"

namespace {

// File-system error code that LoadFromFile takes as "no method file", which is not an error.
constexpr int32_t kFileNotFound = -43;

// Default for MethodeTagToEvent until a parser is installed; it answers FALSE for every series.
bool NoParser(const SeriesRecord*, ProtocolEvent*) { return false; }

void Say(StrOut message, const char* text) { Assign_Strings(message, StrIn::C(text)); }

// The file system's text of the last error with prefix in front.
void FileMessage(StrOut message, const char* prefix) {
  char text[256];
  Message_IOFiles(GetError_IOFiles(), text);
  Assign_Strings(message, StrIn::C(prefix));
  Concat_Strings(message, text);
}

// Write_IOBytes gets the wanted count in n and leaves the count actually moved there, so a short
// write counts as a failure just like a reported error.
bool WriteAll(IOHandle& file, int32_t count, const void* data) {
  int32_t n = count;
  return Write_IOBytes(file, n, data) && n == count;
}

// The same check for reading: a read that stops short, as at the end of the file, is a failure.
bool ReadAll(IOHandle& file, int32_t count, void* data) {
  int32_t n = count;
  return Read_IOBytes(file, n, data) && n == count;
}

// Writes entries first..last at the file's present position; bytes grows
// by what was written.
bool WriteEntries(MethodStore* store, IOHandle& file, int32_t first, int32_t last, int32_t& bytes,
                  StrOut message) {
  // Entries are 1-based, so entry i lies in slot i-1.
  for (int32_t i = first; i <= last; ++i) {
    const MethodSlot& slot = store->vector[i - 1];
    int32_t size = slot.size;
    // Each entry goes out as its 4-byte block size followed by the whole block, filler included,
    // so a 37-byte text held in a 48-byte block adds 4 + 48 = 52 bytes.
    if (!WriteAll(file, 4, &size) || !WriteAll(file, size, slot.block)) {
      FileMessage(message, "Saving methods: ");
      // After a failed write the file's contents are unknown; written = 0 makes the next append
      // rewrite it from its start.
      store->written = 0;
      return false;
    }
    bytes += 4 + size;
  }
  // Callers pass last = entries, so after success every entry counts as being on the file.
  store->written = store->entries;
  return true;
}

// Writes every entry from position 0 of the store's open file and cuts the
// file behind them, so no entry of an older, longer file stays behind.
bool RewriteOpenFile(MethodStore* store, StrOut message) {
  // Counting starts at 0 because writing starts at position 0, so bytes ends as the new file
  // length.
  int32_t bytes = 0;
  if (!SetPosition_IOBytes(store->file, 0, 0)) {
    FileMessage(message, "Saving methods: ");
    store->written = 0;
    return false;
  }
  if (!WriteEntries(store, store->file, 1, store->entries, bytes, message)) return false;
  // Cutting after the writes removes the tail a longer earlier file would leave, e.g. 10 old
  // entries when 8 remain after deletions.
  if (!SetLength_IOBytes(store->file, bytes)) {
    FileMessage(message, "Saving methods: ");
    store->written = 0;
    return false;
  }
  return true;
}

// Reads entries from the open file at its present position, length bytes.
bool ReadEntries(MethodStore* store, IOHandle& file, int32_t length, StrOut message) {
  // One buffer serves every entry and grows to the largest block read.
  std::vector<uint8_t> block;
  int32_t remaining = length;
  while (remaining > 0) {
    int32_t size = 0;
    // The length test comes first, so an item whose last size field is cut short is reported as
    // such and never read past its end.
    if (remaining < 4 || !ReadAll(file, 4, &size)) {
      if (remaining < 4)
        Say(message, "Loading methods: entry size cut short");
      else
        FileMessage(message, "Loading methods: ");
      return false;
    }
    remaining -= 4;
    // A size that does not fit what is left of the file or item is refused
    // before anything is allocated for it.
    if (size <= 0 || size > remaining) {
      Say(message, "Loading methods: entry size out of range");
      return false;
    }
    // Example: length 100 and a first size of 48 leave remaining 96 after the size and 48 after
    // the block, so the loop reads the next size from the same item.
    block.resize(size);
    if (!ReadAll(file, size, block.data())) {
      FileMessage(message, "Loading methods: ");
      return false;
    }
    remaining -= size;
    int32_t index = 0;
    // AddMethod copies the block into the store's heap, so the buffer is free for the next entry;
    // entries are appended in file order, so the k-th entry read becomes index before + k and the
    // returned index is not needed.
    if (!AddMethod_MethodProcs(store, block.data(), size, index, message)) return false;
  }
  return true;
}

}  // namespace

bool (*MethodeTagToEvent_MethodProcs)(const SeriesRecord*, ProtocolEvent*) = NoParser;

bool Create_MethodProcs(MethodStore*& store, StrIn heapName, StrOut message) {
  // Set first so every failure exit below leaves the caller with NIL.
  store = nullptr;
  if (Length_Strings(heapName) == 0) {
    Say(message, "Methods: Create - empty heap name");
    return false;
  }
  BufferHandle heap = Create_Buffer(heapName, RecordHeap_Buffer);
  // Allocate_Buffer and Create_Buffer report failure by leaving a NIL result, which is what each
  // step checks.
  if (!heap) {
    Say(message, "Methods: Create - allocation of heap failed");
    return false;
  }
  void* header = nullptr;
  Allocate_Buffer(heap, sizeof(MethodStore), header);
  if (!header) {
    // Deleting the heap frees everything allocated in it so far, so nothing is released one by
    // one.
    Delete_Buffer(heap);
    Say(message, "Methods: Create - allocation of header failed");
    return false;
  }
  void* vector = nullptr;
  Allocate_Buffer(heap, kVectorStep_MethodBase * sizeof(MethodSlot), vector);
  if (!vector) {
    Delete_Buffer(heap);
    Say(message, "Methods: Create - allocation of vector failed");
    return false;
  }
  // Zeroed slots have a NIL block, which AddMethod takes as "no block to reuse".
  std::memset(vector, 0, kVectorStep_MethodBase * sizeof(MethodSlot));
  // The header is constructed in the heap's own memory, so Delete_Buffer removes it with
  // everything else; entries, written and the file handle start value-initialised.
  MethodStore* s = new (header) MethodStore{};
  s->heap = heap;
  s->capacity = kVectorStep_MethodBase;
  s->vector = static_cast<MethodSlot*>(vector);
  store = s;
  return true;
}

void CloseFile_MethodProcs(MethodStore* store) {
  if (store && store->file.isOpen) Close_IOBytes(store->file);
}

void Shutdown_MethodProcs(MethodStore*& store) {
  if (!store) return;
  CloseFile_MethodProcs(store);
  // The handle is taken out first because the header holding it lives in the heap that is deleted.
  BufferHandle heap = store->heap;
  store = nullptr;
  Delete_Buffer(heap);
}

bool AddMethod_MethodProcs(MethodStore* store, const void* text, int32_t count, int32_t& index, StrOut message) {
  // Index 0 tells the caller nothing was stored, which is also what an empty text gives.
  index = 0;
  if (count <= 0) return true;
  if (!store) {
    Say(message, "Methods: Add - NIL handle");
    return false;
  }
  // A full vector is replaced by one 1024 slots longer: the 1025th add turns 1024 slots into 2048,
  // copies the old ones and leaves the new slots zeroed, so they hold no block.
  if (store->entries >= store->capacity) {
    const int32_t capacity = store->capacity + kVectorStep_MethodBase;
    void* grown = nullptr;
    Allocate_Buffer(store->heap, capacity * static_cast<int32_t>(sizeof(MethodSlot)), grown);
    if (!grown) {
      Say(message, "Methods: Add - extending vector failed");
      return false;
    }
    std::memset(grown, 0, capacity * sizeof(MethodSlot));
    std::memcpy(grown, store->vector, store->capacity * sizeof(MethodSlot));
    void* old = store->vector;
    // The old vector goes back to the heap with the size it was allocated with.
    Deallocate_Buffer(store->heap, store->capacity * static_cast<int32_t>(sizeof(MethodSlot)), old);
    store->vector = static_cast<MethodSlot*>(grown);
    store->capacity = capacity;
  }
  MethodSlot& slot = store->vector[store->entries];
  // A block left in this slot by Delete or by a rolled-back load is kept only when it holds count
  // bytes; a smaller one is freed and replaced.
  if (slot.block && slot.size < count) {
    Deallocate_Buffer(store->heap, slot.size, slot.block);
    slot = MethodSlot{};
  }
  if (!slot.block) {
    // Rounds up to a multiple of 16: count 37 gives (37 + 15) / 16 * 16 = 48, and count 48 stays
    // 48.
    const int32_t size = (count + kBlockUnit_MethodBase - 1) / kBlockUnit_MethodBase * kBlockUnit_MethodBase;
    void* block = nullptr;
    Allocate_Buffer(store->heap, size, block);
    if (!block) {
      Say(message, "Methods: Create - block allocation failed");
      return false;
    }
    slot.block = block;
    slot.size = size;
  }
  // The filler behind the text is written as zeros.
  std::memcpy(slot.block, text, count);
  std::memset(static_cast<uint8_t*>(slot.block) + count, 0, slot.size - count);
  ++store->entries;
  // The new entry count is also the new entry's 1-based method index.
  index = store->entries;
  return true;
}

bool GetMethod_MethodProcs(MethodStore* store, int32_t index, void* dst, int32_t dstSize, int32_t& length,
                           StrOut message) {
  length = 0;
  // A series without a method has index 0, which is not an error.
  if (index <= 0) return true;
  if (!store) {
    Say(message, "Methods: Get - NIL handle");
    return false;
  }
  if (index > store->entries) {
    Say(message, "Methods: Get - block does not exist");
    return false;
  }
  const MethodSlot& slot = store->vector[index - 1];
  // The copy is the smaller of block size and dstSize and never negative: a 48-byte block gives 48
  // into 256 bytes, 20 into 20 bytes and nothing for dstSize 0. Filler bytes are copied too.
  length = slot.size < dstSize ? slot.size : (dstSize > 0 ? dstSize : 0);
  if (length > 0) std::memcpy(dst, slot.block, length);
  return true;
}

void Delete_MethodProcs(MethodStore* store, int32_t index) {
  // An index outside 1..entries is ignored without a message.
  if (!store || index < 1 || index > store->entries) return;
  const MethodSlot removed = store->vector[index - 1];
  // Later entries move down one slot, so every method index above the removed one drops by one.
  for (int32_t i = index; i < store->entries; ++i) store->vector[i - 1] = store->vector[i];
  --store->entries;
  // The removed block goes to the first unused slot, where the next add can reuse it. Written is
  // left as it is, so entries < written sends the next append to a full rewrite.
  store->vector[store->entries] = removed;
}

int32_t GetEntries_MethodProcs(MethodStore* store) { return store ? store->entries : 0; }

void MethodFileName_MethodProcs(StrIn dataFileName, StrOut name) {
  Assign_Strings(name, dataFileName);
  StripExtension_IOBase(name);
  Concat_Strings(name, ".mth");
}

bool LoadFromFile_MethodProcs(MethodStore* store, StrIn dataFileName, IOHandle& bundleFile,
                              const MethodBundleItem& item, bool bundle, StrOut message) {
  if (!store) {
    Say(message, "Loading methods: descriptor is NIL");
    return false;
  }
  // Entry count before the load, restored when the load fails.
  const int32_t before = store->entries;
  bool ok = true;
  if (bundle) {
    // The method item is the ninth (index 8); a bundle listing 8 items or fewer, or an empty item,
    // has no methods and the store stays unchanged.
    if (item.items <= kMethodItemIndex_MethodProcs || item.length <= 0) return true;
    // A negative start is refused before any seek and reported with the file system's last error
    // text.
    if (item.start < 0 || !SetPosition_IOBytes(bundleFile, 0, item.start)) {
      FileMessage(message, "Loading methods: ");
      return false;
    }
    ok = ReadEntries(store, bundleFile, item.length, message);
  } else {
    char name[256];
    MethodFileName_MethodProcs(dataFileName, name);
    IOHandle file;
    // The method file is opened only for reading and shared, through a local handle; the store's
    // own file handle is not touched.
    if (!Open_IOBytes(name, nullptr, IORead | IOShared, file)) {
      if (GetError_IOFiles() == kFileNotFound) return true;
      FileMessage(message, "Loading methods: ");
      return false;
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      FileMessage(message, "Loading methods: ");
      ok = false;
    } else {
      ok = ReadEntries(store, file, length, message);
    }
    // Closed whether the read worked or not.
    Close_IOBytes(file);
  }
  // Entries of a failed load are taken back; their blocks wait for reuse.
  if (!ok) store->entries = before;
  return ok;
}

bool StoreToFile_MethodProcs(MethodStore* store, StrIn dataFileName, CipherKey key, bool close, StrOut message) {
  // Without a store there is nothing to write, which counts as success.
  if (!store) return true;
  bool ok = true;
  // An empty store neither opens nor cuts the file, so a method file already on disk stays as it
  // is.
  if (store->entries > 0) {
    // The file is opened with create and stays open in the store, so later appends write to it
    // without opening it again.
    if (!store->file.isOpen) {
      char name[256];
      MethodFileName_MethodProcs(dataFileName, name);
      if (!Open_IOBytes(name, key, IORead | IOWrite | IOCreate | IOShared, store->file)) {
        FileMessage(message, "Saving methods: ");
        store->written = 0;
        return false;
      }
    }
    ok = RewriteOpenFile(store, message);
  }
  // Closing happens after a failed write too.
  if (close) CloseFile_MethodProcs(store);
  return ok;
}

bool AppendToFile_MethodProcs(MethodStore* store, StrIn dataFileName, CipherKey key, StrOut message) {
  if (!store) {
    Say(message, "Appending methods: descriptor is NIL");
    return false;
  }
  // Nothing new when every entry is already on the file.
  if (store->entries == 0 || store->entries == store->written) return true;
  // Without an open file, after deletions or after a failed write the file
  // is written anew from its start; otherwise only the new entries go to
  // its end.
  if (!store->file.isOpen || store->written == 0 || store->entries < store->written)
    return StoreToFile_MethodProcs(store, dataFileName, key, false, message);
  // Moves to the file's end and writes only the new entries: with written 5 and entries 8 entries
  // 6 to 8 are added and written becomes 8.
  if (!SetPosition_IOBytes(store->file, 1, 0)) {
    FileMessage(message, "Saving methods: ");
    store->written = 0;
    return false;
  }
  int32_t bytes = 0;
  return WriteEntries(store, store->file, store->written + 1, store->entries, bytes, message);
}

bool StoreToBundle_MethodProcs(MethodStore* store, IOHandle& bundleFile, int32_t position, int32_t& bytes,
                               StrOut message) {
  // bytes is 0 unless entries are written, including when there is no store.
  bytes = 0;
  if (!store) return true;
  if (!SetPosition_IOBytes(bundleFile, 0, position)) {
    FileMessage(message, "Saving methods: ");
    store->written = 0;
    return false;
  }
  // bytes gives the caller 4 plus the block size for each entry, the item's length for the bundle
  // header.
  return WriteEntries(store, bundleFile, 1, store->entries, bytes, message);
}
