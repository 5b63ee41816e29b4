/*
 * Checks the conversion of the lock-in parameter block. The block is written into a record at
 * either record's slot offset in host order and must leave the rest of the record unchanged. It is
 * read back from either byte order, both directly and through the byte processors, and a new
 * series block's defaults are checked. Expected images are built field by field with Layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/Bytes.h"
#include "records/LockIn.h"
#include "tests/records/Layout.h"

namespace {

// Every field gets a distinct value and PLValid is false, so a misplaced or unswapped field shows
// up as a mismatch.
LockInParams Sample() {
  LockInParams p{};
  p.MeasuredPhase = -12.5;
  p.MeasuredAttenuation = 0.98;
  p.PLPhase = 3.25;
  p.PLFactorA = 1e-3;
  p.PLFactorB = -7.0;
  p.TotalPhaseShift = 45.0;
  p.TotalAttenuation = 1.02;
  p.MeasuredValid = true;
  p.PLValid = false;
  p.LockInMode = 4;
  p.CalibrationMode = 2;
  return p;
}

// Seven doubles fill bytes 0 to 55 of the slot, and four one-byte fields sit at 64 to 67. Every
// other byte keeps the fill value.
Layout Expected(const LockInParams& p, bool big, size_t size, size_t at, uint8_t fill) {
  Layout l(size, big);
  std::memset(l.data(), fill, size);
  l.F64(at + 0, p.MeasuredPhase);
  l.F64(at + 8, p.MeasuredAttenuation);
  l.F64(at + 16, p.PLPhase);
  l.F64(at + 24, p.PLFactorA);
  l.F64(at + 32, p.PLFactorB);
  l.F64(at + 40, p.TotalPhaseShift);
  l.F64(at + 48, p.TotalAttenuation);
  l.I8(at + 64, p.MeasuredValid);
  l.I8(at + 65, p.PLValid);
  l.I8(at + 66, p.LockInMode);
  l.I8(at + 67, p.CalibrationMode);
  return l;
}

bool Same(const LockInParams& a, const LockInParams& b) {
  return a.MeasuredPhase == b.MeasuredPhase && a.MeasuredAttenuation == b.MeasuredAttenuation &&
         a.PLPhase == b.PLPhase && a.PLFactorA == b.PLFactorA && a.PLFactorB == b.PLFactorB &&
         a.TotalPhaseShift == b.TotalPhaseShift && a.TotalAttenuation == b.TotalAttenuation &&
         a.MeasuredValid == b.MeasuredValid && a.PLValid == b.PLValid && a.LockInMode == b.LockInMode &&
         a.CalibrationMode == b.CalibrationMode;
}

TEST(LockInParamsTest, WrittenAtTheSlotsOfBothRecordsLeavingTheRestAlone) {
  for (int32_t at : {kAmplStateParamsOffset_LockIn, kSeriesParamsOffset_LockIn}) {
    LockInParams p = Sample();
    // The record reaches 8 bytes past the slot, and all of it is filled with 0xA5, so any write
    // outside the block's fields breaks the comparison.
    std::vector<uint8_t> record(at + kParamsSlotSize_LockIn + 8, 0xA5);
    // No swap and the write direction: the block lands in host byte order, which is why the
    // expected layout below is big-endian only on a big-endian host.
    ConvertParams_LockIn(p, record.data(), at, false, true);
    Layout want = Expected(p, !HostIsLittle(), record.size(), at, 0xA5);
    EXPECT_EQ(want.bytes, record) << at;  // 56..63 and 68..95 of the slot untouched
  }
}

TEST(LockInParamsTest, ReadsBackFromEitherByteOrder) {
  for (bool big : {false, true}) {
    const LockInParams p = Sample();
    Layout file = Expected(p, big, 500, kSeriesParamsOffset_LockIn, 0);
    LockInParams got{};
    // The swap flag is true exactly when the file's order differs from the host's, for example a
    // big-endian image read on a little-endian host.
    ConvertParams_LockIn(got, file.data(), kSeriesParamsOffset_LockIn, big == HostIsLittle(), false);
    EXPECT_TRUE(Same(p, got)) << big;
    // Inside a record's own field list, with the processors set by the record.
    InitProcs_Bytes(file.data(), big == HostIsLittle() ? SwapMode_Bytes : CopyMode_Bytes);
    LockInParams again{};
    ProcessParams_LockIn(again, kSeriesParamsOffset_LockIn);
    EXPECT_TRUE(Same(p, again));
  }
}

TEST(LockInParamsTest, NewSeriesBlockReadsBackAttenuationOneAndZeros) {
  LockInParams p = Sample();
  InitSeriesParams_LockIn(p);
  uint8_t record[96];
  ConvertParams_LockIn(p, record, 0, false, true);
  // Reading into a filled sample rather than a zeroed block shows that every field is overwritten,
  // leaving zeros everywhere except TotalAttenuation at 1.0.
  LockInParams got = Sample();
  ConvertParams_LockIn(got, record, 0, false, false);
  LockInParams zero{};
  zero.TotalAttenuation = 1.0;
  EXPECT_TRUE(Same(zero, got));
}

}  // namespace
