// The file form of the older four-level data tree (".pul" of versions 5 to
// 8): root 438, group 106, series 440 and sweep 216 bytes, in the writer's
// byte order, without check sums. Versions 7 and 8 share one layout;
// groups, series and sweeps of versions 5 and 6 are read from their own
// places. Writing always gives the version-8 layout. The tree is defined
// with RamSizes_PulsedV8, FileSizes_PulsedFileV8, these two procedures and
// RecordInit_PulsedFile; one conversion at a time.
#pragma once
#include <cstdint>

#include "datafile/PulsedV8.h"

extern int32_t FileSizes_PulsedFileV8[kLevels_PulsedV8];
// The version of the tree being read (8 while writing).
extern int16_t PresentVersion_PulsedFileV8;
// 1 the last record was read in the host's byte order, 2 swapped, 3 an
// error or a refused version.
extern uint8_t LoadResult_PulsedFileV8;

void InitModule_PulsedFileV8();

bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& fileRecord);
