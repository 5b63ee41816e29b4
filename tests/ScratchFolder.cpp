// Every test process works in a folder of its own under the temporary
// folder. Tests that start the program read and write its configuration,
// pool and keys files in the current folder; run side by side in one folder,
// one test would start with what another wrote (a start-up dialog or a
// potentiostat alert waiting for an answer that never comes).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = base + "/galvora-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0) path = pattern;
  }
  ~ScratchFolder() {
    if (path.empty()) return;
    if (chdir("/") != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

ScratchFolder scratch;

}  // namespace
