// The editor window's event list, scrolling, selection frame and the check
// that refuses edits of running or read-only protocols.
#include <string>

#include "PaneFixture.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"

namespace {
std::string lastAlert;
void RecordAlert(const char* text) { lastAlert.assign(text); }
}  // namespace

class ProtDialogTest : public PaneFixture {
 protected:
  void SetUp() override {
    PaneFixture::SetUp();
    savedAlert = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = RecordAlert;
    lastAlert.clear();
    InitModules_ProtDialog();
  }
  void TearDown() override {
    WriteAlertLine_Hooks = savedAlert;
    State_StimBase.ProtocolRunning = false;
    State_StimBase.ProtReadOnly = false;
    editor.open = false;
    editor.showing = false;
    if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    ResetDefaults_ProtHooks();
    RefillList_ProtFill = [] {};
    PaneFixture::TearDown();
  }
  // The editor's layout on the fixture's record, shown; a list of listHeight.
  void Window(int listHeight) {
    Settings_Setup.ProtListFontSize = 9;
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 446;
    ASSERT_TRUE(PrepareEditor());
    FillDialog_ProtFill();
    editorItems[1]->rect.bottom = int16_t(editorItems[1]->rect.top + listHeight);
    for (int i = 1; i <= kEditorItems; ++i)
      if (editorItems[i]) editorItems[i]->executable = true;
    editor.open = true;
    editor.showing = true;
  }
  // A protocol of n Wait events.
  static void Events(int n) {
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    for (int i = 0; i < n; ++i) {
      auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
      FillDefaultEvent_ProtProcs(e, Wait_EventKind, 0);
    }
    CurrentEvent_ProtBase = 0;
    FirstEvent_ProtBase = 0;
  }
  static int Lines() {
    int n = 0;
    for (const char* p = ProtocolSheet_2; *p; ++p) n += *p == '\r';
    return n;
  }
  NotebookTextProc savedAlert = nullptr;
};

TEST_F(ProtDialogTest, ShortProtocolInTallList) {
  Window(30 * 11);
  Events(5);
  CurrentEvent_ProtBase = 3;
  UpdateEventList_ProtDialog();
  EXPECT_EQ(MaxEvents_ProtBase, 20);
  EXPECT_EQ(EventsInList_ProtBase, 21);
  EXPECT_EQ(Lines(), 5);
  const DialogItem& list = *editorItems[1];
  const DialogItem& frame = *editorItems[2];
  EXPECT_EQ(frame.rect.bottom, list.rect.top + list.textBaseline + 3 * list.lineSpacing + 3);
  EXPECT_EQ(frame.rect.bottom - frame.rect.top + 1, list.lineSpacing);
}

TEST_F(ProtDialogTest, ScrollingKeepsContextBelowTheCurrentEvent) {
  Window(5 * 11);  // five lines
  Events(40);
  UpdateEventList_ProtDialog();
  EXPECT_EQ(EventsInList_ProtBase, 5);
  EXPECT_EQ(Lines(), 5);
  const struct {
    int current, first;
  } steps[] = {{4, 3}, {5, 3}, {7, 6}, {39, 37}, {2, 1}, {0, 0}, {100, 37}, {-3, 0}};  // at most 40 + 2 - 5
  for (const auto& s : steps) {
    CurrentEvent_ProtBase = s.current;
    UpdateEventList_ProtDialog();
    EXPECT_EQ(FirstEvent_ProtBase, s.first) << s.current;
  }
  EXPECT_EQ(CurrentEvent_ProtBase, 0);

  editorItems[1]->rect.bottom = int16_t(editorItems[1]->rect.top + 1);  // less than a line counts two
  UpdateEventList_ProtDialog();
  EXPECT_EQ(EventsInList_ProtBase, 2);

  editor.showing = false;  // hidden: no text, the event still looked up
  ProtocolSheet_2[0] = 0;
  CurrentEvent_ProtBase = 60;
  UpdateEventList_ProtDialog();
  EXPECT_EQ(ProtocolSheet_2[0], 0);
  EXPECT_EQ(CurrentEvent_ProtBase, 39);
  EXPECT_EQ(Event_ProtBase, Get_Tree(Protocol_ProtBase, 40));
}

TEST_F(ProtDialogTest, LongProtocolTextIsCut) {
  Window(30000);
  Events(10000);
  UpdateEventList_ProtDialog();
  EXPECT_EQ(std::string(ProtocolSheet_2).size(), 10239u);
}

TEST_F(ProtDialogTest, EditsRefusedWhileRunningOrReadOnly) {
  Window(100);
  Events(3);
  ProtocolRoot_ProtBase->modified = false;
  State_StimBase.ProtReadOnly = true;
  EXPECT_FALSE(CheckModification_28(26)) << "Save";
  EXPECT_FALSE(CheckModification_28(21)) << "Step";
  EXPECT_TRUE(CheckModification_28(28)) << "Delete";
  EXPECT_EQ(lastAlert, "Cannot modify read-only protocol.");
  EXPECT_FALSE(ProtocolRoot_ProtBase->modified);

  State_StimBase.ProtReadOnly = false;
  State_StimBase.ProtocolRunning = true;
  lastAlert.clear();
  EXPECT_FALSE(CheckModification_28(21));
  EXPECT_FALSE(CheckModification_28(22));
  EXPECT_TRUE(CheckModification_28(35));
  EXPECT_EQ(lastAlert, "Cannot run: protocol is already executing. ");

  State_StimBase.ProtocolRunning = false;
  EXPECT_FALSE(CheckModification_28(35));
  EXPECT_TRUE(ProtocolRoot_ProtBase->modified) << "an edit marks the pool modified";
  editorItems[35]->enabled = false;
  EXPECT_TRUE(CheckModification_28(35));
}

TEST_F(ProtDialogTest, PoolReachesTheEditorThroughItsHooks) {
  Window(100);
  EXPECT_EQ(SelectionToEvent_ProtHooks(18), Series_EventKind);
  EXPECT_EQ(int(SelectionToEvent_ProtHooks(15)), 50) << "a heading inserts nothing";
  EXPECT_EQ(int(SelectionToEvent_ProtHooks(300)), 50);
  Assign_Strings(Settings_Setup.ProtocolFile, "Pipette Test.pro");
  SetTitle_ProtHooks(true);
  EXPECT_EQ(std::string(editorItems[0]->text), "Protocol Editor:  Pipette Test");
  Events(2);
  CurrentEvent_ProtBase = 5;
  UpdateEvents_ProtHooks(false);
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(Lines(), 2);
  EXPECT_EQ(std::string(editorItems[446]->text), "Wait");
}

TEST_F(ProtDialogTest, CheckBoxGroupsFollowTheShownTraces) {
  Window(100);
  for (int32_t i : {259, 260, 206, 207})
    FillTextField_ModDialogUt(editor, i, MultiCheck_ItemKind, StrIn::C(("Boxes" + std::to_string(i)).c_str()),
                              false, "", 309, 200, 300, 14);
  for (int32_t i : {261, 208})
    FillTextField_ModDialogUt(editor, i, Text_ItemKind, StrIn::C(("Labels" + std::to_string(i)).c_str()), false,
                              "", 309, 186, 300, 14);
  const struct {
    int16_t shown;
    int first, second;
  } cases[] = {{20, 16, 4}, {8, 8, 0}, {16, 16, 0}, {0, 0, 0}, {33, 16, 16}, {-3, 0, 0}};
  for (const auto& c : cases) {
    Settings_Setup.ShownTraces = c.shown;
    FillProcs_40();
    EXPECT_EQ(editorItems[259]->digits, c.first) << c.shown;
    EXPECT_EQ(editorItems[260]->digits, c.second) << c.shown;
    EXPECT_EQ(editorItems[261]->digits, c.first) << c.shown;
    EXPECT_EQ(editorItems[206]->digits, 16);
    EXPECT_EQ(editorItems[207]->digits, 16);
    EXPECT_EQ(editorItems[208]->digits, 16);
    EXPECT_FALSE(editorItems[261]->executable);
    EXPECT_FALSE(editorItems[208]->executable);
  }
}

TEST_F(ProtDialogTest, AmplifierAndProbeEntriesAreEnabledUpToTheirCounts) {
  Window(100);
  for (int32_t i : {80, 78}) {
    FillTextField_ModDialogUt(editor, i, List_ItemKind, StrIn::C(i == 80 ? "AmplBoard" : "AmplPPos"), false, "", 309,
                              200, 60, 14);
    CreateMenuList_ModDialogUt(editor, i, "");
    for (int j = 1; j <= 3; ++j) {
      AddListItem_ModDialogUt(editor, i, "x");
      EnableItemInList_ModDialogUt(editor, i, j, false);
    }
  }
  Settings_Setup.AmplBoards = 1;
  Settings_Setup.Probes = 9;  // more than the list holds
  EnableVexaNItems_ProtDialog();
  EXPECT_TRUE(editorItems[80]->hidden) << "one channel";
  EXPECT_TRUE(ItemEnabled_ModDialogUt(editor, 80, 1));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(editor, 80, 2));
  for (int j = 1; j <= 3; ++j) EXPECT_TRUE(ItemEnabled_ModDialogUt(editor, 78, j));
  TwoChannels_ProtDialog = [] { return true; };
  Settings_Setup.AmplBoards = 0;
  EnableVexaNItems_ProtDialog();
  TwoChannels_ProtDialog = [] { return false; };
  EXPECT_FALSE(editorItems[80]->hidden);
  EXPECT_TRUE(ItemEnabled_ModDialogUt(editor, 80, 1)) << "it enables only";
}

TEST_F(ProtDialogTest, TraceBufferSourceStoresTheBuffersFrom32) {
  Window(100);
  FillTextField_ModDialogUt(editor, 302, List_ItemKind, "TBufSource", false, "", 309, 200, 80, 14);
  FillProcs_40();
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
  FillDefaultEvent_ProtProcs(e, TraceBuffer_EventKind, 0);
  Event_ProtBase = e;
  Settings_Setup.ShownTraces = 8;
  uint8_t& position = *static_cast<uint8_t*>(editorItems[302]->value);
  const struct {
    uint8_t position, stored;
  } choices[] = {{0, 0}, {7, 7}, {9, 32}, {12, 35}};  // position 8 is the separator
  for (const auto& c : choices) {
    position = c.position;
    editorItems[302]->executeProc();
    EXPECT_EQ(Params_ProtBase<TraceBufferParams>(e).sourceTrace, c.stored) << int(c.position);
    position = 99;
    editorItems[302]->updateProc();
    EXPECT_EQ(position, c.position);
  }
  Params_ProtBase<TraceBufferParams>(e).sourceTrace = 255;  // from a damaged file
  editorItems[302]->updateProc();
  EXPECT_EQ(position, 232);
}

TEST_F(ProtDialogTest, CurrentClampRuleByEditionAndFamily) {
  Window(100);
  FillTextField_ModDialogUt(editor, 83, CheckBox_ItemKind, "AmplARange", false, "Auto Range", 309, 200, 80, 14);
  FillTextField_ModDialogUt(editor, 84, CheckBox_ItemKind, "AmplCSlow", false, "C-slow", 309, 215, 80, 14);
  FillTextField_ModDialogUt(editor, 85, CheckBox_ItemKind, "AmplDoVHold", false, "E-initial", 309, 230, 80, 14);
  FillTextField_ModDialogUt(editor, 86, Drag_ItemKind, "AmplVHold", false, "", 400, 230, 80, 14);
  const struct {
    ProgramKind edition;
    uint8_t family, activeAmpl, mode;
    bool clamp, flagsKept;
    const char *unit, *caption;
  } cases[] = {
      {2, 0, 1, 1, true, true, " A", "I-initial"},  {2, 0, 1, 2, false, true, " V", "E-initial"},
      {2, 1, 1, 2, false, false, " V", "E-initial"}, {0, 0, 0, 0, true, false, " A", "I-initial"},
      {0, 0, 3, 4, true, false, " A", "I-initial"},  {0, 2, 3, 2, false, true, " V", "V-initial"},
      {0, 1, 3, 2, false, false, " V", "V-initial"},
  };
  for (const auto& c : cases) {
    ProgramKind_StimBase = c.edition;
    State_StimBase.AmplKind = c.family;
    Settings_Setup.ActiveAmpl = c.activeAmpl;
    AmplifierParams p{};
    p.mode = c.mode;
    p.autoRange = p.cSlow = p.cSlowLeak = true;
    bool clamp = !c.clamp;
    UpdateAmplMode_18(p, clamp);
    EXPECT_EQ(clamp, c.clamp) << int(c.edition) << " " << int(c.mode);
    EXPECT_EQ(p.autoRange && p.cSlow && p.cSlowLeak, c.flagsKept) << int(c.edition) << " " << int(c.family);
    EXPECT_STREQ(editorItems[86]->unit, c.unit);
    EXPECT_STREQ(editorItems[85]->text, c.caption);
    EXPECT_EQ(editorItems[83]->enabled, !c.clamp);
  }
  ProgramKind_StimBase = 3;  // the rule does not apply
  AmplifierParams p{};
  bool clamp = true;
  UpdateAmplMode_18(p, clamp);
  EXPECT_FALSE(clamp);
}
