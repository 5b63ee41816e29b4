// Tests of the modal dialogs: a fresh headless screen, an empty event
// queue, no scripted answers and an empty record of what appeared; the
// alert module installed as the core's OK alert for the test only: the
// core's hooks are put back afterwards, since other tests of this binary
// read the default records of the Notebook and alert hooks.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"

class ModalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    savedHook = OKAlert_Hooks;
    savedString = WriteString_Hooks;
    savedLine = WriteLine_Hooks;
    savedLn = WriteLn_Hooks;
    savedAlertLine = WriteAlertLine_Hooks;
    InitModule_Alert();
    static AlertTextProc installed = nullptr;
    if (!installed) installed = OKAlert_Hooks;
    OKAlert_Hooks = installed;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    SetTextScrap_PModal("");
  }

  void TearDown() override {
    OKAlert_Hooks = savedHook;
    WriteString_Hooks = savedString;
    WriteLine_Hooks = savedLine;
    WriteLn_Hooks = savedLn;
    WriteAlertLine_Hooks = savedAlertLine;
    Shown_PModal = nullptr;
    ClearAnswers_PModal();
    ClearQueue_PEvents();
  }

  // Keys typed by the user, before the dialog takes them.
  static void Type(const std::string& text, uint16_t modifiers = 0) {
    for (char c : text) PostKey_PEvents(uint8_t(c), 0, modifiers);
  }

  static const PModalRecord& Last() { return Appeared_PModal().back(); }

  // The global point inside an item of a dialog that is up.
  static PPoint PointIn(PDialog* d, int16_t item) {
    PRect r = ItemRect_PModal(d, item);
    PPoint local{r.left + 4, r.top + 4};
    return LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(d)), local);
  }

  AlertTextProc savedHook = nullptr;
  NotebookTextProc savedString = nullptr;
  NotebookTextProc savedLine = nullptr;
  NotebookProc savedLn = nullptr;
  NotebookTextProc savedAlertLine = nullptr;
};
