// Editing in the "PGF-Editor" window on the headless screen: the guard
// before every item, the binding of the items to the current sequence, the
// check after a change, the timing fields and the scan-rate conversions.
// Items are changed as the user changes them: the framework's guard, the
// new value played onto the item, then the window's after-event procedure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/OpenDialogFixture.h"
#include "tests/pgf_editor/PgfEditorFixture.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "platform/PModal.h"
#include "platform/PBackend.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

using PgfEditTest = PgfEditorFixture;

constexpr int32_t kVoltage2 = 46 + 14 + 2;  // column 2's voltage
constexpr int32_t kDuration2 = 46 + 14 + 3;

TEST_F(PgfEditTest, WhileAcquiringOnlyViewingItemsWork) {
  State_StimBase.Acquiring = true;
  const double before = Seg(2)->Voltage;
  Set(kVoltage2, 0.123);
  EXPECT_EQ(Seg(2)->Voltage, before);
  EXPECT_TRUE(Has(Lines(), "Cannot modify pgf-templates: still executing or acquiring... "));
  Press(27);  // "List"
  std::vector<std::string> listing = Lines();
  EXPECT_FALSE(Has(listing, "Cannot modify"));
  EXPECT_TRUE(Has(listing, "Test"));
  Press(3);  // cartoon view
  EXPECT_EQ(Settings_Setup.PgfViewKind, 1);
  Press(1);
  EXPECT_EQ(Settings_Setup.PgfViewKind, 0);
  EXPECT_TRUE(Lines().empty());
  State_StimBase.ProtocolRunning = true;
  State_StimBase.Acquiring = false;
  Press(30);
  EXPECT_TRUE(Has(Lines(), "still executing or acquiring"));
}

TEST_F(PgfEditTest, StoredTemplatesReadOnlyPoolsAndLockedConfigurationsRefuseChanges) {
  struct Case {
    const char* what;
    void (*setup)();
    int32_t item;
    const char* line;
  };
  const Case cases[] = {
      {"template view", [] { State_StimBase.ShowingReplaySeq = true; }, kVoltage2,
       "Cannot modify a stored pgf-template."},
      {"template view, sequence button", [] { State_StimBase.ShowingReplaySeq = true; }, 7,
       "Cannot modify a stored pgf-template."},
      {"read-only pool", [] { State_StimBase.PgfReadOnly = true; }, kVoltage2,
       "Cannot modify a read-only pgf-template."},
      {"read-only save", [] { State_StimBase.PgfReadOnly = true; }, 23, "Cannot save a read-only pgf-template."},
      {"locked new", [] { State_StimBase.Locked = true; }, 30,
       "Cannot create new pgf-template: Configuration is locked."},
      {"locked save before read-only", [] {
         State_StimBase.Locked = true;
         State_StimBase.PgfReadOnly = true;
       }, 23, "Cannot save pgf-template: Configuration is locked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase = *savedState;
    State_StimBase.Interactive = true;
    State_StimBase.MaxSamplePoints = 500000;
    ReplaySequence_PgfDialog = Seq();
    c.setup();
    State_StimBase.PgfChanged = false;
    EXPECT_TRUE(D().helpProc(c.item));
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    EXPECT_FALSE(State_StimBase.PgfChanged);
  }
  // Once the lock is known, the pool buttons are disabled and stay silent;
  // "New" still answers.
  State_StimBase = *savedState;
  State_StimBase.Locked = true;
  D().broadcastProc(7);
  for (int32_t i : {22, 23, 24, 28, 29, 31}) {
    EXPECT_FALSE(It(i)->enabled) << i;
    EXPECT_TRUE(D().helpProc(i)) << i;
  }
  EXPECT_TRUE(It(30)->enabled);
  EXPECT_TRUE(Lines().empty());
  State_StimBase.Locked = false;
  EXPECT_FALSE(D().helpProc(kVoltage2));
  EXPECT_TRUE(State_StimBase.PgfChanged);
}

TEST_F(PgfEditTest, TheWindowComesUpOnlyWithASequenceToShow) {
  EXPECT_TRUE(AllowToActivate_PgfDialog());
  State_StimBase.ShowingReplaySeq = true;
  EXPECT_FALSE(AllowToActivate_PgfDialog());
  EXPECT_EQ(Alerts(), std::vector<std::string>{"No data file is open!"});
  DataFileOpen_PgfHooks = [] { return true; };
  EXPECT_FALSE(AllowToActivate_PgfDialog());
  EXPECT_EQ(Alerts(), std::vector<std::string>{"You must select a target in the data tree first!"});
  // A template that is shown, then deleted with its series: the reload
  // finds nothing and leaves the window as it was.
  ReplaySequence_PgfDialog = Seq();
  EXPECT_TRUE(AllowToActivate_PgfDialog());
  UpdateReplay_PgfDialog(true);
  EXPECT_EQ(CurrentReplaySeq_PgfBase, Seq());
  ReplaySequence_PgfDialog = nullptr;
  UpdateReplay_PgfDialog(false);
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), nullptr);
  CloseIfShowReplay_PgfDialog();
  EXPECT_FALSE(State_StimBase.ShowingReplaySeq);
  EXPECT_FALSE(D().showing);
  EXPECT_EQ(Calls_PgfHooks, (std::vector<std::string>{"CancelChirp", "CancelLockIn", "CancelPhotometry"}));
}

TEST_F(PgfEditTest, AutomaticCurrentRangingNeedsOneSecondSamples) {
  for (double interval : {1.0, 0.999999}) {
    SCOPED_TRACE(interval);
    Seq()->SampleInterval = interval;
    Seq()->HTTemplate = 0;
    Chn()->CompMode = 0;
    Choose(kAutoRange_PgfFill, 2);
    if (interval == 1.0) {
      EXPECT_EQ(Seq()->HTTemplate, 1);
      EXPECT_EQ(Chn()->CompMode & 1u, 1u);
      EXPECT_TRUE(Alerts().empty());
    } else {
      EXPECT_EQ(Seq()->HTTemplate, 0);
      EXPECT_EQ(Alerts(), std::vector<std::string>{"Sample Interval must be >= 1.0s for Auto Current Range!"});
    }
  }
}

TEST_F(PgfEditTest, ItemsShowTheBoundSequence) {
  const int32_t row2 = RowBase_PgfFill(2);
  EXPECT_STREQ(It(row2)->text, "---");
  EXPECT_EQ(Value(row2 + 1), 9);   // DA list on "off"
  EXPECT_EQ(Value(row2 + 2), 17);  // AD list on "off"
  EXPECT_EQ(It(row2 + 1)->part.list.menu->entries[9].text, "off");
  EXPECT_EQ(It(row2 + 2)->part.list.menu->entries[17].text, "off");
  EXPECT_STREQ(It(RowBase_PgfFill(1))->text, "Ch-1");
  EXPECT_EQ(Value(RowBase_PgfFill(1)), 1);
  EXPECT_EQ(Value(kDuration2), Seg(2)->Duration);
  EXPECT_EQ(It(kVoltage2)->value, &Seg(2)->Voltage);
  // Column 4 has no segment: its items read "---".
  EXPECT_EQ(It(ColumnBase_PgfFill(4) + 2)->zeroText, 2);
  EXPECT_EQ(Value(ColumnBase_PgfFill(4) + 2), 0);

  // A voltage taken from the holding of a potentiostatic channel that
  // applies the stimulus scale reads "E-init".
  Chn()->StimFlags = 1;
  Chn()->AmplMode = 1;
  Seg(2)->VoltageSource = 1;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(VmembrText_PgfBase, "E-init");
  EXPECT_STREQ(It(173)->text, "E-initial [V]  (display)");
  EXPECT_STREQ(It(kVoltage2)->text, "E-init");
  // A sequence without a continuous segment loses its break settings.
  Seq()->CondBreak = true;
  Chn()->BreakMode = 2;
  UpdateEverything_PgfBase(false);
  EXPECT_FALSE(Seq()->CondBreak);
  EXPECT_EQ(Chn()->BreakMode, 0);
}

// The break on an input's level belongs to every sequence that runs
// continuously: a sweep of 1 s or more, processed while it runs, keeps it
// (the impedance scan's current guard); a shorter sweep, or one whose
// continuous redraw is off, loses it when the editor shows it.
TEST_F(PgfEditTest, TheBreakStaysWithASequenceThatRunsContinuously) {
  struct Case {
    double duration;
    bool noRedraw;
    uint8_t kept;
  };
  for (const Case c : {Case{2.0, false, 3}, Case{0.2, false, 0}, Case{2.0, true, 0}}) {
    for (int32_t k = 1; k <= Entries_Tree(Chn()); ++k) Seg(k)->Duration = c.duration / Entries_Tree(Chn());
    Seq()->NoContRedraw = c.noRedraw;
    Chn()->BreakMode = 3;
    Chn()->BreakLevel = 1e-6;
    UpdateEverything_PgfBase(false);
    EXPECT_EQ(Chn()->BreakMode, c.kept) << c.duration << " s, redraw off " << c.noRedraw;
  }
}

TEST_F(PgfEditTest, AChangeThatFailsTheCheckIsUndoneAndRepeatedFailuresSwitchCheckingOff) {
  // The check refuses any segment longer than 1 s.
  CheckStim_PgfHooks = [](TreeHandle, Stimulation* s, bool&, bool, bool) {
    bool ok = true;
    for (int32_t k = 1; k <= Entries_Tree(Chn()); ++k) ok = ok && Seg(k)->Duration <= 1.0;
    s->IsValid = ok;
    return ok;
  };
  const double before = Seg(2)->Duration;
  Set(kDuration2, 5.0);
  EXPECT_EQ(Seg(2)->Duration, before);
  EXPECT_TRUE(CheckingEnabled_PgfBase);
  EXPECT_STREQ(It(kChecking_PgfFill)->text, "Checking");

  Seg(3)->Duration = 7.0;  // already wrong: the undo cannot help
  Set(kDuration2, 5.0);
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  EXPECT_TRUE(Has(Alerts(), "Checking disabled because of multiple errors !"));
  EXPECT_STREQ(It(kChecking_PgfFill)->text, "NOT Checking");
  // Edits go on unchecked; leaving the editor switches checking on again.
  Set(kDuration2, 0.5);
  EXPECT_EQ(Seg(2)->Duration, 0.5);
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_TRUE(CheckingEnabled_PgfBase);

  // An invalid sequence whose name another one has is named in an alert.
  Seg(3)->Duration = 0.5;
  GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Test");
  Seq()->IsValid = false;
  ActivateChecks(false, true);
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Stimulus name \"Test\" is not unique!"});
}

TEST_F(PgfEditTest, RampsConvertBetweenDurationAndScanRate) {
  // Holding -0.1 V, a ramp to 0.2 V in column 2.
  Chn()->Holding = -0.1;
  Seg(1)->VoltageSource = 1;
  Seg(1)->Voltage = 0.0;
  Seg(2)->SegmentClass = 1;
  Seg(2)->Voltage = 0.2;
  Seq()->UseScanRates = true;
  UpdateEverything_PgfBase(false);
  const int32_t rate2 = ColumnBase_PgfFill(2) + 8;
  struct Case {
    double rate, duration, storedRate;
  };
  for (const Case& c : {Case{0.5, 0.6, 0.5}, Case{-0.5, 0.6, 0.5}, Case{0.0, 0.0, 0.0},
                        Case{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0}}) {
    SCOPED_TRACE(c.rate);
    Set(rate2, c.rate);
    EXPECT_NEAR(Seg(2)->Duration, c.duration, 1e-12);
    EXPECT_NEAR(Seg(2)->ScanRate, c.storedRate, 1e-12);
  }
  Set(kDuration2, 0.3);
  EXPECT_NEAR(Seg(2)->ScanRate, 1.0, 1e-12);
  EXPECT_EQ(Seg(1)->ScanRate, 0.0);  // not a ramp
  Set(kDuration2, 0.0);
  EXPECT_EQ(Seg(2)->ScanRate, 0.0);

  Choose(154, 1);  // back to durations
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(Seg(k)->ScanRate, 1.0) << k;
  EXPECT_EQ(Seg(2)->DeltaTIncrement, 0.0);
  EXPECT_FALSE(It(rate2)->defined);
  EXPECT_STREQ(It(39)->text, "t-fact./incr.");
  Choose(154, 2);
  EXPECT_TRUE(It(rate2)->defined);
  EXPECT_STREQ(It(39)->text, "Scan-fact./incr.");
}

TEST_F(PgfEditTest, TimingFieldsKeepTheSequenceConsistent) {
  // Sweeps of 0.5 s: an interval of 0.1 s is raised, 0 is accepted.
  Seq()->NumberSweeps = 10;
  for (int32_t k = 1; k <= 3; ++k) Seg(k)->Duration = k == 2 ? 0.3 : 0.1;
  Set(155, 0.1);
  EXPECT_NEAR(Seq()->SweepInterval, 0.5, 1e-9);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Sweep Interval must be at least sweep duration (or zero)."});
  Set(155, 0.0);
  EXPECT_EQ(Seq()->SweepInterval, 0.0);
  EXPECT_TRUE(Alerts().empty());

  struct Start {
    double time;
    int32_t segment;
  };
  for (const Start& c : {Start{2e-6, 1}, Start{1e-6, 0}}) {
    Seq()->DataStartSegment = 0;
    Set(189, c.time);
    EXPECT_EQ(Seq()->DataStartSegment, c.segment) << c.time;
  }
  Seq()->DataStartSegment = 2;
  Seq()->DataStartTime = 0.01;
  Set(187, 0);
  EXPECT_EQ(Seq()->DataStartTime, 0.0);

  // A sample interval of 0 cannot be realised; the interface's nearest one
  // takes its place.
  Seq()->SampleInterval = 0.0;
  CheckIfSampleMultiple_PgfProcs();
  EXPECT_GT(Seq()->SampleInterval, 0.0);
}

TEST_F(PgfEditTest, PoolParametersThatAreNotNumbersBecomeZero) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Set(193, 2.5);
    EXPECT_EQ(PgfPoolRoot_PgfBase->ParamValues[0][0], 2.5);
    PgfPoolRoot_PgfBase->ParamValues[0][2] = bad;  // stored by another window
    Set(195, bad);
    EXPECT_TRUE(std::isfinite(PgfPoolRoot_PgfBase->ParamValues[0][1]));
    EXPECT_EQ(PgfPoolRoot_PgfBase->ParamValues[0][2], 0.0);
  }
  EXPECT_TRUE(Has(Calls_PgfHooks, "UpdatePgfParamList"));
}

TEST_F(PgfEditTest, NeighbourServicesAnswerWithTheirLeastForms) {
  Press(142);  // "Auto Sample" without a potentiostat
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Auto Sample: no potentiostat available!"});
  Assign_Strings(Seq()->AnalName, "IV");
  UpdateEverything_PgfBase(false);
  Press(147);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Analysis \"IV\" not found."});
  AnalysisMethods_PgfHooks.push_back("IV");
  Press(147);
  EXPECT_TRUE(Alerts().empty());
  Calls_PgfHooks.clear();
  Seg(1)->SegmentClass = 3;
  UpdateEverything_PgfBase(false);
  EXPECT_FALSE(It(137)->hidden);
  Press(137);
  EXPECT_TRUE(Has(Calls_PgfHooks, "SineExtension"));
  // A sub-dialog in front: the next activation only clears its flag.
  InLockInExtension_PgfHooks = true;
  Activate_PgfDialog();
  EXPECT_FALSE(InLockInExtension_PgfHooks);
}

TEST_F(PgfEditTest, CopyGivesTheListingOrThePreviewPicture) {
  ToClipboard_PgfDialog();
  EXPECT_NE(GetClipboardText_PBackend().find("Test"), std::string::npos);
  Press(3);  // cartoon view: the preview as a picture named after the sequence
  ToClipboard_PgfDialog();
  EXPECT_TRUE(Has(Calls_PgfHooks, "SetOutput NoName_Test"));
}

TEST_F(PgfEditTest, TheFullViewIsDrawnWithTheBoundValues) {
  Update_ModDialog(&D());
  ForceUpdate_ModDialog(&D());
  EXPECT_STREQ(It(5)->text, "Test");
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(It(ColumnBase_PgfFill(n) + 3)->value, &Seg(n)->Duration) << n;
  const char* path = "pgf_editor_full_view.png";
  ASSERT_TRUE(WriteWindowPNG_PScreen(D().systemWindow, path));
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  std::fclose(f);
  const uint32_t width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
  const uint32_t height = (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23];
  EXPECT_EQ(width, 604u);
  EXPECT_EQ(height, 531u);
}

}  // namespace
