// A protocol made with the Protocol Editor's own procedures (its NEW
// button, its insert list, its sequence list, the macro recorder), saved
// as ".pro", run on the simulated Tanq-A board into a new data file, and
// read again after the pool was thrown away as at quitting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Buffer.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "protocol_editor/ProtDialog.h"
#include "dialogs/MacrosTools.h"
#include "protocol_editor/ProtFill.h"
#include "tests/StoredFile.h"
#include "tests/protocols/RunAcqFixture.h"

namespace {

bool WriterOfTest(const MacroItem& item, StrOut text) {
  const std::string line = std::string(item.target) + "  item" + std::to_string(item.item);
  Assign_Strings(text, StrIn::C(line.c_str()));
  return true;
}

using Events = std::vector<std::pair<int, std::string>>;

Events PoolEvents() {
  Events out;
  for (int32_t k = 1; Protocol_ProtBase && k <= Entries_Tree(Protocol_ProtBase); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k));
    out.emplace_back(e->kind, e->kind == Series_EventKind    ? Params_ProtBase<SeriesParams>(e).sequence
                              : e->kind == Command_EventKind ? Params_ProtBase<CommandParams>(e).commandText
                                                             : "");
  }
  return out;
}

class EditorSessionTest : public RunAcqFixture {
 protected:
  static constexpr int kItems = EditorItems_ProtFill;
  void SetUp() override {
    RunAcqFixture::SetUp();
    EnterTemp();
    recording.Apply(tmp);
    State_StimBase.NoHardware = false;
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 446;
    Settings_Setup.ShownTraces = 8;
    ProgramKind_StimBase = Galvora_ProgramKind;
    // The editor's record, laid out and bound as the window's set-up does.
    ClearRecord_ModDialogUt(editor);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(editor, items, kItems, false, false, "Protocol Editor",
                                             StrIn::C("B"), 22, 12, kItems, 10, 500, 620, 446, 1));
    EditorDialog_ProtFill = &editor;
    FillDialog_ProtFill();
    FillProcs_40();
    FillDragFields_ProtFill();
    UpdateEvents_ProtHooks = UpdateEvents_ProtDialog;
    SelectionToEvent_ProtHooks = [](int32_t selection) { return SelectionToEvent_ProtFill(uint8_t(selection)); };
    SelectionMode_ProtHooks = [] { return int32_t(3); };
    MacroItemToText_ProtDialog = WriterOfTest;
  }
  void TearDown() override {
    StopMacroRecordMode_ProtDialog();
    MacroItemToText_ProtDialog = MacroItemToText_MacrosTools;  // the program's own writer again
    EditorDialog_ProtFill = nullptr;
    for (int k = 1; k <= editor.itemCount; ++k) {
      DialogItem* it = editor.items ? editor.items[k] : nullptr;
      if (it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && it->part.list.menu)
        DisposeListMenu_ModDialogUt(it->part.list.menu);
    }
    if (editor.buffer) Delete_Buffer(editor.buffer);
    ClearRecord_ModDialogUt(editor);
    SetFakeClockAutoAdvance(true);
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    RunAcqFixture::TearDown();
  }
  DialogRecord editor{};
  DialogItem* items[kItems + 1] = {};
  RecordingSettings recording;
};

TEST_F(EditorSessionTest, ProtocolMadeInTheEditorRecordsTheSeriesOfTest) {
  Configure_TanqSim(DoublingCellOnTanqA());
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  CurrTree_TreeTools.DataFile.isOpen = false;
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  FileTrees& t = CurrTree_TreeTools;
  if (Entries_Tree(t.PulsedRoot) == 0) {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  PgfPoolTree_PgfBase = t.StimTree;
  PgfPoolRoot_PgfBase = t.StimRoot;
  Stimulation* s = IV(2);
  Assign_Strings(s->EntryName, "Test");

  // An empty pool as after a start without a protocol file; NEW, then
  // "   Acquire Series" after the first event, its sequence chosen.
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  InitEvents_ProtProcs();
  DoNew_ProtProcs();
  ASSERT_NE(Protocol_ProtBase, nullptr);
  const int32_t first = Entries_Tree(Protocol_ProtBase);
  InsertAfterField_ProtProcs = 18;
  DoAppend_ProtProcs();
  ASSERT_NE(Event_ProtBase, nullptr);
  ASSERT_EQ(Event_ProtBase->kind, Series_EventKind);
  PgfListField_ProtProcs = 1;
  DoPgfList_ProtProcs();
  EXPECT_STREQ(Params_ProtBase<SeriesParams>(Event_ProtBase).sequence, "Test");
  EXPECT_FALSE(items[51]->hidden);

  // One action of another window recorded as a Command event.
  *static_cast<bool*>(items[40]->value) = true;
  SetMacroRecordMode_36();
  MacroItem other{};
  Assign_Strings(other.target, "Osci");
  other.item = 5;
  EXPECT_TRUE(AddMacroText_35(other));
  StopMacroRecordMode_ProtDialog();
  const Events made = PoolEvents();
  ASSERT_EQ(int32_t(made.size()), first + 2);
  EXPECT_EQ(made[first], (std::pair<int, std::string>{Series_EventKind, "Test"}));
  EXPECT_EQ(made[first + 1], (std::pair<int, std::string>{Command_EventKind, "Osci  item5"}));

  const std::string pro = tmp + "Session.pro";
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  ASSERT_TRUE(Save_ProtASCII(StrIn::C(pro.c_str()), ProtocolRoot_ProtBase));

  // Run it: the data file gets the series of "Test".
  const int32_t before = SeriesCount();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  const int32_t passes = RunFor(200000, 0.005);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_LT(passes, 200000);
  ASSERT_EQ(SeriesCount(), before + 1);
  SeriesRecord* series = LastStoredSeries();
  ASSERT_NE(series, nullptr);
  EXPECT_STREQ(series->SeriesLabel, "Test");
  EXPECT_EQ(Entries_Tree(series), 2);

  // As at quitting and starting again: the pool goes, the file comes back.
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  InitEvents_ProtProcs();
  ASSERT_TRUE(Load_ProtProcs(false, false));
  ASSERT_NE(ProtocolRoot_ProtBase, nullptr);
  EXPECT_EQ(PoolEvents(), made);
}
}  // namespace
