#include "measure/Protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/TempFolderFixture.h"
#include "measure/ADMeasure.h"

namespace {

class ProtocolTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    InitModule_Protocol();
  }
  static void WriteFile(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  static TestValue V(double x) { return TestValue{x, kNoLower_Protocol, kNoUpper_Protocol}; }
};

TEST_F(ProtocolTest, ItemLinesCompareWithTheirLimitsAndCountFailures) {
  DoCompare_Protocol = true;
  ShowLimits_Protocol = true;
  ASSERT_TRUE(OpenOutFile_Protocol("out.txt"));
  TransferTest t{V(1.0), V(0.002), V(0.0001)};
  t.Gain.Lower = 0.95;
  t.Gain.Upper = 1.05;
  WriteTransfer_Protocol(t);
  t.Offset.Upper = 0.001;  // 2 mV is above
  WriteTransfer_Protocol(t);
  OffsetDacTest d{V(2047), V(0.0), V(0.0), false};
  WriteOffsetDac_Protocol(d);
  ExponentialTest e{V(12.5e-6), V(1.0), V(0.0)};
  WriteExponential_Protocol(e);
  FilterTest f{V(std::nan("")), V(1.0)};
  f.Fo.Lower = 10;
  WriteFQ_Protocol(f);  // no number is never inside its limits
  WriteErrorNumber_Protocol();
  CloseOutFile_Protocol();
  EXPECT_FALSE(FileError_Protocol);
  const std::vector<std::string> expected = {
      "   Gain =   1.00000 [0.95 .. 1.05],  Offset =     2.000 mV,  Noise =     0.100 mV",
      "   Gain =   1.00000 [0.95 .. 1.05],  Offset =     2.000 mV [< 1],  Noise =     0.100 mV  FAILED",
      "   Dac =   2047,  Offset =     0.000 mV,  Noise =     0.000 mV  not found",
      "   Tau =     12.500 us,  Amp =    1.0000,  Base =    0.0000",
      "   Fo =        nan Hz [> 10],  Q =   1.000  FAILED",
      "Failed parameters: 2",
  };
  EXPECT_EQ(Lines_Protocol(), expected);
  std::ifstream in("out.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, expected);
}

TEST_F(ProtocolTest, LimitGrammarOfRangeLines) {
  WriteFile("r.stp",
            "Head\n"
            "   Gain = 1.0 +- 0.05, Offset = [-5 .. 5] mV, Noise < 0.5 mV\n"
            "   Gain > 0.9 Offset = 1e999 .. 2  Noise nan .. 1\n"
            "   Tau 10 .. 20 us, Amp = 1, Base\n"
            "   Fo = [100 .. 200], Q\n"
            "Key = 3 .. 4\n");
  ASSERT_TRUE(OpenInFile_Protocol("r.stp"));
  ASSERT_TRUE(FindString_Protocol("Head"));
  TransferTest a{}, b{};
  ReadTransfer_Protocol(a);
  EXPECT_NEAR(a.Gain.Lower, 0.95, 1e-12);
  EXPECT_NEAR(a.Gain.Upper, 1.05, 1e-12);
  EXPECT_NEAR(a.Offset.Lower, -0.005, 1e-12);
  EXPECT_NEAR(a.Offset.Upper, 0.005, 1e-12);
  EXPECT_EQ(a.Noise.Lower, kNoLower_Protocol);
  EXPECT_NEAR(a.Noise.Upper, 0.0005, 1e-12);
  ReadTransfer_Protocol(b);
  EXPECT_EQ(b.Gain.Lower, 0.9);
  EXPECT_EQ(b.Gain.Upper, kNoUpper_Protocol);
  // Numbers that are no finite numbers leave the limits open.
  EXPECT_EQ(b.Offset.Lower, kNoLower_Protocol);
  EXPECT_EQ(b.Offset.Upper, kNoUpper_Protocol);
  EXPECT_EQ(b.Noise.Upper, kNoUpper_Protocol);
  ExponentialTest e{};
  ReadExponential_Protocol(e);
  EXPECT_NEAR(e.Tau.Lower, 10e-6, 1e-15);
  EXPECT_NEAR(e.Tau.Upper, 20e-6, 1e-15);
  EXPECT_EQ(e.Amplitude.Upper, kNoUpper_Protocol);
  FilterTest f{};
  ReadFQ_Protocol(f);
  EXPECT_EQ(f.Fo.Lower, 100);
  EXPECT_EQ(f.Fo.Upper, 200);
  TestValue k{};
  ASSERT_TRUE(FindString_Protocol("Key"));
  ReadRealValue_Protocol(k);
  EXPECT_EQ(k.Lower, 3);
  EXPECT_EQ(k.Upper, 4);
  EXPECT_FALSE(FileError_Protocol);
  // Reading past the end is a file error, and so is a key not found.
  ReadRealValue_Protocol(k);
  TransferTest c{};
  ReadTransfer_Protocol(c);
  EXPECT_TRUE(FileError_Protocol);
  EXPECT_EQ(c.Gain.Lower, kNoLower_Protocol);
  Rewind_Protocol();
  EXPECT_FALSE(FindString_Protocol("Missing"));
  EXPECT_TRUE(FileError_Protocol);
  EXPECT_FALSE(FindString_Protocol("Head"));  // the position stays at the end
  CloseInFile_Protocol();
}

TEST_F(ProtocolTest, NumberTextsWidenWhenTooWide) {
  EXPECT_EQ(Fixed_Protocol(1.5, 6, 2), "  1.50");
  EXPECT_EQ(Fixed_Protocol(123456.0, 6, 2), "123456.00");
  EXPECT_EQ(Int_Protocol(7, 4), "   7");
  EXPECT_EQ(Int_Protocol(123456, 4), "123456");
  EXPECT_EQ(Sci_Protocol(0.003125), " 3.125E-03");
}

}  // namespace
