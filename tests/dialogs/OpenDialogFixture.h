// Dialogs opened the way a client opens them (Initialize_ModDialog with a
// fill procedure) on the headless screen, under a fake clock, with the
// global filter, the recorder and the line editor replaced by recording
// test doubles. Events are posted to the platform queue and read through
// the dialog's terminal, as the event loop does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "LayerHooks.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSIEvents.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

// One client dialog: its record, its item vector and what its fill
// procedure defines.
struct TestDialog {
  static constexpr int kHigh = 15;
  DialogRecord record{};
  DialogItem* items[kHigh + 1] = {};
  std::string name = "Test";
  int count = 4;
  // Window content in design units: left, top, width, height.
  int left = 100, top = 200, width = 300, height = 200;
  std::function<void(DialogRecord&)> define;  // the items
  int fills = 0;

  DialogItem& Item(int i) { return *items[i]; }
  DialogRecord* operator->() { return &record; }
};

namespace open_dialog {
inline TestDialog* building = nullptr;

inline void Fill() {
  TestDialog& t = *building;
  ++t.fills;
  InitializeRecord_ModDialogUt(t.record, t.items, TestDialog::kHigh, true, false, "Title", StrIn::C(t.name.c_str()),
                               22, 12, t.count, t.left, t.top + t.height, t.width, t.height, 1);
  if (t.define && t.record.items) t.define(t.record);
}

// What the test doubles saw.
struct Seen {
  std::vector<std::pair<DialogRecord*, int32_t>> recorded;
  int filterCalls = 0;
  int filterWaitCalls = 0;
  std::function<void(int)> onFilter;  // called with the number of the idle call
  std::vector<int32_t> edits;         // items handed to the line editor
  std::string editAnswer;             // what the "user" types (empty: the text stays)
  uint8_t editEnd = 13;               // the key that ends the edit
};
inline Seen seen;

inline void Recorder(DialogRecord* d, int32_t item) { seen.recorded.emplace_back(d, item); }

inline void Filter(Terminal*, DialogRecord*, uint8_t& kind, uint8_t&, uint8_t&, bool wait) {
  ++seen.filterCalls;
  if (wait) ++seen.filterWaitCalls;
  if (kind == Idle_KeyKind && seen.onFilter) seen.onFilter(seen.filterCalls);
}

inline void Editor(LineEditRequest& r, uint8_t& endKind, uint8_t& endChar) {
  seen.edits.push_back(ActiveItem_ModDialogTools);
  if (!seen.editAnswer.empty()) Assign_Strings(StrOut(r.text, r.high), StrIn::C(seen.editAnswer.c_str()));
  endKind = Character_KeyKind;
  endChar = seen.editEnd;
}
}  // namespace open_dialog

class OpenDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLayers_Test();
    InitModule_ModDialog();
    // Saved here, not when the fixture is made: a derived fixture installs
    // the configuration dialog before it calls this.
    savedConfigure = ConfigureItem_ModDialog;
    InitModule_ModWindow();
    InstallFakeClock(100.0, 1.0e9);
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    ResetDefaults_Hooks();
    savedHooks = CoreHooks::Current();
    kDefaultCoreHooks_Test.Install();
    WriteLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(text); };
    OKAlert_Hooks = [](const char* text) { DefaultAlerts_Hooks.push_back(text); };
    savedText = TextLayer_ModDialogTools;
    TextLayer_ModDialogTools.lineEdit = open_dialog::Editor;
    open_dialog::seen = open_dialog::Seen{};
    UserEventFilter_ModDialogTools = open_dialog::Filter;
    RecordProc_ModDialogTools = open_dialog::Recorder;
    AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
    AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
    CombinedNames_MacEnv = false;
    WriteAllDialogs_ModDialog = false;
    RecordingActive_ModDialog = false;
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
    AbortAction_ModDialog = false;
    Terminated_MacEnv = false;
    gInBackground_MacEnv = false;
    MouseDoubleTime_2 = 0;
    ConfigMode_ModDialogTools = 2;
    MinAccessLevel_ModDialogTools = 0;
    FontFactor_MacEnv = 1.0;
    ScreenFactor_MacEnv = 1.0;
    ActiveItem_ModDialogTools = 0;
    ActiveSelectionMode_ModDialogTools = 0;
  }

  void TearDown() override {
    while (RootDialog_ModDialogTools.next) Shutdown_ModDialog(RootDialog_ModDialogTools.next);
    // A dialog that failed to open may still hold its buffer.
    for (TestDialog* t : opened) {
      if (t->record.buffer) Delete_Buffer(t->record.buffer);
    }
    TextLayer_ModDialogTools = savedText;
    savedHooks.Install();
    UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
    RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
    AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
    AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
    ConfigureItem_ModDialog = savedConfigure;
    Terminated_MacEnv = false;
    // The event reader keeps the last event's window, gone now.
    ResetState_ANSIEvents();
    ClearQueue_PEvents();
    Shutdown_PBackend();
    RemoveFakeClock();
    ResetDefaults_Hooks();
    open_dialog::seen = open_dialog::Seen{};
  }

  // Opens t as a client does: the dialog opened, then shown and drawn.
  bool Open(TestDialog& t, uint8_t windowKind = 0, bool inFront = true, bool frontOnly = false,
            const char* idName = nullptr) {
    open_dialog::building = &t;
    opened.push_back(&t);
    bool ok = Initialize_ModDialog(&t.record, windowKind, open_dialog::Fill, nullptr, false, true, inFront, true,
                                   frontOnly, StrIn::C(idName ? idName : t.name.c_str()));
    if (ok && t.record.open) {
      Show_ModDialog(&t.record);
      Update_ModDialog(&t.record);
    }
    return ok;
  }

  // Defines item i at left, top, width, height (window pixels).
  static void Define(DialogRecord& d, int i, ItemKind kind, const char* text, int left, int top, int width,
                     int height) {
    FillTextField_ModDialogUt(d, i, kind, StrIn::C(("it" + std::to_string(i)).c_str()), true, StrIn::C(text), left,
                              top + height, width, height);
  }

  // A window point of the dialog as a screen point.
  static PPoint Global(TestDialog& t, int x, int y) {
    PRect c = GetContentRect_PScreen(t->systemWindow);
    return PPoint{c.left + x, c.top + y};
  }
  static PPoint Centre(TestDialog& t, int i) {
    const DialogRect& r = t.Item(i).rect;
    return Global(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // Reads the events waiting for the dialog's terminal and lets the dialog
  // core process each; the kinds read, in order.
  static std::vector<int> Run(TestDialog& t, int limit = 20) {
    std::vector<int> kinds;
    for (int n = 0; n < limit; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(t->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      kinds.push_back(kind);
      Process_ModDialog(&t.record, kind, character, modifiers, nullptr);
    }
    return kinds;
  }

  // Processes one key event for the dialog as the loop hands it over.
  static bool KeyEvent(TestDialog& t, uint8_t kind, uint8_t character, uint8_t modifiers = 0) {
    return Process_ModDialog(&t.record, kind, character, modifiers, nullptr);
  }

  static int Count(int32_t item) {
    int n = 0;
    for (auto& r : open_dialog::seen.recorded) n += r.second == item;
    return n;
  }

  // Binds item i to variable and proc, as a client does after opening.
  template <typename T>
  static bool Bind(TestDialog& t, int i, T* variable, DialogProc proc = nullptr) {
    return FillProcField_ModDialogUt(t.record, i, variable, proc, nullptr);
  }
  static void Bind(TestDialog& t, int i, std::nullptr_t, DialogProc proc = nullptr) {
    FillProcField_ModDialogUt(t.record, i, nullptr, proc, nullptr);
  }

  // A new client dialog named name; the fixture keeps it until the end of
  // the test, when every dialog still open is shut down.
  TestDialog& New(const char* name) {
    dialogs.emplace_back();
    dialogs.back().name = name;
    return dialogs.back();
  }

  std::list<TestDialog> dialogs;
  std::vector<TestDialog*> opened;
  TextLayerProcs savedText{};
  CoreHooks savedHooks{};
  ConfigureItemProc savedConfigure = nullptr;
};
