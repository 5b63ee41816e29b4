// The "Protocol Editor" window opened on the headless screen as the start
// chain opens it, with the user's buttons and list choices played through
// the dialog framework.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

class EditorWindowFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    savedKind = ProgramKind_StimBase;
    ProgramKind_StimBase = 2;
    InitSettings_SetupProcs(false);
    State_StimBase.Interactive = true;
    State_StimBase.ProtocolRunning = false;
    State_StimBase.SetupReadOnly = false;
    Settings_Setup.ProtShow = true;
    ResetDefaults_ProtHooks();
    dialogs.Install(false);
    dir = std::filesystem::temp_directory_path() / ("editor-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // As in the program: the window layer's alert lines go to the Notebook.
    WriteAlertLine_Hooks = [](const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); };
    InitModules_ProtDialog();
  }
  void TearDown() override {
    Shutdown_ProtDialog();
    ResetDefaults_ProtHooks();
    dialogs.Remove();
    std::filesystem::remove_all(dir);
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    ProgramKind_StimBase = savedKind;
    OpenDialogFixture::TearDown();
  }

  // The window as the chain builds it, with the pool of file (if any) loaded.
  void Open(const std::string& file = "") {
    ASSERT_TRUE(Initialize_ProtDialog());
    if (!file.empty()) {
      Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(file.c_str()));
      ASSERT_TRUE(Load_ProtDialog(false, true));
    }
    Show_ModDialog(&D());
    D().active = true;
    UpdateEvents_ProtDialog(false);
    TakeNotebookLines();
    TakeAlertTexts();
  }

  static DialogRecord& D() { return Dialog_ProtDialog; }
  static DialogItem* It(int32_t i) { return Items_ProtDialog[i]; }

  // The user presses button i: refused by the window's check, or run.
  // The user presses button i or chooses list entry (from 0) of list i:
  // refused by the window's check, or run.
  static void Play(int32_t i, MacroItem r) {
    if (D().helpProc(i)) return;
    r.item = int16_t(i);
    StoreItemValue_ModDialog(&D(), i, D().lastValue, false);
    PlaybackItem_ModDialog(&D(), r, true);
  }
  static void Press(int32_t i) {
    MacroItem r{};
    r.value.boolean = true;
    Play(i, r);
  }
  static void Choose(int32_t i, int16_t entry) {
    MacroItem r{};
    r.value.words[0] = entry;
    Play(i, r);
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t k = 1; ProtocolRoot_ProtBase && k <= Entries_Tree(ProtocolRoot_ProtBase); ++k)
      out.emplace_back(static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, k))->name);
    return out;
  }
  static std::string Title() { return It(0)->text; }

  std::filesystem::path dir;
  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
  ProgramKind savedKind = 2;
  DataDialogsForTest dialogs;
};
