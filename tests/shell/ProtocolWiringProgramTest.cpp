// Protocol events of the whole program (`make run`'s configuration,
// headless) reach the parts above the protocol runner: an Amplifier event's
// E-init sets the potentiostat's holding, which the cell's current and the
// next stored series show; Value events and their equations read the
// amplifier parameters; after a cyclic voltammetry they read its analysis
// results, and so does batch control's "GetParameters Online-n" (before any
// result there is none to read, and nothing breaks); a Switch event brings
// the Calculator forward. Every event kind, its parameters at their limits
// and past them, runs without a crash or a run that cannot be stopped.
// Each start runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/tanq/TanqSim.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "records/StatoTypes.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "tracewin/Calculator.h"
#include "tracewin/FileDialog.h"

namespace {

// Path of the data file made by "New...", saved by Start's third step and opened again after Run
// when HasStoredFile is set.
std::string datPath;

std::string Num(double x) {
  char t[40];
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}
// Takes the first line that begins with the name and a space, and reads the number after them. For
// example, "max 0.0012" gives 0.0012 for "max". When no line matches it gives NAN, so the isfinite
// checks catch a missing note.
double Result(const std::vector<std::string>& seen, const std::string& name) {
  for (const std::string& l : seen)
    if (l.rfind(name + " ", 0) == 0) return std::atof(l.c_str() + name.size() + 1);
  return NAN;
}
// Puts every noted line into one text for SCOPED_TRACE, so a failed expectation shows all that the
// child noted.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// While the file dialog shows, item 2 is clicked on every 50th idle call (idleCalls 1, 51, 101…).
// The step gives up after 20000 calls, so a dialog that stays open cannot stall the script. Once
// the dialog is gone the step is done at once.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// A line of the protocol file: the kind's name in its column, no delay.
std::string Row(const std::string& kind, const std::string& params, double delay = 0.0) {
  // The kind is padded to 33 columns and the delay is written as "(%6.3fs)", so a delay of 0 gives
  // "( 0.000s)". This is the layout of the literal REPEAT rows below: "REPEAT" plus 27 spaces,
  // then "( 0.000s)".
  std::string line = kind;
  line.resize(33, ' ');
  char d[32];
  std::snprintf(d, sizeof d, "(%6.3fs)", delay);
  return line + d + params + "\n";
}
// Writes the event in the protocol file's text form. The buffer is kept one byte short of its
// size, so the text always ends inside it.
std::string Line(ProtocolEvent& e) {
  char line[512] = "";
  DecodeEvent_ProtASCII(&e, 1, 0, StrOut(line, sizeof line - 1), true);
  return std::string(line) + "\n";
}
// A Value event: target (0..9 User-1.., 11.. Value-1..), its operation and
// operand.
std::string Value(uint8_t target, uint8_t operation, uint8_t index, double operand = 0.0, const char* text = "") {
  // Zero-initialised, so every field not set below is 0 in the written row.
  ProtocolEvent e{};
  e.kind = Value_EventKind;
  std::strcpy(e.kindName, "Value");
  ValueParams& p = Params_ProtBase<ValueParams>(&e);
  p.target = target;
  p.operation = ValueOperation(operation);
  p.operandIndex = index;
  p.operand = operand;
  Assign_Strings(p.operandText, StrIn::C(text));
  return Line(e);
}
// The Value-1, Value-2 and Value-3 targets, which the tests read back as Settings_Setup.Value[0],
// [1] and [2].
constexpr uint8_t kValue1 = 11, kValue2 = 12, kValue3 = 13;

// The protocol the user chose is started and has ended (the fake clock
// going on meanwhile).
int32_t startedAt = 0;
Step Execute(const std::string& name) {
  return [name] {
    // Marks when the menu choice was made; Ended, Answer and the bad-row runner measure their
    // waits in idle calls from this mark.
    startedAt = idleCalls;
    return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
  };
}
bool Ended() {
  // Each poll moves the fake clock on by 5 ms. A protocol waiting on time goes on only because of
  // this.
  AdvanceFakeClock(0.005);
  // At 400000 polls (2000 s of fake clock) the step gives up and notes "no end". The missing
  // expected lines then fail the test instead of the script waiting forever.
  if (idleCalls - startedAt > 400000) {
    Note("no end");
    return true;
  }
  // More than 20 passes must go by as well, so a protocol that has not yet set ProtocolRunning is
  // not taken to have ended.
  return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls - startedAt > 20;
}

// Events count from 1: in "Hold", event 2 is the Amplifier row between the two "IV" series. The
// result is null when the protocol is not found or n is past its last entry.
ProtocolEvent* EventOf(const char* protocol, int32_t n) {
  ProtocolRecord* p = nullptr;
  if (!FindProtocolByName_ProtProcs(StrIn::C(protocol), p, 0) || p == nullptr || n > Entries_Tree(p)) return nullptr;
  return static_cast<ProtocolEvent*>(Get_Tree(p, n));
}

class ProtocolWiringProgramTest : public ProgramRunFixture {
 protected:
  // The program with the protocols of text and cell on the Tanq-B, a new
  // data file with storing on, then steps; batch control on when asked.
  std::vector<std::string> Start(const TanqSimCell& cell, const std::string& text, std::vector<Step> steps,
                                 bool batch = false) {
    const std::string pro = tmp + "Wiring.pro";
    // The lambda runs in the child process named in the overview. What it sets (simulator,
    // settings, globals) is set there, and Start returns the lines noted there.
    return RunInChild([&] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      // The named Tanq-B configuration is used with only its cell replaced by the test's cell.
      TanqSimConfig c = FromName_TanqSim("tanq-b");
      c.cell = cell;
      Configure_TanqSim(c);
      WriteConfiguration();
      // The protocol file is the "PROTOCOL-FILE 9" header, a blank line, then the test's
      // protocols.
      temp_folder::Put(pro, "PROTOCOL-FILE 9\n\n" + text);
      ProgramSettings& s = Settings_Setup;
      Assign_Strings(s.ProtocolFile, StrIn::C(pro.c_str()));
      // Batch control polls files in the test's folder. Out starts empty and In holds a block with
      // signature 0 and "Started". The cyclic voltammetry test's first step waits for the
      // "+00000000" answer to that block.
      if (batch) {
        s.BatchCommKind = 1;
        s.BatchCommPolling = true;
        s.BatchCommAddresses = 0;
        s.BatchCommTarget = 1;
        Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
        temp_folder::Put(tmp + "VxNBatch.Out", "");
        temp_folder::Put(tmp + "VxNBatch.In", "+00000000\nStarted\n");
      }
      // The edits above are stored after WriteConfiguration has written the run configuration, and
      // before Run starts the program.
      StoreConfiguration();
      // Every script opens with the same three steps: leave the file window, make a new data file,
      // then note its path and turn storing on. The test's steps follow, and a closing step notes
      // any alert texts and quits.
      script = {LeaveTheFileWindow, [] { return Choose(FileMenu_ModMenus, "New..."); },
                [] {
                  datPath = CurrTree_TreeTools.FilePath;
                  // Clicked only while storing is off, so each recorded series ends up in the data
                  // file.
                  if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
                  return true;
                }};
      for (Step& step : steps) script.push_back(step);
      script.push_back([] {
        for (const std::string& t : AlertTexts()) Note("alert " + t);
        Quit();
        return true;
      });
      Run();
      // Runs after the program has shut down, still in the child, so what CheckFile notes joins
      // the returned lines.
      if (HasStoredFile) CheckFile(StoredFile(datPath));
    });
  }
  // Set by a test before Start. By default no stored file is opened and nothing is checked.
  bool HasStoredFile = false;
  std::function<void(const StoredFile&)> CheckFile = [](const StoredFile&) {};
};

// "IV" recorded before and after the event: the potentiostat holds the
// cell at the new E-init and the second series stores it.
TEST_F(ProtocolWiringProgramTest, AnAmplifierEventSetsTheHoldingAtTheHeadAndInTheStoredSeries) {
  const std::string iv = Row("Series", ": \"IV\",\"\",\"\"");
  // Series "IV", then the Amplifier event setting E-init to 123 mV, then "IV" again. The first
  // series is recorded before the holding changes and the second after.
  const std::string text = "PROTOCOL  \"Hold\"\n" + iv + Row("Amplifier", ": E-init= 123.00mV") + iv;
  HasStoredFile = true;
  CheckFile = [](const StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()));
    // A missing series leaves every "stored"/"holding" note out, so those expectations fail
    // instead of the child crashing.
    SeriesRecord* series = f.Series(0, 2);
    if (series == nullptr) return;
    const AmplStateRecord* state = GetState_AmplTree(series->AmplStateSeries, 1);
    if (state != nullptr) Note("stored E-init " + Num(state->State.EInitial));
    // Holdings are in volts: the first series expects 0 and the second 0.123, matching the 123 mV
    // row.
    TraceRecord* before = f.TraceOfKind(0, 1, 1, IMonBit_Pulsed);
    TraceRecord* after = f.TraceOfKind(0, 2, 1, IMonBit_Pulsed);
    if (before != nullptr) Note("first holding " + Num(before->Holding));
    if (after != nullptr) Note("trace holding " + Num(after->Holding));
  };
  const std::vector<std::string> seen = Start(TanqSimCell{}, text,
                                              {[] {
                                                 // Reads the Amplifier event back as the protocol
                                                 // file loaded it, before it runs: "123.00mV" should
                                                 // become holding 0.123 with setHolding 1.
                                                 ProtocolEvent* e = EventOf("Hold", 2);
                                                 if (e != nullptr) {
                                                   const AmplifierParams& p = Params_ProtBase<AmplifierParams>(e);
                                                   Note("event holding " + Num(p.holding) + " set " +
                                                        std::to_string(p.setHolding));
                                                 }
                                                 return true;
                                               },
                                               Execute("Hold"), Ended, [] {
                                                 // After the run the potentiostat's E-init itself
                                                 // must be 0.123, not just the event's parameter.
                                                 Note("E-init " + Num(State_StatoTypes.EInitial));
                                                 return true;
                                               }});
  SCOPED_TRACE(Joined(seen));
  EXPECT_TRUE(HasLine(seen, "event holding 0.123 set 1"));
  EXPECT_TRUE(HasLine(seen, "E-init 0.123"));
  EXPECT_TRUE(HasLine(seen, "series 2"));
  EXPECT_TRUE(HasLine(seen, "stored E-init 0.123"));
  EXPECT_TRUE(HasLine(seen, "first holding 0"));
  EXPECT_TRUE(HasLine(seen, "trace holding 0.123"));
}

TEST_F(ProtocolWiringProgramTest, ValueEventsAndTheirEquationsReadTheAmplifierParameters) {
  // Value-1 is first set to -7 and then to User_1, so "value 1 5" shows the later operation
  // replaced the earlier one. Value-2 is 5 × 2 = 10. Value-3 is the temperature plus 5, which is
  // why the note subtracts the temperature.
  const std::string text = "PROTOCOL  \"Params\"\n" + Value(0, 0, 0, 5.0) + Value(kValue1, 0, 0, -7.0) +
                           Value(kValue1, 12, 8) +                      // Value-1 = User_1
                           Value(kValue2, 27, 0, 0.0, "p[9]*2") +       // P[9] is User_1
                           Value(kValue3, 27, 0, 0.0, "p[6]+v[1]");     // the temperature and Value-1
  const std::vector<std::string> seen = Start(TanqSimCell{}, text,
                                              {Execute("Params"), Ended, [] {
                                                 const ProgramSettings& s = Settings_Setup;
                                                 Note("value 1 " + Num(s.Value[0]));
                                                 Note("value 2 " + Num(s.Value[1]));
                                                 // The temperature is subtracted so the expectation
                                                 // does not depend on the simulated cell's
                                                 // temperature.
                                                 Note("value 3 less temperature " +
                                                      Num(s.Value[2] - s.Temperature.Value));
                                                 return true;
                                               }});
  SCOPED_TRACE(Joined(seen));
  EXPECT_TRUE(HasLine(seen, "value 1 5"));
  EXPECT_TRUE(HasLine(seen, "value 2 10"));
  EXPECT_TRUE(HasLine(seen, "value 3 less temperature 5"));
}

// The couple of a cyclic voltammetry: Q = 1 uC, E0 = 0, across Cm = 1 uF
// behind Rs = 100 ohm, Rm = 1 Gohm.
TanqSimCell Couple() {
  // A redox couple on the simulated cell, so the voltammetry below has peaks for the analysis to
  // find.
  TanqSimCell c;
  c.rs = 100.0;
  c.rm = 1.0e9;
  c.cm = 1.0e-6;
  c.couple = true;
  c.e0 = 0.0;
  c.charge = 1.0e-6;
  c.electrons = 1;
  c.temperature = 298.15;
  return c;
}

// A command block to batch control, and the line of its answer.
int32_t signature = 0;
// The batch files' folder, set by the test before Start so the steps running in the child see it.
std::string folder;
std::string P_(const std::string& name) { return folder + name; }
Step Ask(const std::string& command) {
  return [command] {
    // Moved on by 2 before each block, so the blocks carry 2, 4, 6… and never repeat the 0 of the
    // "Started" block. An answer to an earlier block cannot be taken for this one.
    signature += 2;
    char head[16];
    // "+%08d\n" of 2 is "+00000002\n", ten characters. Answer strips the same ten characters.
    std::snprintf(head, sizeof head, "+%08d\n", int(signature));
    temp_folder::Put(P_("VxNBatch.In"), head + command + "\n");
    startedAt = idleCalls;
    return true;
  };
}
Step Answer(const std::string& label) {
  return [label] {
    AdvanceFakeClock(0.005);
    const std::string out = temp_folder::Slurp(P_("VxNBatch.Out"));
    char head[16];
    std::snprintf(head, sizeof head, "+%08d\n", int(signature));
    // Polls until Out begins with this block's signature. After 20000 idle calls it notes "no
    // answer" and lets the script go on.
    if (out.rfind(head, 0) != 0) {
      if (idleCalls - startedAt < 20000) return false;
      Note(label + " no answer");
      return true;
    }
    // Skips the ten-character signature line. For "+00000002\nReply_GetParameters error_nil\n" the
    // note is "<label> Reply_GetParameters error_nil".
    const std::string rest = out.substr(10);
    Note(label + " " + rest.substr(0, rest.find('\n')));
    return true;
  };
}

TEST_F(ProtocolWiringProgramTest, AfterACyclicVoltammetryEventsEquationsAndBatchReadItsResults) {
  // Reset in the parent before Start, so the signatures in the child start again from 0.
  folder = tmp;
  signature = 0;
  // "Early" sets Value-3 to -7 and then to f[8] before any voltammetry has run. "Voltammetry" runs
  // one CV cycle between -400 and 400 mV inside a repeat, then sets Value-1 from result 8 and
  // Value-2 from f[9].
  const std::string text =
      "PROTOCOL  \"Early\"\n" + Value(kValue3, 0, 0, -7.0) + Value(kValue3, 27, 0, 0.0, "f[8]") +
      "\nPROTOCOL  \"Voltammetry\"\n"
      "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
      "   CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, Rev2= 400.0mV, "
      "Rate= 100.0mV, Cycles=1, RevInc1= 0.000V, RevInc2= 0.000V, RateInc= 0.000V, Amin=-200.0mV, "
      "Amax= 200.0mV, Cmin= 200.0mV, Cmax=-200.0mV, BCursors\n"
      "END_REPEAT                       ( 0.000s)\n" +
      Value(kValue1, 22, 7) +                      // Value-1 = Analysis-8 (CV-max)
      Value(kValue2, 27, 0, 0.0, "f[9]*1000");     // CV-min in milliamperes
  const std::vector<std::string> seen = Start(
      Couple(), text,
      {[] {
         // The program answers the controller's start.
         AdvanceFakeClock(0.005);
         // Waits for the program's answer to the "Started" block Start wrote, or gives up after
         // 20000 idle calls.
         return temp_folder::Slurp(P_("VxNBatch.Out")).rfind("+00000000", 0) == 0 || idleCalls > 20000;
       },
       Ask("GetParameters Online-7"), Answer("early online"), Execute("Early"), Ended,
       [] {
         const double v = Settings_Setup.Value[2];
         // Either outcome passes: the equation gave no number (nan), or Value-3 kept the -7 set
         // just before.
         Note(std::string("early equation ") + (std::isnan(v) ? "nan" : v == -7.0 ? "kept" : Num(v)));
         return true;
       },
       Execute("Voltammetry"), Ended,
       [] {
         // Results 8 and 9 are the ones Value-1 and the f[9] equation read, so the values can be
         // compared with them directly.
         Note("max " + Num(GetLastResult_OnlineRun(8)));
         Note("min " + Num(GetLastResult_OnlineRun(9)));
         Note("value 1 " + Num(Settings_Setup.Value[0]));
         Note("value 2 " + Num(Settings_Setup.Value[1]));
         return true;
       },
       Ask("GetParameters Online-7"), Answer("online 7"), Ask("GetParameters Online-0"), Answer("online 0"),
       [] {
         const double f1 = GetLastResult_OnlineRun(1);
         // Notes only whether function 1 has a number, because the run may or may not produce one.
         Note(std::string("function 1 ") + (std::isfinite(f1) ? "number" : "none"));
         return true;
       }},
      true);
  SCOPED_TRACE(Joined(seen));
  EXPECT_TRUE(HasLine(seen, "early online Reply_GetParameters error_nil"));
  // Before any result an equation naming one gives no number.
  EXPECT_TRUE(HasLine(seen, "early equation nan") || HasLine(seen, "early equation kept"));
  const double max = Result(seen, "max"), min = Result(seen, "min");
  ASSERT_TRUE(std::isfinite(max) && std::isfinite(min));
  // Value-1 is copied from result 8, so it must match exactly. Value-2 went through "*1000" and
  // gets a relative margin of 1e-9.
  EXPECT_DOUBLE_EQ(Result(seen, "value 1"), max);
  EXPECT_NEAR(Result(seen, "value 2"), min * 1000.0, 1e-9 * std::fabs(min * 1000.0));
  const std::string answer = "online 7 Reply_GetParameters ";
  double asked = NAN;
  // Takes the last matching answer line. The reply was read back as text by atof, so it is
  // compared with a looser relative margin of 1e-5.
  for (const std::string& l : seen)
    if (l.rfind(answer, 0) == 0) asked = std::atof(l.c_str() + answer.size());
  EXPECT_NEAR(asked, max, 1e-5 * std::fabs(max));
  // Function 1 answers as it stands: its number, or that there is none.
  EXPECT_EQ(HasLine(seen, "function 1 none"), HasLine(seen, "online 0 Reply_GetParameters error_nil"));
}

TEST_F(ProtocolWiringProgramTest, ASwitchEventBringsTheCalculatorForward) {
  // A protocol with one Switch event naming the Calculator window.
  const std::string text = "PROTOCOL  \"Calc\"\n" + Row("Switch", ": \"Calculator\"");
  const std::vector<std::string> seen = Start(TanqSimCell{}, text,
                                              {[] {
                                                 // Noted before the run: the Calculator must not
                                                 // already be in front, or "after 1" would prove
                                                 // nothing.
                                                 Note("calculator before " + std::to_string(InFront(Dialog_Calculator)));
                                                 return true;
                                               },
                                               Execute("Calc"), Ended, [] {
                                                 Note("calculator after " + std::to_string(InFront(Dialog_Calculator)));
                                                 return true;
                                               }});
  SCOPED_TRACE(Joined(seen));
  EXPECT_TRUE(HasLine(seen, "calculator before 0"));
  EXPECT_TRUE(HasLine(seen, "calculator after 1"));
}

// ---- bad input ------------------------------------------------------------------------------

// One event of protocol "Bad", its parameters filled by the row.
struct BadRow {
  // A raw kind byte, so kinds with no event type can be tried too.
  uint8_t kind;
  // Writes the row's parameters into the event after its parameter bytes have been zeroed.
  std::function<void(ProtocolEvent*)> fill;
  // Named in the "hang" note when this row's run does not stop.
  std::string label;
};

template <typename P>
BadRow Field(uint8_t kind, const std::string& label, std::function<void(P&)> set) {
  // Lets a row set named fields by viewing the event's parameter bytes as P.
  return {kind, [set](ProtocolEvent* e) { set(Params_ProtBase<P>(e)); }, label};
}

std::vector<BadRow> BadRows() {
  std::vector<BadRow> rows;
  // Every kind (and kinds past the last) with its parameter bytes all 0 and
  // all 0xFF (bytes past every limit, negative words, NaN, texts without an
  // end).
  std::vector<uint8_t> kinds;
  // Kinds 0 to 49, plus 50, 99 and 255: 53 kinds, each with all-0 and all-0xFF parameter bytes,
  // for 106 rows.
  for (int k = 0; k <= 49; ++k) kinds.push_back(uint8_t(k));
  for (uint8_t k : {uint8_t(50), uint8_t(99), uint8_t(255)}) kinds.push_back(k);
  for (uint8_t k : kinds)
    for (uint8_t b : {uint8_t(0x00), uint8_t(0xFF)})
      rows.push_back({k, [b](ProtocolEvent* e) { std::memset(e->params, b, sizeof e->params); },
                      "kind " + std::to_string(k) + " bytes " + std::to_string(b)});
  // The fields this program's events hand on, at their limits and past them.
  for (uint8_t mode : {uint8_t(3), uint8_t(4), uint8_t(255)})
    rows.push_back(Field<AmplifierParams>(Amplifier_EventKind, "mode " + std::to_string(mode),
                                          [mode](AmplifierParams& p) {
                                            p.setMode = true;
                                            p.mode = mode;
                                          }));
  for (uint8_t index : {uint8_t(1), uint8_t(2), uint8_t(255)})
    rows.push_back(Field<AmplifierParams>(Amplifier_EventKind, "ampl " + std::to_string(index),
                                          [index](AmplifierParams& p) {
                                            p.amplSelect = 1;
                                            p.amplIndex = index;
                                            p.autoFilter = index;
                                          }));
  for (double holding : {1.0e9, -1.0e9, double(NAN), double(INFINITY)})
    rows.push_back(Field<AmplifierParams>(Amplifier_EventKind, "holding " + Num(holding),
                                          [holding](AmplifierParams& p) {
                                            p.setHolding = true;
                                            p.holding = holding;
                                            p.setOCP = p.autoRange = true;
                                          }));
  for (uint8_t target : {uint8_t(10), uint8_t(42), uint8_t(43)})
    for (uint8_t op : {uint8_t(12), uint8_t(17), uint8_t(22), uint8_t(27), uint8_t(30)})
      for (uint8_t index : {uint8_t(23), uint8_t(32), uint8_t(255)})
        rows.push_back(Field<ValueParams>(Value_EventKind,
                                          "value " + std::to_string(target) + " " + std::to_string(op) + " " +
                                              std::to_string(index),
                                          [target, op, index](ValueParams& p) {
                                            p.target = target;
                                            p.operation = ValueOperation(op);
                                            p.operandIndex = index;
                                            // The same equation text for every row, naming p[24],
                                            // f[255] and an icon.
                                            Assign_Strings(p.operandText, "p[24]+f[255]+icon[Nowhere X]");
                                          }));
  for (uint8_t channel : {uint8_t(7), uint8_t(8), uint8_t(255)})
    for (uint8_t op : {uint8_t(10), uint8_t(20), uint8_t(25), uint8_t(27), uint8_t(28), uint8_t(255)})
      rows.push_back(Field<SetDacParams>(SetDAC_EventKind,
                                         "dac " + std::to_string(channel) + " " + std::to_string(op),
                                         [channel, op](SetDacParams& p) {
                                           p.dacChannel = channel;
                                           p.operation = SetDacOperation(op);
                                           // Operand index 255 together with an equation that
                                           // divides by zero.
                                           p.operandIndex = 255;
                                           Assign_Strings(p.operandText, "p[0]/0");
                                         }));
  for (uint8_t window : {uint8_t(31), uint8_t(32), uint8_t(255)})
    rows.push_back(Field<SwitchParams>(Switch_EventKind, "switch " + std::to_string(window),
                                       [window](SwitchParams& p) { p.window = window; }));
  // 182 rows in all: 106 raw, 3 mode, 3 ampl, 4 holding, 45 value (3 × 5 × 3), 18 dac (3 × 6) and
  // 3 switch.
  return rows;
}

// Shared by the steps of the last test: the first step fills badRows and resets badRow.
inline size_t badRow = 0;
inline std::vector<BadRow> badRows;

// Runs the rows one by one; a run still going after a while is stopped
// from the Control window, as the user stops it; one that does not stop
// then is a hang.
bool NextBadRow() {
  // 0 means the next row is loaded and started; 1 means its run is being watched. It goes back to
  // 0 after each row.
  static int32_t phase = 0;
  // Once every row has run, the step is done and the script moves on.
  if (badRow >= badRows.size()) return true;
  // 10 ms of fake clock per pass, so timed events move forward while a row runs.
  AdvanceFakeClock(0.01);
  const bool running = State_StimBase.ProtocolRunning || State_StimBase.Acquiring;
  if (phase == 0) {
    ProtocolEvent* e = EventOf("Bad", 1);
    if (e == nullptr) {
      Note("no event");
      return true;
    }
    // The one event of "Bad" (its Beep row) is overwritten in place. Zeroing first means each row
    // sees only its own fields.
    std::memset(e->params, 0, sizeof e->params);
    e->kind = EventKind(badRows[badRow].kind);
    badRows[badRow].fill(e);
    startedAt = idleCalls;
    phase = 1;
    Choose(Bar_MainMenus.ProtocolMenu, "Execute Bad");
    return false;
  }
  // Idle passes since this row's run was started.
  const int32_t passes = idleCalls - startedAt;
  // At exactly 300 passes, a run still going is stopped from the Control window, as a user would
  // stop it.
  if (running && passes == 300) Toggle(Dialog_ControlDialog, Stop_ControlDialog);
  // Still running after 1500 passes counts as a hang. It is stopped directly so that later rows
  // still run.
  if (running && passes > 1500) {
    Note("hang " + badRows[badRow].label);
    StopProtocol_ProtRun();
  }
  // Waits at least 10 passes even when nothing is running, so a run that has not started yet is
  // not skipped. A hang row moves on in the same pass as its note.
  if ((running && passes <= 1500) || passes < 10) return false;
  ++badRow;
  phase = 0;
  return false;
}

TEST_F(ProtocolWiringProgramTest, EveryEventKindAtAndPastItsLimitsEndsWithoutACrash) {
  // A single Beep row gives "Bad" the event that each bad row overwrites.
  const std::string text = "PROTOCOL  \"Bad\"\n" + Row("Beep", "");
  const std::vector<std::string> seen = Start(TanqSimCell{}, text,
                                              {[] {
                                                 badRows = BadRows();
                                                 badRow = 0;
                                                 return true;
                                               },
                                               NextBadRow, [] {
                                                 Note("rows " + std::to_string(badRow) + " of " +
                                                      std::to_string(badRows.size()));
                                                 return true;
                                               }});
  SCOPED_TRACE(Joined(seen));
  // Fails on any line that begins with "hang ".
  for (const std::string& l : seen) EXPECT_NE(0u, l.rfind("hang ", 0)) << l;
  // Every row must have run: "rows 182 of 182".
  EXPECT_TRUE(HasLine(seen, "rows " + std::to_string(BadRows().size()) + " of " + std::to_string(BadRows().size())));
  // Seven steps: Start's three, the test's three and the closing quit step.
  EXPECT_TRUE(HasLine(seen, "ended 1 steps 7/7"));
}

}  // namespace
