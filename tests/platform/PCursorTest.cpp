/*
 * Tests the numbered cursor images and the cursor's show and hide state. The first test checks
 * that each listed number gives a w*h image with its hot spot inside, at least nine opaque black
 * and nine opaque white pixels, and a look of its own, and that nearby unused numbers give
 * nothing. The second, on a headless backend, checks that showing an image keeps the shape slot
 * and is counted, and that a refused image changes nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PCursor.h"

namespace {

TEST(PCursorTest, EveryNumberedCursorHasAVisibleImageWithItsHotSpotInside) {
  std::vector<int32_t> numbers;
  for (int32_t n = 3000; n <= 3007; ++n) numbers.push_back(n);
  for (int32_t n = 4000; n <= 4007; ++n) numbers.push_back(n);
  for (int32_t n = 4998; n <= 5006; ++n) numbers.push_back(n);
  numbers.push_back(5010);
  // Whole pixel buffers as keys: its size equals the count of numbers only if no two images match.
  std::set<std::vector<uint32_t>> distinct;
  for (int32_t n : numbers) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    PPoint hot;
    ASSERT_TRUE(CursorImage_PCursor(n, px, w, h, hot)) << n;
    ASSERT_EQ(px.size(), size_t(w * h)) << n;
    EXPECT_TRUE(hot.h >= 0 && hot.h < w && hot.v >= 0 && hot.v < h) << n;
    int black = 0, white = 0;
    for (uint32_t p : px) {
      black += p == 0xFF000000u;
      white += p == 0xFFFFFFFFu;
    }
    EXPECT_GT(black, 8) << n;
    EXPECT_GT(white, 8) << n;  // an outline keeps it visible on black ground
    distinct.insert(px);
  }
  EXPECT_EQ(distinct.size(), numbers.size());  // every animation frame differs
  // The cross cursors are consecutive; the first number after them is free.
  EXPECT_FALSE(CursorExists_PCursor(5007));
  EXPECT_FALSE(CursorExists_PCursor(3008));
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  PPoint hot;
  EXPECT_FALSE(CursorImage_PCursor(1234, px, w, h, hot));
}

TEST(PCursorTest, ShowingKeepsTheShapeSlotAndCountsImages) {
  Start_PBackend(Headless_PBackend, 640, 480);
  // Read first so only this test's shows are counted; a refused show must add none.
  int32_t before = ShowCount_PCursor();
  EXPECT_TRUE(ShowImage_PCursor(1, 3002));
  EXPECT_EQ(GetCursorShape_PBackend(), 1);
  EXPECT_EQ(ShownImage_PCursor(), 3002);
  EXPECT_FALSE(ShowImage_PCursor(4, 5099));
  EXPECT_EQ(ShownImage_PCursor(), 3002);
  EXPECT_EQ(ShowCount_PCursor(), before + 1);
  ShowShape_PCursor(3);
  EXPECT_EQ(GetCursorShape_PBackend(), 3);
  EXPECT_EQ(ShownImage_PCursor(), 0);
  Hide_PCursor();
  Hide_PCursor();
  Show_PCursor();
  EXPECT_EQ(HideLevel_PCursor(), 1);
  Show_PCursor();
  Show_PCursor();  // one show too many does not count ahead
  EXPECT_EQ(HideLevel_PCursor(), 0);
  Hide_PCursor();
  // With one hide pending, resetting brings the level back to zero.
  ResetPointer_PCursor();
  EXPECT_EQ(HideLevel_PCursor(), 0);
  Shutdown_PBackend();
}

}  // namespace
