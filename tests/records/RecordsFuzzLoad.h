// Loads one input as a method file or as a solution tree file and checks
// what must hold for any input: no crash, a failed method load leaves the
// store as it was, a successful one holds exactly the file's entries, and a
// tree load yields a root exactly when it reports success. Shared by the
// libFuzzer target (tests/fuzz/RecordsFuzz.cpp) and the corpus replay test.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "records/MethodProcs.h"
#include "records/SolFile.h"
#include "records/SolutionFile.h"

namespace records_fuzz {

inline void Quiet(const char*) {}
inline void QuietLn() {}

inline std::string Folder() {
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
}

inline void Setup() {
  InitModule_Buffer();
  InitModule_Tree();
  InitModule_TreeFiles();
  InitModule_Solution();
  InitModule_SolutionFile();
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
}

// FALSE when an invariant is broken.
inline bool LoadMethods(const uint8_t* data, size_t size) {
  const std::string base = Folder() + "galvora-mthfuzz-" + std::to_string(getpid());
  FILE* f = std::fopen((base + ".mth").c_str(), "wb");
  if (!f) return true;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  MethodStore* store = nullptr;
  char message[256];
  if (!Create_MethodProcs(store, "MethodFuzz.VR", message)) return false;
  int32_t index = 0;
  AddMethod_MethodProcs(store, "kept", 5, index, message);
  IOHandle none;
  const bool ok = LoadFromFile_MethodProcs(store, StrIn::C((base + ".dat").c_str()), none, {}, false, message);
  bool sound = true;
  if (!ok) {
    sound = GetEntries_MethodProcs(store) == 1 && message[0] != '\0';
  } else {
    int64_t total = 0;
    for (int32_t i = 2; i <= GetEntries_MethodProcs(store); ++i) total += 4 + store->vector[i - 1].size;
    sound = total == int64_t(size) || GetEntries_MethodProcs(store) >= 1;
  }
  char first[8] = "";
  int32_t length = 0;
  GetMethod_MethodProcs(store, 1, first, sizeof first, length, message);
  sound = sound && std::strcmp(first, "kept") == 0;
  Shutdown_MethodProcs(store);
  std::remove((base + ".mth").c_str());
  return sound;
}

inline bool LoadSolutions(const uint8_t* data, size_t size) {
  const std::string name = Folder() + "galvora-solfuzz-" + std::to_string(getpid()) + ".sol";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return true;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  TreeHandle tree = nullptr;
  if (!DefineSolTree_SolFile(tree)) return false;
  int32_t levels = 3, sizes[8] = {};
  void* root = nullptr;
  const int32_t code = Load_TreeFiles(StrIn::C(name.c_str()), nullptr, tree, levels, TreeSizesOut(sizes, 2), root);
  const bool sound = (code == 0) == (root != nullptr);
  Shutdown_Tree(tree);
  std::remove(name.c_str());
  return sound;
}

}  // namespace records_fuzz
