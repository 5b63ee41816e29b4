// A test dialog built the way a client builds one: prepared, items defined,
// then "opened" as far as the records go (no window unless a test makes one).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "LayerHooks.h"

class DialogFixture : public ::testing::Test {
 protected:
  static constexpr int kItems = 12;

  void SetUp() override {
    InitModule_ModDialogUt();
    InitModule_ModDialogTools();
    InitModule_MacrosTools();
    // Installed first, so that what is saved below is what the process
    // keeps; the tests read the core's default records.
    InstallLayers_Test();
    savedHooks = CoreHooks::Current();
    kDefaultCoreHooks_Test.Install();
    ResetDefaults_Hooks();
    savedDraw = DrawProcs_ModDialogTools;
    savedText = TextLayer_ModDialogTools;
    savedMenu = MenuSelection_ModDialogTools;
    CombinedNames_MacEnv = false;
    WriteAllDialogs_ModDialog = false;
    RecordingActive_ModDialog = false;
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
    FontFactor_MacEnv = 1.0;
    ScreenFactor_MacEnv = 1.0;
    ClearRecord_ModDialogUt(dialog);
    ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  }

  void TearDown() override {
    Discard(dialog);
    DrawProcs_ModDialogTools = savedDraw;
    TextLayer_ModDialogTools = savedText;
    MenuSelection_ModDialogTools = savedMenu;
    ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
    ResetDefaults_Hooks();
    savedHooks.Install();
  }

  // Drops what a test dialog holds (its list menus and its buffer).
  static void Discard(DialogRecord& d) {
    if (d.items) {
      for (int k = 1; k <= d.itemCount; ++k) {
        DialogItem* it = d.items[k];
        if (it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && it->part.list.menu) {
          DisposeListMenu_ModDialogUt(it->part.list.menu);
        }
      }
    }
    if (d.buffer) Delete_Buffer(d.buffer);
    ClearRecord_ModDialogUt(d);
  }

  // Prepares the dialog "name" with kItems items.
  bool Prepare(DialogRecord& d, DialogItem** items, const char* name, int count = kItems) {
    return InitializeRecord_ModDialogUt(d, items, kItems, false, false, "Title", StrIn::C(name), 22, 12, count, 10,
                                        300, 400, 250, 1);
  }

  // The records of an open dialog: every item set up for its kind, the
  // dialog current.
  void Open(DialogRecord& d) {
    d.open = true;
    std::memcpy(d.tag, "DIAL", 4);
    DialogPtr_ModDialog = &d;
    for (int k = 1; k <= d.itemCount; ++k) {
      if (d.items[k]->defined) InitializeItemProcs_ModDialogTools(k);
    }
  }

  DialogItem& Item(int i) { return *items[i]; }

  DialogRecord dialog{};
  DialogItem* items[kItems + 1] = {};
  ItemDrawProcs savedDraw{};
  TextLayerProcs savedText{};
  MenuSelectionProc savedMenu = nullptr;
  CoreHooks savedHooks{};
};
