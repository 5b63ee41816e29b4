// Loads one input as the analysis file and checks what must hold for any
// input: no crash or hang, a failed load leaves the pool in memory as it
// was, a successful one stores a file that reads back and stores again to
// the same bytes, and the multi-channel expansion of what was read works.
// Shared by the libFuzzer target (tests/fuzz/OnlineFileFuzz.cpp) and the
// corpus replay test.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace onl_fuzz {

inline void Quiet(const char*) {}
inline void QuietLn() {}

inline std::string Base() {
  const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
  return dir + "galvora-onlfuzz-" + std::to_string(getpid());
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's state for loading: display slot s shows trace kind 0 with
// enumerator s - 1, no questions answered (each takes its default), the
// Notebook and alerts quiet.
inline void Setup() {
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_SetupProcs();
  InitModule_OnlineFill();
  InitModule_OnlineProcs();
  for (int32_t s = 0; s < kSlots_Setup; ++s) {
    Settings_Setup.TcKind[s] = 0;
    Settings_Setup.TcEnumerator[s] = int16_t(s - 1);
  }
  Settings_Setup.MultiChannels = 1;
  State_StimBase.Interactive = false;
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
}

// FALSE when an invariant is broken.
inline bool Load(const uint8_t* data, size_t size) {
  const std::string base = Base();
  const std::string input = base + ".onl", first = base + "-1.onl", second = base + "-2.onl";
  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return true;
  }
  ClearAnswers_PModal();
  Shutdown_OnlineProcs();
  Assign_Strings(Settings_Setup.OnlineFile, "");
  if (!LoadDefault_OnlineProcs() || !MasterRoot_OnlineBase) return false;
  auto* kept = static_cast<OnlineMethod*>(Get_Tree(MasterRoot_OnlineBase, 1));
  Assign_Strings(kept->Name, "kept");
  OnlineRoot* const root = MasterRoot_OnlineBase;
  Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(input.c_str()));
  bool sound = true;
  if (!Load_OnlineProcs(false)) {
    sound = MasterRoot_OnlineBase == root && Entries_Tree(root) == 1 &&
            std::strcmp(static_cast<OnlineMethod*>(Get_Tree(root, 1))->Name, "kept") == 0;
  } else if (!MasterRoot_OnlineBase || !OnlineRoot_OnlineBase) {
    sound = false;
  } else {
    Settings_Setup.MultiChannels = 8;
    Expand_OnlineProcs();
    Collapse_OnlineProcs();
    Settings_Setup.MultiChannels = 1;
    sound = Store_TreeFiles(StrIn::C(first.c_str()), CipherKey{}, MasterPool_OnlineBase, true) == 0;
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(first.c_str()));
    sound = sound && Load_OnlineProcs(false) &&
            Store_TreeFiles(StrIn::C(second.c_str()), CipherKey{}, MasterPool_OnlineBase, true) == 0 &&
            Slurp(first) == Slurp(second);
  }
  Shutdown_OnlineProcs();
  std::remove(input.c_str());
  std::remove(first.c_str());
  std::remove(second.c_str());
  return sound;
}

}  // namespace onl_fuzz
