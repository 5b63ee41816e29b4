// The standard palette, the dimmed form of a colour and the colour picker
// window answered by a script.
#include "dialogs/ModColorPicker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ModalFixture.h"
#include "core/OSLayer.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"

namespace {

// Builds a colour from three 16-bit components in red, green, blue order.
RGBColour Rgb(uint16_t r, uint16_t g, uint16_t b) { return RGBColour{r, g, b}; }

// Index 7 is half intensity (0x8000), index 8 is 0xC000 grey, and indices 9 to 15 use full
// intensity. Every index from 16 up gives black.
TEST(ModColorPickerPalette, IndicesGiveTheStandardColoursAndBlackBeyond) {
  InitModule_ModColorPicker();
  struct Case {
    uint32_t index;
    RGBColour colour;
  };
  const std::vector<Case> cases = {
      {0, Rgb(0, 0, 0)},
      {1, Rgb(0x8000, 0, 0)},
      {2, Rgb(0, 0x8000, 0)},
      {3, Rgb(0x8000, 0x8000, 0)},
      {4, Rgb(0, 0, 0x8000)},
      {5, Rgb(0x8000, 0, 0x8000)},
      {6, Rgb(0, 0x8000, 0x8000)},
      {7, Rgb(0x8000, 0x8000, 0x8000)},
      {8, Rgb(0xC000, 0xC000, 0xC000)},
      {9, Rgb(0xFFFF, 0, 0)},
      {10, Rgb(0, 0xFFFF, 0)},
      {11, Rgb(0xFFFF, 0xFFFF, 0)},
      {12, Rgb(0, 0, 0xFFFF)},
      {13, Rgb(0xFFFF, 0, 0xFFFF)},
      {14, Rgb(0, 0xFFFF, 0xFFFF)},
      {15, Rgb(0xFFFF, 0xFFFF, 0xFFFF)},
      {16, Rgb(0, 0, 0)},
      {0xFFFFFFFFu, Rgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // The colour is filled with 1,2,3 first, so each check proves the call wrote the result, even
    // for the indices that give black.
    RGBColour got = Rgb(1, 2, 3);
    WIN32sIndexToColor_ModColorPicker(c.index, got);
    EXPECT_EQ(got, c.colour) << "index " << c.index;
  }
}

// Each component becomes (c + 65535) / 2, rounded down. For example, green 32768 gives 98303 / 2 =
// 49151, and 0xC000 gives 114687 / 2 = 57343.
TEST(ModColorPickerPalette, DimmingMixesHalfAndHalfWithWhite) {
  struct Case {
    RGBColour in, out;
  };
  const std::vector<Case> cases = {
      {Rgb(0, 32768, 65535), Rgb(32767, 49151, 65535)},
      {Rgb(0, 0, 0), Rgb(32767, 32767, 32767)},
      {Rgb(65535, 65535, 65535), Rgb(65535, 65535, 65535)},
      {Rgb(1, 65534, 0xC000), Rgb(32768, 65534, 57343)},
  };
  for (const Case& c : cases) {
    RGBColour dimmed;
    MakeDimmedRGB_ModColorPicker(c.in, dimmed);
    EXPECT_EQ(dimmed, c.out) << c.in.red << "," << c.in.green << "," << c.in.blue;
  }
}

class ModColorPickerTest : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    InitModule_ModColorPicker();
  }

  // Builds one scripted reply: it types the three component fields, then presses the named button.
  static PScriptedAnswer Fields(const char* red, const char* green, const char* blue, const char* button) {
    PScriptedAnswer a;
    a.texts = {{RedField_ModColorPicker, red}, {GreenField_ModColorPicker, green}, {BlueField_ModColorPicker, blue}};
    a.button = button;
    return a;
  }
};

TEST_F(ModColorPickerTest, OKTakesTheTypedColourAndCancelKeepsTheOld) {
  RGBColour colour = Rgb(10, 20, 30);
  // The blanks around " 4096 " are accepted, as the check below shows.
  QueueAnswer_PModal(Fields("65535", " 4096 ", "0", "OK"));
  GetColor_ModColorPicker(colour, 100, 100);
  EXPECT_EQ(colour, Rgb(65535, 4096, 0));
  ASSERT_FALSE(Appeared_PModal().empty());
  EXPECT_EQ(Last().name, "Color Picker");
  EXPECT_EQ(Last().texts.at(0), "Color Picker");
  // The fields first show the colour that was passed in, before the script types over them.
  EXPECT_EQ(Last().fields, (std::vector<std::string>{"10", "20", "30"}));  // the colour it was opened with

  // Cancel leaves the colour as it was after the OK above.
  QueueAnswer_PModal(Fields("1", "2", "3", "Cancel"));
  GetColor_ModColorPicker(colour, 100, 100);
  EXPECT_EQ(colour, Rgb(65535, 4096, 0));
}

TEST_F(ModColorPickerTest, ASwatchPutsItsPaletteColourIntoTheFields) {
  RGBColour colour = Rgb(0, 0, 0);
  // Swatch 8 maps to palette index 8, as in the palette table above.
  QueueItem_PModal(FirstSwatch_ModColorPicker + 8);  // light grey
  QueueButton_PModal("OK");
  GetColor_ModColorPicker(colour, 100, 100);
  EXPECT_EQ(colour, Rgb(0xC000, 0xC000, 0xC000));
  EXPECT_EQ(Last().hits, (std::vector<int16_t>{FirstSwatch_ModColorPicker + 8, OK_ModColorPicker}));
}

// 65536 is outside the 16-bit range and "x" is not a number. Each OK is refused with one beep and
// the window stays open, so the final Cancel is what closes it.
TEST_F(ModColorPickerTest, AComponentOutOfRangeIsRefusedWithABeep) {
  RGBColour colour = Rgb(5, 6, 7);
  uint32_t beeps = SysBeepCount();
  QueueAnswer_PModal(Fields("1", "65536", "3", "OK"));
  QueueAnswer_PModal(Fields("1", "x", "3", "OK"));
  QueueButton_PModal("Cancel");
  GetColor_ModColorPicker(colour, 100, 100);
  EXPECT_EQ(colour, Rgb(5, 6, 7));
  EXPECT_EQ(SysBeepCount() - beeps, 2u);
  EXPECT_EQ(Last().hits, (std::vector<int16_t>{OK_ModColorPicker, OK_ModColorPicker, Cancel_ModColorPicker}));
}

TEST_F(ModColorPickerTest, TheWindowIsPlacedBesideTheGivenPoint) {
  struct Case {
    int32_t left, top, h, v;
  };
  // The expected corners are not a fixed offset from the point: left 200 gives 300, but left 0
  // gives 180.
  for (const Case& c : {Case{200, 150, 300, 153}, Case{0, -5, 180, 83}}) {
    PPoint seen{-1, -1};
    // The lambda given to Shown_PModal captures nothing, so this static is how it reaches the
    // current case's result.
    static PPoint* where;
    where = &seen;
    Shown_PModal = [](PDialog* d) {
      PRect r = GetContentRect_PScreen(DialogWindow_PModal(d));
      *where = PPoint{r.left, r.top};
    };
    RGBColour colour = Rgb(1, 1, 1);
    QueueButton_PModal("Cancel");
    GetColor_ModColorPicker(colour, c.left, c.top);
    EXPECT_EQ(seen.h, c.h);
    EXPECT_EQ(seen.v, c.v);
  }
}

}  // namespace
