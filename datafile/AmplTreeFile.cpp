/*
 * Converts amplifier tree records between their fixed-size file layouts and the RAM structs. Both
 * directions stage the bytes in TempBuffer and point the Bytes procedures at it in copy, swap or
 * pack mode. Convert then moves each field by its file offset, and state records also pass through
 * the lock-in and Stato state converters. While loading, Levels counts the records seen at each
 * level so that ProcessCRC_TreeTools knows each record's position. The check sum at kCrcOffset is
 * verified on load and written on store. LoadResult_AmplTreeFile keeps the outcome of the last
 * load.
 */
#include "datafile/AmplTreeFile.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/AmplTree.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "records/StatoStateFile.h"
#include "state/Setup.h"

int32_t FileSizes_AmplTreeFile[3];
uint8_t LoadResult_AmplTreeFile = 0;

namespace {

// Each check sum sits in the last 4 bytes of its record: 76 of 80, 12 of 16 and 556 of 560.
constexpr int32_t kCrcOffset[3] = {76, 12, 556};
constexpr int32_t kStateOffset = 112;
constexpr uint8_t kStatoPAmplifierKind = 1;  // "ActiveAmpl" of the Stato P
const char TextDescriptor[] = "Amplifier";
// Staging buffer shared by loading and storing, sized for the largest record. RamToFile hands out
// a pointer into it, so that pointer is only good until the next conversion call.
alignas(8) uint8_t TempBuffer[560];
// Per-level record counters. Loading a record clears the deeper counters and bumps its own. For
// example, root, series, state, state gives {1,1,2}, and a following series gives {1,2,0}.
int32_t Levels[3];

bool VersionCheck() {
  int32_t version = 0;
  ProcessInt32_Bytes(0, version);
  // Versions 1000 and 9 load without asking. Versions 8 to 999 are called "older" and anything
  // else "unknown", and the user's yes or no decides.
  if (version == 1000 || version == 9) return true;
  const bool older = version >= 8 && version <= 999;
  char text[160];
  std::snprintf(text, sizeof text, "This is an %s \"amp\"-file version (v%d).\rLoad anyway?",
                older ? "older" : "unknown", version);
  return YesNo_DataHooks(text, older);
}

void Convert(void* record, int32_t level, bool writing, bool swap) {
  if (level == 0) {
    AmplRootRecord* r = static_cast<AmplRootRecord*>(record);
    ProcessInt32_Bytes(0, r->Version);
    ProcessInt32_Bytes(4, r->Mark);
    ProcessPoly8_Bytes(8, r->VersionText, 32);
    ProcessPoly8_Bytes(40, r->AmplifierName, 32);
    ProcessByte_Bytes(72, r->AmplKind);
    ProcessByte_Bytes(73, r->ADBoardKind);
    ProcessByte_Bytes(74, r->Edition);
  } else if (level == 1) {
    AmplSeriesRecord* s = static_cast<AmplSeriesRecord*>(record);
    ProcessInt32_Bytes(0, s->Mark);
    ProcessInt32_Bytes(4, s->SeriesNumber);
  } else {
    AmplStateRecord* s = static_cast<AmplStateRecord*>(record);
    ProcessInt32_Bytes(0, s->Mark);
    ProcessInt32_Bytes(4, s->StateNumber);
    ProcessByte_Bytes(8, s->Layout);
    // The solution numbers at 512 and 516 are moved before the lock-in block and the state block
    // at kStateOffset.
    ProcessInt32_Bytes(512, s->InternalSolution);
    ProcessInt32_Bytes(516, s->ExternalSolution);
    ConvertParams_LockIn(s->LockIn, TempBuffer, kAmplStateParamsOffset_LockIn, swap, writing);
    uint8_t* block = TempBuffer + kStateOffset;
    // When writing, the state block layout follows the active amplifier setting. When reading, it
    // follows what the block itself holds.
    if (writing) {
      if (Settings_Setup.ActiveAmpl == kStatoPAmplifierKind) {
        StateToFileP_StatoStateFile(&s->State, block, false);
      } else {
        StateToFileK_StatoStateFile(&s->State, block, false);
      }
    } else if (IsStatoPStateFile_StatoStateFile(block)) {
      FileToStateP_StatoStateFile(block, &s->State, swap, false);
    } else {
      FileToStateK_StatoStateFile(block, &s->State, swap, false);
    }
    // Puts the Bytes procedures back on TempBuffer in this direction's mode after the lock-in and
    // state converters have run.
    InitProcs_Bytes(TempBuffer, writing ? PackMode_Bytes : (swap ? SwapMode_Bytes : CopyMode_Bytes));
  }
}

}  // namespace

void InitModule_AmplTreeFile() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_AmplTree();
  FileSizes_AmplTreeFile[0] = 80;
  FileSizes_AmplTreeFile[1] = 16;
  FileSizes_AmplTreeFile[2] = 560;
  // Only the root counter needs clearing here; loading a root clears the deeper counters.
  Levels[0] = 0;
}

bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t, bool swap) {
  if (level < 0 || level > 2) {
    LoadResult_AmplTreeFile = 3;
    WriteAlertLine_Hooks("Fatal error: Illegal AmplTree.Tree level!");
    return false;
  }
  // The record holds the file bytes in place, so they are copied out before the record is zeroed
  // and refilled from the buffer.
  std::memcpy(TempBuffer, record, FileSizes_AmplTreeFile[level]);
  std::memset(record, 0, RamSizes_AmplTree[level]);
  InitProcs_Bytes(TempBuffer, swap ? SwapMode_Bytes : CopyMode_Bytes);
  LoadResult_AmplTreeFile = swap ? 2 : 1;
  for (int32_t l = level + 1; l < 3; ++l) Levels[l] = 0;
  ++Levels[level];
  // The version is read from offset 0 of the buffer, so the check can only run after the Bytes
  // mode has been set.
  if (level == 0 && !VersionCheck()) {
    LoadResult_AmplTreeFile = 3;
    WriteAlertLine_Hooks("User cancelled loading wrong version !");
    return false;
  }
  Convert(record, level, false, swap);
  if (!ProcessCRC_TreeTools(TextDescriptor, Levels, level, kCrcOffset[level],
                            FileSizes_AmplTreeFile[level], TempBuffer, false)) {
    WriteAlertLine_Hooks("Loading Amplifier Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& fileRecord) {
  fileRecord = TempBuffer;
  if (level < 0 || level > 2) {
    WriteAlertLine_Hooks("Fatal error: Illegal Amplifier.Tree level!");
    return false;
  }
  std::memset(TempBuffer, 0, FileSizes_AmplTreeFile[level]);
  InitProcs_Bytes(TempBuffer, PackMode_Bytes);
  // Every stored root is written as version 1000, whatever it was loaded as.
  if (level == 0) static_cast<AmplRootRecord*>(record)->Version = 1000;
  Convert(record, level, true, false);
  ProcessCRC_TreeTools(TextDescriptor, Levels, level, kCrcOffset[level],
                       FileSizes_AmplTreeFile[level], TempBuffer, true);
  return true;
}

// No per-record setup is needed, since FileToRam zeroes each record before filling it.
void RecordInit_AmplTreeFile(void*, int32_t) {}
