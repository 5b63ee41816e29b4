// Tests of the analysis pool: a headless screen whose alerts and file
// chooser are answered from the scripted queue, the settings and program
// state given back afterwards, display slot s showing trace kind 0 with
// enumerator s - 1 (stored as s), no pool, an empty Notebook, and analysis
// files built by tests/analysis/onl_pool.py in the test's folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "core/Buffer.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataHooks.h"
#include "platform/PModal.h"
#include "records/OnlineFile.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"

// tests/analysis/RecordQuestions.cpp
void AskRecordQuestions_ForTest(bool on);

class OnlinePoolFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_SetupProcs();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    dialogs.Install(false);
    AskRecordQuestions_ForTest(true);
    // The record readers' alert lines reach the Notebook, as in the program.
    savedAlertLine = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = [](const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); };
    InitModule_OnlineFill();
    InitModule_OnlineProcs();
    Shutdown_OnlineProcs();
    for (int32_t s = 0; s < kSlots_Setup; ++s) {
      Settings_Setup.TcKind[s] = 0;
      Settings_Setup.TcEnumerator[s] = int16_t(s - 1);
    }
    Settings_Setup.MultiChannels = 1;
    Settings_Setup.OnlineControl = 0;
    State_StimBase = StimBaseState{};
    State_StimBase.Interactive = true;
    Assign_Strings(TextVersion_StimBase, "v2.90.5 test");
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(P("pool.onl").c_str()));
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Notebook();
  }
  void TearDown() override {
    Shutdown_OnlineProcs();
    ClearAnswers_PModal();
    AskRecordQuestions_ForTest(false);
    WriteAlertLine_Hooks = savedAlertLine;
    dialogs.Remove();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    InitModule_OnlineFile();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }

  // The bytes onl_pool.py builds (FALSE result: no python3).
  static bool Script(const std::string& out, const std::string& order, const std::string& options = "") {
    const std::filesystem::path script =
        std::filesystem::path(GALVORA_FIXTURES).parent_path() / "analysis" / "onl_pool.py";
    const std::string cmd = std::string(GALVORA_PYTHON) + " '" + script.string() + "' '" + out + "' " + order +
                            " pool --version-text 'v2.90.5 test' " + options;
    return std::system(cmd.c_str()) == 0;
  }
  // A golden file of the given order in the test's folder; its path.
  std::string Golden(const std::string& name, const std::string& order = "little", const std::string& options = "") {
    const std::string path = P(name.c_str());
    if (!Script(path, order, options)) ADD_FAILURE() << "onl_pool.py failed";
    return path;
  }

  static std::vector<std::string> Notebook() { return TakeNotebookLines(); }
  static std::vector<std::string> Alerts() { return TakeAlertTexts(); }
  // Answers of the next alerts and choosers, in order.
  static void Answer(int32_t item) {
    PScriptedAnswer a;
    a.item = item;
    QueueAnswer_PModal(a);
  }
  // The chooser's name field (the file's path), then its default button.
  static void AnswerText(int32_t item, const std::string& text) {
    PScriptedAnswer a;
    a.item = item;
    a.texts = {{8, text}};
    QueueAnswer_PModal(a);
  }
  // The field of a text or number question, then "OK".
  static void AnswerEdit(const std::string& text) {
    PScriptedAnswer a;
    a.button = "OK";
    a.texts = {{4, text}};
    QueueAnswer_PModal(a);
  }

  static int32_t Methods() { return OnlineRoot_OnlineBase ? Entries_Tree(OnlineRoot_OnlineBase) : 0; }
  static OnlineMethod* Method(int32_t n) { return static_cast<OnlineMethod*>(Get_Tree(OnlineRoot_OnlineBase, n)); }
  static OnlineFunction* Function(OnlineMethod* m, int32_t n) { return static_cast<OnlineFunction*>(Get_Tree(m, n)); }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= Methods(); ++i) out.emplace_back(Method(i)->Name);
    return out;
  }

  DataDialogsForTest dialogs;
  decltype(WriteAlertLine_Hooks) savedAlertLine = nullptr;
  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
};

// Byte positions in a file of onl_pool.py's pool: the tree header (20
// bytes), the root (64) and its count, method "IV" with its count, then its
// four functions, each followed by its count.
namespace onl_layout {
constexpr size_t kRoot = 20;
constexpr size_t kIV = kRoot + 64 + 4;
constexpr size_t kIVFunction1 = kIV + 2640 + 4;
constexpr size_t FunctionRecord(int n) { return kIVFunction1 + size_t(n - 1) * (168 + 4); }
constexpr size_t Graph(int g) { return kIV + 40 + 152 * size_t(g); }
}  // namespace onl_layout
