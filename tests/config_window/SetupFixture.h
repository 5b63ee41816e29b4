// The Configuration window on the headless screen, built per test over
// fresh default settings in a temporary folder, with helpers that act on
// its items as a user does and read what appeared.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/SetupHooks.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "control/ControlDialog.h"
#include "core/IOFiles.h"
#include "daq/serial/SIO.h"
#include "core/MacEnv.h"
#include "dialogs/OpenDialogFixture.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

#include <algorithm>
#include <functional>

class SetupDialogFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedKind = ProgramKind_StimBase;
    State_StimBase = StimBaseState{};
    ProgramKind_StimBase = 2;
    InitSettings_SetupProcs(false);
    Settings_Setup.SetupLeft = 20;
    Settings_Setup.SetupTop = 60;
    Services_SetupDialog = DefaultServices_SetupDialog;
    ModuleServices_SetupDialog = DefaultModuleServices_SetupDialog;
    InitModule_SetupDialog();
    Status_ControlDialog = 0;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    char dir[] = "/tmp/galvora-setupdlg-XXXXXX";
    folder = mkdtemp(dir);
    GetDirectory_IOFiles(oldDirectory);
    SetDirectory_IOFiles(StrIn::C(folder.c_str()));
  }
  void TearDown() override {
    Shutdown_SetupDialog();
    SetDirectory_IOFiles(oldDirectory);
    std::system(("rm -rf " + folder).c_str());
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    ProgramKind_StimBase = savedKind;
    OpenDialogFixture::TearDown();
  }
  static DialogItem* It(int32_t i) { return Dialog_SetupDialog.items[i]; }
  static bool Defined(int32_t i) { return It(i) != nullptr && It(i)->defined; }
  static int32_t DefinedCount() {
    int32_t n = 0;
    for (int32_t i = 1; i <= kItems_SetupDialog; ++i) n += Defined(i);
    return n;
  }
  // "name kind left,bottom,width x height" of a defined item, "-" otherwise.
  static std::string Row(int32_t i) {
    if (!Defined(i)) return "-";
    DialogItem* it = It(i);
    std::ostringstream o;
    o << it->itemName << ' ' << int(it->kind) << ' ' << it->rect.left << ',' << it->rect.bottom << ','
      << it->rect.right - it->rect.left << 'x' << it->rect.bottom - it->rect.top;
    return o.str();
  }
  static std::vector<std::string> Entries(int32_t i) {
    std::vector<std::string> out;
    for (int32_t j = 1; j <= It(i)->part.list.count; ++j) {
      char text[80];
      GetListText_ModDialogUt(Dialog_SetupDialog, i, j, text);
      out.push_back(text);
    }
    return out;
  }
  void Touch(const std::string& name, const std::string& bytes = "") {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) { return access((folder + "/" + name).c_str(), F_OK) == 0; }
  std::string Read(const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int32_t QuestionsAsked(const std::string& start) {
    int32_t n = 0;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) n += t.rfind(start, 0) == 0;
    return n;
  }
  // A user's change of item i: the framework notes the old value, the
  // window's guard is asked, the new value lands and the procedure runs on
  // a completed selection (with the modifier keys given). FALSE when the
  // guard blocked the item.
  static bool Change(int32_t i, const std::function<void()>& set, uint8_t modifiers = 0) {
    DialogRecord& d = Dialog_SetupDialog;
    StoreItemValue_ModDialog(&d, i, d.lastValue, false);
    if (d.helpProc && d.helpProc(i)) return false;
    set();
    ActiveItem_ModDialogTools = i;
    ActiveSelectionMode_ModDialogTools = 3;
    ActiveModifiers_ModDialogTools = modifiers;
    if (It(i)->executeProc) It(i)->executeProc();
    ActiveItem_ModDialogTools = 0;
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveModifiers_ModDialogTools = 0;
    return true;
  }
  // Chooses entry (counted from 0) of a list, as the pop-up does: a
  // disabled entry cannot be chosen.
  static bool Choose(int32_t i, int32_t entry) {
    if (!ItemEnabled_ModDialogUt(Dialog_SetupDialog, i, entry + 1)) return false;
    return Change(i, [&] { *static_cast<uint8_t*>(It(i)->value) = uint8_t(entry); });
  }
  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    return out;
  }
  bool Alerted(const std::string& text) {
    const auto a = Alerts();
    return std::find(a.begin(), a.end(), text) != a.end();
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  ProgramKind savedKind{};
  std::string folder;
  char oldDirectory[256] = "";
};
