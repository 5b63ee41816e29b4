// The external connection test through the simulated BNC cables (a missing
// cable fails the path it carries), its channel layouts, and the digital
// loop-back and read-back tests on shorted or healthy lines.
#include "amplifier/calibration/VxNTestExternal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SelfTestFixture.h"
#include "amplifier/VxNBase.h"
#include "measure/ADMeasure.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

using Set = std::set<std::string>;

class VxNTestExternalTest : public SelfTestFixture {
 protected:
  // The single-board layout's cables: DA 0 and 1 to the test and stimulus
  // inputs, the monitors to AD 0, 1, 2, DA 0 to the external CC input.
  static VexaNChecks_HeadSim Cabled() {
    VexaNChecks_HeadSim c;
    c.cables.testInput = 0;
    c.cables.stimInput = 1;
    c.cables.extCCInput = 0;
    c.cables.vmon = 0;
    c.cables.imon1 = 1;
    c.cables.imon2 = 2;
    return c;
  }
  const std::vector<std::string> kLabels = {"Dac-0 to Test Input", "Dac-1 to Stim Input", "VMon to Adc-0",
                                            "IMon1 to Adc-1",      "IMon2 to Adc-2",      "VMon to VMonAdc",
                                            "IMon2 to IMonAdc",    "ExtCCStim"};
};

TEST_F(VxNTestExternalTest, AMissingCableFailsThePathItCarries) {
  Plant(VexaNPlant_HeadSim{}, Cabled());
  std::vector<std::string> lines = Written([&] { EXPECT_TRUE(External_VxNTestExternal(r)); });
  for (const std::string& l : kLabels) EXPECT_EQ(1, Count(lines, l)) << l << Joined(lines);
  Near(r.External);
  EXPECT_NEAR(1.0, r.External[3].Gain.Value, 0.02);   // VMon
  EXPECT_NEAR(1.0, r.External[4].Gain.Value, 0.02);   // IMon1, inverted on its socket
  EXPECT_NEAR(0.1, r.External[2].Gain.Value, 0.005);  // the external CC input
  lines = Written([&] { EXPECT_TRUE(External_VxNTestExternal(r)); });
  EXPECT_EQ(Set{}, Failed(lines, kLabels)) << Joined(lines);

  struct Row {
    int32_t VexaNCables_HeadSim::*cable;
    const char* label;
  };
  for (const Row& row : {Row{&VexaNCables_HeadSim::testInput, "Dac-0 to Test Input"},
                         Row{&VexaNCables_HeadSim::stimInput, "Dac-1 to Stim Input"},
                         Row{&VexaNCables_HeadSim::vmon, "VMon to Adc-0"},
                         Row{&VexaNCables_HeadSim::imon1, "IMon1 to Adc-1"},
                         Row{&VexaNCables_HeadSim::extCCInput, "ExtCCStim"}}) {
    VexaNChecks_HeadSim c = Cabled();
    c.cables.*row.cable = -1;
    Plant(VexaNPlant_HeadSim{}, c);
    lines = Written([&] { External_VxNTestExternal(r); });
    EXPECT_EQ(Set{row.label}, Failed(lines, kLabels)) << row.label << Joined(lines);
  }
}

TEST_F(VxNTestExternalTest, ChannelsFollowTheBoardsLayout) {
  Plant(VexaNPlant_HeadSim{}, Cabled());
  const uint8_t kind = AmplKind_VxNBase;
  r.MultiBoard = true;
  // A Vexa N rack's first board: DA 0 and 3, AD 0, 6 and 1, no CC input.
  AmplKind_VxNBase = 2;
  std::vector<std::string> lines = Written([&] { External_VxNTestExternal(r); });
  for (const char* l : {"Dac-0 to Test Input", "Dac-3 to Stim Input", "VMon to Adc-0", "IMon1 to Adc-6",
                        "IMon2 to Adc-1"})
    EXPECT_EQ(1, Count(lines, l)) << l << Joined(lines);
  EXPECT_EQ(0, Count(lines, "ExtCCStim"));
  EXPECT_EQ(0.1, r.External[2].Gain.Value);
  AmplKind_VxNBase = kind;

  // A single board in the second rack: every channel moved by the rack.
  r.MultiBoard = false;
  const int32_t first = FirstRackBoards_VxNBase, second = SecondRackBoards_VxNBase;
  const uint8_t active = ActiveBoard_VxNBase;
  FirstRackBoards_VxNBase = 1;
  SecondRackBoards_VxNBase = 1;
  ActiveBoard_VxNBase = 1;
  lines = Written([&] { External_VxNTestExternal(r); });
  // The third of four Vexa N boards has no connection test: FALSE, and the
  // CC input keeps its default.
  r.MultiBoard = true;
  AmplKind_VxNBase = 2;
  FirstRackBoards_VxNBase = 4;
  SecondRackBoards_VxNBase = 0;
  ActiveBoard_VxNBase = 2;
  std::vector<std::string> none;
  none = Written([&] { EXPECT_FALSE(External_VxNTestExternal(r)); });
  EXPECT_EQ(0, Count(none, "Dac-")) << Joined(none);
  EXPECT_EQ(0.1, r.External[2].Gain.Value);
  // Nor has a rack of five boards of another kind.
  AmplKind_VxNBase = kind;
  FirstRackBoards_VxNBase = 5;
  ActiveBoard_VxNBase = 0;
  none = Written([&] { EXPECT_FALSE(External_VxNTestExternal(r)); });
  EXPECT_EQ(0, Count(none, "Dac-")) << Joined(none);
  FirstRackBoards_VxNBase = first;
  SecondRackBoards_VxNBase = second;
  ActiveBoard_VxNBase = active;
  for (const char* l : {"Dac-4 to Test Input", "Dac-5 to Stim Input", "VMon to Adc-8", "IMon1 to Adc-9",
                        "IMon2 to Adc-10"})
    EXPECT_EQ(1, Count(lines, l)) << l << Joined(lines);
}

TEST_F(VxNTestExternalTest, ShortedDigitalLinesAreNamedBothWays) {
  VexaNChecks_HeadSim c;
  Plant(VexaNPlant_HeadSim{}, c);
  TestWriteMode_ADMeasure = 1;
  TakeNotebookLines();
  EXPECT_TRUE(DigitalBits_VxNTestExternal(13, false, false));
  std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("User digital port -> User digital port is OK. ", lines.back());

  c.shortedA = 3;
  c.shortedB = 4;
  Plant(VexaNPlant_HeadSim{}, c);
  EXPECT_FALSE(DigitalBits_VxNTestExternal(13, false, false));
  lines = TakeNotebookLines();
  EXPECT_EQ(1, Count(lines, "out-bit  3  connected to in-bit  4 - ")) << Joined(lines);
  EXPECT_EQ(1, Count(lines, "out-bit  4  connected to in-bit  3 - "));
  EXPECT_EQ(2, Count(lines, "connected to in-bit"));
  EXPECT_EQ("User digital port -> User digital port is NOT ok. ", lines.back());
  TestWriteMode_ADMeasure = 0;
}

TEST_F(VxNTestExternalTest, TheResistorNetworkDecodesEachBit) {
  struct Row {
    double volts, v0;
    int32_t bit;
  };
  for (const Row& row : {Row{9.0, 10.0, 0}, Row{5.5, 10.0, 7}, Row{10.0, 10.0, -1}, Row{0.0, 10.0, -1},
                         Row{1.0, 0.0, -1}})
    EXPECT_EQ(row.bit, DecodeBit_VxNTestExternal(row.volts, row.v0)) << row.volts;

  VexaNChecks_HeadSim c;
  c.cables.bitNetwork = 0;
  Plant(VexaNPlant_HeadSim{}, c);
  TestWriteMode_ADMeasure = 1;
  TakeNotebookLines();
  DigitalIOAnalog_VxNTestExternal(r);
  EXPECT_TRUE(r.DigitalIOTest.Performed);
  EXPECT_TRUE(r.DigitalIOTest.Passed) << ::testing::PrintToString(TakeNotebookLines());
  c.v0.value = 5.0;
  Plant(VexaNPlant_HeadSim{}, c);
  TakeNotebookLines();
  DigitalIOAnalog_VxNTestExternal(r);
  EXPECT_FALSE(r.DigitalIOTest.Passed);
  EXPECT_EQ(1, Count(TakeNotebookLines(), "VoltNoBit = 5.000V; should be >= 7.000V."));
  TestWriteMode_ADMeasure = 0;
}

}  // namespace
