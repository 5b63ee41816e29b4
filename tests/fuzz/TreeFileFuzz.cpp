// libFuzzer target for the tree-file reader: every input is written to a
// file and loaded into trees of two shapes, read as file information and
// listed. Nothing may crash, hang or leak past the tree's own buffer.
// Built and run by tools/fuzz.sh; not part of the normal build.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

void Quiet(const char*) {}
void QuietLn() {}

// Converts the first word of each record through the field processors, as
// the program's own converters do.
bool ToRam(void* record, int32_t, int32_t fileSize, bool swap) {
  if (fileSize < 4) return true;
  uint8_t work[4];
  std::memcpy(work, record, 4);
  int32_t first = 0;
  InitProcs_Bytes(work, swap ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessInt32_Bytes(0, first);
  std::memcpy(record, &first, 4);
  return first != 0x0BADF00D;  // lets the fuzzer reach the converter failure
}

std::string path;

void Setup() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
  // A memory file system where there is one: the loader opens the file
  // three times per input.
  path = fuzz_driver::Folder() + "input.tree";
}

void LoadAs(int32_t levels, const int32_t* mem, const int32_t* file) {
  TreeHandle t = Define_Tree("Fuzz", levels, TreeSizesIn(mem, levels - 1),
                             TreeSizesIn(file, levels - 1), ToRam, nullptr, nullptr);
  if (!t) __builtin_trap();
  int32_t n = 0;
  int32_t sizes[8] = {};
  void* root = nullptr;
  int32_t code = Load_TreeFiles(StrIn::C(path.c_str()), nullptr, t, n,
                                TreeSizesOut(sizes, levels - 1), root);
  if ((code == 0) != (root != nullptr) || (code != 0 && Error_Tree[0] == 0)) __builtin_trap();
  Shutdown_Tree(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  const int32_t mem3[3] = {16, 8, 4};
  const int32_t file3[3] = {8, 4, 4};
  LoadAs(3, mem3, file3);
  const int32_t mem8[8] = {4, 4, 4, 4, 4, 4, 4, 4};
  LoadAs(8, mem8, mem8);

  int32_t n = 0;
  int32_t sizes[8];
  bool swap = false;
  uint8_t block[16];
  int32_t blockSize = sizeof block;
  LoadInfo_TreeFiles(StrIn::C(path.c_str()), nullptr, n, sizes, swap, block, blockSize);
  List_TreeFiles(StrIn::C(path.c_str()));
  return 0;
}
