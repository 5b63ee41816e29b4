// The test generator and the switch time course on the simulated board:
// what goes out on the DA channels and the command port, and what comes back.
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "measure/ChirpReal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/VxNSet.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"

namespace {

class VxNGeneratorTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_VxNGenerator();
    Plant(VexaNPlant_HeadSim{});
    SetMux_VxNPanel(13);  // the test DAC straight to the multiplexer
    SetQTestDac_VxNPanel(true);
  }
};

TEST_F(VxNGeneratorTest, SquareWaveWithTriggerPulseAndStopResetsItsChannels) {
  const VxNState& s = State_VxNTypes;
  std::vector<int16_t> data(257, 0x7FFF);
  ASSERT_TRUE(StimAndSample_VxNGenerator(s.TestDac, -2, s.MuxAdc, 2.0, 5e-6, 256, data.data(), 257));
  EXPECT_EQ(s.TestDac, GeneratorDac_VxNGenerator);
  EXPECT_EQ(-2, GeneratorTrigDac_VxNGenerator);
  const int16_t* trigger = GenArray_VxNGenerator[1];
  double five = 5.0;
  const int32_t pulse = VoltsToDacUnits_Tanq(2, five);
  for (int32_t i = 0; i < 257; ++i) ASSERT_EQ(i == 121 ? pulse : 0, trigger[i]) << i;
  // The response: two periods of half-period 64 samples, then back at 0.
  const double perVolt = AdcUnitsPerVolt_TanqBase[s.MuxAdc];
  for (int32_t i : {10, 60, 140, 190}) EXPECT_NEAR(2.0 * perVolt, data[i], 0.01 * perVolt) << i;
  for (int32_t i : {70, 120, 200, 250}) EXPECT_NEAR(-2.0 * perVolt, data[i], 0.01 * perVolt) << i;
  EXPECT_NEAR(0.0, data[256], 0.01 * perVolt);

  SetDacReal_Tanq(2, 3.0);
  SetDacReal_Tanq(s.TestDac, 1.0);
  Stop_VxNGenerator();
  EXPECT_EQ(0.0, DacVolts_TanqSim(s.TestDac));
  EXPECT_NEAR(3.0, DacVolts_TanqSim(2), 1e-3);  // a negative trigger channel is left alone
}

TEST_F(VxNGeneratorTest, RunsThatCannotBeMadeAreRefused) {
  const VxNState& s = State_VxNTypes;
  std::vector<int16_t> data(8001, 0);
  for (int32_t points : {0, -4, 254, 8000}) {
    EXPECT_FALSE(StimAndSample_VxNGenerator(s.TestDac, 1, s.MuxAdc, 1.0, 5e-6, points, data.data(), 8001))
        << points;
  }
  EXPECT_FALSE(StimAndSample_VxNGenerator(s.TestDac, 1, s.MuxAdc, 1.0, 5e-6, 256, data.data(), 256));
  EXPECT_EQ(1e-10, TriangleGain_VxNGenerator(s.TestDac, s.MuxAdc, 0.0));
  EXPECT_FALSE(SwitchTimeCourse_VxNGenerator(32, 10, 4, s.MuxAdc, 1e-5, 33, data.data(), 32));
  // Before any run the stop halts and sets no channel.
  InitModule_VxNGenerator();
  SetDacReal_Tanq(s.TestDac, 1.0);
  Stop_VxNGenerator();
  EXPECT_NEAR(1.0, DacVolts_TanqSim(s.TestDac), 1e-3);
}

TEST_F(VxNGeneratorTest, SwitchTimeCourseStrobesTheOneWordAtItsPosition) {
  const VxNState& s = State_VxNTypes;
  FlushCache_VelnorBoards();  // the settings of the set-up go out first
  const size_t before = Words_VexaNHeadSim().size();
  ClearOutputLog_TanqSim();
  std::vector<int16_t> data(32, 0);
  ASSERT_TRUE(SwitchTimeCourse_VxNGenerator(32, 10, 4, s.MuxAdc, 1e-5, 32, data.data(), 32));
  const std::vector<uint16_t> words = Words_VexaNHeadSim();
  ASSERT_EQ(before + 1, words.size());  // one falling strobe: word 10
  EXPECT_EQ(0x2004, words.back());
  const int32_t latched = (Word_VexaNHeadSim(0, 46) & 1) != 0 ? 0 : 1;
  EXPECT_EQ(4, Word_VexaNHeadSim(latched, 32));
  // On the command port: the word with the strobe high, once with it low.
  std::vector<uint16_t> port;
  for (const OutputChange_TanqSim& c : OutputLog_TanqSim())
    if (c.output == 9) port.push_back(c.word);
  port.resize(std::min<size_t>(3, port.size()));
  EXPECT_EQ((std::vector<uint16_t>{0xE004, 0xA004, 0xE004}), port);
  // The samples replaced the words.
  for (int16_t v : data) EXPECT_NE(static_cast<int16_t>(0xE004), v);
}

TEST_F(VxNGeneratorTest, ChirpReachesTheMultiplexerOnlyWithTheQTestDacSwitchOn) {
  const VxNState& s = State_VxNTypes;
  constexpr int32_t n = 256;
  for (bool q : {true, false}) {
    SCOPED_TRACE(q);
    std::vector<float> work(4 * n, 0.0f);
    std::vector<int16_t> io(kIntPoints_ChirpReal, 0);
    MakeChirp_ChirpReal(n, work.data());
    double interval = 1e-4;
    int32_t da = 0;
    ASSERT_TRUE(AcquireAverage_VxNChirpReal(s.TestDac, s.MuxAdc, 1.0, interval, n, 2, 1, work.data(), io.data(), da,
                                            q, true));
    EXPECT_EQ(q, s.QTestDac);
    EXPECT_GT(da, 0);
    double peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(static_cast<double>(work[i])));
    if (q)
      EXPECT_GT(peak, 0.5 * da);  // the chirp came back through the test DAC path at gain 1
    else
      EXPECT_LT(peak, 2.0);  // nothing reached the board
  }
}

}  // namespace
