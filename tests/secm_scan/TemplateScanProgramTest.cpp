// The template scan as a user runs it on the simulated microscope: an
// HP-GL file read through the Scan window's template button, then a
// protocol of the pool recorded at each of its points, from the Scan
// window or from a protocol's Tipmira event.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/control/SECMPosition.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm/scan/SECMTemplateScan.h"
#include "secm_scan/ScanProgramFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

using scan_program::Num;

namespace {

// Creates an event as a child of protocol p in the protocol tree and fills it with the defaults of
// the given kind; the caller then edits its params.
ProtocolEvent* Add(ProtocolRecord* p, EventKind kind) {
  auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, p));
  FillDefaultEvent_ProtProcs(e, kind, 0);
  return e;
}

// "Point" records the "IV" sequence once; "Visit" starts a template scan
// (Tipmira scan kind 7), then beeps.
void MakeProtocols() {
  AllocateProtocol_ProtProcs();
  // AllocateProtocol_ProtProcs makes the new protocol current in Protocol_ProtBase, so the name
  // and the events go to it.
  Assign_Strings(Protocol_ProtBase->name, "Point");
  auto* series = Add(Protocol_ProtBase, Series_EventKind);
  Assign_Strings(reinterpret_cast<SeriesParams*>(series->params)->sequence, "IV");
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Visit");
  auto* scan = Add(Protocol_ProtBase, Tipmira_EventKind);
  reinterpret_cast<TipmiraParams*>(scan->params)->scanMode = 7;
  Add(Protocol_ProtBase, Beep_EventKind);
}

// Used as a script step that is called repeatedly: each call advances the fake clock by 50 ms. It
// returns true once no scan flag, protocol, acquisition or motor move is active, or once idleCalls
// passes 400000, so a scan that never settles still lets the script go on to the checks that then
// fail.
bool Settled() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring &&
          !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// Namespace-scope variables, so that capture-free step lambdas can pass the origin from the
// loading step to NoteGroups.
inline double originX = 0.0, originY = 0.0;

}  // namespace

class TemplateScanProgramTest : public ScanProgramFixture {
 protected:
  // The template mode chosen and a three-point file read through the
  // template button; the origin noted.
  std::vector<Step> Prepared(bool makeProtocols = true) {
    const std::string file = tmp + "corner.plt";
    // The expectations below count 3 template points from this file.
    temp_folder::Put(file, "PD;PA0,0;PA600,0;");
    return {
        [makeProtocols] {
          // False lets a test that has already made the protocols avoid making a second pair with
          // the same names.
          if (makeProtocols) MakeProtocols();
          return Choose(SECMMenu_SECMProcs, "Scan");
        },
        [] {
          // The menu entry is found from scan mode 6, the mode whose window shows the template
          // button.
          PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(6)));
          return true;
        },
        [file] {
          // The answer is queued before the press so that the file chooser opened by the button
          // receives this path.
          AnswerChooser(file);
          Press(Dialog_SECMScan, TemplateLoadBtn_SECMScan);
          // Both counts are expected to be 3, so the window's sample count and the held positions
          // agree.
          Note("template " + std::to_string(Controls_SECMScan.totalSamples) + " shown " +
               std::to_string(TemplatePositionCount_SECMPosition));
          std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Point");
          // Taken after loading, the origin in µm is what NoteGroups adds to each template point
          // when it checks the series' starts.
          originX = xx_sollpos_SECMGlobal;
          originY = yy_sollpos_SECMGlobal;
          return true;
        },
    };
  }
  // The groups' texts, each series' mode, its start against origin plus
  // point, and the HP-GL values of its record.
  static void NoteGroups(StoredFile& f) {
    for (int32_t g = 1; g <= f.Groups(); ++g) {
      const GroupRecord* group = f.Group(g);
      // strnlen bounds the read at 80 characters, so a group text that fills its field without a
      // terminator is still copied safely.
      Note("group " + std::to_string(g) + " \"" + std::string(group->GroupText, strnlen(group->GroupText, 80)) +
           "\" series " + std::to_string(f.SeriesIn(g)));
      for (int32_t s = 1; s <= f.SeriesIn(g); ++s) {
        const SECMScanRecord& r = f.Series(g, s)->Scan;
        // Series are numbered from 1 and template points from 0, so series s belongs to point s -
        // 1.
        const HPGLPoint_SECMGlobal& p = HPGLPosition_SECMGlobal[s - 1];
        // The origin is converted from µm to metres before the point is added; 1e-8 m allows 10 nm
        // of rounding.
        const bool at = std::fabs(r.XStart - (1e-6 * originX + p.x)) < 1e-8 &&
                        std::fabs(r.YStart - (1e-6 * originY + p.y)) < 1e-8;
        // The record holds floats, so the settings are narrowed the same way, with MinIncrement
        // converted from µm to metres first, before being compared exactly.
        const bool hpgl = r.HPGLScaling == float(SECMSettings_SECMGlobal.HPGLScale) &&
                          r.MinIncrement == float(1e-6 * SECMSettings_SECMGlobal.MinIncrement);
        Note("series " + std::to_string(s) + " mode " + std::to_string(r.ScanMode) + " at point " +
             std::to_string(at) + " hpgl " + std::to_string(hpgl));
      }
    }
  }
};

TEST_F(TemplateScanProgramTest, EveryPointOfTheTemplateRecordsItsProtocol) {
  std::vector<Step> steps = Prepared();
  steps.push_back([] {
    // WriteEvents logs each executed protocol to the notebook, and taking the lines first leaves
    // only this scan's lines to count.
    Settings_Setup.WriteEvents = true;
    TakeNotebookLines();
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    Note("flag " + std::to_string(ScanFlag_SECMScan()));
    return true;
  });
  steps.push_back(Settled);
  steps.push_back([] {
    int32_t points = 0, lines = 0;
    for (const std::string& l : TakeNotebookLines()) {
      points += l.find("Execute protocol:   Point") != std::string::npos;
      // rfind at position 0 tests for a prefix: this counts notebook lines that begin with the
      // first point's position.
      lines += l.rfind("    1: XX, YY, ZZ: ", 0) == 0;
    }
    Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " points " + std::to_string(points) +
         " first line " + std::to_string(lines));
    return true;
  });
  // Record runs the steps and then hands the stored data file to NoteGroups.
  const std::vector<std::string> seen = Record(steps, NoteGroups);
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "template 3 shown 3")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 6")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 points 3 first line 1")) << all;
  // The template's series may be filed as group 1 or group 2; either is accepted as long as it
  // holds 3 series.
  EXPECT_TRUE(HasLine(seen, "group 2 \"corner.plt\" series 3") || HasLine(seen, "group 1 \"corner.plt\" series 3"))
      << all;
  for (int32_t s = 1; s <= 3; ++s)
    EXPECT_TRUE(HasLine(seen, "series " + std::to_string(s) + " mode 6 at point 1 hpgl 1")) << all;
}

TEST_F(TemplateScanProgramTest, AProtocolsTipmiraEventWaitsForTheTemplateAndGoesOnOnce) {
  std::vector<Step> steps = Prepared();
  steps.push_back([] {
    Settings_Setup.WriteEvents = true;
    TakeNotebookLines();
    // The chain is started by its name; the expected return value is 1.
    Note("started " + std::to_string(ExecuteChain_ProtRun("Visit", false, nullptr)));
    return true;
  });
  steps.push_back([] {
    // Waits until the protocol is running; otherwise Settled could return at once, before the
    // chain has started.
    AdvanceFakeClock(0.05);
    return State_StimBase.ProtocolRunning || idleCalls > 400000;
  });
  steps.push_back(Settled);
  steps.push_back([] {
    int32_t scans = 0, beeps = 0, points = 0;
    for (const std::string& l : TakeNotebookLines()) {
      scans += l.find("1:  Tipmira") != std::string::npos;
      beeps += l.find("2:  Beep") != std::string::npos;
      // The expected count of 3 shows the Tipmira event chaining to Point once per template point,
      // and the single beep shows that the protocol went on only once.
      points += l.find("Chain to protocol:  Point") != std::string::npos;
    }
    Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " waiting " +
         std::to_string(State_StimBase.SECMScanDone) + " scans " + std::to_string(scans) + " points " +
         std::to_string(points) + " beeps " + std::to_string(beeps));
    return true;
  });
  const std::vector<std::string> seen = Record(steps, NoteGroups);
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "started 1")) << all;
  // SECMScanDone at 0 means no protocol is still waiting for the scan.
  EXPECT_TRUE(HasLine(seen, "ended flag 0 waiting 0 scans 1 points 3 beeps 1")) << all;
}

// Without a template the scan finds no point and ends at once; a count
// typed beyond the template's points visits only those.
TEST_F(TemplateScanProgramTest, ATemplateOfNoPointsEndsAtOnceAndACountBeyondItIsClipped) {
  // The first three steps start a scan before any template is loaded.
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        Settings_Setup.WriteEvents = true;
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(6)));
        return true;
      },
      [] {
        std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Point");
        TakeNotebookLines();
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        bool stopped = false;
        // The line must match exactly, trailing space included.
        for (const std::string& l : TakeNotebookLines()) stopped |= l == "Template scan stopped ... ";
        Note("empty flag " + std::to_string(ScanFlag_SECMScan()) + " stopped " + std::to_string(stopped));
        return true;
      },
  };
  // The protocols already exist from the first step, so Prepared does not make them again.
  for (Step& s : Prepared(false)) steps.push_back(std::move(s));
  steps.push_back([] {
    // 10001 is far beyond the 3 points the file holds; the scan is expected to visit only those 3.
    Controls_SECMScan.totalSamples = 10001;
    TakeNotebookLines();
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    return true;
  });
  steps.push_back(Settled);
  steps.push_back([] {
    int32_t points = 0;
    for (const std::string& l : TakeNotebookLines()) points += l.find("Execute protocol:   Point") != std::string::npos;
    Note("clipped points " + std::to_string(points) + " flag " + std::to_string(ScanFlag_SECMScan()));
    return true;
  });
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "empty flag 0 stopped 1")) << all;
  EXPECT_TRUE(HasLine(seen, "clipped points 3 flag 0")) << all;
}

// The Stop button ends a template scan whose point's protocol never ends;
// when that protocol is stopped later, no protocol is left waiting.
TEST_F(TemplateScanProgramTest, TheStopButtonEndsAScanWhoseProtocolNeverEnds) {
  std::vector<Step> steps = Prepared();
  steps.push_back([] {
    AllocateProtocol_ProtProcs();
    Assign_Strings(Protocol_ProtBase->name, "Forever");
    auto* wait = Add(Protocol_ProtBase, Wait_EventKind);
    // A wait time of 1e6 keeps this protocol running for as long as the test lasts.
    reinterpret_cast<WaitParams*>(wait->params)->time = 1e6;
    reinterpret_cast<WaitParams*>(wait->params)->waitMode = 1;
    std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Forever");
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    return true;
  });
  steps.push_back([] {
    AdvanceFakeClock(0.05);
    // Polls until scan flag 4 is reached before pressing Stop; the idleCalls cap ends the wait if
    // that flag never comes.
    if (ScanFlag_SECMScan() != 4 && idleCalls < 400000) return false;
    Toggle(Dialog_SECMScan, Stop_SECMScanItem);
    Note("stopped flag " + std::to_string(ScanFlag_SECMScan()));
    // The protocol is stopped after the scan has been ended, so the last check sees whether
    // anything was left waiting on the scan.
    StopProtocol_ProtRun();
    return true;
  });
  steps.push_back(Settled);
  steps.push_back([] {
    Note("after the protocol flag " + std::to_string(ScanFlag_SECMScan()) + " waiting " +
         std::to_string(State_StimBase.SECMScanDone));
    return true;
  });
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "stopped flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "after the protocol flag 0 waiting 0")) << all;
}
