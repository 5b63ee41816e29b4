// The "Oscilloscope" window on the headless screen under the fake clock:
// its items and their places, resizing, freezing, the statistics line, the
// overlay switches, wipe, the cursor-mode switches, and the trace and scale
// controls with the actions behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "dialogs/OpenDialogFixture.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "display/OsciFill.h"
#include "display/OsciProcs.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Read through Services_OsciDialog.analysisFunctionSelected, which decides whether the Measure
// cursor mode may start. The cursor-mode test turns it on partway through.
bool analysisSelected = false;
bool AnalysisSelected() { return analysisSelected; }

class OsciDialogTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_TraceProperty();
    InitModule_OsciDialog();
    InitModule_Display();
    // Every test changes settings and stimulation state, so both are copied whole here and
    // assigned back in TearDown.
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    ResetServices_OsciDialog();
    ResetServices_OsciProcs();
    analysisSelected = false;
    Services_OsciDialog.analysisFunctionSelected = AnalysisSelected;
    ProgramSettings& s = Settings_Setup;
    s.OsciLeft = 10;
    s.OsciTop = 40;
    s.OsciWidth = 400;
    // The height of 289 is below the least height the one-channel layout needs. The first test
    // expects Open to raise it.
    s.OsciHeight = 289;
    s.OsciShow = true;
    s.DialogFontSize = 10;
    s.MultiChannels = 1;
    s.ShownTraces = 4;
    s.FixedYScale = true;
    s.AutoYScaling = false;
    s.FreezeZeroLine = false;
    s.FixedXWidth = false;
    s.StartTime = 0;
    s.EndTime = 1;
    s.OverlaySweeps = s.OverlayAll = s.OverlayTraces = false;
    s.Graph3D = 0;
    s.OsciBackRGB = White_Graphics;
    // Every slot starts with the same values: fixed range -1..1, gain 1, offset 0, drawn in red
    // but hidden. Slot 1, the trace's slot, is the only one shown (set just below).
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.FixedYmin[i] = -1;
      s.FixedYmax[i] = 1;
      s.DispGain[i] = 1;
      s.DispOffset[i] = 0;
      s.AutoGain[i] = 1;
      s.AutoOffset[i] = 0;
      s.DigBandwidth[i] = 0;
      s.DrawKind[i] = 0;
      s.TraceRGB[i] = Red_Graphics;
    }
    s.DrawKind[1] = ShowBit_Display | VectorBit_Display;
    // Zero means no trace buffer is scaled like its source. ScaleAndOffsetSteps sets the first
    // entry to test the opposite case.
    std::memset(s.TBufScale, 0, sizeof s.TBufScale);
    State_StimBase.PageNumber = 1;
    State_StimBase.Acquiring = false;
    SelectedTrace_OsciDialog = 1;
    GlpMode_OsciDialog = false;
    CursorsOn_OsciDialog = MeasureOn_OsciDialog = ScanOn_OsciDialog = BoundsFixed_OsciDialog = false;
    Reset_Display();
    heap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.MaxSamplePoints = 1000;
    // Builds a tree with one group, one series, one sweep and one trace. 100 samples at XInterval
    // 1e-4 last 0.01 s, equal to PageWidth, so the trace is exactly one page long.
    CreateTrees_TreeTools(CurrTree_TreeTools);
    group = static_cast<GroupRecord*>(Get_Tree(CurrTree_TreeTools.PulsedRoot, 1));
    AddSeries_TreeTools(CurrTree_TreeTools.PulsedTree, group, series, 0);
    series->PageWidth = 0.01;
    AddSweep_TreeTools(CurrTree_TreeTools.PulsedTree, series, sweep, 0);
    AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, trace, 0);
    samples.assign(100, 0.5f);
    // The trace points into the fixture's samples vector. TearDown clears this pointer before the
    // trees are deleted.
    trace->TraceData = samples.data();
    trace->LoadedPoints = trace->DataPoints = 100;
    trace->TraceID = 1;
    trace->XInterval = 1e-4;
    trace->YRange = 10;
  }
  void TearDown() override {
    // The dialog is shut down first, while the trees and the heap it may still refer to exist.
    Shutdown_OsciDialog();
    trace->TraceData = nullptr;
    Reset_Display();
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    Delete_Buffer(heap);
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    ResetServices_OsciDialog();
    ResetServices_OsciProcs();
    OpenDialogFixture::TearDown();
  }

  // Pumps after showing the dialog so its first activation and drawing are processed before the
  // test looks at items or pixels. Returns null when initialisation fails.
  DialogRecord* Open() {
    if (!Initialize_OsciDialog()) return nullptr;
    Show_ModDialog(&Dialog_OsciDialog);
    BringToFront_ModDialog(&Dialog_OsciDialog);
    Pump();
    return &Dialog_OsciDialog;
  }
  // Feeds terminal events to the dialog, at most 60 rounds. When the terminal has none but
  // platform events are still queued, it goes round again so they can arrive. It stops once both
  // are empty.
  static void Pump() {
    DialogRecord* d = &Dialog_OsciDialog;
    for (int n = 0; n < 60; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      Process_ModDialog(d, kind, character, modifiers, nullptr);
    }
  }
  // Item 0 is the window itself, whose rect and text serve as window size and title. A real
  // control needs an item array, an index within itemCount, and a defined entry.
  static bool Has(int32_t i) {
    const DialogRecord& d = Dialog_OsciDialog;
    return d.items && i <= d.itemCount && d.items[i] && d.items[i]->defined;
  }
  static DialogItem& It(int32_t i) { return *Dialog_OsciDialog.items[i]; }
  // Item rects are relative to the content area, so the content rect's top-left corner is added to
  // get a screen point.
  static PPoint Centre(int32_t i) {
    const DialogRect& r = It(i).rect;
    PRect c = GetContentRect_PScreen(Dialog_OsciDialog.systemWindow);
    return PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2};
  }
  // The fake clock moves on a second before each click, so successive clicks in a test are a
  // second apart.
  static void Click(int32_t i, uint16_t modifiers = 0) {
    AdvanceFakeClock(1.0);
    PostClick_PEvents(Centre(i), modifiers);
    Pump();
  }
  // The item used as the framework uses it: mode 1 while dragged, 3 when
  // the value is final.
  static void Use(int32_t i, uint8_t mode = 3) {
    DialogRecord* saved = DialogPtr_ModDialog;
    DialogPtr_ModDialog = &Dialog_OsciDialog;
    ActiveItem_ModDialogTools = i;
    ActiveSelectionMode_ModDialogTools = mode;
    ConversionOK_ModDialogTools = true;
    if (It(i).executeProc) It(i).executeProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    DialogPtr_ModDialog = saved;
  }
  static double Value(int32_t i) { return ItemValueAsReal_ModDialogUt(It(i)); }
  static void SetValue(int32_t i, double v) { SetItemValueFromReal_ModDialogUt(It(i), v, false); }
  // Exact match against every line the hooks recorded, so leading and trailing spaces in the
  // expected text count.
  static bool Said(const std::string& line) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l == line) return true;
    return false;
  }
  static int32_t Bottom(int32_t i) { return It(i).rect.bottom; }

  ProgramSettings savedSettings{};
  StimBaseState savedState{};
  BufferHandle heap = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
  std::vector<float> samples;
};

TEST_F(OsciDialogTest, ItemsStandInTheirPlacesByChannelsAndLogin) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(Has(kDispTrace_OsciBase));
  EXPECT_FALSE(Has(kUsername_OsciBase));
  EXPECT_EQ(std::string(It(kRepaint_OsciBase).text), "Repaint");
  EXPECT_EQ(std::string(It(kOverlSwp_OsciBase).itemName), "OverlSwp");
  // These positions from the one-channel layout are the reference for the two-channel and login
  // layouts opened below.
  const int32_t filter = Bottom(kDFilter_OsciBase), picture = Bottom(kOsciWindow_OsciBase);
  const int32_t pictureTop = It(kOsciWindow_OsciBase).rect.top;
  EXPECT_NE(DrawingWindow_OsciDialog(), nullptr);
  EXPECT_NE(OffscreenWindow_OsciDialog(), nullptr);
  // The design height cannot hold the page row above the grow box: the
  // window is as high as the least that does.
  int16_t leastWidth = 0, leastHeight = 0;
  LeastSize_OsciFill(leastWidth, leastHeight);
  // 400 is at or above the least width and is kept. 289 is below the least height and is replaced
  // by it.
  EXPECT_EQ(Settings_Setup.OsciWidth, 400);
  EXPECT_EQ(Settings_Setup.OsciHeight, leastHeight);
  EXPECT_GT(leastHeight, 289);
  // Space between the picture's bottom and the window's bottom. The login layout must keep the
  // same gap.
  const int32_t pictureGap = Settings_Setup.OsciHeight - picture;
  Shutdown_OsciDialog();
  // Two channels: no trace list, the column below sits 23 higher.
  Settings_Setup.MultiChannels = 2;
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(Has(kDispTrace_OsciBase));
  EXPECT_FALSE(Has(kDispTraceCol_OsciBase));
  EXPECT_EQ(Bottom(kDFilter_OsciBase), filter - 23);
  Shutdown_OsciDialog();
  // GLP mode: the user name above a picture 18 shorter.
  Settings_Setup.MultiChannels = 1;
  GlpMode_OsciDialog = true;
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(Has(kUsername_OsciBase));
  EXPECT_EQ(Settings_Setup.OsciHeight - Bottom(kOsciWindow_OsciBase), pictureGap);
  EXPECT_EQ(It(kOsciWindow_OsciBase).rect.top, pictureTop + 18);
}

// ResizeItems_OsciFill takes the new size first and the old size second. Going from 400x289 to
// 500x339 adds 100 in width and 50 in height.
TEST_F(OsciDialogTest, ResizingGrowsThePictureAndMovesTheColumn) {
  ASSERT_NE(Open(), nullptr);
  const DialogRect picture = It(kOsciWindow_OsciBase).rect;
  const DialogRect freeze = It(kFreeze_OsciBase).rect, page = It(kPage_OsciBase).rect;
  const DialogRect statistics = It(kStatistics_OsciBase).rect;
  ResizeItems_OsciFill(500, 339, 400, 289);
  // The picture stretches with both edges. The right-hand column follows the right edge but stays
  // at the top. The statistics line keeps its left position.
  EXPECT_EQ(It(kOsciWindow_OsciBase).rect.right, picture.right + 100);
  EXPECT_EQ(It(kOsciWindow_OsciBase).rect.bottom, picture.bottom + 50);
  EXPECT_EQ(It(kFreeze_OsciBase).rect.left, freeze.left + 100);
  EXPECT_EQ(It(kPage_OsciBase).rect.left, page.left + 100);
  EXPECT_EQ(It(kPage_OsciBase).rect.top, page.top);
  EXPECT_EQ(It(kStatistics_OsciBase).rect.left, statistics.left);
}

// Where controls cover each other in the window as it is: a control that
// moves with the right edge over one that stays, a control on the picture
// hanging over its edge, a control under the grow box or outside the
// window. Those that move together (a caption with its "R") and the
// window-switch list, which lies right of the window on purpose, are the
// layout's own.
std::vector<std::string> Covered() {
  // The window's own rect is item 0. Its width and height are the bounds every control must lie
  // within.
  const DialogRecord& d = Dialog_OsciDialog;
  const DialogRect& window = d.items[0]->rect;
  const int32_t w = window.right - window.left, h = window.bottom - window.top;
  // The grow box is the square of side kGrowBoxSize_PScreen in the bottom-right corner, in the
  // same coordinates as the item rects.
  const DialogRect grow{int16_t(h - kGrowBoxSize_PScreen), int16_t(w - kGrowBoxSize_PScreen), int16_t(h), int16_t(w)};
  // Strict comparisons, so rectangles that only share an edge do not count as covering each other.
  auto meet = [](const DialogRect& a, const DialogRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  auto control = [&](int32_t i) {
    return i != kOsciWindow_OsciBase && i != kWindowSwitch_OsciBase && d.items[i] && d.items[i]->defined;
  };
  const DialogRect& picture = d.items[kOsciWindow_OsciBase]->rect;
  std::vector<std::string> out;
  for (int32_t i = 1; i <= kItems_OsciBase; ++i) {
    if (!control(i)) continue;
    const DialogRect& a = d.items[i]->rect;
    const std::string name = d.items[i]->itemName;
    if (meet(a, grow)) out.push_back(name + " under the grow box");
    if (a.left < 0 || a.top < 0 || a.right > w || a.bottom > h) out.push_back(name + " outside");
    // Items numbered below kFreeze_OsciBase lie on the picture. One that overlaps the picture's
    // rows and reaches past its right edge hangs off it.
    if (i < kFreeze_OsciBase && a.top < picture.bottom && picture.top < a.bottom && a.right > picture.right)
      out.push_back(name + " off the picture");
    // Runs only for picture items (the condition holds i below kFreeze_OsciBase). It tests each
    // against every column control from kFreeze_OsciBase on, so column controls are never compared
    // with one another.
    for (int32_t j = kFreeze_OsciBase; j <= kItems_OsciBase && i < kFreeze_OsciBase; ++j)
      if (control(j) && meet(a, d.items[j]->rect)) out.push_back(name + " under " + d.items[j]->itemName);
  }
  return out;
}

// The least size is measured on the controls of each layout: at it none
// covers another, one point less in either direction some do. A stored
// size at or above it comes back as stored, a smaller one at the least;
// the grow box gives no smaller window.
TEST_F(OsciDialogTest, TheWindowIsNeverSmallerThanItsControlsNeed) {
  struct Layout {
    const char* name;
    int16_t channels;
    bool glp;
  } layouts[] = {{"one channel", 1, false}, {"two channels", 2, false}, {"login", 1, true}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Settings_Setup.MultiChannels = l.channels;
    GlpMode_OsciDialog = l.glp;
    // A stored size of 1x1 lies below the least size in both directions, so Open must raise it to
    // exactly the least size.
    Settings_Setup.OsciWidth = 1;
    Settings_Setup.OsciHeight = 1;
    ASSERT_NE(Open(), nullptr);
    int16_t w = 0, h = 0;
    LeastSize_OsciFill(w, h);
    EXPECT_EQ(Settings_Setup.OsciWidth, w);
    EXPECT_EQ(Settings_Setup.OsciHeight, h);
    EXPECT_EQ(Covered(), std::vector<std::string>());
    // One point less.
    for (const auto& less : {std::pair<int16_t, int16_t>{int16_t(w - 1), h}, {w, int16_t(h - 1)}}) {
      DialogRect& window = It(0).rect;
      ResizeItems_OsciFill(less.first, less.second, w, h);
      window.right = int16_t(window.left + less.first);
      window.bottom = int16_t(window.top + less.second);
      EXPECT_NE(Covered(), std::vector<std::string>()) << less.first << "x" << less.second;
      ResizeItems_OsciFill(w, h, less.first, less.second);
      window.right = int16_t(window.left + w);
      window.bottom = int16_t(window.top + h);
    }
    // The grow box dragged far up and left.
    const PRect grow = GrowBoxRect_PScreen(Dialog_OsciDialog.systemWindow);
    const PPoint from{(grow.left + grow.right) / 2, (grow.top + grow.bottom) / 2};
    // Drags the grow box 300 left and 250 up, far past the least size. The content area must stop
    // at the least width and height.
    PostMouseDown_PEvents(from);
    PostMouseMove_PEvents(PPoint{from.h - 300, from.v - 250});
    PostMouseUp_PEvents(PPoint{from.h - 300, from.v - 250});
    Pump();
    const PRect content = GetContentRect_PScreen(Dialog_OsciDialog.systemWindow);
    EXPECT_EQ(content.right - content.left, w);
    EXPECT_EQ(content.bottom - content.top, h);
    EXPECT_EQ(Covered(), std::vector<std::string>());
    Shutdown_OsciDialog();
    // Stored size, then the size expected after Open. A dimension below its least value is raised
    // on its own, so a too-narrow 450-high window becomes least width by 450.
    const std::pair<int16_t, int16_t> stored[][2] = {
        {{w, h}, {w, h}},
        {{int16_t(w + 1), int16_t(h + 1)}, {int16_t(w + 1), int16_t(h + 1)}},
        {{600, 450}, {600, 450}},
        {{int16_t(w - 1), 450}, {w, 450}},
        {{600, int16_t(h - 1)}, {600, h}},
        {{300, 200}, {w, h}},
    };
    for (const auto& c : stored) {
      Settings_Setup.OsciWidth = c[0].first;
      Settings_Setup.OsciHeight = c[0].second;
      ASSERT_NE(Open(), nullptr);
      EXPECT_EQ(Settings_Setup.OsciWidth, c[1].first) << c[0].first << "x" << c[0].second;
      EXPECT_EQ(Settings_Setup.OsciHeight, c[1].second) << c[0].first << "x" << c[0].second;
      EXPECT_EQ(Covered(), std::vector<std::string>());
      Shutdown_OsciDialog();
    }
  }
}

// The trace colour's pixels in the picture as the screen shows it.
int32_t RedOnScreen() {
  const DialogRecord& d = Dialog_OsciDialog;
  const DialogRect& r = d.items[kOsciWindow_OsciBase]->rect;
  std::vector<uint32_t> px;
  // Reads the pixels of the picture item's rect from the window port, as the screen shows them.
  // Only the exact value 0xFF0000 (the trace's Red_Graphics) is counted.
  ReadPixels_PDraw(GetWindowPort_PScreen(d.systemWindow), MakeRect_PTypes(r.left, r.top, r.right, r.bottom), px);
  return int32_t(std::count(px.begin(), px.end(), 0xFF0000u));
}

// A resize erases the picture; "Repaint" draws the sweep again. An
// export's wipe that comes to nothing (its chooser cancelled) gives the
// picture back; one followed by drawing keeps the new drawing.
TEST_F(OsciDialogTest, AResizeErasesTheTracesAndRepaintDrawsThemAgain) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  Pump();
  const int32_t drawn = RedOnScreen();
  ASSERT_GT(drawn, 50);
  const PRect grow = GrowBoxRect_PScreen(Dialog_OsciDialog.systemWindow);
  const PPoint from{(grow.left + grow.right) / 2, (grow.top + grow.bottom) / 2};
  PostMouseDown_PEvents(from);
  // Dragging the grow box 100 right (and 40 down) widens the window from 400 to 500.
  PostMouseMove_PEvents(PPoint{from.h + 100, from.v + 40});
  PostMouseUp_PEvents(PPoint{from.h + 100, from.v + 40});
  Pump();
  EXPECT_EQ(Settings_Setup.OsciWidth, 500);
  EXPECT_EQ(RedOnScreen(), 0);
  Click(kRepaint_OsciBase);
  const int32_t repainted = RedOnScreen();
  // The same sweep over a wider picture covers more pixels than before the resize.
  EXPECT_GT(repainted, drawn);  // a wider picture
  // Wiped and given back, pixel for pixel.
  KeepPicture_Display();
  Wipe_Display();
  Pump();
  EXPECT_EQ(RedOnScreen(), 0);
  RestorePicture_Display();
  Pump();
  EXPECT_EQ(RedOnScreen(), repainted);
  // Wiped and drawn again in another colour: the new drawing stays.
  KeepPicture_Display();
  Wipe_Display();
  // The sweep is drawn again in blue after the wipe. The restore must then leave the blue drawing
  // and bring no red back.
  Settings_Setup.TraceRGB[1] = Blue_Graphics;
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  RestorePicture_Display();
  Pump();
  EXPECT_EQ(RedOnScreen(), 0);
}

TEST_F(OsciDialogTest, AFrozenWindowKeepsItsPicture) {
  ASSERT_NE(Open(), nullptr);
  Click(kFreeze_OsciBase);
  EXPECT_TRUE(Frozen_OsciDialog());
  // While frozen there is no off-screen window, and drawing a sweep copies nothing to the screen.
  EXPECT_EQ(GetOffScreenWindow_Display(), nullptr);
  const int64_t copies = ScreenCopies_Display;
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  EXPECT_EQ(ScreenCopies_Display, copies);
  Click(kFreeze_OsciBase);  // unfreezing draws the last sweep again
  EXPECT_FALSE(Frozen_OsciDialog());
  EXPECT_EQ(ScreenCopies_Display, copies + 1);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  EXPECT_EQ(ScreenCopies_Display, copies + 2);
}

TEST_F(OsciDialogTest, StatisticsLineAndTitle) {
  ASSERT_NE(Open(), nullptr);
  // The counts 1, 2 and 3 form the "1_2_3" path in the statistics text, and TraceID 2 is the
  // "(2)".
  group->GroupCount = 1;
  series->SeriesCount = 2;
  sweep->SweepCount = 3;
  trace->TraceID = 2;
  struct Case {
    GroupRecord* g;
    SeriesRecord* se;
    SweepRecord* sw;
    TraceRecord* t;
    int32_t count;
    const char* text;
  } cases[] = {
      {group, series, sweep, nullptr, 10, "1_2_3 of 10"}, {group, series, sweep, trace, 10, "1_2_3 (2) of 10"},
      {group, nullptr, nullptr, nullptr, 0, "1"},         {group, series, sweep, trace, 0, "1_2_3"},
      {nullptr, nullptr, nullptr, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    UpdateStatistics_OsciDialog(c.g, c.se, c.sw, c.t, c.count);
    EXPECT_EQ(std::string(static_cast<char*>(It(kStatistics_OsciBase).value)), c.text);
  }
  std::strcpy(series->SeriesLabel, "IV");
  // With no data file open, the title is "no file / " followed by the series label.
  SetTitle_OsciDialog(series);
  EXPECT_EQ(std::string(It(0).text), "no file / IV");
}

TEST_F(OsciDialogTest, OverlaySwitchesKeepEachOtherConsistent) {
  ASSERT_NE(Open(), nullptr);
  // Overlaying series switches on all three overlay settings. Switching sweeps off then also
  // clears OverlayAll.
  Click(kOverlSer_OsciBase);
  EXPECT_TRUE(Settings_Setup.OverlayAll);
  EXPECT_TRUE(Settings_Setup.OverlaySweeps);
  EXPECT_TRUE(Settings_Setup.OverlayTraces);
  Click(kOverlSwp_OsciBase);
  EXPECT_FALSE(Settings_Setup.OverlaySweeps);
  EXPECT_FALSE(Settings_Setup.OverlayAll);
}

TEST_F(OsciDialogTest, WipeWithShiftReturnsToPageOne) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  State_StimBase.PageNumber = 3;
  // A plain Wipe keeps the page and asks for a new grid. Only Shift-Wipe goes back to page 1.
  Click(kWipe_OsciBase);
  EXPECT_EQ(State_StimBase.PageNumber, 3.0);
  EXPECT_TRUE(State_Display.newGrid);
  Click(kWipe_OsciBase, ShiftKey_PEvents);
  EXPECT_EQ(State_StimBase.PageNumber, 1.0);
}

TEST_F(OsciDialogTest, CursorModesNeedAnAnalysisFunctionAndEndWhenAnotherControlIsUsed) {
  ASSERT_NE(Open(), nullptr);
  // Refused while no analysis function is selected: the message is written, the mode stays off,
  // and the cursor-moving items stay hidden.
  Click(kMeasure_OsciBase);
  EXPECT_FALSE(MeasureOn_OsciDialog);
  EXPECT_TRUE(Said("  ## Cannot select: no analysis function selected. ## "));
  EXPECT_TRUE(It(kMoveLLeft_OsciBase).hidden);
  analysisSelected = true;
  // A sweep is drawn before Measure is tried again, with an analysis function now reported as
  // selected.
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  Click(kMeasure_OsciBase);
  ASSERT_TRUE(MeasureOn_OsciDialog);
  EXPECT_FALSE(It(kMoveLLeft_OsciBase).hidden);
  EXPECT_FALSE(It(kToNotebook_OsciBase).hidden);
  // The same item is labelled "v" while measuring and "<<-" while scanning.
  EXPECT_EQ(std::string(It(kMoveRLeft_OsciBase).text), "v");
  // Scan takes over from measuring; Freeze ends every mode.
  Click(kScan_OsciBase);
  EXPECT_FALSE(MeasureOn_OsciDialog);
  EXPECT_TRUE(ScanOn_OsciDialog);
  EXPECT_EQ(std::string(It(kMoveRLeft_OsciBase).text), "<<-");
  Click(kFreeze_OsciBase);
  EXPECT_FALSE(ScanOn_OsciDialog);
  EXPECT_TRUE(It(kMoveLLeft_OsciBase).hidden);
}

TEST_F(OsciDialogTest, ScaleAndOffsetSteps) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    bool fixed, freeze;
    double scale, offset;
    int32_t item;
    double newScale, newOffset;
  } cases[] = {
      {true, false, 1, -1, kYScaleInc_OsciBase, 0.5, -0.5},
      {true, false, 1, -1, kYScaleDec_OsciBase, 2, -2},
      {true, false, 1, -1, kYOffsetInc_OsciBase, 0.8, -1.2},
      {true, false, 1, -1, kYOffsetDec_OsciBase, 1.2, -0.8},
      {false, false, 1.5, 0.2, kYOffsetInc_OsciBase, 1.5, 0.2 + 0.1 / 1.5},
      {false, true, 1.5, 0.2, kYOffsetInc_OsciBase, 1.5, 0.3},
      {false, false, 1.5, 0.2, kYScaleInc_OsciBase, 3, 0.2},
      {false, false, 1.5, 0.2, kYScaleDec_OsciBase, 0.75, 0.2},
  };
  ProgramSettings& s = Settings_Setup;
  for (const Case& c : cases) {
    s.FixedYScale = c.fixed;
    s.FreezeZeroLine = c.freeze;
    // Reconfigures the items for the fixed or gain mode of this case before the values are typed
    // in.
    ConfigureTrace_OsciDialog();
    SetValue(kYScale_OsciBase, c.scale);
    SetValue(kYOffset_OsciBase, c.offset);
    Use(c.item);
    // The step's result is read back from the fixed range in fixed mode, and from gain and offset
    // otherwise.
    const double scale = c.fixed ? s.FixedYmax[1] : s.DispGain[1];
    const double offset = c.fixed ? s.FixedYmin[1] : s.DispOffset[1];
    EXPECT_NEAR(scale, c.newScale, 1e-12) << c.item << " fixed " << c.fixed;
    EXPECT_NEAR(offset, c.newOffset, 1e-12) << c.item << " fixed " << c.fixed;
  }
  // A trace buffer scaled like its source: the Y items are off and the
  // steps do nothing.
  s.FixedYScale = true;
  s.TBufScale[0] = 1;
  // Slot 33 is selected as the trace buffer whose scaling follows its source, with TBufScale[0]
  // set to 1.
  SelectedTrace_OsciDialog = 33;
  ConfigureTrace_OsciDialog();
  EXPECT_FALSE(It(kYScale_OsciBase).enabled);
  s.FixedYmax[33] = 1;
  Use(kYScaleInc_OsciBase);
  EXPECT_EQ(s.FixedYmax[33], 1);
  EXPECT_EQ(std::string(It(kYScaleT_OsciBase).text), "Y-max");
}

TEST_F(OsciDialogTest, SeveralChannelsShareTheTemplateSlot) {
  ProgramSettings& s = Settings_Setup;
  // Three channels share the settings in slot 0 (range 0..1, gain 3) as a template.
  s.MultiChannels = 3;
  s.FixedYmin[0] = 0;
  s.FixedYmax[0] = 1;
  s.DispGain[0] = 3;
  s.DispOffset[0] = 0;
  s.FreezeZeroLine = true;
  HandleMultiChannels_OsciDialog();
  // Slots 1 to 3 each get a range three wide, shifted up by one per channel, with gain 1. The
  // offsets run 1/3, 0 and -1/3.
  const double lo[] = {-2, -1, 0}, hi[] = {1, 2, 3}, off[] = {1.0 / 3, 0, -1.0 / 3};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.FixedYmin[i], lo[i - 1]) << i;
    EXPECT_DOUBLE_EQ(s.FixedYmax[i], hi[i - 1]) << i;
    EXPECT_DOUBLE_EQ(s.DispGain[i], 1) << i;
    EXPECT_NEAR(s.DispOffset[i], off[i - 1], 1e-12) << i;
  }
  EXPECT_EQ(SelectedIndex_OsciDialog(), 0);
  // Freezing the zero line and back leaves every offset as it was.
  s.MultiChannels = 1;
  // Slot 5 is not shown but gets gain 2.5 and offset 0.3. After the three calls its offset is
  // 0.3/2.5 = 0.12.
  s.DispGain[5] = 2.5;
  s.DispOffset[5] = 0.3;
  s.FreezeZeroLine = false;
  ConfigureFreezeZero_OsciDialog();
  s.FreezeZeroLine = true;
  ConfigureFreezeZero_OsciDialog();
  s.FreezeZeroLine = false;
  ConfigureFreezeZero_OsciDialog();
  EXPECT_NEAR(s.DispOffset[5], 0.3 / 2.5, 1e-12);
}

TEST_F(OsciDialogTest, PageStartAndEndAreKeptInOrder) {
  ASSERT_NE(Open(), nullptr);
  ProgramSettings& s = Settings_Setup;
  EXPECT_EQ(std::string(It(kXminT_OsciBase).text), "Start Time");
  // Typed: the end before the start is refused with the message.
  SetValue(kXmin_OsciBase, 0.5);
  SetValue(kXmax_OsciBase, 0.4);
  // Mode 3 is a typed, final value. An end of 0.4 before a start of 0.5 is refused, and EndTime
  // keeps its setup value of 1.
  Use(kXmax_OsciBase, 3);
  EXPECT_TRUE(Said("StartTime cannot be after EndTime!"));
  EXPECT_EQ(s.EndTime, 1.0);
  // Dragged: the other bound follows 0.01 away.
  SetValue(kXmin_OsciBase, 0.5);
  SetValue(kXmax_OsciBase, 0.4);
  // Mode 1 is a drag. Dragging the end below the start pushes the end to 0.01 past the start
  // (0.51). Dragging the start above an end of 0.6 sets it to 0.01 before the end (0.59).
  Use(kXmax_OsciBase, 1);
  EXPECT_DOUBLE_EQ(s.StartTime, 0.5);
  EXPECT_DOUBLE_EQ(s.EndTime, 0.51);
  SetValue(kXmin_OsciBase, 0.7);
  SetValue(kXmax_OsciBase, 0.6);
  Use(kXmin_OsciBase, 1);
  EXPECT_DOUBLE_EQ(s.StartTime, 0.59);
  EXPECT_DOUBLE_EQ(s.EndTime, 0.6);
  EXPECT_DOUBLE_EQ(State_Display.savedEndTime, 0.6);
}

TEST_F(OsciDialogTest, FittingAndCentringWorkInEveryYMode) {
  ProgramSettings& s = Settings_Setup;
  trace->YRange = 10;
  trace->YOffset = 0;
  for (int32_t mode = 0; mode < 2; ++mode) {
    s.FixedYScale = mode == 0;
    // Extremes 1 and 3 give a width of 2. A margin of 0.1 on each side gives 0.9..3.1 in both the
    // fixed and the gain mode.
    SetTraceMinMax_OsciProcs(trace, 3, 1, 1);
    SetYScaling_Display(series, trace, false, false);
    const DisplaySlot& slot = State_StimBase.DisplaySlots[1];
    EXPECT_NEAR(slot.yMin, 0.9, 1e-12) << mode;
    EXPECT_NEAR(slot.yMax, 3.1, 1e-12) << mode;
    // Centring on 5 moves the middle of the range to 5 without changing its width.
    SetTraceCenter_OsciProcs(trace, 5, 1);
    SetYScaling_Display(series, trace, false, false);
    EXPECT_NEAR((slot.yMin + slot.yMax) / 2, 5, 1e-12) << mode;
  }
}

TEST_F(OsciDialogTest, AHeldPageArrowStepsEveryFifthOfASecond) {
  ASSERT_NE(Open(), nullptr);
  // 100 points at 1e-4 s span 0.01 s, which with a page width of 0.001 makes ten pages.
  series->PageWidth = 0.001;  // the trace spans ten pages
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  PostMouseDown_PEvents(Centre(kPageRight_OsciBase));
  PEvent e;
  // The posted mouse-down is taken off the queue here, so only the Use call below handles the
  // press, while the button still counts as down.
  ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
  static double stopAt = 0;
  // The lambda cannot capture, so the stop time lives in a static. It aborts one fake-clock second
  // after this point.
  stopAt = GetTime_RealTime() + 1.0;
  Services_OsciProcs.aborted = [] { return GetTime_RealTime() >= stopAt; };
  Use(kPageRight_OsciBase);
  // Steps at 0, 0.2, ... 0.8 s, then the abort.
  EXPECT_NEAR(State_StimBase.PageNumber, 1.5, 1e-9);
  // Held until the end: the arrow stops at the last page.
  Services_OsciProcs.aborted = [] { return false; };
  Use(kPageRight_OsciBase);
  EXPECT_NEAR(State_StimBase.PageNumber, 10, 1e-9);
  PostMouseUp_PEvents(Centre(kPageRight_OsciBase));
  Pump();
  // Not held: one step.
  Use(kPageLeft_OsciBase);
  EXPECT_NEAR(State_StimBase.PageNumber, 9.9, 1e-9);
}

TEST_F(OsciDialogTest, AutoScaleCentreAndResetsOfTheSelectedTrace) {
  ASSERT_NE(Open(), nullptr);
  // i/99*2+1 runs from 1 at the first sample to 3 at the hundredth.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 99 * 2 + 1;  // 1 .. 3
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  ProgramSettings& s = Settings_Setup;
  Use(kAutoSweep_OsciBase);
  // Auto-scaling the sweep gives the extremes 1..3 plus 0.1 on each side, written to the fixed
  // range and then redrawn into the display slot.
  EXPECT_NEAR(s.FixedYmin[1], 0.9, 1e-6);
  EXPECT_NEAR(s.FixedYmax[1], 3.1, 1e-6);
  EXPECT_NEAR(State_StimBase.DisplaySlots[1].yMin, 0.9, 1e-6);  // drawn again
  // Centring moves the range onto the page's mean.
  s.FixedYmin[1] = -1;
  s.FixedYmax[1] = 1;
  Use(kYCenter_OsciBase);
  // The ramp's mean is 2. The range keeps its width of 2 and is centred there.
  EXPECT_NEAR((s.FixedYmin[1] + s.FixedYmax[1]) / 2, 2, 1e-6);
  EXPECT_NEAR(s.FixedYmax[1] - s.FixedYmin[1], 2, 1e-12);
  // Reset Y: the full range of the trace in fixed mode, gain 1 and offset 0
  // otherwise (with Shift for every slot).
  Use(kResetY_OsciBase);
  // In fixed mode Reset Y sets the range to plus and minus the trace's YRange of 10.
  EXPECT_EQ(s.FixedYmin[1], -10);
  EXPECT_EQ(s.FixedYmax[1], 10);
  s.FixedYScale = false;
  s.DispGain[1] = s.DispGain[7] = 3;
  Use(kResetY_OsciBase);
  // Without Shift only the selected slot's gain goes back to 1. Slot 7 keeps its 3.
  EXPECT_EQ(s.DispGain[1], 1);
  EXPECT_EQ(s.DispGain[7], 3);
  // Reset X: the whole page width from page 1.
  s.StartTime = 0.2;
  s.EndTime = 0.4;
  State_StimBase.PageNumber = 3;
  Use(kResetX_OsciBase);
  EXPECT_EQ(s.StartTime, 0);
  EXPECT_EQ(s.EndTime, 1);
  EXPECT_EQ(State_StimBase.PageNumber, 1);
  // With a fixed X range a cancelled input takes the automatic range.
  s.FixedXWidth = true;
  s.FixedXmin = 5;
  s.FixedXmax = 6;
  Use(kResetX_OsciBase);
  EXPECT_TRUE(s.FixedXWidth);
  EXPECT_DOUBLE_EQ(s.FixedXmin, 0);
  // 0.01 is the trace length, 100 points at 1e-4 s.
  EXPECT_DOUBLE_EQ(s.FixedXmax, 0.01);
}

TEST_F(OsciDialogTest, PagingIsRefusedWhileAcquiringAndStopsAtTheLastPage) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  State_StimBase.Acquiring = true;
  // While acquiring, both the arrow and the page item are refused with their messages, and the
  // page number set just before stays 2.
  Use(kPageRight_OsciBase);
  EXPECT_TRUE(Said("Cannot move page while acquiring!"));
  State_StimBase.PageNumber = 2;
  Use(kPage_OsciBase);
  EXPECT_TRUE(Said("Cannot set page while acquiring!"));
  EXPECT_EQ(State_StimBase.PageNumber, 2.0);
  State_StimBase.Acquiring = false;
  // The trace is one page long: page 2 is held at the last page, and the
  // right arrow only beeps.
  Use(kPage_OsciBase);
  EXPECT_DOUBLE_EQ(State_StimBase.PageNumber, 1.0);
  const uint32_t beeps = SysBeepCount();
  Use(kPageRight_OsciBase);
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  EXPECT_DOUBLE_EQ(State_StimBase.PageNumber, 1.0);
  Use(kPageLeft_OsciBase);
  EXPECT_DOUBLE_EQ(State_StimBase.PageNumber, 1.0);
}

}  // namespace
