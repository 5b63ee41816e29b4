// The data file layer's questions, file chooser and beep as the program
// has them: the real alerts and chooser on a headless screen, answered from
// the back end's scripted queue (an unanswered question takes its default
// button, an unanswered chooser cancels). A fixture installs them in its
// SetUp and removes them in its TearDown, which gives the hooks back.
#pragma once
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "tracewin/DataDialogs.h"
#include "window/TermIO.h"

struct DataDialogsForTest {
  YesNoProc yesNo = nullptr;
  ChoiceProc choice = nullptr;
  PlainProc beep = nullptr;
  SelectFileProc select = nullptr;
  PathTestProc mayWrite = nullptr;
  InUseProc_FileSelect inUse = nullptr;
  int32_t beepsBefore = 0;

  // startScreen: a headless screen of its own (a fixture that has started
  // one already passes FALSE).
  void Install(bool startScreen = true) {
    yesNo = YesNo_DataHooks;
    choice = Choice_DataHooks;
    beep = Beep_DataHooks;
    select = SelectFile_DataHooks;
    mayWrite = MayWrite_DataHooks;
    inUse = InUse_FileSelect;
    if (startScreen) Start_PBackend(Headless_PBackend, 1024, 768);
    // Starting the dialogs may start the Notebook and the alerts for the
    // first time in this test program, which puts their writers into the
    // core's hooks. The test keeps the writers it had: modules started here
    // are shut down again, so that a fixture starting them itself later
    // gets their writers as the program does.
    const NotebookTextProc lineBefore = WriteLine_Hooks;
    const AlertTextProc alertBefore = OKAlert_Hooks;
    InitModule_FileSelect();
    if (WriteLine_Hooks != lineBefore) Shutdown_TermIO();
    if (OKAlert_Hooks != alertBefore) Shutdown_Alert();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Install_DataDialogs();
    beepsBefore = BeepCount_PBackend();
  }
  void Remove() {
    YesNo_DataHooks = yesNo;
    Choice_DataHooks = choice;
    Beep_DataHooks = beep;
    SelectFile_DataHooks = select;
    MayWrite_DataHooks = mayWrite;
    InUse_FileSelect = inUse;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
  }
  int32_t Beeps() const { return BeepCount_PBackend() - beepsBefore; }
};

// The next file chooser is answered with path; an empty path cancels it.
inline void QueueFile_Test(const std::string& path) {
  if (path.empty()) {
    QueueButton_PModal("Cancel");
    return;
  }
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{8, path}};
  QueueAnswer_PModal(a);
}

// The alerts that appeared (questions and messages, not choosers), oldest
// first: each one's message.
struct AskedQuestion_Test {
  std::string text;
  std::vector<std::string> buttons;  // the titles shown, in order
  int32_t defaultButton;             // three-button questions: 1..3, 0 none
  bool yesIsDefault;                 // yes/no questions
};
inline std::vector<AskedQuestion_Test> Asked_Test() {
  std::vector<AskedQuestion_Test> asked;
  for (const PModalRecord& r : Appeared_PModal()) {
    if (r.layout < 131 || r.layout > 137) continue;
    asked.push_back({r.texts.empty() ? std::string() : r.texts.back(), r.buttons,
                     r.layout == 137 ? r.defaultItem - 1 : r.defaultItem, r.layout == 133});
  }
  return asked;
}

// The file choosers that appeared, oldest first.
inline std::vector<PModalRecord> Choosers_Test() {
  std::vector<PModalRecord> shown;
  for (const PModalRecord& r : Appeared_PModal())
    if (r.layout == 0 && (r.name == "Open" || r.name == "Save" || r.name == "Choose Folder")) shown.push_back(r);
  return shown;
}

// The next three-button question is answered with its button n (1..3).
inline void QueueChoice_Test(int32_t n) { QueueItem_PModal(int16_t(n + 1)); }
