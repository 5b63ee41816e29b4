// The "Analysis" window opened as the start opens it, on a headless screen
// whose alerts and file chooser are answered from the scripted queue: the
// settings and program state given back afterwards, display slot s showing
// trace kind 0, a fresh pool (no analysis file), no data file, an empty
// Notebook.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "analysis_window/OnlineDialog.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PModal.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"

class AnalysisWindowFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_SetupProcs();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    savedTrees = std::make_unique<FileTrees>(CurrTree_TreeTools);
    dialogs.Install(false);
    savedAlertLine = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = [](const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); };
    for (int32_t s = 0; s < kSlots_Setup; ++s) {
      Settings_Setup.TcKind[s] = 0;
      Settings_Setup.TcEnumerator[s] = int16_t(s - 1);
    }
    Settings_Setup.MultiChannels = 1;
    Settings_Setup.OnlineControl = 0;
    Settings_Setup.OnlineResults = 32;
    Settings_Setup.ActiveMethodIndex = 1;
    Settings_Setup.MethodScrollOffset = 0;
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(P("pool.onl").c_str()));
    State_StimBase = StimBaseState{};
    State_StimBase.Interactive = true;
    CurrTree_TreeTools = FileTrees{};
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    TakeNotebookLines();
  }
  void TearDown() override {
    if (started) Shutdown_OnlineDialog();
    if (CurrTree_TreeTools.OnlinePlotTree) Shutdown_Tree(CurrTree_TreeTools.OnlinePlotTree);
    ClearAnswers_PModal();
    WriteAlertLine_Hooks = savedAlertLine;
    dialogs.Remove();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    CurrTree_TreeTools = *savedTrees;
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }

  // The module start and the window as the start-up chain builds them;
  // assigned: the tell-tale file of the assigned pool lies in the folder.
  void Start(bool assigned = false) {
    EnterTemp();
    if (assigned) temp_folder::Put(P("EnableAssignedPool.On"), "");
    InitModules_OnlineDialog();
    started = true;
    ASSERT_TRUE(Initialize_OnlineDialog());
    TakeNotebookLines();
  }

  // The data file's analysis tree as a new data file gets it (the file
  // counts as open; nothing is written to it).
  void NewDataFileTree() {
    ASSERT_TRUE(CreateOnlinePlotTree_OnlineProcs(CurrTree_TreeTools.OnlinePlotTree, CurrTree_TreeTools.OnlinePlotRoot));
    CurrTree_TreeTools.DataFile.isOpen = true;
  }

  static DialogRecord& D() { return Dialog_OnlineDialog; }
  static DialogItem* It(int32_t i) {
    return D().items && i >= 1 && i <= D().itemCount && D().items[i]->defined ? D().items[i] : nullptr;
  }
  static bool Shown(int32_t i) { return It(i) && !It(i)->hidden && It(i)->enabled; }
  static bool Enabled(int32_t i) { return It(i) && It(i)->enabled; }
  static std::string Text(int32_t i) { return It(i) ? It(i)->text : "-"; }
  static int32_t ListCount(int32_t i) { return It(i) ? It(i)->part.list.count : -1; }
  static std::string ListText(int32_t i, int32_t j) {
    char t[80] = "";
    GetListText_ModDialogUt(D(), i, j, StrOut(t, 79));
    return t;
  }

  static int32_t Methods() { return OnlineRoot_OnlineBase ? Entries_Tree(OnlineRoot_OnlineBase) : 0; }
  static OnlineMethod* Method(int32_t n) { return static_cast<OnlineMethod*>(Get_Tree(OnlineRoot_OnlineBase, n)); }
  static std::vector<std::string> Names(OnlineRoot* root = OnlineRoot_OnlineBase) {
    std::vector<std::string> out;
    for (int32_t i = 1; root && i <= Entries_Tree(root); ++i)
      out.emplace_back(static_cast<OnlineMethod*>(Get_Tree(root, i))->Name);
    return out;
  }
  // Methods appended to the set in use until it holds n, named as given.
  static void AddMethods(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const int32_t n = Methods();
      auto* m = static_cast<OnlineMethod*>(Insert_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase, n + 1));
      ASSERT_NE(m, nullptr);
      FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
      std::memset(m->Name, 0, sizeof m->Name);
      Assign_Strings(m->Name, StrIn::C(name.c_str()));
      auto* f = static_cast<OnlineFunction*>(Insert_Tree(OnlinePool_OnlineBase, m, 1));
      ASSERT_NE(f, nullptr);
      FillDefaultFunction_OnlineProcs(f, 7);
    }
  }
  // The active function given a kind and fields, then presented.
  static OnlineFunction& Present(uint8_t kind, uint8_t baseline = 0, uint8_t cursorSource = 0,
                                 uint8_t copyFrom = 0, int16_t leftOp = 1) {
    OnlineFunction& f = *OnlineFunction_OnlineBase;
    f.Kind = kind;
    f.Baseline = baseline;
    f.CursorSource = cursorSource;
    f.CursorCopyFrom = copyFrom;
    f.LeftOp = leftOp;
    f.SourceVal = 0;
    ActivateFunctionKind_OnlineFill(false);
    return f;
  }
  static void Answer(const std::string& button) { QueueButton_PModal(button); }
  static void AnswerEdit(const std::string& text) {
    PScriptedAnswer a;
    a.button = "OK";
    a.texts = {{4, text}};
    QueueAnswer_PModal(a);
  }

  bool started = false;
  DataDialogsForTest dialogs;
  decltype(WriteAlertLine_Hooks) savedAlertLine = nullptr;
  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
  std::unique_ptr<FileTrees> savedTrees;
};
