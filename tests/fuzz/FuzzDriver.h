// What every file reader's fuzz target shares: the input written as a file
// of the reader's extension in a folder of this process (in memory where
// /dev/shm is writable), the headless screen started once, the Notebook and
// alerts quiet, and no scripted answers or shown dialogs kept from one input
// to the next, so memory stays flat over millions of inputs.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Hooks.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"

namespace fuzz_driver {

inline void Quiet(const char*) {}
inline void QuietLn() {}

// The Notebook's and the alert line's writers write nothing.
inline void QuietHooks() {
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
}

// The folder of this process's inputs, made on the first call.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    std::string f = base + "galvora-fuzz-" + std::to_string(getpid()) + "/";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  return folder;
}

// Writes the input as Folder() + name and gives back that path.
inline std::string Put(const uint8_t* data, size_t size, const char* name) {
  const std::string path = Folder() + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// The headless screen, started once per process.
inline void Headless() {
  static const bool started = (Start_PBackend(Headless_PBackend, 1024, 768), true);
  (void)started;
}

// Forgets the dialogs shown, the answers and the alert texts left over from
// the last input.
inline void Forget() {
  ClearAnswers_PModal();
  ClearAppeared_PModal();
  ParamText_PModal("", "", "", "");
}

}  // namespace fuzz_driver
