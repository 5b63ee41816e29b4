// The 24 amplifier parameters by number and by name, their value texts,
// and the impedance ranges of stored states.
#include <gtest/gtest.h>

#include <string>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "protocols/ProtBase.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/amplifier_front/PotDialogFixture.h"

namespace {

class AmplifierParamsTest : public PotDialogTest {
 protected:
  void SetUp() override {
    PotDialogTest::SetUp();
    Services_Amplifier = DefaultServices_Amplifier;
    ValueText_Amplifier[0] = 0;
  }
  void TearDown() override {
    Services_Amplifier = DefaultServices_Amplifier;
    PotDialogTest::TearDown();
  }
};

// With SECM off the highest parameter index is 19, and index 20 still parses as a name but gives
// no value. With SECM on the highest index rises to 23, and microscope values come through the
// secmParam hook.
TEST_F(AmplifierParamsTest, MicroscopeParametersExistOnlyWithTheMicroscope) {
  Settings_Setup.SECM = false;
  EXPECT_EQ(19, MaxParamsM1_Amplifier());
  uint8_t index = 0;
  int32_t pos = 0;
  // "X-POS" resolves to index 20 and position 5 even without the microscope; only reading its
  // value fails.
  ASSERT_TRUE(IsParamName_Amplifier("X-POS", index, pos));
  EXPECT_EQ(20, index);
  EXPECT_EQ(5, pos);
  double value = 7;
  // A failed read sets the value to 0 (the 7 is overwritten) and leaves the value text empty.
  EXPECT_FALSE(GetParamValue_Amplifier(20, value));
  EXPECT_EQ(0.0, value);
  EXPECT_STREQ("", ValueText_Amplifier);
  Settings_Setup.SECM = true;
  EXPECT_EQ(23, MaxParamsM1_Amplifier());
  // The hook returns 10 plus the axis, so the value read shows which axis index 22 asks for: 12
  // means axis 2.
  Services_Amplifier.secmParam = [](int32_t axis, double& v) {
    v = 10.0 + axis;
    return true;
  };
  EXPECT_TRUE(GetParam_Amplifier(22, value));
  EXPECT_EQ(12.0, value);
}

TEST_F(AmplifierParamsTest, NamesOfTheTableAndOutside) {
  struct Row {
    uint8_t index;
    const char* menu;
    const char* appended;
  };
  const Row rows[] = {{0, "I-cell", "Icell"},         {4, "Electr. Area", "Electr.Area"}, {9, "User_2", "User_2"},
                      {23, "Piezo-position", "Piezo-pos"}, {24, "???", ""},               {255, "???", ""}};
  for (const Row& r : rows) {
    // The prefilled buffers show that ParamMenuName_Amplifier replaces what the buffer held, while
    // AppendParamName_Amplifier adds after the "a:" already there.
    char name[64] = "x";
    ParamMenuName_Amplifier(r.index, name);
    EXPECT_STREQ(r.menu, name);
    char text[64] = "a:";
    AppendParamName_Amplifier(r.index, text);
    EXPECT_EQ(std::string("a:") + r.appended, text);
  }
  uint8_t index = 99;
  int32_t pos = 0;
  // An unknown name returns false and leaves index at its earlier 99.
  EXPECT_FALSE(IsParamName_Amplifier("VOLTS", index, pos));
  EXPECT_EQ(99, index);
  double value = 3;
  // Index 24, one past the highest index seen above, fails and sets the value to 0.
  EXPECT_FALSE(GetParam_Amplifier(24, value));
  EXPECT_EQ(0.0, value);
}

// Parameter 2 reads the overload as 0 or 1. The rows vary the kind, the live overload, the
// dual-channel flag and the overload of the second stored state.
TEST_F(AmplifierParamsTest, OverloadCountsForCommandPortHeadsAndTheSecondChannel) {
  struct Row {
    uint8_t kind;
    bool live, dual, copy;
    double value;
  };
  const Row rows[] = {
      {5, true, false, false, 0.0},  // a serial potentiostat never reports one here
      {4, true, false, false, 1.0},  {4, false, true, true, 1.0},
      {4, false, false, true, 0.0},  // the copy counts only with a second channel
      {1, false, false, false, 0.0},
  };
  for (const Row& r : rows) {
    Kind(r.kind);
    State_StatoTypes.Overload = r.live;
    State_StatoTypes.DualChannel = r.dual;
    // The active channel is held at 0, so States_StatoTypes[1] is the other channel's copy in
    // every row.
    State_StatoTypes.ActiveChannel = 0;
    States_StatoTypes[1].Overload = r.copy;
    double value = -1;
    // The read succeeds in every row; only the value differs.
    ASSERT_TRUE(GetParam_Amplifier(2, value));
    EXPECT_EQ(r.value, value) << int(r.kind) << r.live << r.dual << r.copy;
  }
}

// Index 9 reads UserParam[1], whose text starts with the user's name and " = " and ends with the
// unit. Index 3 reads the live OCP with its own "OCP = " prefix.
TEST_F(AmplifierParamsTest, UserParameterValueTextCarriesTheUsersNameAndUnit) {
  ChannelParam& u = Settings_Setup.UserParam[1];
  Assign_Strings(u.Name, "Flow");
  Assign_Strings(u.Unit, "ml");
  u.Value = 2.5;
  Settings_Setup.NotebookDigits = 5;
  double value = 0;
  ASSERT_TRUE(GetParamValue_Amplifier(9, value));
  EXPECT_EQ(2.5, value);
  const std::string text = ValueText_Amplifier;
  EXPECT_EQ(0u, text.find("Flow = ")) << text;
  // The check looks for "2.5" anywhere in the text, so the width set by NotebookDigits does not
  // matter here.
  EXPECT_NE(std::string::npos, text.find("2.5")) << "[" << text << "]";
  EXPECT_EQ("ml", text.substr(text.size() - 2)) << text;
  State_StatoTypes.OCP = 0.125;
  // The text is cleared between reads so the second check can expect "OCP = " at position 0.
  ValueText_Amplifier[0] = 0;
  ASSERT_TRUE(GetParamValue_Amplifier(3, value));
  EXPECT_EQ(0.125, value);
  EXPECT_EQ(0u, std::string(ValueText_Amplifier).find("OCP = "));
}

// A 100-character version text is cut to its first 80 characters, wrapped in double quotes, and
// appended after what the buffer held.
TEST_F(AmplifierParamsTest, DescriptionIsQuotedAndCutAt80Characters) {
  Services_Amplifier.versionInfo = [](StrOut text) { Assign_Strings(text, StrIn::C(std::string(100, 'v').c_str())); };
  char text[256] = "P=";
  AppendAmplDescr_Amplifier(text);
  EXPECT_EQ("P=\"" + std::string(80, 'v') + "\"", text);
}

// Each row gives a model code, the K and P range indices of a stored state, and the expected
// impedance range index; -1 means that model yields no range.
TEST_F(AmplifierParamsTest, ImpedanceRangeIndexOfStatesByModel) {
  struct Row {
    uint8_t model;
    uint8_t kRange, pRange;
    int32_t index;
  };
  // For model 7 the expected index is the P range index less the highest current range of board
  // 'A', so that limit is read from the panel rather than written as a number.
  const int32_t least = MaxCurrentRange_StPPanel('A');
  const Row rows[] = {
      {3, 6, 0, 6}, {4, 2, 0, 2}, {1, 5, 0, 5}, {5, 6, 0, -1}, {6, 6, 0, -1}, {7, 0, 9, 9 - least}, {0, 4, 4, -1},
  };
  for (const Row& r : rows) {
    // The state is zero-initialized so fields the row does not set cannot affect the result.
    StatoState s{};
    s.ModelCode = r.model;
    s.BoardVersion = 'A';
    s.K.RangeIndex = r.kRange;
    s.P.RangeIndex = r.pRange;
    EXPECT_EQ(r.index, EIS_RangeIndexOfState_Amplifier(s, false)) << int(r.model);
  }
  // A trace whose series stored no state has no range.
  EXPECT_EQ(-1, EIS_GetCurrentRangeIndex_Amplifier(reinterpret_cast<const TraceRecord*>(&rows)));
  // Under kind 4 there are no current ranges to list, and setting range 1 fails and leaves the
  // parameter at 5. The model cell resistance reads 1.
  Kind(4);
  EXPECT_EQ(0, EIS_GetCurrentRanges_Amplifier());
  double parameter = 5;
  EXPECT_FALSE(EIS_SetCurrentRange_Amplifier(1, parameter));
  EXPECT_EQ(5.0, parameter);
  EXPECT_EQ(1.0, ModelCellResistance_Amplifier());
}

// Indices -1 and 300 both fail, set the value to 0 and leave the text untouched. A valid index
// appends "Electr. Area = " and the value after "IF ".
TEST_F(AmplifierParamsTest, RunnersFormChecksTheIndexAndAppendsTheText) {
  char text[128] = "IF ";
  double value = 5;
  EXPECT_FALSE(ParamValueText_Amplifier(-1, text, value));
  EXPECT_FALSE(ParamValueText_Amplifier(300, text, value));
  EXPECT_EQ(0.0, value);
  EXPECT_STREQ("IF ", text);
  State_StatoTypes.ElectrodeArea = 0.5;
  EXPECT_TRUE(ParamValueText_Amplifier(4, text, value));
  EXPECT_EQ(0.5, value);
  EXPECT_EQ(0u, std::string(text).find("IF Electr. Area = "));
}

// Under kind 4 an event asking for mode 2 leaves CellMode at 1 and AmplMode at 0 as they already
// were.
TEST_F(AmplifierParamsTest, EventModesLeaveWhatIsAlreadySet) {
  Kind(4);
  State_StatoTypes.CellMode = 1;  // standby, potentiostatic
  State_StatoTypes.AmplMode = 0;
  ProtocolEvent event{};
  // Params_ProtBase returns a reference into the event's parameter block, so the assignments
  // through p edit the event passed below.
  AmplifierParams& p = Params_ProtBase<AmplifierParams>(&event);
  p.setMode = true;
  p.mode = 2;
  ExecuteAmplEvent_Amplifier(&event);
  EXPECT_EQ(1, State_StatoTypes.CellMode);
  EXPECT_EQ(0, State_StatoTypes.AmplMode);
  // A serial potentiostat ignores the channel selection; unknown modes do
  // nothing; a NIL event is no event.
  Kind(5);
  // Dual channel on and a selection of channel 1 still leave ActiveChannel at 0 under kind 5.
  State_StatoTypes.DualChannel = true;
  p.amplSelect = 1;
  p.amplIndex = 1;
  p.mode = 9;
  ExecuteAmplEvent_Amplifier(&event);
  EXPECT_EQ(0, State_StatoTypes.ActiveChannel);
  // A null event is accepted and changes nothing the test checks.
  ExecuteAmplEvent_Amplifier(nullptr);
}

}  // namespace
