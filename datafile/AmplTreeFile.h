// The file form of the amplifier tree: root 80, series 16 and state 560
// bytes, in the writer's byte order, with check sums at 76, 12 and 556.
#pragma once
#include <cstdint>

extern int32_t FileSizes_AmplTreeFile[3];
// 1 host byte order, 2 swapped, 3 failed or cancelled, 4 converted.
extern uint8_t LoadResult_AmplTreeFile;

void InitModule_AmplTreeFile();

bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& fileRecord);
void RecordInit_AmplTreeFile(void* record, int32_t level);
