// One start of the program in a child process forked from the test, so
// that every start begins from the state of a fresh process. The child
// runs body, which writes what it saw into the report file; the parent
// waits until the child has ended (killing it, and failing, after two
// minutes) and returns the report's text.
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/TempFolderFixture.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "shell/AppEnvironment.h"
#include "shell/Program.h"
#include "state/StimBase.h"

template <typename Body>
std::string RunInChild(const std::string& report, Body body) {
  std::remove(report.c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  if (pid < 0) return "";
  int status = 0;
  for (int i = 0; i < 2400 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end";
  }
  return temp_folder::Slurp(report);
}

// The text's lines without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

// A fresh start of the headless program under the fake clock: no
// configuration file yet, the heap, the events and the scripted answers
// cleared, the edition's definition installed.
inline void PrepareStart() {
  Clear_Strings(SettingsFile_StimBase);
  Terminated_MacEnv = false;
  Shutdown_Buffer();
  InstallFakeClock(100.0, 1.0e9);
  Start_PBackend(Headless_PBackend, 1024, 768);
  ClearQueue_PEvents();
  InitModule_Program();
  InitModule_AppEnvironment();
  DefineProgramProc_MacEnv = Define_Program;
  ClearAppeared_PModal();
  ClearAnswers_PModal();
}
