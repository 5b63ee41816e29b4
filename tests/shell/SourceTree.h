// Where the whole-program checks find the source tree and the build, and
// how they read a file of either whole.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace source_tree {

inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(GALVORA_FIXTURES).parent_path().parent_path();
}

// The build folder of the running test binary (build/tests/tests_x).
inline std::filesystem::path BuildFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path().parent_path();
}

inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace source_tree
