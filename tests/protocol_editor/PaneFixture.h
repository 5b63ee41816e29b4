// Dialogs of the size of the Protocol Editor (458 items) and of the method
// window (119 items), prepared as their clients prepare them; no window.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "dialogs/DialogFixture.h"
#include "protocol_editor/ProtFill.h"
#include "state/Setup.h"
#include "state/StimBase.h"

class PaneFixture : public DialogFixture {
 protected:
  static constexpr int kEditorItems = 458;
  static constexpr int kMethodItems = 119;

  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_ProtFill();
    savedKind = ProgramKind_StimBase;
    savedAmpl = State_StimBase.AmplKind;
    savedSettings = Settings_Setup;
    ProgramKind_StimBase = Galvora_ProgramKind;
    State_StimBase.AmplKind = 0;
    DebugOn_ProtFill = [] { return true; };
    CurrentRanges_ProtFill = [] { return int32_t(4); };
    ClearRecord_ModDialogUt(editor);
    ClearRecord_ModDialogUt(method);
  }

  void TearDown() override {
    editor.open = false;
    Discard(editor);
    Discard(method);
    EditorDialog_ProtFill = nullptr;
    DebugOn_ProtFill = [] { return false; };
    CurrentRanges_ProtFill = [] { return int32_t(0); };
    ProgramKind_StimBase = savedKind;
    State_StimBase.AmplKind = savedAmpl;
    Settings_Setup = savedSettings;
    DialogFixture::TearDown();
  }

  bool PrepareEditor() {
    if (!InitializeRecord_ModDialogUt(editor, editorItems, kEditorItems, false, false, "Protocol Editor",
                                      StrIn::C("ProtEditor"), 22, 12, kEditorItems, 10, 500, 620, 446, 1))
      return false;
    EditorDialog_ProtFill = &editor;
    return true;
  }
  bool PrepareMethod() {
    return InitializeRecord_ModDialogUt(method, methodItems, kMethodItems, false, false, "Acquisition Method",
                                        StrIn::C("MethodWin"), 22, 12, kMethodItems, 10, 400, 300, 250, 1);
  }
  // The method window's build: base 10, read-only, left 4, reference 140.
  void BuildMethodWindow() {
    ASSERT_TRUE(PrepareMethod());
    FillMethodTextFields_ProtFill(method, true, 10, 4, 140);
    CreateMethodLists_ProtFill(method, 10);
    FillMethodDragFields_ProtFill(method, true, 10);
  }
  void BuildEditorPanes(int32_t y = 166) {
    ASSERT_TRUE(PrepareEditor());
    FillMethodTextFields_ProtFill(editor, false, 337, 309, y);
    CreateMethodLists_ProtFill(editor, 337);
    FillMethodDragFields_ProtFill(editor, false, 337);
  }

  static DialogItem* Named(DialogRecord& d, const char* name) {
    for (int k = 1; k <= d.itemCount; ++k)
      if (d.items[k] && d.items[k]->defined && name == std::string(d.items[k]->itemName)) return d.items[k];
    return nullptr;
  }
  static int NumberOf(DialogRecord& d, const char* name) {
    for (int k = 1; k <= d.itemCount; ++k)
      if (d.items[k] && d.items[k]->defined && name == std::string(d.items[k]->itemName)) return k;
    return 0;
  }

  DialogRecord editor{};
  DialogItem* editorItems[kEditorItems + 1] = {};
  DialogRecord method{};
  DialogItem* methodItems[kMethodItems + 1] = {};
  ProgramKind savedKind = 2;
  uint8_t savedAmpl = 0;
  ProgramSettings savedSettings{};
};
