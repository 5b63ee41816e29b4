// The protocol tree's file record sizes and its tree-file procedures. The
// pool is never stored in the tree file format: the ".pro" text file
// (ProtASCII) is its only storage, so the conversions refuse.
#pragma once
#include <cstdint>

// 10, 48, 304: root, protocol, event.
extern int32_t FileSizes_ProtFile[3];

void InitModule_ProtFile();

// Both show "Protocols cannot not be stored as TREE files ...." and fail.
bool FileToRam_ProtFile(void* record, int32_t level, int32_t fileRecordSize, bool swap);
bool RamToFile_ProtFile(void* record, int32_t level, void*& image);
// Nothing to do: the tree zero-fills new records.
void RecordInit_ProtFile(void* record, int32_t level);
