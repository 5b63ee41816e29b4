// The scale record, its linearisations and the "VXAN-Scale" and
// "VXAN-CFast" file images, checked against an independent field layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "daq/SingleBlockFile.h"
#include "ScaleLayout.h"

namespace {

// F32 copies four bytes into a float with memcpy instead of casting the pointer, because the
// image's floats sit at offsets such as 114 or 1338 that need not be aligned; the bytes are taken
// in host order.
float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
// U16 puts the low byte first whatever the host order, so the bytes 0x00, 0x08 read as 2048 and
// 0xFD, 0xFF read as 0xFFFD.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

class VxNScaleTest : public ::testing::Test {
 protected:
  // Each test starts from the scale defaults and a zero error code, so values such as the 2048
  // probe offset or the 31 C-slow segments come from LoadDefaults_VxNScale, and each
  // Error_VxNError check sees only a code set within that test.
  void SetUp() override {
    InitModule_VxNBase();
    LoadDefaults_VxNScale();
    Error_VxNError = 0;
  }
  // Serialises the live Scale_VxNScale with the file writer and copies the length bytes it returns
  // into a vector that the test can slice and edit.
  static std::vector<uint8_t> Written() {
    uint8_t* image = nullptr;
    int32_t length = 0;
    ScaleToFile_VxNScaleFiles(Scale_VxNScale, image, length);
    return std::vector<uint8_t>(image, image + length);
  }
  // A file around the given data, in the writer's (little-endian) order or
  // in the other order with every wide field reversed.
  static std::vector<uint8_t> FileOf(std::vector<uint8_t> data, bool bigEndian = false,
                                     const char* name = "VXAN-Scale") {
    // The header fills the first 282 bytes and the data follows; a 2048-byte data block gives the
    // 2330-byte image checked in the first test.
    std::vector<uint8_t> f(282 + data.size());
    std::copy(data.begin(), data.end(), f.begin() + 282);
    MakeHeader_SingleBlockFile(StrIn::C(name), f.data(), int32_t(data.size()), int32_t(f.size()), 0);
    if (bigEndian) {
      // A wide field is reversed only if it lies wholly inside the data, so a shortened image such
      // as the 1322-byte one is not reversed past its end.
      for (auto [o, size] : WideFields())
        if (o + size <= int(data.size())) std::reverse(f.begin() + 282 + o, f.begin() + 282 + o + size);
      std::reverse(f.begin() + 18, f.begin() + 20);
      std::reverse(f.begin() + 20, f.begin() + 22);
      std::reverse(f.begin() + 22, f.begin() + 26);
      std::reverse(f.begin() + 26, f.begin() + 30);
    }
    return f;
  }
  // The reader's own serial and letter outputs go into locals that are thrown away; only its
  // boolean result reaches the test.
  static bool Read(const std::vector<uint8_t>& f, VxNScaleRecord& r, const char* serial = "", char letter = 0) {
    char serialOut[16];
    char letterOut = 0;
    return FileToScale_VxNScaleFiles(f.data(), int32_t(f.size()), r, int32_t(sizeof r), StrIn::C(serial), letter,
                                     serialOut, letterOut);
  }
};

TEST_F(VxNScaleTest, WriterImageHasTheFieldsAtTheirOffsets) {
  // Eight bytes copy the seven digits and their terminator.
  std::memcpy(SerialNumber_VxNBase, "1234567", 8);
  std::memcpy(Scale_VxNScale.Label, "Board1", 7);
  Scale_VxNScale.BoardVersion = 'R';
  Scale_VxNScale.RefGainTrimDac = -3;
  const std::vector<uint8_t> f = Written();
  // 282 header bytes plus 2048 data bytes.
  ASSERT_EQ(2330u, f.size());
  EXPECT_EQ(0, std::memcmp(f.data(), "VXAN-Scale", 10));
  EXPECT_EQ(2048, f[26] | (f[27] << 8));
  const uint8_t* d = f.data() + 282;
  EXPECT_EQ(2048, U16(d + 4));                       // range 0 probe offset
  EXPECT_EQ(475, U16(d + 24 + 16));                  // range 1 HF DAC
  EXPECT_FLOAT_EQ(5e10f, F32(d + 48 + 20));          // range 2 gain
  EXPECT_FLOAT_EQ(3e-13f, F32(d + 76));              // injection cap 1
  EXPECT_EQ(1, d[122]);                              // variant 1 high Q
  EXPECT_FLOAT_EQ(0.01417f, F32(d + 114));
  EXPECT_FLOAT_EQ(170.667f, F32(d + 196));
  EXPECT_EQ(26, U16(d + 240));
  EXPECT_EQ(26, U16(d + 1414));
  EXPECT_EQ(31, U16(d + 250));                       // C-slow count
  EXPECT_FLOAT_EQ(2048.0f, F32(d + 250 + 76 + 4));   // C-slow offset 1
  EXPECT_EQ(7, U16(d + 458 + 4));                    // G-series code 0
  EXPECT_FLOAT_EQ(0.3f, F32(d + 458 + 44));
  EXPECT_EQ('R', d[1330]);
  EXPECT_EQ(0, std::memcmp(d + 1332, "123456", 6));
  EXPECT_FLOAT_EQ(1.0f, F32(d + 1338));
  EXPECT_EQ(2048, U16(d + 1392));
  EXPECT_FLOAT_EQ(0.01f, F32(d + 1370));
  EXPECT_EQ(0, std::memcmp(d + 1418, "Board1", 7));
  // -3 is stored as a 16-bit two's complement value, 0x10000 - 3 = 0xFFFD.
  EXPECT_EQ(0xFFFD, U16(d + 1434));
  for (int i = 1398; i < 1414; ++i) EXPECT_EQ(0, d[i]) << i;  // no date in files
  for (int i = 1436; i < 2048; ++i) ASSERT_EQ(0, d[i]) << i;

  VxNScaleRecord r;
  ASSERT_TRUE(Read(f, r));
  EXPECT_STREQ("123456", r.SerialNumber);
  EXPECT_STREQ("Board1", r.Label);
  EXPECT_EQ(4095, r.Ranges[0].HFCompDac);
  EXPECT_EQ(-3, r.RefGainTrimDac);
  EXPECT_EQ(31, r.CSlowLin.Count);
  EXPECT_FLOAT_EQ(0.41f, float(r.GSeriesScale));
  EXPECT_EQ(11, int(std::strlen(r.CalibrationDate)));  // date of writing from the header
}

TEST_F(VxNScaleTest, OtherByteOrderReadsBackEqual) {
  Scale_VxNScale.BoardVersion = 'Y';
  Scale_VxNScale.CCStimOffset[3] = -7;
  Scale_VxNScale.VmonOffset = 0.125;
  std::vector<uint8_t> le = Written();
  std::vector<uint8_t> data(le.begin() + 282, le.end());
  VxNScaleRecord a, b;
  ASSERT_TRUE(Read(FileOf(data), a));
  ASSERT_TRUE(Read(FileOf(data, true), b)) << int(Error_VxNError);
  // Each FileOf call makes its own header, and the date is read from that header, so both dates
  // are blanked before the records are compared.
  std::memset(a.CalibrationDate, 0, 16);
  std::memset(b.CalibrationDate, 0, 16);
  EXPECT_EQ('Y', b.BoardVersion);
  EXPECT_EQ(-7, b.CCStimOffset[3]);
  EXPECT_EQ(0.125, b.VmonOffset);
  EXPECT_EQ(0, std::memcmp(&a.Ranges, &b.Ranges, sizeof a.Ranges));
  EXPECT_EQ(0, std::memcmp(&a.CSlowLin, &b.CSlowLin, sizeof a.CSlowLin));
  EXPECT_EQ(0, std::memcmp(&a.GLeakLin, &b.GLeakLin, sizeof a.GLeakLin));
  EXPECT_EQ(a.RefGainTrimDac, b.RefGainTrimDac);
}

TEST_F(VxNScaleTest, OlderImagesAreRepairedAndOtherLengthsRefused) {
  std::vector<uint8_t> le = Written();
  // A 1322-byte data block is accepted, and the fields it lacks take the values checked below:
  // VmonGain 0.01, current-clamp offsets 2048, gain factors 1, and a zero trim, label and
  // bandwidth.
  std::vector<uint8_t> data(le.begin() + 282, le.begin() + 282 + 1322);
  VxNScaleRecord r;
  ASSERT_TRUE(Read(FileOf(data), r));
  EXPECT_FLOAT_EQ(0.01f, float(r.VmonGain));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(2048, r.CCOffsetDac[i]);
  for (double g : r.GainFactor) EXPECT_EQ(1.0, g);
  EXPECT_EQ(0, r.RefGainTrimDac);
  EXPECT_EQ(0, r.Label[0]);
  EXPECT_EQ(0.0, r.MeasuredF1Bandwidth[0]);

  // A 1370-byte data block is accepted too.
  std::vector<uint8_t> d1370(le.begin() + 282, le.begin() + 282 + 1370);
  EXPECT_TRUE(Read(FileOf(d1370), r));

  // A 1400-byte data block is refused with code 16.
  std::vector<uint8_t> d1400(le.begin() + 282, le.begin() + 282 + 1400);
  EXPECT_FALSE(Read(FileOf(d1400), r));
  EXPECT_EQ(16, Error_VxNError);
  EXPECT_EQ(0, r.CSlowLin.Count);  // a refused file leaves the record cleared

  // A header name other than "VXAN-Scale" gives code 17.
  EXPECT_FALSE(Read(FileOf(data, false, "VXAN-Other"), r));
  EXPECT_EQ(17, Error_VxNError);

  // Files of 0 and 281 bytes are shorter than the 282-byte header.
  for (size_t n : {size_t(0), size_t(281)}) {
    std::vector<uint8_t> shortFile(le.begin(), le.begin() + n);
    Error_VxNError = 0;
    EXPECT_FALSE(FileToScale_VxNScaleFiles(shortFile.data(), int32_t(n), r, int32_t(sizeof r), StrIn::C(""), 0,
                                           r.Label, r.BoardVersion));
    EXPECT_EQ(16, Error_VxNError);
  }
  // A bare header with no data is also refused with code 16.
  std::vector<uint8_t> header(le.begin(), le.begin() + 282);
  EXPECT_FALSE(Read(header, r));
  EXPECT_EQ(16, Error_VxNError);
  // Data lengths beyond the image.
  for (uint32_t n : {2049u, 1000000000u}) {
    std::vector<uint8_t> f = le;
    // The length is written at offset 26 in host order, replacing the 2048 stored there; 2049 is
    // already one byte more than the image holds.
    std::memcpy(&f[26], &n, 4);
    EXPECT_FALSE(Read(f, r));
    EXPECT_EQ(16, Error_VxNError);
  }
  // A record size of 100, smaller than sizeof r, gives code 15.
  EXPECT_FALSE(FileToScale_VxNScaleFiles(le.data(), int32_t(le.size()), r, 100, StrIn::C(""), 0, r.Label,
                                         r.BoardVersion));
  EXPECT_EQ(15, Error_VxNError);
}

TEST_F(VxNScaleTest, SerialAndLetterConflicts) {
  std::memcpy(SerialNumber_VxNBase, "AB12", 5);
  Scale_VxNScale.BoardVersion = 'R';
  const std::vector<uint8_t> withSerial = Written();
  std::memset(SerialNumber_VxNBase, 0, 16);
  const std::vector<uint8_t> noSerial = Written();
  VxNScaleRecord r;
  // A serial that matches the file's serial is accepted even with a different letter.
  EXPECT_TRUE(Read(withSerial, r, "AB12", 'X'));
  // The file holds AB12 and the caller CD34, so the read is refused with code 9.
  EXPECT_FALSE(Read(withSerial, r, "CD34", 'R'));
  EXPECT_EQ(9, Error_VxNError);
  // With no serial in the file, the letter decides: the file's 'R' against the caller's 'S' gives
  // code 10.
  EXPECT_FALSE(Read(noSerial, r, "CD34", 'S'));
  EXPECT_EQ(10, Error_VxNError);
  EXPECT_TRUE(Read(noSerial, r, "CD34", 'R'));
  // An empty serial from the caller is accepted whatever the letter.
  EXPECT_TRUE(Read(withSerial, r, "", 'S'));
}

TEST_F(VxNScaleTest, LinearisationsKeepTheirSegmentWhileTheValueFits) {
  double v = 5000.0;
  // 5000 at factor 1 falls into segment 1 of the default C-slow table, giving DAC 2952 and code 1;
  // the value itself is not changed.
  AddLinearize_VxNScale(v, 1.0, Scale_VxNScale.CSlowLin);
  EXPECT_EQ(1, Scale_VxNScale.CSlowLin.Index);
  EXPECT_EQ(2952, Scale_VxNScale.CSlowLin.LastDac);
  EXPECT_EQ(1, Scale_VxNScale.CSlowLin.LastCode);
  EXPECT_EQ(5000.0, v);
  v = 100.0;  // back down to segment 0
  AddLinearize_VxNScale(v, 1.0, Scale_VxNScale.CSlowLin);
  EXPECT_EQ(0, Scale_VxNScale.CSlowLin.Index);
  v = 1e9;  // above every segment: the top one at full scale
  AddLinearize_VxNScale(v, 1.0, Scale_VxNScale.CSlowLin);
  EXPECT_EQ(31, Scale_VxNScale.CSlowLin.Index);
  EXPECT_EQ(4095, Scale_VxNScale.CSlowLin.LastDac);

  // The search starts from segment 1; 3500 stays there with DAC 3500 and code 3.
  Scale_VxNScale.GSeriesLin.Index = 1;
  v = 3500.0;
  MulLinearize_VxNScale(v, 1.0, Scale_VxNScale.GSeriesLin);
  EXPECT_EQ(1, Scale_VxNScale.GSeriesLin.Index);
  EXPECT_EQ(3500, Scale_VxNScale.GSeriesLin.LastDac);
  EXPECT_EQ(3, Scale_VxNScale.GSeriesLin.LastCode);
  v = 500.0;  // 500 / 0.3 fits below 4095 and stays above 3000: finer segment
  MulLinearize_VxNScale(v, 1.0, Scale_VxNScale.GSeriesLin);
  EXPECT_EQ(0, Scale_VxNScale.GSeriesLin.Index);
  EXPECT_EQ(1667, Scale_VxNScale.GSeriesLin.LastDac);

  // A corrupt table's count and index stay inside the arrays.
  Scale_VxNScale.CSlowLin.Count = 60000;
  Scale_VxNScale.CSlowLin.Index = 60000;
  v = 1e12;
  AddLinearize_VxNScale(v, 1.0, Scale_VxNScale.CSlowLin);
  EXPECT_EQ(31, Scale_VxNScale.CSlowLin.Index);
}

TEST_F(VxNScaleTest, CFastFileRoundTripAndRefusals) {
  // 2307 floats take 9228 bytes; with the 282-byte header the image is 9510 bytes.
  std::vector<float> table(2307);
  for (int i = 0; i < 2307; ++i) table[i] = float(i) * 0.5f - 3.0f;
  uint8_t* image = nullptr;
  int32_t length = 0;
  CFastToFile_VxNScaleFiles(table.data(), image, length);
  ASSERT_EQ(9510, length);
  std::vector<uint8_t> f(image, image + length);
  EXPECT_EQ(0, std::memcmp(f.data(), "VXAN-CFast", 10));
  EXPECT_FLOAT_EQ(-3.0f, F32(f.data() + 282));
  EXPECT_FLOAT_EQ(2306 * 0.5f - 3.0f, F32(f.data() + 282 + 4 * 2306));
  std::vector<float> back(2307, 1.0f);
  // The capacity is given in bytes, and 9228 is exactly the table's size; 9227 is one byte short
  // and gives code 15.
  ASSERT_TRUE(FileToCFast_VxNScaleFiles(f.data(), length, back.data(), 9228));
  EXPECT_EQ(table, back);
  EXPECT_FALSE(FileToCFast_VxNScaleFiles(f.data(), length, back.data(), 9227));
  EXPECT_EQ(15, Error_VxNError);
  // A 200-byte length is shorter than the header, which gives code 16.
  EXPECT_FALSE(FileToCFast_VxNScaleFiles(f.data(), 200, back.data(), 9228));
  EXPECT_EQ(16, Error_VxNError);
  const std::vector<uint8_t> scale = Written();
  // A scale image has the wrong name for the C-fast reader, which gives code 17.
  EXPECT_FALSE(FileToCFast_VxNScaleFiles(scale.data(), int32_t(scale.size()), back.data(), 9228));
  EXPECT_EQ(17, Error_VxNError);
  EXPECT_EQ(0.0f, back[5]);  // a refused file leaves the table cleared
}

}  // namespace
