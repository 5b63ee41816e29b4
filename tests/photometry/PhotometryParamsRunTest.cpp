// The "Photometry Parameters" window of the pulse generator editor in the
// whole program (`make run`'s configuration with photometry on a "pti
// DeltaRAM"): opened from the editor's "Photometry" button for the
// wavelength channel of a sequence, it refuses more segments per cycle
// than the channel has, restores segments, cycles and adapt on Cancel,
// refuses adapting when the wavelength channel is the only output, keeps
// three segments on Trunc when a W3 channel needs them, refuses changes
// while acquiring, and its "Checking" switch blinks while it is off.
#include <gtest/gtest.h>

#include <string>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "dialogs/ModDialog.h"
#include "control/WindowSwitch.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryParamsWindow.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

DialogRecord& W() { return Dialog_PhotometryPgf; }
StimChannel* Wave() { return static_cast<StimChannel*>(Get_Tree(GetCurrentSequence_PgfDialog(), 2)); }
int32_t Segments(StimChannel* c) { return Entries_Tree(c); }

void TypeInt(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

class PhotometryParamsRunTest : public ProgramRunFixture {
 protected:
  static StimChannel* NewChannel(Stimulation* s) {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, s));
    FillDefaultChannel_PgfPool(c);
    return c;
  }
  static void NewSegment(Stimulation* s, StimChannel* c, double value, double duration) {
    auto* g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
    FillDefaultStimSegment_PgfPool(s, g);
    g->Voltage = value, g->Duration = duration;
  }
  // "Photo": a stimulus of 100 ms on DA-0, the wavelength channel on DA-1
  // with three segments of 5 ms (two per cycle), a W1 and a W3 channel.
  void Prepare() {
    WriteConfiguration();
    ProgramSettings& st = Settings_Setup;
    InstallHooks_Photometry();
    st.PhotoKind = 4;
    InitParams_79(st.Photo, 4);
    st.Photo.DeadTime = 0.001;
    InitModule_PgfPool();
    Shutdown_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    FillDefaultStimulation_PgfPool(s, "Photo");
    s->SampleInterval = 1e-4;
    auto* stim = static_cast<StimChannel*>(Get_Tree(s, 1));
    FillDefaultChannel_PgfPool(stim);
    while (Entries_Tree(stim) > 0) {
      void* g = Get_Tree(stim, 1);
      Delete_Tree(PgfPoolTree_PgfBase, g);
    }
    stim->DacChannel = 0, stim->AdcChannel = 0;
    NewSegment(s, stim, 0.0, 0.1);
    StimChannel* wave = NewChannel(s);
    wave->DacMode = 1, wave->DacChannel = 1, wave->StimFlags = 1u << 4, wave->OwnTime = true;
    wave->AdcMode = 0;
    wave->PhotoSegmentNo = 2, wave->PhotoMaxCycles = 4, wave->PhotoAdaptMax = false;
    for (double nm : {340.0, 380.0, 360.0}) NewSegment(s, wave, nm, 0.005);
    for (int32_t kind : {1, 3}) {
      StimChannel* c = NewChannel(s);
      c->DacMode = 0, c->StimFlags = 0, c->PhotoIndex = kind, c->LinkChannel = 2;
      c->AdcMode = 1, c->AdcChannel = 2;
      NewSegment(s, c, 0.0, 0.1);
    }
    Assign_Strings(st.PgfFile, StrIn::C((tmp + "Galvora.pgf").c_str()));
    ASSERT_TRUE(Save_PgfPool());
    Shutdown_PgfPool();
    StoreConfiguration();
  }
};

std::string title;
int32_t height = 0;

TEST_F(PhotometryParamsRunTest, TheWindowEditsTheWavelengthChannelsCycle) {
  Prepare();
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); });
  Then(Once([] {
    // The wavelength channel made current shows the editor's button.
    ActiveChnIndex_PgfBase = 2;
    UpdateEverything_PgfBase(false);
    Press(Dialog_PgfDialog, 139);
  }));
  Then(Once([] {
    ASSERT_TRUE(W().open && W().showing) << Said();
    EXPECT_STREQ("Photometry Parameters", W().items[0]->text);
    int32_t top = 0, left = 0, h = 0, w = 0;
    GetWindowPos_ModDialog(&W(), top, left, h, w);
    EXPECT_EQ(148, h);
    EXPECT_EQ(200, w);
    EXPECT_TRUE(InPhotometryExtension_PgfHooks);
    StimChannel* c = Wave();
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(c, Source_PhotometryPgf);
    // More segments per cycle than the channel has.
    TypeInt(W(), Segments_PhotometryPgf, 5);
    EXPECT_TRUE(Has(AlertTexts(), "You have not defined enough segments yet!")) << Said();
    EXPECT_EQ(2, c->PhotoSegmentNo);
    // Cancel restores segments, cycles and adapt.
    TypeInt(W(), Segments_PhotometryPgf, 3);
    EXPECT_EQ(3, c->PhotoSegmentNo);
    TypeInt(W(), Cycles_PhotometryPgf, 7);
    EXPECT_EQ(7, c->PhotoMaxCycles);
    Toggle(W(), Adapt_PhotometryPgf);
    EXPECT_TRUE(c->PhotoAdaptMax) << Said();
    Press(W(), Cancel_PhotometryPgf);
    EXPECT_FALSE(W().showing);
    EXPECT_FALSE(InPhotometryExtension_PgfHooks);
    EXPECT_EQ(2, c->PhotoSegmentNo);
    EXPECT_EQ(4, c->PhotoMaxCycles);
    EXPECT_FALSE(c->PhotoAdaptMax);
  }));
  Then(Once([] {
    Press(Dialog_PgfDialog, 139);
    StimChannel* c = Wave();
    // The wavelength channel as the only output: no adapting.
    auto* stim = static_cast<StimChannel*>(Get_Tree(GetCurrentSequence_PgfDialog(), 1));
    stim->DacMode = 0;
    Toggle(W(), Adapt_PhotometryPgf);
    EXPECT_TRUE(Has(AlertTexts(), "\"Adapt to Maximal Length\" requires more than one DA-channel.")) << Said();
    EXPECT_FALSE(c->PhotoAdaptMax);
    EXPECT_TRUE(W().items[Cycles_PhotometryPgf]->enabled);
    stim->DacMode = 1;
    // Trunc: the W3 channel needs three segments of the wavelength channel.
    NewSegment(GetCurrentSequence_PgfDialog(), c, 400, 0.005);
    Press(W(), Trunc_PhotometryPgf);
    c = Wave();
    EXPECT_EQ(3, Segments(c)) << Said();
    // Nothing changes while a series is acquired.
    State_StimBase.Acquiring = true;
    TypeInt(W(), Cycles_PhotometryPgf, 9);
    State_StimBase.Acquiring = false;
    EXPECT_NE(9, c->PhotoMaxCycles);
    EXPECT_TRUE(Has(NotebookLines(), "Cannot modify pgf-templates: still executing or acquiring... ")) << Said();
  }));
  // With checking off, the switch blinks twice a second.
  Then(Once([] {
    DialogItem& check = *W().items[Check_PhotometryPgf];
    if (*static_cast<bool*>(check.value)) Toggle(W(), Check_PhotometryPgf);
    EXPECT_FALSE(*static_cast<bool*>(check.value));
    title = check.inverted ? "inverted" : "plain";
  }));
  Then([] {
    AdvanceFakeClock(0.05);
    const std::string now = W().items[Check_PhotometryPgf]->inverted ? "inverted" : "plain";
    if (now != title) {
      ++height;
      title = now;
    }
    return height >= 2 || idleCalls > 20000;
  });
  Then(Once([] {
    EXPECT_GE(height, 2);
    Press(W(), Done_PhotometryPgf);
    EXPECT_FALSE(W().showing);
  }));
  ThenQuit();
  Run();
}

}  // namespace
