// Parameter texts of the general, display, data, output and amplifier
// kinds: event -> file-form text -> event -> the same text, the fields read
// back, single lines read into fields, list forms and bad lines.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "ProtFixture.h"
#include "dialogs/MacrosTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Pads a kind name to the 32 columns that a file-form head gives it. With the 10 characters of " (
// 0.000s)" that Read appends, the head is 32 + 10 = 42 characters, which is the length ParamText
// strips in file form.
std::string Pad(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

// Always answers true. LinesReadIntoFields installs it as UseAssignedPool_ProtBase to show that
// Analysis words are then read into other method modes. Environment and TearDown put the saved
// pointer back.
bool AssignedPools() { return true; }

// Fixture for the parameter texts. It saves every global setting that the rows and lines change
// and restores it afterwards. It also offers one helper that renders an event's parameter text and
// one that parses a line with a given parameter text.
class ProtKindTextTest : public ProtFixture {
 protected:
  // The globals are saved before Environment overwrites them, so TearDown can put back the values
  // the test run had before this fixture.
  void SetUp() override {
    ProtFixture::SetUp();
    savedKind = ProgramKind_StimBase;
    savedState = State_StimBase;
    savedShown = Settings_Setup.ShownTraces;
    savedProbes = Settings_Setup.Probes;
    savedAmpl = Settings_Setup.ActiveAmpl;
    savedBoards = Settings_Setup.AmplBoards;
    // Name fields are fixed 32-byte arrays, so they are copied whole rather than assigned.
    // ListForms writes into both of them.
    std::memcpy(savedUserName, Settings_Setup.UserParam[0].Name, sizeof savedUserName);
    std::memcpy(savedValueName, Settings_Setup.ValueName[1], sizeof savedValueName);
    Environment();
  }
  // Restores every global saved in SetUp, along with the pool predicate captured when the fixture
  // was constructed. This undoes edition switches that a test or a table row left behind.
  void TearDown() override {
    ProgramKind_StimBase = savedKind;
    State_StimBase = savedState;
    Settings_Setup.ShownTraces = savedShown;
    Settings_Setup.Probes = savedProbes;
    Settings_Setup.ActiveAmpl = savedAmpl;
    Settings_Setup.AmplBoards = savedBoards;
    std::memcpy(Settings_Setup.UserParam[0].Name, savedUserName, sizeof savedUserName);
    std::memcpy(Settings_Setup.ValueName[1], savedValueName, sizeof savedValueName);
    // savedPools is set by its initializer when the fixture is built, before SetUp runs. It
    // therefore holds the predicate that was active before any test body changed it.
    UseAssignedPool_ProtBase = savedPools;
    ProtFixture::TearDown();
  }

  // This edition: 4 shown traces, 14 user digital lines, one channel, no
  // probe selector, no assigned analysis pools.
  void Environment() {
    // Rows for the patch-clamp editions switch ProgramKind_StimBase to 0 or 1 inside their make
    // functions. Calling Environment before each row returns to edition 2.
    ProgramKind_StimBase = 2;
    State_StimBase.DualChannelAmplifier = false;
    State_StimBase.MaxDigOutBit = 13;
    // With 4 shown traces, the default trace set is written as four digits, "Tr(N)=1111".
    Settings_Setup.ShownTraces = 4;
    Settings_Setup.Probes = 0;
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplBoards = 1;
    // Resets the predicate that LinesReadIntoFields replaces, so Analysis words are read the
    // default way unless a test installs AssignedPools.
    UseAssignedPool_ProtBase = savedPools;
  }

  // The parameter text of an event: its line without the head.
  static std::string ParamText(ProtocolEvent* e, bool fileForm = true) {
    char line[256];
    DecodeEvent_ProtDecode(e, 1, 0, line, fileForm);
    // The file-form head is the padded name plus the time (42 characters). The list-form head is 6
    // characters plus the kind name. Whatever follows the head is the parameter text that the rows
    // compare.
    const size_t head = fileForm ? 42 : 6 + std::strlen(e->kindName);
    std::string s = line;
    // A line shorter than the head comes back whole, in angle brackets. The failing comparison
    // then shows the line instead of substr throwing.
    return s.size() >= head ? s.substr(head) : "<" + s + ">";
  }

  // The event that a file line with the given parameter text gives.
  ProtocolEvent* Read(EventKind kind, const std::string& params) {
    // The zeroed prototype exists only so that EventToString_ProtASCII fills in kindName, which
    // Pad needs for the head.
    ProtocolEvent proto{};
    proto.kind = kind;
    EventToString_ProtASCII(&proto);
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    // The notebook messages in BadLinesStillGiveEvents cite line[2], matching the 2 passed here.
    // EXPECT rather than ASSERT reports a failed parse together with its text and lets the caller
    // go on.
    EXPECT_TRUE(Parse(Pad(proto.kindName) + " ( 0.000s)" + params, e, level, 2, false)) << params;
    return e;
  }

  ProgramKind savedKind = 2;
  StimBaseState savedState{};
  int16_t savedShown = 0, savedProbes = 0, savedBoards = 0;
  uint8_t savedAmpl = 0;
  char savedUserName[32] = "";
  char savedValueName[32] = "";
  // Captured at construction, before SetUp. Both Environment and TearDown restore this value.
  bool (*savedPools)() = UseAssignedPool_ProtBase;
};

// Shorthand for the typed parameter block of an event. It returns a reference, so writing through
// it changes the event itself.
template <typename T>
T& P(ProtocolEvent* e) {
  return Params_ProtBase<T>(e);
}

// One table case. A null make keeps the defaults of a new event. A null readBack expects the text
// to come back unchanged. A null check skips the field checks.
struct Row {
  EventKind kind;
  std::function<void(ProtocolEvent*)> make;  // from the editor defaults
  const char* text;                          // the file-form parameter text
  const char* readBack;                      // its text after reading, NULL: the same
  std::function<void(ProtocolEvent*)> check; // fields of the event read back
};

// One row per form: the event's text, the text of the event read back and
// the fields it holds.
TEST_F(ProtKindTextTest, WrittenAndReadBack) {
  // Cases are grouped by kind. Several rows set fields in a way the text then omits or normalises.
  // For those rows, readBack or the check shows what survives a round trip.
  const Row rows[] = {
      // Value
      {Value_EventKind, [](ProtocolEvent* e) { auto& p = P<ValueParams>(e); p.target = 0; p.operand = 5; },
       ": User-1 =  5.0000", nullptr,
       [](ProtocolEvent* e) {
         // Reading ": User-1 =  5.0000" gives target 0 and operation 0. The rows show that targets
         // 0 and 9 write as User-1 and User-10.
         auto& p = P<ValueParams>(e);
         EXPECT_EQ(p.target, 0);
         EXPECT_EQ(p.operation, 0);
         EXPECT_EQ(p.operand, 5.0);
       }},
      {Value_EventKind,
       [](ProtocolEvent* e) { auto& p = P<ValueParams>(e); p.target = 12; p.operation = 18; p.operandIndex = 3; },
       ": Value-2 INC  Value-4", nullptr,
       [](ProtocolEvent* e) {
         // Target 12 is written Value-2, and operandIndex 3 is written Value-4. Operation 18 is
         // the one that writes INC with a Value item as operand.
         auto& p = P<ValueParams>(e);
         EXPECT_EQ(p.target, 12);
         EXPECT_EQ(p.operation, 18);
         EXPECT_EQ(p.operandIndex, 3);
       }},
      {Value_EventKind, [](ProtocolEvent* e) { auto& p = P<ValueParams>(e); p.operation = 25; p.operandIndex = 1; },
       ": Value-1 MUL  Analysis-2", nullptr,
       [](ProtocolEvent* e) {
         // Operation 25 with operandIndex 1 writes MUL against Analysis-2. Item operands are
         // written 1-based.
         EXPECT_EQ(P<ValueParams>(e).operation, 25);
         EXPECT_EQ(P<ValueParams>(e).operandIndex, 1);
       }},
      {Value_EventKind, [](ProtocolEvent* e) { auto& p = P<ValueParams>(e); p.operation = 14; },
       ": Value-1 DEC  Icell", nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<ValueParams>(e).operation, 14); }},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // With copy mode 3, operation 6 writes no keep word, and the copy part reads "multiply
         // to". Copy modes 1 and 2 write "copy to" and "add to" in later rows.
         auto& p = P<ValueParams>(e);
         p.operation = 6;
         p.copyMode = 3;
         Assign_Strings(p.copyItem, "E Gain");
       },
       ": Value-1 multiply to \"E Gain\"", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<ValueParams>(e);
         EXPECT_EQ(p.operation, 6);
         EXPECT_EQ(p.copyMode, 3);
         EXPECT_STREQ(p.copyItem, "E Gain");
       }},
      {Value_EventKind, [](ProtocolEvent* e) { P<ValueParams>(e).operation = 6; }, ": Value-1 keep", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<ValueParams>(e).operation, 6); }},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // The placeholder title "-- Title --" is left out of the text, so only "= Input" is
         // written. The next row shows that a real title appears as title="...".
         auto& p = P<ValueParams>(e);
         p.operation = 28;
         Assign_Strings(p.operandText, "-- Title --");
       },
       ": Value-1 = Input", nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<ValueParams>(e).operation, 28); }},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // Copy mode 1 with an empty copyItem writes UNDEFINED in place of the quoted item.
         // Reading that back still restores copy mode 1.
         auto& p = P<ValueParams>(e);
         p.operation = 28;
         p.copyMode = 1;
         Assign_Strings(p.operandText, "Rate");
       },
       ": Value-1 = Input, title=\"Rate\", copy to UNDEFINED", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<ValueParams>(e);
         EXPECT_STREQ(p.operandText, "Rate");
         EXPECT_EQ(p.copyMode, 1);
       }},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // Target 42 is written Value-32, the highest Value target these rows use. Operation 7
         // writes the operand text as a quoted item name.
         auto& p = P<ValueParams>(e);
         p.target = 42;
         p.operation = 7;
         Assign_Strings(p.operandText, "N Fld");
       },
       ": Value-32 = \"N Fld\"", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<ValueParams>(e).target, 42);
         EXPECT_STREQ(P<ValueParams>(e).operandText, "N Fld");
       }},
      {Value_EventKind, [](ProtocolEvent* e) { P<ValueParams>(e).operation = 11; }, ": Value-1 DIV UNDEFINED",
       nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<ValueParams>(e).operation, 11); }},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // Operation 27 writes the operand text as an equation. Copy mode 2 appends "add to" with
         // the copy item.
         auto& p = P<ValueParams>(e);
         p.operation = 27;
         p.copyMode = 2;
         Assign_Strings(p.operandText, "x*2");
         Assign_Strings(p.copyItem, "Y");
       },
       ": Value-1 = equation: \"x*2\", add to \"Y\"", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<ValueParams>(e).operation, 27);
         EXPECT_STREQ(P<ValueParams>(e).operandText, "x*2");
       }},
      {Value_EventKind, [](ProtocolEvent* e) { P<ValueParams>(e).operation = 29; }, ": Value-1 = BatchCommValue",
       nullptr, nullptr},
      {Value_EventKind,
       [](ProtocolEvent* e) {
         // Target 9 is written User-10. The operand -0.25 gets an engineering prefix, -250.00m,
         // and reads back as exactly -0.25.
         auto& p = P<ValueParams>(e);
         p.target = 9;
         p.operation = 3;
         p.operand = -0.25;
         p.copyMode = 1;
         Assign_Strings(p.copyItem, "Cop");
       },
       ": User-10 MUL -250.00m, copy to \"Cop\"", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<ValueParams>(e).target, 9);
         EXPECT_DOUBLE_EQ(P<ValueParams>(e).operand, -0.25);
         EXPECT_STREQ(P<ValueParams>(e).copyItem, "Cop");
       }},
      // WriteValue, Command, Serial, SweepLabel, Switch, Beep
      {WriteValue_EventKind, nullptr, ": Text, LF, \"\", \"\"", nullptr,
       [](ProtocolEvent* e) {
         // A new WriteValue event has Text, LF and notebook output on, and batch, alert and audit
         // off. The two empty quoted strings are the prefix and the item name.
         auto& p = P<WriteValueParams>(e);
         EXPECT_TRUE(p.asText && p.lineFeed && p.toNotebook);
         EXPECT_FALSE(p.toBatch || p.toAlert || p.toAudit);
       }},
      {WriteValue_EventKind,
       [](ProtocolEvent* e) {
         // With toNotebook cleared, the word NoNote is written. With asText cleared, the Text word
         // is dropped. The prefix and item name keep their punctuation inside the quotes.
         auto& p = P<WriteValueParams>(e);
         p.asText = false;
         p.toBatch = p.toAlert = p.toAudit = true;
         p.toNotebook = false;
         Assign_Strings(p.prefix, "&1 Val:");
         Assign_Strings(p.itemName, "E.Gain");
       },
       ": Batch, Alert, NoNote, Audit, LF, \"&1 Val:\", \"E.Gain\"", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<WriteValueParams>(e);
         EXPECT_TRUE(p.toBatch && p.toAlert && p.toAudit && p.lineFeed);
         EXPECT_FALSE(p.toNotebook || p.asText);
         EXPECT_STREQ(p.prefix, "&1 Val:");
         EXPECT_STREQ(p.itemName, "E.Gain");
       }},
      {Command_EventKind, [](ProtocolEvent* e) { Assign_Strings(P<CommandParams>(e).commandText, "N \"Go\", x"); },
       ": \"N \"Go\", x\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_STREQ(P<CommandParams>(e).commandText, "N \"Go\", x"); }},
      {Serial_EventKind, nullptr, ": UNDEFINED", nullptr, nullptr},
      {SweepLabel_EventKind,
       [](ProtocolEvent* e) {
         // A selected label is written "selected" plus the quoted label. The next row shows that
         // selected without a label writes UNDEFINED and reads back unselected.
         P<SweepLabelParams>(e).selected = true;
         Assign_Strings(P<SweepLabelParams>(e).label, "L 1");
       },
       ": selected \"L 1\"", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_TRUE(P<SweepLabelParams>(e).selected);
         EXPECT_STREQ(P<SweepLabelParams>(e).label, "L 1");
       }},
      {SweepLabel_EventKind, [](ProtocolEvent* e) { P<SweepLabelParams>(e).selected = true; }, ": UNDEFINED",
       nullptr, [](ProtocolEvent* e) { EXPECT_FALSE(P<SweepLabelParams>(e).selected); }},
      {Switch_EventKind, [](ProtocolEvent* e) { P<SwitchParams>(e).window = 21; }, ": \"Notebook\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<SwitchParams>(e).window, 21); }},
      {Beep_EventKind, nullptr, "", nullptr, nullptr},
      // Display, analysis, replay, export, file
      {DigFilter_EventKind,
       [](ProtocolEvent* e) {
         // Filter index 2 is written "3:" with 1.0000k. Index 33 is written "B2:" with its default
         // value 0.
         auto& p = P<DigFilterParams>(e);
         p.filterGiven[2] = true;
         p.filterValue[2] = 1000.0f;
         p.filterGiven[33] = true;
       },
       ": 3: 1.0000k,B2: 0.0000", nullptr,
       [](ProtocolEvent* e) {
         // Both given flags survive the round trip, along with the value 1000 for index 2.
         auto& p = P<DigFilterParams>(e);
         EXPECT_TRUE(p.filterGiven[2] && p.filterGiven[33]);
         EXPECT_EQ(p.filterValue[2], 1000.0f);
       }},
      {DigFilter_EventKind, nullptr, ": ", nullptr, nullptr},
      {SetOsci_EventKind, nullptr, ": Tr(N)=1111", nullptr,
       [](ProtocolEvent* e) {
         // The default trace set 0x000F matches the 4 shown traces. The N in Tr(N) comes from
         // setTraces being false.
         auto& p = P<SetOsciParams>(e);
         EXPECT_EQ(p.traceSet[0], 0x000F);
         EXPECT_EQ(p.traceSet[1], 0);
         EXPECT_FALSE(p.setTraces);
       }},
      {SetOsci_EventKind,
       [](ProtocolEvent* e) {
         // When both wipe flags are set, one "Wipe" word is written. Trace set 0x0005 with four
         // shown traces is written 0101, highest trace first.
         auto& p = P<SetOsciParams>(e);
         p.wipeOsci = p.wipeAnalysis = p.resetTimer = p.setTraces = true;
         p.overlaySweeps = 2;
         p.overlaySeries = 1;
         p.subtractZero = 1;
         p.subtractLeak = 2;
         p.showLeak = 1;
         p.showInfo = 2;
         p.traceSet[0] = 0x0005;
         p.traceSet[1] = 0;
       },
       ": Wipe, Timer, SeriesON, SweepsOFF, ZeroON, LeakNoSub, LeakON, InfoOFF, Tr(Y)=0101", nullptr,
       [](ProtocolEvent* e) {
         // Each overlay, zero, leak and info setting comes back from its word. The row shows 1
         // paired with ON and 2 with OFF or NoSub.
         auto& p = P<SetOsciParams>(e);
         EXPECT_TRUE(p.wipeOsci && p.wipeAnalysis && p.resetTimer && p.setTraces);
         EXPECT_EQ(p.overlaySweeps, 2);
         EXPECT_EQ(p.overlaySeries, 1);
         EXPECT_EQ(p.traceSet[0], 5);
       }},
      {File_EventKind,
       [](ProtocolEvent* e) {
         // Store 1 writes Store. The group label is quoted and followed by a blank, and the
         // file-form text keeps that blank.
         auto& p = P<FileParams>(e);
         p.store = 1;
         p.close = p.newGroup = true;
         Assign_Strings(p.groupLabel, "Cell 1");
       },
       ": Store, Close, NewGroup, \"Cell 1\" ", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<FileParams>(e);
         EXPECT_EQ(p.store, 1);
         EXPECT_TRUE(p.close && p.newGroup);
         EXPECT_STREQ(p.groupLabel, "Cell 1");
       }},
      {File_EventKind,
       [](ProtocolEvent* e) {
         // Store 2 writes No_Store, and breakStore 3 writes No_BreakStore, which reads back as 2.
         // Without a label, NewGroup is not written, so it reads back false.
         auto& p = P<FileParams>(e);
         p.store = 2;
         p.breakStore = 3;
         p.newFile = p.status = p.update = p.newGroup = true;
       },
       ": No_Store, No_BreakStore, NewFile, Status, Update", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<FileParams>(e);
         EXPECT_EQ(p.breakStore, 2);
         EXPECT_TRUE(p.update);
         EXPECT_FALSE(p.newGroup);
       }},
      {File_EventKind, [](ProtocolEvent* e) { P<FileParams>(e).newExperiment = true; }, ": NewExperiment",
       nullptr, nullptr},
      {File_EventKind, nullptr, "", nullptr, nullptr},
      {Analysis_EventKind,
       [](ProtocolEvent* e) {
         // Method mode 1 writes the quoted method name. wipeGraphs 3 writes Wipe-2. The graph
         // masks are written as 16 digits each, highest bit first: 0x0003 ends in 11 and 0x8000
         // begins with 1.
         auto& p = P<AnalysisParams>(e);
         p.methodMode = 1;
         Assign_Strings(p.methodName, "IV curve");
         p.wipeGraphs = 3;
         p.setGraphs = true;
         p.graphsWindow1 = 0x0003;
         p.graphsWindow2 = 0x8000;
       },
       ": \"IV curve\", Wipe-2, Graph(Y)=0000000000000011,1000000000000000", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<AnalysisParams>(e);
         EXPECT_EQ(p.methodMode, 1);
         EXPECT_EQ(p.wipeGraphs, 3);
         EXPECT_TRUE(p.setGraphs);
         EXPECT_EQ(p.graphsWindow2, 0x8000);
       }},
      {Analysis_EventKind, [](ProtocolEvent* e) { P<AnalysisParams>(e).methodMode = 1; },
       ": UNDEFINED, Graph(N)=0000000000000000,0000000000000000", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<AnalysisParams>(e).methodMode, 1); }},
      {Analysis_EventKind,
       [](ProtocolEvent* e) {
         // Method mode 4 writes Off, and wipeGraphs 1 writes Wipe All. The graph masks are still
         // written, with N, because setGraphs is false.
         P<AnalysisParams>(e).methodMode = 4;
         P<AnalysisParams>(e).wipeGraphs = 1;
       },
       ": Off, Wipe All, Graph(N)=0000000000000000,0000000000000000", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<AnalysisParams>(e).methodMode, 4); }},
      {TraceBuffer_EventKind,
       [](ProtocolEvent* e) {
         // Source trace 1 is written Trace-2, and the default target buffer 0 is written Buffer-1.
         // The check confirms that the unwritten scale factor keeps its default of 1.
         auto& p = P<TraceBufferParams>(e);
         p.bufferOperation = 1;
         p.sourceTrace = 1;
         p.clearBuffer = true;
       },
       ": Trace-2 add to Buffer-1, clear", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<TraceBufferParams>(e);
         EXPECT_EQ(p.bufferOperation, 1);
         EXPECT_EQ(p.sourceTrace, 1);
         EXPECT_EQ(double(p.scaleFactor), 1.0);
       }},
      {TraceBuffer_EventKind,
       [](ProtocolEvent* e) {
         // Source 33 is written SBuffer-2, target 3 is written Buffer-4, and operation 4 is
         // written "deaccumulate from". Scaling 1 with scaleBuffer writes scale(B) with factor and
         // offset, e.g. -0.5 as -500.00m.
         auto& p = P<TraceBufferParams>(e);
         p.bufferOperation = 4;
         p.sourceTrace = 33;
         p.targetBuffer = 3;
         p.scaling = 1;
         p.scaleBuffer = true;
         p.scaleFactor = 2.0;
         p.scaleOffset = -0.5;
         p.replaceTrace = 5;
         p.showInOsci = p.plotAnalysis = true;
       },
       ": SBuffer-2 deaccumulate from Buffer-4, scale(B)= 2.0000,-500.00m, Replace-5, Osci, Analysis", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<TraceBufferParams>(e);
         EXPECT_EQ(p.sourceTrace, 33);
         EXPECT_EQ(p.targetBuffer, 3);
         EXPECT_EQ(double(p.scaleOffset), -0.5);
         EXPECT_EQ(p.replaceTrace, 5);
       }},
      {TraceBuffer_EventKind,
       [](ProtocolEvent* e) {
         // Scaling 2 writes only the target buffer and the quoted equation. The comma inside the
         // quotes does not end the item when read back.
         P<TraceBufferParams>(e).scaling = 2;
         Assign_Strings(P<TraceBufferParams>(e).equation, "t[1]*2, b");
       },
       ": Buffer-1, equation=\"t[1]*2, b\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_STREQ(P<TraceBufferParams>(e).equation, "t[1]*2, b"); }},
      {Replay_EventKind, nullptr, ": Select Last ", ": Nothing",
       [](ProtocolEvent* e) { EXPECT_EQ(P<ReplayParams>(e).replayLevel, 0); }},
      {Replay_EventKind,
       [](ProtocolEvent* e) {
         // Level 4 with which 5 is written "Replay Next Sweep". Marked is appended and no wipe
         // words are written.
         auto& p = P<ReplayParams>(e);
         p.replayLevel = 4;
         p.replayWhich = 5;
         p.marked = true;
       },
       ": Replay Next Sweep, Marked", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<ReplayParams>(e);
         EXPECT_EQ(p.replayWhich, 5);
         EXPECT_EQ(p.replayLevel, 4);
         EXPECT_TRUE(p.marked);
         EXPECT_FALSE(p.wipeOsci);
       }},
      {Replay_EventKind,
       [](ProtocolEvent* e) {
         // Level 2 with which 1 is written "Select Present Group". Each wipe flag gets its own
         // word.
         auto& p = P<ReplayParams>(e);
         p.replayLevel = 2;
         p.replayWhich = 1;
         p.wipeOsci = p.wipeAnalysis = true;
       },
       ": Select Present Group, WipeOsci, WipeAnalysis", nullptr, nullptr},
      {Launch_EventKind, [](ProtocolEvent* e) { Assign_Strings(P<LaunchParams>(e).document, "d"); },
       ": UNDEFINED", nullptr, [](ProtocolEvent* e) { EXPECT_STREQ(P<LaunchParams>(e).document, ""); }},
      {Launch_EventKind,
       [](ProtocolEvent* e) {
         // An application and a document are written as two quoted strings. The row above shows
         // that a document without an application writes UNDEFINED and reads back empty.
         Assign_Strings(P<LaunchParams>(e).application, "/usr/bin/app");
         Assign_Strings(P<LaunchParams>(e).document, "doc.txt");
       },
       ": \"/usr/bin/app\", \"doc.txt\"", nullptr, nullptr},
      {Export_EventKind, nullptr, ": \"\", \"\"", nullptr, nullptr},
      {Export_EventKind,
       [](ProtocolEvent* e) {
         // The full and overwrite flags follow the two quoted strings, in that order.
         auto& p = P<ExportParams>(e);
         Assign_Strings(p.exportFile, "f");
         Assign_Strings(p.exportTarget, "1_2");
         p.full = p.overwrite = true;
       },
       ": \"f\", \"1_2\", full, overwrite", nullptr,
       [](ProtocolEvent* e) { EXPECT_TRUE(P<ExportParams>(e).full && P<ExportParams>(e).overwrite); }},
      // DA, digital lines, lock-in
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 4 writes no operand, only the channel and "scaled". Read back, the scaled
         // flag is not kept, so the text loses it.
         P<SetDacParams>(e).operation = 4;
         P<SetDacParams>(e).dacChannel = 2;
         P<SetDacParams>(e).scaled = true;
       },
       ": DA-2, scaled", ": DA-2",
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<SetDacParams>(e).operation, 4);
         EXPECT_FALSE(P<SetDacParams>(e).scaled);
       }},
      {SetDAC_EventKind, [](ProtocolEvent* e) { P<SetDacParams>(e).operand = -0.1; }, ": DA-0 = -100.00mV",
       nullptr, [](ProtocolEvent* e) { EXPECT_DOUBLE_EQ(double(P<SetDacParams>(e).operand), -0.1); }},
      {SetDAC_EventKind, [](ProtocolEvent* e) { P<SetDacParams>(e).operand = 0.00004; }, ": DA-0 =  0.0000V",
       nullptr, nullptr},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 10 writes "=  Icell". Here scaled does survive reading, unlike the operation
         // 4 row above.
         auto& p = P<SetDacParams>(e);
         p.operation = 10;
         p.dacChannel = 1;
         p.scaled = true;
       },
       ": DA-1 =  Icell, scaled", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<SetDacParams>(e).operation, 10);
         EXPECT_TRUE(P<SetDacParams>(e).scaled);
       }},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 21 with operandIndex 31 writes INC Analysis-32, so the index is written
         // 1-based.
         P<SetDacParams>(e).operation = 21;
         P<SetDacParams>(e).operandIndex = 31;
       },
       ": DA-0 INC  Analysis-32", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<SetDacParams>(e).operandIndex, 31); }},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 16 with operandIndex 6 writes INC Value-7.
         P<SetDacParams>(e).operation = 16;
         P<SetDacParams>(e).operandIndex = 6;
       },
       ": DA-0 INC  Value-7", nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<SetDacParams>(e).operandIndex, 6); }},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 9 with operand text writes DIV with the quoted item name.
         P<SetDacParams>(e).operation = 9;
         Assign_Strings(P<SetDacParams>(e).operandText, "Osci Gain");
       },
       ": DA-0 DIV \"Osci Gain\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_STREQ(P<SetDacParams>(e).operandText, "Osci Gain"); }},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 26 writes "= Input" and a title. The next row shows that the placeholder "--
         // TITLE --" is dropped as in the Value rows.
         P<SetDacParams>(e).operation = 26;
         Assign_Strings(P<SetDacParams>(e).operandText, "Rate");
       },
       ": DA-0 = Input, title=\"Rate\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_STREQ(P<SetDacParams>(e).operandText, "Rate"); }},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         P<SetDacParams>(e).operation = 26;
         Assign_Strings(P<SetDacParams>(e).operandText, "-- TITLE --");
       },
       ": DA-0 = Input", nullptr, nullptr},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 25 writes the operand text as an equation.
         P<SetDacParams>(e).operation = 25;
         Assign_Strings(P<SetDacParams>(e).operandText, "sin(t)");
       },
       ": DA-0 = equation: \"sin(t)\"", nullptr,
       [](ProtocolEvent* e) { EXPECT_STREQ(P<SetDacParams>(e).operandText, "sin(t)"); }},
      {SetDAC_EventKind, [](ProtocolEvent* e) { P<SetDacParams>(e).operation = 27; }, ": DA-0 = BatchCommValue",
       nullptr, nullptr},
      {SetDAC_EventKind,
       [](ProtocolEvent* e) {
         // Operation 3 writes MOD with a volt operand on channel 3.
         P<SetDacParams>(e).operation = 3;
         P<SetDacParams>(e).operand = 2.0;
         P<SetDacParams>(e).dacChannel = 3;
       },
       ": DA-3 MOD  2.0000V", nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<SetDacParams>(e).operation, 3); }},
      {SetOneDig_EventKind,
       [](ProtocolEvent* e) {
         P<DigitalParams>(e).digLine = 3;
         P<DigitalParams>(e).high = true;
       },
       ": Dig-3 high", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<DigitalParams>(e).digLine, 3);
         EXPECT_TRUE(P<DigitalParams>(e).high);
       }},
      {SetOneDig_EventKind, nullptr, ": Dig-0 low", nullptr, nullptr},
      {SetAllDig_EventKind, [](ProtocolEvent* e) { P<DigitalParams>(e).digPattern = 0x2001 | 0x8000; },
       ": 10000000000001", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<DigitalParams>(e).digPattern, 0x2001); }},
      {LockIn_EventKind, nullptr, ": ", nullptr, nullptr},
      {LockIn_EventKind, [](ProtocolEvent* e) { P<LockInEventParams>(e).writeMode = 1; }, ": WriteON", nullptr,
       nullptr},
      {LockIn_EventKind,
       [](ProtocolEvent* e) {
         // Setting the CM range without changing its value writes the default of 40.000p, which
         // reads back as 4e-11. Write mode 2 writes WriteOFF.
         P<LockInEventParams>(e).setCmRange = true;
         P<LockInEventParams>(e).writeMode = 2;
       },
       ": CM-range= 40.000p, WriteOFF", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_TRUE(P<LockInEventParams>(e).setCmRange);
         EXPECT_DOUBLE_EQ(double(P<LockInEventParams>(e).cmRange), 4e-11);
         EXPECT_EQ(P<LockInEventParams>(e).writeMode, 2);
       }},
      {LockIn_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<LockInEventParams>(e);
         // The three ranges are written in the fixed order CM, GM, GS, each with its default
         // value.
         p.setCmRange = p.setGmRange = p.setGsRange = true;
       },
       ": CM-range= 40.000p, GM-range= 1.0000n, GS-range= 10.000\xB5", nullptr,
       [](ProtocolEvent* e) { EXPECT_DOUBLE_EQ(double(P<LockInEventParams>(e).gsRange), 1e-5); }},
      // Amplifier, this edition
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // This is set inside make because Environment clears it before each row. It stays on
         // through Read, so "Ampl-2" is accepted when the line is parsed back.
         State_StimBase.DualChannelAmplifier = true;
         auto& p = P<AmplifierParams>(e);
         p.tune = p.setMode = true;
         // With dual channel on, select 1 and index 1 write Ampl-2. Mode 2 writes Potentiostatic,
         // and autoFilter 1 writes AutoFilter=On.
         p.amplSelect = 1;
         p.amplIndex = 1;
         p.mode = 2;
         p.autoFilter = 1;
       },
       ": Tune, Ampl-2, Potentiostatic, AutoFilter=On", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<AmplifierParams>(e);
         EXPECT_TRUE(p.tune && p.setMode);
         EXPECT_EQ(p.amplSelect, 1);
         EXPECT_EQ(p.amplIndex, 1);
         EXPECT_EQ(p.mode, 2);
       }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // In mode 2 the holding value is a potential and is written E-init in volts.
         P<AmplifierParams>(e).setHolding = true;
         P<AmplifierParams>(e).holding = -0.1;
         P<AmplifierParams>(e).mode = 2;
       },
       ": E-init= -100.00mV", nullptr,
       [](ProtocolEvent* e) { EXPECT_DOUBLE_EQ(double(P<AmplifierParams>(e).holding), -0.1); }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // In mode 1 the holding value is a current, written I-init in amps. Reading gives holding
         // 5e-5 without the mode. The check runs before the read-back rendering, which writes it
         // as E-init and sets it to zero.
         P<AmplifierParams>(e).setHolding = true;
         P<AmplifierParams>(e).holding = 0.00005;
         P<AmplifierParams>(e).mode = 1;
       },
       ": I-init=  50.000\xB5" "A", ": E-init=  0.0000V",
       [](ProtocolEvent* e) { EXPECT_DOUBLE_EQ(double(P<AmplifierParams>(e).holding), 0.00005); }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // Mode 1 with setMode writes OCP before SetOCP. AutoFilter 2 writes AutoFilter=Off.
         auto& p = P<AmplifierParams>(e);
         p.setMode = p.setOCP = p.autoRange = true;
         p.mode = 1;
         p.autoFilter = 2;
       },
       ": OCP, SetOCP, AutoRange, AutoFilter=Off", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<AmplifierParams>(e);
         EXPECT_TRUE(p.setMode && p.setOCP && p.autoRange);
         EXPECT_EQ(p.mode, 1);
       }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // Mode 5 writes no mode word, so the text is only ": " and setMode reads back false.
         P<AmplifierParams>(e).setMode = true;
         P<AmplifierParams>(e).mode = 5;
       },
       ": ", nullptr, [](ProtocolEvent* e) { EXPECT_FALSE(P<AmplifierParams>(e).setMode); }},
      // Amplifier, patch-clamp editions
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // Edition 0 writes C-slow/leak, the holding value as Vh, and mode 3 as WholeCell.
         ProgramKind_StimBase = 0;
         auto& p = P<AmplifierParams>(e);
         p.cSlow = p.cSlowLeak = p.setHolding = p.setMode = true;
         p.holding = -0.06;
         p.mode = 3;
       },
       ": C-slow/leak, Vh= -60.000mV, WholeCell", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<AmplifierParams>(e);
         EXPECT_TRUE(p.cSlow && p.cSlowLeak && p.setHolding && p.setMode);
         EXPECT_EQ(p.mode, 3);
       }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // Edition 1 with 4 probes writes probe index 2 as Position-3.
         ProgramKind_StimBase = 1;
         Settings_Setup.Probes = 4;
         P<AmplifierParams>(e).probeSelect = 2;
         P<AmplifierParams>(e).probeIndex = 2;
       },
       ": Position-3", nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<AmplifierParams>(e).probeIndex, 2); }},
      {Amplifier_EventKind,
       [](ProtocolEvent* e) {
         // With a single probe, Probe-1 is written but not read back, so the read-back text is ":
         // " and probeSelect stays 0.
         ProgramKind_StimBase = 0;
         Settings_Setup.Probes = 1;
         P<AmplifierParams>(e).probeSelect = 1;
       },
       ": Probe-1", ": ", [](ProtocolEvent* e) { EXPECT_EQ(P<AmplifierParams>(e).probeSelect, 0); }},
  };
  // Each row is written from a fresh event and then read from the expected text, not the produced
  // one, so a writing fault and a reading fault show up separately.
  for (const Row& row : rows) {
    // The make functions of earlier rows change edition, dual-channel and probe settings.
    // Resetting here keeps each row independent of the order of the table.
    Environment();
    ProtocolEvent* e = AddEvent(Protocol_ProtBase, row.kind);
    if (row.make) row.make(e);
    // Tags every failure in the row with the kind name and the expected text.
    SCOPED_TRACE(std::string(e->kindName) + row.text);
    EXPECT_EQ(ParamText(e), row.text);
    ProtocolEvent* back = Read(row.kind, row.text);
    // Fields are checked before rendering because rendering can zero tiny potentials, as in the
    // I-init row.
    if (row.check) row.check(back);
    EXPECT_EQ(ParamText(back), row.readBack ? row.readBack : row.text);
  }
  // No row may leave a notebook message; a parse problem would show up here.
  EXPECT_EQ(Notebook(), std::vector<std::string>{});
}

// Rendering a file-form text writes the rounded value back into the event, but only for
// potentials.
TEST_F(ProtKindTextTest, RenderingSetsTinyPotentialsToZero) {
  ProtocolEvent* dac = AddEvent(Protocol_ProtBase, SetDAC_EventKind);
  P<SetDacParams>(dac).operand = 0.00004;
  // Called only for its side effect on the operand; the text is discarded.
  ParamText(dac);
  EXPECT_EQ(double(P<SetDacParams>(dac).operand), 0.0);
  ProtocolEvent* ampl = AddEvent(Protocol_ProtBase, Amplifier_EventKind);
  auto& p = P<AmplifierParams>(ampl);
  p.setHolding = true;
  p.holding = 0.00005;
  p.mode = 2;
  // In mode 2 the holding value is a potential, so 5e-5 V renders as 0.0000V and is stored as 0.
  EXPECT_EQ(ParamText(ampl), ": E-init=  0.0000V");
  EXPECT_EQ(double(p.holding), 0.0);
  p.holding = 0.00005;
  p.mode = 1;  // a current keeps its value
  ParamText(ampl);
  EXPECT_EQ(double(p.holding), 0.00005);
}

// The list form, the second argument false, names user entries and values by their names from the
// setup. It also drops some items that the file form keeps. TearDown restores both names.
TEST_F(ProtKindTextTest, ListForms) {
  Assign_Strings(Settings_Setup.UserParam[0].Name, "Temp A");
  Assign_Strings(Settings_Setup.ValueName[1], "Count");
  ProtocolEvent* value = AddEvent(Protocol_ProtBase, Value_EventKind);
  auto& v = P<ValueParams>(value);
  v.target = 0;
  v.operation = 17;
  v.operandIndex = 1;
  // Target 0 takes the first user name. operandIndex 1 takes ValueName[1].
  EXPECT_EQ(ParamText(value, false), ": Temp A =  Count");
  v.operation = 27;
  Assign_Strings(v.operandText, "x+1");
  EXPECT_EQ(ParamText(value, false), ": Temp A = x+1");

  ProtocolEvent* sw = AddEvent(Protocol_ProtBase, Switch_EventKind);
  P<SwitchParams>(sw).window = 2;
  // The switch list form has no colon. The head is cut at 6 plus the kind name length.
  EXPECT_EQ(ParamText(sw, false), " to Oscilloscope");

  ProtocolEvent* osci = AddEvent(Protocol_ProtBase, SetOsci_EventKind);
  // A default SetOsci event writes only ": " in the list form, while the file form writes
  // Tr(N)=1111.
  EXPECT_EQ(ParamText(osci, false), ": ");
  ProtocolEvent* analysis = AddEvent(Protocol_ProtBase, Analysis_EventKind);
  EXPECT_EQ(ParamText(analysis, false), ": Keep");

  ProtocolEvent* write = AddEvent(Protocol_ProtBase, WriteValue_EventKind);
  P<WriteValueParams>(write).toNotebook = false;
  // LF is written only in the file form, as the next line shows.
  EXPECT_EQ(ParamText(write, false), ": Text, NoNote, \"\", \"\"");
  EXPECT_EQ(ParamText(write, true), ": Text, NoNote, LF, \"\", \"\"");

  ProtocolEvent* dac = AddEvent(Protocol_ProtBase, SetDAC_EventKind);
  P<SetDacParams>(dac).operation = 25;
  Assign_Strings(P<SetDacParams>(dac).operandText, "2*t");
  // The list form writes the equation without the "equation:" word and without quotes.
  EXPECT_EQ(ParamText(dac, false), ": DA-0 = 2*t");
}

// Lines read into fields, as the editor never writes them.
TEST_F(ProtKindTextTest, LinesReadIntoFields) {
  // Keywords are read regardless of case. USER-10 gives target 9.
  ProtocolEvent* e = Read(Value_EventKind, ": USER-10 = 1");
  EXPECT_EQ(P<ValueParams>(e).target, 9);
  EXPECT_EQ(P<ValueParams>(e).operand, 1.0);
  // The rows above write at most Value-32. Value-33 is rejected and the operand is left at 0.
  e = Read(Value_EventKind, ": VALUE-33 = 5");  // nothing more is read
  EXPECT_EQ(P<ValueParams>(e).target, 0);
  EXPECT_EQ(P<ValueParams>(e).operand, 0.0);
  // MOD against a Value item is not accepted. Operation 6, which the table writes as keep, stays,
  // and the copy part after it is not read.
  e = Read(Value_EventKind, ": Value-3 MOD Value-2, copy to \"x\"");
  EXPECT_EQ(P<ValueParams>(e).operation, 6);
  EXPECT_EQ(P<ValueParams>(e).copyMode, 0);
  // Analysis items are written 1-based, so Analysis-0 is rejected and operation 6 stays.
  e = Read(Value_EventKind, ": Value-3 = Analysis-0");
  EXPECT_EQ(P<ValueParams>(e).operation, 6);
  e = Read(Value_EventKind, ": Value-3 copy to \"A\"");  // keep without its word
  EXPECT_EQ(P<ValueParams>(e).operation, 6);
  EXPECT_EQ(P<ValueParams>(e).copyMode, 1);
  e = Read(Value_EventKind, ": Value-3 = 2.0, copy \"A\"");  // "to" missing
  EXPECT_EQ(P<ValueParams>(e).copyMode, 0);
  // "formula:" is accepted alongside "equation:" and gives operation 27.
  e = Read(Value_EventKind, ": Value-1 = formula: \"a\"");
  EXPECT_EQ(P<ValueParams>(e).operation, 27);

  // After ToBoth the word Alert is not read as a flag. It becomes the prefix text even without
  // quotes.
  e = Read(WriteValue_EventKind, ": ToBoth, Alert, \"p\"");
  auto& w = P<WriteValueParams>(e);
  EXPECT_TRUE(w.toBatch && w.toNotebook);
  EXPECT_FALSE(w.toAlert);
  EXPECT_STREQ(w.prefix, "Alert");
  // ToBatch turns batch output on and notebook output off.
  e = Read(WriteValue_EventKind, ": ToBatch, \"p\", \"i\"");
  EXPECT_TRUE(P<WriteValueParams>(e).toBatch);
  EXPECT_FALSE(P<WriteValueParams>(e).toNotebook);

  // A trailing comma after the last flag is accepted.
  e = Read(SetOsci_EventKind, ": WipeOsci, ");
  EXPECT_TRUE(P<SetOsciParams>(e).wipeOsci);
  EXPECT_FALSE(P<SetOsciParams>(e).wipeAnalysis);
  e = Read(SetOsci_EventKind, ": Tr(Y)=x");  // no set: all traces, not applied
  EXPECT_EQ(P<SetOsciParams>(e).traceSet[1], -1);
  EXPECT_FALSE(P<SetOsciParams>(e).setTraces);

  // TRUE is accepted as the store word and gives store 1.
  e = Read(File_EventKind, ": TRUE");
  EXPECT_EQ(P<FileParams>(e).store, 1);

  // With the default pool predicate, Assigned and an empty name give mode 0 and Off gives 4.
  e = Read(Analysis_EventKind, ": Assigned");
  EXPECT_EQ(P<AnalysisParams>(e).methodMode, 0);
  e = Read(Analysis_EventKind, ": Off");
  EXPECT_EQ(P<AnalysisParams>(e).methodMode, 4);
  e = Read(Analysis_EventKind, ": \"\"");
  EXPECT_EQ(P<AnalysisParams>(e).methodMode, 0);
  // With AssignedPools installed, Off reads as 5 and Assigned as 4. Mode 4 then writes back as
  // Assigned instead of Off.
  UseAssignedPool_ProtBase = AssignedPools;
  e = Read(Analysis_EventKind, ": Off");
  EXPECT_EQ(P<AnalysisParams>(e).methodMode, 5);
  e = Read(Analysis_EventKind, ": Assigned");
  EXPECT_EQ(P<AnalysisParams>(e).methodMode, 4);
  EXPECT_EQ(ParamText(e), ": Assigned, Graph(N)=0000000000000000,0000000000000000");

  // Index 37 is not accepted, and nothing after it is read: 2:4 leaves index 1 unset.
  e = Read(DigFilter_EventKind, ": 1:5,37:3,2:4");
  EXPECT_TRUE(P<DigFilterParams>(e).filterGiven[0]);
  EXPECT_FALSE(P<DigFilterParams>(e).filterGiven[1]);
  // B4 sets index 35 and is the only entry kept. B5 and the lowercase b1 leave no entry, so only
  // B4 is written back.
  e = Read(DigFilter_EventKind, ": B4:1,B5:2,b1:3");
  EXPECT_TRUE(P<DigFilterParams>(e).filterGiven[35]);
  EXPECT_EQ(ParamText(e), ": B4: 1.0000");

  e = Read(TraceBuffer_EventKind, ": Trace-2 add Buffer-3");  // "to" missing
  EXPECT_EQ(P<TraceBufferParams>(e).bufferOperation, 1);
  EXPECT_EQ(P<TraceBufferParams>(e).targetBuffer, 0);
  // Trace-40 and Buffer-9 are rejected and leave 0, but the scale item after them is still read.
  // Without (B), scaleBuffer stays false.
  e = Read(TraceBuffer_EventKind, ": Trace-40 add to Buffer-9, scale= 3");
  EXPECT_EQ(P<TraceBufferParams>(e).sourceTrace, 0);
  EXPECT_EQ(P<TraceBufferParams>(e).targetBuffer, 0);
  EXPECT_EQ(double(P<TraceBufferParams>(e).scaleFactor), 3.0);
  EXPECT_FALSE(P<TraceBufferParams>(e).scaleBuffer);

  // An unknown window name leaves window 0. Window names are matched regardless of case, so
  // NOTEBOOK gives 21.
  e = Read(Switch_EventKind, ": \"no such window\"");
  EXPECT_EQ(P<SwitchParams>(e).window, 0);
  e = Read(Switch_EventKind, ": \"NOTEBOOK\"");
  EXPECT_EQ(P<SwitchParams>(e).window, 21);

  // One SetDAC line with the operation, operand and channel it should leave.
  struct Dac {
    const char* text;
    SetDacOperation operation;
    double operand;
    uint8_t channel;
  };
  // MULTIPLY is not taken for MUL, and out-of-range items leave operation 4 with no operand. INC
  // 1m shows engineering prefixes: 1m is read as 0.001 on channel 7.
  const Dac dacs[] = {{": DA-2 MULTIPLY 3", 4, 0.0, 2},  {": DA-2 MUL 3", 2, 3.0, 2},
                      {": DA-1 = VALUE-33", 4, 0.0, 1},  {": DA-1 = ANALYSIS-0", 4, 0.0, 1},
                      {": DA-0 MOD VALUE-3", 4, 0.0, 0}, {": DA-0 KEEP", 4, 0.0, 0},
                      {": DA-0 DEC 2", 4, 2.0, 0},       {": DA-7 INC 1m", 1, 0.001, 7},
                      {": DA-0 MOD \"x\"", 4, 0.0, 0},   {": DA-0 = ONLINE-3", 20, 0.0, 0}};
  for (const Dac& d : dacs) {
    e = Read(SetDAC_EventKind, d.text);
    EXPECT_EQ(P<SetDacParams>(e).operation, d.operation) << d.text;
    EXPECT_DOUBLE_EQ(double(P<SetDacParams>(e).operand), d.operand) << d.text;
    EXPECT_EQ(P<SetDacParams>(e).dacChannel, d.channel) << d.text;
  }
  // Scaled is read after a numeric operand.
  e = Read(SetDAC_EventKind, ": DA-0 = 1.0, scaled");
  EXPECT_TRUE(P<SetDacParams>(e).scaled);

  // DIG and LOW are read regardless of case.
  e = Read(SetOneDig_EventKind, ": DIG-5 LOW");
  EXPECT_EQ(P<DigitalParams>(e).digLine, 5);
  EXPECT_FALSE(P<DigitalParams>(e).high);
  // Digits are read highest bit first, so 101 gives 5.
  e = Read(SetAllDig_EventKind, ": 101");
  EXPECT_EQ(P<DigitalParams>(e).digPattern, 5);
  // Forty ones give 0xFFFF: the pattern never exceeds 16 bits.
  e = Read(SetAllDig_EventKind, ": " + std::string(40, '1'));
  EXPECT_EQ(P<DigitalParams>(e).digPattern, 0xFFFF);
  // Reading stops at the first non-digit, so 11x gives 3.
  e = Read(SetAllDig_EventKind, ": 11x");
  EXPECT_EQ(P<DigitalParams>(e).digPattern, 3);

  // SetOCP is read, but OCP after it is not taken as a mode. The written order is OCP first.
  e = Read(Amplifier_EventKind, ": SetOCP, OCP");
  EXPECT_TRUE(P<AmplifierParams>(e).setOCP);
  EXPECT_FALSE(P<AmplifierParams>(e).setMode);
  e = Read(Amplifier_EventKind, ": RING, Galvanostatic");  // no second channel
  EXPECT_EQ(P<AmplifierParams>(e).amplSelect, 0);
  EXPECT_EQ(P<AmplifierParams>(e).mode, 3);
  // With a second channel, DISK selects amplifier 1 with index 0, and the following AutoRange is
  // still read.
  State_StimBase.DualChannelAmplifier = true;
  e = Read(Amplifier_EventKind, ": DISK, AutoRange");
  EXPECT_EQ(P<AmplifierParams>(e).amplSelect, 1);
  EXPECT_EQ(P<AmplifierParams>(e).amplIndex, 0);
  EXPECT_TRUE(P<AmplifierParams>(e).autoRange);
  e = Read(Amplifier_EventKind, ": AutoFilter=Off");
  EXPECT_EQ(P<AmplifierParams>(e).autoFilter, 2);
  // An unreadable E-init value leaves setHolding off.
  e = Read(Amplifier_EventKind, ": E-init= x, AutoRange");
  EXPECT_FALSE(P<AmplifierParams>(e).setHolding);
  // A line of the patch-clamp edition read here sets nothing.
  e = Read(Amplifier_EventKind, ": C-slow/leak, Vh= -60.000mV, WholeCell");
  EXPECT_FALSE(P<AmplifierParams>(e).cSlow || P<AmplifierParams>(e).setHolding || P<AmplifierParams>(e).setMode);
  // Edition 0 with two boards, four probes and amplifier 0 active is the setup in which the next
  // line's Ampl-2 and probe items are judged.
  ProgramKind_StimBase = 0;
  Settings_Setup.ActiveAmpl = 0;
  Settings_Setup.Probes = 4;
  Settings_Setup.AmplBoards = 2;
  // In this edition, C-fast sets the autoRange field and C-CLAMP gives mode 0. Ih= 1n is read as a
  // holding current.
  e = Read(Amplifier_EventKind, ": Ampl-2, C-fast, Ih= 1n, C-CLAMP, PROBE-5");
  auto& a = P<AmplifierParams>(e);
  EXPECT_EQ(a.amplSelect, 1);
  EXPECT_EQ(a.amplIndex, 1);
  EXPECT_TRUE(a.autoRange && a.setHolding && a.setMode);
  EXPECT_EQ(a.mode, 0);
  EXPECT_EQ(a.probeSelect, 0);  // probe 5 of 4
  // Written back, the rejected probe is missing and Ih carries its unit.
  EXPECT_EQ(ParamText(e), ": Ampl-2, C-fast, Ih=  1.0000nA, C-Clamp");
  e = Read(Amplifier_EventKind, ": Ampl=9, V-CLAMP");  // unknown word ends the items
  EXPECT_FALSE(P<AmplifierParams>(e).setMode);

  // A quoted label without "selected" reads back unselected.
  e = Read(SweepLabel_EventKind, ": \"x\"");
  EXPECT_FALSE(P<SweepLabelParams>(e).selected);
  ProtocolEvent* mark = nullptr;
  int16_t level = 0;
  // A line headed SweepMark is read as a SweepLabel event.
  ASSERT_TRUE(Parse("SweepMark  (0s): selected \"m\"", mark, level));
  EXPECT_EQ(mark->kind, SweepLabel_EventKind);
  EXPECT_STREQ(P<SweepLabelParams>(mark).label, "m");
  EXPECT_EQ(Notebook(), std::vector<std::string>{});
}

// Item references and macro texts of older files name windows in full.
TEST_F(ProtKindTextTest, OlderFilesRewriteItemNames) {
  // Parse with true reads lines without the time head and rewrites window names in macro texts and
  // item references into short IDs.
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  ASSERT_TRUE(Parse("Command: \"Control 3 Osci\"", e, level, 2, true));
  EXPECT_STREQ(P<CommandParams>(e).commandText, "N 3 @");
  ASSERT_TRUE(Parse("Value: Value-1 = \"Amplifier\xC2\xB5 x\", copy to \"replay 1\"", e, level, 2, true));
  EXPECT_STREQ(P<ValueParams>(e).operandText, "Eu x");
  EXPECT_STREQ(P<ValueParams>(e).copyItem, "R 1");
  // Serial texts are left as they are, even when they hold a window name.
  ASSERT_TRUE(Parse("Serial: \"Control\"", e, level, 2, true));  // not a macro text
  EXPECT_STREQ(P<SerialEventParams>(e).serialText, "Control");
  // With false, a line with the current head keeps the command text unchanged.
  ASSERT_TRUE(Parse("Command  (0s): \"Control\"", e, level, 2, false));
  EXPECT_STREQ(P<CommandParams>(e).commandText, "Control");

  // ReplaceNameByID_MacrosTools rewrites in place in the caller's buffer. A name following "; "
  // here stays as it is.
  char text[16] = "; Osci";
  ReplaceNameByID_MacrosTools(text, false);
  EXPECT_STREQ(text, "; Osci");
  char ohm[16] = "M\xCE\xA9 Protocol";
  ReplaceNameByID_MacrosTools(ohm, false);
  EXPECT_STREQ(ohm, "MOhm B");
}

// Texts that are not closed or too long are reported and the line still
// gives an event; keywords without values, values out of range, items out
// of order and tabs for blanks leave fields as they were.
TEST_F(ProtKindTextTest, BadLinesStillGiveEvents) {
  // An unclosed quote leaves the text empty and posts one notebook message.
  ProtocolEvent* e = Read(Command_EventKind, ": \"unclosed");
  EXPECT_STREQ(P<CommandParams>(e).commandText, "");
  // Notebook returns the messages posted since the previous call, so the next check sees only the
  // Launch message.
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->Command\", line[2]:  missing end quotes."});
  // A 90-character application is too long. Both strings stay empty, because the document after it
  // is not read either.
  e = Read(Launch_EventKind, ": \"" + std::string(90, 'a') + "\", \"doc\"");
  EXPECT_STREQ(P<LaunchParams>(e).application, "");
  EXPECT_STREQ(P<LaunchParams>(e).document, "");
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->Launch\", line[2]:  string too long."});
  // Tabs in place of blanks leave the operand unread at 0.
  e = Read(Value_EventKind, ":\tUser-1\t=\t5");
  EXPECT_EQ(P<ValueParams>(e).operand, 0.0);
  e = Read(LockIn_EventKind, ": WriteON, CM-range= 1");  // out of order
  EXPECT_FALSE(P<LockInEventParams>(e).setCmRange);
  EXPECT_EQ(P<LockInEventParams>(e).writeMode, 1);
  // Store after NewGroup is not read as a flag. It becomes the group label, and store stays 0.
  e = Read(File_EventKind, ": NewGroup, Store");
  EXPECT_EQ(P<FileParams>(e).store, 0);
  EXPECT_STREQ(P<FileParams>(e).groupLabel, "Store");
  // Collects whatever messages the lines above left, without checking them.
  Notebook();
}

// Every cut-off piece of every form, and random bytes behind each kind's
// head, parse without a crash and render again.
// A flag byte of a protocol file may hold any value; every one but 0 is
// on, and none is read as a bool (under the sanitizers a 7 would stop it).
TEST_F(ProtKindTextTest, FlagBytesOtherThanOneReadAsOn) {
  // The line is read with low first, so the later "high" text can come only from the raw byte
  // written next.
  ProtocolEvent* e = Read(SetOneDig_EventKind, ": Dig-3 low");
  ASSERT_NE(e, nullptr);
  const uint8_t seven = 7;
  // memcpy stores the byte without reading it as a bool, so the rendering alone meets the value 7.
  std::memcpy(&P<DigitalParams>(e).high, &seven, 1);
  EXPECT_EQ(ParamText(e), ": Dig-3 high");
  // Close is already on. The byte 7 must still render as Close, just as a 1 does.
  ProtocolEvent* file = Read(File_EventKind, ": Store, Close");
  ASSERT_NE(file, nullptr);
  std::memcpy(&P<FileParams>(file).close, &seven, 1);
  EXPECT_EQ(ParamText(file), ": Store, Close");
}

TEST_F(ProtKindTextTest, ArbitraryParameterTextsNeverCrash) {
  // Valid parameter texts taken from the rows, one per form. Cut-off prefixes of these make up
  // half of the rounds.
  const char* texts[] = {
      ": User-10 MUL -250.00m, copy to \"Cop\"", ": Value-1 = Input, title=\"Rate\", copy to UNDEFINED",
      ": Batch, Alert, NoNote, Audit, LF, \"&1 Val:\", \"E.Gain\"", ": 3: 1.0000k,B2: 0.0000",
      ": Wipe, Timer, SeriesON, SweepsOFF, ZeroON, LeakNoSub, LeakON, InfoOFF, Tr(Y)=0101",
      ": Store, Close, NewGroup, \"Cell 1\" ", ": \"IV\", Wipe-2, Graph(Y)=0000000000000011,1000000000000000",
      ": SBuffer-2 deaccumulate from Buffer-4, scale(B)= 2.0000,-500.00m, Replace-5, Osci, Analysis",
      ": Replay Next Sweep, Marked", ": \"f\", \"1_2\", full, overwrite", ": DA-1 =  Icell, scaled",
      ": DA-0 = equation: \"sin(t)\"", ": Dig-3 high", ": CM-range= 40.000p, WriteOFF",
      ": Tune, Ampl-2, Potentiostatic, E-init= -100.00mV, AutoRange, AutoFilter=On",
      ": ForAll, C-fast, C-slow/leak, Vh= -60.000mV, WholeCell, Position-3"};
  // The kind is drawn separately from the text, so most texts are read under a kind they were not
  // written for.
  const EventKind kinds[] = {Value_EventKind,    WriteValue_EventKind, DigFilter_EventKind, SetOsci_EventKind,
                             File_EventKind,     Analysis_EventKind,   TraceBuffer_EventKind,
                             Replay_EventKind,   Export_EventKind,     SetDAC_EventKind,    Command_EventKind,
                             Serial_EventKind,   SweepLabel_EventKind, Switch_EventKind,    Launch_EventKind,
                             SetOneDig_EventKind, SetAllDig_EventKind, LockIn_EventKind,    Amplifier_EventKind};
  // A fixed seed gives the same 4000 rounds on every run, so a failure can be repeated.
  std::srand(72);
  for (int round = 0; round < 4000; ++round) {
    // Cycles through four editions, zero to two probes and a second channel every fifth round.
    // This lets the amplifier texts meet every setup.
    ProgramKind_StimBase = ProgramKind(round % 4);
    Settings_Setup.Probes = int16_t(round % 3);
    State_StimBase.DualChannelAmplifier = round % 5 == 0;
    std::string params;
    if (round % 2 == 0) {
      std::string t = texts[round % std::size(texts)];
      // The prefix length runs from 0 to the full text, so the empty text and the complete text
      // both occur.
      params = t.substr(0, size_t(std::rand()) % (t.size() + 1));
    } else {
      int n = std::rand() % 220;
      // Up to 219 bytes from 1 to 255; a zero byte is never produced.
      for (int i = 0; i < n; ++i) params.push_back(char(1 + std::rand() % 255));
    }
    const EventKind kind = kinds[std::rand() % std::size(kinds)];
    ProtocolEvent* e = Read(kind, params);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kind);
    char out[256];
    // Each event must render in both forms, however its fields were left by the parse.
    for (bool fileForm : {true, false}) EXPECT_TRUE(DecodeEvent_ProtDecode(e, 1, 0, out, fileForm));
    // Every 100 rounds the protocol tree is emptied, so the added events do not pile up over the
    // run.
    if (round % 100 == 0) {
      while (Entries_Tree(Protocol_ProtBase) > 0) {
        void* r = Get_Tree(Protocol_ProtBase, 1);
        Delete_Tree(ProtocolTree_ProtBase, r);
      }
    }
  }
  // Drains the messages that the bad texts posted; they are not checked.
  Notebook();
}

}  // namespace
