// What the data file open fuzzer does with one input, shared with the test
// that replays its corpus: the input is written as a ".dat" file and opened
// read-only as the File menu opens it (header, every tree of the bundle,
// the check of the largest trace, the repairs, the Y ranges read from the
// samples), then closed. Nothing may crash, hang or touch memory outside
// its buffers; the fuzzer answers every question "yes".
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace datafile_open_fuzz {

inline void Quiet(const char*) {}
inline void QuietLn() {}
inline bool AnswerYes(const char*, bool) { return true; }
inline int32_t AnswerLast(const char*, const char*, const char*, const char*, int32_t) { return 2; }

// Quiet hooks that answer every question "yes", so every converter runs.
inline void QuietHooks() {
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
  YesNo_DataHooks = AnswerYes;
  Choice_DataHooks = AnswerLast;
}

// The modules, a scratch vector as after start-up, no alerts, quiet hooks.
inline void Setup() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_DataFile();
  InitModule_FileIO();
  static std::vector<uint8_t> scratch(1 << 16);
  State_StimBase.ScratchVector = scratch.data();
  State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
  State_StimBase.Interactive = false;
  QuietHooks();
}

// Opens the input, written to path (a ".dat" name), read-only and closes it.
inline void OpenOne(const uint8_t* data, size_t size, const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Settings_Setup.UseBundle = true;
  Settings_Setup.NotebookAutoStore = false;
  Assign_Strings(Settings_Setup.DataFile, StrIn::C(path.c_str()));
  OpenFiles_FileIO(true, false, ReadFile_FileIO, false);
  CloseFiles_FileIO(false);
}

}  // namespace datafile_open_fuzz
