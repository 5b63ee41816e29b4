// The lock-in's two windows in the whole program, headless, worked as the
// user works them (window-switch menu, list entries, fields, buttons, keys):
// the "LockIn Configuration" window with its refusals, and the stimulus
// editor's "Sinewave Parameters" dialog with its timing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Stim.h"
#include "lockin/LockInDialog.h"
#include "lockin/LockInPgf.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

constexpr const char* kNotActivated = "The LockIn Option in the Configuration Window has not been activated yet!";

void TypeInt(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

int32_t Count(const std::vector<std::string>& lines, const std::string& text) {
  return int32_t(std::count(lines.begin(), lines.end(), text));
}
bool Has(const std::vector<std::string>& lines, const std::string& text) { return Count(lines, text) > 0; }

// The pool's first sequence: channel 1 puts a sine out on DA 2 (9 ms, then
// 0.5 ms) at 10 us and a cycle of 1 ms; with two, channel 2 is a second DA
// output on the same timing.
bool WritePool(bool second) {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "Sine");
  sequence->SampleInterval = 1e-5;
  for (int32_t k = 0; k < (second ? 2 : 1); ++k) {
    auto* channel = static_cast<StimChannel*>(Get_Tree(sequence, 1 + k));
    if (channel == nullptr) channel = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
    if (channel == nullptr) return false;
    FillDefaultChannel_PgfPool(channel);
    channel->DacChannel = int16_t(2 + k);
    channel->AdcChannel = int16_t(2 + k);
    channel->SineCycle = 1e-3;
    channel->SineAmplitude = 0.01;
    channel->SineAverage = 1;
    while (Entries_Tree(channel) > 0) {
      void* last = Get_Tree(channel, Entries_Tree(channel));
      Delete_Tree(PgfPoolTree_PgfBase, last);
    }
    for (double duration : {9e-3, 0.5e-3}) {
      auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, channel));
      if (segment == nullptr) return false;
      FillDefaultStimSegment_PgfPool(sequence, segment);
      segment->SegmentClass = 3;
      segment->Duration = duration;
    }
  }
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

int32_t skipAtOpening = 0;
DialogRecord& W() { return Dialog_LockIn; }
DialogRecord& SineDlg() { return Dialog_LockInPgf; }
Stimulation* Sequence() { return GetCurrentSequence_PgfDialog(); }
StimChannel* Channel() { return GetCurrentChannel_PgfDialog(); }
StimSegment* Segment(int32_t k) { return static_cast<StimSegment*>(Get_Tree(Channel(), k)); }
int32_t Points() { return *static_cast<int32_t*>(SineDlg().items[Points_LockInPgf]->value); }

}  // namespace

class LockInWindowsProgramTest : public ProgramRunFixture {
 protected:
  void Prepare(bool lockInOn, bool second = false) {
    WriteConfiguration();
    Settings_Setup.LockInOn = lockInOn;
    Settings_Setup.LockInShow = false;
    ASSERT_TRUE(WritePool(second));
    StoreConfiguration();
  }
  // Opens the segment dialog from the editor's "Sine Wave" button.
  void OpenSineDialog() {
    Then([] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); });
    Then(Once([] { Press(Dialog_PgfDialog, 137); }));
  }
};

TEST_F(LockInWindowsProgramTest, TheOptionOffRefusesTheWindow) {
  Prepare(false);
  Then(NoDataFileAtStart);
  // While a protocol runs: only the Notebook line.
  Then([] {
    State_StimBase.ProtocolRunning = true;
    return Choose(SwitchMenu_WindowSwitch, "LockIn");
  });
  Then(Once([] {
    State_StimBase.ProtocolRunning = false;
    EXPECT_EQ(Count(NotebookLines(), kNotActivated), 1) << Said();
    EXPECT_FALSE(Has(AlertTexts(), kNotActivated));
    EXPECT_FALSE(W().open && W().showing);
  }));
  // Otherwise: the alert.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "LockIn"); });
  Then(Once([] {
    EXPECT_TRUE(Has(AlertTexts(), kNotActivated)) << Said();
    EXPECT_EQ(Count(NotebookLines(), kNotActivated), 1);
  }));
  ThenQuit();
  Run();
}

TEST_F(LockInWindowsProgramTest, ConfigurationWindowModesRefusalsAndKeys) {
  Prepare(true);
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "LockIn"); });
  Then(Once([] {
    ASSERT_TRUE(W().open && W().showing) << Said();
    EXPECT_STREQ(W().items[0]->text, "LockIn Configuration");
    LockInSettings& s = Settings_Setup.LockIn;
    // "On": mode 4 with manual calibration; "Off": mode 0 and 0 .. 360.
    s.LockIn_Calibration = 0;
    PickEntry(W(), Mode_LockInDialog, 1);
    EXPECT_EQ(s.LockIn_LMode, 4);
    EXPECT_EQ(s.LockIn_Calibration, 2);
    EXPECT_TRUE(W().items[ParentTrace_LockInDialog]->enabled);
    Press(W(), PhaseRange180_LockInDialog);
    EXPECT_TRUE(s.LockIn_PhaseRange180);
    PickEntry(W(), Mode_LockInDialog, 0);
    EXPECT_EQ(s.LockIn_LMode, 0);
    EXPECT_FALSE(s.LockIn_PhaseRange180);
    // Mode 0 computes nothing.
    Press(W(), Compute_LockInDialog);
    EXPECT_TRUE(Has(NotebookLines(), "LockIn mode is OFF.")) << Said();
    // The parent trace: entry 3 is display slot 1, "Linked Trace" 0.
    PickEntry(W(), Mode_LockInDialog, 1);
    PickEntry(W(), ParentTrace_LockInDialog, 2);
    EXPECT_EQ(s.LockIn_ParentTrace, 1);
    PickEntry(W(), ParentTrace_LockInDialog, 0);
    EXPECT_EQ(s.LockIn_ParentTrace, 0);
    // Without a data file.
    Press(W(), Compute_LockInDialog);
    EXPECT_TRUE(Has(AlertTexts(), "No open data file!")) << Said();
    // The impedance method's corrections show in the window.
    UpdateManualCorrection_LockInDialog(12.5, 0.8);
    EXPECT_DOUBLE_EQ(s.LockIn_ManualPhaseShift, 12.5);
    EXPECT_DOUBLE_EQ(s.LockIn_ManualAttenuation, 0.8);
  }));
  // A data file without marks.
  Then(Once([] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    EXPECT_TRUE(Storing_FileIO());
    Press(W(), Compute_LockInDialog);
    EXPECT_TRUE(Has(AlertTexts(), "There are no marked targets in the tree!")) << Said();
    EXPECT_FALSE(State_StimBase.MarkedOnly);
  }));
  // Escape hides the window.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "LockIn"); });
  Then(Once([] {
    EXPECT_TRUE(InFront(W()));
    PostKey_PEvents(27);
  }));
  Then([] { return !W().showing || ++idleCalls > 100000; });
  Then(Once([] { EXPECT_FALSE(W().showing); }));
  ThenQuit();
  Run();
}

TEST_F(LockInWindowsProgramTest, SineDialogTimingRules) {
  Prepare(true);
  Settings_Setup.LockIn.LockIn_LMode = 4;
  Settings_Setup.LockIn.LockIn_Calibration = 2;
  StoreConfiguration();
  Then(NoDataFileAtStart);
  OpenSineDialog();
  Then(Once([] {
    ASSERT_TRUE(SineDlg().open && SineDlg().showing) << Said();
    ASSERT_NE(Channel(), nullptr);
    EXPECT_TRUE(InLockInExtension_PgfHooks);
    skipAtOpening = Channel()->SineSkip;
    PickEntry(SineDlg(), Mode_LockInPgf, 2);
    EXPECT_EQ(Channel()->SineCycleMode, 2);
    if (!*static_cast<bool*>(SineDlg().items[Check_LockInPgf]->value)) Toggle(SineDlg(), Check_LockInPgf);
    // 1 kHz at 100 points: 10 us; the 0.5 ms segment has grown to the
    // cycle, with one Notebook line.
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 1000.0);
    TypeInt(SineDlg(), Points_LockInPgf, 100);
    EXPECT_NEAR(Sequence()->SampleInterval, 1e-5, 1e-12);
    EXPECT_NEAR(Segment(2)->Duration, 1e-3, 1e-12);
    EXPECT_EQ(Count(NotebookLines(), "Increased segment length to cycle length!"), 1) << Said();
    // 10 cycles in all: skip 12 becomes 9, average 15 becomes 10.
    EXPECT_EQ(*static_cast<int32_t*>(SineDlg().items[TotalCycles_LockInPgf]->value), 10);
    TypeInt(SineDlg(), Skip_LockInPgf, 12);
    EXPECT_EQ(Channel()->SineSkip, 9);
    // The timing check's question about the segments is cancelled, which
    // switches "Checking" off.
    QueueButton_PModal("Cancel");
    TypeInt(SineDlg(), Average_LockInPgf, 15);
    EXPECT_EQ(Channel()->SineAverage, 10);
    TypeInt(SineDlg(), Average_LockInPgf, 1);
    // A points count below 1 counts as 1: the interval stays finite.
    TypeInt(SineDlg(), Points_LockInPgf, 0);
    EXPECT_TRUE(std::isfinite(Sequence()->SampleInterval));
    EXPECT_GT(Sequence()->SampleInterval, 0.0);
    if (!*static_cast<bool*>(SineDlg().items[Check_LockInPgf]->value)) Toggle(SineDlg(), Check_LockInPgf);
    // 500 Hz at 100 points: 20 us.
    TypeInt(SineDlg(), Points_LockInPgf, 100);
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 500.0);
    EXPECT_NEAR(Sequence()->SampleInterval, 2e-5, 1e-12);
  }));
  // A stimulus trace rounds the points to a multiple of 4.
  Then(Once([] {
    // A cycle of 3.25 ms, which the interface (1.25 us steps) can sample
    // with 100 and 104 points.
    if (!*static_cast<bool*>(SineDlg().items[Check_LockInPgf]->value)) Toggle(SineDlg(), Check_LockInPgf);
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 1.0 / 3.25e-3);
    PickEntry(SineDlg(), StimTrace_LockInPgf, 1);
    EXPECT_EQ(Channel()->VChannel & 0xFF, 1);
    std::vector<int32_t> got;
    for (int32_t n : {101, 102, 99}) {
      if (!*static_cast<bool*>(SineDlg().items[Check_LockInPgf]->value)) Toggle(SineDlg(), Check_LockInPgf);
      TypeInt(SineDlg(), Points_LockInPgf, n);
      got.push_back(int32_t(std::lround(Channel()->SineCycle / Sequence()->SampleInterval)));
    }
    EXPECT_EQ(got, (std::vector<int32_t>{100, 104, 100})) << Said();
    PickEntry(SineDlg(), StimTrace_LockInPgf, 0);
  }));
  // Acquiring: the frequency is refused, cycles to average still change.
  Then(Once([] {
    const double cycle = Channel()->SineCycle;
    State_StimBase.Acquiring = true;
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 250.0);
    TypeInt(SineDlg(), Average_LockInPgf, 2);
    State_StimBase.Acquiring = false;
    EXPECT_DOUBLE_EQ(Channel()->SineCycle, cycle);
    EXPECT_EQ(Channel()->SineAverage, 2);
    EXPECT_TRUE(Has(NotebookLines(), "Cannot modify pgf-templates: still executing or acquiring... ")) << Said();
  }));
  // Cancel puts back what the dialog changed but the sample interval.
  Then(Once([] {
    const double interval = Sequence()->SampleInterval;
    Press(SineDlg(), Cancel_LockInPgf);
    EXPECT_FALSE(SineDlg().showing);
    EXPECT_FALSE(InLockInExtension_PgfHooks);
    EXPECT_EQ(Channel()->SineCycleMode, 0);
    EXPECT_NEAR(Channel()->SineCycle, 1e-3, 1e-12);
    EXPECT_EQ(Channel()->SineAverage, 1);
    EXPECT_EQ(Channel()->SineSkip, skipAtOpening);
    EXPECT_EQ(Channel()->StimFlags & (1u << 3), 0u);
    EXPECT_DOUBLE_EQ(Sequence()->SampleInterval, interval);
  }));
  ThenQuit();
  Run();
}

TEST_F(LockInWindowsProgramTest, KeepInTheTwoStimuliQuestionKeepsIntervalAndCycle) {
  Prepare(true, true);
  Then(NoDataFileAtStart);
  OpenSineDialog();
  Then(Once([] {
    ASSERT_TRUE(SineDlg().open && SineDlg().showing) << Said();
    PickEntry(SineDlg(), Mode_LockInPgf, 2);
    if (!*static_cast<bool*>(SineDlg().items[Check_LockInPgf]->value)) Toggle(SineDlg(), Check_LockInPgf);
    const double interval = Sequence()->SampleInterval, cycle = Channel()->SineCycle;
    QueueButton_PModal("Keep");
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 500.0);
    bool asked = false;
    for (const std::string& t : AlertTexts()) asked |= t.find("But there are 2 LockIn stimuli") != std::string::npos;
    EXPECT_TRUE(asked) << Said();
    EXPECT_DOUBLE_EQ(Sequence()->SampleInterval, interval);
    EXPECT_DOUBLE_EQ(Channel()->SineCycle, cycle);
    // "Modify" adapts it.
    QueueButton_PModal("Modify");
    TypeValue(SineDlg(), ReqFreq_LockInPgf, 500.0);
    EXPECT_NEAR(Sequence()->SampleInterval, 2e-5, 1e-12);
    EXPECT_EQ(Points(), 100);
    Press(SineDlg(), Done_LockInPgf);
  }));
  ThenQuit();
  Run();
}
