// The file form of the marker tree ("MarkerBuf.VR", 2 levels): an 8-byte
// root (version, check sum) and 104-byte markers (time, text, number, kind,
// check sum at 100), in the writer's byte order.
#pragma once
#include <cstdint>

constexpr int32_t kVersion_MarkerFile = 1;

extern int32_t FileSizes_MarkerFile[2];
// 1 loaded in the host's byte order, 2 swapped, 3 failed or cancelled.
extern uint8_t LoadResult_MarkerFile;

void InitModule_MarkerFile();

bool FileToRam_MarkerFile(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_MarkerFile(void* record, int32_t level, void*& fileRecord);
void RecordInit_MarkerFile(void* record, int32_t level);
