/*
 * Checks the simulated light source on its own. Monitor_LightSourceProtocol turns a filter-DA
 * voltage or a digital word into monitor voltages through a table of levels, keeping the old light
 * for the dead time after a change. Attach_LightSourceSim puts the source in front of the
 * simulated interface's digital observer and analog source, passing on what it does not own, and
 * Detach_LightSourceSim puts the earlier ones back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/light/LightSourceProtocol.h"
#include "platform/light/LightSourceSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

LightSourceConfig_LightSourceSim Monochromator() {
  LightSourceConfig_LightSourceSim c;
  c.control = 1, c.filterDac = 1, c.deadTime = 0.001;
  c.emission[0] = 2, c.emission[1] = 3;
  c.background[0] = 0.1;
  // Each level maps a filter-DA voltage to the two monitors' volts; the background applies to a
  // voltage no level lists.
  c.levels = {{2.35554, {1.5, 0.5}}, {1.49898, {0.75, 0.25}}};
  return c;
}

TEST(LightSourceSimTest, MonitorsFollowTheFilterDaAfterTheDeadTime) {
  LightState_LightSourceProtocol s;
  s.config = Monochromator();
  double da[8] = {0, 2.35554, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(1.5, Monitor_LightSourceProtocol(s, 0, da, 0.0));
  EXPECT_EQ(0.5, Monitor_LightSourceProtocol(s, 1, da, 0.0));
  da[1] = 1.49898;
  // Within the dead time the old light stays; after it the new one.
  EXPECT_EQ(1.5, Monitor_LightSourceProtocol(s, 0, da, 0.0050));
  // The change was seen at 0.0050 and the dead time is 0.001, so the old 1.5 V holds until 0.0060.
  EXPECT_EQ(1.5, Monitor_LightSourceProtocol(s, 0, da, 0.0059));
  EXPECT_EQ(0.75, Monitor_LightSourceProtocol(s, 0, da, 0.0060));
  EXPECT_EQ(0.25, Monitor_LightSourceProtocol(s, 1, da, 0.0061));
  // A value no level has: the background; a change within the dead time
  // keeps the light of before the first change.
  da[1] = 3.0;
  EXPECT_EQ(0.75, Monitor_LightSourceProtocol(s, 0, da, 0.0100));
  da[1] = 2.35554;
  // Going back to 2.35554 within the dead time of the change to 3.0 keeps 0.75 V. These three
  // changes give the count of 3.
  EXPECT_EQ(0.75, Monitor_LightSourceProtocol(s, 0, da, 0.0105));
  EXPECT_EQ(1.5, Monitor_LightSourceProtocol(s, 0, da, 0.0120));
  EXPECT_EQ(3, s.changes);
  da[1] = 3.0;
  EXPECT_EQ(1.5, Monitor_LightSourceProtocol(s, 0, da, 0.0200));
  EXPECT_EQ(0.1, Monitor_LightSourceProtocol(s, 0, da, 0.0210));
}

TEST(LightSourceSimTest, FilterWheelAndShutterOnTheDigitalWord) {
  LightState_LightSourceProtocol s;
  s.config.control = 2, s.config.shutter = true, s.config.deadTime = 0;
  s.config.levels = {{6, {2.0, 0}}};
  s.word = 0x0006;  // shutter closed
  EXPECT_EQ(0.0, Monitor_LightSourceProtocol(s, 0, nullptr, 0.0));
  // With bit 7 set, the word's value 6 selects the only level, 2.0 V. In 0x87 the value 7 has no
  // level, so monitor 0 reads its background, 0.
  s.word = 0x0086;
  EXPECT_EQ(2.0, Monitor_LightSourceProtocol(s, 0, nullptr, 1.0));
  s.word = 0x0087;
  EXPECT_EQ(0.0, Monitor_LightSourceProtocol(s, 0, nullptr, 2.0));
}

std::vector<int32_t> heard;
// Packs the port and value into one number, so the test can check both with a single comparison.
void HeadObserver(int32_t port, uint16_t value) { heard.push_back(port * 100000 + value); }
// Answers only input 0, with -1 V. For every other input it reports that it gave nothing.
bool HeadSource(int32_t input, const double*, double& volts) {
  volts = input == 0 ? -1.0 : 0.0;
  return input == 0;
}

TEST(LightSourceSimTest, JoinsTheHeadOnTheLinesAndGivesThemBack) {
  TanqSimConfig config;
  config.board = TanqB_TanqSim;
  Configure_TanqSim(config);
  SetDigitalObserver_TanqSim(HeadObserver);
  SetAnalogSource_TanqSim(HeadSource);
  LightSourceConfig_LightSourceSim light = Monochromator();
  light.control = 2, light.digitalPort = 0;
  Attach_LightSourceSim(light);
  ASSERT_TRUE(Attached_LightSourceSim());
  heard.clear();
  DigitalObserver_TanqSim observer = GetDigitalObserver_TanqSim();
  AnalogSource_TanqSim source = GetAnalogSource_TanqSim();
  observer(0, 0x0005);
  EXPECT_EQ(std::vector<int32_t>{5}, heard);
  double volts = 0;
  // Input 2 is the source's emission monitor; the control value 5.0 follows from the word 0x0005
  // that went to port 0.
  EXPECT_TRUE(source(2, nullptr, volts));
  EXPECT_EQ(5.0, Control_LightSourceSim());
  EXPECT_TRUE(source(0, nullptr, volts));
  EXPECT_EQ(-1.0, volts);
  EXPECT_TRUE(source(3, nullptr, volts));
  EXPECT_EQ(0.0, volts);
  // Input 5 is neither the light source's nor answered by HeadSource, so the chain reports
  // nothing.
  EXPECT_FALSE(source(5, nullptr, volts));
  Detach_LightSourceSim();
  EXPECT_FALSE(Attached_LightSourceSim());
  // After detaching, the interface again holds the exact observer and source that were set before
  // attaching.
  EXPECT_EQ(GetDigitalObserver_TanqSim(), &HeadObserver);
  EXPECT_EQ(GetAnalogSource_TanqSim(), &HeadSource);
  Reset_TanqSim();
}

}  // namespace
