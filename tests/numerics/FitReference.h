// Test helpers for the fits, matrices and searches: capturing Notebook
// lines, and running a small reference script under the system Python with
// numpy/scipy, exchanging numbers through temporary files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Hooks.h"

namespace fit_reference {

// Collects the Notebook lines written while it exists.
struct NotebookCapture {
  static inline std::vector<std::string> lines;
  static inline std::string pending;
  NotebookTextProc savedString = WriteString_Hooks;
  NotebookTextProc savedLine = WriteLine_Hooks;
  NotebookProc savedLn = WriteLn_Hooks;

  static void String(const char* t) { pending += t ? t : ""; }
  static void Ln() {
    lines.push_back(pending);
    pending.clear();
  }
  static void Line(const char* t) {
    String(t);
    Ln();
  }
  NotebookCapture() {
    lines.clear();
    pending.clear();
    WriteString_Hooks = String;
    WriteLine_Hooks = Line;
    WriteLn_Hooks = Ln;
  }
  ~NotebookCapture() {
    WriteString_Hooks = savedString;
    WriteLine_Hooks = savedLine;
    WriteLn_Hooks = savedLn;
  }
};

inline std::filesystem::path TempPath(const std::string& stem) {
  static int serial = 0;
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
}

// TRUE when the reference interpreter with numpy and scipy can be run.
inline bool PythonAvailable() {
  static const bool available = [] {
    if (!std::filesystem::exists(GALVORA_PYTHON)) return false;
    const std::string command = std::string(GALVORA_PYTHON) +
                                " -c 'import numpy, scipy.stats, scipy.optimize' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }();
  return available;
}

// Runs script with sys.argv[1] the input file (the numbers of input, one a
// line, full precision) and sys.argv[2] the output file, and returns the
// whitespace-separated numbers the script wrote there. Empty on failure.
inline std::vector<double> RunPython(const std::string& script,
                                     const std::vector<double>& input) {
  const auto scriptPath = TempPath("galvora-ref.py");
  const auto inPath = TempPath("galvora-ref-in");
  const auto outPath = TempPath("galvora-ref-out");
  {
    std::ofstream s(scriptPath);
    s << script;
    std::ofstream in(inPath);
    in.precision(17);
    for (double v : input) in << v << '\n';
  }
  const std::string command = std::string(GALVORA_PYTHON) + " " +
                              scriptPath.string() + " " + inPath.string() +
                              " " + outPath.string();
  std::vector<double> result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(outPath);
    std::string token;
    while (out >> token) result.push_back(std::strtod(token.c_str(), nullptr));
  }
  std::error_code ec;
  std::filesystem::remove(scriptPath, ec);
  std::filesystem::remove(inPath, ec);
  std::filesystem::remove(outPath, ec);
  return result;
}

}  // namespace fit_reference

#define SKIP_WITHOUT_PYTHON()                                          \
  do {                                                                 \
    if (!fit_reference::PythonAvailable())                             \
      GTEST_SKIP() << "no " GALVORA_PYTHON " with numpy and scipy";    \
  } while (0)
