// The parameter lines (source, current gain, monitor pass), the user values
// and the solution numbers with their lists from a solution base.
#include <cmath>
#include <string>
#include <vector>

#include "IOControlsFixture.h"
#include "acquisition/Lookups.h"
#include "iocontrol/IOMonitor.h"

namespace {

// A solution base of `count` solutions numbered 100 + position.
int32_t baseSize = 0;
bool BaseEntry(int32_t number, SolutionListEntry& e, int32_t& position) {
  if (number <= 100 || number > 100 + baseSize) return false;
  position = number - 100;
  e.number = number;
  std::snprintf(e.name, sizeof e.name, "Solution %d", static_cast<int>(position));
  return true;
}
bool Entry(int32_t n, SolutionListEntry& e) {
  int32_t position = 0;
  return BaseEntry(100 + n, e, position);
}

class IOControlsParamsTest : public IOControlsFixture {
 protected:
  void SetUp() override {
    IOControlsFixture::SetUp();
    Services_IOControlHooks.getBaseEntry = BaseEntry;
    Services_IOControlHooks.getEntry = Entry;
    baseSize = 0;
  }
  static std::string ListText(int32_t i, int32_t j) {
    char text[80] = "";
    GetListText_ModDialogUt(Dialog_IOControls, i, j, text);
    return text;
  }
};

TEST_F(IOControlsParamsTest, SourceDecidesTheKindOfTheValueField) {
  ChannelParam& p = Settings_Setup.AdcTheo[2];
  Assign_Strings(p.Name, "Adc 2");
  p.Show = true;
  p.Source = 2;
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Has(118) && Has(119));
  EXPECT_EQ(FramedNumber_ItemKind, It(118).kind);
  EXPECT_STREQ(It(118).itemName, "Adc2Scale");
  EXPECT_STREQ(It(119).itemName, "Adc 2 ScaleH");
  EXPECT_STREQ(It(119).text, "Adc 2");
  EXPECT_STREQ(It(118).unit, " V/V");
  EXPECT_EQ(6 + 16, DialogHeight_IOControls);  // one line

  p.Source = 16;
  Recreate_IOControls();
  ASSERT_TRUE(Has(118));
  EXPECT_EQ(Drag_ItemKind, It(118).kind);
  Var<double>(118) = 0.25;
  Use(118, 3);
  EXPECT_EQ(0.25, p.StoredValue);
  EXPECT_EQ(0.25, IO_Digitizer.Adc[2].Scale);
}

TEST_F(IOControlsParamsTest, MonitorPassScalesTheReadings) {
  ChannelParam& linear = Settings_Setup.UserParam[0];
  linear.Source = 1;
  linear.Scale = 2.0;
  linear.Offset = 1.0;
  ChannelParam& byHand = Settings_Setup.Temperature;
  byHand.Source = 16;
  byHand.StoredValue = 21.5;
  ChannelParam& amplifier = Settings_Setup.Bandwidth;
  amplifier.Source = 17;
  amplifier.Value = 3000.0;
  ASSERT_EQ(0, SetDacReal_Tanq(1, 2.5));
  AllParameters_IOMonitor(1e-4, true, false, false);
  EXPECT_NEAR(6.0, linear.Value, 1e-3);
  EXPECT_EQ(linear.Value, linear.StoredValue);
  EXPECT_EQ(21.5, byHand.Value);
  EXPECT_EQ(3000.0, amplifier.Value);

  // A named table that is not loaded leaves the reading as it is.
  Assign_Strings(linear.LookupTable, "Missing.tab");
  AllParameters_IOMonitor(1e-4, true, false, false);
  EXPECT_NEAR(2.5, linear.Value, 1e-3);
}

TEST_F(IOControlsParamsTest, TypedCurrentGain) {
  ChannelParam& g = Settings_Setup.IGain;
  g.Show = true;
  g.Source = 16;
  g.Value = g.StoredValue = 1e-9;
  struct Case {
    ProgramKind edition;
    double typed;
    bool converted;
    double stored;  // A/V; 0: the gain stays
  } cases[] = {
      {2, 2e-9, true, 2e-9},   // this edition edits amperes per volt
      {0, 5e8, true, 2e-9},    // the patch clamp edition volts per ampere (0.5 mV/pA)
      {2, 0.0, true, 0.0},     // refused: 0
      {2, -1e-9, true, 0.0},   // refused: negative
      {2, NAN, true, 0.0},     // refused: not a number
      {2, 3e-9, false, 0.0},   // refused: the typed text was no number
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.edition;
    g.Value = g.StoredValue = 1e-9;
    ASSERT_NE(Open(), nullptr);
    if (c.edition == 0) {
      EXPECT_STREQ(It(112).unit, " mV/pA");
      EXPECT_EQ(1e-9, It(112).scale);
    } else {
      EXPECT_STREQ(It(112).unit, " A/V");
    }
    Var<double>(112) = c.typed;
    DialogPtr_ModDialog = &Dialog_IOControls;
    ActiveItem_ModDialogTools = 112;
    ActiveSelectionMode_ModDialogTools = 3;
    ConversionOK_ModDialogTools = c.converted;
    It(112).executeProc();
    ActiveSelectionMode_ModDialogTools = 0;
    const double expected = c.stored != 0.0 ? c.stored : 1e-9;
    EXPECT_NEAR(expected, g.Value, 1e-20) << c.typed;
    EXPECT_NEAR(expected, g.StoredValue, 1e-20) << c.typed;
    EXPECT_NEAR(c.edition == 0 ? 1.0 / expected : expected, Var<double>(112), c.edition == 0 ? 1.0 : 1e-20);
    Shutdown_IOControls();
  }
}

// The gain table holds amperes per volt; a typed gain is held within it in
// that unit.
TEST_F(IOControlsParamsTest, TypedGainIsBoundedByTheGainTable) {
  LookupTable& t = IO_Digitizer.IGainTable;
  t.Factor = 1.0;
  t.Entries[0] = LookupEntry{1.0, 1e-8};
  t.Entries[1] = LookupEntry{0.5, 1e-9};
  t.Entries[2] = LookupEntry{0.0, 1e-10};
  t.LastIndex = 1;
  t.Loaded = true;
  ChannelParam& g = Settings_Setup.IGain;
  g.Show = true;
  g.Source = 16;
  ASSERT_NE(Open(), nullptr);
  for (const auto& c : std::vector<std::pair<double, double>>{{1e-6, 1e-8}, {1e-12, 1e-10}, {5e-9, 5e-9}}) {
    Var<double>(112) = c.first;
    Use(112, 3);
    EXPECT_NEAR(c.second, g.Value, 1e-22) << c.first;
  }
}

TEST_F(IOControlsParamsTest, UserValuesAndTheirUpdates) {
  Settings_Setup.ShownValues = 5;
  Assign_Strings(Settings_Setup.ValueName[4], "pH");
  Settings_Setup.Value[4] = 7.0;
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Has(43) && Has(75));
  EXPECT_FALSE(Has(44));
  EXPECT_STREQ(It(75).text, "pH");
  EXPECT_STREQ(It(43).itemName, "Value5");
  EXPECT_EQ(7.0, Var<double>(43));
  for (int32_t n : {0, 4, 31, 32, -1, 1000}) UpdateValue_IOControls(n);  // 32 and beyond: nothing
  EXPECT_TRUE(Dialog_IOControls.open);
}

TEST_F(IOControlsParamsTest, SolutionListShowsTheCurrentSolution) {
  Settings_Setup.ShowSol = 1;
  Settings_Setup.SolBaseOn = true;
  baseSize = 40;
  struct Case {
    int32_t number;
    int32_t listValue, marker;
    std::string entry30, entry31;
  } cases[] = {
      {135, 30, 135, "130: Solution 30", "135: Solution 35"},
      {112, 11, 31, "130: Solution 30", "131: Solution 31"},
      {999, 30, 1, "130: Solution 30", "undefined"},
  };
  for (const Case& c : cases) {
    Settings_Setup.ExtSols[0] = c.number;
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Has(107) && Has(110));
    EXPECT_FALSE(Has(106));  // only the external solution in this edition
    EXPECT_STREQ(It(111).text, "Solution");
    EXPECT_EQ(c.listValue, Var<uint8_t>(107)) << c.number;
    EXPECT_EQ(c.marker, LastExtSolEntry_IOControls) << c.number;
    EXPECT_EQ("101: Solution 1", ListText(107, 1));
    EXPECT_EQ(c.entry30, ListText(107, 30));
    EXPECT_EQ(c.entry31, ListText(107, 31));
    Shutdown_IOControls();
  }
  // A smaller base fills the rest with "...".
  baseSize = 3;
  Settings_Setup.ExtSols[0] = 102;
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ("...", ListText(107, 4));
  EXPECT_EQ(1, Var<uint8_t>(107));
}

TEST_F(IOControlsParamsTest, TypedAndChosenSolutions) {
  Settings_Setup.ShowSol = 1;
  Settings_Setup.SolBaseOn = true;
  baseSize = 40;
  Settings_Setup.ExtSols[0] = 105;
  ASSERT_NE(Open(), nullptr);
  // A number the base holds selects its entry.
  StoreItemValue_ModDialog(&Dialog_IOControls, 110, Dialog_IOControls.lastValue, false);
  Var<int32_t>(110) = 120;
  Use(110, 3);
  EXPECT_EQ(19, Var<uint8_t>(107));
  EXPECT_TRUE(Lines().empty());
  // One it does not hold: the alert line and the number typed before comes back.
  StoreItemValue_ModDialog(&Dialog_IOControls, 110, Dialog_IOControls.lastValue, false);
  Var<int32_t>(110) = 77;
  Use(110, 3);
  EXPECT_EQ(std::vector<std::string>{"!Solution not found in Solution Base."}, Lines());
  EXPECT_EQ(120, Settings_Setup.ExtSols[0]);
  // A choice from the list takes the solution's number.
  Var<uint8_t>(107) = 6;
  Use(107, 3);
  EXPECT_EQ(107, Settings_Setup.ExtSols[0]);
  // Without a base the lists do nothing and the field still edits the number.
  Settings_Setup.SolBaseOn = false;
  DefaultLines_Hooks.clear();
  Var<int32_t>(110) = 77;
  Use(110, 3);
  EXPECT_EQ(77, Settings_Setup.ExtSols[0]);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(IOControlsParamsTest, ElectrodeAreaText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0707, "0.071 cm2"}, {1.5, "1.500 cm2"}, {0.005, "5.00E-03 cm2"}};
  for (const auto& c : cases) {
    char text[80] = "";
    ElectrodeAreaText_IOControls(c.value, 3, " cm2", text);
    EXPECT_STREQ(c.text, text) << c.value;
  }
}

}  // namespace
