// The chirp windows in the whole program, headless: the pulse generator's
// "Chirpwave Parameters" dialog (opening, mode and minimum-points rules,
// Cancel, Done) and the "Spectroscopy Configuration" window (its list and
// group rules, its refusals and the Escape key).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "method_window/ChirpDialog.h"
#include "methods/Chirp.h"
#include "methods/ChirpPgf.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

constexpr const char* kNotActivated =
    "The Spectroscopy Option in the Configuration Window has not been activated yet!";

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

// The pool's first sequence at 10 us: a constant segment and, with chirp,
// a linear chirp of 1000 points from 10 Hz to 1000 Hz.
bool WritePool(bool chirp) {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "Chirp");
  sequence->SampleInterval = 1e-5;
  auto* channel = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (channel == nullptr) return false;
  FillDefaultChannel_PgfPool(channel);
  channel->ChirpKind = 0;
  channel->ChirpStartFreq = 10.0;
  channel->ChirpEndFreq = 1000.0;
  channel->ChirpAmplitude = 0.05;
  channel->ChirpMinPoints = 10.0;
  while (Entries_Tree(channel) > 0) {
    void* last = Get_Tree(channel, Entries_Tree(channel));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  for (int32_t k = 0; k < (chirp ? 2 : 1); ++k) {
    auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, channel));
    if (segment == nullptr) return false;
    FillDefaultStimSegment_PgfPool(sequence, segment);
    segment->SegmentClass = k == 0 ? 0 : 5;
    segment->Duration = 0.01;
  }
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

DialogRecord& Dlg() { return Dialog_ChirpPgf; }
DialogRecord& W() { return Dialog_ChirpDialog; }
StimChannel* Channel() { return GetCurrentChannel_PgfDialog(); }

}  // namespace

class ChirpWindowsProgramTest : public ProgramRunFixture {
 protected:
  void Prepare(bool spectroscopy, bool chirp) {
    WriteConfiguration();
    Settings_Setup.SpectroscopyOn = spectroscopy;
    Settings_Setup.ChirpShow = false;
    ASSERT_TRUE(WritePool(chirp));
    StoreConfiguration();
  }
  void OpenChirpDialog() {
    Then([] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); });
    Then(Once([] { Press(Dialog_PgfDialog, 140); }));
  }
};

TEST_F(ChirpWindowsProgramTest, ChannelWithoutChirpSegmentIsRefused) {
  Prepare(true, false);
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); });
  Then(Once([] {
    // The editor hides its "Chirp Wave" button; the dialog refuses too.
    EXPECT_TRUE(Dialog_PgfDialog.items[140]->hidden);
    ChirpExtension_PgfHooks();
    EXPECT_TRUE(Has(AlertTexts(), "This channel has no Chirp segments.")) << Said();
    EXPECT_FALSE(InChirpExtension_PgfHooks);
    EXPECT_FALSE(Dlg().open && Dlg().showing);
  }));
  ThenQuit();
  Run();
}

TEST_F(ChirpWindowsProgramTest, SegmentDialogModesCancelAndDone) {
  Prepare(true, true);
  Then(NoDataFileAtStart);
  OpenChirpDialog();
  Then(Once([] {
    ASSERT_TRUE(Dlg().open && Dlg().showing) << Said();
    ASSERT_NE(Channel(), nullptr);
    EXPECT_TRUE(InChirpExtension_PgfHooks);
    StimChannel* c = Channel();
    const StimChannel before = *c;
    // Spectroscopy: the band of a 1000-point segment at 10 us; the check
    // that follows fails (no power of two: its alert) and its offer to
    // adapt is declined, which leaves the values and switches checking off.
    QueueButton_PModal("OK");
    QueueButton_PModal("No");
    PickEntry(Dlg(), Mode_ChirpPgf, 2);
    EXPECT_EQ(c->ChirpKind, 2);
    EXPECT_NE(c->StimFlags & kUseForSpectroscopy_Chirp, 0);
    EXPECT_DOUBLE_EQ(c->ChirpEndFreq, 50000.0);
    EXPECT_DOUBLE_EQ(c->ChirpStartFreq, 50.0);
    EXPECT_DOUBLE_EQ(c->ChirpMinPoints, 2.0);
    EXPECT_TRUE(Dlg().items[StartFreq_ChirpPgf]->hidden);
    EXPECT_FALSE(Dlg().items[StartFreqShow_ChirpPgf]->hidden);
    EXPECT_FALSE(Dlg().items[Skip_ChirpPgf]->hidden);
    TypeValue(Dlg(), MinPoints_ChirpPgf, 5.0);
    EXPECT_DOUBLE_EQ(c->ChirpMinPoints, 8.0);
    // Back to linear: the values stay.
    PickEntry(Dlg(), Mode_ChirpPgf, 0);
    EXPECT_EQ(c->StimFlags & kUseForSpectroscopy_Chirp, 0);
    EXPECT_DOUBLE_EQ(c->ChirpEndFreq, 50000.0);
    EXPECT_DOUBLE_EQ(c->ChirpStartFreq, 50.0);
    EXPECT_TRUE(Dlg().items[Skip_ChirpPgf]->hidden);
    // Linear at 100 us from 10 to 1000 Hz: 20 points a cycle make 500 Hz.
    GetCurrentSequence_PgfDialog()->SampleInterval = 1e-4;
    c->ChirpStartFreq = 10.0;
    c->ChirpEndFreq = 1000.0;
    TypeValue(Dlg(), MinPoints_ChirpPgf, 20.0);
    EXPECT_NEAR(c->ChirpEndFreq, 500.0, 1e-9);
    TypeValue(Dlg(), Amplitude_ChirpPgf, 0.25);
    EXPECT_DOUBLE_EQ(c->ChirpAmplitude, 0.25);
    // Cancel gives every parameter back.
    Press(Dlg(), Cancel_ChirpPgf);
    EXPECT_FALSE(Dlg().showing);
    EXPECT_FALSE(InChirpExtension_PgfHooks);
    EXPECT_EQ(c->ChirpKind, before.ChirpKind);
    EXPECT_EQ(c->StimFlags, before.StimFlags);
    EXPECT_EQ(c->ChirpStartFreq, before.ChirpStartFreq);
    EXPECT_EQ(c->ChirpEndFreq, before.ChirpEndFreq);
    EXPECT_EQ(c->ChirpMinPoints, before.ChirpMinPoints);
    EXPECT_EQ(c->ChirpAmplitude, before.ChirpAmplitude);
    EXPECT_EQ(c->ChirpSkip, before.ChirpSkip);
    EXPECT_EQ(c->PreChirp, before.PreChirp);
    GetCurrentSequence_PgfDialog()->SampleInterval = 1e-5;
    // A Cancel with the flag clear (the editor closing) changes nothing.
    c->ChirpAmplitude = 0.125;
    DoCancel_ChirpPgf();
    EXPECT_DOUBLE_EQ(c->ChirpAmplitude, 0.125);
  }));
  // Done keeps the edits, also when the editor closes before its next
  // activation.
  OpenChirpDialog();
  Then(Once([] {
    ASSERT_TRUE(Dlg().showing) << Said();
    TypeValue(Dlg(), Amplitude_ChirpPgf, 0.5);
    Press(Dlg(), Done_ChirpPgf);
    EXPECT_FALSE(Dlg().showing);
    EXPECT_TRUE(InChirpExtension_PgfHooks);
    CancelChirp_PgfHooks();
    EXPECT_DOUBLE_EQ(Channel()->ChirpAmplitude, 0.5);
  }));
  // While a protocol runs the items are refused.
  OpenChirpDialog();
  Then(Once([] {
    State_StimBase.ProtocolRunning = true;
    PickEntry(Dlg(), Mode_ChirpPgf, 1);
    State_StimBase.ProtocolRunning = false;
    EXPECT_EQ(Channel()->ChirpKind, 0);
    EXPECT_TRUE(Has(NotebookLines(), "Cannot modify pgf-templates: still executing or acquiring... ")) << Said();
    Press(Dlg(), Cancel_ChirpPgf);
  }));
  ThenQuit();
  Run();
}

TEST_F(ChirpWindowsProgramTest, SpectroscopyOffRefusesTheWindow) {
  Prepare(false, true);
  Then(NoDataFileAtStart);
  Then([] {
    State_StimBase.ProtocolRunning = true;
    return Choose(SwitchMenu_WindowSwitch, "Spectroscopy");
  });
  Then(Once([] {
    State_StimBase.ProtocolRunning = false;
    EXPECT_TRUE(Has(NotebookLines(), kNotActivated)) << Said();
    EXPECT_FALSE(Has(AlertTexts(), kNotActivated));
  }));
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Spectroscopy"); });
  Then(Once([] {
    EXPECT_TRUE(Has(AlertTexts(), kNotActivated)) << Said();
    EXPECT_FALSE(W().open && W().showing);
  }));
  ThenQuit();
  Run();
}

TEST_F(ChirpWindowsProgramTest, ConfigurationWindowListsGroupsAndKeys) {
  Prepare(true, true);
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Spectroscopy"); });
  Then(Once([] {
    ASSERT_TRUE(W().open && W().showing) << Said();
    EXPECT_STREQ(W().items[0]->text, "Spectroscopy Configuration");
    ChirpSettings& s = ChirpSettings_Chirp;
    const int16_t n = Settings_Setup.ShownTraces;
    // The parent: "All" stores -1 and shows as "All" again.
    PickEntry(W(), Parent_ChirpDialog, int16_t(n + 1));
    EXPECT_EQ(s.ParentTrace, -1);
    Configure_ChirpDialog();
    EXPECT_EQ(*static_cast<uint8_t*>(W().items[Parent_ChirpDialog]->value), n + 1);
    PickEntry(W(), Parent_ChirpDialog, 1);
    EXPECT_EQ(s.ParentTrace, 1);
    // The correction: "None" is 0, the first trace buffer 33.
    PickEntry(W(), Correction_ChirpDialog, int16_t(n + 3));
    EXPECT_EQ(s.CorrectionMode, 33);
    PickEntry(W(), Correction_ChirpDialog, 2);
    EXPECT_EQ(s.CorrectionMode, 1);
    PickEntry(W(), Correction_ChirpDialog, 0);
    EXPECT_EQ(s.CorrectionMode, 0);
    // The reference group.
    s.RefElementResistor = 0.0;
    s.RefElementCorrection = false;
    Toggle(W(), RefCorrection_ChirpDialog);
    EXPECT_TRUE(s.RefElementCorrection);
    EXPECT_DOUBLE_EQ(s.RefElementResistor, 10000.0);
    Press(W(), RefUseResistor_ChirpDialog);
    EXPECT_TRUE(s.RefElementUseRes);
    EXPECT_TRUE(W().items[RefResistor_ChirpDialog]->enabled);
    // The radio button plays back the value its click leaves (FALSE).
    MacroItem measured{};
    measured.value.boolean = false;
    Play(W(), RefUseMeasured_ChirpDialog, measured);
    EXPECT_FALSE(s.RefElementUseRes);
    EXPECT_FALSE(W().items[RefResistor_ChirpDialog]->enabled);
    // Log compression: a factor below 1 becomes 2.
    s.LogCompFactor = 0.5;
    s.LogCompression = false;
    Toggle(W(), LogCompression_ChirpDialog);
    EXPECT_TRUE(s.LogCompression);
    EXPECT_DOUBLE_EQ(s.LogCompFactor, 2.0);
    EXPECT_TRUE(W().items[LogCompFactor_ChirpDialog]->enabled);
    // Without a data file nothing is computed.
    Press(W(), Compute_ChirpDialog);
    EXPECT_TRUE(Has(AlertTexts(), "No open data file!")) << Said();
  }));
  // Escape hides the window.
  Then(Once([] {
    EXPECT_TRUE(InFront(W()));
    PostKey_PEvents(27);
  }));
  Then([] { return !W().showing || ++idleCalls > 100000; });
  Then(Once([] { EXPECT_FALSE(W().showing); }));
  ThenQuit();
  Run();
}
