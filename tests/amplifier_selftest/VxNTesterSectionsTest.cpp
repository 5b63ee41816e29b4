// The current-monitor, stimulus-path and C-fast/C-slow self tests on the
// simulated board's plant: limits taken around a run on the nominal plant
// pass a second run, and a fault switched on in the plant fails the
// section that measures it, and no other.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SelfTestFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNTestExternal.h"
#include "amplifier/calibration/VxNTester.h"

namespace {

using Set = std::set<std::string>;

const std::vector<std::string> kMonitor = {"Filter1 Response", "Probe Offset Dac", "Slow Tau", "HF Comp", "HF ",
                                           "Probe To IMon1",   "Output Amp Filter", "Output Amp", "Filter 2",
                                           "Clipping"};
const std::vector<std::string> kStimulus = {"Stim Buffer", "Stim Scaling",  "Stim Dac And Filter", "Stim Filter",
                                            "G-Leak FeedThru", "G-Leak", "V-ref_x2", "V-ref", "Vp Offset Dac",
                                            "Stim to 10pF", "R Series", "Rs comp tau"};
const std::vector<std::string> kCFast = {"CFastAmp1_10pF", "CFastAmp2_10pF", "CFastAmp1_100pF", "CFastAmp2_100pF",
                                         "CFastTaus",      "CSlow to 1 pF",  "CSlow to 10 pF",  "CSlow",
                                         "GSeries",        "Rs factor"};

class VxNTesterSectionsTest : public SelfTestFixture {
 protected:
  void MonitorLimits() {
    Near(r.F1Transfer);
    Near(r.F1Response);
    Near(r.F1Risetime);
    Near(r.ProbeOffsetDac);
    Near(r.SlowTau);
    Near(r.HFComp);
    Near(r.HFGain);
    Near(r.ProbeToIMon1);
    Near(r.OutputAmp);
    Near(r.OutputAmpFilter);
    Near(r.Filter2);
    Near(r.Clipping);
  }
  void StimulusLimits() {
    Near(r.StimBuffer);
    Near(r.StimScaling);
    Near(r.StimDacAndFilter);
    Near(r.StimFilter);
    Near(r.GLeak);
    Near(r.GLeakFeedThru);
    Near(r.Vref);
    Near(r.VrefX2);
    Near(r.VpOffsetDac);
    Near(r.StimTo10pF);
    Near(r.RSeries);
    Near(r.RsCompTau);
  }
  void CFastLimits() {
    Near(r.CFastAmp1_10pF);
    Near(r.CFastAmp2_10pF);
    Near(r.CFastAmp1_100pF);
    Near(r.CFastAmp2_100pF);
    Near(r.CFastTaus);
    Near(r.CSlow);
    Near(r.GSeries);
    Near(r.CSlowTo1pF);
    Near(r.CSlowTo10pF);
    Near(r.RsFactor);
  }
  std::vector<std::string> Run(bool (*test)(VxNResults&)) {
    return Written([&] { EXPECT_TRUE(test(r)); });
  }
};

TEST_F(VxNTesterSectionsTest, CurrentMonitorNamesAFilterOneCornerAndADeadClippingDetector) {
  Plant();
  Run(CurrentMonitor_VxNTester);
  MonitorLimits();
  EXPECT_NEAR(13.2, r.Clipping.Max.Value, 0.05);
  EXPECT_NEAR(-13.2, r.Clipping.Min.Value, 0.05);
  EXPECT_EQ(-10.0, r.Clipping.Offset.Value);
  EXPECT_NEAR(1.0, r.OutputAmp[0].Gain.Value, 0.02);
  EXPECT_NEAR(40.0, r.OutputAmp[5].Gain.Value, 0.8);
  std::vector<std::string> lines = Run(CurrentMonitor_VxNTester);
  EXPECT_EQ(Set{}, Failed(lines, kMonitor)) << Joined(lines);

  VexaNChecks_HeadSim c;
  c.f1Corner[2].value = 5e3;  // filter-1 setting 2 at half its corner
  Plant(VexaNPlant_HeadSim{}, c);
  lines = Run(CurrentMonitor_VxNTester);
  EXPECT_EQ((Set{"Filter1 Response", "Output Amp Filter"}), Failed(lines, kMonitor)) << Joined(lines);

  // A dead detector: the search runs to its end, neither output clips.
  c = VexaNChecks_HeadSim{};
  c.clipLevel.fault = true;
  Plant(VexaNPlant_HeadSim{}, c);
  lines = Run(CurrentMonitor_VxNTester);
  EXPECT_EQ(Set{"Clipping"}, Failed(lines, kMonitor)) << Joined(lines);
  EXPECT_NEAR(15.2, r.Clipping.Max.Value, 0.01);
  EXPECT_NEAR(-15.2, r.Clipping.Min.Value, 0.01);
  EXPECT_EQ(0.0, r.Clipping.Offset.Value);

  // A board with the reference gain trim has three filter-1 settings.
  const char letter = BoardVersion_VxNBase;
  BoardVersion_VxNBase = 'Y';
  Plant();
  VxNResults trim{};
  Written([&] { EXPECT_TRUE(CurrentMonitor_VxNTester(trim)); });
  BoardVersion_VxNBase = letter;
  EXPECT_NE(0.0, trim.F1Transfer[2].Gain.Value);
  EXPECT_EQ(0.0, trim.F1Transfer[3].Gain.Value);
  EXPECT_EQ(0.0, trim.F1Response[3].Fo.Value);
  EXPECT_EQ(0.0, trim.OutputAmpFilter[3].Gain.Value);
}

TEST_F(VxNTesterSectionsTest, StimulusPathNamesAWrongStimulusFilterAndSkipsWhatTheBoardLacks) {
  Plant();
  Run(StimulusPath_VxNTester);
  StimulusLimits();
  std::vector<std::string> lines = Run(StimulusPath_VxNTester);
  EXPECT_EQ(Set{}, Failed(lines, kStimulus)) << Joined(lines);
  EXPECT_EQ(0, Count(lines, "V-ref_x2"));  // no extended stimulus range
  EXPECT_EQ(1, Count(lines, "R Series"));
  EXPECT_EQ(1, Count(lines, "Rs comp tau"));

  VexaNChecks_HeadSim c;
  c.stimFilter[1].value = 5e3;  // a wrong corner of the stimulus filter
  Plant(VexaNPlant_HeadSim{}, c);
  lines = Run(StimulusPath_VxNTester);
  EXPECT_EQ(Set{"Stim Filter"}, Failed(lines, kStimulus)) << Joined(lines);

  // A board with the reference gain trim has no Rs compensation.
  const char letter = BoardVersion_VxNBase;
  BoardVersion_VxNBase = 'Y';
  Plant();
  lines = Run(StimulusPath_VxNTester);
  BoardVersion_VxNBase = letter;
  EXPECT_EQ(0, Count(lines, "R Series"));
  EXPECT_EQ(0, Count(lines, "Rs comp tau"));
}

TEST_F(VxNTesterSectionsTest, CFastAndSlowNamesAnOpenCSlowBitAndAWrongTauSwitch) {
  HardwareVersion_VxNBase |= 0x1000u;
  Plant();
  Run(CFastAndSlow_VxNTester);
  CFastLimits();
  // C-slow: the first entry with DAC 4095 and no switch, each later one
  // with the DAC at 0 and one switch bit (the plant's steps of 2048 to
  // 32768 DAC codes); the gain measured goes as the inverse of the code.
  for (int k = 1; k < 6; ++k) {
    const double expected = 4095.0 / (2048 << (k - 1));
    EXPECT_NEAR(expected, r.CSlow[k].Gain.Value / r.CSlow[0].Gain.Value, expected * 0.02) << k;
  }
  std::vector<std::string> lines = Run(CFastAndSlow_VxNTester);
  EXPECT_EQ(Set{}, Failed(lines, kCFast)) << Joined(lines);
  EXPECT_EQ(1, Count(lines, "CFastAmp1_100pF"));
  // The delays of the tau-2 switches grow with them, relative to the
  // amplitude-2 path's own.
  EXPECT_GT(r.CFastTaus[0].Tau.Value, 5e-6);
  EXPECT_GT(r.CFastTaus[5].Tau.Value, r.CFastTaus[2].Tau.Value);

  VexaNPlant_HeadSim p;
  p.networks.cslowSteps[1].value = 0.0;  // C-slow switch bit 2 open
  Plant(p);
  lines = Run(CFastAndSlow_VxNTester);
  EXPECT_TRUE(Failed(lines, kCFast).count("CSlow")) << Joined(lines);
  EXPECT_FALSE(Failed(lines, kCFast).count("CFastTaus"));

  VexaNChecks_HeadSim c;
  c.tau2Steps[3].value = 30e-6;
  Plant(VexaNPlant_HeadSim{}, c);
  lines = Run(CFastAndSlow_VxNTester);
  EXPECT_EQ(Set{"CFastTaus"}, Failed(lines, kCFast)) << Joined(lines);

  HardwareVersion_VxNBase &= ~0x1000u;
  Plant();
  lines = Run(CFastAndSlow_VxNTester);
  EXPECT_EQ(0, Count(lines, "_100pF"));
}

}  // namespace

namespace {

// After an abort (a "q" typed at any pause) every following test stops at
// its own multiplexer check and writes none of its sections.
TEST_F(VxNTesterSectionsTest, AfterAnAbortEveryTestStopsBeforeItsSections) {
  Plant();
  Aborted_TestBase = true;
  struct Row {
    const char* name;
    bool (*test)(VxNResults&);
    const char* firstSection;
  };
  for (const Row& row : {Row{"monitor", CurrentMonitor_VxNTester, "Filter1 Response"},
                         Row{"stimulus", StimulusPath_VxNTester, "Stim Buffer"},
                         Row{"C-fast", CFastAndSlow_VxNTester, "CFastAmp1_10pF"},
                         Row{"external", External_VxNTestExternal, "to Test Input"}}) {
    const std::vector<std::string> lines = Written([&] { EXPECT_FALSE(row.test(r)) << row.name; });
    EXPECT_EQ(0, Count(lines, row.firstSection)) << row.name << Joined(lines);
  }
  Aborted_TestBase = false;
}

}  // namespace
