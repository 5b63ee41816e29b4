/*
 * Tests the dialog helper layer on dialogs the modal layer builds from layout 150, layout 131 or a
 * layout made in the test. It covers the key filters that turn keys into item hits, command-key
 * editing in the focused field, and the item text and control setters. It also covers the
 * clipboard exchange between the back end and the text scrap, and the ring drawn around a default
 * button. Dialogs made by a test are kept in the fixture's two pointers, which TearDown passes to
 * DisposeDialog_PModal.
 */
#include "dialogs/DialogUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "ModalFixture.h"
#include "core/Buffer.h"
#include "core/BufferText.h"

namespace {

class DialogUtilsTest : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    InitModule_DialogUtils();
  }
  void TearDown() override {
    DisposeDialog_PModal(withField);
    DisposeDialog_PModal(withoutField);
    ModalFixture::TearDown();
  }
  // Builds a key-down event with the character in the message and the given modifiers.
  static PEvent Key(uint8_t c, uint16_t modifiers = 0) {
    PEvent e;
    e.what = KeyDown_PEvents;
    e.message = c;
    e.modifiers = modifiers;
    return e;
  }
  PDialog* withField = nullptr;     // layout 150: an edit field with the focus
  PDialog* withoutField = nullptr;  // layout 131: buttons and text only
};

TEST_F(DialogUtilsTest, FiltersMapKeysToOKAndCancel) {
  withField = NewDialog_PModal(150);
  withoutField = NewDialog_PModal(131);
  ASSERT_TRUE(withField && withoutField);
  struct Case {
    uint8_t key;
    uint16_t modifiers;
    bool field;
    bool taken, takenNoCR;  // by FilterUPP and by FilterNoCRUPP
    int16_t item;           // reported when taken
  };
  // Return is taken only by FilterUPP and Escape only when a field exists. Command keys other than
  // period are taken but report item 0.
  const Case cases[] = {
      {3, 0, true, true, true, 1},                  // Enter
      {13, 0, true, true, false, 1},                // Return
      {27, 0, true, true, true, 2},                 // Escape with a field
      {27, 0, false, false, false, 0},              // Escape without one
      {'.', CmdKey_PEvents, false, true, true, 2},  // command-period
      {'q', CmdKey_PEvents, true, true, true, 0},   // other command keys are swallowed
      {'a', 0, true, false, false, 0},
  };
  for (const Case& c : cases) {
    PDialog* d = c.field ? withField : withoutField;
    for (bool noCR : {false, true}) {
      PEvent e = Key(c.key, c.modifiers);
      int16_t item = -1;
      // Both filters have the same signature, so each case runs once through each of them.
      bool taken = (noCR ? FilterNoCRUPP_DialogUtils : FilterUPP_DialogUtils)(d, e, item);
      EXPECT_EQ(taken, noCR ? c.takenNoCR : c.taken) << int(c.key) << " noCR " << noCR;
      if (taken) {
        EXPECT_EQ(item, c.item) << int(c.key);
      }
    }
  }
  // A key-up event is never taken, not even for Return.
  PEvent up = Key(13);
  up.what = KeyUp_PEvents;
  int16_t item = 0;
  EXPECT_FALSE(FilterUPP_DialogUtils(withField, up, item));
}

TEST_F(DialogUtilsTest, CommandKeysCopyPasteAndCutInTheField) {
  withField = NewDialog_PModal(150);
  SetItemText_PModal(withField, 4, "abc");
  // Selecting 0 to 2 copies "ab". A caret at 3, the end, makes the paste give "abcab", and
  // upper-case V works as well. Cutting the first character leaves "bcab" and puts "a" on the
  // scrap.
  SelectItemText_PModal(withField, 4, 0, 2);
  int16_t item = 0;
  PEvent copy = Key('c', CmdKey_PEvents);
  ASSERT_TRUE(FilterUPP_DialogUtils(withField, copy, item));
  EXPECT_EQ(GetTextScrap_PModal(), "ab");
  SelectItemText_PModal(withField, 4, 3, 3);
  PEvent paste = Key('V', CmdKey_PEvents);
  FilterUPP_DialogUtils(withField, paste, item);
  EXPECT_EQ(GetItemText_PModal(withField, 4), "abcab");
  SelectItemText_PModal(withField, 4, 0, 1);
  PEvent cut = Key('x', CmdKey_PEvents);
  FilterUPP_DialogUtils(withField, cut, item);
  EXPECT_EQ(GetItemText_PModal(withField, 4), "bcab");
  EXPECT_EQ(GetTextScrap_PModal(), "a");
}

TEST_F(DialogUtilsTest, ItemTextsAndControls) {
  withField = NewDialog_PModal(150);
  SetItemText_DialogUtils(withField, 1, "Apply");
  SetItemText_DialogUtils(withField, 4, "field");
  char title[8];
  GetItemText_DialogUtils(withField, 1, title);
  EXPECT_STREQ(title, "Apply");
  char small[4];
  // Only the first 3 characters are compared, since the target has 4 bytes.
  GetItemText_DialogUtils(withField, 4, small);
  EXPECT_EQ(std::string(small, 3), "fie");
  std::string longText(300, 'L');
  SetItemText_DialogUtils(withField, 3, StrIn::C(longText.c_str()));
  // A 300-character text is stored as 255.
  EXPECT_EQ(GetItemText_PModal(withField, 3).size(), 255u);
  ShowControl_DialogUtils(withField, 2, false);
  EXPECT_FALSE(ItemVisible_PModal(withField, 2));
  Highlight_DialogUtils(withField, 1, false);
  // A control without highlight reads 255, and 0 once it is highlighted again.
  EXPECT_EQ(GetControlHilite_PModal(withField, 1), 255);
  Highlight_DialogUtils(withField, 1, true);
  EXPECT_EQ(GetControlHilite_PModal(withField, 1), 0);
  SetRadioButton_DialogUtils(withField, 1, 1);
  EXPECT_EQ(GetControlValue_PModal(withField, 1), 1);
  // Installing the outline proc on item 1 leaves item 1 as the default and item 2 as Cancel.
  SetItemProc_DialogUtils(withField, 1, OutlineButtonUPP_DialogUtils);
  EXPECT_EQ(GetDefaultItem_PModal(withField), 1);
  EXPECT_EQ(GetCancelItem_PModal(withField), 2);
}

TEST_F(DialogUtilsTest, ClipboardGoesToTheFieldsAndBack) {
  // An empty clipboard leaves the scrap as it was. A clipboard holding a "\r" yields only its
  // first line.
  SetClipboardText_PBackend("");
  SetTextScrap_PModal("kept");
  ToTextEditScrap_DialogUtils();
  EXPECT_EQ(GetTextScrap_PModal(), "kept");
  SetClipboardText_PBackend("first line\rsecond line");
  ToTextEditScrap_DialogUtils();
  EXPECT_EQ(GetTextScrap_PModal(), "first line");

  // A 300-character scrap becomes one record of 256 characters in the "Edit.Paste" buffer and on
  // the clipboard.
  SetTextScrap_PModal(std::string(300, 'c'));
  FromTextEditScrap_DialogUtils();
  BufferHandle paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(RecordCount_BufferText(paste), 1);
  EXPECT_EQ(RecordLength_BufferText(paste, 1), 256);
  EXPECT_EQ(GetClipboardText_PBackend(), std::string(256, 'c'));
  // An empty scrap changes nothing.
  SetTextScrap_PModal("");
  FromTextEditScrap_DialogUtils();
  EXPECT_EQ(GetClipboardText_PBackend(), std::string(256, 'c'));
}

TEST_F(DialogUtilsTest, StringDialogsExchangeTheClipboard) {
  SetClipboardText_PBackend("pasted");
  char text[32] = "";
  // Command-V in the string box pastes the clipboard into the field, and command-C with the whole
  // text selected copies it back.
  PostKey_PEvents('v', 0, CmdKey_PEvents);
  ASSERT_TRUE(EditString_Alert("Paste here", text));
  EXPECT_STREQ(text, "pasted");
  char other[32] = "copied away";
  PostKey_PEvents('c', 0, CmdKey_PEvents);  // the whole text is selected
  ASSERT_TRUE(EditString_Alert("Copy", other));
  EXPECT_EQ(GetClipboardText_PBackend(), "copied away");
}

TEST_F(DialogUtilsTest, OutlineDrawsTheDefaultRing) {
  bool ring = false;
  PDialogLayout layout;
  layout.id = 0;
  layout.width = 200;
  layout.height = 100;
  PDialogItemSpec user;
  user.type = UserItem_PModal;
  // The ring's rectangle is the user item's rectangle (left, top, right, bottom) pushed out by 4
  // on each side. Pixel (90, 37) lies on its top stroke.
  user.rect = MakeRect_PTypes(50, 40, 130, 60);
  layout.items = {user};
  withField = NewDialogFrom_PModal(layout);
  ShowDialog_PModal(withField);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  SetUserItemProc_PModal(withField, 1, OutlineButtonUPP_DialogUtils);
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "FrameRoundRect" && op.rect == MakeRect_PTypes(46, 36, 134, 64)) ring = true;
  SetLogging_PDraw(false);
  EXPECT_TRUE(ring);
  RGBColour ringPixel = GetPixel_PDraw(GetWindowPort_PScreen(DialogWindow_PModal(withField)), 90, 37);
  EXPECT_EQ(ringPixel, (RGBColour{0, 0, 0}));
}

}  // namespace
