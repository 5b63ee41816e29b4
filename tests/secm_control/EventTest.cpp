// The protocol event "Tipmira", the periodic task, the scan list and the
// position parameters.
#include <cmath>
#include <limits>

#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "secm_control/SECMControlFixture.h"

class EventTest : public SECMControlFixture {
 protected:
  ProtocolEvent event{};
  TipmiraParams& P() { return Params_ProtBase<TipmiraParams>(&event); }
  void SetUp() override {
    SECMControlFixture::SetUp();
    event.kind = Tipmira_EventKind;
  }
  static bool Busy() { return State_StimBase.SECMScanDone; }
};

TEST_F(EventTest, OptionOffDoesNothing) {
  Install();
  Settings_Setup.SECM = false;
  P().scanMode = 0;
  EXPECT_FALSE(SECM_Event_SECMProcs(&event));
  EXPECT_FALSE(SECM_Event_SECMProcs(nullptr));
  Shutdown_SECMProcs();
  EXPECT_TRUE(InitDialog_SECMProcs());
  EXPECT_FALSE(TipmiraIsActive_SECMGlobal);
  PeriodicTask_SECMProcs();
  EXPECT_EQ(NextUpdateTime_SECMProcs, 0.0);
}

TEST_F(EventTest, KindsOnEachStage) {
  struct Case {
    const char* name;
    bool xyPiezo;
    uint8_t kind;
    bool result;
    uint8_t mode;  // the scan mode the scan engine then holds
    uint8_t flag;  // its state: 0 when the scan stopped at once
  };
  const Case cases[] = {{"no scan", true, 0, true, 1, 0},
                        {"tip down", true, 1, true, 1, 5},
                        {"pull up", true, 2, true, 11, 0},
                        {"fast 3D", true, 11, true, 13, 15},
                        {"surface tracked", true, 15, true, 17, 0},
                        {"fast 3D without XY piezo", false, 11, true, 17, 0},
                        {"fast matrix without XY piezo", false, 12, false, 17, 0},
                        {"kind 16", true, 16, false, 17, 0},
                        {"kind 255", true, 255, false, 17, 0}};
  Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HW_SECMGlobal.HasXYPiezo = c.xyPiezo;
    P().scanMode = c.kind;
    EXPECT_EQ(SECM_Event_SECMProcs(&event), c.result);
    // A scan that stopped at once lets the protocol go on (the fast 3D scan
    // then returns to its corner, state 15); one that runs (the tip-down)
    // keeps it waiting until the scan is stopped.
    EXPECT_EQ(Busy(), c.flag != 0 && c.flag != 15);
    EXPECT_EQ(ScanParam_SECMScan.ScanMode, c.mode);
    EXPECT_EQ(ScanFlag_SECMScan(), c.flag);
    if (c.flag != 0) {
      AbortScan_SECMScan();
      EXPECT_FALSE(Busy());
    }
  }
}

TEST_F(EventTest, GoBackWithoutAScanIsSwitchedOff) {
  Install();
  for (uint8_t kind : {uint8_t(0), uint8_t(10)}) {
    P().scanMode = kind;
    P().back = true;
    // Kind 10 starts the spectra scan (the event succeeds whether it runs
    // or not), which has no start to go back to.
    EXPECT_TRUE(SECM_Event_SECMProcs(&event));
    EXPECT_FALSE(P().back);
    EXPECT_FALSE(IsSpectraRunning_SECMShearForce());
    EXPECT_FALSE(GoBackWaiting_SECMGlobal);
  }
}

TEST_F(EventTest, MovesEndAndBadTargetsLeaveTheAxis) {
  Install();
  motor_zpos_SECMGlobal = 2.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double value : {1e-6, nan, 1e30, -1e30}) {
    SCOPED_TRACE(value);
    P() = TipmiraParams{};
    P().relative = true;
    P().setZ = true;
    P().z = value;
    EXPECT_TRUE(SECM_Event_SECMProcs(&event));
    EXPECT_FALSE(Busy());
  }
  // Absolute, every axis: in demo mode the probe counts as arrived.
  P() = TipmiraParams{};
  P().setXx = P().setYy = P().setZz = P().setFf = P().setZ = true;
  P().xx = nan;
  P().zz = 1e30;
  EXPECT_TRUE(SECM_Event_SECMProcs(&event));
  EXPECT_FALSE(Busy());
}

TEST_F(EventTest, PeriodicTask) {
  Install();
  uint8_t& flag = ScanParam_SECMScan.ScanFlag;
  TakeNotebookLines();
  flag = 9;
  PeriodicTask_SECMProcs();
  EXPECT_TRUE(Has(TakeNotebookLines(), "Unknown ScanFlag:   9"));
  flag = 0;
  PeriodicTask_SECMProcs();
  EXPECT_TRUE(TakeNotebookLines().empty());
  // A paused refresh still steps the scan (state 30 ends in 0), and its
  // deadline still advances.
  SECMskipUpdate_SECMGlobal = true;
  flag = 30;
  AdvanceFakeClock(1.0);
  const double before = NextUpdateTime_SECMProcs;
  PeriodicTask_SECMProcs();
  EXPECT_EQ(flag, 0);
  EXPECT_GT(NextUpdateTime_SECMProcs, before);
  const double next = NextUpdateTime_SECMProcs;
  PeriodicTask_SECMProcs();
  EXPECT_EQ(NextUpdateTime_SECMProcs, next);
}

TEST_F(EventTest, ScanListEntriesStandForTheirKinds) {
  struct Case {
    bool xyPiezo, shearForce;
    int32_t entries;
  };
  Install();
  for (const Case& c : {Case{true, false, 15}, Case{false, false, 11}, Case{true, true, 16}, Case{false, true, 12}}) {
    SCOPED_TRACE(std::to_string(c.xyPiezo) + "/" + std::to_string(c.shearForce));
    HW_SECMGlobal.HasXYPiezo = c.xyPiezo;
    HW_SECMGlobal.ModuleSlots[4] = c.shearForce ? 10 : 0;
    ASSERT_EQ(ScanListCount_SECMProcs(), c.entries);
    EXPECT_EQ(ScanListKind_SECMProcs(c.entries), c.xyPiezo ? 15 : 11);
    EXPECT_EQ(ScanListKind_SECMProcs(1), 0);
    EXPECT_EQ(ScanListEntry_SECMProcs(10), c.shearForce ? 11 : 0);
    if (c.xyPiezo) { EXPECT_EQ(ScanListKind_SECMProcs(c.shearForce ? 12 : 11), 11); }  // "Fast 3D Scan"
    for (int32_t j = 1; j <= c.entries; ++j) EXPECT_EQ(ScanListEntry_SECMProcs(ScanListKind_SECMProcs(j)), j);
  }
}

TEST_F(EventTest, PositionParameters) {
  motor_xxpos_SECMGlobal = 100.0;
  motor_xpos_SECMGlobal = 5.0;
  motor_x_drift_comp_SECMGlobal = 1.0;
  motor_zzpos_SECMGlobal = -50.0;
  motor_zpos_SECMGlobal = 20.0;
  double v = 0.0;
  ASSERT_TRUE(GetParam_SECMProcs(0, v));
  EXPECT_DOUBLE_EQ(v, 106e-6);
  ASSERT_TRUE(GetParam_SECMProcs(2, v));
  EXPECT_DOUBLE_EQ(v, -30e-6);
  ASSERT_TRUE(GetParam_SECMProcs(3, v));
  EXPECT_DOUBLE_EQ(v, 20e-6);
  v = 42.0;
  EXPECT_FALSE(GetParam_SECMProcs(4, v));
  EXPECT_FALSE(GetParam_SECMProcs(-1, v));
  EXPECT_EQ(v, 42.0);
}

TEST_F(EventTest, OptionOnAndOffTenTimes) {
  Settings_Setup.SECM = false;
  for (int32_t n = 0; n < 10; ++n) {
    Settings_Setup.SECM = true;
    Activate_SECMProcs();
    ASSERT_TRUE(TipmiraIsActive_SECMGlobal);
    ASSERT_TRUE(Dialog_SECMSettings.open);
    Deactivate_SECMProcs();
    ASSERT_FALSE(TipmiraIsActive_SECMGlobal);
    ASSERT_FALSE(Dialog_SECMSettings.open);
    ASSERT_FALSE(Settings_Setup.SECM);
  }
  const std::vector<std::string> alerts = TakeAlertTexts();
  EXPECT_EQ(alerts.size(), 20u);
  EXPECT_EQ(alerts.back().rfind("Not all options will be available until ", 0), 0u);
}
