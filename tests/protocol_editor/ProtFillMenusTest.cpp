// The editor's pop-up lists and how the configuration shapes them.
#include <string>
#include <vector>

#include "PaneFixture.h"
#include "protocols/ProtBase.h"

// Fixture that defines every list item the editor's list procedure fills, then checks the menu
// each one received.
class ProtFillMenusTest : public PaneFixture {
 protected:
  // Restores the assigned-pool hook, which one test switches on.
  void TearDown() override {
    UseAssignedPool_ProtBase = [] { return false; };
    PaneFixture::TearDown();
  }
  // Every list item of the editor that the list procedure fills, defined as a list.
  void Build() {
    ASSERT_TRUE(PrepareEditor());
    // Items 1..336 become list items named L<n>. Item 81 is skipped in the Galvora edition, where
    // it is not a list.
    for (int i = 1; i <= 336; ++i) {
      if (i == 81 && ProgramKind_StimBase == Galvora_ProgramKind) continue;  // a check box there
      FillMacroTextField_33(i, List_ItemKind, StrIn::C(("L" + std::to_string(i)).c_str()), "", 10, 20, 80, 14);
    }
    // WindowSwitch is placed at a negative left edge, out of sight like in the laid-out editor.
    FillMacroTextField_33(458, List_ItemKind, "WindowSwitch", "", -100, 20, 80, 14);
    CreateMenuLists_ProtFill();
  }
  // Returns 0 for an item without a menu, so lists the configuration leaves empty (such as 88 and
  // 89) read as 0.
  int Count(int item) {
    ListMenu* m = editorItems[item]->part.list.menu;
    return m ? int(m->entries.size()) : 0;
  }
  std::vector<std::string> Texts(int item) {
    std::vector<std::string> out;
    if (ListMenu* m = editorItems[item]->part.list.menu)
      for (const auto& e : m->entries) out.push_back(e.text);
    return out;
  }
};

TEST_F(ProtFillMenusTest, ListLengthsFollowTheConfiguration) {
  // The value lists hold ShownListValues entries, capped at the 32 stored names. Item 162 always
  // holds 11 more than that: 4 gives 15, and 40 gives 32 + 11 = 43. SECM raises item 114's length
  // from 20 to 24. The channel lists take the larger of that length and the value list: 4 gives
  // 20, and 30 gives 30.
  const struct {
    int values, traces;
    bool secm;
    int valueList, valIndex, filterSelect, params, channels;
  } cases[] = {
      {4, 16, false, 4, 15, 0, 20, 20},
      {30, 17, false, 30, 41, 22, 20, 30},
      {5, 20, true, 5, 16, 25, 24, 24},
      {40, 0, false, 32, 43, 0, 20, 32},  // only the 32 stored names
  };
  for (const auto& c : cases) {
    Settings_Setup.ShownListValues = int16_t(c.values);
    Settings_Setup.ShownTraces = int16_t(c.traces);
    Settings_Setup.SECM = c.secm;
    Build();
    // Items 115, 164 and 213 are three lists with the same value list.
    for (int item : {115, 164, 213}) EXPECT_EQ(Count(item), c.valueList) << c.values << " item " << item;
    EXPECT_EQ(Count(162), c.valIndex) << c.values;
    EXPECT_EQ(Count(216), c.filterSelect) << c.traces;
    EXPECT_EQ(Count(114), c.params);
    EXPECT_EQ(Count(163), c.params);
    EXPECT_EQ(Count(281), c.channels);
    EXPECT_EQ(Count(284), c.channels);
    // Item 302 always holds five entries more than ShownTraces.
    EXPECT_EQ(Count(302), c.traces + 5);
    Discard(editor);
    ClearRecord_ModDialogUt(editor);
  }
}

TEST_F(ProtFillMenusTest, FixedListsAndConditions) {
  Settings_Setup.ShownListValues = 4;
  Settings_Setup.ShownTraces = 2;
  Build();
  // Edition 2 offers the four potentiostat modes for item 90.
  EXPECT_EQ(Texts(90), (std::vector<std::string>{"Standby", "OCP", "Potentiostatic", "Galvanostatic"}));
  EXPECT_EQ(Count(88), 0);
  EXPECT_EQ(Count(89), 0);
  EXPECT_EQ(Count(282), 19);
  EXPECT_EQ(Texts(285), (std::vector<std::string>{"ADC", "Digital In", "Parameter", "Analysis", "Value", "Number",
                                                  "TRUE", "FALSE"}));
  EXPECT_EQ(Texts(281)[0], "Channel 1    ");
  // Items 282 and 285 start with an own value of -1.
  EXPECT_EQ(editorItems[282]->ownValue.longInt, -1);
  EXPECT_EQ(editorItems[285]->ownValue.longInt, -1);
  EXPECT_EQ(Count(112), 29);
  EXPECT_EQ(Count(166), 30);
  EXPECT_EQ(Texts(166)[4], "devide by");
  EXPECT_EQ(Texts(264)[1], "Subtract Zero: ON");
  EXPECT_EQ(Count(PGFList_ProtFill), 35);
  EXPECT_EQ(Texts(PGFList_ProtFill)[7], "pgf-7");
  EXPECT_EQ(Texts(ChainList_ProtFill)[34], "Select by index");
  EXPECT_EQ(Texts(111).back(), "DA-7");
  EXPECT_EQ(Texts(170)[0], "Switch to Control Window");
  // The hidden WindowSwitch item carries the same number of entries as item 170.
  EXPECT_EQ(Count(458), Count(170));
  EXPECT_EQ(Texts(204)[4], "Analysis: No Analysis");
  EXPECT_EQ(Texts(35)[0], "Insert After");
  EXPECT_EQ(Count(36), 54);

  Discard(editor);
  ClearRecord_ModDialogUt(editor);
  // With the assigned pool in use, "Analysis: No Analysis" moves from index 4 to 5 in item 204.
  UseAssignedPool_ProtBase = [] { return true; };
  Build();
  EXPECT_EQ(Texts(204)[5], "Analysis: No Analysis");
}

TEST_F(ProtFillMenusTest, PatchClampEditionAmplifierLists) {
  // Edition 0 gives clamp modes for item 90. Three boards make item 80 end at "Amplifier 3", and
  // two probes make item 89 list "1" and "2".
  ProgramKind_StimBase = 0;
  Settings_Setup.ActiveAmpl = 0;
  Settings_Setup.AmplBoards = 3;
  Settings_Setup.Probes = 2;
  Build();
  EXPECT_EQ(Texts(90), (std::vector<std::string>{"C-Clamp", "V-Clamp"}));
  EXPECT_EQ(Texts(81).back(), "For all Active");
  EXPECT_EQ(Texts(80).back(), "Amplifier 3");
  EXPECT_EQ(Texts(89), (std::vector<std::string>{"1", "2"}));
}
