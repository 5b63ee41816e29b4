// The file form of the solution tree's records (root 88, solution 160,
// chemical 40 bytes; reals as 32-bit floats, texts at full length) and the
// two converters the tree file layer calls for every record, with the
// version question of the root and the per-record check sum.
#pragma once
#include <cstdint>

#include "records/Solution.h"

constexpr int32_t kRootFileSize_SolutionFile = 88;
constexpr int32_t kSolutionFileSize_SolutionFile = 160;
constexpr int32_t kChemicalFileSize_SolutionFile = 40;

extern int32_t FileSizes_SolutionFile[kLevels_Solution];
// How the last record was read: 1 copied, 2 byte-swapped, 3 failed.
extern uint8_t LoadResult_SolutionFile;

void InitModule_SolutionFile();

// record holds the file bytes on entry and the memory form on return.
bool FileToRam_SolutionFile(void* record, int32_t level, int32_t fileRecordSize, bool swap);
// image := the file form of record (a module buffer).
bool RamToFile_SolutionFile(void* record, int32_t level, void*& image);
// New records stay zero-filled.
void RecordInit_SolutionFile(void* record, int32_t level);

// The check sum of a file record: the wrapping sum of its 32-bit words in
// the host's order, the check-sum field counted as zero.
uint32_t CheckSum_SolutionFile(const uint8_t* image, int32_t size, int32_t crcOffset);
