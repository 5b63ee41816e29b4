// The matrix scan as a user runs it on the simulated microscope: a
// protocol of the pool recorded at every point of the grid, chosen by name
// in the Scan window, in a new group that keeps the matrix size; and a
// matrix started by a protocol's Tipmira event, after which that protocol
// goes on with its next event once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMMatrix.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

using scan_program::Num;

namespace {

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

ProtocolEvent* Add(ProtocolRecord* p, EventKind kind) {
  auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, p));
  FillDefaultEvent_ProtProcs(e, kind, 0);
  return e;
}

// The pool as the user makes it in the protocol editor: "Point" records the
// "IV" sequence once; "Raster" starts a matrix scan (Tipmira scan kind 6),
// then beeps.
void MakeProtocols() {
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Point");
  auto* series = Add(Protocol_ProtBase, Series_EventKind);
  auto& s = *reinterpret_cast<SeriesParams*>(series->params);
  Assign_Strings(s.sequence, "IV");
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Raster");
  auto* scan = Add(Protocol_ProtBase, Tipmira_EventKind);
  reinterpret_cast<TipmiraParams*>(scan->params)->scanMode = 6;
  Add(Protocol_ProtBase, Beep_EventKind);
}

bool Settled() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring &&
          !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// A matrix of n x n points over 20 µm, its protocol "Point".
void SetUpMatrix(int32_t n) {
  TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
  TypeCount(Dialog_SECMScan, XSamples_SECMScan, n);
  TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
  TypeCount(Dialog_SECMScan, YSamples_SECMScan, n);
  TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
  std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Point");
}

}  // namespace

class MatrixScanProgramTest : public ScanProgramFixture {};

TEST_F(MatrixScanProgramTest, AThreeByThreeMatrixRecordsItsProtocolAtEveryPoint) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(5)));
        return true;
      },
      [] {
        // "Point" chosen from the list: the field shows the protocol the
        // matrix will run.
        PickEntry(Dialog_SECMScan, SequenceList_SECMScan, 1);
        Note("field " + std::string(static_cast<const char*>(Dialog_SECMScan.items[Sequence_SECMScan]->value)) +
             " runs " + Controls_SECMScan.protocolName);
        return true;
      },
      [] {
        // A name the pool does not hold is refused.
        SetUpMatrix(3);
        std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Nothing");
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("unknown protocol flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      [] {
        SetUpMatrix(3);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      Settled,
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " xx " +
             Num(std::round(motor_get_pos_SECMGlobal(4))) + " yy " + Num(std::round(motor_get_pos_SECMGlobal(5))));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    for (int32_t g = 1; g <= f.Groups(); ++g) {
      const GroupRecord* group = f.Group(g);
      std::string line = "group " + std::to_string(g) + " series " + std::to_string(f.SeriesIn(g)) + " matrix " +
                         Num(group->MatrixWidth) + " " + Num(group->MatrixHeight) + " points";
      for (int32_t s = 1; s <= f.SeriesIn(g); ++s) {
        const SECMScanRecord& r = f.Series(g, s)->Scan;
        line += " " + std::to_string(r.MatrixXIndex) + "," + std::to_string(r.MatrixYIndex);
      }
      Note(line);
    }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "field Point runs Point")) << all;
  EXPECT_TRUE(HasLine(seen, "alert Please specify a sequence to run")) << all;
  EXPECT_TRUE(HasLine(seen, "unknown protocol flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 xx 20 yy 20")) << all;
  // Nine series in the scan's group, one per point, row by row.
  EXPECT_TRUE(HasLine(seen, "group 1 series 9 matrix 2e-05 2e-05 points 0,0 1,0 2,0 0,1 1,1 2,1 0,2 1,2 2,2")) << all;
}

TEST_F(MatrixScanProgramTest, AMatrixStartedByAProtocolReturnsToItOnce) {
  std::vector<Step> steps = {
      [] {
        MakeProtocols();
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(5)));
        return true;
      },
      [] {
        SetUpMatrix(2);
        Settings_Setup.WriteEvents = true;
        // The protocol's button.
        Note("started " + std::to_string(ExecuteChain_ProtRun("Raster", false, nullptr)));
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return State_StimBase.ProtocolRunning || idleCalls > 400000;
      },
      Settled,
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " waiting " +
             std::to_string(State_StimBase.SECMScanDone));
        int32_t scans = 0, beeps = 0, points = 0;
        for (const std::string& l : TakeNotebookLines()) {
          scans += l.find("1:  Tipmira") != std::string::npos;
          beeps += l.find("2:  Beep") != std::string::npos;
          points += l.find("Chain to protocol:  Point") != std::string::npos;
        }
        Note("scans " + std::to_string(scans) + " points " + std::to_string(points) + " beeps " +
             std::to_string(beeps));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "started 1")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 waiting 0")) << all;
  EXPECT_TRUE(HasLine(seen, "series 4")) << all;
  // The Tipmira event ran once, its scan's four points, then the event
  // after it once.
  EXPECT_TRUE(HasLine(seen, "scans 1 points 4 beeps 1")) << all;
}
