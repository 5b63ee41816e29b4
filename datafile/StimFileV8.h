// The file form of the older three-level stimulus template tree: root 2,
// sequence 408 and segment 50 bytes, in the writer's byte order, no check
// sum. Versions 7 and 8 share one layout; sequences of versions 5 and 6
// are shorter (18-byte triggers, the record ends after VoltageMode) and get
// defaults for what they lack. Writing always gives the version-8 layout.
// The tree is defined (buffer "OldStimBuf.VR") with RamSizes_StimV8,
// FileSizes_StimFileV8, these two procedures and RecordInit_StimFile.
#pragma once
#include <cstdint>

#include "datafile/StimV8.h"

extern int32_t FileSizes_StimFileV8[kLevels_StimV8];
// The version of the file being read, set by its root.
extern int16_t PresentVersion_StimFileV8;
// The file being read is not version 8.
extern bool MustConvert_StimFileV8;
// 0 version accepted, 1 read as stored, 2 read with swapped byte order, 3
// refused or failed.
extern uint8_t LoadResult_StimFileV8;

void InitModule_StimFileV8();

bool FileToRam_StimFileV8(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_StimFileV8(void* record, int32_t level, void*& block);
