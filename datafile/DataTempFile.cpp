/*
 * Creates, finds the write position of, and removes the temporary file that takes trace samples
 * while the data file cannot be written. Open_DataTempFile builds a free name from the data file's
 * name in the TempPath folder, or beside the data file when TempPath is empty. When that folder
 * refuses writing it retries in CommonPath, then records the handle and path in the current
 * FileTrees. UseIt_DataTempFile chooses between the writable data file and this file, opening the
 * latter on demand. GetWritePos_DataTempFile gives the append position, and
 * CloseAndDelete_DataTempFile removes the file. Opening and closing both end by asking the main
 * menus to update.
 */
#include "datafile/DataTempFile.h"

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"

namespace {

// Limit on names tried: the plain name first, then the suffixes _1 to _999.
constexpr int32_t kMaxTries = 1000;

// The codes with which a folder refuses a new file: write-protected or
// read-only volume, no permission.
bool CannotWriteThere(int16_t code) {
  return code == -44 || code == -5031 || code == -54 || code == -5000 || code == -61;
}

// The hook may be NIL, so it is called only when installed.
void UpdateMenus() {
  if (UpdateMainMenus_DataHooks) UpdateMainMenus_DataHooks();
}

// folder (may be empty: the data file's own) + the data file's name with
// ".tmp"; then the first name of "<base>.tmp", "<base>_1.tmp", ... that is
// not taken. FALSE when none fits or is free.
bool FreeTempName(StrIn folder, StrIn dataFileName, StrOut name) {
  char base[256] = {};
  if (Length_Strings(folder) > 0) {
    char file[256] = {};
    ExtractNameFromPath_IOBase(dataFileName, file);
    Assign_Strings(base, folder);
    // A separator is added only when the folder lacks a trailing '/', so "tmp" and "tmp/" both
    // give "tmp/" before the file name.
    if (base[Length_Strings(base) - 1] != '/') Concat_Strings(base, "/");
    // A joined path over 255 characters is rejected before concatenating, so base never overflows
    // its 256 bytes.
    if (Length_Strings(base) + Length_Strings(file) > 255) return false;
    Concat_Strings(base, file);
  } else {
    Assign_Strings(base, dataFileName);
  }
  char file[256] = {};
  ExtractNameFromPath_IOBase(base, file);
  // An empty file part leaves nothing to name the temporary file after.
  if (Length_Strings(file) == 0) return false;
  // With the extension stripped, k = 0 tries "<base>.tmp" and k = 2 tries "<base>_2.tmp".
  StripExtension_IOBase(base);
  for (int32_t k = 0; k < kMaxTries; ++k) {
    char candidate[300] = {};
    Assign_Strings(candidate, base);
    if (k > 0) {
      Concat_Strings(candidate, "_");
      Integer_Decode(k, candidate, 0);
    }
    Concat_Strings(candidate, ".tmp");
    // Later candidates are never shorter than this one, so once a candidate passes 255 characters
    // none can fit and the search stops.
    if (Length_Strings(candidate) > 255) return false;
    int32_t length = 0;
    // An existing file is never reused, so a file left by another run is neither appended to nor
    // deleted; the next suffix is tried instead.
    if (Lookup_IOFiles(candidate, length)) continue;  // taken
    // Only lookup error -43 lets the name be taken; any other error ends the search with no name.
    if (GetError_IOFiles() != -43) return false;     // no folder to put it in
    Assign_Strings(name, candidate);
    return true;
  }
  // All kMaxTries names are taken; the error is set here because no file call failed.
  Result_IOBase = -48;
  return false;
}

// Opens a new temporary file in folder (empty: beside the data file); the
// file error code stays in Result_IOBase on failure.
bool OpenIn(StrIn folder, StrIn dataFileName, StrOut name) {
  if (!FreeTempName(folder, dataFileName, name)) {
    // FreeTempName can fail without setting an error (a name too long or an empty file part).
    // Result_IOBase is then given -37 so the failure carries a nonzero code.
    if (Result_IOBase == 0) Result_IOBase = -37;
    return false;
  }
  FileTrees& t = CurrTree_TreeTools;
  return Open_IOBytes(name, nullptr, IORead | IOWrite | IOCreate | IOShared, t.TempDataFile);
}

}  // namespace

// A static flag ensures repeated calls initialise the modules this one depends on only once.
void InitModule_DataTempFile() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_IOBytes();
  InitModule_IOFiles();
  InitModule_TreeTools();
  InitModule_FileIO();
}

bool Open_DataTempFile(StrIn dataFileName) {
  FileTrees& t = CurrTree_TreeTools;
  // An already open file is kept, so a data file has at most one temporary file at a time.
  if (t.TempDataFile.isOpen) return true;
  char name[256] = {};
  // An empty data-file name stops the attempt before any file is touched. When TempPath is empty,
  // FreeTempName places the file beside the data file.
  bool ok = Length_Strings(dataFileName) > 0 && OpenIn(Settings_Setup.TempPath, dataFileName, name);
  // A second try in CommonPath happens only when the first folder refused writing and a CommonPath
  // is set; any other error is reported at once.
  if (!ok && CannotWriteThere(GetError_IOFiles()) && Length_Strings(Settings_Setup.CommonPath) > 0)
    ok = OpenIn(Settings_Setup.CommonPath, dataFileName, name);

  if (ok) {
    Assign_Strings(t.TempFilePath, name);
    WriteString_Hooks("Temporary data file opened: \"");
    WriteFileName_FileIO(name);
    WriteLine_Hooks("\".  ");
  } else {
    // Same default code as in OpenIn, for a failure that left no code.
    if (Result_IOBase == 0) Result_IOBase = -37;
    IOError_DataFile("Creating temporary data file", true);
    WriteString_Hooks("Error opening temporary data file: \"");
    // The name is still empty when no candidate was found; the message then names the data file
    // instead.
    WriteFileName_FileIO(Length_Strings(name) > 0 ? StrIn(name) : dataFileName);
    WriteLine_Hooks("\".  ");
    Clear_Strings(t.TempFilePath);
  }
  UpdateMenus();
  return ok;
}

bool UseIt_DataTempFile(bool& inTemporaryFile) {
  const FileTrees& t = CurrTree_TreeTools;
  inTemporaryFile = false;
  // A data file open for writing takes the samples itself, so no temporary file is made.
  if (t.DataFile.isOpen && t.Writable) return true;
  // The file is opened on first need, named after the current data file's path. On failure the
  // error is reported inside Open_DataTempFile, and the result is FALSE with inTemporaryFile still
  // FALSE.
  if (!t.TempDataFile.isOpen && !Open_DataTempFile(t.FilePath)) return false;
  inTemporaryFile = true;
  return true;
}

int32_t GetWritePos_DataTempFile() {
  FileTrees& t = CurrTree_TreeTools;
  int32_t length = 0;
  // Samples are appended, so the current length is the next write position.
  if (!t.TempDataFile.isOpen || !GetLength_IOBytes(t.TempDataFile, length)) return -1;
  return length;
}

void CloseAndDelete_DataTempFile() {
  FileTrees& t = CurrTree_TreeTools;
  if (t.TempDataFile.isOpen) {
    Close_IOBytes(t.TempDataFile);
    // The file is deleted by its stored path after closing. Clearing the path lets a later open
    // build a fresh name.
    Delete_IOFiles(t.TempFilePath);
    Clear_Strings(t.TempFilePath);
  }
  UpdateMenus();
}
