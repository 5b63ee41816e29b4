/*
 * Converts marker-tree records between their file form, held in TempBuffer, and their memory form.
 * Reading copies the file bytes out, clears the memory record, sets the byte processors to copy or
 * to swap, checks the version on a root, converts the fields and verifies the check sum. Writing
 * packs the fields into the zeroed TempBuffer and stores the check sum. Both directions share
 * Fields for the layout and Levels for the record counts passed to the check sum.
 */
#include "datafile/MarkerFile.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/MarkerBase.h"
#include "datafile/TreeTools.h"

int32_t FileSizes_MarkerFile[2];
uint8_t LoadResult_MarkerFile = 0;

namespace {

// Check-sum position in each file record: after the version in the root, after the kind in a
// marker.
constexpr int32_t kCrcOffset[2] = {4, 100};
uint8_t TempBuffer[104];
// Count of records converted at each level; a new root restarts the marker count.
int32_t Levels[2];

bool VersionAccepted() {
  int32_t version = 0;
  // Reads the version from TempBuffer before Fields converts the record, so a refused file leaves
  // the root unconverted.
  ProcessInt32_Bytes(0, version);
  if (version == kVersion_MarkerFile) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "This is an unknown \"mrk\"-file version (v%d).\rLoad anyway?", version);
  return YesNo_DataHooks(text, false);
}

void Fields(void* record, int32_t level) {
  if (level == 0) {
    ProcessInt32_Bytes(0, static_cast<MarkerRoot*>(record)->Version);
  } else {
    MarkerRecord* m = static_cast<MarkerRecord*>(record);
    ProcessLReal_Bytes(0, m->Time);
    ProcessPoly8_Bytes(8, m->Text, 80);
    ProcessInt32_Bytes(88, m->Number);
    ProcessByte_Bytes(92, m->Kind);
  }
}

}  // namespace

void InitModule_MarkerFile() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_MarkerBase();
  FileSizes_MarkerFile[0] = 8;
  FileSizes_MarkerFile[1] = 104;
  Levels[0] = Levels[1] = 0;
}

bool FileToRam_MarkerFile(void* record, int32_t level, int32_t, bool swap) {
  if (level < 0 || level > 1) {
    LoadResult_MarkerFile = 3;
    WriteAlertLine_Hooks("Fatal error: Illegal MarkerBase.Tree level!");
    return false;
  }
  // The same memory both brings the file bytes and receives the memory record, so the bytes are
  // copied out before the record is cleared to its memory size.
  std::memcpy(TempBuffer, record, FileSizes_MarkerFile[level]);
  std::memset(record, 0, RamSizes_MarkerBase[level]);
  InitProcs_Bytes(TempBuffer, swap ? SwapMode_Bytes : CopyMode_Bytes);
  // Set before the version check, which overwrites it with 3 when the user refuses.
  LoadResult_MarkerFile = swap ? 2 : 1;
  if (level == 0) Levels[1] = 0;
  ++Levels[level];
  if (level == 0 && !VersionAccepted()) {
    LoadResult_MarkerFile = 3;
    WriteAlertLine_Hooks("User cancelled loading wrong version !");
    return false;
  }
  Fields(record, level);
  // Verifies the check sum at the level's offset over the level's file size in TempBuffer.
  if (!ProcessCRC_TreeTools("", Levels, level, kCrcOffset[level], FileSizes_MarkerFile[level],
                            TempBuffer, false)) {
    WriteAlertLine_Hooks("Loading Marker Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_MarkerFile(void* record, int32_t level, void*& fileRecord) {
  // The caller always receives the shared TempBuffer, so it must write the record out before the
  // next conversion reuses the buffer.
  fileRecord = TempBuffer;
  if (level < 0 || level > 1) {
    WriteAlertLine_Hooks("Fatal error: Illegal MarkerBase.Tree level!");
    return false;
  }
  std::memset(TempBuffer, 0, FileSizes_MarkerFile[level]);
  InitProcs_Bytes(TempBuffer, PackMode_Bytes);
  // Stamps the current version into the memory root as well as into the file form.
  if (level == 0) static_cast<MarkerRoot*>(record)->Version = kVersion_MarkerFile;
  Fields(record, level);
  ProcessCRC_TreeTools("", Levels, level, kCrcOffset[level], FileSizes_MarkerFile[level],
                       TempBuffer, true);
  return true;
}

void RecordInit_MarkerFile(void*, int32_t) {}
