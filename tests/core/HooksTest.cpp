/*
 * Checks that written strings are joined into one line until a line end, with the defaults reset
 * before and after.
 */
#include <gtest/gtest.h>

#include "core/Hooks.h"

TEST(HooksTest, DefaultNotebookCollectsWholeLines) {
  ResetDefaults_Hooks();
  WriteString_Hooks("ab");
  WriteString_Hooks("c");
  WriteLn_Hooks();
  WriteLine_Hooks("next");
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[0], "abc");
  EXPECT_EQ(DefaultLines_Hooks[1], "next");
  ResetDefaults_Hooks();
}
