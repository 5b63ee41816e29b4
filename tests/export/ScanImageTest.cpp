// The columns of a line scan's Igor image: lines of another length are cut
// or padded with NaN to the image's rows, and columns written out of turn
// still land at their own places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/IgorBinary.h"
#include "export/ExpIgor.h"
#include "tests/core/TempFolderFixture.h"

class ScanImageTest : public TempFolderFixture {};

TEST_F(ScanImageTest, LinesOfAnyLengthFillTheirColumns) {
  Initialize_IOBase();
  const std::string file = P("Wave1_Imon.ibw");
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(4, 3, 1, 1, false, "Imon", "\xB5m", "A", 10.0, 10.0,
                                             StrIn::C(file.c_str())));
  const float a[3] = {1, 2, 3}, b[2] = {4, 5}, c[5] = {6, 7, 8, 9, 10}, d[3] = {11, 12, 13};
  ScanImageColumns_ExpIgor columns(file, 3);
  EXPECT_TRUE(columns.Put(1, a, 3));
  EXPECT_TRUE(columns.Put(2, b, 2));   // short: padded
  EXPECT_TRUE(columns.Put(4, c, 5));   // long: cut; out of turn
  EXPECT_TRUE(columns.Put(3, d, 3));
  EXPECT_TRUE(columns.Flush());
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), size_t(Header5Size_IgorBinary + 12 * 4));
  float v[12];
  std::memcpy(v, bytes.data() + Header5Size_IgorBinary, sizeof v);
  const float nan = std::nanf("");
  const float expected[12] = {1, 2, 3, 4, 5, nan, 11, 12, 13, 6, 7, 8};
  for (int32_t i = 0; i < 12; ++i)
    EXPECT_TRUE(std::isnan(expected[i]) ? std::isnan(v[i]) : v[i] == expected[i]) << i << " " << v[i];
}
