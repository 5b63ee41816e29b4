// The editor-side procedures: the event list's text and mouse, the Copy
// handler, the blocking label and the field procedures that keep dependent
// fields consistent.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "PoolFixture.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "protocols/ProtMethodParams.h"

namespace {

// Saves the shown traces, the font factor, the digital line count, the mouse hook and the restore
// hook, which the tests change, and TearDown puts them back.
class ProtEditorTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    savedShown = Settings_Setup.ShownTraces;
    savedFactor = FontFactor_MacEnv;
    savedLines = State_StimBase.MaxDigOutBit;
    // A font factor of 1 and this list frame fix the row geometry the click test uses: rows are 12
    // units high, and row 1 spans 4..15.
    FontFactor_MacEnv = 1.0;
    ListFrame_ProtProcs = {0, 0, 12};
    SelectionMode_ProtHooks = [] { return int32_t(3); };
    Calls_ProtHooks.clear();
  }
  void TearDown() override {
    Settings_Setup.ShownTraces = savedShown;
    FontFactor_MacEnv = savedFactor;
    State_StimBase.MaxDigOutBit = savedLines;
    ListMouseDown_ProtProcs = savedMouse;
    RestoreLastValue_ProtHooks = savedRestore;
    PoolFixture::TearDown();
  }
  // Appends one event of the kind to the protocol and makes it Event_ProtBase, the event the field
  // procedures work on.
  static ProtocolEvent* Make(EventKind kind) {
    MakeEvents({{kind, 0}});
    Event_ProtBase = EventAt(Protocol_ProtBase, Entries_Tree(Protocol_ProtBase));
    return Event_ProtBase;
  }
  // The event list's text for event n (counted from 0); false selects the list form, while the
  // Copy test uses true.
  static std::string Row(int32_t n) {
    char text[256] = "";
    EventToString_ProtProcs(n, false, text);
    return text;
  }

  int16_t savedShown = 0;
  double savedFactor = 1.0;
  int32_t savedLines = 0;
  bool (*savedMouse)(double&) = ListMouseDown_ProtProcs;
  ProtPlainProc savedRestore = RestoreLastValue_ProtHooks;
};

double clickY = 0;
// Installed as ListMouseDown_ProtProcs, it reports clickY as the mouse position and a completed
// click.
bool Click(double& y) {
  y = clickY;
  return true;
}

uint8_t previousOperation = 0;
// Installed as RestoreLastValue_ProtHooks, so a restore puts previousOperation back into the
// edited event's operation.
void RestoreOperation() { Params_ProtBase<ValueParams>(Event_ProtBase).operation = previousOperation; }

TEST_F(ProtEditorTest, EventListRowsAndClicks) {
  MakePool({"A"});
  // A protocol without events shows "Undefined" in its first row.
  EXPECT_EQ(Row(0), "Undefined");
  // Clicks into the list of a protocol without events find no event.
  GetMaxEvents_ProtProcs();
  // Five rows are shown, starting at event 0.
  EventsInList_ProtBase = 5;
  FirstEvent_ProtBase = 0;
  ListMouseDown_ProtProcs = Click;
  // In an empty protocol, no click position yields an event, and both the index and the pointer
  // stay empty.
  for (double y : {3.0, 300.0, -5.0}) {
    clickY = y;
    MouseInEventList_ProtProcs();
    EXPECT_EQ(CurrentEvent_ProtBase, 0);
    EXPECT_EQ(Event_ProtBase, nullptr);
  }

  for (int i = 0; i < 10; ++i) AddEvent(Protocol_ProtBase, Beep_EventKind);
  GetMaxEvents_ProtProcs();
  // Rows are numbered from 1 in a three-character field, so event 2 reads "  3:".
  EXPECT_EQ(Row(2).substr(0, 4), "  3:");
  EventsInList_ProtBase = 5;
  FirstEvent_ProtBase = 2;
  ListMouseDown_ProtProcs = Click;

  // FirstEvent 2 plus row 1 gives event 3, which is tree entry 4 because entries count from 1.
  clickY = 14;  // row 1: 4..15
  MouseInEventList_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
  EXPECT_EQ(Event_ProtBase, EventAt(Protocol_ProtBase, 4));

  // A click below the rows selects the last event, 9, and a click above them selects the first
  // shown event, 2.
  clickY = 300;  // below the five shown rows
  MouseInEventList_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 9);

  clickY = -20;
  MouseInEventList_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 2);

  // With only one row shown, a click below it stays on event 2.
  EventsInList_ProtBase = 1;
  clickY = 300;
  MouseInEventList_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 2);

  // A pending abort leaves the click alone.
  EventsInList_ProtBase = 5;
  // While an abort is pending, the click changes nothing.
  AbortAction_ModDialog = true;
  MouseInEventList_ProtProcs();
  AbortAction_ModDialog = false;
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
}

TEST_F(ProtEditorTest, WaitKeyFieldOnlyWithoutAnyKey) {
  WaitParams& p = Params_ProtBase<WaitParams>(Make(Wait_EventKind));
  p.anyKey = true;
  // The WaitKey item is hidden (0) while anyKey is on and shown (1) once it is off.
  SetAnyKey_ProtProcs();
  p.anyKey = false;
  SetAnyKey_ProtProcs();
  std::vector<std::string> shown;
  std::copy_if(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), std::back_inserter(shown),
               [](const std::string& c) { return c.rfind("ShowItem(", 0) == 0; });
  EXPECT_EQ(shown, (std::vector<std::string>{"ShowItem(WaitKey,0)", "ShowItem(WaitKey,1)"}));
}

TEST_F(ProtEditorTest, CopyTakesEveryEventAndAnEmptyLine) {
  MakeEvents({{Beep_EventKind, 0}, {Wait_EventKind, 0}, {ClearKey_EventKind, 0}});
  // The current event does not limit the copy: all three events go to the clipboard.
  CurrentEvent_ProtBase = 1;
  ToClipboard_112();
  BufferHandle paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  // Three event lines plus one empty line; buffer records count from 1.
  ASSERT_EQ(RecordCount_BufferText(paste), 4);
  for (int32_t i = 0; i < 3; ++i) {
    char line[256] = "", expected[256] = "";
    Get_BufferText(paste, i + 1, line);
    EventToString_ProtProcs(i, true, expected);
    EXPECT_STREQ(line, expected);
  }
  // Preset to "x", so the check shows the read really wrote an empty line.
  char last[8] = "x";
  Get_BufferText(paste, 4, last);
  EXPECT_STREQ(last, "");
}

TEST_F(ProtEditorTest, BlockingLabelFollowsTheEventsNotSkipped) {
  MakeEvents({{Beep_EventKind, 0}});
  UpdateBlocking_ProtProcs();
  // Only Beep events give "Non-blocking"; adding a Wait makes the protocol "Blocking", and
  // skipping that Wait makes it non-blocking again.
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Non-blocking\" Protocol");
  ProtocolEvent* w = AddEvent(Protocol_ProtBase, Wait_EventKind);
  UpdateBlocking_ProtProcs();
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Blocking\" Protocol");
  w->skip = true;
  Calls_ProtHooks.clear();
  UpdateBlocking_ProtProcs();
  EXPECT_STREQ(BlockingLabel_ProtProcs, "\"Non-blocking\" Protocol");
  Calls_ProtHooks.clear();
  UpdateBlocking_ProtProcs();  // agrees: not redrawn
  // When the label already matches, it is not redrawn.
  EXPECT_EQ(std::count(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "RedrawItem(BlockingProt)"), 0);
}

TEST_F(ProtEditorTest, FileActionsExcludeEachOther) {
  FileParams& p = Params_ProtBase<FileParams>(Make(File_EventKind));
  p.newExperiment = p.update = p.status = p.close = true;
  p.newGroup = true;  // the switch has stored its value
  // Checking newGroup clears newExperiment, update and status but leaves close and newGroup set.
  DoNewGroup_ProtProcs();
  EXPECT_TRUE(p.newGroup && p.close);
  EXPECT_FALSE(p.newExperiment || p.update || p.status);
  p.newGroup = false;
  p.status = true;
  p.newGroup = false;
  // With newGroup unchecked, the other actions are left as they are.
  DoNewGroup_ProtProcs();  // unchecking changes nothing else
  EXPECT_TRUE(p.status);
}

TEST_F(ProtEditorTest, ValueInputOperationCarriesItsTitle) {
  ValueParams& p = Params_ProtBase<ValueParams>(Make(Value_EventKind));
  RestoreLastValue_ProtHooks = RestoreOperation;
  previousOperation = 0;
  // Operation 28 fills the operand text with the "-- title --" placeholder.
  p.operation = 28;
  SetValOp1_ProtProcs();
  EXPECT_EQ(p.operation, 28);
  EXPECT_STREQ(p.operandText, "-- title --");
  std::strcpy(p.operandText, "Rate");
  previousOperation = 28;
  // When the previous operation was already 28, the typed title "Rate" is kept.
  SetValOp1_ProtProcs();
  EXPECT_STREQ(p.operandText, "Rate");
  p.operation = 0;
  // Operation 0 clears the operand text.
  SetValOp1_ProtProcs();
  EXPECT_EQ(p.operation, 0);
  EXPECT_STREQ(p.operandText, "");
}

TEST_F(ProtEditorTest, ChainRefusesItsOwnProtocol) {
  MakePool({"Main", "Sub"});
  ChainParams& p = Params_ProtBase<ChainParams>(Make(Chain_EventKind));
  std::strcpy(p.protocolName, "Sub");
  Alerts();

  // List entry 1 is the edited protocol Main, so the choice is refused with the alert,
  // protocolName keeps "Sub", and the list field returns to 0.
  ChainListField_ProtProcs = 1;
  DoProtList_ProtProcs();
  EXPECT_STREQ(p.protocolName, "Sub");
  EXPECT_EQ(Alerts(), std::vector<std::string>{"A Protocol cannot chain to itself."});
  EXPECT_EQ(ChainListField_ProtProcs, 0);

  std::strcpy(ChainField_ProtProcs, "  Main ");
  // The typed "  Main " matches Main once its blanks are dropped, so it is refused too, and the
  // field shows "Sub" again.
  FindProtocol_ProtProcs();
  EXPECT_STREQ(p.protocolName, "Sub");
  EXPECT_STREQ(ChainField_ProtProcs, "Sub");
  EXPECT_EQ(Alerts(), std::vector<std::string>{"A Protocol cannot chain to itself."});

  // Entry 40 asks for a number: answer 0 changes nothing, and answer 7 notes that Protocol-7 is
  // not found.
  ChainListField_ProtProcs = 40;
  AnswerNumber(0);
  DoProtList_ProtProcs();
  EXPECT_STREQ(p.protocolName, "Sub");
  ChainListField_ProtProcs = 40;
  AnswerNumber(7);
  Notebook();
  DoProtList_ProtProcs();
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol-7 not found."});
  // Even an out-of-range entry asks for a number; answer 2 selects Sub.
  ChainListField_ProtProcs = 1000000;
  AnswerNumber(2);
  DoProtList_ProtProcs();
  EXPECT_STREQ(p.protocolName, "Sub");
  std::strcpy(p.protocolName, "");
  // Entry 2 selects Sub directly.
  ChainListField_ProtProcs = 2;
  DoProtList_ProtProcs();
  EXPECT_STREQ(p.protocolName, "Sub");
}

TEST_F(ProtEditorTest, FilterFieldsOfTheTraceBuffers) {
  Make(DigFilter_EventKind);
  Settings_Setup.ShownTraces = 20;
  const struct {
    int32_t entry, index;
  } cases[] = {{0, 0}, {19, 19}, {22, 33}, {24, 35}};
  for (const auto& c : cases) {
    FilterSelectField_ProtProcs = c.entry;
    SetDigFilter_ProtProcs(true);
    EXPECT_EQ(FilterBinding_ProtProcs, c.index) << c.entry;
  }
  FilterSelectField_ProtProcs = 20;  // the separator binds nothing new
  SetDigFilter_ProtProcs(false);
  EXPECT_EQ(FilterBinding_ProtProcs, 35);
}

TEST_F(ProtEditorTest, IfSourcesAndDigitalLines) {
  IfParams& p = Params_ProtBase<IfParams>(Make(If_EventKind));
  // Right-hand source 17 is entry 6 and 18 is entry 7; DoIfRSource maps entry 7 back to 18.
  EXPECT_EQ(IfRSourceEntry_ProtProcs(17), 6);
  EXPECT_EQ(IfRSourceEntry_ProtProcs(18), 7);
  DoIfRSource_ProtProcs(7);
  EXPECT_EQ(p.operand2, 18);
  p.operand1 = 15;  // SeriesName
  // A SeriesName left operand (15) resets comparison 4 to 0.
  p.comparison = 4;
  DoIfLSource_ProtProcs();
  EXPECT_EQ(p.comparison, 0);
  State_StimBase.MaxDigOutBit = 13;
  // Selection 0 allows 15 channels, and selection 1 allows as many as MaxDigOutBit, here 13.
  EXPECT_EQ(MaxChannelSelection_110(0), 15);
  EXPECT_EQ(MaxChannelSelection_110(1), 13);

  DigitalParams& d = Params_ProtBase<DigitalParams>(Make(SetOneDig_EventKind));
  d.digLine = 15;
  // A digital line above MaxDigOutBit is clamped to it.
  CheckDigNumber_ProtProcs();
  EXPECT_EQ(d.digLine, 13);
}

TEST_F(ProtEditorTest, EditorsAndChecksOfTheOperands) {
  ValueParams& p = Params_ProtBase<ValueParams>(Make(Value_EventKind));
  // Operation 27 opens the equation editor with the SetValue title.
  p.operation = 27;
  DoEdit_ProtProcs();
  EXPECT_NE(std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "EditEquation(\"SetValue\" Event Equation:)"),
            Calls_ProtHooks.end());
  p.copyMode = 2;
  std::strcpy(p.copyItem, "Nowhere.Field");
  // In copy mode 2, an item that names no field is cleared.
  SetValOp2_ProtProcs();
  EXPECT_STREQ(p.copyItem, "");

  CommandParams& c = Params_ProtBase<CommandParams>(Make(Command_EventKind));
  std::strcpy(c.commandText, "Ctrl.Missing");
  Alerts();
  // Command text whose target item does not exist raises the alert.
  SetMacroText_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{" ## Error: target item not found ## "});

  State_StimBase.MaxDigOutBit = 7;
  // MaxDigOutBit 7 gives eight bit boxes; entry 7 is "Dig-7" and entry 8 stays empty.
  CheckMaxDigBits_ProtProcs();
  EXPECT_STREQ(DigChannelEntries_ProtProcs[7], "Dig-7");
  EXPECT_STREQ(DigChannelEntries_ProtProcs[8], "");
  EXPECT_EQ(DigBitBoxes_ProtProcs, 8);
}

}  // namespace
