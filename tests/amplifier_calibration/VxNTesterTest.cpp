// The self-test machinery on the simulated board's plant: the multiplexer
// test written through the protocol writer, the corrections taken from its
// reference, the run bracket, the pause point steered by keys typed into
// the Notebook, and the range file's name.
#include "amplifier/calibration/VxNTester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/VexaNBase.h"
#include "amplifier/VxNSet.h"
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "daq/Tanq.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

class VxNTesterTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_Protocol();
    InitModule_VxNTestGraphics();
    InitModule_VxNTester();
  }
  void TearDown() override {
    if (notebook != nullptr) {
      ListConsole_EditState = nullptr;
      Close_ANSITerm(notebook);
      Remove_ModWindow(window);
      ClearQueue_PEvents();
      Shutdown_PBackend();
    }
    InitModule_Protocol();
    PlantFixture::TearDown();
  }
  // A headless Notebook window whose keys steer the run.
  void OpenNotebook() {
    InitModule_ANSITerm();
    Now_PClock = ElapsedSeconds;
    Sleep_PClock = Mach_Sleep;
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    WindowParameters p{100, 100, 400, 600, 22, 12};
    window = Create_ModWindow(0, p, DocumentZoom_ModWindow, StrIn::C("Notebook"), true, true, true);
    ASSERT_NE(nullptr, window);
    notebook = Create_ANSITerm(true, window);
    ASSERT_NE(nullptr, notebook);
    SetRefCon_PScreen(window->systemWindow, notebook);
    ListConsole_EditState = notebook;
  }
  std::vector<std::string> Written(const std::function<void()>& body) {
    Buffering_Protocol = true;
    EXPECT_TRUE(OpenOutFile_Protocol("mux.txt"));
    body();
    Flush_Protocol();
    CloseOutFile_Protocol();
    Buffering_Protocol = false;
    std::vector<std::string> lines;
    std::string line;
    for (char c : temp_folder::Slurp(P("mux.txt")))
      if (c == '\n')
        lines.push_back(line), line.clear();
      else
        line += c;
    return lines;
  }
  GraphicsWindow* window = nullptr;
  Terminal* notebook = nullptr;
};

TEST_F(VxNTesterTest, MuxTestMeasuresItsFourConfigurationsIntoTheProtocol) {
  VexaNPlant_HeadSim p;
  p.muxGain.value = 1.05;
  p.muxX64.value = 63.0;
  p.muxOffset.value = 0.01;
  p.testOffset.value = 0.004;
  Plant(p);
  HardwareVersion_VxNBase |= 1;  // the x64 multiplexer gain
  TransferTest e[4];
  for (TransferTest& t : e)
    for (TestValue* v : {&t.Gain, &t.Offset, &t.Noise}) *v = {0.0, kNoLower_Protocol, kNoUpper_Protocol};
  std::vector<std::string> lines = Written([&] { EXPECT_TRUE(Mux_VxNTester(e, true)); });
  EXPECT_NEAR(0.01, e[0].Offset.Value, 0.0005);
  EXPECT_NEAR(1.05, e[2].Gain.Value, 0.003);
  EXPECT_NEAR(0.01 + 1.05 * 0.004, e[2].Offset.Value, 0.0005);
  EXPECT_NEAR(1.05 * 63, e[3].Gain.Value, 0.2);
  EXPECT_EQ(5, State_VxNTypes.Mux);
  // Offsets in mV: 10 mV of the amplifier, 1.05 x 4 mV of the test DAC
  // path on top, 63 times that with the x64 gain (quantised by the converter).
  const std::vector<std::string> expected = {
      "",
      "MuxTransfer",
      " Gain    0.000    Offset    10.00    Noise   0.00",
      " Gain    0.000    Offset    10.00    Noise   0.00",
      " Gain    1.050    Offset    14.06    Noise   0.00",
      " Gain   66.150    Offset   274.69    Noise   0.00",
      "",
  };
  EXPECT_EQ(expected, lines);

  // The corrections read this reference.
  for (int32_t k = 0; k < 4; ++k) MuxTransfer_VxNTester[k] = e[k];
  TransferTest t = e[2];
  CorrectGainAndOffset_VxNTester(t);
  EXPECT_DOUBLE_EQ(1.0, t.Gain.Value);
  EXPECT_NEAR(0.0, t.Offset.Value, 1e-12);
  t.Gain.Value = 2.1;
  t.Offset.Value = 0.05;
  CorrectACGainAndOffset(t);
  EXPECT_DOUBLE_EQ(2.1 / e[2].Gain.Value, t.Gain.Value);
  EXPECT_DOUBLE_EQ(0.05 - e[0].Offset.Value, t.Offset.Value);
  double v = 0.02;
  CorrectMuxOffset_VxNTester(v);
  EXPECT_DOUBLE_EQ(0.02 - e[0].Offset.Value, v);
  // The DC transfer of the test DAC path through the multiplexer, corrected
  // by the reference: the path alone, gain 1 and no offset.
  SetMux_VxNPanel(13);
  SetMuxGain_VxNPanel(false);  // the test leaves the x64 gain of its last configuration on
  TransferTest d = e[2];
  GetAndWrite_VxNTester(State_VxNTypes.TestDac, State_VxNTypes.MuxAdc, d, true, true);
  EXPECT_NEAR(1.0, d.Gain.Value, 0.002);
  EXPECT_NEAR(0.0, d.Offset.Value, 0.0004);
}

TEST_F(VxNTesterTest, MuxCheckFailsOutsideItsGainsAndAfterAnAbortTypedIntoTheNotebook) {
  for (double g : {0.7, 1.4, 1.0}) EXPECT_TRUE(MuxGainOk_VxNTester(g)) << g;
  for (double g : {0.69, 1.41, std::nan("")}) EXPECT_FALSE(MuxGainOk_VxNTester(g)) << g;
  VexaNPlant_HeadSim p;
  p.muxGain.value = 1.5;
  Plant(p);
  TestWriteMode_ADMeasure = 1;
  Pausing_TestBase = true;
  EXPECT_FALSE(CheckMux_VxNTester());
  EXPECT_TRUE(Pausing_TestBase);  // given back
  p.muxGain.value = 1.0;
  Plant(p);
  EXPECT_TRUE(CheckMux_VxNTester());

  OpenNotebook();
  Pausing_TestBase = false;
  const VxNState& s = State_VxNTypes;
  // Each pause polls once; a key typed reaches it within a few.
  PostKey_PEvents('x');  // any other key: the run goes on
  for (int i = 0; i < 8 && !Continue_TestBase; ++i)
    EXPECT_TRUE(TestSignal_VxNTester(s.TestDac, s.MuxAdc, 1.0, 5e-6, 1.0));
  EXPECT_TRUE(Continue_TestBase);
  PostKey_PEvents('q');
  bool aborted = false;
  for (int i = 0; i < 8 && !aborted; ++i) aborted = !TestSignal_VxNTester(s.TestDac, s.MuxAdc, 1.0, 5e-6, 1.0);
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(CheckMux_VxNTester());
  EXPECT_FALSE(CheckMux_VxNTester());
}

TEST_F(VxNTesterTest, PauseWaitsForAKeyAndPutsOutNothingUntilTheGeneratorIsUsed) {
  Plant(VexaNPlant_HeadSim{});
  OpenNotebook();
  InitModule_VxNGenerator();
  const VxNState& s = State_VxNTypes;
  SetDacReal_Tanq(s.TestDac, 0.5);
  Pausing_TestBase = true;
  PostKey_PEvents('c');
  const double t0 = ElapsedSeconds();
  EXPECT_TRUE(TestSignal_VxNTester(s.TestDac, s.MuxAdc, 2.0, 5e-6, 1.0));
  EXPECT_LT(ElapsedSeconds() - t0, 5.0);
  EXPECT_EQ(-1, GeneratorDac_VxNGenerator);  // no generator run
  EXPECT_NEAR(0.5, DacVolts_TanqSim(s.TestDac), 1e-3);
  PostKey_PEvents('Q');
  EXPECT_FALSE(TestSignal_VxNTester(s.TestDac, s.MuxAdc, 2.0, 5e-6, 1.0));
}

TEST_F(VxNTesterTest, RunBracketGivesBackWhatItChanged) {
  for (bool before : {false, true}) {
    TesterMode_VxNBase = before;
    TimedRangeSwitch_VxNBase = !before;
    EnableScaling_Tanq(before);
    WriteStateProc_Protocol = nullptr;
    RunBracket_VxNTester b{};
    SetStart_VxNTester(b);
    EXPECT_TRUE(TesterMode_VxNBase);
    EXPECT_FALSE(TimedRangeSwitch_VxNBase);
    EXPECT_TRUE(ScalingIsEnabled_Tanq());
    EXPECT_EQ(WriteState_VxNSet, WriteStateProc_Protocol);
    SetEnd_VxNTester(b);
    EXPECT_EQ(before, TesterMode_VxNBase);
    EXPECT_EQ(!before, TimedRangeSwitch_VxNBase);
    EXPECT_EQ(before, ScalingIsEnabled_Tanq());
    EXPECT_EQ(WriteState_VxNSet, WriteStateProc_Protocol);
  }
  TesterMode_VxNBase = false;
}

TEST_F(VxNTesterTest, RangesNameTurnsEveryDotIntoX) {
  char saved[8];
  std::memcpy(saved, SoftwareVersion_VexaNBase, sizeof saved);
  std::memcpy(SoftwareVersion_VexaNBase, "9.8\0\0\0\0", 8);
  char name[256];
  MakeRangesName_VxNTester("Selftest_", name);
  EXPECT_STREQ("Selftest_9x8.VXA", name);
  MakeRangesName_VxNTester("a.b_", name);
  EXPECT_STREQ("axb_9x8.VXA", name);
  std::memcpy(SoftwareVersion_VexaNBase, "1.2.3.45", 8);  // eight characters, no end mark
  MakeRangesName_VxNTester("", name);
  EXPECT_STREQ("1x2x3x45.VXA", name);
  std::memcpy(SoftwareVersion_VexaNBase, saved, sizeof saved);
  InitModule_VxNTester();
}

}  // namespace
