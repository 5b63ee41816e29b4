/*
 * Loads and stores one record of a tree file through the tree's converter. A file block is copied
 * into the shared buffer, the memory record is cleared, the byte procedures are pointed at the
 * buffer in copy or swap mode, and the level counters are updated before the converter runs. The
 * version question is asked only for the root, after the byte mode is set, so the version word is
 * read in the file's byte order. Writing clears the buffer, packs and converts.
 */
#include "datafile/TreeFileForm.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"

namespace {

// Alerts with the tree's name for any level outside 0..levels-1.
bool LevelOk(const TreeFileForm& form, int32_t level) {
  if (level >= 0 && level < form.levels) return true;
  char text[80];
  std::snprintf(text, sizeof text, "Fatal error: Illegal %s.Tree level!", form.tree);
  WriteAlertLine_Hooks(text);
  return false;
}

}  // namespace

int32_t FileBlockSize_TreeFileForm(const TreeFileForm& form, int32_t level) {
  return LevelOk(form, level) ? form.fileSizes[level] : 0;
}

bool VersionCheck_TreeFileForm(const TreeFileForm& form) {
  int32_t version = 0;
  // The version is the first four bytes of the buffer, read through the procedures InitProcs_Bytes
  // set.
  ProcessInt32_Bytes(0, version);
  if (version == 1000 || version == 9) return true;
  // 10..999 count as older and give the question its default; any other value is called unknown.
  const bool older = version >= 10 && version <= 999;
  char text[160];
  std::snprintf(text, sizeof text, "This is an %s \"%s\"-file version (v%d).\rLoad anyway?",
                older ? "older" : "unknown", form.kind, version);
  return YesNo_DataHooks(text, older);
}

bool FileToRam_TreeFileForm(const TreeFileForm& form, void* record, int32_t level, bool swap) {
  if (!LevelOk(form, level)) {
    *form.loadResult = 3;
    return false;
  }
  std::memcpy(form.buffer, record, form.fileSizes[level]);
  // Cleared to the memory size, which may differ from the file size just copied.
  std::memset(record, 0, form.memSizes[level]);
  InitProcs_Bytes(form.buffer, swap ? SwapMode_Bytes : CopyMode_Bytes);
  *form.loadResult = swap ? 2 : 1;
  // Loading a level restarts the counts of every deeper level and counts this record, e.g. a new
  // series (level 2) zeroes the sweep and trace counts.
  for (int32_t l = level + 1; l < form.levels; ++l) form.levelCounts[l] = 0;
  ++form.levelCounts[level];
  if (level == 0 && !VersionCheck_TreeFileForm(form)) {
    *form.loadResult = 3;
    WriteAlertLine_Hooks("User cancelled loading wrong version !");
    return false;
  }
  // On a converter failure loadResult keeps the 1 or 2 set above.
  if (!form.convert(record, level, false, swap)) {
    char text[80];
    std::snprintf(text, sizeof text, "Loading %s Tree: CRC error !", form.tree);
    WriteAlertLine_Hooks(text);
    return false;
  }
  return true;
}

bool RamToFile_TreeFileForm(const TreeFileForm& form, void* record, int32_t level, void*& fileRecord) {
  // The caller gets the buffer even when the level is refused.
  fileRecord = form.buffer;
  if (!LevelOk(form, level)) return false;
  std::memset(form.buffer, 0, form.fileSizes[level]);
  InitProcs_Bytes(form.buffer, PackMode_Bytes);
  form.convert(record, level, true, false);
  return true;
}
