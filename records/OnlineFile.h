// The file form of the analysis tree's records (root 64, method 2640,
// function 168 bytes) and their converters, handed to the tree definition
// of every analysis tree: byte order, record check sum, version check and
// the conversions of older files. Memory fields without a place on file
// (graphs 12..15, Expanded, NiceTics, the function's Label and run-time
// fields) are zero after reading; the Label is rebuilt.
#pragma once
#include <cstdint>

#include "records/OnlineTree.h"

constexpr int32_t kRootFileSize_OnlineFile = 64;
constexpr int32_t kMethodFileSize_OnlineFile = 2640;
constexpr int32_t kFunctionFileSize_OnlineFile = 168;

extern int32_t FileSizes_OnlineFile[kLevels_OnlineTree];
// 1 read in the file's own order, 2 read swapped, 3 failed or refused.
extern uint8_t LoadResult_OnlineFile;
// Version of the root read last (0 at start) and display slots of the
// file being read (32 when not reading).
extern int32_t CurrentVersion_OnlineFile;
extern int32_t ReadFileMaxTraces_OnlineFile;
// Files before version 10 keep a graph's window (1 or 2) in its Active
// byte, which reads as TRUE: the window of each graph, from the first
// method that has one, of the file being read (0 none).
extern uint8_t OldGraphWindows_OnlineFile[kGraphs_OnlineTree];

// Gives the graphs without a place on file (12..15) of a method just read
// their run-time axis settings; the graph windows install it (least form:
// nothing).
using GraphPropertiesProc = void (*)(const OnlineMethod* method, int32_t graph);
extern GraphPropertiesProc GraphProperties_OnlineFile;

void InitModule_OnlineFile();
bool FileToRam_OnlineFile(void* record, int32_t level, int32_t fileRecordSize, bool swap);
bool RamToFile_OnlineFile(void* record, int32_t level, void*& image);
void RecordInit_OnlineFile(void* record, int32_t level);

// The display slot (1-based) that shows the trace of kind and enumerator
// (enumerator + 1 as stored), or 0 when none does.
int16_t TraceSlot_OnlineFile(uint8_t kind, int16_t storedEnumerator);
