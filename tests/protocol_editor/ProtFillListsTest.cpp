// The insert lists and their kinds, the pane title, the pool lists and the
// window title of the Protocol Editor.
#include <cstdio>
#include <string>

#include "PaneFixture.h"
#include "core/Tree.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"

class ProtFillListsTest : public PaneFixture {
 protected:
  // Restores every global the tests change (the Thales hook, the running flag and the current
  // event pointer) before the base teardown.
  void TearDown() override {
    UsingThales_ProtFill = [] { return false; };
    State_StimBase.ProtocolRunning = false;
    Event_ProtBase = nullptr;
    PaneFixture::TearDown();
  }
  // The two insert lists as the list procedure creates them.
  void BuildInsertLists() {
    // Items 35 and 36 must exist as list items before their menus are made. Each menu then gets
    // its heading entry at value 0, before AppendInsertList_21 adds the event entries behind it.
    // UpdateEventLists_ProtFill finally sets the texts and greying from the edition and settings.
    ASSERT_TRUE(PrepareEditor());
    FillMacroTextField_33(35, List_ItemKind, "InsertAfter", "", 10, 20, 80, 14);
    FillMacroTextField_33(36, List_ItemKind, "InsertBefore", "", 100, 20, 80, 14);
    CreateMenuList_ModDialogUt(editor, 35, "");
    AddListItem_ModDialogUt(editor, 35, "Insert After");
    AppendInsertList_21(35);
    CreateMenuList_ModDialogUt(editor, 36, "");
    AddListItem_ModDialogUt(editor, 36, "Insert Before");
    AppendInsertList_21(36);
    UpdateEventLists_ProtFill();
  }
  // Dereferences the item's menu without a check, so it is only for items that have a list.
  int Entries(int item) { return int(editorItems[item]->part.list.menu->entries.size()); }
  // Value is a zero-based index into the entries; value 0 is the heading.
  std::string Text(int item, int value) { return editorItems[item]->part.list.menu->entries[size_t(value)].text; }
  // ItemEnabled_ModDialogUt takes a one-based position, so entry value v is position v + 1.
  bool On(int item, int value) { return ItemEnabled_ModDialogUt(editor, item, value + 1); }
};

TEST_F(ProtFillListsTest, SelectionTranslatesByTheTable) {
  const struct {
    int selection;
    int kind;
  } cases[] = {{18, 2}, {7, 14}, {0, 50}, {1, 50}, {15, 50}, {49, 50}, {2, 7}, {41, 5},
               {53, 43}, {54, 47}, {55, 48}, {56, 50}, {255, 50}};
  for (const auto& c : cases) EXPECT_EQ(SelectionToEvent_ProtFill(uint8_t(c.selection)), c.kind) << c.selection;
}

TEST_F(ProtFillListsTest, ElectrochemistryEditionListsAndGreying) {
  BuildInsertLists();
  for (int item : {35, 36}) {
    ASSERT_EQ(Entries(item), 54) << item;  // resting entry and values 1..53
    EXPECT_EQ(Text(item, 53), "   Square Wave Voltammetry");
    EXPECT_EQ(Text(item, 18), "   Acquire Series");
    // Greying is checked per value: value 20 is off and value 22 is on in the default edition.
    EXPECT_FALSE(On(item, 20)) << "Test Pulse";
    EXPECT_TRUE(On(item, 22)) << "Amplifier";
    EXPECT_FALSE(On(item, 45));
    EXPECT_EQ(Text(item, 47), "   Photometry/Imaging");
    EXPECT_FALSE(On(item, 47));
  }
  EXPECT_EQ(Text(35, 0), "Insert After");
  EXPECT_EQ(Text(36, 0), "Insert Before");

  // After a refresh with ImagingKind 1 and lock-in on, entry 47 changes its text to "Imaging" and
  // becomes enabled, and entry 45 is enabled too.
  Settings_Setup.ImagingKind = 1;
  Settings_Setup.LockInOn = true;
  UpdateEventLists_ProtFill();
  for (int item : {35, 36}) {
    EXPECT_EQ(Text(item, 47), "   Imaging");
    EXPECT_TRUE(On(item, 47));
    EXPECT_TRUE(On(item, 45));
  }
}

TEST_F(ProtFillListsTest, ChartEditionAndOutsideImpedanceSoftware) {
  // Edition 3 gets 49 entries ending in "Vistrel", with the amplifier entry greyed.
  ProgramKind_StimBase = 3;
  BuildInsertLists();
  EXPECT_EQ(Entries(35), 49);
  EXPECT_EQ(Text(35, 48), "   Vistrel");
  EXPECT_FALSE(On(35, 22)) << "no amplifier in the chart edition";
  Discard(editor);
  ClearRecord_ModDialogUt(editor);

  // The Galvora edition with the Thales hook answering true gets 56 entries, and the last one is
  // the Thales entry.
  ProgramKind_StimBase = Galvora_ProgramKind;
  UsingThales_ProtFill = [] { return true; };
  BuildInsertLists();
  EXPECT_EQ(Entries(36), 56);
  EXPECT_EQ(Text(36, 55), "   Thales Remote Control");
}

TEST_F(ProtFillListsTest, PaneTitleByKind) {
  ASSERT_TRUE(PrepareEditor());
  // Item 446 must be a pane item so that PaneLabel_ProtFill has a text to write.
  FillItemField_31(446, Pane_ItemKind, "BackPane", "", 300, 440, 310, 420, 0, 0, 0);
  // Static, so the pointer placed in Event_ProtBase stays valid; TearDown clears the pointer, and
  // the event is reset here before each use.
  static ProtocolEvent event;
  event = ProtocolEvent{};
  Event_ProtBase = &event;
  const struct {
    EventKind kind;
    int8_t photo, imaging;
    const char* title;
  } cases[] = {{EventKind(35), 0, 0, "IF_END"},
               {EventKind(2), 0, 0, "Acquire Series"},
               {EventKind(21), 0, 0, "Photometry (disabled)"},
               {EventKind(21), 1, 0, "Photometry"},
               {EventKind(21), 1, 2, "Imaging"},
               {EventKind(0), 0, 0, "Imaging"},  // kind 0 leaves the title
               {EventKind(50), 0, 0, "Imaging"}};
  for (const auto& c : cases) {
    event.kind = c.kind;
    Settings_Setup.PhotoKind = c.photo;
    Settings_Setup.ImagingKind = c.imaging;
    PaneLabel_ProtFill();
    EXPECT_EQ(std::string(editorItems[446]->text), c.title) << int(c.kind);
  }
}

TEST_F(ProtFillListsTest, ProtocolListNamesPlacesAndSkipsWhileRunning) {
  ASSERT_TRUE(PrepareEditor());
  // List 175 is built as heading, 32 protocol places, a separator and "Select by index", which
  // makes 35 entries.
  FillMacroTextField_33(175, List_ItemKind, "ChainList", "", 10, 20, 80, 14);
  CreateMenuList_ModDialogUt(editor, 175, "");
  AddListItem_ModDialogUt(editor, 175, "Select Protocol:");
  for (int i = 1; i <= 32; ++i) AddListItem_ModDialogUt(editor, 175, "x");
  AddListItem_ModDialogUt(editor, 175, "-");
  AddListItem_ModDialogUt(editor, 175, "Select by index");

  // Replaces any existing protocol tree with a fresh one before filling it.
  if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  // There are 40 protocols but only 32 places, so position 33 shows P32 and the separator and last
  // entry are kept.
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    Assign_Strings(Protocol_ProtBase->name, StrIn::C(("P" + std::to_string(i)).c_str()));
  }
  UpdateProtocolList_ProtFill();
  // pos is one-based, so position 1 is the heading and protocol k sits at position k + 1.
  auto text = [&](int pos) { return editorItems[175]->part.list.menu->entries[size_t(pos - 1)].text; };
  EXPECT_EQ(text(1), "Select Protocol:");
  EXPECT_EQ(text(2), "P1");
  EXPECT_EQ(text(33), "P32");
  EXPECT_EQ(text(35), "Select by index");

  // Five protocols: places 6 and later are placeholders, disabled.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(AllocateProtocol_ProtProcs());
  // While a protocol runs, the update leaves the list untouched, so position 7 still holds P6 from
  // the 40-protocol fill.
  State_StimBase.ProtocolRunning = true;
  UpdateProtocolList_ProtFill();
  EXPECT_EQ(text(7), "P6") << "no refresh while a protocol runs";
  State_StimBase.ProtocolRunning = false;
  UpdateProtocolList_ProtFill();
  // Position 7 is protocol place 6, which does not exist among five protocols; it shows the
  // placeholder "Protocol-6" and is disabled, while position 6 (protocol 5) stays enabled.
  EXPECT_EQ(text(7), "Protocol-6");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(editor, 175, 7));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(editor, 175, 6));
  // Frees the tree and clears the globals that point into it.
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
}

TEST_F(ProtFillListsTest, TitleNamesTheProtocolFile) {
  SetTitle_ProtFill(true);  // no dialog: nothing happens
  ASSERT_TRUE(PrepareEditor());
  // The title keeps only the file's base name without directory or extension, after two blanks.
  Assign_Strings(Settings_Setup.ProtocolFile, "/data/runs/Pipette Test.pro");
  SetTitle_ProtFill(true);
  EXPECT_EQ(std::string(editorItems[0]->text), "Protocol Editor:  Pipette Test");
  // Passing false drops the file name and leaves the bare title.
  SetTitle_ProtFill(false);
  EXPECT_EQ(std::string(editorItems[0]->text), "Protocol Editor");
}

TEST_F(ProtFillListsTest, SequenceListHidesUnderscoreNames) {
  ASSERT_TRUE(PrepareEditor());
  // The sequence list gets a heading followed by 32 places, so pool place k sits at position k +
  // 1.
  FillMacroTextField_33(PGFList_ProtFill, List_ItemKind, "PGFList", "", 10, 20, 80, 14);
  CreateMenuList_ModDialogUt(editor, PGFList_ProtFill, "");
  AddListItem_ModDialogUt(editor, PGFList_ProtFill, "Select Sequence:");
  for (int i = 1; i <= 32; ++i) AddListItem_ModDialogUt(editor, PGFList_ProtFill, "x");
  // The default pool fills place 1, and the two stimulations created after it take places 2 and 3.
  InitModule_PgfPool();
  ASSERT_TRUE(GenDefPool_PgfPool());
  for (const char* name : {"IV", "_x"}) {  // places 2 and 3
    auto* s = static_cast<Stimulation*>(Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase));
    ASSERT_NE(s, nullptr);
    // snprintf cuts the name to fit EntryName and always terminates it.
    std::snprintf(s->EntryName, sizeof s->EntryName, "%s", name);
  }
  UpdatePgfList_ProtFill();
  auto text = [&](int pos) { return editorItems[PGFList_ProtFill]->part.list.menu->entries[size_t(pos - 1)].text; };
  // Place 3 is named "_x"; a leading underscore hides the name behind the placeholder "pgf-3" and
  // disables the entry.
  EXPECT_EQ(text(4), "pgf-3");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(editor, PGFList_ProtFill, 4));
  EXPECT_EQ(text(3), "IV");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(editor, PGFList_ProtFill, 3));
  // Places with no stimulation show placeholders up to "pgf-32" at position 33.
  EXPECT_EQ(text(33), "pgf-32");
  Shutdown_PgfPool();
}
