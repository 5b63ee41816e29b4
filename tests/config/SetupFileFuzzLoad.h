// Reads one input as a configuration file and checks what must hold for any
// input: no crash or hang, and a refused file leaves the settings record
// exactly as it was. Shared by the libFuzzer target
// (tests/fuzz/SetupFileFuzz.cpp) and the randomized test of the test run.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/SetupFile.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace setup_fuzz {

inline void Quiet(const char*) {}
inline void QuietLn() {}

inline std::string Folder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/"; }

inline void Setup() {
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_Alert();
  InitModule_SetupFile();
  Assign_Strings(ProgramName_StimBase, "Galvora");
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
}

// FALSE when a refused file changed the record.
inline bool Load(const uint8_t* data, size_t size) {
  const std::string name = Folder() + "galvora-setfuzz-" + std::to_string(getpid()) + ".set";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return true;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  InitSettings_SetupProcs(false);
  Settings_Setup.ShownTraces = 7;
  auto before = std::make_unique<ProgramSettings>();
  std::memcpy(static_cast<void*>(before.get()), &Settings_Setup, sizeof Settings_Setup);
  IOHandle file;
  bool sound = true;
  if (Open_IOBytes(StrIn::C(name.c_str()), nullptr, IORead, file)) {
    bool defaultsSet = false;
    const bool read = Read_SetupFile(StrIn::C(name.c_str()), file, defaultsSet);
    Close_IOBytes(file);
    if (!read) sound = std::memcmp(before.get(), &Settings_Setup, sizeof Settings_Setup) == 0;
  }
  std::remove(name.c_str());
  return sound;
}

}  // namespace setup_fuzz
