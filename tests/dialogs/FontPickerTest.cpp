// The font picker run in the dialog loop's modal poll; the test acts as
// the user from inside the global filter, which the poll calls on every
// pass.
#include "dialogs/FontPicker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "OpenDialogFixture.h"
#include "core/Buffer.h"
#include "window/Graphics.h"

namespace {

class FontPickerTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    InitModule_FontPicker();
    OpenDialogFixture::SetUp();
  }

  // Runs the picker; act runs once, on the first idle pass, with the
  // window open. A runaway picker is ended after many passes.
  static void Run(int16_t& font, int16_t& size, std::function<void()> act, bool floating = false,
                  int32_t left = 100, int32_t top = 100) {
    // These are static because the filter lambda captures nothing; it reaches the action and the
    // pass count only through them. Each Run resets both, so one test's action never leaks into
    // the next.
    static std::function<void()> action;
    static int calls;
    action = std::move(act);
    calls = 0;
    open_dialog::seen.onFilter = [](int) {
      // The action runs only on the first filter pass. If nothing ends the picker, pass 501
      // cancels it so the test cannot hang.
      if (++calls == 1 && action) action();
      if (calls > 500) Cancel();
    };
    GetFont_FontPicker(font, size, floating, left, top);
    // The filter is cleared so that later dialog polls in the same process no longer call into
    // this test.
    open_dialog::seen.onFilter = nullptr;
  }

  static void Cancel() {
    // Both flags end the loop the way a closed window would, without Done, so the caller's font
    // and size are not expected to change.
    Dialog_2.done = true;
    Dialog_2.shutDown = true;
  }

  static DialogItem& Item(int32_t i) { return *Dialog_2.items[i]; }
  // The font list's value is a zero-based byte index, while GetListText_ModDialogUt takes a
  // one-based row; hence ListIndex() + 1 below.
  static uint8_t& ListIndex() { return *static_cast<uint8_t*>(Item(Font_FontPicker).value); }
};

TEST_F(FontPickerTest, AnUnknownFontSelectsTheFirstFontOfTheList) {
  int16_t font = 999, size = 14;
  bool checked = false;
  Run(font, size, [&] {
    checked = true;
    EXPECT_TRUE(Dialog_2.open);
    // Font 999 is in no row, so the list falls back to index 0, which the next lines show is
    // "System".
    EXPECT_EQ(ListIndex(), 0);
    char first[80];
    GetListText_ModDialogUt(Dialog_2, Font_FontPicker, 1, first);
    EXPECT_STREQ(first, "System");
    EXPECT_EQ(Item(Sample_FontPicker).font, GetFont_Graphics("System"));
    EXPECT_EQ(Item(Sample_FontPicker).size, 14);
    EXPECT_EQ(Item(Sample_FontPicker).textBaseline, 36);
    EXPECT_STREQ(Item(Sample_FontPicker).text, "Micro: \xB5 - Omega: \xBD");
    Execute_ModDialog(&Dialog_2, Done_FontPicker);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(font, GetFont_Graphics("System"));
  EXPECT_EQ(size, 14);
  EXPECT_FALSE(Dialog_2.open);
}

TEST_F(FontPickerTest, AKnownFontIsSelectedAndTheWindowPlacedAsAsked) {
  struct Case {
    bool floating;
    int32_t left, top;
    uint8_t kind;
    int16_t frameLeft, frameTop;
  };
  // A floating window asked for at (0, -3) opens with kind 1 and its frame at (80, 80). A
  // non-floating one opens with kind 3 exactly where it was asked. Both are front-only and their
  // frames are 63 pixels tall.
  for (const Case& c : {Case{true, 0, -3, 1, 80, 80}, Case{false, 300, 200, 3, 300, 200}}) {
    int16_t font = GetFont_Graphics("Times"), size = 12;
    Run(
        font, size,
        [&] {
          char name[80];
          GetListText_ModDialogUt(Dialog_2, Font_FontPicker, ListIndex() + 1, name);
          EXPECT_STREQ(name, "Times");
          EXPECT_EQ(Dialog_2.windowKind, c.kind);
          EXPECT_TRUE(Dialog_2.frontOnly);
          EXPECT_EQ(Dialog_2.frame.left, c.frameLeft);
          EXPECT_EQ(Dialog_2.frame.top, c.frameTop);
          EXPECT_EQ(Dialog_2.frame.bottom - Dialog_2.frame.top, 63);
          Cancel();
        },
        c.floating, c.left, c.top);
  }
}

TEST_F(FontPickerTest, EscapeKeepsFontAndSizeAndReturnTakesThem) {
  const int16_t courier = GetFont_Graphics("Courier");
  for (uint8_t key : {uint8_t(27), uint8_t(13)}) {
    int16_t font = GetFont_Graphics("Helvetica"), size = 12;
    Run(font, size, [&] {
      // Setting the index and then executing the list item updates the sample and the fixed-pitch
      // box as a click would.
      ListIndex() = 8;  // "Courier"
      Execute_ModDialog(&Dialog_2, Font_FontPicker);
      *static_cast<int16_t*>(Item(Size_FontPicker).value) = 30;
      Execute_ModDialog(&Dialog_2, Size_FontPicker);
      EXPECT_EQ(Item(Sample_FontPicker).font, courier);
      EXPECT_EQ(Item(Sample_FontPicker).size, 30);
      EXPECT_EQ(Item(Font_FontPicker).font, courier);  // the list shows its text in the font
      EXPECT_TRUE(*static_cast<bool*>(Item(Fixed_FontPicker).value));
      // The key is read by the poll after the filter returns. With 27 (Escape) the caller's
      // Helvetica 12 stays; with 13 (Return) Courier 30 is taken.
      PostKey_PEvents(key);
    });
    if (key == 27) {
      EXPECT_EQ(font, GetFont_Graphics("Helvetica"));
      EXPECT_EQ(size, 12);
    } else {
      EXPECT_EQ(font, courier);
      EXPECT_EQ(size, 30);
    }
  }
}

TEST_F(FontPickerTest, AProportionalFontIsNotMarkedFixed) {
  int16_t font = GetFont_Graphics("Courier"), size = 12;
  Run(font, size, [&] {
    EXPECT_TRUE(*static_cast<bool*>(Item(Fixed_FontPicker).value));
    ListIndex() = 7;  // "Helvetica"
    Execute_ModDialog(&Dialog_2, Font_FontPicker);
    EXPECT_FALSE(*static_cast<bool*>(Item(Fixed_FontPicker).value));
    Cancel();
  });
}

TEST_F(FontPickerTest, TheSizeIsKeptBetweenOneAndFortyEight) {
  struct Case {
    int16_t given, taken;
  };
  // Each given size is clamped into 1..48 when the picker opens, and Done hands the clamped value
  // back: 0 gives 1, 100 gives 48.
  for (const Case& c : {Case{0, 1}, Case{100, 48}, Case{48, 48}, Case{1, 1}}) {
    int16_t font = 0, size = c.given;
    Run(font, size, [] { Execute_ModDialog(&Dialog_2, Done_FontPicker); });
    EXPECT_EQ(size, c.taken) << c.given;
  }
  // After every run the dialog's item array has been released.
  EXPECT_EQ(Dialog_2.items, nullptr);
}

TEST_F(FontPickerTest, AWindowThatCannotBeOpenedChangesNothing) {
  // The dialog's buffer is taken: the record cannot be built.
  BufferHandle taken = Create_Buffer("FontPickerDialBuffer", 0);
  ASSERT_NE(taken, nullptr);
  int16_t font = 4, size = 9;
  bool ran = false;
  // The action never runs because the window never opens, and font 4 size 9 come back as given.
  // The buffer is deleted afterwards so later tests can build the record.
  Run(font, size, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(font, 4);
  EXPECT_EQ(size, 9);
  EXPECT_FALSE(Dialog_2.open);
  Delete_Buffer(taken);
}

}  // namespace
