// The whole program with `make run`'s configuration, headless, the lock-in
// switched on: a 10 mV lock-in sine on DA 2 for 2 s, then a continuous
// segment, recorded on AD 2 from the interface's model cell (Rs 1 kOhm in
// series with Rp 10 kOhm || 1 uF, no noise) in amperes; result channels
// Real(Y), Imag(Y) and Phase. In the stimulus editor the user opens "Sine
// Wave", sets 1 kHz with 100 points a cycle and "Checking" on (the sample
// interval becomes 10 us) and leaves with Done. The sequence runs
// continuously until the user stops it after 3 s: the results computed
// chunk by chunk while the sweep ran are those of the stored samples,
// group by group, and the cell's admittance. Then the sweep is marked in the
// Replay window, "Real(Z)" switched on in the "LockIn Configuration" window
// and "Compute LockIn of Marked Targets" pressed: the data file reopened
// read only holds a Real(Z) trace of the cell's 1002.53 Ohm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/tanq/TanqSim.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "control/WindowSwitch.h"
#include "lockin/LockInDialog.h"
#include "lockin/LockInPgf.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "shell/MainMenus.h"

namespace {

constexpr double kGain = 1.0e5;  // model-cell volts per ampere on AD 2
constexpr int32_t kPoints = 100;
constexpr int32_t kSkip = 10;
constexpr int16_t kKinds[3] = {4, 5, 11};

bool WritePool() {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "LIcont");
  // 500 Hz at 20 us until the user sets it in the segment dialog.
  sequence->SampleInterval = 2e-5;
  sequence->NumberSweeps = 1;
  auto* stimulus = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (stimulus == nullptr) return false;
  FillDefaultChannel_PgfPool(stimulus);
  stimulus->DacChannel = 2;
  stimulus->AdcChannel = 2;
  stimulus->AdcMode = 1;
  stimulus->LinkChannel = 1;
  stimulus->StimFlags = static_cast<uint16_t>(stimulus->StimFlags | (1u << 3));
  stimulus->SineCycleMode = 2;
  stimulus->SineCycle = 2e-3;
  stimulus->SineAmplitude = 0.01;
  stimulus->SineAverage = 1;
  stimulus->SineSkip = kSkip;
  Assign_Strings(stimulus->AdcUnit, "A");
  while (Entries_Tree(stimulus) > 0) {
    void* last = Get_Tree(stimulus, Entries_Tree(stimulus));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  for (int32_t k = 0; k < 2; ++k) {
    auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, stimulus));
    if (segment == nullptr) return false;
    FillDefaultStimSegment_PgfPool(sequence, segment);
    segment->SegmentClass = k == 0 ? 3 : 2;
    segment->Voltage = 0.0;
    segment->Duration = k == 0 ? 2.0 : 1.0;
  }
  for (int16_t kind : kKinds) {
    auto* result = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
    if (result == nullptr) return false;
    FillDefaultChannel_PgfPool(result);
    result->DacMode = 0;
    result->StimFlags = 0;
    result->AdcMode = 4;
    result->AdcChannel = kind;
    result->LinkChannel = 1;
    for (int32_t k = 0; k < 2; ++k) {
      auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, result));
      if (segment == nullptr) return false;
      FillDefaultStimSegment_PgfPool(sequence, segment);
      segment->SegmentClass = k == 0 ? 0 : 2;
      segment->Duration = k == 0 ? 2.0 : 1.0;
    }
  }
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

std::vector<float> Reals(const StoredFile& file, const TraceRecord* trace) {
  std::vector<float> v;
  if (trace == nullptr || trace->DataFormat != 2 || trace->DataPoints <= 0) return v;
  v.resize(size_t(trace->DataPoints));
  if (!ReadTraceData_DataFile(trace, file.trees().DataFile, trace->DataOffset, trace->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(trace), false))
    v.clear();
  return v;
}

std::string Label(const TraceRecord* t) {
  std::string label = t->TraceLabel;
  if (label.size() > 2 && label.compare(label.size() - 2, 2, "_1") == 0) label.resize(label.size() - 2);
  return label;
}

}  // namespace

static int32_t passes = 0;

// A whole number typed into a field of 32-bit integers.
void TypeInt(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

class LockInContinuousProgramTest : public ProgramRunFixture {};

TEST_F(LockInContinuousProgramTest, ChunkWiseResultsAreThoseOfTheStoredSamples) {
  WriteConfiguration();
  Settings_Setup.LockInOn = true;
  Settings_Setup.LockIn.LockIn_LMode = 4;
  Settings_Setup.LockIn.LockIn_Calibration = 2;
  Settings_Setup.LockIn.LockIn_ManualPhaseShift = 0.0;
  Settings_Setup.LockIn.LockIn_ManualAttenuation = 1.0;
  Settings_Setup.AdcTheo[2].Value = 1.0 / kGain;
  Settings_Setup.AdcTheo[2].StoredValue = 1.0 / kGain;
  Assign_Strings(Settings_Setup.AdcTheo[2].Unit, "A");
  ASSERT_TRUE(WritePool());
  StoreConfiguration();
  TanqSimConfig board = FromName_TanqSim("tanq-b");
  board.cell.rs = 1.0e3;
  board.cell.rm = 1.0e4;
  board.cell.cm = 1.0e-6;
  board.cell.gain = kGain;
  board.cell.offset = 0.0;
  board.cell.noise = 0.0;
  Configure_TanqSim(board);

  std::string dat;
  passes = 0;
  Then(NoDataFileAtStart);
  // The stimulus editor's "Sine Wave": lock-in, 1 kHz, 100 points, checked.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); });
  Then(Once([] {
    EXPECT_TRUE(InFront(Dialog_PgfDialog));
    Press(Dialog_PgfDialog, 137);
  }));
  Then(Once([] {
    DialogRecord& d = Dialog_LockInPgf;
    EXPECT_TRUE(d.open && d.showing) << Said();
    EXPECT_STREQ(d.items[0]->text, "Sinewave Parameters");
    PickEntry(d, Mode_LockInPgf, 2);
    if (!*static_cast<bool*>(d.items[Check_LockInPgf]->value)) Toggle(d, Check_LockInPgf);
    TypeValue(d, ReqFreq_LockInPgf, 1000.0);
    TypeInt(d, Points_LockInPgf, 100);
    Stimulation* s = GetCurrentSequence_PgfDialog();
    EXPECT_NEAR(s ? s->SampleInterval : 0.0, 1e-5, 1e-12);
    Press(d, Done_LockInPgf);
    EXPECT_FALSE(d.showing);
    StimChannel* c = GetCurrentChannel_PgfDialog();
    EXPECT_NEAR(c ? c->SineCycle : 0.0, 1e-3, 1e-12);
    EXPECT_EQ(c ? c->SineCycleMode : 0, 2);
  }));
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Control Window"); });
  Then([&dat] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    return true;
  });
  // 3 s of the fake clock, then Stop.
  Then([] {
    AdvanceFakeClock(0.005);
    if (++passes < 620 && State_StimBase.Acquiring) return false;
    Toggle(Dialog_ControlDialog, Stop_ControlDialog);
    passes = 0;
    return true;
  });
  Then(RecordingEnded);
  // The sweep marked in the Replay window.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Replay"); });
  Then([] {
    if (CurrTree_TreeTools.Selection.Level > 3 && ++passes < 700) {
      ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
      return false;
    }
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 3) << Said();
    Press(Dialog_TreeDialog, MarkIt_TreeDefs);
    return true;
  });
  // "Real(Z)" on, then the computation of the marked targets.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "LockIn"); });
  Then(Once([] {
    EXPECT_TRUE(Dialog_LockIn.open && Dialog_LockIn.showing) << Said();
    Toggle(Dialog_LockIn, CreateRealY_LockInDialog + 3);
    EXPECT_TRUE(Settings_Setup.LockIn.LockIn_CreateRealZ);
    Press(Dialog_LockIn, Compute_LockInDialog);
  }));
  ThenQuit();
  Run();
  ASSERT_FALSE(dat.empty()) << Said();
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(1, file.AllSeries()) << Said();

  TraceRecord* parent = nullptr;
  std::vector<float> results[3];
  for (int32_t k = 1; k <= file.TracesIn(1, 1, 1); ++k) {
    TraceRecord* t = file.Trace(1, 1, 1, k);
    const std::string label = Label(t);
    if (t->DataFormat == 0 && parent == nullptr) parent = t;
    for (int32_t j = 0; j < 3; ++j)
      if (t->SourceChannel == kKinds[j] && (t->DataKind & VirtualBit_Pulsed) != 0) results[j] = Reals(file, t);
  }
  ASSERT_NE(parent, nullptr) << Said();
  const std::vector<double> samples = file.Values(parent);
  // The 2 s of sine: 2000 groups, the first ten skipped.
  ASSERT_GE(int32_t(samples.size()), 2000 * kPoints) << Said();
  for (const std::vector<float>& r : results) ASSERT_GE(int32_t(r.size()), 2000) << Said();

  // The sweep computed from the stored samples, group by group.
  double meanRe = 0.0, meanIm = 0.0;
  int32_t compared = 0;
  for (int32_t g = 0; g < 2000; ++g) {
    if (g < kSkip) {
      EXPECT_TRUE(std::isnan(results[0][g])) << g;
      continue;
    }
    double x = 0.0, y = 0.0;
    for (int32_t j = 0; j < kPoints; ++j) {
      const double angle = 2.0 * M_PI * j / kPoints;
      x += samples[size_t(g * kPoints + j)] * std::sin(angle);
      y += samples[size_t(g * kPoints + j)] * std::cos(angle);
    }
    x *= 2.0 / kPoints / 0.01;
    y *= 2.0 / kPoints / 0.01;
    EXPECT_NEAR(results[0][g], x, 1e-6 * std::fabs(x)) << g;
    EXPECT_NEAR(results[1][g], y, 1e-6 * std::fabs(y) + 1e-6 * std::fabs(x)) << g;
    EXPECT_NEAR(results[2][g], std::atan(y / x) * 180.0 / M_PI, 1e-4) << g;
    meanRe += results[0][g];
    meanIm += results[1][g];
    ++compared;
    if (::testing::Test::HasFailure()) break;
  }
  ASSERT_EQ(compared, 2000 - kSkip);
  // The cell as the simulator samples it (the value of the sweep-wise test
  // at 1 kHz).
  EXPECT_NEAR(meanRe / compared, 9.7297e-4, 0.005 * 9.7297e-4);
  EXPECT_NEAR(meanIm / compared, 1.5442e-4, 0.008 * 1.5442e-4);
  // The continuous segment's groups carry no result.
  for (size_t g = 2000; g < results[0].size(); ++g) EXPECT_TRUE(std::isnan(results[0][g])) << g;
  // The offline computation's Real(Z), stored with the sweep.
  std::vector<float> realZ;
  for (int32_t k = 1; k <= file.TracesIn(1, 1, 1); ++k) {
    TraceRecord* t = file.Trace(1, 1, 1, k);
    if (t->SourceChannel == 12 && (t->DataKind & VirtualBit_Pulsed) != 0) realZ = Reals(file, t);
  }
  ASSERT_GE(int32_t(realZ.size()), 2000) << Said();
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t g = kSkip; g < 2000; ++g)
    if (std::isfinite(realZ[size_t(g)])) sum += realZ[size_t(g)], ++n;
  ASSERT_EQ(n, 2000 - kSkip);
  EXPECT_NEAR(sum / n, 1002.53, 0.006 * 1002.53);
}
