// What every file reader's fuzz target shares: the input written as a file
// of the reader's extension in a folder of this process (in memory where
// /dev/shm is writable; removed as the process ends, and those of ended
// processes as the next one starts), the headless screen started once, the Notebook and
// alerts quiet, and no scripted answers or shown dialogs kept from one input
// to the next, so memory stays flat over millions of inputs.
#pragma once
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// Removes the folder and what the inputs left in it.
inline void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The folders that processes which no longer run left behind (a run ended
// by a finding, a time-out or a kill has no exit to clean up at).
inline void RemoveLeftFolders(const std::string& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("galvora-fuzz-", 0) != 0) continue;
    const std::string digits = name.substr(13);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t owner = pid_t(std::stol(digits));
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    RemoveFolder(entry.path().string());
  }
}

// The folder of this process's inputs, made on the first call and removed
// with everything in it when the process ends.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    RemoveLeftFolders(base);
    std::string f = base + "galvora-fuzz-" + std::to_string(getpid()) + "/";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  static const bool cleanup = (std::atexit([] { RemoveFolder(Folder()); }), true);
  (void)cleanup;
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
