#include <gtest/gtest.h>

#include "dialogs/OpenDialogFixture.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"

namespace {

// An open dialog with the editor's key fields 64 and 298.
constexpr int kItems = 300;
DialogRecord keyDialog{};
DialogItem* keyItems[kItems + 1] = {};
int shows = 0;

void FillKeyDialog() {
  InitializeRecord_ModDialogUt(keyDialog, keyItems, kItems, true, false, "Title", StrIn::C("KeyFields"), 22, 12,
                               kItems, 100, 400, 300, 200, 1);
  if (!keyDialog.items) return;
  FillTextField_ModDialogUt(keyDialog, WaitKey_ProtFill, User_ItemKind, StrIn::C("WaitKey"), false, StrIn::C(""),
                            20, 40, 120, 16);
  FillTextField_ModDialogUt(keyDialog, IfKey_ProtFill, User_ItemKind, StrIn::C("IfKey"), false, StrIn::C(""), 20,
                            70, 120, 16);
}

class KeyFieldTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_ProtFill();
    ClearRecord_ModDialogUt(keyDialog);
    ASSERT_TRUE(Initialize_ModDialog(&keyDialog, 0, FillKeyDialog, nullptr, false, true, true, true, false,
                                     StrIn::C("KeyFields")));
    Show_ModDialog(&keyDialog);
    Update_ModDialog(&keyDialog);
    EditorDialog_ProtFill = &keyDialog;
    FillWaitKeyProcs_ProtFill();
    shows = 0;
    ShowEvent_ProtFill = [] { ++shows; };
  }
  void TearDown() override {
    ShowEvent_ProtFill = [] {};
    EditorDialog_ProtFill = nullptr;
    if (keyDialog.open) Shutdown_ModDialog(&keyDialog);
    if (keyDialog.buffer) Delete_Buffer(keyDialog.buffer);
    OpenDialogFixture::TearDown();
  }
};

TEST_F(KeyFieldTest, CaptureStoresKeyWithoutModifiers) {
  ProtKey key{Character_KeyKind, 'q'};
  ASSERT_TRUE(FillProcField_ModDialogUt(keyDialog, WaitKey_ProtFill, &key, GetWaitKey_37, UpdateWaitKey_36));
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, key code
    uint16_t modifiers;
    ProtKey expected;
  } cases[] = {
      {{{'a', 0}}, ShiftKey_PEvents, {Character_KeyKind, 'a'}},  // modifiers dropped
      {{{9, 0x30}, {'b', 0}}, 0, {Character_KeyKind, 'b'}},      // Tab beeps and waits
      {{{3, 0x34}}, 0, {Character_KeyKind, 'b'}},                // keypad enter: no change
      {{{0x7F, 0x75}}, 0, {0, 0}},                               // delete: no key
  };
  int n = 0;
  ClearQueue_PEvents();  // the window's own activation and update events
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    for (auto [character, code] : c.keys) PostKey_PEvents(character, code, c.modifiers);
    GetWaitKey_37();
    EXPECT_EQ(key.kind, c.expected.kind);
    EXPECT_EQ(key.character, c.expected.character);
    EXPECT_EQ(shows, n);
    ClearQueue_PEvents();
  }
  UpdateWaitKey_36();
  EXPECT_STREQ(keyItems[WaitKey_ProtFill]->text, "");
}

TEST_F(KeyFieldTest, UnboundFieldOnlyShowsTheEventAgain) {
  PostKey_PEvents('a', 0, 0);
  GetIfKey_39();
  EXPECT_EQ(shows, 1);
  EXPECT_STREQ(keyItems[IfKey_ProtFill]->text, "");
}

}  // namespace
