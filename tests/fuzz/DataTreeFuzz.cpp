// libFuzzer target for the data-tree and stimulus-tree loaders: every input
// is written to a file and loaded as a data tree and as a stimulus tree of
// a new data file (open for writing, so marker times become markers), in
// GLP mode on every other input so that the check-sum questions run too.
// Nothing may crash, hang or leak past the tree's own buffer. Built and run
// by tools/fuzz-datafile.sh; the corpus is replayed by a normal test.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "datafile/DataHooks.h"
#include "datafile/PulsedFile.h"
#include "datafile/StimFile.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

void Quiet(const char*) {}
void QuietLn() {}
bool AnswerYes(const char*, bool) { return true; }
int32_t AnswerLast(const char*, const char*, const char*, const char*, int32_t) { return 2; }

std::string path;

void Setup() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
  YesNo_DataHooks = AnswerYes;  // reach every converter
  Choice_DataHooks = AnswerLast;
  path = fuzz_driver::Folder() + "input.tree";
}

}  // namespace

void LoadDataAndStimTrees(const char* file, bool glp) {
  FileTrees& t = CurrTree_TreeTools;
  if (!CreateTrees_TreeTools(t)) __builtin_trap();
  t.DataFile.isOpen = true;
  t.Writable = !glp;
  State_StimBase.GLP = glp;
  int32_t levels = 0;
  int32_t sizes[8] = {};
  void* root = nullptr;
  TreeHandle data = Define_Tree("FuzzPulsed.VR", 5, RamSizes_Pulsed, FileSizes_PulsedFile,
                                FileToRam_PulsedFile, RamToFile_PulsedFile,
                                RecordInit_PulsedFile);
  int32_t code = Load_TreeFiles(StrIn::C(file), nullptr, data, levels, TreeSizesOut(sizes, 4), root);
  if ((code == 0) != (root != nullptr)) __builtin_trap();
  Shutdown_Tree(data);
  root = nullptr;
  TreeHandle stim = Define_Tree("FuzzStim.VR", 4, RamSizes_Stim, FileSizes_StimFile,
                                FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  code = Load_TreeFiles(StrIn::C(file), nullptr, stim, levels, TreeSizesOut(sizes, 3), root);
  if ((code == 0) != (root != nullptr)) __builtin_trap();
  Shutdown_Tree(stim);
  t.DataFile.isOpen = false;
  State_StimBase.GLP = false;
  DeleteTrees_TreeTools(t);
}

#ifndef DATATREE_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  LoadDataAndStimTrees(path.c_str(), size % 2 == 1);
  return 0;
}
#endif
