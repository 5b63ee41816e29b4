// Method events with bad input in the whole program as `make run` starts it
// (headless, the simulated Stato P1 on the Tanq-B): a first protocol records
// a short open-circuit potential into a new data file, then the protocol
// with the bad event is chosen from the Protocols menu. An event that runs
// on is stopped with the Control window's Stop button after a while, as a
// user stops it. Each must end with the message it owes or a clear
// correction, without a crash or a hang, and the file read back read-only
// still holds the first series whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "control/ControlDialog.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/tanq/TanqSim.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"
#include "records/MethodProcs.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "tracewin/FileDialog.h"

namespace {

std::string datPath;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

std::string Num(double x) {
  char t[40];
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}

// Runs until nothing is acquired and no protocol runs, the fake clock going
// on; gives up after limit passes.
bool Ended(int32_t& passes, int32_t limit) {
  AdvanceFakeClock(0.005);
  if (++passes > limit) return true;
  return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && passes > 50;
}

// The amplifier's current and stimulus ranging switches.
std::string Ranging(const char* when) {
  return std::string("ranging ") + when + " " + std::to_string(PotState_PotBase.AutoRange) + " " +
         std::to_string(Settings_Setup.Pot_StimRange);
}

struct BadCase {
  const char* name;
  std::string text;  // the protocol's events
  bool closeFile;    // the data file closed before the bad protocol
};

class MethodBadInputTest : public ProgramRunFixture {
 protected:
  // The first protocol "Good" into a new file, then "Bad"; stopped by the
  // Stop button when it still runs after 2000 passes (10 s on the fake
  // clock). check reads the file back.
  std::vector<std::string> Record(const BadCase& c, std::function<void(StoredFile&)> check) {
    const std::string pro = tmp + "Bad.pro";
    return RunInChild([&] {
      TanqSimConfig sim = FromName_TanqSim("tanq-b");
      sim.cell.rs = 5.0e4;
      sim.cell.rm = 5.0e4;
      sim.cell.cm = 0.0;
      Configure_TanqSim(sim);
      WriteConfiguration();
      temp_folder::Put(pro, "PROTOCOL-FILE 9\n\nPROTOCOL  \"Good\"\n"
                            "OCP                              ( 0.000s): Duration= 100.00ms\n\n"
                            "PROTOCOL  \"Bad\"\n" +
                                c.text);
      Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
      StoreConfiguration();
      static int32_t passes = 0;
      passes = 0;
      const bool closeFile = c.closeFile;
      script = {
          LeaveTheFileWindow,
          [] { return Choose(FileMenu_ModMenus, "New..."); },
          [] {
            datPath = CurrTree_TreeTools.FilePath;
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return true;
          },
          [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute Good"); },
          [] { return Ended(passes, 100000); },
          [closeFile] {
            passes = 0;
            return !closeFile || Choose(FileMenu_ModMenus, "Close");
          },
          [] {
            Note(Ranging("before"));
            return Choose(Bar_MainMenus.ProtocolMenu, "Execute Bad");
          },
          [] {
            AdvanceFakeClock(0.005);
            if (++passes < 2000) return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && passes > 50;
            Note("stopped");
            ClickItem(Dialog_ControlDialog, Stop_ControlDialog);
            passes = 0;
            return true;
          },
          [] {
            if (!Ended(passes, 100000)) return false;
            Note(std::string("ended ") + (State_StimBase.ProtocolRunning || State_StimBase.Acquiring ? "no" : "yes"));
            Note(Ranging("after"));
            return true;
          },
          [] {
            for (const std::string& t : AlertTexts()) Note("alert " + t);
            for (const std::string& t : NotebookLines()) Note("notebook " + t);
            Quit();
            return true;
          },
      };
      Run();
      StoredFile f(datPath);
      Note("opened " + std::to_string(f.opened()));
      if (!f.opened()) return;
      Note("series " + std::to_string(f.AllSeries()));
      SeriesRecord* s = f.Series(0, 1);
      if (s) Note("first " + std::string(s->SeriesLabel) + " sweeps " + std::to_string(f.SweepsIn(0, 1)));
      check(f);
    });
  }
};

// The event of series n read back from its method text.
bool EventOf(StoredFile& f, int32_t series, ProtocolEvent& event) {
  SeriesRecord* s = f.Series(0, series);
  return s && MethodeTagToEvent_MethodProcs(s, &event);
}

std::string All(const std::vector<std::string>& seen) {
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  return all;
}

// Every case ends with the ranging switches as they were, and the first
// series stays whole in the file.
void ExpectEndedAndKept(const std::vector<std::string>& seen) {
  std::string before, after;
  for (const std::string& l : seen) {
    if (l.rfind("ranging before ", 0) == 0) before = l.substr(15);
    if (l.rfind("ranging after ", 0) == 0) after = l.substr(14);
  }
  EXPECT_FALSE(before.empty()) << All(seen);
  EXPECT_EQ(before, after) << All(seen);
  EXPECT_TRUE(HasLine(seen, "ended yes")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "opened 1")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "first OCP sweeps 1")) << All(seen);
}

TEST_F(MethodBadInputTest, CyclesAboveTheLimit) {
  const std::vector<std::string> seen =
      Record({"cycles", "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
                        "   CV                               ( 0.000s): Start= 0.000V, Rev1=-100.0mV, Rev2= 100.0mV, "
                        "Rate= 1.000V, Cycles=32001, RevInc1= 0.000V, RevInc2= 0.000V, RateInc= 0.000V, "
                        "Amin=-50.0mV, Amax= 50.0mV, Cmin= 50.0mV, Cmax=-50.0mV\n"
                        "END_REPEAT                       ( 0.000s)\n",
              false},
             [](StoredFile& f) {
               ProtocolEvent e{};
               if (EventOf(f, 2, e) && e.kind == CV_EventKind)
                 Note("stored cycles " + std::to_string(Params_ProtBase<CVParams>(&e).cycles));
               Note("second sweeps " + std::to_string(f.SweepsIn(0, 2)));
             });
  ExpectEndedAndKept(seen);
  // The event keeps the editor's limit and runs until it is stopped.
  EXPECT_TRUE(HasLine(seen, "stopped")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "series 2")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "stored cycles 32000")) << All(seen);
}

TEST_F(MethodBadInputTest, SquareWavePeriodOfAnHour) {
  const std::vector<std::string> seen = Record(
      {"period",
       "SqrVoltamm                       ( 0.000s): Rate= 100.00mV/s, From= 0.000V, To= 300.00mV, Ampl= 20.000mV, "
       "Tau= 3600.0s, Left=80%, Right=100%, I-forw, I-rev, I-diff, E-mean, NoPeak\n",
       false},
      [](StoredFile& f) {
        ProtocolEvent e{};
        if (EventOf(f, 2, e) && e.kind == SqrVoltamm_EventKind)
          Note("stored tau " + Num(Params_ProtBase<SqrVoltammParams>(&e).tau) + " rate " +
               Num(Params_ProtBase<SqrVoltammParams>(&e).scanRate));
      });
  ExpectEndedAndKept(seen);
  // No whole period fits the scan: the scan rate becomes 1 V/s and the
  // period the span, 0.3 s.
  EXPECT_TRUE(HasLine(seen, "series 2")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "stored tau 0.3 rate 1")) << All(seen);
}

TEST_F(MethodBadInputTest, NoDataFile) {
  const std::vector<std::string> seen =
      Record({"nofile",
              "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
              "   CV                               ( 0.000s): Start= 0.000V, Rev1=-100.0mV, Rev2= 100.0mV, "
              "Rate= 1.000V, Amin=-50.0mV, Amax= 50.0mV, Cmin= 50.0mV, Cmax=-50.0mV\n"
              "END_REPEAT                       ( 0.000s)\n",
              true},
             [](StoredFile&) {});
  ExpectEndedAndKept(seen);
  // Storing asked for, the method opens a new data file for its series;
  // the closed file keeps its one series.
  bool opened = false;
  for (const std::string& l : seen)
    opened = opened || (l.rfind("notebook New file opened read-write:", 0) == 0 && l.find("_002.dat") != std::string::npos);
  EXPECT_TRUE(opened) << All(seen);
  EXPECT_TRUE(HasLine(seen, "series 1")) << All(seen);
}

TEST_F(MethodBadInputTest, CyclicVoltammetryInALoopOfAnotherOwner) {
  const std::vector<std::string> seen =
      Record({"owner",
              "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
              "   CV                               ( 0.000s): Start= 0.000V, Rev1=-100.0mV, Rev2= 100.0mV, "
              "Rate= 1.000V, Amin=-50.0mV, Amax= 50.0mV, Cmin= 50.0mV, Cmax=-50.0mV, Range\n"
              "END_REPEAT                       ( 0.000s)\n",
              false},
             [](StoredFile& f) { Note("second sweeps " + std::to_string(f.SweepsIn(0, 2))); });
  ExpectEndedAndKept(seen);
  // Not its own loop: one pass, no auto-ranging repetition.
  EXPECT_TRUE(HasLine(seen, "series 2")) << All(seen);
  EXPECT_TRUE(HasLine(seen, "second sweeps 1")) << All(seen);
}

TEST_F(MethodBadInputTest, OpenCircuitOfAMillionSeconds) {
  const std::vector<std::string> seen =
      Record({"ocp", "OCP                              ( 0.000s): Duration= 1.0000Ms\n", false},
             [](StoredFile& f) {
               ProtocolEvent e{};
               if (EventOf(f, 2, e) && e.kind == OCP_EventKind)
                 Note("stored duration " + Num(Params_ProtBase<OCPParams>(&e).duration));
               Note("second sweeps " + std::to_string(f.SweepsIn(0, 2)));
             });
  ExpectEndedAndKept(seen);
  // The sequence check refuses the recording; nothing is added.
  bool refused = false;
  for (const std::string& l : seen)
    refused = refused || (l.rfind("alert Error in sequence \"OCP\"", 0) == 0 && l.find("Too many sample points") != std::string::npos);
  EXPECT_TRUE(refused) << All(seen);
  EXPECT_TRUE(HasLine(seen, "series 1")) << All(seen);
}

}  // namespace
