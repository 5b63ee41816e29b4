// The items of the event panes as the editor's layout defines them, by
// edition, amplifier family and channel count, shown traces, analysis
// channels and the microscope's focus axis.
#include <set>
#include <string>

#include "PaneFixture.h"
#include "protocol_editor/ProtDialog.h"

namespace {

class EventPanesLayoutTest : public PaneFixture {
 protected:
  void TearDown() override {
    TwoChannels_ProtDialog = [] { return false; };
    FocusAxis_ProtFill = [] { return false; };
    PaneFixture::TearDown();
  }
  void Layout(int edition, uint8_t family, bool twoChannels, int shownTraces) {
    ProgramKind_StimBase = ProgramKind(edition);
    State_StimBase.AmplKind = family;
    Settings_Setup.ShownTraces = int16_t(shownTraces);
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 446;
    Settings_Setup.ProtListFontSize = 9;
    TwoChannels_ProtDialog = twoChannels ? +[] { return true; } : +[] { return false; };
    ASSERT_TRUE(PrepareEditor());
    FillDialog_ProtFill();
  }
  bool Defined(int i) { return editorItems[i] && editorItems[i]->defined; }
  std::set<int> DefinedIn(int first, int last) {
    std::set<int> out;
    for (int i = first; i <= last; ++i)
      if (Defined(i)) out.insert(i);
    return out;
  }
  // Left, bottom, width of item i.
  void ExpectPlace(int i, int left, int bottom, int width) {
    ASSERT_TRUE(Defined(i)) << i;
    const DialogRect& r = editorItems[i]->rect;
    EXPECT_EQ(r.left, left) << editorItems[i]->itemName;
    EXPECT_EQ(r.bottom, bottom) << editorItems[i]->itemName;
    EXPECT_EQ(r.right - r.left, width) << editorItems[i]->itemName;
  }
};

TEST_F(EventPanesLayoutTest, AmplifierPaneByFamilyAndChannels) {
  struct Case {
    int edition;
    uint8_t family;
    bool two;
    std::set<int> items;
  } const cases[] = {
      {2, 1, false, {82, 85, 86, 89, 90}},
      {2, 4, true, {82, 85, 86, 89, 90}},
      {2, 0, false, {82, 83, 85, 86, 87, 89, 90}},
      {2, 0, true, {80, 81, 82, 83, 85, 86, 87, 89, 90}},
      {0, 0, false, {83, 84, 85, 86, 87, 88, 89, 90}},
      {1, 2, true, {80, 81, 83, 84, 85, 86, 88, 89, 90}},
      {3, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.edition) + "/" + std::to_string(c.family) + (c.two ? " two" : " one"));
    Layout(c.edition, c.family, c.two, 8);
    EXPECT_EQ(DefinedIn(78, 90), c.items);
    Discard(editor);
    ClearRecord_ModDialogUt(editor);
  }
  Layout(2, 0, true, 8);
  EXPECT_STREQ(Named(editor, "AmplDoVHold")->text, "E-initial");
  ExpectPlace(86, 428, 224, 90);
  ExpectPlace(80, 396, 284, 72);
  EXPECT_EQ(editorItems[85]->textX, 1);
}

TEST_F(EventPanesLayoutTest, DigitalFilterPaneByShownTraces) {
  Layout(2, 0, false, 8);
  ExpectPlace(215, 312, 190, 28);
  ExpectPlace(214, 342, 190, 42);
  EXPECT_EQ(NumberOf(editor, "FilterSet8"), 229);
  EXPECT_EQ(editorItems[229]->rect.bottom, 208);
  ExpectPlace(247, 312, 226, 28);
  EXPECT_STREQ(editorItems[247]->itemName, "FilterSetB1");
  EXPECT_STREQ(editorItems[247]->text, "B1");
  EXPECT_STREQ(editorItems[246]->itemName, "FilterB1");
  EXPECT_TRUE(DefinedIn(230, 245).empty());
  Discard(editor);
  ClearRecord_ModDialogUt(editor);

  Layout(2, 0, false, 16);
  EXPECT_EQ(editorItems[245]->rect.bottom, 244);  // FilterSet16
  EXPECT_EQ(editorItems[247]->rect.bottom, 262);
  Discard(editor);
  ClearRecord_ModDialogUt(editor);

  Layout(2, 0, false, 17);
  EXPECT_EQ(DefinedIn(214, 253), (std::set<int>{214, 215, 216}));
  EXPECT_STREQ(editorItems[216]->itemName, "FilterSelect");
  ExpectPlace(214, 460, 190, 52);
}

TEST_F(EventPanesLayoutTest, ItemsThatDependOnSettingsAndEdition) {
  Settings_Setup.MultiChannels = 2;
  Layout(2, 0, false, 8);
  EXPECT_TRUE(DefinedIn(205, 208).empty());
  EXPECT_FALSE(Defined(260)) << "SetOTraces2 needs more than 16 traces";
  EXPECT_FALSE(Defined(265));
  EXPECT_FALSE(Defined(266));
  EXPECT_TRUE(Defined(55)) << "PGFAdjust";
  EXPECT_STREQ(editorItems[73]->itemName, "ChangeIOWin");
  EXPECT_EQ(DefinedIn(130, 136), (std::set<int>{136}));
  ExpectPlace(136, 333, 166, 140);
  EXPECT_FALSE(Defined(325));
  EXPECT_FALSE(Defined(319));
  ExpectPlace(315, 329, 285, 112);
  Discard(editor);
  ClearRecord_ModDialogUt(editor);

  Settings_Setup.MultiChannels = 1;
  FocusAxis_ProtFill = [] { return true; };
  Layout(0, 0, false, 20);
  EXPECT_EQ(DefinedIn(205, 208).size(), 4u);
  EXPECT_TRUE(Defined(260));
  EXPECT_TRUE(Defined(265) && Defined(266));
  EXPECT_FALSE(Defined(55));
  EXPECT_STREQ(editorItems[73]->itemName, "ChangeRmemb");
  EXPECT_STREQ(editorItems[70]->itemName, "SetRmemb");
  EXPECT_EQ(DefinedIn(130, 136).size(), 7u);
  EXPECT_EQ(editorItems[136]->rect.bottom, 235);
  EXPECT_TRUE(Defined(325) && Defined(319));
  EXPECT_EQ(editorItems[315]->rect.bottom, 301);
}

TEST_F(EventPanesLayoutTest, NamesAreUniqueAndPanesStayInTheBackground) {
  Layout(2, 0, true, 8);
  std::set<std::string> names;
  for (int i = 1; i <= kEditorItems; ++i) {
    if (!Defined(i)) continue;
    EXPECT_TRUE(names.insert(editorItems[i]->itemName).second) << "duplicate " << editorItems[i]->itemName;
  }
  // Shared places, and the pane items inside the background's rows.
  for (int i : {160, 163, 164, 165, 168}) EXPECT_EQ(editorItems[i]->rect.left, 471);
  for (int i = 49; i <= 336; ++i) {
    if (!Defined(i)) continue;
    EXPECT_GE(editorItems[i]->rect.top, 141) << editorItems[i]->itemName;
    EXPECT_LE(editorItems[i]->rect.bottom, 390) << editorItems[i]->itemName;
  }
  EXPECT_EQ(editorItems[283]->alignment, Centre_Alignment);
  EXPECT_EQ(editorItems[313]->alignment, Right_Alignment);
  EXPECT_EQ(editorItems[313]->rect.bottom - editorItems[313]->rect.top, 16);
}
}  // namespace
