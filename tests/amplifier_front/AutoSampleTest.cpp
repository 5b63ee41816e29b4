// The automatic sample interval, filter factor and compression of a
// sequence built in the stimulus tree, without an interface.
#include <gtest/gtest.h>

#include <string>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAuto.h"
#include "daq/Tanq.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/datafile/StimDecodeFixture.h"

namespace {

// Each test saves the setup, the stimulus base and the live potentiostat state, starts from
// default settings and a fresh Tanq module, and restores all three afterwards. Kind 4 and a
// 2,000,000-point limit are the starting values a test may lower.
class AutoSampleTest : public StimDecodeFixture {
 protected:
  void SetUp() override {
    StimDecodeFixture::SetUp();
    savedSettings = Settings_Setup;
    savedBase = State_StimBase;
    savedLive = State_StatoTypes;
    InitSettings_SetupProcs(false);
    // A zeroed live state keeps an earlier test's filter or bandwidth out of the filter-factor
    // checks.
    State_StatoTypes = StatoState{};
    InitModule_Tanq();
    Settings_Setup.ActiveAmpl = 4;
    State_StimBase.AmplKind = 0;
    State_StimBase.MaxStimPoints = 2000000;
  }
  void TearDown() override {
    Settings_Setup = savedSettings;
    State_StimBase = savedBase;
    State_StatoTypes = savedLive;
    StimDecodeFixture::TearDown();
  }
  // Auto calls the setter with its second flag false and collects any refusal text in message.
  bool Auto(Stimulation* s, bool allowContinuous = false) {
    return SetAutoSample_Amplifier(s, false, allowContinuous, message);
  }
  ProgramSettings savedSettings{};
  StimBaseState savedBase{};
  StatoState savedLive{};
  char message[256] = "";
};

// A 10 s segment gets 1 ms with DacMode 0 and 100 us with DacMode 1. The tolerance is relative: a
// billionth of the expected interval.
TEST_F(AutoSampleTest, TenSecondsAskOneMillisecondWithoutOutputAnd100MicrosecondsWithOne) {
  // The Tanq module must report status 0, so the interval is chosen with no interface open.
  ASSERT_EQ(0, Status_Tanq());
  struct Row {
    uint8_t dacMode;
    double interval;
  };
  for (const Row& r : {Row{0, 1e-3}, Row{1, 1e-4}}) {
    Stimulation* s = Seq(1);
    StimChannel* c = Chan(s);
    c->DacMode = r.dacMode;
    Seg(c, 0.0, 10.0);
    ASSERT_TRUE(Auto(s)) << message;
    EXPECT_NEAR(r.interval, s->SampleInterval, r.interval * 1e-9) << int(r.dacMode);
  }
}

TEST_F(AutoSampleTest, CompressionFourGivesSkipThreeModeThreeAndFilterFactorTwelve) {
  // 3 s at 20 us are 150000 points; the limit of 50000 points raises the
  // interval to 100 us (30000 points), which two doublings of the
  // compression bring below 10000.
  State_StimBase.MaxStimPoints = 50000;
  Stimulation* s = Seq(1);
  StimChannel* c = Chan(s);
  Seg(c, 0.0, 3.0);
  ASSERT_TRUE(Auto(s)) << message;
  EXPECT_NEAR(1e-4, s->SampleInterval, 1e-13);
  // The other compression fields come out as skip 3 (one less than the factor here), offset 0 and
  // mode 3.
  EXPECT_EQ(4, c->CompFactor);
  EXPECT_EQ(3, c->CompSkip);
  EXPECT_EQ(0, c->CompOffset);
  EXPECT_EQ(3, c->CompMode);
  EXPECT_DOUBLE_EQ(12.0, s->FilterFactor);
}

// Each refusal names its reason and leaves the 2 ms interval given by Seq unchanged. A chirp
// segment is refused even when continuous segments are allowed.
TEST_F(AutoSampleTest, RefusedSequencesKeepTheirInterval) {
  struct Row {
    uint8_t segmentClass;  // 255: no segment
    bool allowContinuous;
    const char* message;
  };
  const Row rows[] = {
      {5, false, "AutoSample: no \"Chirp\" segments allowed."},
      {5, true, "AutoSample: no \"Chirp\" segments allowed."},
      {2, false, "AutoSample: no \"Continuous\" segments allowed."},
      {255, false, "AutoSample: no segments found to use."},
  };
  for (const Row& r : rows) {
    Stimulation* s = Seq(1, 2e-3);
    StimChannel* c = Chan(s);
    // A segment class of 255 marks a row with no segment at all.
    if (r.segmentClass != 255) Seg(c, 0.1, 1.0, r.segmentClass);
    EXPECT_FALSE(Auto(s, r.allowContinuous));
    EXPECT_EQ(std::string(r.message), message);
    EXPECT_EQ(2e-3, s->SampleInterval);
  }
  // A null sequence also fails.
  EXPECT_FALSE(SetAutoSample_Amplifier(nullptr, false, false, message));
  // Continuous segments pass when allowed.
  Stimulation* s = Seq(1);
  Seg(Chan(s), 0.1, 1.0, 2);
  EXPECT_TRUE(Auto(s, true)) << message;
}

// With AutoFilter off, the K filters and the bandwidth stay as set. With it on, a filter factor of
// 2 at 1 ms selects stim filter 3, turns the voltage notch off and lowers the bandwidth below 1000
// Hz.
TEST_F(AutoSampleTest, FilterFactorChoosesTheStatoKFiltersOnlyWithAutoFilter) {
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.HoldOut = 0;
  Stimulation* s = Seq(1, 1e-3);
  s->FilterFactor = 2;  // 500 Hz
  StimChannel* c = Chan(s);
  c->DacChannel = 0;
  c->AdcChannel = 0;
  Seg(c, 0.0, 0.1);
  // The live values are reset on each pass so the second pass cannot see the first pass's result.
  for (bool on : {false, true}) {
    Settings_Setup.AutoFilter = on;
    State_StatoTypes.CurrentBandwidth = 10000;
    State_StatoTypes.K.CurrentFilterResponse = 0;
    State_StatoTypes.K.StimFilter = 0;
    State_StatoTypes.K.VoltageNotchFilter = true;
    SetFilterFactor_PotAuto(s);
    EXPECT_EQ(on ? 3 : 0, State_StatoTypes.K.StimFilter) << on;
    EXPECT_EQ(!on, State_StatoTypes.K.VoltageNotchFilter) << on;
    if (on) {
      EXPECT_LT(State_StatoTypes.CurrentBandwidth, 1000.0);
    } else {
      EXPECT_EQ(10000.0, State_StatoTypes.CurrentBandwidth);
    }
  }
}

}  // namespace
