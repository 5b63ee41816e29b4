// The method store of a data file and its file form: create, add, get and
// delete entries; load them from the ".mth" file beside the data file or
// from the method item of a bundle; append, store and write into a bundle.
//
// The file is a plain sequence of entries without header or trailer: an
// int32 block size n in the writer's byte order, then the n bytes of the
// block (the text, its NUL and filler). The k-th entry on file is method
// index k.
//
// Every operation reports through its result and the caller's message text
// (capacity 256).
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "records/MethodBase.h"

struct SeriesRecord;
struct ProtocolEvent;

// Creates the heap (anew when it exists), the header and a zeroed vector of
// 1024 slots; store is NIL on failure.
bool Create_MethodProcs(MethodStore*& store, StrIn heapName, StrOut message);
// Closes the file, deletes the heap with everything in it, store := NIL.
void Shutdown_MethodProcs(MethodStore*& store);
void CloseFile_MethodProcs(MethodStore* store);

// Appends one entry of count bytes; index := the new entry count, or 0 when
// nothing was stored (count <= 0 stores nothing and gives TRUE).
bool AddMethod_MethodProcs(MethodStore* store, const void* text, int32_t count, int32_t& index, StrOut message);
// Copies entry index (at most dstSize bytes); length := the bytes copied.
// An index of 0 or less gives TRUE with length 0.
bool GetMethod_MethodProcs(MethodStore* store, int32_t index, void* dst, int32_t dstSize, int32_t& length,
                           StrOut message);
// Removes entry index; its block waits after the last entry for reuse.
void Delete_MethodProcs(MethodStore* store, int32_t index);
int32_t GetEntries_MethodProcs(MethodStore* store);

// The method item of a bundle as the bundle header lists it: the number of
// valid items and the ninth item's start and length.
struct MethodBundleItem {
  int32_t items;
  int32_t start;
  int32_t length;
};
constexpr int32_t kMethodItemIndex_MethodProcs = 8;

// Appends the entries of the method file beside dataFileName (bundle
// FALSE; a missing file is no error) or of the bundle's method item read
// through bundleFile (bundle TRUE; 8 items or fewer: nothing). A load that
// fails leaves the store as it was before.
bool LoadFromFile_MethodProcs(MethodStore* store, StrIn dataFileName, IOHandle& bundleFile,
                              const MethodBundleItem& item, bool bundle, StrOut message);
// Writes the entries not yet on the method file.
bool AppendToFile_MethodProcs(MethodStore* store, StrIn dataFileName, CipherKey key, StrOut message);
// Writes all entries to the method file from its start (the file is cut to
// them); closes the file afterwards when close.
bool StoreToFile_MethodProcs(MethodStore* store, StrIn dataFileName, CipherKey key, bool close, StrOut message);
// Writes all entries into the open bundle at position; bytes := the bytes
// written (4 plus the block size per entry).
bool StoreToBundle_MethodProcs(MethodStore* store, IOHandle& bundleFile, int32_t position, int32_t& bytes,
                               StrOut message);

// The ".mth" name of a data file name.
void MethodFileName_MethodProcs(StrIn dataFileName, StrOut name);

// Turns the method text of a series (its method index into the open data
// file's store) back into a protocol event: TRUE when the series has a
// sequence name and a method index, the text exists and parses. The
// protocol language fills it; until then there is no parser and the answer
// is FALSE.
extern bool (*MethodeTagToEvent_MethodProcs)(const SeriesRecord* series, ProtocolEvent* event);
