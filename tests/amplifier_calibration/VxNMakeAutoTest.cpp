// The C-fast table generated on the simulated board with the model
// circuit's C-fast load: the kernels are the dual basis of the measured
// basis functions, the short time constants share the 1.5 us kernels, and
// the amplifier layer's table C-fast with the new table finds a changed
// load; the noise checks, saturation and a basis that cannot be inverted
// give their codes.
#include "amplifier/calibration/VxNMakeAuto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/calibration/VxNMakeAutoLocal.h"
#include "amplifier/calibration/VxNTester.h"
#include "tests/window/ScreenLinesFixture.h"

using namespace vxn_makeauto;

namespace {

// What the board's settings compensate, as the amplifier layer holds them.
VexaNRealised_HeadSim Realised() {
  const VxNState& s = State_VxNTypes;
  VexaNRealised_HeadSim z;
  z.cfast1 = s.CFast1;
  z.cfast2 = s.CFast2;
  z.cfastTau = s.CFastTau;
  z.gain = s.CurrentGain;
  z.filterTau = 1.0 / (2.0 * M_PI * (s.Filter1 == 2 ? 10e3 : s.Filter1 == 1 ? 30e3 : 100e3));
  z.stimScale = s.StimDacScale;
  return z;
}

class VxNMakeAutoTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_VxNTester();
    InitModule_VxNMakeAuto();
    SetStart_VxNTester(bracket);
    LoadDefaults_VxNScale();
    TakeNotebookLines();
  }
  void TearDown() override {
    CFastFileLoaded_VxNInit = false;
    SetEnd_VxNTester(bracket);
    PlantFixture::TearDown();
  }
  // The model circuit's C-fast load behind the headstage: cp through its
  // own time constant, no resistive path.
  void Load(double cp, double tauP, double noiseAmps) {
    const VxNState& s = State_VxNTypes;
    VexaNAnalog_HeadSim a;
    a.muxAdc = s.MuxAdc;
    a.stimDac = s.StimDac;
    a.testDac = s.TestDac;
    a.imonAdc = s.IMonAdc;
    a.vmonAdc = s.VMonAdc;
    a.cell.on = true;
    a.cell.cp = cp;
    a.cell.tauP = tauP;
    a.cell.rs = 1e15;
    a.cell.noiseCurrent = noiseAmps;
    a.cell.seed = 3;
    a.realised = Realised;
    SetAnalog_VexaNHeadSim(a);
  }
  RunBracket_VxNTester bracket{};
};

TEST_F(VxNMakeAutoTest, TheKernelsAreTheDualBasisAndTheTableFindsAChangedLoad) {
  Load(1.0e-12, 1.5e-6, 1e-12);
  std::memset(CFastTable_VxNAuto, 0, sizeof(CFastTable));
  const VxNState before = State_VxNTypes;
  TestWriteMode_ADMeasure = 0;
  EXPECT_EQ(0, MakeCFastTable_VxNMakeAuto(false));
  EXPECT_TRUE(TakeNotebookLines().empty());  // quiet without a problem
  EXPECT_EQ(0, std::memcmp(&before, &State_VxNTypes, sizeof before));
  for (int32_t b = 0; b < 3; ++b) {
    const float* t = CFastTable_VxNAuto + b * kBlock_CFastTable;
    EXPECT_FLOAT_EQ(b == 0 ? 1.5e-5f : 5e-6f, t[0]);
    EXPECT_GT(Nominal_VxNMakeAuto[b].Value, Nominal_VxNMakeAuto[b].Lower);
    EXPECT_LT(Nominal_VxNMakeAuto[b].Value, Nominal_VxNMakeAuto[b].Upper);
    for (int32_t set = 0; set < 3; ++set) {
      const float* entry2 = t + 1 + 256 * set + 32;
      double size = 0.0;
      for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(entry2[k], entry2[k - 32]) << b << " " << set << " " << k;
        EXPECT_EQ(entry2[k], entry2[k - 16]) << b << " " << set << " " << k;
        size += std::fabs(entry2[k]);
      }
      EXPECT_GT(size, 0.0) << b << " " << set;
    }
  }
  // The last entry's kernels against the last basis functions: 1 / 30 kHz
  // on their own function, 0 on the others of the same fit.
  const float* t = CFastTable_VxNAuto + 2 * kBlock_CFastTable;
  const float* kernels[3] = {t + 1 + 16 * 15, t + 257 + 16 * 15, t + 513 + 16 * 15};
  const int32_t own[3] = {1, 2, 3}, functions[3] = {3, 3, 4};
  for (int32_t set = 0; set < 3; ++set)
    for (int32_t m = 0; m < functions[set]; ++m) {
      double dot = 0.0, scale = 0.0;
      for (int32_t k = 0; k < 16; ++k) {
        dot += double(kernels[set][k]) * CFastFcns[m][k];
        scale += std::fabs(double(kernels[set][k]) * CFastFcns[m][k]);
      }
      EXPECT_NEAR(m == own[set] ? 1.0 / 30000.0 : 0.0, dot, 1e-3 * scale + 1e-9) << set << " " << m;
    }

  // The load changes; the table C-fast of the amplifier layer follows it.
  Load(1.4e-12, 2.5e-6, 1e-12);
  VxNState& s = State_VxNTypes;
  SetRange_VxNPanel(1);
  SetFilter1_VxNPanel(1);
  SetCFast1_VxNPanel(0.5e-12);
  SetCFast2_VxNPanel(0.4e-12);
  SetCFastTau_VxNPanel(1.5e-6);
  CFastFileLoaded_VxNInit = true;
  ASSERT_TRUE(CFast_VxNAuto()) << int(Error_VxNError);
  const double total = s.CFast1 + s.CFast2;
  EXPECT_NEAR(1.4e-12, total, 0.05e-12);
  EXPECT_NEAR(2.5e-6, (s.CFast1 * 0.5e-6 + s.CFast2 * s.CFastTau) / total, 0.5e-6);
}

TEST_F(VxNMakeAutoTest, NoiseSaturationAndASingularBasisGiveTheirCodes) {
  TestWriteMode_ADMeasure = 0;
  // No noise in block 0, and a load that the high range cannot take at
  // the smallest amplitude: the saturation comes last.
  Load(100e-12, 1.5e-6, 0.0);
  EXPECT_EQ(3, MakeCFastTable_VxNMakeAuto(false));
  const std::vector<std::string> lines = TakeNotebookLines();
  int32_t low = 0, saturated = 0;
  for (const std::string& l : lines) {
    low += l.find(" ### suspiciously low! ### should be >") != std::string::npos ? 1 : 0;
    saturated += l.find("   ### saturation ### ") != std::string::npos ? 1 : 0;
  }
  EXPECT_GE(low, 1);  // the warnings whatever the test write mode
  EXPECT_GE(saturated, 1);
  EXPECT_EQ(0.0, Nominal_VxNMakeAuto[0].Value);

  // Too much noise.
  Load(1.0e-12, 1.5e-6, 1e-11);
  EXPECT_EQ(2, MakeCFastTable_VxNMakeAuto(false));

  // Nothing to compensate: every response alike, the Gram matrix singular;
  // the table stays as it was.
  Load(0.0, 1.5e-6, 0.0);
  for (int32_t i = 0; i < kValues_CFastTable; ++i) CFastTable_VxNAuto[i] = 7.0f;
  EXPECT_EQ(4, MakeCFastTable_VxNMakeAuto(false));
  for (int32_t i = 0; i < kValues_CFastTable; ++i) ASSERT_EQ(7.0f, CFastTable_VxNAuto[i]) << i;
}

TEST_F(VxNMakeAutoTest, InversionWithFullPivotingAndTheRunningTrapezoid) {
  float m[9] = {0, 2, 1, 1, 1, 0, 3, 0, 1};  // a zero on the diagonal
  const float a[9] = {0, 2, 1, 1, 1, 0, 3, 0, 1};
  double det = 0.0;
  ASSERT_TRUE(InvertMat(m, 3, det));
  EXPECT_NEAR(-5.0, det, 1e-5);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      double x = 0.0;
      for (int32_t k = 0; k < 3; ++k) x += a[r * 3 + k] * m[k * 3 + c];
      EXPECT_NEAR(r == c ? 1.0 : 0.0, x, 1e-5) << r << c;
    }
  TestWriteMode_ADMeasure = 1;
  TakeNotebookLines();
  float z[4] = {1, 2, 2, 4};
  EXPECT_FALSE(InvertMat(z, 2, det));
  EXPECT_EQ(0.0, det);
  bool found = false;
  for (const std::string& l : TakeNotebookLines()) found = found || l == " Inversion impossible ";
  EXPECT_TRUE(found);

  float src[16], dst[16];
  for (int32_t i = 0; i < 16; ++i) src[i] = 1.0f + i;
  Integrate(src, dst, 0.5);
  EXPECT_EQ(0.0f, dst[0]);
  EXPECT_FLOAT_EQ(0.5f * (0.5f * 1 + 0.5f * 2), dst[1]);
  EXPECT_FLOAT_EQ(0.5f * (0.5f * 1 + 2 + 3 + 0.5f * 4), dst[3]);
}

}  // namespace
