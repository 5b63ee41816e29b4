// The items of a Stato P8's amplifier channel in the "Potentiostat" window:
// keys, captions, lists and number formats, and the optional groups.
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "dialogs/OpenDialogFixture.h"
#include "pot_window/PotP8Items.h"
#include "pot_window/PotWindow.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

class PotP8ItemsTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    State_StimBase = StimBaseState{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    Front_PotWindow = DefaultFront_PotWindow;
    Items_PotWindow = DefaultItems_PotWindow;
    InitModule_PotWindow();
    ConnectFrontEnd_PotWindow();  // the module starts once per process: its links given back
  }
  void TearDown() override {
    Shutdown_PotWindow();
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    OpenDialogFixture::TearDown();
  }
  void Open(bool hideComp) {
    Shutdown_PotDialog();
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.HideCompItems = hideComp;
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    State_StatoTypes.DualChannel = true;
    State_StatoTypes.P.AmplifierBoard = true;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  static bool Has(int32_t i) { return It(i) != nullptr && It(i)->defined; }
  static std::vector<std::string> Entries(int32_t i) {
    std::vector<std::string> out;
    const ListMenu* m = It(i)->part.list.menu;
    if (m != nullptr)
      for (const auto& e : m->entries) out.push_back(e.text);
    return out;
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{};
};

TEST_F(PotP8ItemsTest, ItemsListsAndFormatsOfTheAmplifierChannel) {
  Open(false);
  for (int32_t i = 53; i <= 67; ++i) EXPECT_TRUE(Has(i)) << i;
  EXPECT_STREQ("IRangeStatoP8", It(38)->itemName);
  EXPECT_STREQ("Voltage Range", It(48)->text);
  EXPECT_STREQ("Ref. Gain Trim", It(102)->text);
  const std::vector<std::string> ranges = Entries(38);
  ASSERT_EQ(18u, ranges.size());
  EXPECT_EQ("2 \xB5" "A", ranges.front());
  EXPECT_EQ("5 pA", ranges.back());
  EXPECT_EQ((std::vector<std::string>{"I_Bessel", "I_Butterworth", "Bypass", "V_Bessel", "V_Butterworth"}),
            Entries(70));
  EXPECT_EQ((std::vector<std::string>{"2 Electrode Mode", "3 Electrode Mode"}), Entries(104));
  EXPECT_EQ((std::vector<std::string>{"OCP", "Potentiostatic", "Galvanostatic"}), Entries(15));
  // R-series in megohms from 0.1; C-slow shown in pF.
  EXPECT_EQ(0.1, It(63)->minimum);
  EXPECT_EQ(1e12, It(65)->scale);
  EXPECT_EQ(ShortInt_ValueType, It(103)->valueType);
  EXPECT_EQ(4095, It(103)->maximum);
}

// The window's build lays the amplifier channel's items into the Stato P
// column and shows one channel's set at a time.
TEST_F(PotP8ItemsTest, TheWindowShowsTheItemsOfTheLiveChannelOnly) {
  Open(false);
  // Channel 1 is live: the Stato P items show, the amplifier's are hidden.
  EXPECT_FALSE(It(39)->hidden);
  EXPECT_FALSE(It(110)->hidden);
  for (int32_t i : {38, 47, 51, 63, 70, 94, 104}) EXPECT_TRUE(It(i)->hidden) << i;
  // The current range and the stimulus range sit at the Stato P items' places.
  EXPECT_EQ(It(39)->rect.top, It(38)->rect.top);
  EXPECT_EQ(It(39)->rect.left, It(38)->rect.left);
  EXPECT_EQ(It(110)->rect.top, It(47)->rect.top);
  // The window-switch list lies below the last service value.
  EXPECT_GE(It(153)->rect.top, It(103)->rect.bottom);
  State_StatoTypes.ChannelIndex = 1;
  ShowHideItems_PotP8();
  EXPECT_TRUE(It(39)->hidden);
  EXPECT_TRUE(It(110)->hidden);
  for (int32_t i : {38, 47, 51, 63, 70, 94, 104}) EXPECT_FALSE(It(i)->hidden) << i;
  EXPECT_TRUE(It(96)->hidden);  // the current-clamp gain only in the service mode
  EXPECT_GT(ZoomHeight2_PotBase, ZoomHeight1_PotBase);
  EXPECT_GT(YposTuning2_PotBase, It(68)->rect.top);
}

TEST_F(PotP8ItemsTest, AutomaticFilteringDisablesTheFilterItems) {
  for (bool automatic : {true, false}) {
    Settings_Setup.AutoFilter = automatic;
    Open(false);
    EXPECT_EQ(!automatic, It(68)->enabled) << automatic;
    EXPECT_EQ(!automatic, It(94)->enabled) << automatic;
    // The front end's switch (the window's or a method's) reaches the
    // amplifier channel's flag and items too.
    SetAutoFilter_Amplifier(!automatic);
    EXPECT_EQ(!automatic, PotState_PotBase.AutoFilterStatoP8) << automatic;
    EXPECT_EQ(automatic, It(68)->enabled) << automatic;
    EXPECT_EQ(automatic, It(94)->enabled) << automatic;
  }
}

TEST_F(PotP8ItemsTest, AmplifierItemsTakeTheCommandKeysOfTheStatoPItems) {
  Open(false);
  SetListCommandKeys_ModDialogUt(Dialog_PotBase, 39, Character_KeyKind, 'r', Character_KeyKind, 'R', 0, false, false);
  SetCommandKey_ModDialogUt(Dialog_PotBase, 77, Character_KeyKind, 'b', 0, false, false);
  CloneKeys_PotP8();
  EXPECT_EQ('r', It(38)->keyChar);
  EXPECT_EQ('R', It(38)->part.list.key2Char);
  EXPECT_EQ('b', It(44)->keyChar);
}

TEST_F(PotP8ItemsTest, HiddenCompensationsLeaveTheirItemsOutAndTheRestMovesUp) {
  Open(false);
  const int32_t filterLine = It(72)->rect.bottom;
  Open(true);
  for (int32_t i = 53; i <= 67; ++i) EXPECT_FALSE(Has(i)) << i;
  EXPECT_TRUE(Has(72));
  EXPECT_LT(It(72)->rect.bottom, filterLine);
}

}  // namespace
