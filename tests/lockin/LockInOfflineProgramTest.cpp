// The offline lock-in computation in the whole program, headless: two
// sweeps of a 1 kHz lock-in sine on the model cell (Rs 1 kOhm in series with
// Rp 10 kOhm || 1 uF) are recorded with a Real(Y) result channel; the user
// marks the series in the Replay window, switches "Real(Z)" on in the
// "LockIn Configuration" window and computes the marked targets with the
// Replay window's current target at the series, at the root and at a
// trace. The data file reopened read only holds a Real(Z) trace of the
// cell's 1002.53 Ohm in each sweep, and the walk leaves no walking flag set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "lockin/LockInDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/tanq/TanqSim.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

constexpr double kGain = 1.0e5;

bool WritePool() {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "LI1k");
  sequence->SampleInterval = 1e-5;
  sequence->NumberSweeps = 2;
  auto* stimulus = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (stimulus == nullptr) return false;
  FillDefaultChannel_PgfPool(stimulus);
  stimulus->DacChannel = 2;
  stimulus->AdcChannel = 2;
  stimulus->AdcMode = 1;
  stimulus->LinkChannel = 1;
  stimulus->StimFlags = static_cast<uint16_t>(stimulus->StimFlags | (1u << 3));
  stimulus->SineCycleMode = 2;
  stimulus->SineCycle = 1e-3;
  stimulus->SineAmplitude = 0.01;
  stimulus->SineAverage = 1;
  stimulus->SineSkip = 10;
  Assign_Strings(stimulus->AdcUnit, "A");
  while (Entries_Tree(stimulus) > 0) {
    void* last = Get_Tree(stimulus, Entries_Tree(stimulus));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  auto* sine = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, stimulus));
  if (sine == nullptr) return false;
  FillDefaultStimSegment_PgfPool(sequence, sine);
  sine->SegmentClass = 3;
  sine->Voltage = 0.0;
  sine->Duration = 0.06;
  auto* result = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  if (result == nullptr) return false;
  FillDefaultChannel_PgfPool(result);
  result->DacMode = 0;
  result->StimFlags = 0;
  result->AdcMode = 4;
  result->AdcChannel = 4;
  result->LinkChannel = 1;
  auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, result));
  if (segment == nullptr) return false;
  FillDefaultStimSegment_PgfPool(sequence, segment);
  segment->Duration = 0.06;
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

int32_t passes = 0;  // passes of the selection steps

// The Replay window's selection moved left (or right) to level.
bool SelectLevel(int32_t level) {
  const int32_t now = CurrTree_TreeTools.Selection.Level;
  if (now == level || ++passes > 2000) return true;
  ClickItem(Dialog_TreeDialog, now > level ? ScrollLeft_TreeDefs : ScrollRight_TreeDefs);
  return false;
}

}  // namespace

class LockInOfflineProgramTest : public ProgramRunFixture {};

TEST_F(LockInOfflineProgramTest, MarkedTargetsAtEveryLevelGetTheirRealZ) {
  WriteConfiguration();
  Settings_Setup.LockInOn = true;
  Settings_Setup.LockInShow = false;
  LockInSettings& s = Settings_Setup.LockIn;
  s.LockIn_LMode = 4;
  s.LockIn_Calibration = 2;
  s.LockIn_ManualPhaseShift = 0.0;
  s.LockIn_ManualAttenuation = 1.0;
  s.LockIn_CreateRealY = s.LockIn_CreateImagY = s.LockIn_CreatePhase = s.LockIn_CreateRealZ = false;
  s.LockIn_CreateImagZ = s.LockIn_CreateImpZ = s.LockIn_CreateAdmitY = s.LockIn_CreateAvg = false;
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
  Then([&dat] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    return true;
  });
  Then(RecordingEnded);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Replay"); });
  Then([] { return SelectLevel(2); });
  Then(Once([] {
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2) << Said();
    Press(Dialog_TreeDialog, MarkIt_TreeDefs);
  }));
  Then([] { return Choose(SwitchMenu_WindowSwitch, "LockIn"); });
  // From the series.
  Then(Once([] {
    passes = 0;
    Toggle(Dialog_LockIn, CreateRealY_LockInDialog + 3);
    Press(Dialog_LockIn, Compute_LockInDialog);
    EXPECT_FALSE(State_StimBase.MarkedOnly);
    EXPECT_FALSE(State_StimBase.Running);
  }));
  // From the root (the outline shown from the root on).
  Then(Once([] { PickEntry(Dialog_TreeDialog, LowShow_TreeDefs, 0); }));
  Then([] { return SelectLevel(0); });
  Then(Once([] {
    passes = 0;
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 0) << Said();
    Press(Dialog_LockIn, Compute_LockInDialog);
    EXPECT_FALSE(State_StimBase.MarkedOnly);
  }));
  // From a trace (the outline traced down to the traces).
  Then(Once([] {
    passes = 0;
    PickEntry(Dialog_TreeDialog, HighShow_TreeDefs, 4);
    PickEntry(Dialog_TreeDialog, Tracing_TreeDefs, 4);
  }));
  Then([] { return SelectLevel(4); });
  Then(Once([] {
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 4) << Said();
    Press(Dialog_LockIn, Compute_LockInDialog);
    EXPECT_FALSE(State_StimBase.MarkedOnly);
    EXPECT_FALSE(State_StimBase.MarkedWithChildren);
  }));
  ThenQuit();
  Run();
  ASSERT_FALSE(dat.empty()) << Said();
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(2, file.SweepsIn(1, 1)) << Said();
  for (int32_t w = 1; w <= 2; ++w) {
    SCOPED_TRACE(w);
    std::vector<float> realZ;
    for (int32_t k = 1; k <= file.TracesIn(1, 1, w); ++k) {
      TraceRecord* t = file.Trace(1, 1, w, k);
      if (t->SourceChannel == 12 && (t->DataKind & VirtualBit_Pulsed) != 0) realZ = Reals(file, t);
    }
    ASSERT_EQ(int32_t(realZ.size()), 60) << Said();
    double sum = 0.0;
    int32_t n = 0;
    for (float v : realZ)
      if (std::isfinite(v)) sum += v, ++n;
    ASSERT_EQ(n, 50);
    EXPECT_NEAR(sum / n, 1002.53, 0.006 * 1002.53);
  }
}
