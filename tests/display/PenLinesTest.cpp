// The pixels of pen lines, pinned: the trace columns and point-to-point
// lines of the oscilloscope are drawn with them. Each case draws the same
// few hundred lines (vertical columns, flat, steep and diagonal lines,
// dots, lines from far outside the port) over a coloured background in
// one transfer mode, pattern, pen size and clip, and compares a checksum
// of the whole port with the one recorded when the drawing was known good.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PRegion.h"

namespace {

constexpr int32_t kW = 120, kH = 90;

class PenLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 640, 480);
    port = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, kW, kH));
    ASSERT_NE(port, nullptr);
    SetPort_PDraw(port);
  }
  void TearDown() override {
    SetPort_PDraw(nullptr);
    DisposePort_PDraw(port);
    Shutdown_PBackend();
  }
  // Bands of colour, so that every mode changes what it covers.
  void Background() {
    const RGBColour colours[] = {{0xFFFF, 0, 0}, {0, 0x8080, 0}, {0x1000, 0x2000, 0xF000}, {0xFFFF, 0xFFFF, 0xFFFF}};
    for (int32_t k = 0; k < 12; ++k) {
      RGBForeColor_PDraw(colours[k % 4]);
      PaintRect_PDraw(MakeRect_PTypes(k * 10, 0, k * 10 + 10, kH));
    }
  }
  void Lines() {
    uint32_t s = 12345;
    auto next = [&s](int32_t lo, int32_t hi) {
      s = s * 1664525u + 1013904223u;
      return lo + int32_t((s >> 8) % uint32_t(hi - lo + 1));
    };
    RGBForeColor_PDraw(RGBColour{0x2222, 0x4444, 0x6666});
    RGBBackColor_PDraw(RGBColour{0xEEEE, 0xDDDD, 0xCCCC});
    for (int32_t h = -3; h < kW + 3; ++h) {  // columns, as a trace draws them
      MoveTo_PDraw(h, next(-10, kH + 10));
      LineTo_PDraw(h, next(-10, kH + 10));
    }
    for (int32_t i = 0; i < 150; ++i) {
      MoveTo_PDraw(next(-20, kW + 20), next(-20, kH + 20));
      LineTo_PDraw(next(-20, kW + 20), next(-20, kH + 20));
    }
    for (int32_t i = 0; i < 20; ++i) {  // dots
      const int32_t h = next(0, kW), v = next(0, kH);
      MoveTo_PDraw(h, v);
      LineTo_PDraw(h, v);
    }
    const int32_t far[][4] = {{-2000000000, 7, 2000000000, 9},   {40, -2000000000, 41, 2000000000},
                              {33, -2000000000, 33, 2000000000}, {-100000, -90000, 100000, 90000},
                              {2000000000, 2000000000, -5, 50},  {60, 70000, 60, -70000}};
    for (const auto &f : far) {
      MoveTo_PDraw(f[0], f[1]);
      LineTo_PDraw(f[2], f[3]);
    }
  }
  PPort *port = nullptr;
};

uint64_t Checksum(PPort *p) {
  std::vector<uint32_t> pixels;
  ReadPixels_PDraw(p, MakeRect_PTypes(0, 0, kW, kH), pixels);
  uint64_t h = 1469598103934665603ull;
  for (uint32_t px : pixels)
    for (int32_t k = 0; k < 3; ++k) {
      h ^= (px >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  return h;
}

TEST_F(PenLinesTest, EveryModePatternPenAndClipDrawsTheSamePixels) {
  enum Clip { Whole, Holes, Inside };
  struct Case {
    int16_t mode;
    const PPattern *pattern;
    int32_t pen;
    Clip clip;
    uint64_t sum;
  };
  const Case cases[] = {
      {PatCopy_PDraw, &Black_PTypes, 1, Whole, 581372745297189386ull},
      {PatCopy_PDraw, &Black_PTypes, 1, Holes, 2086966257239733496ull},
      {PatCopy_PDraw, &Black_PTypes, 1, Inside, 8789526456480624670ull},
      {PatCopy_PDraw, &Gray_PTypes, 1, Whole, 14610257220675769748ull},
      {PatOr_PDraw, &LightGray_PTypes, 1, Holes, 13426290181495720085ull},
      {PatXor_PDraw, &Black_PTypes, 1, Whole, 8194688507607170120ull},
      {PatXor_PDraw, &DarkGray_PTypes, 1, Holes, 4185808185557204826ull},
      {PatBic_PDraw, &Gray_PTypes, 1, Whole, 5918525523595926835ull},
      {NotPatCopy_PDraw, &Black_PTypes, 1, Whole, 11662857977019597953ull},
      {NotPatCopy_PDraw, &White_PTypes, 1, Holes, 2086966257239733496ull},
      {NotPatOr_PDraw, &Gray_PTypes, 1, Whole, 7326925178927721203ull},
      {NotPatXor_PDraw, &LightGray_PTypes, 1, Whole, 2299589519276659984ull},
      {NotPatBic_PDraw, &Black_PTypes, 1, Holes, 17994537799994254275ull},
      {PatCopy_PDraw, &Black_PTypes, 2, Holes, 8780153680889153949ull},
      {PatXor_PDraw, &Black_PTypes, 3, Whole, 7542910120339475867ull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", pen " << c.pen << ", clip " << int(c.clip));
    PenNormal_PDraw();
    ClipRect_PDraw(MakeRect_PTypes(0, 0, kW, kH));
    Background();
    PRegion clip;
    if (c.clip == Holes) {
      RectRgn_PRegion(clip, MakeRect_PTypes(0, 0, kW, kH));
      DiffRect_PRegion(clip, MakeRect_PTypes(30, 0, 37, kH));
      DiffRect_PRegion(clip, MakeRect_PTypes(50, 20, 80, 45));
      DiffRect_PRegion(clip, MakeRect_PTypes(0, 60, kW, 61));
      SetClip_PDraw(clip);
    } else if (c.clip == Inside) {
      ClipRect_PDraw(MakeRect_PTypes(5, 4, kW - 9, kH - 6));
    }
    PenMode_PDraw(c.mode);
    PenPat_PDraw(*c.pattern);
    PenSize_PDraw(c.pen, c.pen);
    Lines();
    EXPECT_EQ(Checksum(port), c.sum);
  }
}

}  // namespace
