// The "Protocol Editor" window opened on the headless screen as the start
// chain opens it, and the protocol file loaded, merged and saved through
// its buttons: a damaged or foreign file changes nothing the user sees, a
// failed save keeps the old file's bytes.
#include "EditorWindowFixture.h"
#include "dialogs/MacrosTools.h"
#include "methods/EIS_Method.h"
#include "methods/MethodHooks.h"
#include "platform/PDraw.h"
#include "protocols/ProtMethodParams.h"

namespace {

// A version-9 pool of two protocols: IV holds one Beep, and Ramp only a comment line. The save
// test compares the saved bytes with this text exactly, so any edit here changes that expectation
// as well.
const char kPool[] =
    "PROTOCOL-FILE 9\n"
    "\n"
    "PROTOCOL  \"IV\"\n"
    "Beep                             ( 0.000s)\n"
    "\n"
    "PROTOCOL  \"Ramp\"\n"
    "; x\n";

// Names the suite; MacroRecordTest derives from it below.
class EditorWindowTest : public EditorWindowFixture {};

TEST_F(EditorWindowTest, OpensHeadlessAndListsThePool) {
  Open(Write("pool.pro", kPool));
  EXPECT_EQ(D().itemCount, 458);
  EXPECT_STREQ(D().idName, "B");
  EXPECT_EQ(ItemVector_ProtBase, Items_ProtDialog);
  // The title uses the file name without its directory or extension.
  EXPECT_EQ(Title(), "Protocol Editor:  pool");
  EXPECT_EQ(Settings_Setup.ProtWidth, 620);
  EXPECT_EQ(Settings_Setup.ProtHeight, 446);
  // The window-switch list waits out of sight, the cover and the relative
  // switch are off, the list is drawn with its selection.
  EXPECT_EQ(It(WindowSwitch_ProtFill)->rect.left, -450);
  EXPECT_EQ(It(WindowSwitch_ProtFill)->rect.right, -310);
  EXPECT_TRUE(It(44)->hidden);
  EXPECT_FALSE(It(42)->enabled);
  EXPECT_TRUE(It(List_ProtFill)->executable);
  EXPECT_EQ(It(List_ProtFill)->drawProc, DrawEventList_29);
  EXPECT_EQ(D().helpProc, CheckModification_28);
  EXPECT_EQ(D().closeQueryProc, HideDialog_23);
  EXPECT_EQ(D().broadcastProc, BroadcastCall_27);
  // The square-wave pane is owned by its first item.
  EXPECT_EQ(It(337)->paneNumber, 337);
  EXPECT_EQ(It(344)->paneOwner, 337);
  EXPECT_EQ(It(376)->paneOwner, 337);

  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  EXPECT_STREQ(It(4)->part.switchItem.drawText, "IV");
  EXPECT_STREQ(It(6)->part.switchItem.drawText, "Ramp");
  // The sheet lists IV's single event, numbered 1 and ended by a carriage return.
  EXPECT_EQ(std::string(ProtocolSheet_2), "  1:  Beep\r");

  // The close box hides the window; it stays open.
  EXPECT_TRUE(D().closeQueryProc(0));
  EXPECT_TRUE(D().open);
  EXPECT_FALSE(D().showing);
}

TEST_F(EditorWindowTest, ButtonsMoveThroughThePoolAndItsEvents) {
  Open(Write("pool.pro", kPool));
  // Items 4 and 6 are the protocol buttons in pool order; pressing one makes it the current
  // protocol.
  Press(6);  // the second protocol button
  EXPECT_STREQ(Protocol_ProtBase->name, "Ramp");
  Press(4);
  EXPECT_STREQ(Protocol_ProtBase->name, "IV");
  // Entry 18 inserts after the current event, so IV goes from one event to two and the pool is
  // marked modified.
  Choose(InsertAfter_ProtFill, 18);  // "   Acquire Series"
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  EXPECT_EQ(static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, 2))->kind, Series_EventKind);
  EXPECT_TRUE(ProtocolRoot_ProtBase->modified);
  Press(451);  // Home
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  // End selects the last event, which is index 1 because indexes start at 0.
  Press(452);  // End
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
}

TEST_F(EditorWindowTest, LockedConfigurationOpensReadOnly) {
  State_StimBase.SetupReadOnly = true;
  // With the setup locked, opening without a file already sets ProtReadOnly.
  Open();
  EXPECT_TRUE(State_StimBase.ProtReadOnly);
  State_StimBase.SetupReadOnly = false;
  // The pool is loaded with the lock off, then ProtReadOnly is set directly, so a loaded pool
  // carries the flag.
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(Write("pool.pro", kPool).c_str()));
  ASSERT_TRUE(Load_ProtDialog(false, true));
  State_StimBase.ProtReadOnly = true;
  // Open's lines are drained, so only the press's lines are checked.
  TakeNotebookLines();

  // The window's check refuses Delete with one notebook line and no alert, and the pool keeps both
  // protocols.
  Press(28);  // Delete
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"Cannot modify read-only protocol."});
  EXPECT_TRUE(TakeAlertTexts().empty());
  // Save passes the window's check and reaches the pool, which has its own rule.
  Press(26);
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"Cannot save protocol: protocol is read-only."});
}

TEST_F(EditorWindowTest, DamagedOrForeignFilesChangeNothing) {
  const std::string pool = Write("pool.pro", kPool);
  Open(pool);
  // The title and sheet are captured so every failed load and merge can be compared with them.
  const std::string title = Title();
  const std::string sheet = ProtocolSheet_2;
  const struct {
    const char* name;
    const char* text;
    const char* alert;
  } cases[] = {
      {"v10.pro", "PROTOCOL-FILE 10\n\nPROTOCOL  \"A\"\nBeep\n", "Protocol: wrong version number."},
      {"early.pro", "PROTOCOL-FILE 9\nBeep\n\nPROTOCOL  \"A\"\n",
       "Protocol: protocol name missing before event string."},
      {"twice.pro", "PROTOCOL-FILE 9\n\nPROTOCOL  \"A\"\nBeep\n\nPROTOCOL  \"A\"\n",
       "Protocol - name is not unique: \"A\""},
      {"foreign.pro", "CONFIGURATION Galvora\n", "Protocol: file does not begin with \"PROTOCOL-FILE\"."},
  };
  for (const auto& c : cases) {
    const std::string file = Write(c.name, c.text);
    // Each bad file goes through Load (23) and Merge (24); QueueFile_Test supplies the path the
    // file dialog returns.
    for (int32_t button : {23, 24}) {  // Load, Merge
      QueueFile_Test(file);
      Press(button);
      EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{c.alert}) << c.name << " " << button;
      EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"})) << c.name;
      EXPECT_STREQ(Settings_Setup.ProtocolFile, pool.c_str()) << c.name;
      EXPECT_EQ(Title(), title) << c.name;
    }
    // A merge ends on the pool's last protocol; a load keeps the current one.
    EXPECT_STREQ(Protocol_ProtBase->name, "Ramp");
    // IV is selected again, and a failed load must keep it current and leave its sheet unchanged.
    Press(4);
    QueueFile_Test(file);
    Press(23);
    TakeAlertTexts();
    EXPECT_STREQ(Protocol_ProtBase->name, "IV") << c.name;
    EXPECT_EQ(std::string(ProtocolSheet_2), sheet) << c.name;
  }
}

TEST_F(EditorWindowTest, SaveNamesTheWindowAndAFailedSaveKeepsTheOldBytes) {
  Open(Write("pool.pro", kPool));
  // The name contains a space, and the title shows it unchanged after saving.
  const std::string target = (dir / "Pipette Test.pro").string();
  QueueFile_Test(target);
  Press(26);
  EXPECT_EQ(Title(), "Protocol Editor:  Pipette Test");
  const std::string saved = Read(target);
  EXPECT_EQ(saved, kPool);  // the file it was loaded from, byte for byte

  // Read back through the Load button: the same pool.
  QueueFile_Test(target);
  // Reading the saved file back must give the same two protocols.
  Press(23);
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));

  // Another handle writes the file: the save fails and the file stays whole.
  Choose(InsertAfter_ProtFill, 18);  // the pool changes
  IOHandle writer;
  // The target stays open for writing through another handle while Save runs; it is closed before
  // the file is read back.
  ASSERT_TRUE(Open_IOBytes(StrIn::C(target.c_str()), nullptr, IOWrite, writer));
  QueueFile_Test(target);
  Press(26);
  Close_IOBytes(writer);
  EXPECT_EQ(Read(target), saved);
}

}  // namespace

namespace {

TEST_F(EditorWindowTest, BroadcastsShowAndHideTheWindowSwitch) {
  Open();
  DialogItem& ws = *It(WindowSwitch_ProtFill);
  // A second show message finds the list already in view and leaves it at 310..450.
  for (int32_t message : {5, 5}) {  // showing twice shows it once
    EXPECT_TRUE(D().broadcastProc(message));
    EXPECT_EQ(ws.rect.left, 310);
    EXPECT_EQ(ws.rect.right, 450);
  }
  EXPECT_TRUE(D().broadcastProc(6));
  EXPECT_EQ(ws.rect.left, -450);
  // The dialog font is doubled; message 3 applies it to the window's items but not to the list.
  Settings_Setup.DialogFontSize = int16_t(It(0)->size * 2);
  EXPECT_TRUE(D().broadcastProc(3));
  EXPECT_EQ(It(List_ProtFill)->size, Settings_Setup.ProtListFontSize) << "the list keeps its own font";
  EXPECT_EQ(It(0)->size, Settings_Setup.DialogFontSize);
  // Other messages, including unknown and negative ones, are still answered true.
  for (int32_t message : {1, 2, 4, 99, -1}) EXPECT_TRUE(D().broadcastProc(message));
}

// The method panes follow their checks in the open editor: a cyclic
// voltammetry's increment fields are enabled with more than one cycle, and
// an impedance start frequency above the board's limit is clamped and its
// field redrawn at once with the clamped value. Closed, the editor is no
// longer reached.
TEST_F(EditorWindowTest, MethodPanesShowWhatTheirChecksCorrect) {
  // One cyclic voltammetry event and one impedance event; the tests select them by index 0 and 1.
  Open(Write("methods.pro", "PROTOCOL-FILE 9\n\nPROTOCOL  \"M\"\n"
                            "CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, "
                            "Rev2= 400.0mV, Rate= 100.0mV, Amin=-200.0mV, Amax= 200.0mV, Cmin= 200.0mV, "
                            "Cmax=-200.0mV\n"
                            "EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 10.000Hz, "
                            "Sine= 10.000mV, FreqPerDec=5, Cycles=10, Skip=2\n"));
  // Opening the window registers its dialog with the method hooks.
  EXPECT_EQ(EditorDialog_MethodHooks(), &D());
  // Both helpers play a typed value into an item, as real and as long-int values.
  auto type = [](int32_t i, double value) {
    MacroItem r{};
    r.value.longReal = value;
    Play(i, r);
  };
  auto count = [](int32_t i, int32_t value) {
    MacroItem r{};
    r.value.longInt = value;
    Play(i, r);
  };
  // The first event is selected and the panes refreshed, so the CV pane's fields are live.
  ClipAndScroll_16(0);
  UpdateEvents_ProtDialog(true);
  ASSERT_EQ(Event_ProtBase->kind, CV_EventKind);
  EXPECT_FALSE(It(384)->enabled);
  // Setting cycles (item 391) to 3 enables items 384 to 386; setting it back to 1 disables them
  // again.
  count(391, 3);
  EXPECT_EQ(Params_ProtBase<CVParams>(Event_ProtBase).cycles, 3);
  for (int32_t i : {384, 385, 386}) EXPECT_TRUE(It(i)->enabled) << i;
  count(391, 1);
  EXPECT_FALSE(It(384)->enabled);

  ClipAndScroll_16(1);
  UpdateEvents_ProtDialog(true);
  ASSERT_EQ(Event_ProtBase->kind, EIS_EventKind);
  // Drawing is logged only around the typed value, so the log holds just the redraw it causes.
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // A start frequency of 1e9 is above the limit, so startFreq is stored as
  // MaxFrequency_EIS_Method.
  type(411, 1.0e9);
  const std::vector<std::string> drawn = LoggedTexts_PDraw();
  SetLogging_PDraw(false);
  ClearLog_PDraw();
  const double fmax = MaxFrequency_EIS_Method();
  EXPECT_EQ(Params_ProtBase<EISParams>(Event_ProtBase).startFreq, fmax);
  bool shown = false;
  // The redraw counts as shown when some drawn text has a kHz unit and none has GHz.
  for (const std::string& t : drawn) shown = shown || (t.find("GHz") == std::string::npos && t.find("kHz") != std::string::npos);
  EXPECT_TRUE(shown) << "the clamped frequency was not drawn";
  // The modules are initialised again after the check, so TearDown's own Shutdown_ProtDialog runs
  // on initialised modules, as in every other test.
  Shutdown_ProtDialog();
  EXPECT_EQ(EditorDialog_MethodHooks(), nullptr);
  InitModules_ProtDialog();
}

TEST_F(EditorWindowTest, DegenerateSettingsAndPoolsOpenAWindow) {
  const struct {
    int16_t shown, width, fontSize;
    int protocols;
  } cases[] = {{33, 620, 9, 0}, {0, 0, 0, 1}, {20, 620, 0, 1000}};
  for (const auto& c : cases) {
    Settings_Setup.ShownTraces = c.shown;
    Settings_Setup.ProtWidth = c.width;
    Settings_Setup.ProtListFontSize = c.fontSize;
    std::string text = "PROTOCOL-FILE 9\n";
    for (int k = 1; k <= c.protocols; ++k) text += "\nPROTOCOL  \"P" + std::to_string(k) + "\"\nBeep\n";
    if (c.protocols > 0) Open(Write("many.pro", text));
    else Open();
    EXPECT_EQ(int(Names().size()), c.protocols);
    UpdateEventList_ProtDialog();
    // Without a protocol the sheet reads "Undefined".
    EXPECT_EQ(std::string(ProtocolSheet_2), c.protocols > 0 ? "  1:  Beep\r" : "Undefined\r") << c.protocols;
    // Entry 56 lies beyond the list, so nothing is inserted and the event count stays at 1 or 0.
    Choose(InsertAfter_ProtFill, 56);  // beyond the list: nothing inserted
    EXPECT_EQ(Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0, c.protocols > 0 ? 1 : 0);
    // Each case shuts the modules down and starts them again, so the next Open starts fresh.
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
  }
}

}  // namespace

namespace {

// The recorder's writer: the target and the item number.
bool FakeMacroText(const MacroItem& item, StrOut text) {
  // The command event keeps this text without its two leading spaces ("Osci  item5"), while the
  // notebook shows it with them.
  const std::string line = std::string("  ") + item.target + "  item" + std::to_string(item.item);
  Assign_Strings(text, StrIn::C(line.c_str()));
  return true;
}

// Replaces the macro writer with FakeMacroText, so recorded text is predictable.
class MacroRecordTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    MacroItemToText_ProtDialog = FakeMacroText;
  }
  void TearDown() override {
    // Recording is stopped before the program's writer is restored, so no recording stays active
    // after the test.
    StopMacroRecordMode_ProtDialog();
    MacroItemToText_ProtDialog = MacroItemToText_MacrosTools;  // the program's own writer again
    EditorWindowTest::TearDown();
  }
  static MacroItem Change(const char* target, int16_t item) {
    MacroItem m{};
    Assign_Strings(m.target, StrIn::C(target));
    m.item = item;
    return m;
  }
  static std::string CommandText(int32_t index) {
    // Tree entries count from 1, so event index 0 is entry 1.
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, index + 1));
    return e && e->kind == Command_EventKind ? Params_ProtBase<CommandParams>(e).commandText : "<none>";
  }
};

TEST_F(MacroRecordTest, RecordedChangesFollowEachOtherAsCommandEvents) {
  Open();
  // A protocol is allocated first, so recorded changes have somewhere to go.
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  // Pressing button 40 starts recording, relabels the button and enables item 42.
  Press(40);  // Record Macros
  ASSERT_TRUE(RecordingActive_ModDialog);
  EXPECT_STREQ(It(40)->text, "Stop Recording");
  EXPECT_TRUE(It(42)->enabled);
  MacroItem first = Change("Osci", 5), second = Change("Osci", 6);
  // Each accepted change is appended as a command event, and the current event moves to the last
  // one, index 1.
  EXPECT_TRUE(AddMacroText_35(first));
  EXPECT_TRUE(AddMacroText_35(second));
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  EXPECT_EQ(CommandText(0), "Osci  item5");
  EXPECT_EQ(CommandText(1), "Osci  item6");
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(TakeNotebookLines(), (std::vector<std::string>{"  Osci  item5", "  Osci  item6"}));

  // "Relative Value" off is not recorded; on, it records the "Relative"
  // switch and ends the relative mode.
  MacroItem toggle = Change("B", 42);
  EXPECT_FALSE(AddMacroText_35(toggle));
  ToggleRelative_34();
  EXPECT_TRUE(IsRelativeMode_30());
  EXPECT_TRUE(AddMacroText_35(toggle));
  EXPECT_EQ(CommandText(2), "B  item41");
  EXPECT_FALSE(IsRelativeMode_30());

  // Another protocol ends the recording.
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  // Switching to another protocol ends the recording, restores the label and disables item 42.
  SetProtocolByIndex_ProtProcs(1, 0);
  EXPECT_FALSE(RecordingActive_ModDialog);
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Recording macros aborted. "), lines.end());
  EXPECT_STREQ(It(40)->text, "Record Macros");
  EXPECT_FALSE(It(42)->enabled);
}

TEST_F(MacroRecordTest, AppendingFillsAnEmptyCommandAndRefusesOtherKinds) {
  Open();
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  // Empty text is accepted but appends nothing.
  EXPECT_TRUE(AppendEvent_ProtDialog(Command_EventKind, "", false));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 0);
  ASSERT_TRUE(AppendEvent_ProtDialog(Command_EventKind, "a", true));
  // The appended command's text is cleared, so the next append fills that command instead of
  // adding an event.
  Params_ProtBase<CommandParams>(Event_ProtBase).commandText[0] = 0;
  ASSERT_TRUE(AppendEvent_ProtDialog(Command_EventKind, "b", false));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1) << "the empty Command is filled";
  EXPECT_EQ(CommandText(0), "b");
  const std::string eighty(80, 'x');
  // Eighty characters are cut to the 79 the command keeps.
  ASSERT_TRUE(AppendEvent_ProtDialog(Command_EventKind, StrIn::C(eighty.c_str()), false));
  EXPECT_EQ(CommandText(1), eighty.substr(0, 79));

  // Wait is refused with an alert, and no event is added.
  EXPECT_FALSE(AppendEvent_ProtDialog(Wait_EventKind, "x", true));
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"This event kind is not implemented."});
  ASSERT_TRUE(AppendEvent_ProtDialog(Beep_EventKind, "Bell", true));
  EXPECT_EQ(Event_ProtBase->kind, Beep_EventKind);
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 3);
  EXPECT_TRUE(AppendEvent_ProtDialog(Comment_EventKind, "note", true));
  EXPECT_STREQ(Params_ProtBase<CommentParams>(Event_ProtBase).text, "note");
}

TEST_F(MacroRecordTest, RecordingRefusedWhileRunningOrReadOnly) {
  Open();
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  *static_cast<bool*>(It(40)->value) = true;
  State_StimBase.ProtocolRunning = true;
  SetMacroRecordMode_36();
  State_StimBase.ProtocolRunning = false;
  State_StimBase.ProtReadOnly = true;
  SetMacroRecordMode_36();
  State_StimBase.ProtReadOnly = false;
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_EQ(TakeNotebookLines(), (std::vector<std::string>{"Cannot record a macro while executing a protocol !",
                                                           "Cannot modify read-only protocol."}));
  MacroItem change = Change("Osci", 5);
  // Without an active recording the change is refused, and the protocol stays empty.
  EXPECT_FALSE(AddMacroText_35(change));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 0);
}

}  // namespace
