// The items of a Stato P8's amplifier channel in the "Potentiostat" window:
// keys, captions, lists and number formats, and the optional groups.
#include <string>
#include <vector>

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
  }
  void TearDown() override {
    Shutdown_PotDialog();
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
    FillDialog_PotP8(200);
    CreateMenuLists_PotP8();
    FillDragFields_PotP8();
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

TEST_F(PotP8ItemsTest, HiddenCompensationsLeaveTheirItemsOutAndTheRestMovesUp) {
  Open(false);
  const int32_t filterLine = It(72)->rect.bottom;
  Open(true);
  for (int32_t i = 53; i <= 67; ++i) EXPECT_FALSE(Has(i)) << i;
  EXPECT_TRUE(Has(72));
  EXPECT_LT(It(72)->rect.bottom, filterLine);
}

}  // namespace
