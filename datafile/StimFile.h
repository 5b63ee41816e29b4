// The file blocks of the stimulus template tree ("Stim", 4 levels): root
// 1144, sequence 248, channel 400 and segment 80 bytes, in the writer's
// byte order, with check sums at 1140 (580 in an old root), 244, 396 and
// 68. The ".pgf" template file and the stimulus sub-file of a data file are
// tree files of this tree.
#pragma once
#include <cstdint>

#include "datafile/Stim.h"

constexpr int32_t kVersion_StimFile = 1000;

extern int32_t FileSizes_StimFile[kLevels_Stim];
// 1 the last record was read as stored, 2 swapped, 3 refused or failed.
extern uint8_t LoadResult_StimFile;

void InitModule_StimFile();

// The file block size of a level; 0 (after a Notebook line) outside 0..3.
int32_t FileBlockSize_StimFile(int32_t level);
bool FileToRam_StimFile(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_StimFile(void* record, int32_t level, void*& fileRecord);
void RecordInit_StimFile(void* record, int32_t level);
