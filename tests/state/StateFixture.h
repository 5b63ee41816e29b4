// Tests of the program state and the settings: a fresh temporary folder,
// and afterwards the command line, the program's names, the edition, the
// Notebook record, the settings and the shared state given back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/TempFolderFixture.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

class StateFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_SetupProcs();
    std::memcpy(savedCommandLine, CommandLine_MacEnv, sizeof savedCommandLine);
    std::memcpy(savedLongName, LongName_MacEnv, sizeof savedLongName);
    std::memcpy(savedVersion, Version_MacEnv, sizeof savedVersion);
    savedKind = ProgramKind_StimBase;
    savedAmplOnly = AmplOnly_StimBase;
    savedAlert = PathsAlert_SetupProcs;
    PathsAlert_SetupProcs = RecordAlert;
    alerts.clear();
    CommandLine_MacEnv[0] = '\0';
    Assign_Strings(LongName_MacEnv, "Galvora");
    Assign_Strings(ProgramName_StimBase, "Galvora");
    ProgramKind_StimBase = 2;
    AmplOnly_StimBase = false;
    ResetDefaults_Hooks();
  }

  void TearDown() override {
    std::memcpy(CommandLine_MacEnv, savedCommandLine, sizeof savedCommandLine);
    std::memcpy(LongName_MacEnv, savedLongName, sizeof savedLongName);
    std::memcpy(Version_MacEnv, savedVersion, sizeof savedVersion);
    ProgramKind_StimBase = savedKind;
    AmplOnly_StimBase = savedAmplOnly;
    PathsAlert_SetupProcs = savedAlert;
    // The defaults of both records as at start, from the home folder (not
    // from the temporary one with its switch files); the folders are given
    // back afterwards.
    SetDirectory_IOBase("");
    Defaults_StimBase();
    InitSettings_SetupProcs(false);
    ResetDefaults_Hooks();
    TempFolderFixture::TearDown();
  }

  static void RecordAlert(const char* t1, const char*, const char*, const char*) { alerts.push_back(t1); }

  // Creates a folder below the temporary one; returns its full name with "/".
  std::string Folder(const std::string& relative) {
    std::string path = tmp + relative;
    std::string cmd = "mkdir -p '" + path + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    return path.back() == '/' ? path : path + "/";
  }

  static std::string Current() {
    char folder[256];
    GetDirectory_IOFiles(folder);
    return folder;
  }

  static inline std::vector<std::string> alerts;
  char savedCommandLine[sizeof CommandLine_MacEnv];
  char savedLongName[sizeof LongName_MacEnv];
  char savedVersion[sizeof Version_MacEnv];
  ProgramKind savedKind = 2;
  bool savedAmplOnly = false;
  BigAlertProc savedAlert = nullptr;
};
