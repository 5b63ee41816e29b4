// The monitor pass without the window: its timing on the fake clock, the
// conversion of the monitored parameters, the demo values without an
// interface, and the filter choices and automatic sampling of PotAuto.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/amplifier_front/PotDialogFixture.h"

namespace {

// The monitor's conversions read the digitizer's tables: every test starts
// with them empty.
class MonitorTest : public PotDialogTest {
 protected:
  void SetUp() override {
    PotDialogTest::SetUp();
    ResetTables_Digitizer();
  }
};

// The rows show how the intervals are derived: a pass comes every min(UpdateDelay, 0.3 s) and a
// redraw every UpdateDelay. For example, a delay of 1.0 gives passes 0.3 s apart but redraws 1.0 s
// apart.
TEST_F(MonitorTest, PassesFollowTheSmallerOfTheUpdateDelayAnd03Seconds) {
  struct Row {
    double delay, passEvery, redrawEvery;
  };
  const Row rows[] = {{0.1, 0.1, 0.1}, {1.0, 0.3, 1.0}, {0.3, 0.3, 0.3}};
  for (const Row& r : rows) {
    PotState_PotBase.UpdateDelay = r.delay;
    State_StimBase.LastAmplUpdate = 0;  // the timing restarts
    std::vector<double> passes, redraws;
    const double start = GetTime_RealTime();
    // 400 steps of 0.01 s cover 4 s of fake time. Since the check runs once per step, a pass can
    // land up to one step late, which is why the upper bound at the gap check adds 0.0101.
    for (int32_t i = 0; i < 400; ++i) {
      bool update = false;
      if (TimeToUpdate_5(update)) passes.push_back(GetTime_RealTime() - start);
      if (update) redraws.push_back(GetTime_RealTime() - start);
      AdvanceFakeClock(0.01);
    }
    ASSERT_GT(passes.size(), 3u) << r.delay;
    for (size_t i = 1; i < passes.size(); ++i) {
      EXPECT_GE(passes[i] - passes[i - 1], r.passEvery - 1e-6) << r.delay;
      EXPECT_LE(passes[i] - passes[i - 1], r.passEvery + 0.0101) << r.delay;
    }
    ASSERT_GT(redraws.size(), 2u) << r.delay;
    // The loop starts at index 2, so the gap from the first to the second redraw is not checked.
    // Later gaps may stretch by up to one pass interval plus 0.3 s.
    for (size_t i = 2; i < redraws.size(); ++i) {
      EXPECT_GE(redraws[i] - redraws[i - 1], r.redrawEvery - 1e-6) << r.delay;
      EXPECT_LE(redraws[i] - redraws[i - 1], std::max(r.redrawEvery, r.passEvery) + 0.3) << r.delay;
    }
  }
}

// A delay of zero or below makes every one of the five calls a pass instead of waiting forever.
// NoAcquisition makes TimeToUpdate_5 report no pass at all.
TEST_F(MonitorTest, UpdateDelayOfZeroOrBelowPassesEveryCallWithoutHanging) {
  for (double delay : {0.0, -1.0}) {
    PotState_PotBase.UpdateDelay = delay;
    State_StimBase.LastAmplUpdate = 0;
    int32_t passes = 0;
    for (int32_t i = 0; i < 5; ++i) {
      bool update = false;
      if (TimeToUpdate_5(update)) ++passes;
    }
    EXPECT_EQ(5, passes) << delay;
  }
  State_StimBase.NoAcquisition = true;
  bool update = false;
  EXPECT_FALSE(TimeToUpdate_5(update));
}

// VoltToValue_8 rows: source 16 is manual, so Value comes from StoredValue and the 9 V is never
// read. Source 3 gives 0.5 × 10 − 1 = 4.0, which is also written back as StoredValue. Sources 17
// and 200 give 0 and keep StoredValue at 7.
TEST_F(MonitorTest, ParametersFromManualValueInputFactorAndTables) {
  LookupTable none{};
  LookupTable two{};  // above 1 V: 10, else 20
  two.Loaded = true;
  two.LastIndex = 0;
  two.Entries[0] = {1.0, 10.0};
  two.Entries[1] = {0.0, 20.0};
  // With a named, loaded table the lookup result replaces the scale and offset entirely: 1.5 V
  // gives 10 and 0.5 V gives 20. An unloaded or single-pair table yields the raw 0.5 V, unscaled.
  LookupTable one = two;  // a single pair: no table to search
  one.LastIndex = -1;
  struct Row {
    uint8_t source;
    bool named;
    const LookupTable* table;
    double volts, scale, offset, manual;
    double value, stored;
  };
  const Row rows[] = {
      {16, false, &none, 9.0, 1, 0, 2.5, 2.5, 2.5},   // manual: no input read
      {3, false, &none, 0.5, 10, -1, 0, 4.0, 4.0},    // factor and offset, kept as manual value
      {17, false, &none, 0.5, 10, -1, 7, 0.0, 7.0},   // no source
      {200, false, &none, 0.5, 10, -1, 7, 0.0, 7.0},  // far above 16
      {3, true, &two, 1.5, 10, -1, 0, 10.0, 10.0},    // table lookup
      {3, true, &two, 0.5, 10, -1, 0, 20.0, 20.0},
      {3, true, &none, 0.5, 10, -1, 0, 0.5, 0.5},     // not loaded: the raw voltage
      {3, true, &one, 0.5, 10, -1, 0, 0.5, 0.5},      // one pair: the raw voltage
  };
  for (const Row& r : rows) {
    ChannelParam p{};
    p.Source = r.source;
    if (r.named) Assign_Strings(p.LookupTable, "Gain.tab");
    p.Scale = r.scale;
    p.Offset = r.offset;
    p.StoredValue = r.manual;
    // Only AD 3 carries a voltage, since every row that reads an input uses source 3.
    State_StimBase.AdcVolts[3] = r.volts;
    VoltToValue_8(p, *r.table);
    EXPECT_DOUBLE_EQ(r.value, p.Value) << int(r.source) << " " << r.volts;
    EXPECT_DOUBLE_EQ(r.stored, p.StoredValue) << int(r.source) << " " << r.volts;
  }
}

TEST_F(MonitorTest, WithoutInterfaceTheCellPotentialShowsTheHoldingValue) {
  Kind(4);
  EnableTanq_Amplifier = true;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  IO_Digitizer.Adc[1].Scale = 0.5;
  IO_Digitizer.Adc[1].Offset = 0;
  State_StimBase.HoldingValue = 0.2;
  PotState_PotBase.ECorrection = 0;
  State_StatoTypes.OCP = 0;
  ASSERT_EQ(0, Status_Tanq());
  AllAdc_Monitor();
  double e = 0;
  ASSERT_TRUE(GetParam_Amplifier(1, e));
  EXPECT_NEAR(0.2, e, 1e-12);
  // A Stato P without its head board reads nothing.
  Kind(1);
  // After the switch to Stato P, a pass leaves the AD voltages of both the current and voltage
  // inputs at zero.
  AllAdc_Monitor();
  EXPECT_EQ(0.0, State_StimBase.AdcVolts[0]);
  EXPECT_EQ(0.0, State_StimBase.AdcVolts[1]);
}

// While UpdateAllEnabled_Monitor is false, a call runs no pass and LastAmplUpdate stays 0. Setting
// GLP turns the flag back on, and that same call then stamps LastAmplUpdate.
TEST_F(MonitorTest, MonitorOffStopsPassesUntilGlpIsSet) {
  InitModule_Monitor();
  UpdateAllEnabled_Monitor = false;
  State_StimBase.LastAmplUpdate = 0;
  AllParameters_Monitor(false);
  EXPECT_EQ(0.0, State_StimBase.LastAmplUpdate);  // no pass ran
  State_StimBase.GLP = true;
  AllParameters_Monitor(false);
  EXPECT_TRUE(UpdateAllEnabled_Monitor);
  EXPECT_GT(State_StimBase.LastAmplUpdate, 0.0);
}

TEST_F(MonitorTest, AnAdChannelsGainComesFromAnotherInputNeverFromItsOwn) {
  InitModule_Monitor();
  UpdateAllEnabled_Monitor = true;
  Kind(1);
  // Every theoretical channel is made manual first, so only the two channels set up below read an
  // input.
  for (ChannelParam& theo : Settings_Setup.AdcTheo) theo.Source = 16;
  IO_Digitizer.Adc[0].Scale = 2e-4;
  IO_Digitizer.Adc[2].Scale = 1.0;
  ChannelParam& own = Settings_Setup.AdcTheo[0];  // read from itself: refused
  own.Source = 0;
  own.Scale = 1.0;
  ChannelParam& other = Settings_Setup.AdcTheo[2];  // read from AD 5
  other.Source = 5;
  other.Scale = 10.0;
  // Worked numbers: channel 0 names itself as its source, so its 2e-4 scale is kept. Channel 2
  // reads AD 5, giving 0.25 V × 10 = 2.5 as its new scale.
  State_StimBase.AdcVolts[0] = 0.5;
  State_StimBase.AdcVolts[5] = 0.25;
  State_StimBase.LastAmplUpdate = 0;
  AllParameters_Monitor(false);
  EXPECT_EQ(2e-4, IO_Digitizer.Adc[0].Scale);
  EXPECT_DOUBLE_EQ(2.5, IO_Digitizer.Adc[2].Scale);
}

// ---- Filters ------------------------------------------------------------------------

TEST_F(MonitorTest, FilterIndicesOfBothFamilies) {
  // Each row gives a bandwidth and the filter index that each selector must return. The thresholds
  // sit just above round values (20.09 vs 20.1 for the Stato P). Negative bandwidths take the
  // lowest indices and NaN the highest.
  struct Row {
    double hertz;
    uint8_t statoP, statoKVmon, statoKStim, statoKStimVariable;
  };
  const Row rows[] = {
      {20.09, 0, 1, 3, 10}, {20.1, 1, 1, 3, 10},     {10.09, 0, 0, 3, 10},  {100.1, 1, 2, 3, 10},
      {600.1, 2, 2, 2, 10}, {2000.1, 3, 3, 2, 8},    {5000.09, 3, 3, 2, 7}, {60000.1, 6, 3, 0, 4},
      {-5, 0, 0, 3, 10},    {NAN, 6, 3, 0, 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.statoP, StP_BandwidthToFilter_14(r.hertz)) << r.hertz;
    EXPECT_EQ(r.statoKVmon, StK_VmonFilter_PotAuto(r.hertz)) << r.hertz;
    EXPECT_EQ(r.statoKStim, StK_StimFilter_PotAuto(r.hertz, false)) << r.hertz;
    EXPECT_EQ(r.statoKStimVariable, StK_StimFilter_PotAuto(r.hertz, true)) << r.hertz;
  }
  // Mapping back, index 1 gives 600 Hz, while indices outside the list (7, −1) give 0.
  EXPECT_EQ(600.0, StP_FilterToBandwidth_15(1));
  EXPECT_EQ(0.0, StP_FilterToBandwidth_15(7));
  EXPECT_EQ(0.0, StP_FilterToBandwidth_15(-1));
}

TEST_F(MonitorTest, StatoKNotchFiltersOnUpTo70Hz) {
  Kind(4);
  struct Row {
    double hertz;
    bool notch;
  };
  // The notch filters for both voltage and current switch on for bandwidths up to and including 70
  // Hz. Each call sets done.
  for (const Row& r : {Row{70.0, true}, Row{70.01, false}, Row{50.0, true}, Row{1000.0, false}}) {
    bool done = false;
    SetVmonBandwidth_PotAuto(0, r.hertz, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(r.notch, State_StatoTypes.K.VoltageNotchFilter) << r.hertz;
    EXPECT_EQ(r.notch, State_StatoTypes.K.CurrentNotchFilter) << r.hertz;
  }
  // Once done within a call, the notch is not touched again.
  bool done = true;
  // The previous row left the notch off. A 10 Hz request would switch it on, but done is already
  // true, so it stays off.
  SetVmonBandwidth_PotAuto(0, 10.0, done);
  EXPECT_FALSE(State_StatoTypes.K.VoltageNotchFilter);
}

TEST_F(MonitorTest, StatoKCurrentFilterKeepsABandwidthWithinTenPercent) {
  Kind(4);
  struct Row {
    double requested;
    bool changed;
  };
  // Starting from 1000 Hz, requests within ±10 % (950, 1050) change nothing. Requests of 850 and
  // 1150 change the filter and report the old 1000 Hz as before.
  for (const Row& r : {Row{1050, false}, Row{950, false}, Row{1150, true}, Row{850, true}}) {
    State_StatoTypes.CurrentBandwidth = 1000;
    State_StatoTypes.K.CurrentFilterResponse = 0;
    bool changed = false, notch = true;
    double before = -1, after = -1;
    SetCurrFilterFreq_PotAuto(0, r.requested, changed, notch, before, after);
    EXPECT_EQ(r.changed, changed) << r.requested;
    if (r.changed) {
      EXPECT_EQ(1000.0, before) << r.requested;
    }
  }
}

// Counts calls to the ServiceZero_PotAuto hook. It is global because the hook lambda captures
// nothing.
int32_t serviceZeros = 0;

TEST_F(MonitorTest, AutoZeroRefusesGalvanostaticAndOcpAndZeroesFourStatoKRanges) {
  Kind(4);
  serviceZeros = 0;
  ServiceZero_PotAuto = [] { ++serviceZeros; };
  // Galvanostatic and OCP are both set, so AutoZero_PotAuto reports each refusal as its own alert
  // line and zeroes nothing.
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.CellMode = 2;
  State_StatoTypes.K.CurrentRange = 3;
  AutoZero_PotAuto();
  EXPECT_EQ((std::vector<std::string>{"! ## Auto Zero not allowed in Galvanostatic mode ## ",
                                      "! ## Auto Zero not allowed in OCP mode ## "}),
            DefaultLines_Hooks);
  EXPECT_EQ(0, serviceZeros);
  State_StatoTypes.AmplMode = 0;
  // In potentiostatic standby the hook runs four times. The holding value goes to 0, the notch
  // stays off and the cell mode ends at standby.
  State_StatoTypes.CellMode = 1;  // standby: zeroed without connecting the cell
  State_StatoTypes.K.VoltageNotchFilter = false;
  State_StimBase.HoldingValue = 0.4;
  AutoZero_PotAuto();
  EXPECT_EQ(4, serviceZeros);
  EXPECT_EQ(0.0, State_StimBase.HoldingValue);
  EXPECT_FALSE(State_StatoTypes.K.VoltageNotchFilter);
  EXPECT_EQ(1, State_StatoTypes.CellMode);
  // The hook is reset to a no-op so that later tests no longer count into serviceZeros.
  ServiceZero_PotAuto = [] {};
}

}  // namespace
