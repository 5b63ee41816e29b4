// Tests of the stimulus pool: a headless screen, the settings and program
// state as after start-up (given back afterwards), no pool, the neighbour
// services at their least forms, an empty Notebook, no scripted answers and
// a temporary folder whose "pool.pgf" is the configured pool file.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"
#include "tests/window/ScreenLinesFixture.h"

class PoolFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_SetupProcs();
    InitModule_PgfPool();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    savedKind = ProgramKind_StimBase;
    ResetDefaults_PgfHooks();
    // The pool's own behaviour is under test: the stimulus check, which
    // repairs sequences, passes every sequence unchanged here.
    CheckStim_PgfHooks = [](TreeHandle, Stimulation* s, bool&, bool, bool) {
      if (s) s->IsValid = true;
      return true;
    };
    CheckSampleInterval_PgfHooks = [](Stimulation*, bool, bool&, bool& changed) {
      changed = false;
      return true;
    };
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    State_StimBase.Interactive = true;
    State_StimBase.MaxSamplePoints = 500000;
    Assign_Strings(TextVersion_StimBase, "v2.90.5 test");
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(File("pool.pgf").c_str()));
    Settings_Setup.HoldOut = 2;
    Settings_Setup.CurrentIn = 3;
    DefaultSettings_PgfPool = false;
    LoadStartupPgf_PgfBase = false;
    MergeName_PgfPool[0] = 0;
    Notebook();
  }

  void TearDown() override {
    Shutdown_PgfPool();
    ClearAnswers_PModal();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    ProgramKind_StimBase = savedKind;
    ResetDefaults_PgfHooks();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }

  std::string File(const char* name) const { return tmp + name; }

  static Stimulation* Seq(int32_t n) { return static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, n)); }
  static int32_t SeqCount() { return PgfPoolRoot_PgfBase ? Entries_Tree(PgfPoolRoot_PgfBase) : 0; }
  // Appends a default sequence of that name to the pool.
  static Stimulation* Add(const char* name) {
    return GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrIn::C(name));
  }

  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() { return TakeNotebookLines(); }

  // The texts of the alerts shown since the last call.
  static std::vector<std::string> Alerts() { return TakeAlertTexts(); }

  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
  ProgramKind savedKind = 2;
};
