// Loop-back calibration of a LoxarD unit through the board layer: a cell
// with known gain and offset errors between the outputs and the inputs.
#include <cmath>

#include "LoxarDFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace {

class LoxarDCalibTest : public LoxarDFixture {
 protected:
  // Opens one unit as the board layer's Loxar D and reads its record.
  void OpenUnit(const SimLoxarDConfig& config) {
    unit = Mount("1", config);
    RemoveFakeClock();  // the layer's FIFO check waits on the real clock
    InitModule_Tanq();
    ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
    InstallFakeClock(2000.0, 1.5e9);
    ASSERT_TRUE(ReadDeviceInformation_LoxarDTools(0)) << ErrorMessage_LoxarDTools;
  }
  void TearDown() override {
    Shutdown_Tanq();
    LoxarDFixture::TearDown();
  }
  double Read(int32_t adc) {
    double v = 0;
    EXPECT_TRUE(ReadADLow_LoxarDTools(0, adc, v));
    return v;
  }
  // The unit's output in volts as the cell sees it (nominal units).
  double DacVolts(int32_t k) {
    return unit->With([&](SimLoxarDModel& m) { return m.dac[k] / 3200.0; });
  }
  SimLoxarDUnit* unit = nullptr;
};

TEST_F(LoxarDCalibTest, PerfectLoopBackKeepsTheRecordAndLeavesTheOutputHigh) {
  OpenUnit(Single("100001000800000"));
  DeviceInformation before = DeviceInformation_LoxarDTools;
  double factor = 0, shift = 9;
  ASSERT_TRUE(CalibDA_LoxarDTools(0, 1, 1, factor, shift)) << ErrorMessage_LoxarDTools;
  EXPECT_NEAR(1.0, factor, 1e-4);
  EXPECT_NEAR(0.0, shift, 1e-3);
  EXPECT_NEAR(before.output_calibration_scale[1], DeviceInformation_LoxarDTools.output_calibration_scale[1], 1e-8);
  EXPECT_NEAR(0.0, DeviceInformation_LoxarDTools.output_calibration_offset[1], 1e-3);
  EXPECT_DOUBLE_EQ(6.852, DacValues_LoxarDTools[1]);
  EXPECT_NEAR(6.852, Read(1), 1.5 / 3200);
  ASSERT_TRUE(CalibAD_LoxarDTools(0, 1, 1, factor, shift));
  EXPECT_NEAR(1.0, factor, 1e-4);
  EXPECT_NEAR(0.0, shift, 1e-3);
  EXPECT_NEAR(6.852, DacVolts(1), 1.5 / 3200);
  EXPECT_NEAR(6.852, Read(1), 1.5 / 3200);
}

// An input read with +3 % gain and a 0.0125 V offset is corrected by the
// input calibration: 0 V and 6.852 V read back within a few units.
TEST_F(LoxarDCalibTest, InputCalibrationUndoesAKnownCellError) {
  SimLoxarDConfig c = Single("100001000800000");
  c.gain = 1.03;
  c.offset = 40;
  for (int i = 0; i < 9; ++i) c.input_calibration_scale[i] = 0.0003125, c.input_calibration_offset[i] = 0.0;
  OpenUnit(c);
  SetDac_LoxarDTools(0, 2, 6.852);
  EXPECT_NEAR(6.852 * 1.03 + 0.0125, Read(2), 2.0 / 3200);  // the error is there
  double factor = 0, shift = 0;
  ASSERT_TRUE(CalibAD_LoxarDTools(0, 2, 2, factor, shift)) << ErrorMessage_LoxarDTools;
  EXPECT_NEAR(1.0 / 1.03, factor, 1e-4);
  EXPECT_NEAR(-0.0125 / 1.03, shift, 1.0 / 3200);
  EXPECT_NEAR(6.852, Read(2), 1.5 / 3200);
  SetDac_LoxarDTools(0, 2, 0.0);
  EXPECT_NEAR(0.0, Read(2), 1.5 / 3200);
  // The EEPROM keeps the old values until the record is written.
  DeviceInformation stored;
  std::vector<uint8_t> image = Record(unit);
  Decode_LoxarDTools(image.data(), stored);
  EXPECT_EQ(0.0003125, stored.input_calibration_scale[2]);
}

// An output whose scale is 2 % low and offset 0.05 V high is corrected
// through a calibrated input.
TEST_F(LoxarDCalibTest, OutputCalibrationUndoesAKnownOutputError) {
  SimLoxarDConfig c = Single("100001000800000");
  c.output_calibration_scale[0] = 0.0003125 * 0.98;
  c.output_calibration_offset[0] = 0.05;
  OpenUnit(c);
  SetDac_LoxarDTools(0, 0, 5.0);
  double before = Read(0);
  EXPECT_GT(std::fabs(before - 5.0), 0.04);
  double factor = 0, shift = 0;
  ASSERT_TRUE(CalibDA_LoxarDTools(0, 0, 0, factor, shift)) << ErrorMessage_LoxarDTools;
  EXPECT_NEAR(6.852, Read(0), 2.0 / 3200);
  SetDac_LoxarDTools(0, 0, 0.0);
  EXPECT_NEAR(0.0, Read(0), 2.0 / 3200);
}

// Scales above twice the nominal value and offsets above 0.1 V are reset
// before measuring; the others are kept.
TEST_F(LoxarDCalibTest, OutOfRangeStoredValuesAreResetBeforeMeasuring) {
  struct Case {
    double outScale, inOffset, expectOutScale;
    bool inOffsetCleared;
  } cases[] = {{0.001, -0.2, 0.0003125, true}, {0.0006, 0.05, 0.0006, false}};
  for (const Case& k : cases) {
    SimLoxarDConfig c = Single("100001000800000");
    c.output_calibration_scale[3] = k.outScale;
    c.input_calibration_offset[3] = k.inOffset;
    c.gain = 0.0;  // every reading the same: the corrections are refused
    OpenUnit(c);
    double factor = 0, shift = 0;
    EXPECT_FALSE(CalibDA_LoxarDTools(0, 3, 3, factor, shift));
    EXPECT_DOUBLE_EQ(k.expectOutScale, DeviceInformation_LoxarDTools.output_calibration_scale[3]) << k.outScale;
    EXPECT_FALSE(CalibAD_LoxarDTools(0, 3, 3, factor, shift));
    EXPECT_EQ(k.inOffsetCleared ? 0.0 : k.inOffset, DeviceInformation_LoxarDTools.input_calibration_offset[3]);
    Shutdown_Tanq();
    Shutdown_LoxarDInterface();
    units.clear();
    ClearMountPoints_PMountTable();
    ASSERT_EQ(0, std::system(("rm -rf '" + root + "'/*").c_str()));
  }
}

// Equal readings would divide by zero: refused, record unchanged.
TEST_F(LoxarDCalibTest, EqualReadingsAreRefusedAndKeepTheRecord) {
  OpenUnit(Single("100001000800000"));
  DeviceInformation before = DeviceInformation_LoxarDTools;
  double a1 = 0, a2 = 0, factor = 0, shift = 0;
  SetDac_LoxarDTools(0, 1, 3.0);
  ASSERT_TRUE(ReadADLow_LoxarDTools(0, 1, a1));
  EXPECT_FALSE(ReadADHigh_LoxarDTools(0, 1, 1.0, 2.0, a1, a2, factor, shift));
  EXPECT_EQ(0, std::memcmp(&before, &DeviceInformation_LoxarDTools, sizeof before));
  // Inputs reading nothing: the output calibration is refused as well.
  SimLoxarDConfig c;
  unit->With([](SimLoxarDModel& m) { m.config.gain = 0.0; m.config.offset = 0.0; });
  EXPECT_FALSE(CalibDA_LoxarDTools(0, 1, 1, factor, shift));
  EXPECT_FALSE(CalibAD_LoxarDTools(0, 1, 1, factor, shift));
  EXPECT_EQ(0, std::memcmp(&before, &DeviceInformation_LoxarDTools, sizeof before));
}

// Two-point input calibration from outside references.
TEST_F(LoxarDCalibTest, TwoPointInputCalibration) {
  SimLoxarDConfig c = Single("100001000800000");
  c.gain = 0.97;
  c.offset = -30;
  for (int i = 0; i < 9; ++i) c.input_calibration_scale[i] = 0.0003125, c.input_calibration_offset[i] = 0.0;
  OpenUnit(c);
  double a1 = 0, a2 = 0, factor = 0, shift = 0;
  SetDac_LoxarDTools(0, 0, 1.0);
  ASSERT_TRUE(ReadADLow_LoxarDTools(0, 0, a1));
  SetDac_LoxarDTools(0, 0, 8.0);
  ASSERT_TRUE(ReadADHigh_LoxarDTools(0, 0, 1.0, 8.0, a1, a2, factor, shift));
  EXPECT_NEAR(8.0 * 0.97 - 30.0 / 3200, a2, 2.0 / 3200);
  EXPECT_NEAR(7.0 / (a2 - a1), factor, 1e-12);
  EXPECT_NEAR(8.0, Read(0), 1.5 / 3200);
  SetDac_LoxarDTools(0, 0, 1.0);
  EXPECT_NEAR(1.0, Read(0), 1.5 / 3200);
}

}  // namespace
