/*
 * Checks the 96-byte scan block of the microscope files. ScanToFile_SECMFiles writes it in the
 * host's byte order, FileToScan_SECMFiles reads it with an optional swap, and
 * ProcessScan_SECMFiles places it inside a larger record. The scan mode decides which fields go to
 * the file, and several modes put different fields at the same offsets. Full gives every field its
 * own value, Expected builds the bytes a mode must produce, and ReadBack gives the record that
 * reading those bytes must yield.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/Bytes.h"
#include "records/SECMFiles.h"
#include "tests/records/Layout.h"

namespace {

// Every field with its own value (exact in single precision).
SECMScanRecord Full(uint8_t mode) {
  SECMScanRecord r;
  // Zeroing first makes padding bytes equal, since records are compared whole with memcmp.
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.Tag, "SCM", 4);
  r.ScanMode = mode;
  r.ScanAxis = 1;
  r.ScanAlternate = 1;
  r.OperationMode = 2;
  r.XOrigin = 1; r.YOrigin = 2; r.ZOrigin = 3;
  r.XStart = 4; r.YStart = 5; r.ZStart = 6;
  r.XSlope = 7; r.YSlope = 8; r.ScanSpeed = 9;
  r.StopLevel = 10; r.LineWait = 11; r.HPGLScaling = 12; r.MinIncrement = 13;
  r.CDAmplitude = 14; r.CDFrequency = 15; r.BreakAfterDelta = 16;
  r.YIncrement = 17; r.XIncrement = 18; r.PullUpDistance = 19; r.PiezoStepSize = 20;
  r.MeasureInterval = 21; r.CDDistance = 22; r.CDSlopeDistance = 23;
  // 0xFF01 has different high and low bytes, so a wrong byte order of the 16-bit index shows.
  r.MatrixXIndex = 0xFF01; r.MatrixYIndex = 3;
  r.RegulationInput = 4; r.CollisionPrevention = 1;
  r.TrackSetPoint = 24; r.TrackSlope = 25; r.TrackKp = 26;
  return r;
}

// The expected file words of a mode: offset -> value of the real written there.
std::map<int, float> RealsOf(uint8_t mode) {
  // Written in every mode: origins at 8..16, starts at 60..68, the speed at 28 and the two CD
  // reals at 32 and 36. The cases below add entries or overwrite these per mode.
  std::map<int, float> m = {{8, 1}, {12, 2}, {16, 3}, {60, 4}, {64, 5}, {68, 6}, {28, 9}, {32, 14}, {36, 15}};
  switch (mode) {
    // Offset 40 holds StopLevel here, LineWait in modes 3, 4 and 13, BreakAfterDelta in the CD
    // modes and TrackSetPoint in mode 17. Offset 20 is XSlope except in the CD modes, where
    // CDDistance takes it.
    case 1: m[40] = 10; break;
    case 2: m[20] = 7; m[76] = 18; break;
    case 3: case 4: case 13: m[20] = 7; m[24] = 8; m[40] = 11; m[76] = 18; m[44] = 17; break;
    case 5: case 14: m[20] = 7; m[24] = 8; m[76] = 18; m[44] = 17; break;
    // Mode 6 puts HPGLScaling and MinIncrement over the CD reals at 32 and 36.
    case 6: m[20] = 7; m[24] = 8; m[32] = 12; m[36] = 13; break;
    case 7: case 8: case 15: case 16:
      m[20] = 22; m[24] = 23; m[40] = 16; m[76] = 18; m[44] = 17; m[48] = 19; m[52] = 20; m[56] = 21; break;
    case 17: m[20] = 7; m[24] = 8; m[40] = 24; m[76] = 18; m[44] = 17; m[48] = 25; m[52] = 26; break;
    // Modes 0, 9 to 12 and 18 carry only the common reals.
    default: break;
  }
  return m;
}

Layout Expected(uint8_t mode, bool big) {
  // The layout starts zeroed, so every byte no field writes is expected to be zero.
  Layout l(96, big);
  l.Text(0, "SCM");
  l.I8(4, 1);
  l.I8(5, mode);
  // In the CD modes 7, 8, 15 and 16, byte 6 holds RegulationInput (4) in place of ScanAxis (1).
  const bool cd = mode == 7 || mode == 8 || mode == 15 || mode == 16;
  l.I8(6, cd ? 4 : 1);
  l.I8(7, 2);
  l.U16(72, 0xFF01);
  l.U16(74, 3);
  for (auto& [offset, value] : RealsOf(mode)) l.F32(offset, value);
  // CollisionPrevention is written only in modes 7 and 8.
  if (mode == 7 || mode == 8) l.I8(80, 1);
  return l;
}

// What reading gives back: the fields the mode carries, the shared places
// giving both of their fields the file's value.
SECMScanRecord ReadBack(uint8_t mode) {
  SECMScanRecord full = Full(mode), r;
  // Starting from zero, every field the mode does not carry must come back 0.
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.Tag, "SCM", 4);
  r.ScanMode = mode; r.ScanAlternate = 1; r.OperationMode = 2;
  r.MatrixXIndex = full.MatrixXIndex; r.MatrixYIndex = 3;
  r.XOrigin = 1; r.YOrigin = 2; r.ZOrigin = 3; r.XStart = 4; r.YStart = 5; r.ZStart = 6;
  r.ScanSpeed = 9; r.CDAmplitude = 14; r.CDFrequency = 15;
  r.ScanAxis = 1;
  switch (mode) {
    case 1: r.StopLevel = 10; break;
    case 2: r.XSlope = 7; r.XIncrement = 18; break;
    case 3: case 4: case 13: r.XSlope = 7; r.YSlope = 8; r.LineWait = 11; r.XIncrement = 18; r.YIncrement = 17; break;
    case 5: case 14: r.XSlope = 7; r.YSlope = 8; r.XIncrement = 18; r.YIncrement = 17; break;
    case 6:
      r.XSlope = 7; r.YSlope = 8; r.HPGLScaling = 12; r.MinIncrement = 13;
      // Offsets 32 and 36 hold HPGLScaling and MinIncrement in mode 6, so the CD amplitude and
      // frequency read those same values.
      r.CDAmplitude = 12; r.CDFrequency = 13;
      break;
    case 7: case 8: case 15: case 16:
      // Byte 6 holds RegulationInput's 4 here, and it is read into ScanAxis as well.
      r.ScanAxis = 4; r.RegulationInput = 4;
      r.CDDistance = 22; r.CDSlopeDistance = 23; r.BreakAfterDelta = 16; r.XIncrement = 18; r.YIncrement = 17;
      r.PullUpDistance = 19; r.PiezoStepSize = 20; r.MeasureInterval = 21;
      if (mode == 7 || mode == 8) r.CollisionPrevention = 1;
      break;
    case 17:
      r.XSlope = 7; r.YSlope = 8; r.TrackSetPoint = 24; r.XIncrement = 18; r.YIncrement = 17;
      r.TrackSlope = 25; r.TrackKp = 26;
      break;
    default: break;
  }
  return r;
}

TEST(ScanRecordTest, EveryModeIsByteExactAndReadsBackInBothOrders) {
  for (uint8_t mode = 0; mode <= 18; ++mode) {
    SECMScanRecord r = Full(mode);
    uint8_t buffer[96];
    // The 0xCC fill makes any byte the writer skips differ from the zero that Expected puts there.
    std::memset(buffer, 0xCC, sizeof buffer);
    ScanToFile_SECMFiles(r, buffer);
    // The writer uses the host's order, so a little-endian host must produce the little-endian
    // image.
    Layout own = Expected(mode, !HostIsLittle());
    EXPECT_EQ(0, std::memcmp(own.data(), buffer, 96)) << "mode " << int(mode);
    for (bool big : {false, true}) {
      Layout file = Expected(mode, big);
      // Starting from another mode's full record shows that the reader sets every field, not only
      // those the mode carries.
      SECMScanRecord got = Full(3);
      // A swap is asked for exactly when the file's order differs from the host's.
      FileToScan_SECMFiles(file.data(), got, big == HostIsLittle());
      SECMScanRecord want = ReadBack(mode);
      EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want)) << "mode " << int(mode) << " big " << big;
    }
  }
}

TEST(ScanRecordTest, RealsComeBackRoundedToSinglePrecision) {
  SECMScanRecord r = Full(1);
  r.StopLevel = 1e-9;
  r.XStart = 0.1;
  uint8_t buffer[96];
  ScanToFile_SECMFiles(r, buffer);
  SECMScanRecord got;
  FileToScan_SECMFiles(buffer, got, false);
  // Reals are stored in 32 bits, so doubles come back rounded to float: 1e-9 becomes
  // 9.999999717180685e-10 and 0.1 becomes double(0.1f).
  EXPECT_EQ(9.999999717180685e-10, got.StopLevel);
  EXPECT_EQ(double(0.1f), got.XStart);
}

TEST(ScanRecordTest, RegulationInputTakesTheScanAxisByte) {
  SECMScanRecord r = Full(16);
  r.ScanAxis = 1;
  r.RegulationInput = 4;
  uint8_t buffer[96];
  ScanToFile_SECMFiles(r, buffer);
  // Mode 16 writes RegulationInput into byte 6 even though ScanAxis is 1, and it leaves bytes 81
  // to 95 zero.
  EXPECT_EQ(4, buffer[6]);
  for (int i = 81; i < 96; ++i) EXPECT_EQ(0, buffer[i]);
  SECMScanRecord got;
  FileToScan_SECMFiles(buffer, got, false);
  EXPECT_EQ(4, got.ScanAxis);
  EXPECT_EQ(4, got.RegulationInput);
}

TEST(ScanRecordTest, BlockSitsAt1312OfTheSeriesRecord) {
  SECMScanRecord r = Full(5), got;
  std::vector<uint8_t> series(1408 + 16, 0xAB);
  // Writing at kSeriesScanOffset_SECMFiles fills bytes 1312 to 1407, while the neighbours 1311 and
  // 1408 keep their 0xAB.
  ProcessScan_SECMFiles(r, series.data(), kSeriesScanOffset_SECMFiles, false, true);
  EXPECT_EQ(0xAB, series[1311]);
  EXPECT_EQ(0xAB, series[1408]);
  EXPECT_EQ('S', series[1312]);
  int32_t mark = 77;  // the series converter goes on after the block
  ProcessInt32_Bytes(0, mark);
  EXPECT_EQ(0, std::memcmp(series.data(), &mark, 4));
  // Reading from the same offset recovers the block, including the 16-bit index 0xFF01.
  ProcessScan_SECMFiles(got, series.data(), kSeriesScanOffset_SECMFiles, false, false);
  EXPECT_EQ(18.0, got.XIncrement);
  EXPECT_EQ(0xFF01, got.MatrixXIndex);
}

TEST(ScanRecordTest, ResetAndReverseLineIndex) {
  SECMScanRecord r = Full(8);
  // Reset keeps the tag, sets ScanAxis 1 and RegulationInput 4, and zeroes the mode and the reals.
  ResetScanRecord_SECMFiles(r);
  EXPECT_STREQ("SCM", r.Tag);
  EXPECT_EQ(0, r.ScanMode);
  EXPECT_EQ(1, r.ScanAxis);
  EXPECT_EQ(4, r.RegulationInput);
  EXPECT_EQ(0.0, r.XStart);
  // Forward scans keep the point as the index, and reversed ones mirror it as samples - 1 - point.
  // For example, 10 samples with point 3 gives 6, and a single sample gives 0.
  struct { int32_t samples, point; bool reversed; uint16_t index; } cases[] = {
      {10, 0, false, 0}, {10, 3, false, 3}, {10, 3, true, 6}, {10, 9, true, 0}, {10, 0, true, 9}, {1, 0, true, 0},
  };
  for (auto& c : cases) EXPECT_EQ(c.index, MatrixXIndex_SECMFiles(c.samples, c.point, c.reversed));
}

}  // namespace
