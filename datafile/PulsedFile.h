// The file form of the data tree ("Pulsed", 5 levels): root 640, group
// 144, series 1728, sweep 352 and trace 512 bytes, in the writer's byte
// order, each with a 32-bit check sum (at 532, 124, 1116, 156 and 276) that
// is computed only in GLP mode. The three procedures are handed to the
// tree library (Define_Tree); one conversion at a time.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

constexpr int32_t kVersion_PulsedFile = 1000;

extern int32_t FileSizes_PulsedFile[kLevels_Pulsed];
// 1 the last record was read in the host's byte order, 2 swapped, 3 an
// error or a refused version.
extern uint8_t LoadResult_PulsedFile;

void InitModule_PulsedFile();

bool FileToRam_PulsedFile(void* record, int32_t level, int32_t fileSize, bool swap);
bool RamToFile_PulsedFile(void* record, int32_t level, void*& fileRecord);
void RecordInit_PulsedFile(void* record, int32_t level);

// A trace record read from a file: one written before the source channel
// and the second channel number took their present meaning held the
// recording channel's position in SourceChannel and the AD channel (or a
// computed trace's kind) in ADChannel2. Such a record is told by ADChannel2
// differing from ADChannel (the present layout keeps them equal) and is
// brought to the present layout; an imaging region trace, which already
// held its kind in SourceChannel and 0 in ADChannel2, only gets its second
// channel number. A lock-in or chirp result, which held its input channel
// in SourceChannel and LinkDAChannel, takes that channel as its own.
void TakeOldChannels_PulsedFile(TraceRecord& t);
