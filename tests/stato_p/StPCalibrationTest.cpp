/*
 * The test checks that ExtractCalibrationParameters_StPMeasure builds the Scale_StPScale record
 * from the self-test results in Results_StPProtocol and the Loc values. It then checks that
 * WriteCalibrationParameters_StPMeasure prints that record as protocol lines at fixed positions.
 * The test is run twice. With one channel, the second board's fields already in Scale_StPScale
 * stay. With two channels, they are replaced by the extracted values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "potentiostat/stato_p/StPMeasure.h"
#include "stato_p/StPMeasureFixture.h"

namespace {

class StPCalibrationTest : public StPMeasureFixture {};

TEST_F(StPCalibrationTest, ResultsBecomeTheCalibrationRecord) {
  State_StatoTypes.BoardVersion = 'A';
  State_StatoTypes.DualChannel = false;
  StatoPTestResults& r = Results_StPProtocol;
  for (int i = 0; i < 4; ++i) r.StimScale[i].Gain.Value = 1.0;  // ideal: the range factor is in the entry
  // The measured offset of 0.001 is expected back negated, as -0.001.
  r.StimScale[2].Offset.Value = 0.001;
  for (int j = 0; j <= 8; ++j) r.ClampGain[j].Gain.Value = j == 0 ? 5.0 : 0.7 + 0.1 * (j - 1);
  // The gains rise by 0.512 per entry. The expected slope of 0.001 and offset of 0.25 match a line
  // with 512 units per entry, since 0.512 / 512 = 0.001.
  for (int j = 0; j < 8; ++j) r.IRCompGain[j].Gain.Value = 0.25 + 0.001 * 512 * j;
  r.SubtrDacFactor[1][2].Value = 500000;
  r.VoltageOutputAmplifier[3].Offset.Value = 0.002;
  // Range k gets the factor 1 + k, so range 11 expects 12.0. The 7.5 preset on range 1 shows that
  // ranges 0 and 1 are left as they were.
  for (int k = 0; k < 12; ++k) LocCurrentOutFactor[k] = 1.0 + k;
  Scale_StPScale.CurrentOutFactor[1] = 7.5;
  // The two presets differ from what extraction would give. With one channel, CMR1Dac keeps 1234
  // and OCPOffsetDac keeps 99. With two channels, 3000 from LocCMR1 replaces 1234.
  Scale_StPScale.CMR1Dac = 1234;
  Scale_StPScale.OCPOffsetDac = 99;
  LocCMR1 = 3000;
  // 1 / 1.05 is printed as 0.95238 on the MuxGain line.
  LocMuxGain = 1.0 / 1.05;

  ExtractCalibrationParameters_StPMeasure();
  const StatoPScale& s = Scale_StPScale;
  EXPECT_STREQ(s.Signature, "SPSCALE");
  EXPECT_EQ(s.Version, 0);
  EXPECT_DOUBLE_EQ(s.MuxGainFactor, 1.0 / 1.05);
  EXPECT_DOUBLE_EQ(s.StimScaleFactor[2], 1.0);
  EXPECT_DOUBLE_EQ(s.StimScaleOffset[2], -0.001);
  EXPECT_NEAR(s.ClampGainPerUnit, 0.003125, 1e-9);
  EXPECT_EQ(s.ClampOffsetPerUnit, 0.0);
  EXPECT_EQ(s.ClampIntercept, 0.0);
  EXPECT_NEAR(s.IRCompGainSlope, 0.001, 1e-7);
  EXPECT_NEAR(s.IRCompGainOffset, 0.25, 1e-5);
  EXPECT_EQ(s.SubtrDacFactor[1][2], 500000);
  EXPECT_DOUBLE_EQ(s.VoltageOutOffset[3], -0.002);
  EXPECT_EQ(s.CurrentOutFactor[1], 7.5);  // ranges 0 and 1 are never measured
  EXPECT_EQ(s.CurrentOutFactor[11], 12.0);
  EXPECT_EQ(s.CMR1Dac, 1234);  // one channel: the second board's fields stay
  EXPECT_EQ(s.OCPOffsetDac, 99);

  WriteCalibrationParameters_StPMeasure();
  WriteLn_Protocol();  // ends the last line
  std::vector<std::string> lines = Lines_Protocol();
  // Returns the index of the first line equal to text, or -1.
  auto at = [&lines](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  };
  const int factors = at("CurrentOutFactor:");
  ASSERT_GE(factors, 0);
  // The ten lines for ranges 2 to 11 follow the header, each factor being 1 + range.
  // CurrentOffsetDac therefore starts at +11, and its ten lines show the default 2047 for range 2.
  // That puts the VoltageOutFactor header at +22.
  EXPECT_EQ(lines[factors + 1], "   2=    3.000,   0.00000");
  EXPECT_EQ(lines[factors + 10], "  11=   12.000,   0.00000");
  EXPECT_EQ(lines[factors + 11], "CurrentOffsetDac:");
  EXPECT_EQ(lines[factors + 12], "   2=  2047");
  EXPECT_EQ(lines[factors + 22], "VoltageOutFactor:");
  // The sixth line under the header is row 1, column 2: the 500000 set above.
  EXPECT_EQ(lines[at("SubtrDacFactor:") + 6], "   Feedback = 500kOhm:  5.000E+05");
  // Ranges 0, 1 and 2 follow the header, so range 2 is three lines down, with its offset negated.
  EXPECT_EQ(at("StimScale:") + 3, at("   2=    1.000, -0.00100"));
  EXPECT_EQ(at("MuxGain:       factor=   0.95238, offset=   0.00000"), at("StimScale:") - 5);
  // With one channel, the SubtrDacOffset line is last. With two channels, more lines follow,
  // ending in OCPOffsetDac, whose preset of 99 has become 0.
  EXPECT_EQ(lines.back().rfind("SubtrDacOffset: ", 0), 0u);

  State_StatoTypes.DualChannel = true;
  ExtractCalibrationParameters_StPMeasure();
  EXPECT_EQ(Scale_StPScale.CMR1Dac, 3000);
  WriteCalibrationParameters_StPMeasure();
  WriteLn_Protocol();
  lines = Lines_Protocol();
  EXPECT_EQ(lines.back(), "OCPOffsetDac:          0");
}

}  // namespace
