// Slow acquisition in the whole program: with "AllowSlowAq.On" beside the
// program, a sequence sampled once a second with its automatic current
// range on is recorded sample by sample from the main loop on the
// simulated Stato P1 and Tanq-B. The user picks a sensitive current range
// in the Potentiostat window, switches Store on and clicks the sequence's
// button. At the cell every segment's potential arrives, the current that
// overloads the range is re-ranged while the series runs, and the stored
// current trace, read back, is the cell's current.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "acquisition/StimRun.h"
#include "core/RealTime.h"
#include "core/IOBase.h"
#include "shell/Program.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

// The sequence: four segments of 3 s each, one sample a second.
constexpr double kVolts[] = {0.0, 0.5, -0.3, 4.0};
constexpr int32_t kSegments = 4, kPerSegment = 3;
// The model cell: a resistor of 10 kOhm.
constexpr double kCellOhms = 1.0e4;

// The pool the user made in the editor: "Slow" steps the stimulus DA,
// samples the current monitor with it and the potential monitor beside it.
bool WriteSlowPool() {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "Slow");
  sequence->SampleInterval = 1.0;
  sequence->HTTemplate = 1;
  auto* current = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  auto* potential = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  if (current == nullptr || potential == nullptr) return false;
  FillDefaultChannel_PgfPool(current);
  current->DacChannel = StimDac_PotSim;
  current->AdcChannel = ImonAdc_PotSim;
  FillDefaultChannel_PgfPool(potential);
  potential->DacMode = 0;
  potential->StimFlags = 0;
  potential->AdcChannel = VmonAdc_PotSim;
  Assign_Strings(potential->AdcUnit, "V");
  for (StimChannel* c : {current, potential})
    for (int32_t i = 0; i < kSegments; ++i) {
      auto* s = static_cast<StimSegment*>(Get_Tree(c, i + 1));
      if (s == nullptr) s = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
      if (s == nullptr) return false;
      FillDefaultStimSegment_PgfPool(sequence, s);
      s->Voltage = kVolts[i];
      s->Duration = kPerSegment;
    }
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

constexpr int32_t kAutoRangeMax = 120;

// The range list's entry picked as the user picks it.
bool PickRange(const char* text) {
  constexpr int32_t kRangeList = 39;
  if (!WindowOpen_PotDialog() || !IsList_PotDialog(kRangeList)) return false;
  const DialogItem* it = Item_PotDialog(kRangeList);
  const int32_t n = it->part.list.menu != nullptr ? int32_t(it->part.list.menu->entries.size()) : 0;
  for (int32_t j = 0; j < n; ++j) {
    char entry[64] = "";
    GetListText_ModDialogUt(*Window_PotDialog, kRangeList, j + 1, StrOut(entry, int32_t(sizeof entry) - 1));
    if (std::strcmp(entry, text) != 0) continue;
    SetListValue_PotDialog(kRangeList, uint8_t(j));
    SetCurrentRange_PotDialog();
    return true;
  }
  return false;
}

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

class SlowAcquisitionRunTest : public ProgramRunFixture {};

TEST_F(SlowAcquisitionRunTest, ASlowSeriesReachesTheCellIsReRangedAndStoresTheCurrent) {
  static std::string dat;
  static std::vector<double> cellVolts;
  static std::vector<int32_t> ranges;
  static int32_t startRange = 0;
  dat.clear();
  cellVolts.clear();
  ranges.clear();
  const std::vector<std::string> seen = RunInChild([&] {
    temp_folder::Put(tmp + "AllowSlowAq.On", "");
    WriteConfiguration();
    if (!WriteSlowPool()) Note("no pool");
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.rs = 0.1 * kCellOhms;
    board.cell.rm = 0.9 * kCellOhms;
    board.cell.cm = 0.0;
    board.cell.noise = 0.0;
    Configure_TanqSim(board);
    // The program lives in the test's folder: the start makes the
    // program's folder the current one before it looks for its tell-tale
    // files, and the test binary's folder is shared with other tests.
    static std::string home;
    home = tmp;
    DefineProgramProc_MacEnv = [] {
      Define_Program();
      SetDirectory_IOBase(StrIn::C(home.c_str()));
    };
    script = {
        NoDataFileAtStart,
        [] {
          Note("allowed " + std::to_string(State_StimBase.AllowSlowAq));
          // 0.5 V over the cell drives 50 µA: far over the "200 nA" range.
          // The ranging goes up when the current passes 80 % of the range.
          if (!PickRange("200 nA")) Note("no range");
          TypeValue(*Window_PotDialog, kAutoRangeMax, 0.8);
          startRange = Range_PotSim();
          Toggle(Dialog_ControlDialog, Store_ControlDialog);
          dat = CurrTree_TreeTools.FilePath;
          Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
          Note("acquiring " + std::to_string(State_StimBase.Acquiring) + " slow " +
               std::to_string(AqDescr_StimRun.SlowAcquisition));
          return true;
        },
        [] {
          // The cell's potential and the range in the middle of each sample
          // interval, while the series runs.
          static double next = 0.5;
          static double start = -1.0;
          AdvanceFakeClock(0.01);
          const double now = GetTime_RealTime();
          if (start < 0.0) start = now;
          if (State_StimBase.Acquiring && now - start >= next) {
            // The head divides what the DA gives by its stimulus range's factor.
            cellVolts.push_back(DacVolts_TanqSim(StimDac_PotSim) /
                                StimInScaleToFactor_StPPanel(State_StatoTypes.P.StimInScale));
            ranges.push_back(Range_PotSim());
            next += 1.0;
          }
          return !State_StimBase.Acquiring || idleCalls > 400000;
        },
        [] {
          std::string v = "cell:", r = "ranges:";
          for (double x : cellVolts) v += " " + Num(std::round(x * 100.0) / 100.0);
          for (int32_t x : ranges) r += " " + std::to_string(x);
          Note(v);
          Note(r);
          Note("start range " + std::to_string(startRange) + " end range " + std::to_string(Range_PotSim()));
          Quit();
          return true;
        },
    };
    Run();
    Note("data " + dat);
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "allowed 1"));
  EXPECT_TRUE(HasLine(seen, "acquiring 1 slow 1"));
  // The first step goes out one interval after the start; from then on
  // the cell is at each segment's potential, the last one's 4 V included,
  // also after every range change.
  std::string cell;
  for (const std::string& l : seen)
    if (l.rfind("cell:", 0) == 0) cell = l;
  EXPECT_EQ(cell.rfind("cell: 0 0 0 0 0.5 0.5 0.5 -0.3 -0.3 -0.3 4 4 4", 0), 0u) << cell;
  // The overloaded "200 nA" range was left for less sensitive ones.
  EXPECT_TRUE(HasLine(seen, "start range 10 end range 5"));

  std::string path;
  for (const std::string& l : seen)
    if (l.rfind("data ", 0) == 0) path = l.substr(5);
  ASSERT_FALSE(path.empty());
  StoredFile f = ReadBack(path);
  ASSERT_TRUE(f.opened());
  TraceRecord* current = f.Trace(1, 1, 1, 1);
  TraceRecord* potential = f.Trace(1, 1, 1, 2);
  ASSERT_NE(current, nullptr);
  ASSERT_NE(potential, nullptr);
  // Automatic ranging stores the current as 4-byte reals: one scale
  // cannot hold samples taken in several ranges.
  EXPECT_EQ(current->DataFormat, 2);
  ASSERT_EQ(current->DataPoints, kSegments * kPerSegment);
  std::vector<float> amps(size_t(current->DataPoints));
  ASSERT_TRUE(ReadTraceData_DataFile(current, f.trees().DataFile, current->DataOffset, current->DataPoints, 4,
                                     amps.data(), SwapTrace_DataFile(current), false));
  const std::vector<double> volts = f.Values(potential);
  ASSERT_EQ(volts.size(), amps.size());
  for (int32_t i = 0; i < kSegments * kPerSegment; ++i) {
    const double v = kVolts[i / kPerSegment];
    EXPECT_NEAR(volts[size_t(i)], v, 2e-3) << "sample " << i;
    // The first sample of 0.5 V was taken in the overloaded range, before
    // the ranging; every later one is the cell's current in amperes.
    if (i == kPerSegment) continue;
    EXPECT_NEAR(amps[size_t(i)], v / kCellOhms, 0.01 * std::fabs(v / kCellOhms) + 1e-8) << "sample " << i;
  }
}
