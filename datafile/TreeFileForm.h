// What the file forms of the data tree ("Pulsed") and the stimulus tree
// ("Stim") share around their record converters: the level check, the copy
// of a loaded block into the converter's buffer and the cleared memory
// record, the byte order of the file, the level counters that the record
// checksums name, and the version question before the root of a file of
// another version. Each tree gives its sizes, buffer and converter.
#pragma once
#include <cstdint>

struct TreeFileForm {
  const char* tree;          // "Pulsed", "Stim": the name in the alerts
  const char* kind;          // "pul", "pgf": the file kind in the version question
  int32_t levels;
  const int32_t* fileSizes;  // per level
  const int32_t* memSizes;   // per level
  uint8_t* buffer;           // the converter's block, as large as the largest file record
  int32_t* levelCounts;      // the records seen per level since the last of the level above
  uint8_t* loadResult;       // 1 loaded, 2 loaded and swapped, 3 refused
  // Converts the record of a level between memory and the buffer (writing:
  // into the buffer); FALSE on a checksum error. The root gets the present
  // version before it is written.
  bool (*convert)(void* record, int32_t level, bool writing, bool swap);
};

// The file block size of a level, 0 (with an alert) for no level.
int32_t FileBlockSize_TreeFileForm(const TreeFileForm& form, int32_t level);
// Version 1000 and 9 load; an older (10..999) or unknown version asks.
bool VersionCheck_TreeFileForm(const TreeFileForm& form);
bool FileToRam_TreeFileForm(const TreeFileForm& form, void* record, int32_t level, bool swap);
bool RamToFile_TreeFileForm(const TreeFileForm& form, void* record, int32_t level, void*& fileRecord);
