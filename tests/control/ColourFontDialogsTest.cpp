// The "Color Selection", "Line Colors" and "Font Selection" windows on the
// headless screen, the pickers answered by script: what reaches the
// settings, when, and which broadcast tells the other windows.
#include <vector>

#include "control/ButtonColors.h"
#include "control/FontsDialog.h"
#include "control/LineColors.h"
#include "dialogs/FontPicker.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "window/Graphics.h"

namespace {

// Every message the listener window receives, in arrival order; SetUp clears it, so each test
// compares only the broadcasts it caused.
std::vector<int32_t> broadcasts;
// Records the message and returns true. SetUp installs it as the listener's broadcastProc.
bool Listen(int32_t message) {
  broadcasts.push_back(message);
  return true;
}

class ColourFontDialogsTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    // Restored in TearDown, so colours and fonts that a test applies to Settings_Setup do not
    // reach the next test.
    saved = Settings_Setup;
    InitSettings_SetupProcs(false);
    // Cleared before the modules start, so no scripted answer left from an earlier test can answer
    // a picker here.
    ClearAnswers_PModal();
    InitModule_ButtonColors();
    InitModule_LineColors();
    InitModule_FontsDialog();
    broadcasts.clear();
    // Another window that hears the broadcasts.
    ASSERT_TRUE(Open(listener));
    listener->broadcastProc = Listen;
  }
  void TearDown() override {
    Shutdown_ButtonColors();
    Shutdown_LineColors();
    Shutdown_FontsDialog();
    ClearAnswers_PModal();
    // The settings are restored only after the three modules have shut down.
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }
  // The picker answers with its three fields and OK, or with Cancel.
  static void PickerAnswers(RGBColour c, bool ok = true) {
    // One scripted answer, taken by the next modal that opens. Each channel goes in as decimal
    // text; kRed, for example, fills the fields with "65535", "0" and "0".
    PScriptedAnswer a;
    a.texts = {{RedField_ModColorPicker, std::to_string(c.red)},
               {GreenField_ModColorPicker, std::to_string(c.green)},
               {BlueField_ModColorPicker, std::to_string(c.blue)}};
    a.button = ok ? "OK" : "Cancel";
    QueueAnswer_PModal(a);
  }
  // The tests pass the item number itself as the index into items, as in Item(d, 8) for the eighth
  // field.
  static DialogItem& Item(DialogRecord& d, int32_t i) { return *d.items[i]; }
  ProgramSettings saved{};
  TestDialog listener;
};

// 0xFFFF is 65535, the largest value of a 16-bit channel.
constexpr RGBColour kRed{0xFFFF, 0, 0};
constexpr RGBColour kBlue{0, 0, 0xFFFF};

TEST_F(ColourFontDialogsTest, ColorSelectionFieldsAndTheirSettings) {
  Select_ButtonColors();
  DialogRecord& d = Dialog_ButtonColors;
  ASSERT_TRUE(d.open);
  EXPECT_STREQ(d.name, "ButtonColors");
  EXPECT_EQ(d.itemCount, 16);
  struct Row {
    int32_t item;
    const char* name;
    const char* text;
    // A member pointer, so that one loop checks each field against its own setting.
    RGBColour ProgramSettings::*setting;
  };
  const Row rows[] = {{4, "Static", "Static Text", &ProgramSettings::HardRGB},
                      {7, "Inactive", "Inactive Parameter", &ProgramSettings::TextLowRGB},
                      {9, "SwitchOn", "Switch ON", &ProgramSettings::SwitchOnRGB},
                      {13, "TreeLine", "Tree Line", &ProgramSettings::TreeLineRGB},
                      {16, "Dialog", "Dialog Background", &ProgramSettings::WBackRGB}};
  for (const Row& r : rows) {
    EXPECT_STREQ(Item(d, r.item).itemName, r.name);
    EXPECT_STREQ(Item(d, r.item).text, r.text);
    EXPECT_EQ(Item(d, r.item).backColour, Settings_Setup.*r.setting) << r.name;
  }
  // With the loaded settings the tree line colour is dark, so its field is expected to draw
  // inverted.
  EXPECT_TRUE(Item(d, 13).inverted) << "black tree lines are dark";
  EXPECT_EQ(Item(d, 15).backColour, Settings_Setup.TermWBackRGB) << "carried without a field";
}

TEST_F(ColourFontDialogsTest, UndoAfterTryItRestoresTheLoadedColoursAndBroadcastsThem) {
  const RGBColour before = Settings_Setup.ButtonRGB;
  Select_ButtonColors();
  DialogRecord& d = Dialog_ButtonColors;
  PickerAnswers(kRed);
  // Executing item 8 opens the picker, which takes the answer queued just before; only the field
  // changes.
  Execute_ModDialog(&d, 8);
  EXPECT_EQ(Item(d, 8).backColour, kRed);
  EXPECT_EQ(Settings_Setup.ButtonRGB, before) << "nothing reaches the settings before Try It";
  // Item 3 copies the fields into the settings and sends a single broadcast with message 2.
  Execute_ModDialog(&d, 3);
  EXPECT_EQ(Settings_Setup.ButtonRGB, kRed);
  EXPECT_EQ(broadcasts, std::vector<int32_t>{2});
  // Item 2 puts the colours loaded at open back into both the settings and the field, and
  // broadcasts message 2 again.
  Execute_ModDialog(&d, 2);
  EXPECT_EQ(Settings_Setup.ButtonRGB, before);
  EXPECT_EQ(Item(d, 8).backColour, before);
  EXPECT_EQ(broadcasts, (std::vector<int32_t>{2, 2}));
}

TEST_F(ColourFontDialogsTest, TheCloseBoxAppliesLikeDoneAndACancelledPickerChangesNothing) {
  Select_ButtonColors();
  DialogRecord& d = Dialog_ButtonColors;
  const RGBColour tree = Settings_Setup.TreeIconRGB;
  PickerAnswers(kRed, false);
  // The picker is cancelled, so item 11 keeps the colour it had.
  Execute_ModDialog(&d, 11);
  EXPECT_EQ(Item(d, 11).backColour, tree);
  PickerAnswers(kBlue);
  Execute_ModDialog(&d, 14);
  // The close box applies the item 14 pick to OsciBackRGB, as Done would. It leaves the window not
  // showing but done, and broadcasts once.
  EXPECT_TRUE(Close_ModDialog(&d));
  EXPECT_EQ(Settings_Setup.OsciBackRGB, kBlue);
  EXPECT_EQ(Settings_Setup.TreeIconRGB, tree);
  EXPECT_FALSE(d.showing);
  EXPECT_TRUE(d.done);
  EXPECT_EQ(broadcasts, std::vector<int32_t>{2});
}

TEST_F(ColourFontDialogsTest, LineColorsLayout) {
  Select_LineColors();
  DialogRecord& d = Dialog_LineColors;
  ASSERT_TRUE(d.open);
  // Trace n sits at item 2*n+4 and its dimmed colour at 2*n+5, so Trace_32 is item 68 and its
  // dimmed colour item 69. Buffer k continues the same pattern: Buffer_1 is item 70 and Buffer_4
  // is item 76.
  EXPECT_EQ(d.itemCount, 77);
  struct Row {
    int32_t item;
    const char* name;
    const char* text;
  };
  const Row rows[] = {{3, "GridLabels", "Grid and Labels"}, {4, "Fits", "Fits"},
                      {6, "Trace1", "Trace_1"},            {7, "Trace1Dimmed", "Trace_1 dimmed"},
                      {68, "Trace32", "Trace_32"},         {69, "Trace32Dimmed", "Trace_32 dimmed"},
                      {70, "Buffer1", "Buffer_1"},         {76, "Buffer4", "Buffer_4"}};
  for (const Row& r : rows) {
    EXPECT_STREQ(Item(d, r.item).itemName, r.name);
    EXPECT_STREQ(Item(d, r.item).text, r.text);
  }
  EXPECT_EQ(Item(d, 69).backColour, Settings_Setup.DimmedTraceRGB[32]);
  // Item 77 = 2*36+5, so it shows DimmedTraceRGB[36], the dimmed colour of Buffer_4.
  EXPECT_EQ(Item(d, 77).backColour, Settings_Setup.DimmedTraceRGB[36]) << "no field, colour carried";
}

TEST_F(ColourFontDialogsTest, PickingATraceColourResetsItsDimmedColour) {
  Select_LineColors();
  DialogRecord& d = Dialog_LineColors;
  const RGBColour trace0 = Settings_Setup.TraceRGB[0], dimmed0 = Settings_Setup.DimmedTraceRGB[0];
  // 2*5+4 = 14 is Trace_5's field, and 15 is its dimmed colour.
  const int32_t trace5 = 2 * 5 + 4;
  PickerAnswers(RGBColour{1000, 2000, 3000});
  Execute_ModDialog(&d, trace5 + 1);  // the dimmed colour picked first
  PickerAnswers(RGBColour{0, 0, 0});
  Execute_ModDialog(&d, trace5);
  // Picking black for the trace replaces the dimmed colour chosen before it with 32767 on each
  // channel.
  EXPECT_EQ(Item(d, trace5 + 1).backColour, (RGBColour{32767, 32767, 32767}));
  PickerAnswers(RGBColour{0xFFFF, 0xFFFF, 0xFFFF});
  // Item 72 = 2*34+4; its dimmed field is item 73, which maps to DimmedTraceRGB[34].
  Execute_ModDialog(&d, 72);  // buffer 2
  EXPECT_EQ(Item(d, 73).backColour, (RGBColour{0xFFFF, 0xFFFF, 0xFFFF})) << "white stays white";
  PickerAnswers(kBlue);
  Execute_ModDialog(&d, trace5 + 1);  // then the dimmed one on its own
  // Picking only the dimmed colour leaves the trace field as it was.
  EXPECT_EQ(Item(d, trace5).backColour, (RGBColour{0, 0, 0}));
  EXPECT_NE(Settings_Setup.TraceRGB[5], (RGBColour{0, 0, 0})) << "nothing applied before Done";
  // Item 1 applies every field at once. The expected single broadcast, message 1, differs from the
  // 2 that Color Selection sends.
  Execute_ModDialog(&d, 1);
  EXPECT_EQ(Settings_Setup.TraceRGB[5], (RGBColour{0, 0, 0}));
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[5], kBlue);
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[34], (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(Settings_Setup.TraceRGB[0], trace0);
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[0], dimmed0);
  EXPECT_EQ(broadcasts, std::vector<int32_t>{1});
}

TEST_F(ColourFontDialogsTest, LineColorsUndoDiscardsTheChoicesAndTheCloseBoxApplies) {
  Select_LineColors();
  DialogRecord& d = Dialog_LineColors;
  const RGBColour grid = Settings_Setup.GridRGB;
  PickerAnswers(kRed);
  Execute_ModDialog(&d, 3);
  // Undo here restores the field from the loaded colours; since no setting changed, nothing is
  // broadcast.
  Execute_ModDialog(&d, 2);
  EXPECT_EQ(Item(d, 3).backColour, grid);
  EXPECT_TRUE(broadcasts.empty()) << "Undo touches no setting";
  PickerAnswers(kRed);
  Execute_ModDialog(&d, 4);
  // The close box applies the item 4 pick to FitRGB, and GridRGB keeps its loaded value.
  EXPECT_TRUE(Close_ModDialog(&d));
  EXPECT_EQ(Settings_Setup.FitRGB, kRed);
  EXPECT_EQ(Settings_Setup.GridRGB, grid);
  EXPECT_EQ(broadcasts, std::vector<int32_t>{1});
}

class FontsDialogTest : public ColourFontDialogsTest {
 protected:
  // The font picker answers: font name and size, then Done or Cancel.
  static void FontPickerAnswers(uint8_t listEntry, int16_t size, bool done) {
    // The lambda captures nothing, so the answer reaches it through these statics. Each call
    // overwrites them.
    static uint8_t entry;
    static int16_t answerSize;
    static bool take;
    entry = listEntry, answerSize = size, take = done;
    // Runs when the font picker's filter runs. It sets the list entry and then the size, executing
    // each item so that the picker takes the value, and then presses Done or Cancel. Clearing
    // itself makes it answer only once.
    open_dialog::seen.onFilter = [](int) {
      // Filter calls made before the picker (Dialog_2) is open leave the answer waiting.
      if (!Dialog_2.open) return;
      *static_cast<uint8_t*>(Dialog_2.items[Font_FontPicker]->value) = entry;
      Execute_ModDialog(&Dialog_2, Font_FontPicker);
      *static_cast<int16_t*>(Dialog_2.items[Size_FontPicker]->value) = answerSize;
      Execute_ModDialog(&Dialog_2, Size_FontPicker);
      Execute_ModDialog(&Dialog_2, take ? Done_FontPicker : Cancel_FontPicker);
      open_dialog::seen.onFilter = nullptr;
    };
  }
};

// The flow is: Helvetica 9 loaded, Courier 20 picked into field 6, item 3 applies it, item 2
// restores Helvetica 9 but leaves the field at 20, and closing applies the field again.
TEST_F(FontsDialogTest, UndoAfterTryItGivesBackTheLoadedFontsAndDoneAppliesTheNewerChoice) {
  Settings_Setup.OnlineFont = GetFont_Graphics("Helvetica");
  Settings_Setup.OnlineFontSize = 9;
  Select_FontsDialog();
  DialogRecord& d = Dialog_FontsDialog;
  ASSERT_TRUE(d.open);
  EXPECT_STREQ(d.name, "FontSelection");
  EXPECT_STREQ(Item(d, 6).text, "Analysis Font");
  EXPECT_EQ(Item(d, 6).size, 9);
  FontPickerAnswers(8, 20, true);  // list entry 8: "Courier"
  Execute_ModDialog(&d, 6);
  const int16_t courier = GetFont_Graphics("Courier");
  EXPECT_EQ(Item(d, 6).font, courier);
  EXPECT_EQ(Item(d, 6).size, 20);
  EXPECT_EQ(Settings_Setup.OnlineFontSize, 9) << "nothing reaches the settings before Try It";
  Execute_ModDialog(&d, 3);
  EXPECT_EQ(Settings_Setup.OnlineFont, courier);
  EXPECT_EQ(Settings_Setup.OnlineFontSize, 20);
  Execute_ModDialog(&d, 2);
  EXPECT_EQ(Settings_Setup.OnlineFont, GetFont_Graphics("Helvetica"));
  EXPECT_EQ(Settings_Setup.OnlineFontSize, 9);
  EXPECT_EQ(Item(d, 6).size, 20) << "the field keeps the newer choice";
  EXPECT_TRUE(Close_ModDialog(&d));
  EXPECT_EQ(Settings_Setup.OnlineFontSize, 20);
  // One broadcast, message 3, each for Try It, Undo and the close.
  EXPECT_EQ(broadcasts, (std::vector<int32_t>{3, 3, 3}));
}

TEST_F(FontsDialogTest, ACancelledPickerKeepsTheFieldAndReactivationReloads) {
  Select_FontsDialog();
  DialogRecord& d = Dialog_FontsDialog;
  const int16_t font = Item(d, 7).font, size = Item(d, 7).size;
  FontPickerAnswers(8, 30, false);
  Execute_ModDialog(&d, 7);
  EXPECT_EQ(Item(d, 7).font, font);
  EXPECT_EQ(Item(d, 7).size, size);
  // Another configuration changes the settings; the dialog comes back.
  Settings_Setup.ProtListFontSize = 14;
  // Marks the dialog inactive so that activateProc acts as its return to the front, reloading the
  // fields from Settings_Setup.
  d.active = false;
  d.activateProc();
  EXPECT_EQ(Item(d, 7).size, 14);
  Execute_ModDialog(&d, 2);  // the reloaded fonts are the undo state
  EXPECT_EQ(Settings_Setup.ProtListFontSize, 14);
}

}  // namespace
