// The whole program with `make run`'s configuration, headless: the user
// picks the "1 mA" range in the Potentiostat window, switches Store on and
// clicks the first sequence button; after quitting, the data file opened
// read only holds, for the series, an amplifier-state node with the
// potentiostat's state, and traces with the amplifier mode and holding;
// the potential trace shows the stimulus on the model cell and the current
// trace the cell's current. A sequence whose
// stimulus is for galvanostatic mode only is refused and adds no series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "pgf_editor/PgfBase.h"
#include "platform/tanq/TanqSim.h"
#include "records/StatoTypes.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "tracewin/FileDialog.h"

namespace {

constexpr int32_t kRangeList = 39;

class PotentiostatSeriesTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
  }
  static void Click(int32_t i) { Toggle(Dialog_ControlDialog, i); }

  // The range list's entry "1 mA" picked as the user picks it.
  static bool PickRange(const char* text) {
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

  void Script() {
    Then(NoDataFileAtStart);
    Then([this] {
      EXPECT_TRUE(PickRange("1 mA"));
      range = State_StatoTypes.P.CurrentRange;
      Click(Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      // The cell connected and the charges reset before the series.
      SetCellMode_PotSim(0);
      State_StatoTypes.AnodicCharge = State_StatoTypes.CathodicCharge = 0.0;
      QTime_PotBase[0] = 0.0;  // the monitor's integration starts afresh
      cellMode = State_StatoTypes.CellMode;
      holding = State_StatoTypes.EInitial;
      Click(FirstSeqButton_ControlPool);
      EXPECT_TRUE(State_StimBase.Acquiring);
      return true;
    });
    Then([this] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring) return idleCalls > 200000;
      anodic = State_StatoTypes.AnodicCharge;
      cathodic = State_StatoTypes.CathodicCharge;
      StoredCharges();
      Quit();
      return true;
    });
  }

  // The trapezoids of the current traces of the recorded series, each
  // sweep's first pair made with the zero in front of its samples.
  void StoredCharges() {
    FileTrees& t = CurrTree_TreeTools;
    if (t.PulsedRoot == nullptr || Entries_Tree(t.PulsedRoot) < 1) return;
    void* group = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
    void* series = Get_Tree(group, Entries_Tree(group));
    for (int32_t w = 1; series != nullptr && w <= Entries_Tree(series); ++w) {
      auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
      for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
        auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
        if ((trace->DataKind & IMonBit_Pulsed) == 0) continue;
        float* data = nullptr;
        if (!LoadTempTrace_DataFile(sweep, trace, 1, data, trace->DataPoints, 0, false, false)) continue;
        double before = 0.0;
        for (int32_t i = 0; i < trace->DataPoints; ++i) {
          const double q = 0.5 * trace->XInterval * (before + data[i]);
          signedSum += q;
          absSum += std::fabs(q);
          before = data[i];
        }
        ++currentTraces;
      }
    }
  }

  // The model cell: a resistor of 1 kOhm, so the sequence's 0.1 V step
  // drives 100 uA, half a volt on the current monitor in the "1 mA" range:
  // the current's samples stand well above the converter's noise.
  static constexpr double kCellOhms = 1.0e3;
  void Run() {
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.rs = 0.1 * kCellOhms;
    board.cell.rm = 0.9 * kCellOhms;
    board.cell.cm = 0.0;
    noiseVolts = board.cell.noise;
    Configure_TanqSim(board);
    ProgramRunFixture::Run();
  }

  std::string dat;
  uint8_t range = 0;
  uint8_t cellMode = 255;
  double holding = 0.0;
  double anodic = 0.0, cathodic = 0.0;
  double signedSum = 0.0, absSum = 0.0;
  int32_t currentTraces = 0;
  double noiseVolts = 0.0;
  int32_t seriesAfter = -1, amplSeriesAfter = -1;
  std::vector<std::string> alerts;
};

TEST_F(PotentiostatSeriesTest, ASeriesOnTheSimulatedStatoPStoresItsStateAndItsTracesTheAmplifierFields) {
  Script();
  Run();
  ASSERT_FALSE(dat.empty());
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  EXPECT_FALSE(file.trees().Writable);
  FileTrees& t = file.trees();
  ASSERT_EQ(1, file.Groups());
  ASSERT_EQ(1, file.SeriesIn(1));
  SeriesRecord* series = file.Series(1, 1);
  ASSERT_GE(file.SweepsIn(1, 1), 1);

  // One amplifier-state series node with one state node: the Stato P1.
  ASSERT_NE(nullptr, t.AmplRoot);
  AmplSeriesRecord* node = GetSeries_AmplTree(series->AmplStateSeries);
  ASSERT_NE(nullptr, node);
  ASSERT_EQ(1, Entries_Tree(node));
  const AmplStateRecord* state = GetState_AmplTree(series->AmplStateSeries, 1);
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(7, int(state->State.ModelCode));
  EXPECT_STREQ("StatoP1_USB", state->State.ModelName);
  EXPECT_NE(0, range);
  EXPECT_EQ(range, state->State.P.CurrentRange);

  // Every trace of the potentiostat's monitors: potentiostatic, at the
  // holding value of the series.
  ASSERT_GE(file.TracesIn(1, 1, 1), 1);
  TraceRecord* current = file.Trace(1, 1, 1, 1);
  EXPECT_EQ(3, current->RecordingMode);
  EXPECT_DOUBLE_EQ(holding, current->Holding);
  EXPECT_EQ(1, current->AmplIndex);

  // The potential trace is the stimulus that reached the model cell (rest,
  // 0.1 V from 10 ms to 60 ms, rest): each stored sample within five times
  // the converter's noise and two stored steps, the mean of the step
  // within one step. Two samples either side of each edge are left out.
  TraceRecord* potential = file.Trace(1, 1, 1, 2);
  ASSERT_NE(nullptr, potential);
  ASSERT_NE(0, potential->DataKind & VMonBit_Pulsed);
  ASSERT_EQ(0, potential->DataFormat);  // 2-byte integers
  ASSERT_GE(potential->DataPoints, 600);
  const std::vector<int16_t> stored = file.Samples(potential);
  ASSERT_EQ(size_t(potential->DataPoints), stored.size());
  const double unit = potential->DataFactor;     // volts per stored step
  const double voltsPerAdVolt = unit * 3200.0;  // the Tanq-B's 3200 AD units per volt
  const double within = 5.0 * noiseVolts * voltsPerAdVolt + 2.0 * unit;
  int32_t compared = 0, onStep = 0;
  double stepSum = 0.0;
  for (int32_t i = 0; i < potential->DataPoints; ++i) {
    const double x = potential->XStart + i * potential->XInterval;
    const double nearEdge = std::min(std::fabs(x - 0.01), std::fabs(x - 0.06));
    if (nearEdge <= 2.0 * potential->XInterval) continue;
    const double expected = x > 0.01 && x < 0.06 ? 0.1 : 0.0;
    const double value = stored[size_t(i)] * unit + potential->IntegerDataOffset;
    EXPECT_NEAR(expected, value, within) << "sample " << i;
    ++compared;
    if (expected > 0.0) {
      ++onStep;
      stepSum += value;
    }
  }
  EXPECT_GT(compared, 600);
  ASSERT_GT(onStep, 450);
  EXPECT_NEAR(0.1, stepSum / onStep, unit);
  EXPECT_LT(within, 0.1 * 0.1);  // the check is finer than the step it checks

  // The current trace is the model cell's current: that stimulus over the
  // cell's resistance, to within the converter's noise over the monitor's
  // volts per ampere, the same way.
  ASSERT_NE(0, current->DataKind & IMonBit_Pulsed);
  ASSERT_EQ(0, current->DataFormat);
  ASSERT_EQ(potential->DataPoints, current->DataPoints);
  const std::vector<int16_t> amperes = file.Samples(current);
  ASSERT_EQ(size_t(current->DataPoints), amperes.size());
  const double step = current->DataFactor;       // amperes per stored step
  const double amperesPerVolt = step * 3200.0;
  EXPECT_NEAR(1.0 / 5000.0, amperesPerVolt, 1e-12);  // "1 mA": 5 V at full scale
  const double withinI = 5.0 * noiseVolts * amperesPerVolt + 2.0 * step;
  double currentSum = 0.0;
  int32_t currentOnStep = 0;
  for (int32_t i = 0; i < current->DataPoints; ++i) {
    const double x = current->XStart + i * current->XInterval;
    const double nearEdge = std::min(std::fabs(x - 0.01), std::fabs(x - 0.06));
    if (nearEdge <= 2.0 * current->XInterval) continue;
    const double expected = (x > 0.01 && x < 0.06 ? 0.1 : 0.0) / kCellOhms;
    const double value = amperes[size_t(i)] * step + current->IntegerDataOffset;
    EXPECT_NEAR(expected, value, withinI) << "sample " << i;
    if (expected > 0.0) {
      ++currentOnStep;
      currentSum += value;
    }
  }
  ASSERT_GT(currentOnStep, 450);
  EXPECT_NEAR(0.1 / kCellOhms, currentSum / currentOnStep, step);
  EXPECT_LT(withinI, 0.01 * 0.1 / kCellOhms);

  // The live charges of the connected cell are the stored current's
  // trapezoids: their signed sum and the sum of their areas.
  EXPECT_EQ(0, cellMode);
  ASSERT_GE(currentTraces, 1);
  EXPECT_GT(absSum, 0.0);
  const double tolerance = 1e-6 * absSum + 1e-18;
  EXPECT_NEAR(signedSum, anodic - cathodic, tolerance);
  EXPECT_NEAR(absSum, anodic + cathodic, tolerance);
}

TEST_F(PotentiostatSeriesTest, ASequenceForGalvanostaticModeOnlyIsRefusedAndAddsNoSeries) {
  Then(NoDataFileAtStart);
  Then([this] {
    // The stimulus channel of the pool's sequence restricted to the mode
    // the potentiostat is not in.
    auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    auto* stimulus = sequence != nullptr ? static_cast<StimChannel*>(Get_Tree(sequence, 1)) : nullptr;
    EXPECT_NE(nullptr, stimulus);
    if (stimulus == nullptr) return true;
    stimulus->AmplMode = 2;
    EXPECT_EQ(3, State_StimBase.StimUnitCode);
    Click(Store_ControlDialog);
    EXPECT_TRUE(Storing_FileIO());
    ClearAppeared_PModal();
    Click(FirstSeqButton_ControlPool);
    return true;
  });
  Then([this] {
    AdvanceFakeClock(0.005);
    if (State_StimBase.Acquiring) return idleCalls > 200000;
    FileTrees& t = CurrTree_TreeTools;
    void* group = t.PulsedRoot != nullptr && Entries_Tree(t.PulsedRoot) > 0
                      ? Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot))
                      : nullptr;
    seriesAfter = group != nullptr ? Entries_Tree(group) : -1;
    amplSeriesAfter = t.AmplRoot != nullptr ? Entries_Tree(t.AmplRoot) : -1;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& text : r.texts) alerts.push_back(text);
    Quit();
    return true;
  });
  Run();
  EXPECT_EQ(0, seriesAfter);
  EXPECT_EQ(0, amplSeriesAfter);
  EXPECT_NE(alerts.end(), std::find(alerts.begin(), alerts.end(), "Channel is for Galvanostatic Mode only !"));
}

}  // namespace
