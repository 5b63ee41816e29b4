// The controller of the batch program tests: tests/batch/batch_controller.py
// run with the given arguments (its limits stretched by the build's
// slowdown), its output followed by "STATUS <code>".
#pragma once

#include <cstdio>
#include <string>

#include "tests/Slowdown.h"

inline std::string RunController(const std::string& arguments) {
  const std::string command = std::string(GALVORA_PYTHON) + " " + GALVORA_SOURCE + "/tests/batch/batch_controller.py " +
                              "--patience " + std::to_string(Slowdown_Tests) + " " + arguments + " 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    out += "STATUS " + std::to_string(pclose(p)) + "\n";
  }
  return out;
}
