/*
 * Checks that four-character codes pack their characters big-endian, first character in the high
 * byte, both via MakeFourCharCode and in the constants InitModule sets.
 */
#include <gtest/gtest.h>

#include "core/VelnorTypes.h"

TEST(VelnorTypesTest, CodesEqualTheBigEndianValueOfTheirCharacters) {
  FourCharCode code = 0;
  MakeFourCharCode_VelnorTypes(code, 'T', 'E', 'X', 'T');
  EXPECT_EQ(code, 0x54455854u);
  InitModule_VelnorTypes();
  EXPECT_EQ(type_TEXT_VelnorTypes, 0x54455854u);
  EXPECT_EQ(type_aevt_VelnorTypes, 0x61657674u);
  EXPECT_EQ(type_fss_VelnorTypes, 0x66737320u);  // "fss" and a blank
  EXPECT_EQ(type_none_VelnorTypes, 0x2D2D2D2Du);
  EXPECT_EQ(type_empty_VelnorTypes, 0u);
}
