/*
 * Draws the program's numbered cursor images on demand, shows them through the back end, and keeps
 * the pointer's nested hide count. Make picks a drawing routine by number on a 16 x 16 Canvas of
 * three pixel values and adds a white halo; Find converts that to ARGB and caches it for the rest
 * of the run.
 */
#include "platform/PCursor.h"

#include <cmath>
#include <map>

#include "platform/PBackend.h"

namespace {

constexpr int32_t kSize = 16;
constexpr double kPi = 3.14159265358979323846;

// Pixels while an image is made: 0 transparent, 1 black ink, 2 white.
struct Canvas {
  uint8_t px[kSize][kSize] = {};
  PPoint hot{7, 7};
  // Points outside the 16 x 16 grid are dropped, so drawing routines need not clip.
  void Set(int32_t h, int32_t v, uint8_t c) {
    if (h >= 0 && h < kSize && v >= 0 && v < kSize) px[v][h] = c;
  }
  // Rows of '#' (ink) and '.' (nothing).
  void Art(const char* const rows[kSize]) {
    // A row shorter than 16 characters ends at its terminator; only '#' writes ink.
    for (int32_t v = 0; v < kSize; ++v)
      for (int32_t h = 0; h < kSize && rows[v][h]; ++h)
        if (rows[v][h] == '#') px[v][h] = 1;
  }
  // Every transparent pixel next to ink turns white, so that the cursor
  // shows on dark and light ground alike.
  void Halo() {
    // A separate grid keeps new white pixels from spreading the halo further; only ink neighbours
    // (value 1) count.
    uint8_t out[kSize][kSize];
    for (int32_t v = 0; v < kSize; ++v)
      for (int32_t h = 0; h < kSize; ++h) {
        out[v][h] = px[v][h];
        if (px[v][h] != 0) continue;
        for (int32_t dv = -1; dv <= 1 && out[v][h] == 0; ++dv)
          for (int32_t dh = -1; dh <= 1; ++dh) {
            int32_t hh = h + dh, vv = v + dv;
            if (hh >= 0 && hh < kSize && vv >= 0 && vv < kSize && px[vv][hh] == 1) {
              out[v][h] = 2;
              break;
            }
          }
      }
    for (int32_t v = 0; v < kSize; ++v)
      for (int32_t h = 0; h < kSize; ++h) px[v][h] = out[v][h];
  }
};

void HelpArrow(Canvas& c) {
  static const char* const kRows[kSize] = {
      "#...............", "##..............", "###.............", "####.....####...",
      "#####...##..##..", "######......##..", "#######....##...", "########..##....",
      "#####.....##....", "##.##...........", "#...##....##....", "....##..........",
      ".....##.........", ".....##.........", "................", "................",
  };
  c.Art(kRows);
  c.hot = PPoint{0, 0};
}

void IBeam(Canvas& c) {
  static const char* const kRows[kSize] = {
      "................", "....###.###.....", ".......#........", ".......#........",
      ".......#........", ".......#........", ".......#........", "......###.......",
      ".......#........", ".......#........", ".......#........", ".......#........",
      ".......#........", "....###.###.....", "................", "................",
  };
  c.Art(kRows);
  c.hot = PPoint{7, 7};
}

void Cross(Canvas& c, int32_t kind) {
  for (int32_t d = -7; d <= 7; ++d) {
    // Kind 0 draws full lines from 0 to 14; kind 1 leaves out pixels 5 to 9 round the centre.
    if (kind == 1 && std::abs(d) <= 2) continue;
    if (kind == 3) {
      if (std::abs(d) > 6) continue;
      for (int32_t w = -1; w <= 1; ++w) {
        c.Set(7 + d, 7 + w, 1);
        c.Set(7 + w, 7 + d, 1);
      }
      continue;
    }
    c.Set(7 + d, 7, 1);
    c.Set(7, 7 + d, 1);
  }
  // Kind 2 adds 64 points of a radius-5 circle round (7, 7).
  if (kind == 2) {
    for (int32_t k = 0; k < 64; ++k) {
      double a = 2 * kPi * k / 64;
      c.Set(int32_t(std::lround(7 + 5 * std::cos(a))), int32_t(std::lround(7 + 5 * std::sin(a))), 1);
    }
  }
  c.hot = PPoint{7, 7};
}

// A vertical arrow head pointing up (dir -1) or down (dir 1) at row tip.
void Head(Canvas& c, int32_t tip, int32_t dir, bool horizontal) {
  // Row k from the tip is 2k + 1 pixels wide and lies k steps back from the tip; horizontal turns
  // the rows into columns.
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t w = -k; w <= k; ++w) {
      if (horizontal)
        c.Set(tip - dir * k, 7 + w, 1);
      else
        c.Set(7 + w, tip - dir * k, 1);
    }
}

void DragArrow(Canvas& c, int32_t kind) {
  bool horizontal = kind == 1;
  // Kinds 0 (vertical) and 1 (horizontal) get a shaft from 1 to 14 and two heads; kind 2 stops at
  // 11 with the head at 1, kind 3 starts at 4 with the head at 14.
  int32_t from = (kind == 3) ? 4 : 1, to = (kind == 2) ? 11 : 14;
  for (int32_t k = from; k <= to; ++k) {
    if (horizontal)
      c.Set(k, 7, 1);
    else
      c.Set(7, k, 1);
  }
  if (kind != 3) Head(c, 1, -1, horizontal);
  if (kind != 2) Head(c, 14, 1, horizontal);
  c.hot = PPoint{7, 7};
}

// A disc of four black and four white sectors, turned by an eighth of
// their period per frame.
void WaitFrame(Canvas& c, int32_t frame) {
  for (int32_t v = 0; v < kSize; ++v)
    for (int32_t h = 0; h < kSize; ++h) {
      double dh = h + 0.5 - 8.0, dv = v + 0.5 - 8.0;
      double r = std::sqrt(dh * dh + dv * dv);
      if (r > 7.5) continue;
      if (r > 6.5) {
        c.px[v][h] = 1;
        continue;
      }
      // Sectors are pi/4 wide, so a black-white pair spans pi/2 and the pi/16 turn per frame is an
      // eighth of it.
      double a = std::atan2(dv, dh) - frame * kPi / 16.0;
      int32_t sector = int32_t(std::floor(a / (kPi / 4.0)));
      // Adding 2 maps negative sectors to 0 or 1: sector -1 gives -1 % 2 = -1, then 1, white.
      c.px[v][h] = ((sector % 2) + 2) % 2 == 0 ? 1 : 2;
    }
  c.hot = PPoint{8, 8};
}

// A watch: straps, a white face with a tick at twelve and a hand that
// moves on by an eighth of a turn per frame.
void WatchFrame(Canvas& c, int32_t frame) {
  for (int32_t h = 5; h <= 10; ++h) {
    for (int32_t v = 0; v <= 2; ++v) c.px[v][h] = 1;
    for (int32_t v = 14; v <= 15; ++v) c.px[v][h] = 1;
  }
  for (int32_t v = 0; v < kSize; ++v)
    for (int32_t h = 0; h < kSize; ++h) {
      // Radius up to 6 is painted white, then 5 to 6.5 is painted black over it as the rim.
      double dh = h + 0.5 - 8.0, dv = v + 0.5 - 8.5;
      double r = std::sqrt(dh * dh + dv * dv);
      if (r <= 6.0) c.px[v][h] = 2;
      if (r > 5.0 && r <= 6.5) c.px[v][h] = 1;
    }
  c.Set(7, 4, 1);
  // Frame 0 points the hand up, since v falls as t grows; each frame turns it by pi/4.
  double a = frame * kPi / 4.0;
  for (double t = 0; t <= 4.0; t += 0.25)
    c.Set(int32_t(std::floor(8.0 + t * std::sin(a))), int32_t(std::floor(8.5 - t * std::cos(a))), 1);
  c.hot = PPoint{8, 8};
}

bool Make(int32_t number, Canvas& c) {
  if (number >= 3000 && number <= 3007)
    WaitFrame(c, number - 3000);
  else if (number >= 4000 && number <= 4007)
    WatchFrame(c, number - 4000);
  else if (number >= 4998 && number <= 5001)
    DragArrow(c, number - 4998);
  else if (number == 5002)
    IBeam(c);
  else if (number >= 5003 && number <= 5006)
    Cross(c, number - 5003);
  else if (number == 5010)
    HelpArrow(c);
  else
    return false;
  // An unknown number returns FALSE before the halo, leaving the canvas as it was.
  c.Halo();
  return true;
}

struct Image {
  std::vector<uint32_t> argb;
  PPoint hot;
};

const Image* Find(int32_t number) {
  // std::map keeps element addresses through insertions, so returned pointers stay valid; unknown
  // numbers are never stored, so each lookup draws them again.
  static std::map<int32_t, Image> images;
  auto it = images.find(number);
  if (it != images.end()) return &it->second;
  Canvas c;
  if (!Make(number, c)) return nullptr;
  Image& im = images[number];
  im.hot = c.hot;
  im.argb.resize(kSize * kSize);
  for (int32_t v = 0; v < kSize; ++v)
    for (int32_t h = 0; h < kSize; ++h) {
      uint8_t p = c.px[v][h];
      // Ink becomes opaque black, halo opaque white, and empty pixels fully transparent.
      im.argb[size_t(v * kSize + h)] = p == 1 ? 0xFF000000u : p == 2 ? 0xFFFFFFFFu : 0u;
    }
  return &im;
}

int32_t shown = 0;
int32_t showCount = 0;
// Hides not yet matched by a Show; never negative.
int32_t hideLevel = 0;

}  // namespace

bool CursorExists_PCursor(int32_t number) { return Find(number) != nullptr; }

bool CursorImage_PCursor(int32_t number, std::vector<uint32_t>& argb, int32_t& width, int32_t& height,
                         PPoint& hotSpot) {
  const Image* im = Find(number);
  if (!im) return false;
  argb = im->argb;
  width = kSize;
  height = kSize;
  hotSpot = im->hot;
  return true;
}

void ShowShape_PCursor(int32_t shape) {
  SetCursorShape_PBackend(shape);
  shown = 0;
}

bool ShowImage_PCursor(int32_t shape, int32_t number) {
  const Image* im = Find(number);
  if (!im) return false;
  // The shape goes first: the back end shows an image in place of the shape set last, until the
  // next shape.
  SetCursorShape_PBackend(shape);
  SetCursorImage_PBackend(number, im->argb.data(), kSize, kSize, im->hot.h, im->hot.v);
  shown = number;
  ++showCount;
  return true;
}

int32_t ShownImage_PCursor() { return shown; }
int32_t ShowCount_PCursor() { return showCount; }

void Hide_PCursor() {
  // Only the outermost hide reaches the back end.
  if (++hideLevel == 1) ShowPointer_PBackend(false);
}

void Show_PCursor() {
  // An unmatched Show at level 0 is ignored.
  if (hideLevel == 0) return;
  if (--hideLevel == 0) ShowPointer_PBackend(true);
}

int32_t HideLevel_PCursor() { return hideLevel; }

void ResetPointer_PCursor() {
  hideLevel = 0;
  ShowPointer_PBackend(true);
}
