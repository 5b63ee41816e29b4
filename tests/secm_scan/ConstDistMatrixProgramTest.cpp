// The constant-distance matrix scans as a user runs them on the simulated
// microscope over a tilted sample: the probe approaches the surface at
// every grid point, a protocol of the pool records there, and the scan's
// group keeps the matrix; over the motors from the Scan window or from a
// protocol's Tipmira event, and over the piezos.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm/scan/SECMFast_CD_Matrix.h"
#include "secm_scan/ScanProgramFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

using scan_program::Num;

namespace {

// Stores the dialog's lastValue into item i, then plays back a macro record carrying value as a
// long integer. The count thus passes through the dialog's own handling as if typed.
void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

ProtocolEvent* Add(ProtocolRecord* p, EventKind kind) {
  // The new event is created as a child of p in the protocol tree and filled with the defaults for
  // its kind. It is returned so the caller can set its params.
  auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, p));
  FillDefaultEvent_ProtProcs(e, kind, 0);
  return e;
}

// "Point" records the "IV" sequence once; "Raster" starts a
// constant-distance matrix scan (Tipmira scan kind 9), then beeps.
void MakeProtocols() {
  // The lines after each allocation name and fill Protocol_ProtBase. Each allocation is therefore
  // expected to make that the newly created protocol.
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Point");
  auto* series = Add(Protocol_ProtBase, Series_EventKind);
  // The series event's params are reached by casting to SeriesParams; only the sequence name is
  // set.
  Assign_Strings(reinterpret_cast<SeriesParams*>(series->params)->sequence, "IV");
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Raster");
  auto* scan = Add(Protocol_ProtBase, Tipmira_EventKind);
  reinterpret_cast<TipmiraParams*>(scan->params)->scanMode = 9;
  Add(Protocol_ProtBase, Beep_EventKind);
}

// The group label the scan should give: its kind and the
// constant-distance mode text.
void NoteLabel(const char* kind) {
  std::string label = kind;
  // The mode text is appended to the kind by operationText.
  ConstDist_SECMScan.operationText(label);
  // Cut to 31 characters to match GroupLabel, which NoteGroups reads with at most 32 bytes. The
  // quotes are kept so HasGroup can find the label inside a group line.
  Note("label \"" + label.substr(0, 31) + "\"");
}

bool Settled() {
  // Each call moves the fake clock 50 ms. The step is done once the scan, protocol, acquisition,
  // piezo relax and motors are all idle. Past 400000 idle calls it also returns true, so a stuck
  // run ends the step instead of hanging.
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring &&
          !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// A grid of nx x ny points over 20 x 20 µm at +10 µm/s, drawn back 1 µm,
// its protocol "Point".
void SetUpGrid(int32_t nx, int32_t ny) {
  TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
  TypeCount(Dialog_SECMScan, XSamples_SECMScan, nx);
  TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
  TypeCount(Dialog_SECMScan, YSamples_SECMScan, ny);
  TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
  TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
  // The protocol name is written straight into the controls, not typed into the dialog; snprintf
  // cuts it to the buffer.
  std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Point");
}

// Every group with its label, matrix and series (mode, indices, collision
// flag and the Z start less 1 µm against the plane under the point, in
// micrometres).
void NoteGroups(StoredFile& f) {
  // Groups and the series within them are numbered from 1.
  for (int32_t g = 1; g <= f.Groups(); ++g) {
    const GroupRecord* group = f.Group(g);
    Note("group " + std::to_string(g) + " \"" + std::string(group->GroupLabel, strnlen(group->GroupLabel, 32)) +
         "\" series " + std::to_string(f.SeriesIn(g)) + " matrix " + Num(group->MatrixWidth) + " " +
         Num(group->MatrixHeight));
    std::string modes = "modes", xs = "x", ys = "y", flags = "collision";
    // worst is the largest distance of any series' start from the plane. step is the piezo step of
    // the last series read, and is used as the tolerance.
    double worst = 0.0, step = 0.0;
    for (int32_t s = 1; s <= f.SeriesIn(g); ++s) {
      const SECMScanRecord& r = f.Series(g, s)->Scan;
      modes += " " + std::to_string(r.ScanMode);
      xs += " " + std::to_string(r.MatrixXIndex);
      ys += " " + std::to_string(r.MatrixYIndex);
      flags += " " + std::to_string(int(r.CollisionPrevention));
      // The plane lies in the stage's own frame, whose axes the motor
      // controller may count the other way.
      const double x = r.XStart * 1e6 * (r.ScanMode == 16 ? 1 : HW_SECMGlobal.AxisSign[0]);
      const double y = r.YStart * 1e6 * (r.ScanMode == 16 ? 1 : HW_SECMGlobal.AxisSign[1]);
      // The same plane as the fixture's sample: height -5, slopes 0.01 and -0.02. For example, at
      // x = 20 and y = 20 the plane lies at -5 + 0.2 - 0.4 = -5.2 µm.
      const double plane = -5.0 + 0.01 * x - 0.02 * y;
      // ZStart is in metres. The 1 µm subtracted is the draw-back typed as Distance in SetUpGrid.
      worst = std::max(worst, std::fabs(r.ZStart * 1e6 - 1.0 - plane));
      step = r.PiezoStepSize * 1e6;
    }
    Note(modes);
    Note(xs);
    Note(ys);
    Note(flags);
    Note("off the plane " + Num(worst) + " step " + Num(step));
    // Only groups with series get this line; an empty group would otherwise report "yes" from a
    // worst of 0.
    if (f.SeriesIn(g) > 0) Note(std::string("on the plane ") + (worst <= step ? "yes" : "no"));
  }
}

}  // namespace

// A group with the label the scan should give and the counts wanted.
bool HasGroup(const std::vector<std::string>& seen, const std::string& counts) {
  std::string label;
  // The last "label " note wins. Its text still carries the quotes added by NoteLabel.
  for (const std::string& l : seen)
    if (l.rfind("label ", 0) == 0) label = l.substr(6);
  for (const std::string& l : seen)
    if (!label.empty() && l.find(" " + label + " ") != std::string::npos && l.find(counts) != std::string::npos)
      return true;
  return false;
}

class ConstDistMatrixProgramTest : public ScanProgramFixture {
 protected:
  void SetUp() override {
    ScanProgramFixture::SetUp();
    // The same tilted plane that NoteGroups measures the stored Z starts against.
    sample.height = -5.0;
    sample.slopeX = 0.01;
    sample.slopeY = -0.02;
  }
};

TEST_F(ConstDistMatrixProgramTest, AThreeByThreeMatrixApproachesAndRecordsAtEveryPoint) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        Settings_Setup.WipeAtStart = true;
        Settings_Setup.WriteEvents = true;
        // Each step returns true once done; a step that returns false is called again.
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        // Picks the menu entry that stands for scan mode 8. Every stored series of this scan is
        // then expected to carry mode 8.
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(8)));
        return true;
      },
      [] {
        SetUpGrid(3, 3);
        NoteLabel("SF Matrix ");
        // The collision setting is expected to be on (1). The stored series are then expected to
        // carry collision flag 1 at every point.
        Note("collision " + std::to_string(Controls_SECMScan.collision));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        // Read straight after the start; the checks expect flag 2 while the scan runs.
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      Settled,
      [] {
        int32_t points = 0;
        for (const std::string& l : TakeNotebookLines())
          points += l.find("Execute protocol:   Point") != std::string::npos;
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " points " + std::to_string(points) + " wipe " +
             std::to_string(Settings_Setup.WipeAtStart));
        // The next series after the scan.
        Note("again " + std::to_string(ExecuteChain_ProtRun("Point", false, nullptr)));
        return true;
      },
      Settled,
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    NoteGroups(f);
    const int32_t last = f.Groups();
    Note("last group " + std::to_string(last) + " holds " + std::to_string(f.SeriesIn(last)));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "collision 1")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 2")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 points 9 wipe 1")) << all;
  EXPECT_TRUE(HasLine(seen, "modes 8 8 8 8 8 8 8 8 8")) << all;
  // Rows alternate direction: 0 1 2, then 2 1 0, then 0 1 2, while y steps 0, 1, 2 by rows of
  // three.
  EXPECT_TRUE(HasLine(seen, "x 0 1 2 2 1 0 0 1 2")) << all;
  EXPECT_TRUE(HasLine(seen, "y 0 0 0 1 1 1 2 2 2")) << all;
  EXPECT_TRUE(HasLine(seen, "collision 1 1 1 1 1 1 1 1 1")) << all;
  // Width and height are stored in metres, so 20 µm reads 2e-05.
  EXPECT_TRUE(HasGroup(seen, "series 9 matrix 2e-05 2e-05")) << all;
  EXPECT_TRUE(HasLine(seen, "on the plane yes")) << all;
  EXPECT_TRUE(HasLine(seen, "last group 2 holds 1") || HasLine(seen, "last group 3 holds 1")) << all;
}

TEST_F(ConstDistMatrixProgramTest, AProtocolsTipmiraEventWaitsForTheMatrixAndGoesOnOnce) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(8)));
        return true;
      },
      [] {
        SetUpGrid(3, 3);
        Settings_Setup.WriteEvents = true;
        // Starts the "Raster" protocol, whose Tipmira event starts the matrix scan.
        Note("started " + std::to_string(ExecuteChain_ProtRun("Raster", false, nullptr)));
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        // Waits for the protocol to be running first. Settled would otherwise succeed at once,
        // before anything has started.
        return State_StimBase.ProtocolRunning || idleCalls > 400000;
      },
      Settled,
      [] {
        int32_t scans = 0, beeps = 0, points = 0;
        for (const std::string& l : TakeNotebookLines()) {
          // Counts the event lines by their numbered text: one Tipmira, one Beep after the matrix,
          // and one chained "Point" per grid point.
          scans += l.find("1:  Tipmira") != std::string::npos;
          beeps += l.find("2:  Beep") != std::string::npos;
          points += l.find("Chain to protocol:  Point") != std::string::npos;
        }
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " waiting " +
             std::to_string(State_StimBase.SECMScanDone) + " scans " + std::to_string(scans) + " points " +
             std::to_string(points) + " beeps " + std::to_string(beeps));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) { NoteGroups(f); });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "started 1")) << all;
  // SECMScanDone back at 0 shows the wait for the matrix was released, and the Beep counted once
  // shows the protocol went on only once.
  EXPECT_TRUE(HasLine(seen, "ended flag 0 waiting 0 scans 1 points 9 beeps 1")) << all;
  EXPECT_TRUE(HasLine(seen, "x 0 1 2 2 1 0 0 1 2")) << all;
}

TEST_F(ConstDistMatrixProgramTest, AFastMatrixOverThePiezosEndsBackAtItsCorner) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        // Mode 16 runs the matrix over the piezos. NoteGroups leaves its positions unflipped by
        // AxisSign.
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(16)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 3);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 2);
        TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
        std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Point");
        NoteLabel("Fast CD Matrix ");
        // Piezo X and Y positions before the start, rounded; the end position is compared with
        // these.
        Note("corner " + Num(std::round(motor_get_piezopos_SECMGlobal(1))) + " " +
             Num(std::round(motor_get_piezopos_SECMGlobal(2))));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      Settled,
      [] {
        // The pull-up distance is turned from metres to µm so it can be compared with the probe
        // height.
        const double pullUp = ScanParam_SECMFast_CD_Matrix.approach.pullUpDistance * 1e6;
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " at " +
             Num(std::round(motor_get_piezopos_SECMGlobal(1))) + " " +
             Num(std::round(motor_get_piezopos_SECMGlobal(2))) + " height " +
             Num(std::round(ProbeHeight_SECMSim() * 100.0) / 100.0) + " pull-up " + Num(pullUp));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) { NoteGroups(f); });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 2")) << all;
  EXPECT_TRUE(HasLine(seen, "modes 16 16 16 16 16 16")) << all;
  // 3 x 2 grid: x runs 0 1 2 and then back 2 1 0 while y goes 0 0 0 and then 1 1 1.
  EXPECT_TRUE(HasLine(seen, "x 0 1 2 2 1 0")) << all;
  EXPECT_TRUE(HasLine(seen, "y 0 0 0 1 1 1")) << all;
  EXPECT_TRUE(HasGroup(seen, "series 6 matrix 2e-05 2e-05")) << all;
  EXPECT_TRUE(HasLine(seen, "on the plane yes")) << all;
  std::string corner;
  for (const std::string& l : seen)
    if (l.rfind("corner ", 0) == 0) corner = l.substr(7);
  bool back = false;
  // Approached there and pulled up: the pull-up distance above the surface.
  for (const std::string& l : seen) back |= l == "ended flag 0 at " + corner + " height 1 pull-up 1";
  EXPECT_TRUE(back) << all;
}

// Values no user should type, and a protocol that never ends: each start
// is refused with its alert, or the scan warns and goes on, or the Stop
// button ends it; nothing hangs.
TEST_F(ConstDistMatrixProgramTest, BadValuesAndAnEndlessProtocolNeverHang) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        AllocateProtocol_ProtProcs();
        Assign_Strings(Protocol_ProtBase->name, "Forever");
        auto* wait = Add(Protocol_ProtBase, Wait_EventKind);
        // Wait time 1e6 with waitMode 1 keeps this protocol running until it is stopped.
        reinterpret_cast<WaitParams*>(wait->params)->time = 1e6;
        reinterpret_cast<WaitParams*>(wait->params)->waitMode = 1;
        Settings_Setup.WriteEvents = true;
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(8)));
        return true;
      },
      [] {
        SetUpGrid(2, 2);
        // Set straight into the controls after SetUpGrid, bypassing the dialog. The start is
        // expected to be refused with the sample-count alert, leaving flag 0.
        Controls_SECMScan.xSamples = 1;
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("one column flag " + std::to_string(ScanFlag_SECMScan()));
        SetUpGrid(2, 2);
        // No rows: the start is expected to run no "Point" protocol. The notebook is emptied first
        // so only this start's lines are counted.
        Controls_SECMScan.ySamples = 0;
        TakeNotebookLines();
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        int32_t points = 0;
        for (const std::string& l : TakeNotebookLines()) points += l.find("Point") != std::string::npos;
        Note("no rows flag " + std::to_string(ScanFlag_SECMScan()) + " points " + std::to_string(points));
        SetUpGrid(2, 1);
        // A NaN distance does not stop the scan. Each of the 2 points records, and each logs the
        // warning that MoveZ gives for a target without a number.
        Controls_SECMScan.distance = std::nan("");
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      Settled,
      [] {
        int32_t points = 0, warnings = 0;
        for (const std::string& l : TakeNotebookLines()) {
          points += l.find("Execute protocol:   Point") != std::string::npos;
          warnings += l == "WARNING: desired position (\"distance\") exceeds piezo range !!";
        }
        Note("no distance points " + std::to_string(points) + " warnings " + std::to_string(warnings));
        SetUpGrid(2, 1);
        // "Forever" never ends, so the scan stays at its point until Stop.
        std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Forever");
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        // Polls until the scan flag reads 4, or the idle cap passes, before pressing Stop.
        if (ScanFlag_SECMScan() != 4 && idleCalls < 400000) return false;
        Toggle(Dialog_SECMScan, Stop_SECMScanItem);
        Note("stopped flag " + std::to_string(ScanFlag_SECMScan()) + " waiting " +
             std::to_string(State_StimBase.SECMScanDone));
        // Stop ends the scan, but the Forever protocol is ended separately. Settled can then see
        // no protocol running.
        StopProtocol_ProtRun();
        return true;
      },
      Settled,
      [] {
        // Checks that SECMScanDone stays 0 once the protocol has also ended.
        Note("after the protocol waiting " + std::to_string(State_StimBase.SECMScanDone));
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(16)));
        return true;
      },
      [] {
        // A grid that reaches the end of the X travel exactly is taken.
        SetUpGrid(2, 1);
        // The width reaches exactly from the current X to the piezo maximum. The scan is expected
        // to start (flag 2) and is stopped at once.
        Controls_SECMScan.xWidth = piezo_XY_get_max_SECMGlobal(1) - motor_xpos_SECMGlobal;
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("whole travel flag " + std::to_string(ScanFlag_SECMScan()));
        Toggle(Dialog_SECMScan, Stop_SECMScanItem);
        return true;
      },
      Settled,
      [] {
        SetUpGrid(2, 1);
        // 1e-9 beyond the maximum is expected to be refused with the piezo-out-of-range alert.
        Controls_SECMScan.xWidth = piezo_XY_get_max_SECMGlobal(1) - motor_xpos_SECMGlobal + 1e-9;
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      Settled,
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "alert A scan needs at least 2 samples per line and 2 lines.")) << all;
  EXPECT_TRUE(HasLine(seen, "one column flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "no rows flag 0 points 0")) << all;
  EXPECT_TRUE(HasLine(seen, "no distance points 2 warnings 2")) << all;
  EXPECT_TRUE(HasLine(seen, "stopped flag 0 waiting 0")) << all;
  EXPECT_TRUE(HasLine(seen, "after the protocol waiting 0")) << all;
  EXPECT_TRUE(HasLine(seen, "whole travel flag 2")) << all;
  EXPECT_TRUE(HasLine(seen, "alert Scan aborted! Piezo out of range!")) << all;
}

// A surface out of the piezo's reach: the first approach ends at the end of
// the range and stops the scan; the fast scan's return, whose own approach
// misses the surface as well, ends instead of starting over.
TEST_F(ConstDistMatrixProgramTest, ASurfaceOutOfReachStopsTheScanAndItsReturn) {
  // -80 µm is beyond the Z piezo's reach, so no approach finds the surface.
  sample.height = -80.0;
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        Settings_Setup.WriteEvents = true;
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(8)));
        return true;
      },
      [] {
        SetUpGrid(2, 1);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      Settled,
      [] {
        int32_t points = 0, aborted = 0;
        for (const std::string& l : TakeNotebookLines()) {
          points += l.find("Execute protocol:   Point") != std::string::npos;
          // Exact matches count the abort notes; the motor scan is expected to log one.
          aborted += l == "Scan aborted: Piezo out of range!";
        }
        Note("motors flag " + std::to_string(ScanFlag_SECMScan()) + " points " + std::to_string(points) +
             " aborted " + std::to_string(aborted));
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(16)));
        return true;
      },
      [] {
        SetUpGrid(2, 1);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      Settled,
      [] {
        int32_t points = 0, aborted = 0;
        for (const std::string& l : TakeNotebookLines()) {
          points += l.find("Execute protocol:   Point") != std::string::npos;
          // Two abort notes in piezo mode: the scan's own approach, and the approach of its
          // return.
          aborted += l == "Scan aborted: Piezo out of range!";
        }
        Note("piezos flag " + std::to_string(ScanFlag_SECMScan()) + " points " + std::to_string(points) +
             " aborted " + std::to_string(aborted));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "motors flag 0 points 0 aborted 1")) << all;
  // The scan's approach, then the return's.
  EXPECT_TRUE(HasLine(seen, "piezos flag 0 points 0 aborted 2")) << all;
}

// A negative speed runs the first row from the start towards -X; the
// stored column still counts from the grid's smallest X.
TEST_F(ConstDistMatrixProgramTest, ANegativeSpeedRunsTowardsMinusXAndCountsColumnsFromTheLeft) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(8)));
        return true;
      },
      [] {
        SetUpGrid(3, 2);
        // The speed is typed after SetUpGrid so it replaces the +10 µm/s.
        TypeValue(Dialog_SECMScan, Speed_SECMScan, -10.0);
        // The set X position before the start, rounded; it is expected to read 0.
        Note("start " + Num(std::round(xx_sollpos_SECMGlobal)));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      Settled,
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    NoteGroups(f);
    for (int32_t g = 1; g <= f.Groups(); ++g)
      for (int32_t s = 1; s <= f.SeriesIn(g); ++s)
        Note("xx " + Num(std::round(f.Series(g, s)->Scan.XStart * 1e6 * HW_SECMGlobal.AxisSign[0])));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "start 0")) << all;
  // 20 µm over 3 samples gives 10 µm spacing. Going -X from 0 visits 0, -10, -20, and -20 is the
  // smallest X and so column 0. The first row therefore counts 2 1 0.
  EXPECT_TRUE(HasLine(seen, "x 2 1 0 0 1 2")) << all;
  std::vector<std::string> xs;
  for (const std::string& l : seen)
    if (l.rfind("xx ", 0) == 0) xs.push_back(l.substr(3));
  EXPECT_EQ(xs, (std::vector<std::string>{"0", "-10", "-20", "-20", "-10", "0"})) << all;
}
