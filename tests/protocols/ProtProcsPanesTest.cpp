// The editor's activation, the Series/Sweep and Analysis panes, the break
// keys, the entries of the IF channel lists and the SetDAC operation pop-up.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PoolFixture.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "dialogs/MacrosTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtASCII.h"

namespace {

// Fixture for the protocol editor's pane procedures; it records the globals those procedures
// change so each test can alter them freely and TearDown can put them back.
class ProtProcsPanesTest : public PoolFixture {
 protected:
  // Selection mode 3 is the mode in which the field procedures act, while mode 1 leaves fields
  // unchanged (see the break-key and pop-up tests). The hook calls are cleared so that Called()
  // sees only this test's calls.
  void SetUp() override {
    PoolFixture::SetUp();
    savedSettings = Settings_Setup;
    savedLines = State_StimBase.MaxDigOutBit;
    savedKind = ProgramKind_StimBase;
    savedCopyPaste = SetCopyPasteProcs_ProtProcs;
    savedOption = OptionCopy_ProtProcs;
    SelectionMode_ProtHooks = [] { return int32_t(3); };
    ResetDefaults_PgfHooks();
    Calls_ProtHooks.clear();
  }
  void TearDown() override {
    // Only tests that ran MakeSequences built a pool, so only they shut one down.
    if (poolMade) Shutdown_PgfPool();
    Settings_Setup = savedSettings;
    State_StimBase.MaxDigOutBit = savedLines;
    ProgramKind_StimBase = savedKind;
    SetCopyPasteProcs_ProtProcs = savedCopyPaste;
    OptionCopy_ProtProcs = savedOption;
    ResetDefaults_PgfHooks();
    PoolFixture::TearDown();
  }
  // Builds a one-event protocol and makes that event current, because the pane procedures act on
  // Event_ProtBase. With one entry the event is fetched as entry 1 and CurrentEvent_ProtBase
  // becomes 0.
  static ProtocolEvent* Make(EventKind kind) {
    MakeEvents({{kind, 0}});
    Event_ProtBase = EventAt(Protocol_ProtBase, Entries_Tree(Protocol_ProtBase));
    CurrentEvent_ProtBase = Entries_Tree(Protocol_ProtBase) - 1;
    return Event_ProtBase;
  }
  // A stimulus pool holding sequences of these names (the default pool's
  // first sequence renamed).
  void MakeSequences(const std::vector<const char*>& names) {
    // The default pool must hold exactly one sequence. It takes names[0], and each later name gets
    // a new default sequence, so {"IV","_hidden","CV"} gives pool entries 1, 2 and 3 in that
    // order.
    InitModule_PgfPool();
    poolMade = true;
    ASSERT_TRUE(GenDefPool_PgfPool());
    ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 1);
    auto* first = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    Assign_Strings(first->EntryName, StrIn::C(names[0]));
    for (size_t i = 1; i < names.size(); ++i) {
      ASSERT_NE(GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrIn::C(names[i])), nullptr);
    }
  }
  // Exact string match against the recorded hook calls, for example "SwitchWindow(-1)".
  static bool Called(const std::string& call) {
    return std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), call) != Calls_ProtHooks.end();
  }

  ProgramSettings savedSettings{};
  int32_t savedLines = 0;
  ProgramKind savedKind = 2;
  bool poolMade = false;
  void (*savedCopyPaste)(bool, void (*)(), bool, void (*)()) = nullptr;
  bool (*savedOption)() = nullptr;
};

// Formats a parsed key back into text through the macro tools, so a test can check that a slot
// holds "ESC" without knowing how ESC is encoded.
std::string KeyName(uint8_t kind, uint8_t character) {
  char name[40] = "";
  AppendKey_MacrosTools(kind, character, 0, false, true, false, name);
  return name;
}

TEST_F(ProtProcsPanesTest, BreakKeysAreReadAndRewritten) {
  std::string nine, eight;
  // Builds "F1,...,F9" and, by copying after each of the first eight items, "F1,...,F8". This
  // checks that a ninth key is dropped.
  for (int i = 1; i <= 9; ++i) {
    if (i > 1) nine += ",";
    nine += "F" + std::to_string(i);
    if (i <= 8) eight = nine;
  }
  const struct {
    std::string text, rewritten;
    int keys;
  } cases[] = {
      {"F5,,ESC,x", "F5,ESC,Char x", 3},
      {nine, eight, 8},
      {std::string(200, ','), "", 0},
      {"Bogus, ESC ,F5", "ESC,F5", 2},
      {" ", "SPACE", 1},
      {"Char q,RETURN,HOME", "Char q,RETURN,HOME", 3},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SeriesParams p{};
    // Fills the slots with a non-zero pattern, so the check that unused slots are invalid cannot
    // pass just because SeriesParams{} zeroed them.
    std::memset(p.breakKeys, 0x55, sizeof p.breakKeys);
    Assign_Strings(p.breakKeyText, StrIn::C(c.text.c_str()));
    BreakKeyNameToKeys_ProtProcs(p);
    EXPECT_STREQ(p.breakKeyText, c.rewritten.c_str());
    // Exactly the first c.keys slots hold valid keys. For "Bogus, ESC ,F5" that is 2: the unknown
    // name is dropped, and the spaces around ESC are ignored.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ValidateKey_ProtProcs(p.breakKeys[k]), k < c.keys) << k;
    // The rewritten text reads back to the same keys and the same text.
    SeriesParams again = p;
    BreakKeyNameToKeys_ProtProcs(again);
    EXPECT_STREQ(again.breakKeyText, p.breakKeyText);
    EXPECT_EQ(std::memcmp(again.breakKeys, p.breakKeys, sizeof p.breakKeys), 0);
  }
  // Empty items take no slot, so ESC lands in slot 1. A bare character becomes a kind-2 key with
  // that character, which is written back as "Char x".
  SeriesParams p{};
  Assign_Strings(p.breakKeyText, "F5,,ESC,x");
  BreakKeyNameToKeys_ProtProcs(p);
  EXPECT_EQ(KeyName(p.breakKeys[1].kind, p.breakKeys[1].character), "ESC");
  EXPECT_EQ(p.breakKeys[2].kind, 2);
  EXPECT_EQ(p.breakKeys[2].character, 'x');
}

TEST_F(ProtProcsPanesTest, BreakKeyFieldActsOnCompletedEntriesOnly) {
  SeriesParams& p = Params_ProtBase<SeriesParams>(Make(Sweep_EventKind));
  Assign_Strings(p.breakKeyText, "esc,,F2");
  // In mode 1 the lower-case, doubled-comma text is kept as typed. In mode 3 it is rewritten, the
  // list item is redrawn, and the event list is not updated.
  SelectionMode_ProtHooks = [] { return int32_t(1); };
  DoPGFBreakKey_ProtProcs();
  EXPECT_STREQ(p.breakKeyText, "esc,,F2");
  SelectionMode_ProtHooks = [] { return int32_t(3); };
  DoPGFBreakKey_ProtProcs();
  EXPECT_STREQ(p.breakKeyText, "ESC,F2");
  EXPECT_TRUE(Called("RedrawItem(List)"));
  EXPECT_FALSE(Called("UpdateEvents(1)"));
}

TEST_F(ProtProcsPanesTest, SequencePopUpPutsTheChosenName) {
  // Pool entries are 1 "IV", 2 "_hidden" and 3 "CV"; names starting with "_" are treated as
  // absent. Entries above 32 ask for a number: answer 0 keeps the name, and 99 is beyond the pool
  // and is reported. The field is always reset to 0 afterwards.
  MakeSequences({"IV", "_hidden", "CV"});
  SeriesParams& p = Params_ProtBase<SeriesParams>(Make(Series_EventKind));
  // Drains notebook lines written while the pool was built, so each case sees only its own lines.
  Notebook();
  const struct {
    int32_t entry;
    int32_t answer;  // typed for entries above 32
    const char* sequence;
    const char* notebook;
  } cases[] = {
      {0, 0, "", nullptr},
      {3, 0, "CV", nullptr},
      {1, 0, "IV", nullptr},
      {2, 0, "IV", "Sequence-2 not found."},  // its name begins with "_"
      {4, 0, "IV", "Sequence-4 not found."},
      {33, 0, "IV", nullptr},
      {33, 3, "CV", nullptr},
      {1000000, 99, "CV", "Sequence-99 not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The typed answer must be queued before the call that asks for it.
    if (c.entry > 32) AnswerNumber(c.answer);
    PgfListField_ProtProcs = c.entry;
    DoPgfList_ProtProcs();
    EXPECT_STREQ(p.sequence, c.sequence);
    EXPECT_EQ(PgfListField_ProtProcs, 0);
    EXPECT_EQ(Notebook(), c.notebook ? std::vector<std::string>{c.notebook} : std::vector<std::string>{});
  }
  // While the pop-up is tracked nothing changes, not even its value.
  SelectionMode_ProtHooks = [] { return int32_t(1); };
  PgfListField_ProtProcs = 1;
  DoPgfList_ProtProcs();
  EXPECT_EQ(PgfListField_ProtProcs, 1);
  EXPECT_STREQ(p.sequence, "CV");
}

TEST_F(ProtProcsPanesTest, EditPgfTemplateOpensTheEventsSequence) {
  MakeSequences({"IV"});
  SeriesParams& p = Params_ProtBase<SeriesParams>(Make(Series_EventKind));
  // Drains earlier alerts. Then an empty name, and a name that differs only in case ("iv" against
  // "IV"), each give one alert and no window switch.
  Alerts();
  DoEditPgf_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"PGF-sequence not defined!"});
  Assign_Strings(p.sequence, "iv");  // the exact name only
  DoEditPgf_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"PGF-sequence not found: iv"});
  EXPECT_FALSE(Called("SwitchWindow(-1)"));
  Assign_Strings(p.sequence, "IV");
  DoEditPgf_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{});
  EXPECT_TRUE(Called("UpdateSeqPool(IV)"));
  EXPECT_TRUE(Called("SwitchWindow(-1)"));
}

TEST_F(ProtProcsPanesTest, AnalysisModeAndEdit) {
  AnalysisParams& p = Params_ProtBase<AnalysisParams>(Make(Analysis_EventKind));
  // Only method mode 1 shows the edit button and the name items; modes 0 and 3 hide them.
  for (uint8_t mode : {0, 1, 3}) {
    Calls_ProtHooks.clear();
    p.methodMode = mode;
    SetOnline_ProtProcs();
    const std::string shown = mode == 1 ? "1)" : "0)";
    for (const char* key : {"AnalysisEdit", "AnalysisName", "AnalysisNameH"}) {
      EXPECT_TRUE(Called(std::string("ShowItem(") + key + "," + shown)) << key << int(mode);
    }
  }
  // With "Peak" as the only known analysis, an empty name and an unknown name each give one alert.
  // Only a matching name brings the analysis window to the front.
  AnalysisMethods_PgfHooks = {"Peak"};
  Alerts();
  DoEditOnline_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Analysis name is undefined."});
  Assign_Strings(p.methodName, "Fit");
  DoEditOnline_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Analysis \"Fit\" not found."});
  EXPECT_FALSE(Called("AnalysisToFront"));
  Assign_Strings(p.methodName, "Peak");
  DoEditOnline_ProtProcs();
  EXPECT_EQ(Alerts(), std::vector<std::string>{});
  EXPECT_TRUE(Called("AnalysisToFront"));
}

void (*installedCopy)() = nullptr;
void (*installedPaste)() = nullptr;
bool copyOn = false, pasteOn = false;
// Stands in for the installer and records the enable flags and handlers that activation passes.
void TakeCopyPaste(bool c, void (*copy)(), bool p, void (*paste)()) {
  copyOn = c;
  installedCopy = copy;
  pasteOn = p;
  installedPaste = paste;
}

TEST_F(ProtProcsPanesTest, ActivationInstallsCopyAndPaste) {
  SetCopyPasteProcs_ProtProcs = TakeCopyPaste;
  Activate_ProtProcs();
  EXPECT_TRUE(copyOn && pasteOn);
  EXPECT_EQ(installedCopy, &ToClipboard_112);
  EXPECT_EQ(installedPaste, &FromClipboard_ProtASCII);

  // A copy that the Option key made as a picture leaves the paste buffer.
  MakeEvents({{Beep_EventKind, 0}, {Wait_EventKind, 0}});
  ToClipboard_112();
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  OptionCopy_ProtProcs = [] { return true; };
  ToClipboard_112();
  EXPECT_EQ(RecordCount_BufferText(Lookup_Buffer("Edit.Paste")), 3);
}

TEST_F(ProtProcsPanesTest, ChannelListEntriesByOperandKind) {
  // With SECM off the parameter list runs from 0 to 19, so every list is 20 long. Unused entries
  // read "  ".
  Settings_Setup.SECM = false;  // highest parameter 19
  Settings_Setup.ShownListValues = 8;
  Settings_Setup.CurrentIn = 3;
  Settings_Setup.VoltageIn = 2;
  // Highest digital bit 7 gives the 8 entries Dig-0 to Dig-7. Likewise, 4 result functions give
  // "Function 1" to "Function 4", and 8 shown values give 8 value names.
  State_StimBase.MaxDigOutBit = 7;
  ResultFunctions_ProtProcs = 4;
  ProgramKind_StimBase = 2;
  Assign_Strings(Settings_Setup.ValueName[1], "Rate");
  Assign_Strings(Settings_Setup.ValueName[7], "Value-8");
  const struct {
    int32_t kind;
    int32_t entries;
    std::vector<std::pair<int, const char*>> texts;  // (list index, text)
  } cases[] = {
      {0, 16, {{0, "AD-0"}, {2, "E-mon"}, {3, "I-mon"}, {15, "AD-15"}, {16, "  "}, {19, "  "}}},
      {1, 8, {{0, "Dig-0"}, {7, "Dig-7"}, {8, "  "}, {19, "  "}}},
      {2, 20, {{0, "Icell"}, {4, "Electr.Area"}, {19, "Time"}}},
      {3, 4, {{0, "Function 1"}, {3, "Function 4"}, {4, "  "}}},
      {4, 8, {{1, "Rate"}, {7, "Value-8"}, {8, "  "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    uint8_t comparison = 3;
    // The last argument picks which IF list is filled (index 1 here). The comparison passed in
    // stays 3 for kinds 0 to 4.
    CheckIfSource_114(c.kind, 0, comparison, 1);
    const IfChannelList_ProtProcs& l = IfChannelLists_ProtProcs[1];
    EXPECT_EQ(l.entries, c.entries);
    EXPECT_EQ(l.length, 20);
    EXPECT_EQ(comparison, 3);
    for (const auto& [i, text] : c.texts) EXPECT_STREQ(l.menu.texts[i], text) << i;
    EXPECT_TRUE(std::all_of(l.menu.enabled, l.menu.enabled + 20, [](bool b) { return b; }));
  }
  // Counts and names keep the texts the list had.
  uint8_t comparison = 2;
  // Kind 6 does not rebuild list 1, so it keeps the names filled by kind 4, and comparison 2
  // survives.
  CheckIfSource_114(6, 0, comparison, 1);
  EXPECT_STREQ(IfChannelLists_ProtProcs[1].menu.texts[1], "Rate");
  EXPECT_EQ(comparison, 2);

  // The microscope's positions lengthen the list; the patch-clamp editions
  // name the voltage monitor differently, the fourth names none.
  Settings_Setup.SECM = true;
  CheckIfSource_114(2, 0, comparison, 0);
  EXPECT_STREQ(IfChannelLists_ProtProcs[0].menu.texts[23], "Piezo-pos");
  EXPECT_EQ(IfChannelLists_ProtProcs[0].length, 24);
  ProgramKind_StimBase = 0;
  CheckIfSource_114(0, 0, comparison, 0);
  EXPECT_STREQ(IfChannelLists_ProtProcs[0].menu.texts[2], "V-mon");
  ProgramKind_StimBase = 3;
  CheckIfSource_114(0, 0, comparison, 0);
  EXPECT_STREQ(IfChannelLists_ProtProcs[0].menu.texts[2], "AD-2");
  EXPECT_STREQ(IfChannelLists_ProtProcs[0].menu.texts[3], "AD-3");
}

TEST_F(ProtProcsPanesTest, ComparisonsTheOperandKindAllows) {
  const struct {
    int32_t kind;
    uint8_t before, after;
  } cases[] = {
      {15, 4, 0}, {13, 1, 1}, {14, 2, 0}, {5, 3, 0}, {17, 1, 0}, {18, 2, 0}, {6, 4, 4}, {0, 4, 4}, {19, 4, 4},
  };
  for (const auto& c : cases) {
    uint8_t comparison = c.before;
    CheckIfSource_114(c.kind, 0, comparison, 0);
    EXPECT_EQ(comparison, c.after) << c.kind;
  }
}

uint8_t previousDacOperation = 0;
// Installed as the restore-last-value hook, it writes previousDacOperation back. Each case expects
// a different operation from the one stored, so the expected values show the hook was not invoked.
void RestoreDacOperation() { Params_ProtBase<SetDacParams>(Event_ProtBase).operation = previousDacOperation; }

// The operand check runs on the SetDAC event's own fields.
TEST_F(ProtProcsPanesTest, SetDacOperationChecksItsOwnFields) {
  ProtocolEvent* e = Make(SetDAC_EventKind);
  SetDacParams& p = Params_ProtBase<SetDacParams>(e);
  ProtPlainProc savedRestore = RestoreLastValue_ProtHooks;
  RestoreLastValue_ProtHooks = RestoreDacOperation;
  Settings_Setup.SECM = false;

  // Operation 26 (Input) puts the title text into the operand field.
  p.operation = 26;  // Input
  previousDacOperation = 0;
  SetDacOp_ProtProcs();
  EXPECT_STREQ(p.operandText, "-- title --");

  // An amplifier-parameter operation with an index beyond the parameters;
  // nothing outside the SetDAC fields changes.
  p.operation = 10;
  p.operandIndex = 30;
  p.dacChannel = 3;
  p.operand = 1.5;
  p.scaled = true;
  previousDacOperation = 26;
  unsigned char before[sizeof e->params];
  std::memcpy(before, e->params, sizeof before);
  SetDacOp_ProtProcs();
  EXPECT_EQ(p.operation, 10);
  EXPECT_EQ(p.operandIndex, 0);
  EXPECT_STREQ(p.operandText, "");
  EXPECT_EQ(p.dacChannel, 3);
  EXPECT_EQ(p.operand, 1.5);
  EXPECT_TRUE(p.scaled);
  // Bytes of params past SetDacParams must be untouched, so the check writes only inside the
  // SetDAC fields.
  for (size_t i = sizeof(SetDacParams); i < sizeof before; ++i) EXPECT_EQ(e->params[i], before[i]) << i;

  // A faulty equation is left for the run to report.
  p.operation = 25;
  // An unbalanced equation is kept unchanged and raises no alert here.
  Assign_Strings(p.operandText, "2*(");
  previousDacOperation = 10;
  Alerts();
  SetDacOp_ProtProcs();
  EXPECT_EQ(p.operation, 25);
  EXPECT_STREQ(p.operandText, "2*(");
  EXPECT_EQ(Alerts(), std::vector<std::string>{});
  RestoreLastValue_ProtHooks = savedRestore;
}

}  // namespace
