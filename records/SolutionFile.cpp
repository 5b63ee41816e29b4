/*
 * Converts the solution tree's records between memory and file form for the tree file layer. Each
 * call sets the byte processors on a module scratch buffer: reading copies the file bytes there,
 * clears the memory record and fills it field by field; writing clears the buffer and packs the
 * fields into it. The root's version is checked first and may be asked about, and each record's
 * check sum is then tested or stored through the record hooks, named by a descriptor and per-level
 * counters.
 */
#include "records/SolutionFile.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/Strings.h"
#include "records/RecordHooks.h"
#include "state/StimBase.h"

int32_t FileSizes_SolutionFile[kLevels_Solution] = {kRootFileSize_SolutionFile, kSolutionFileSize_SolutionFile,
                                                    kChemicalFileSize_SolutionFile};
uint8_t LoadResult_SolutionFile = 0;

namespace {

// Each check sum is the last four bytes of its record: 84 of 88, 156 of 160, 36 of 40.
constexpr int32_t kCrcOffsets[kLevels_Solution] = {84, 156, 36};
constexpr int32_t kVersion = 1000;
constexpr int32_t kOldVersion = 1;

int32_t ramSizes[kLevels_Solution] = {sizeof(SolutionRoot), sizeof(SolutionEntry), sizeof(ChemicalEntry)};
// Large enough for the largest file record; RamToFile hands out a pointer to it, so an image holds
// only until the next conversion.
alignas(8) uint8_t scratch[kSolutionFileSize_SolutionFile];
char descriptor[32] = "Sol";
// Records read per level, reset below the level just read; they name the record in the check-sum
// question.
int32_t counters[kLevels_Solution] = {0, 0, 0};

void Line(const char* text) { WriteAlertLine_Hooks(text); }

void AppendInt(StrOut text, int32_t v) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", v);
  Concat_Strings(text, number);
}

// The version of a root in the file's byte order: the int16 at byte 0. A
// root of the present format written big-endian has 0 there and 1000 as
// its int32, and is read as what it is.
int32_t RootVersion() {
  int16_t v16 = 0;
  ProcessInt16_Bytes(0, v16);
  // A little-endian present root reads 1000 here directly; a 0 whose int32 is not 1000 stays 0, an
  // unknown version.
  if (v16 == 0) {
    int32_t v32 = 0;
    ProcessInt32_Bytes(0, v32);
    if (v32 == kVersion) return kVersion;
  }
  return v16;
}

bool VersionAccepted(int32_t v) {
  if (v == kVersion || v == kOldVersion) return true;
  // Versions 2 to 999 count as older and default to loading; 0, negatives and values above 1000
  // are unknown and default to cancel.
  const bool older = v > 1 && v < kVersion;
  char text[128];
  Assign_Strings(text, StrIn::C(older ? "This is an older" : "This is an unknown"));
  Concat_Strings(text, " \"sol\"-file version (");
  AppendInt(StrOut(text, sizeof text - 1), v);
  Concat_Strings(text, ").\rLoad anyway?");
  return Ask_RecordHooks(text, older);
}

bool ProcessCheckSum(int32_t level, bool toFile) {
  return ProcessRecordCRC_RecordHooks(descriptor, counters, level, scratch, FileSizes_SolutionFile[level],
                                      kCrcOffsets[level], toFile);
}

void RootFields(SolutionRoot& r, bool oldForm) {
  // The old form has a 16-bit version, so its name starts at byte 2 instead of 4.
  ProcessPoly8_Bytes(oldForm ? 2 : 4, r.BaseFileName, 80);
}

void SolutionFields(SolutionEntry& s) {
  ProcessInt32_Bytes(0, s.SolutionIndex);
  ProcessPoly8_Bytes(4, s.Name, 80);
  ProcessSToLReal_Bytes(84, s.NumericValue);
  ProcessPoly8_Bytes(88, s.NumericName, 30);
  ProcessSToLReal_Bytes(118, s.PH);
  ProcessPoly8_Bytes(122, s.PHCompound, 30);
  ProcessSToLReal_Bytes(152, s.Osmolarity);
}

void ChemicalFields(ChemicalEntry& c) {
  ProcessSToLReal_Bytes(0, c.Concentration);
  ProcessPoly8_Bytes(4, c.ChemicalName, 30);
}

}  // namespace

uint32_t CheckSum_SolutionFile(const uint8_t* image, int32_t size, int32_t crcOffset) {
  return CheckSum_RecordHooks(image, size, crcOffset);
}

void InitModule_SolutionFile() {
  FileSizes_SolutionFile[0] = kRootFileSize_SolutionFile;
  FileSizes_SolutionFile[1] = kSolutionFileSize_SolutionFile;
  FileSizes_SolutionFile[2] = kChemicalFileSize_SolutionFile;
  ramSizes[0] = sizeof(SolutionRoot);
  ramSizes[1] = sizeof(SolutionEntry);
  ramSizes[2] = sizeof(ChemicalEntry);
  counters[0] = 0;
  Assign_Strings(descriptor, "Sol");
}

bool FileToRam_SolutionFile(void* record, int32_t level, int32_t /*fileRecordSize*/, bool swap) {
  if (level < 0 || level >= kLevels_Solution) {
    LoadResult_SolutionFile = 3;
    Line("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  // The memory form is written over the same bytes, so the file bytes are copied out before the
  // record is cleared.
  std::memcpy(scratch, record, FileSizes_SolutionFile[level]);
  std::memset(record, 0, ramSizes[level]);
  InitProcs_Bytes(scratch, swap ? SwapMode_Bytes : CopyMode_Bytes);
  // Set before the version check; a refused version changes it to 3.
  LoadResult_SolutionFile = swap ? 2 : 1;
  // Example: a root gives {1,0,0}, a solution {1,1,0}, its chemical {1,1,1}, the next solution
  // {1,2,0}.
  for (int32_t l = level + 1; l < kLevels_Solution; ++l) counters[l] = 0;
  ++counters[level];
  switch (level) {
    case 0: {
      const int32_t version = RootVersion();
      if (!VersionAccepted(version)) {
        LoadResult_SolutionFile = 3;
        Line("User cancelled loading wrong version !");
        return false;
      }
      SolutionRoot& r = *static_cast<SolutionRoot*>(record);
      r.Version = version;
      // Any accepted version other than 1 is read with the name at byte 4.
      RootFields(r, version == kOldVersion);
      break;
    }
    case 1:
      SolutionFields(*static_cast<SolutionEntry*>(record));
      break;
    default:
      ChemicalFields(*static_cast<ChemicalEntry*>(record));
      break;
  }
  if (!ProcessCheckSum(level, false)) {
    Line("Loading Solution Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_SolutionFile(void* record, int32_t level, void*& image) {
  image = scratch;
  if (level < 0 || level >= kLevels_Solution) {
    Line("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  // Clearing makes unwritten bytes, the check-sum field among them, zero before the sum is taken.
  std::memset(scratch, 0, FileSizes_SolutionFile[level]);
  InitProcs_Bytes(scratch, PackMode_Bytes);
  switch (level) {
    case 0: {
      SolutionRoot& r = *static_cast<SolutionRoot*>(record);
      // The caller's record is set to the present version as well.
      r.Version = kVersion;
      ProcessInt32_Bytes(0, r.Version);
      RootFields(r, false);
      break;
    }
    case 1:
      SolutionFields(*static_cast<SolutionEntry*>(record));
      break;
    default:
      ChemicalFields(*static_cast<ChemicalEntry*>(record));
      break;
  }
  return ProcessCheckSum(level, true);
}

void RecordInit_SolutionFile(void*, int32_t) {}
