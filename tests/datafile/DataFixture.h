// Tests of the data file's trees: the settings and program state as after
// start-up (given back afterwards), the trees of a new data file in
// CurrTree_TreeTools, open for writing so that markers can be added, the
// Notebook record cleared, the program's alerts and file chooser answering
// from the headless back end's script, and a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/TempFolderFixture.h"
#include "core/TreeFiles.h"
#include "DataDialogsForTest.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

class DataFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    ResetDefaults_Hooks();
    dialogs.Install();
    ASSERT_TRUE(CreateTrees_TreeTools(CurrTree_TreeTools));
    CurrTree_TreeTools.DataFile.isOpen = true;  // markers need an open, writable file
    CurrTree_TreeTools.Writable = true;
    // An open file has a name; the trees stored beside it go to the test's
    // folder, never beside the program where other tests look.
    Assign_Strings(CurrTree_TreeTools.FilePath, StrIn::C((tmp + "Fixture.dat").c_str()));
  }

  void TearDown() override {
    CurrTree_TreeTools.DataFile.isOpen = false;
    CurrTree_TreeTools.FilePath[0] = 0;
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    ResetDefaults_Hooks();
    dialogs.Remove();
    TempFolderFixture::TearDown();
  }

  // The messages of the alerts that were shown; Forget() forgets them, the
  // answers not taken yet and the beeps.
  static std::vector<std::string> Questions() {
    std::vector<std::string> q;
    for (const auto& r : Asked_Test()) q.push_back(r.text);
    return q;
  }
  void Forget() {
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    dialogs.beepsBefore = BeepCount_PBackend();
  }

  DataDialogsForTest dialogs;

  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
};
