// What the voltammogram of "Analysis Window 1" shows, in the whole program
// as `make run` starts it (headless, the simulated Stato P1 on the Tanq-B
// with the redox cell of GALVORA_CELL=couple): the user makes a protocol
// with NEW in the Protocol Editor, inserts "Cyclic Voltammetry" after its
// first event, types the reversal potentials -0.4 and 0.4 V and the scan
// rate, runs it from the Protocols menu, types a second scan rate and runs
// it again. The graph's ranges and pixels are read after each run. Each
// start runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "shell/MainMenus.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

// The Protocol Editor's items of the voltammetry pane and its event
// stepping.
constexpr int32_t kNew = 30, kHome = 451, kUp = 447, kScanRate = 381, kRev1 = 382, kRev2 = 383;
constexpr int16_t kCyclicVoltammetry = 50;  // the insert list's entry

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

bool ProtocolEnded() {
  AdvanceFakeClock(0.005);
  return (!State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50) || idleCalls > 400000;
}

std::vector<uint32_t> Picture(const DialogRecord& d) {
  PPort* port = GetWindowPort_PScreen(d.systemWindow);
  std::vector<uint32_t> px;
  ReadPixels_PDraw(port, GetPortBounds_PDraw(port), px);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

// The graph's drawn ranges, noted as "<what> X <min> <max> Y <min> <max>".
void NoteRanges(const std::string& what) {
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  char t[160];
  std::snprintf(t, sizeof t, "%s X %g %g Y %g %g", what.c_str(), d.XMin, d.XMax, d.YMin, d.YMax);
  Note(t);
}

// After the run: the ranges, and whether the window shows what a redraw
// of the graph's stored sweeps shows (no leftovers of the drawing that
// followed the sweep while it was recorded).
void NoteGraph(const std::string& what) {
  NoteRanges(what);
  const std::vector<uint32_t> shown = Picture(GraphDialog1_OnlineDialog);
  DrawLast_OnlineRun(1);
  const std::vector<uint32_t> redrawn = Picture(GraphDialog1_OnlineDialog);
  size_t differ = 0;
  for (size_t k = 0; k < shown.size() && k < redrawn.size(); ++k) differ += shown[k] != redrawn[k];
  Note(what + " pixels unlike the redraw " + std::to_string(differ));
}

class CVDisplayProgramTest : public ProgramRunFixture {
 protected:
  // The two runs at the rates first and second.
  std::vector<std::string> TwoRuns(double first, double second) {
    return RunInChild([&] {
      setenv("GALVORA_CELL", "couple", 1);
      Simulate("tanq-b");
      WriteConfiguration();
      script = {
          LeaveTheFileWindow,
          [] { return Choose(FileMenu_ModMenus, "New..."); },
          [] {
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return Choose(SwitchMenu_WindowSwitch, "Protocol Editor");
          },
          [first] {
            Press(Dialog_ProtDialog, kNew);
            PickEntry(Dialog_ProtDialog, InsertAfter_ProtFill, kCyclicVoltammetry);
            std::string kinds = "events";
            for (int32_t k = 1; k <= Entries_Tree(Protocol_ProtBase); ++k)
              kinds += " " + std::to_string(int(static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k))->kind));
            Note(kinds);
            TypeValue(Dialog_ProtDialog, kRev1, -0.4);
            TypeValue(Dialog_ProtDialog, kRev2, 0.4);
            TypeValue(Dialog_ProtDialog, kScanRate, first);
            return true;
          },
          [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + std::string(Protocol_ProtBase->name)); },
          ProtocolEnded,
          [second] {
            NoteGraph("first");
            // The voltammetry event made current again, its rate typed.
            BringToFront_ModDialog(&Dialog_ProtDialog);
            Press(Dialog_ProtDialog, kHome);
            Press(Dialog_ProtDialog, kUp);
            TypeValue(Dialog_ProtDialog, kScanRate, second);
            return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + std::string(Protocol_ProtBase->name));
          },
          ProtocolEnded,
          [] {
            NoteGraph("second");
            for (const std::string& l : NotebookLines()) Note("N " + l);
            Quit();
            return true;
          },
      };
      Run();
    });
  }
};

std::string All(const std::vector<std::string>& seen) {
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  return all;
}

std::vector<double> Numbers(const std::vector<std::string>& seen, const std::string& prefix) {
  std::vector<double> v;
  for (const std::string& l : seen) {
    if (l.rfind(prefix + " X ", 0) != 0) continue;
    double a, b, c, d;
    if (std::sscanf(l.c_str() + prefix.size(), " X %lf %lf Y %lf %lf", &a, &b, &c, &d) == 4) v = {a, b, c, d};
  }
  return v;
}

// The second run at five times the rate: the X axis spans the scanned
// potentials (-0.4 to 0.4 V and a margin), not the start range of the
// rebuilt analysis (0 to 1 V); the Y axis holds the larger peaks (5.4 uA);
// and the window shows what a redraw of the stored voltammogram shows, not
// the leftovers of the plot that followed the sweep while it was recorded
// (comb spikes along the return branch).
TEST_F(CVDisplayProgramTest, ASecondRunAtAnotherRateIsRangedFromItsDataAndDrawnClean) {
  const std::vector<std::string> seen = TwoRuns(0.1, 0.5);
  const std::string all = All(seen);
  for (const std::string run : {"first", "second"}) {
    const std::vector<double> r = Numbers(seen, run);
    ASSERT_EQ(r.size(), 4u) << all;
    EXPECT_LT(r[0], -0.4) << run << "\n" << all;
    EXPECT_GT(r[0], -0.5) << run << "\n" << all;
    EXPECT_GT(r[1], 0.4) << run << "\n" << all;
    EXPECT_LT(r[1], 0.5) << run << "\n" << all;
    EXPECT_TRUE(HasLine(seen, run + " pixels unlike the redraw 0")) << all;
  }
  // The insertion into the new protocol made the voltammetry's own loop
  // only: REPEAT, the event, END_REPEAT.
  EXPECT_TRUE(HasLine(seen, "events 23 45 36")) << all;
  // One Notebook line per analysed sweep: each run writes its heading and
  // the line of its one sweep.
  int32_t headings = 0, results = 0;
  for (const std::string& l : seen) {
    headings += l.rfind("N Sweep #", 0) == 0;
    results += l.rfind("N       1,", 0) == 0;
  }
  EXPECT_EQ(headings, 2) << all;
  EXPECT_EQ(results, 2) << all;
  const std::vector<double> second = Numbers(seen, "second");
  EXPECT_LT(second[2], -5.4e-6) << all;
  EXPECT_GT(second[3], 5.4e-6) << all;
}

}  // namespace
