// The solution changer: the outputs of a slot as the device on the lines
// sees them (the simulated interface's output log), the current solution,
// the protocol event, the window's slot count and the settings it takes.
#include <cmath>
#include <limits>

#include "SolutionsFixture.h"
#include "core/TextFile.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"

namespace {

// Fixture that routes the changer's marker hook into `markers` for the length of each test.
// `saved` is set when the fixture is built, before SetUp swaps the hook, so TearDown puts back
// whatever hook was there before.
class SolChangerTest : public SolutionsFixture {
 protected:
  void SetUp() override {
    // `markers` is static and so outlives a test; clearing it here keeps one test's markers out of
    // the next.
    SolutionsFixture::SetUp();
    markers.clear();
    // The hook has a plain function-pointer type (see `saved`), so only a captureless lambda
    // converts to it, and that is why it writes to a static list. Each call is kept as
    // "kind/number text", e.g. "1/0 wash".
    AddMarker_SolChanger = [](uint8_t kind, int32_t number, RealTimeSeconds, StrIn text, StrOut) {
      markers.push_back(std::to_string(kind) + "/" + std::to_string(number) + " " + text.s);
      return true;
    };
  }
  void TearDown() override {
    // The hook is restored before the base fixture's own teardown runs.
    AddMarker_SolChanger = saved;
    SolutionsFixture::TearDown();
  }
  static ChangerSlot Slot(uint8_t kind, double volts = 0, int32_t solution = 0, int16_t word = 0) {
    return ChangerSlot{volts, solution, word, kind, false};
  }
  // Fills slots 0..n-1 and sets the stored count to n before initializing. The output log is then
  // cleared, so Volts and Word see only what later Set or event calls write.
  void Open(std::vector<ChangerSlot> slots) {
    for (size_t i = 0; i < slots.size(); ++i) Slots_SolChanger[i] = slots[i];
    StoredSlots_SolChanger = static_cast<int32_t>(slots.size());
    ASSERT_TRUE(Initialize_SolChanger());
    ClearOutputLog_TanqSim();
  }
  // Slot s is selected through dialog item 3+s, so item 3 is slot 0 and item 19 is slot 16.
  void Set(int32_t s) { Execute_ModDialog(&Dialog_SolChanger, 3 + s); }
  // The volts DA n took, in order.
  static std::vector<double> Volts(int32_t n) {
    std::vector<double> v;
    for (const OutputChange_TanqSim& e : OutputLog_TanqSim())
      if (e.output == n) v.push_back(std::round(e.volts * 1000.0) / 1000.0);
    return v;
  }
  static uint16_t Word() { return DigitalOut_TanqSim(0); }
  // The marker flag is set only when a text is given; snprintf cuts a longer marker to the size of
  // markerText.
  static ProtocolEvent Event(uint8_t slot, const char* marker) {
    ProtocolEvent e{};
    e.kind = SolChanger_EventKind;
    auto& p = Params_ProtBase<SolChangerParams>(&e);
    p.solution = slot;
    p.markerGiven = marker != nullptr;
    if (marker) std::snprintf(p.markerText, sizeof p.markerText, "%s", marker);
    return e;
  }

  static inline std::vector<std::string> markers;
  bool (*saved)(uint8_t, int32_t, RealTimeSeconds, StrIn, StrOut) = AddMarker_SolChanger;
};

TEST_F(SolChangerTest, SlotsOnOneDaNeverPassZeroOnTheirWayAndOffSetsItOnce) {
  Open({Slot(9), Slot(2, 5.0, 12), Slot(2, 3.0, 7)});
  // Going from slot 1 to slot 2 writes 5.0 V and then 3.0 V, with no 0 V between them. Slot 0 then
  // writes a single 0 V.
  Set(1);
  Set(2);
  EXPECT_EQ(std::vector<double>({5.0, 3.0}), Volts(2));
  ClearOutputLog_TanqSim();
  Set(0);
  EXPECT_EQ(std::vector<double>{0.0}, Volts(2));
  EXPECT_EQ(7, Settings_Setup.ExtSols[0]);  // slot 0 leaves the solution
  EXPECT_EQ(1, Dialog_SolChanger.items[3]->value ? *static_cast<uint8_t*>(Dialog_SolChanger.items[3]->value) : -1);
}

TEST_F(SolChangerTest, BitsAndTheWordFollowTheSelectedSlot) {
  Open({Slot(9), Slot(16), Slot(18), Slot(11, 0, 0, 0x00C0)});
  Set(1);
  // The 0x0028 mask keeps two bits: slot 1 leaves only 0x0008 set and slot 2 leaves only 0x0020
  // set.
  EXPECT_EQ(0x0008, Word() & 0x0028);
  Set(2);
  EXPECT_EQ(0x0020, Word() & 0x0028);
  Set(3);
  EXPECT_EQ(0x00C0, Word());
  // Another slot leaves the word, apart from the bits of "Dig-" slots.
  Set(1);
  // Slot 3's word 0x00C0 stays in place, and slot 1 adds its bit to it: 0x00C0 | 0x0008 = 0x00C8.
  EXPECT_EQ(0x00C8, Word());
}

TEST_F(SolChangerTest, ASlotMakesItsSolutionCurrentUnlessAcquiring) {
  Open({Slot(9), Slot(9), Slot(9), Slot(9, 0, 12)});
  Set(3);
  EXPECT_EQ(12, Settings_Setup.ExtSols[0]);
  // The slot's solution changes while a Series is acquiring, so selecting it again keeps 12 and
  // prints a single refusal line.
  Slots_SolChanger[3].solutionIndex = 5;
  State_StimBase.Acquiring = true;
  DefaultLines_Hooks.clear();
  Set(3);
  EXPECT_EQ(12, Settings_Setup.ExtSols[0]);
  EXPECT_EQ(std::vector<std::string>{"!Cannot change solutions while acquiring a Series!"}, DefaultLines_Hooks);
}

// The potentiostat's stimulus DA is never written, not even to 0 V.
TEST_F(SolChangerTest, TheStimulusDaIsLeftAlone) {
  // With this hook, DA 0 counts as the potentiostat's stimulus output.
  Services_IOControlHooks.isStimDac = [](int32_t da) { return da == 0; };
  Open({Slot(9), Slot(0, 2.0), Slot(0, 1.0)});
  DefaultLines_Hooks.clear();
  Set(1);
  Set(0);
  EXPECT_TRUE(Volts(0).empty());
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_NE(std::string::npos, DefaultLines_Hooks[0].find("DA-0 carries the stimulus"));
}

TEST_F(SolChangerTest, TheEventSelectsItsSlotAfterTheMarkerAndIgnoresOthers) {
  std::vector<ChangerSlot> slots(9, Slot(9));
  slots[8] = Slot(3, 1.5, 4);
  Open(slots);
  // Nine slots are open (0 to 8), so slot 9 is out of range: no marker is added and one line is
  // printed. Slot 255, given without a marker, is tried next.
  ProtocolEvent beyond = Event(9, "late");
  char error[80] = "";
  DefaultLines_Hooks.clear();
  ExecuteEvent_SolChanger(&beyond, StrOut(error));
  EXPECT_TRUE(markers.empty());
  EXPECT_EQ(1u, DefaultLines_Hooks.size());  // ours: the slot is not in use
  ProtocolEvent far = Event(255, nullptr);
  ExecuteEvent_SolChanger(&far, StrOut(error));
  ProtocolEvent e = Event(8, "wash");
  ExecuteEvent_SolChanger(&e, StrOut(error));
  EXPECT_EQ(std::vector<std::string>{"1/0 wash"}, markers);
  EXPECT_EQ(std::vector<double>{1.5}, Volts(3));
  EXPECT_EQ(4, Settings_Setup.ExtSols[0]);
}

TEST_F(SolChangerTest, TheSlotCountSizesTheWindowAndBadSettingsAreHeld) {
  const struct {
    int32_t stored;
    int32_t inUse;
  } counts[] = {{0, 9}, {18, 9}, {-5, 9}, {1, 1}, {17, 17}};
  for (const auto& c : counts) {
    Shutdown_SolChanger();
    StoredSlots_SolChanger = c.stored;
    ASSERT_TRUE(Initialize_SolChanger());
    EXPECT_EQ(c.inUse, SlotsInUse_SolChanger) << c.stored;
    EXPECT_EQ(kItems_SolChanger, Dialog_SolChanger.itemCount);
  }
  SetSlotCount_SolChanger(17);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_SolChanger, top, left, height, width);
  // With 17 slots the height is 16 * 17 + 49 = 321.
  EXPECT_EQ(16 * 17 + 49, height);
  EXPECT_EQ(374, width);
  EXPECT_FALSE(Dialog_SolChanger.items[3 + 16]->hidden);
  SetSlotCount_SolChanger(3);
  EXPECT_TRUE(Dialog_SolChanger.items[3 + 16]->hidden);

  // A slot read with a kind, volts or word out of range is held.
  Shutdown_SolChanger();
  // Kind 200 with NaN volts is read back as kind 9 at 0 V, and 99 V is held to 10.24 V.
  Slots_SolChanger[1] = Slot(200, std::numeric_limits<double>::quiet_NaN());
  Slots_SolChanger[2] = Slot(4, 99.0);
  StoredSlots_SolChanger = 3;
  ASSERT_TRUE(Initialize_SolChanger());
  EXPECT_EQ(9, Slots_SolChanger[1].outputKind);
  EXPECT_EQ(0.0, Slots_SolChanger[1].voltage);
  EXPECT_EQ(10.24, Slots_SolChanger[2].voltage);
}

}  // namespace

namespace {

TEST_F(SolChangerTest, TheWindowSwitchShowsTheWindowOnlyWithSolutionsOn) {
  Settings_Setup.SolChangerShow = false;
  Open({Slot(9), Slot(9)});
  EXPECT_FALSE(Dialog_SolChanger.visible);
  Settings_Setup.SolBaseOn = false;
  // While the solution base is off, bringing the window to front only prints the message and
  // leaves the window hidden.
  ToFront_SolChanger();
  EXPECT_TRUE(Said("\"Solution Base\" must be activated in the Configuration Window previously!"));
  EXPECT_FALSE(Dialog_SolChanger.visible);
  Settings_Setup.SolBaseOn = true;
  ToFront_SolChanger();
  EXPECT_TRUE(Dialog_SolChanger.visible);
}

}  // namespace
