#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

uint32_t Px(GraphicsWindow* w, int32_t h, int32_t v) {
  RGBColour c = GetPixel_PDraw(Port_GraphBase(w), h, v);
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

int32_t Ink(GraphicsWindow* w) {
  std::vector<uint32_t> px;
  ReadPixels_PDraw(Port_GraphBase(w), MakeRect_PTypes(w->left, w->top, w->right, w->bottom), px);
  int32_t n = 0;
  for (uint32_t p : px) n += p != 0xFFFFFFu;
  return n;
}

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModWindow();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{100, 100, 300, 400, 22, 12};
    top = Create_ModWindow(0, p, 8, "Graphics", true, true, true);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Remove_ModWindow(top);
    Shutdown_PBackend();
  }
  GraphicsWindow* top = nullptr;  // 300 x 200 pixels
};

TEST_F(GraphicsTest, WorldScalingLeavesAOnePixelMargin) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 10, 20, 110, 70);
  ASSERT_NE(w, nullptr);
  SetScaling_Graphics(w, 0, 0, 1, 1);
  int32_t h, v;
  WindowToLocal_Graphics(w, 0, 0, h, v);
  EXPECT_EQ(h, 11);
  EXPECT_EQ(v, 69);  // bottom - 1
  WindowToLocal_Graphics(w, 1, 1, h, v);
  EXPECT_EQ(h, 109);
  EXPECT_EQ(v, 21);  // top + 1
  double x, y;
  LocalToWindow_Graphics(w, 109, 21, x, y);
  EXPECT_NEAR(x, 1.0, 1e-12);
  EXPECT_NEAR(y, 1.0, 1e-12);
  SetScaling_Graphics(w, 5, 0, 5, 1);  // ignored
  SetScaling_Graphics(w, 0, 3, 1, 3);  // ignored
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  EXPECT_EQ(x1, 0.0);
  EXPECT_EQ(x2, 1.0);
  EXPECT_EQ(y2, 1.0);
  double dx, dy;
  GetResolution_Graphics(w, dx, dy);
  EXPECT_NEAR(dx, 1.0 / 98, 1e-12);
  EXPECT_NEAR(dy, 1.0 / 48, 1e-12);
  // Lines land on the pixels the scaling names.
  SetRGBForeColor_Graphics(w, Black_Graphics);
  Line_Graphics(w, 0, 0, 1, 0);
  EXPECT_EQ(Px(w, 11, 69), 0u);
  EXPECT_EQ(Px(w, 109, 69), 0u);
  EXPECT_EQ(Px(w, 110, 69), 0xFFFFFFu);
  EXPECT_EQ(Px(w, 10, 69), 0xFFFFFFu);
}

TEST_F(GraphicsTest, SubWindowsMustFitTheirParent) {
  GraphicsWindow* p = CreateWindowInt_Graphics(top, 10, 10, 110, 110);
  SetScaling_Graphics(p, 0, 0, 98, 98);  // one world unit per pixel from column 11
  // x 0..98 covers columns 11..109; -2 reaches column 9, outside the parent.
  EXPECT_EQ(CreateWindow_Graphics(p, -2, 0, 50, 50), nullptr);
  GraphicsWindow* a = CreateWindow_Graphics(p, -1, 0, 50, 50);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->left, 10);
  GraphicsWindow* b = CreateWindow_Graphics(p, -1, 50, 50, 0);  // y in the other order
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->top, b->top);
  EXPECT_EQ(a->bottom, b->bottom);
  // The later child is the first and links to the earlier.
  EXPECT_EQ(p->firstChild, b);
  EXPECT_EQ(b->nextSibling, a);
  // The child shows the parent's world across its own rectangle.
  double x1, y1, x2, y2;
  GetScaling_Graphics(a, x1, y1, x2, y2);
  EXPECT_EQ(x2, 98.0);
  GetWindow_Graphics(a, p, x1, y1, x2, y2);
  EXPECT_NEAR(x1, -1.0, 1e-9);
  EXPECT_NEAR(y2, 50.0, 1e-9);
}

TEST_F(GraphicsTest, RemovingOnlyUnlinksWindowsOfTheChain) {
  GraphicsWindow* p = CreateWindowInt_Graphics(top, 0, 0, 100, 100);
  GraphicsWindow* a = CreateWindowInt_Graphics(p, 0, 0, 50, 50);
  GraphicsWindow* b = CreateWindowInt_Graphics(p, 50, 50, 100, 100);
  CreateWindowInt_Graphics(a, 0, 0, 10, 10);
  GraphicsWindow* stray = CreateWindowInt_Graphics(b, 60, 60, 70, 70);
  // Take the stray window out of its parent's chain by hand.
  b->firstChild = nullptr;
  GraphicsWindow* keep = stray;
  RemoveWindow_Graphics(stray);
  EXPECT_EQ(stray, keep);
  EXPECT_STREQ(stray->tag, "GRAF");
  stray->parent = nullptr;
  RemoveWindow_Graphics(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(p->firstChild, b);
  EXPECT_EQ(b->nextSibling, nullptr);
  // A root only loses its children.
  GraphicsWindow* root = top;
  RemoveWindow_Graphics(root);
  EXPECT_EQ(root, top);
  EXPECT_EQ(top->firstChild, nullptr);
}

TEST_F(GraphicsTest, MarkersOnTheEdgeAreDrawnOutsideAreNot) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 10, 10, 50, 50);
  SetMarker_Graphics(w, 1);
  SetMarkerSize_Graphics(w, 3);
  GraphPortSave save;
  ASSERT_TRUE(SetPort_Graphics(w, save));
  DrawMarker_Graphics(w, 10, 30);  // on the left edge: its right arm shows
  EXPECT_EQ(Px(w, 12, 30), 0u);
  EXPECT_EQ(Px(w, 9, 30), 0xFFFFFFu);  // clipped to the window
  DrawMarker_Graphics(w, 9, 40);  // one pixel outside: nothing
  EXPECT_EQ(Px(w, 11, 40), 0xFFFFFFu);
  EndPort_Graphics(w, save);
  SetMarker_Graphics(w, 9);  // out of range: ignored
  EXPECT_EQ(w->markerKind, 1);
  SetMarkerSize_Graphics(w, -1);
  EXPECT_EQ(w->markerSize, 3);
}

TEST_F(GraphicsTest, TextGoesThroughTheLogInTheWindowsFont) {
  SetLogging_PDraw(true);
  SetFont_Graphics(top, Helvetica_Graphics, 14, Bold_PDraw);
  SetFont_Graphics(top, Courier_Graphics, 0, 0);  // size out of range: ignored
  Text_Graphics(top, 0.5, 0.5, "Scale \xB5m");
  ASSERT_EQ(LoggedTexts_PDraw().size(), 1u);
  const PDrawOp& op = Log_PDraw().back();
  EXPECT_EQ(op.text, "Scale \xB5m");
  EXPECT_EQ(op.font, 21);
  EXPECT_EQ(op.size, 14);
  EXPECT_EQ(op.face, Bold_PDraw);
  EXPECT_EQ(op.from.h, 150);
  EXPECT_GT(TextWidth_Graphics(top, "Scale"), 0.0);
  EXPECT_EQ(TextWidth_Graphics(top, ""), 0.0);
  EXPECT_GT(TextHeight_Graphics(top), 0.0);
  char name[32];
  GetFontName_Graphics(22, name);
  EXPECT_STREQ(name, "Courier");
  EXPECT_EQ(GetFont_Graphics(""), 0);
  EXPECT_EQ(GetFont_Graphics("Monaco"), Monaco_Graphics);
}

TEST_F(GraphicsTest, AWindowTooSmallForItsScaleDrawsNothing) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 20, 20, 22, 60);  // 2 pixels wide
  ASSERT_NE(w, nullptr);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  FilledRectangle_Graphics(w, 0, 0, 1, 1);
  Line_Graphics(w, 0, 0, 1, 1);
  Marker_Graphics(w, 0.5, 0.5);
  Text_Graphics(w, 0, 0, "x");
  EXPECT_EQ(Ink(w), 0);
  double dx = -1, dy = -1;
  GetResolution_Graphics(w, dx, dy);
  EXPECT_EQ(dx, 0.0);
  EXPECT_EQ(TextWidth_Graphics(w, "abc"), 0.0);
  int32_t h = 7, v = 7;
  WindowToLocal_Graphics(w, 0.5, 0.5, h, v);
  EXPECT_EQ(h, 0);
}

TEST_F(GraphicsTest, HugeWorldValuesSaturateInsteadOfOverflowing) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 100, 100);
  SetScaling_Graphics(w, 0, 0, 1, 1);
  int32_t h, v;
  WindowToLocal_Graphics(w, 1e300, -1e300, h, v);
  EXPECT_EQ(h, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(v, std::numeric_limits<int32_t>::max());
  WindowToLocal_Graphics(w, std::nan(""), 0, h, v);
  EXPECT_EQ(h, 0);
  // A line towards a far point is drawn where it crosses the window.
  SetRGBForeColor_Graphics(w, Black_Graphics);
  Line_Graphics(w, 0, 0.5, 1e12, 0.5);
  EXPECT_EQ(Px(w, 50, 50), 0u);
  EXPECT_EQ(Px(w, 99, 50), 0u);
  // Without saturation this rectangle would wrap around to a small one.
  FilledRectangle_Graphics(w, 0.9, 0.9, 5e9, 5e9);
  EXPECT_EQ(Px(w, 98, 2), 0u);
}

TEST_F(GraphicsTest, MovingPixelsWithinAWindow) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 102, 102);
  SetScaling_Graphics(w, 0, 0, 100, 100);  // one unit per pixel, world y 0 at row 101
  SetRGBForeColor_Graphics(w, Black_Graphics);
  FilledRectangle_Graphics(w, 40, 0, 50, 10);  // columns 41..50, rows 91..100
  // Scroll the strip x 10..90 left by 10 (its left-bottom corner to x = 0).
  Move_Graphics(w, 10, 0, 90, 100, 0, 0);
  EXPECT_EQ(Px(w, 35, 95), 0u);
  EXPECT_EQ(Px(w, 45, 95), 0xFFFFFFu);
  // A target that would push the strip out of the window: nothing moves.
  Move_Graphics(w, 10, 0, 90, 100, 30, 0);
  EXPECT_EQ(Px(w, 35, 95), 0u);
  // The same place: nothing to do.
  Move_Graphics(w, 10, 0, 90, 100, 10, 0);
  EXPECT_EQ(Px(w, 35, 95), 0u);
}

TEST_F(GraphicsTest, PictureFilesAreWrittenForTheWindowsRectangle) {
  std::string path = ::testing::TempDir() + "graphics_" + std::to_string(getpid()) + ".png";
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 50, 50, 250, 150);  // 200 x 100
  GraphicsWindow* child = CreateWindowInt_Graphics(w, 60, 60, 80, 80);
  GraphicsWindow* grandchild = CreateWindowInt_Graphics(child, 60, 60, 70, 70);
  grandchild->outputDevice = 1;
  // An earlier, longer file of that name: the picture replaces all of it.
  std::ofstream(path, std::ios::binary) << std::string(300000, 'x');
  SetOutputDevice_Graphics(w, 2, StrIn::C(path.c_str()));
  EXPECT_EQ(GetOutputDevice_Graphics(w), 2);
  EXPECT_EQ(GetOutputDevice_Graphics(child), 2);
  EXPECT_EQ(GetOutputDevice_Graphics(grandchild), 1);  // only direct children follow
  SetRGBForeColor_Graphics(w, Red_Graphics);
  FilledRectangle_Graphics(w, 0, 0, 1, 1);
  EXPECT_EQ(Px(w, 100, 100), 0xFFFFFFu);  // recorded, not drawn on the screen port
  SetOutputDevice_Graphics(w, 0, "");
  EXPECT_EQ(GetOutputDevice_Graphics(child), 0);
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GT(png.size(), 45u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 200);
  EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 100);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "pHYs");
  EXPECT_LT(png.size(), 300000u);
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
  // A picture that cannot be written whole (the disk refuses more than a
  // few bytes) leaves the file of that name as it was, and no temporary.
  const std::string before(png.begin(), png.end());
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SetOutputDevice_Graphics(w, 2, StrIn::C(path.c_str()));
  FilledRectangle_Graphics(w, 0, 0, 0.5, 0.5);
  SetOutputDevice_Graphics(w, 0, "");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
  const std::string base = path.substr(path.rfind('/') + 1);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  EXPECT_EQ(system(("test $(ls -A '" + folder + "' | grep -c '" + base.substr(0, base.size() - 4) + "') -eq 1").c_str()), 0);
  std::remove(path.c_str());
  // No usable name: the device stays on the screen.
  SetOutputDevice_Graphics(w, 2, "");
  EXPECT_EQ(GetOutputDevice_Graphics(w), 0);
  SetOutputDevice_Graphics(w, 2, "/no/such/folder/x.png");
  EXPECT_EQ(GetOutputDevice_Graphics(w), 0);
}

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

bool WholePng(const std::string& s) {
  return s.size() > 45 && s.compare(1, 3, "PNG") == 0 && s.compare(s.size() - 8, 4, "IEND") == 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An export's pictures are flushed and named while the next is drawn. A
// picture that fails when written or when put in place fails the batch and
// leaves its name as it was; the others take theirs all the same, and are
// all on the disk when the batch ends.
TEST_F(GraphicsTest, ExportPicturesArePutInPlaceWhileTheNextIsDrawn) {
  const std::string folder = ::testing::TempDir() + "graphics_batch_" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 40, 30);
  auto picture = [&](const std::string& name) {
    SetOutputDevice_Graphics(w, 2, StrIn::C((folder + name).c_str()));
    FilledRectangle_Graphics(w, 0, 0, 0.5, 0.5);
    SetOutputDevice_Graphics(w, 0, "");
  };
  std::ofstream(folder + "a.png") << "old";
  BeginPictures_Graphics();
  picture("a.png");
  // c's name is taken by a folder while its picture is drawn.
  SetOutputDevice_Graphics(w, 2, StrIn::C((folder + "c.png").c_str()));
  std::filesystem::create_directories(folder + "c.png/x");
  SetOutputDevice_Graphics(w, 0, "");
  picture("b.png");
  EXPECT_FALSE(EndPictures_Graphics());
  EXPECT_TRUE(WholePng(FileText(folder + "a.png")));
  EXPECT_TRUE(WholePng(FileText(folder + "b.png")));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.png", "b.png", "c.png"}));

  // A picture the disk refuses to let grow, written while the limit holds.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    std::ofstream(folder + "d.png") << "old";
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = refused ? 40 : saved.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BeginPictures_Graphics();
    picture("d.png");
    const bool ended = EndPictures_Graphics();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(ended, !refused);
    if (refused) {
      EXPECT_EQ(FileText(folder + "d.png"), "old");
    } else {
      EXPECT_TRUE(WholePng(FileText(folder + "d.png")));
    }
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  // An export killed between two pictures, while earlier ones are still
  // being written and flushed: every file is its old contents or a whole
  // picture.
  constexpr int kPictures = 60;
  for (int i = 0; i < kPictures; ++i) std::ofstream(folder + "k" + std::to_string(i) + ".png") << "old";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    BeginPictures_Graphics();
    for (int i = 0; i < kPictures; ++i) picture("k" + std::to_string(i) + ".png");
    char c = 'd';
    if (write(fds[1], &c, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(fds[1]);
  char c = 0;
  EXPECT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int i = 0; i < kPictures; ++i) {
    const std::string now = FileText(folder + "k" + std::to_string(i) + ".png");
    EXPECT_TRUE(now == "old" || WholePng(now)) << i;
  }
  // The next picture in the folder removes the temporaries the kill left.
  picture("z.png");
  EXPECT_EQ(Names(folder).size(), size_t(kPictures + 1));
  std::filesystem::remove_all(folder);
}

TEST_F(GraphicsTest, ClipboardPicturesAreHandedOver) {
  static int handed;
  handed = 0;
  // ScrapUtil's initialiser installs the real receiver for the whole
  // process; put it back even when an assertion below ends the test early.
  struct Restore {
    PutPictureProc_Graphics saved = PutPicture_Graphics;
    ~Restore() { PutPicture_Graphics = saved; }
  } restore;
  PutPicture_Graphics = [](PPicture*) { ++handed; };
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 40, 30);
  SetOutputDevice_Graphics(w, 3, "");
  EXPECT_EQ(GetOutputDevice_Graphics(w), 3);
  Line_Graphics(w, 0, 0, 1, 1);
  SetOutputDevice_Graphics(w, 0, "");
  EXPECT_EQ(handed, 1);
  ASSERT_NE(PictureHandle_Graphics, nullptr);
  EXPECT_EQ(PictureFrame_PDraw(PictureHandle_Graphics), MakeRect_PTypes(0, 0, 40, 30));
}

TEST_F(GraphicsTest, AttributesAndColours) {
  EXPECT_TRUE(ColorLessThanThreshold_Graphics(RGBColour{30000, 30000, 17999}));
  EXPECT_FALSE(ColorLessThanThreshold_Graphics(RGBColour{30000, 30000, 18000}));
  EXPECT_EQ(Red_Graphics, (RGBColour{0xFFFF, 0, 0}));
  EXPECT_EQ(GetBitplanes_Graphics(top), 32);
  EXPECT_EQ(GetBitplanes_Graphics(nullptr), 0);
  EXPECT_EQ(GetScaleFactor_Graphics(nullptr), 1);
  SetLineType_Graphics(top, 4);
  EXPECT_EQ(top->lineType, 0);
  SetInvertedText_Graphics(top, true);
  EXPECT_EQ(top->textMode, 4);
  GraphicsWindow* a = CreateWindowInt_Graphics(top, 0, 0, 50, 50);
  GraphicsWindow* b = CreateWindowInt_Graphics(top, 40, 40, 90, 90);
  GraphicsWindow* c = CreateWindowInt_Graphics(top, 60, 0, 90, 30);
  EXPECT_TRUE(Overlapping_Graphics(a, b));
  EXPECT_FALSE(Overlapping_Graphics(a, c));
  EXPECT_FALSE(Overlapping_Graphics(a, nullptr));
}

}  // namespace
