// The picture of the "Oscilloscope" window under the mouse: the zoom
// dragged with a scripted mouse on the fake clock (applied, short click,
// auto-Y question), the Y zoom of one slot, the measuring cross-hair and
// the scan marker moved by the cursor buttons, and a click refused while
// acquiring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/OpenDialogFixture.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// The bounds the cursor properties hand out; each test starts them afresh.
double traceLeft = 0, traceRight = 1;
int32_t traceSegment = 0;

// TraceOne is the cursor-properties procedure that SetUp installs. It points the bound pointers at
// the file-level traceLeft, traceRight and traceSegment, so the bound buttons move those
// variables. It labels the notebook button and gives number 1 and offset 0. It always returns
// true.
bool TraceOne(double*& left, double*& right, int32_t*& segment, CursorHooks_CursorUt& hooks, StrOut text,
              int32_t& number, double& offset) {
  // The default To-Notebook routine writes its lines to DefaultLines_Hooks, which is where Said
  // looks for them.
  hooks.toNotebook = DefaultToNotebook_CursorUt;
  left = &traceLeft;
  right = &traceRight;
  segment = &traceSegment;
  Assign_Strings(text, "To Notebook");
  number = 1;
  offset = 0;
  return true;
}

// The fixture opens the Oscilloscope dialog with one channel, where every slot has a fixed Y range
// of 0..10 and only slot 1 is drawn as lines. It then shows one sweep whose single trace, TraceID
// 1, is a ramp of 100 samples 0.0..9.9 spaced 0.1 ms apart. For example, sample 11 lies at 1.1 ms
// and 1.1 V.
class CursorUtTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_TraceProperty();
    InitModule_OsciDialog();
    InitModule_Display();
    InitModule_CursorUt();
    // The settings and the stimulus state are globals shared by every test, so they are saved here
    // before any change and restored in TearDown.
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    ResetServices_OsciDialog();
    ProgramSettings& s = Settings_Setup;
    s.OsciLeft = 10;
    s.OsciTop = 40;
    s.OsciWidth = 400;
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
    // With 0..10 in every slot, a normalized height maps to volts by times 10: 0.2 gives 2 V and
    // 0.6 gives 6 V, as the zoom tests expect.
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.FixedYmin[i] = 0;
      s.FixedYmax[i] = 10;
      s.DispGain[i] = 1;
      s.DispOffset[i] = 0;
      s.DrawKind[i] = 0;
      s.TraceRGB[i] = Red_Graphics;
    }
    s.DrawKind[1] = ShowBit_Display | VectorBit_Display;
    State_StimBase.PageNumber = 1;
    State_StimBase.Acquiring = State_StimBase.ProtocolRunning = false;
    State_StimBase.ControlStatus = 0;
    // Slot 1 is the slot a Y zoom applies to. The first zoom test checks that slot 2 keeps its
    // range.
    SelectedTrace_OsciDialog = 1;
    CursorsOn_OsciDialog = MeasureOn_OsciDialog = ScanOn_OsciDialog = BoundsFixed_OsciDialog = false;
    traceLeft = 0;
    traceRight = 1;
    traceSegment = 0;
    SetCursorPropertiesProc_CursorUt(TraceOne);
    Reset_Display();
    // The scratch heap holds the slot buffers and must be attached to the state before the sweep
    // is shown.
    heap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.MaxSamplePoints = 1000;
    CreateTrees_TreeTools(CurrTree_TreeTools);
    group = static_cast<GroupRecord*>(Get_Tree(CurrTree_TreeTools.PulsedRoot, 1));
    AddSeries_TreeTools(CurrTree_TreeTools.PulsedTree, group, series, 0);
    // 100 points at 1e-4 s fill this 0.01 s page exactly. StartTime 0 and EndTime 1 act as
    // fractions of the page, since the zoom test reads 0.5..1.0 back.
    series->PageWidth = 0.01;
    AddSweep_TreeTools(CurrTree_TreeTools.PulsedTree, series, sweep, 0);
    AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, trace, 0);
    for (int32_t i = 0; i < 100; ++i) samples.push_back(float(i) / 10);
    // The samples vector, not the tree, owns this data, so TearDown clears the pointer before the
    // trees are deleted.
    trace->TraceData = samples.data();
    trace->LoadedPoints = trace->DataPoints = 100;
    trace->TraceID = 1;
    trace->XInterval = 1e-4;
    trace->YRange = 10;
    // Two bytes are copied so that the terminating zero is included.
    std::memcpy(trace->XUnit, "s", 2);
    std::memcpy(trace->YUnit, "V", 2);
    // Each test's checks on alerts and answers should see only that test's own.
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    ASSERT_TRUE(Initialize_OsciDialog());
    Show_ModDialog(&Dialog_OsciDialog);
    ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  }
  // TearDown undoes SetUp roughly in reverse. The dialog is shut and the cursor procedure reset
  // before the trace data, trees and heap go, and the globals are restored last.
  void TearDown() override {
    Shutdown_OsciDialog();
    ResetCursorPropertiesProc_CursorUt();
    trace->TraceData = nullptr;
    Reset_Display();
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    Delete_Buffer(heap);
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    ResetServices_OsciDialog();
    OpenDialogFixture::TearDown();
  }

  // The global point of a normalized place in the picture.
  static PPoint At(double x, double y) {
    // This overwrites the drawing window's scaling with 0..1 on both axes, so x and y are
    // fractions of the picture.
    GraphicsWindow* w = DrawingWindow_OsciDialog();
    SetScaling_Graphics(w, 0, 0, 1, 1);
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(w, x, y, h, v);
    return PPoint{h, v};
  }
  // A drag from a to b: the button goes down at a, the pointer moves to b
  // at the first pass of the loop, and comes up at pass `upAt`; every pass
  // takes `step` seconds.
  static void Drag(PPoint a, PPoint b, int upAt, double step, uint16_t modifiers = 0) {
    // The down event is posted and then taken off the queue again. The modifiers are set on their
    // own for the handler to read during the drag.
    PostMouseDown_PEvents(a, modifiers);
    PEvent e;
    GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
    SetModifiers_PEvents(modifiers);
    PollTime_3 = 0;
    // The callback runs on each pass n of the tracking loop. With upAt 3 and step 0.3 the button
    // is held 0.9 s. With upAt 2 and step 0.1 it is held only 0.2 s, which the short-click test
    // expects to change nothing.
    open_dialog::seen.onFilter = [=](int n) {
      AdvanceFakeClock(step);
      if (n == 1) PostMouseMove_PEvents(b);
      if (n == upAt) PostMouseUp_PEvents(b, modifiers);
    };
    HandleMouseClick_CursorUt();
    // The callback is cleared so it cannot run in later loops.
    open_dialog::seen.onFilter = nullptr;
    SetModifiers_PEvents(0);
  }
  // This needs an exact match with one whole recorded line.
  static bool Said(const std::string& line) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l == line) return true;
    return false;
  }

  ProgramSettings savedSettings{};
  StimBaseState savedState{};
  BufferHandle heap = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
  std::vector<float> samples;
};

TEST_F(CursorUtTest, ARectangleDraggedLongEnoughZoomsXAndY) {
  // X from 0.5 to 0.999 of the page becomes StartTime 0.5 and EndTime 1.0. Y from 0.2 to 0.6 of
  // the 0..10 range becomes 2..6 V in slot 1.
  Drag(At(0.5, 0.2), At(0.999, 0.6), 3, 0.3);
  const ProgramSettings& s = Settings_Setup;
  EXPECT_NEAR(s.StartTime, 0.5, 0.01);
  EXPECT_NEAR(s.EndTime, 1.0, 0.01);
  EXPECT_NEAR(s.FixedYmin[1], 2, 0.05);
  EXPECT_NEAR(s.FixedYmax[1], 6, 0.05);
  EXPECT_EQ(s.FixedYmax[2], 10);  // only the selected slot
}

TEST_F(CursorUtTest, AShortClickOrCancelChangesNothing) {
  // The first drag is held only 0.2 s, and the second is made with the Option key; neither may
  // change a scale.
  Drag(At(0.5, 0.2), At(0.9, 0.6), 2, 0.1);
  EXPECT_EQ(Settings_Setup.StartTime, 0);
  EXPECT_EQ(Settings_Setup.FixedYmin[1], 0);
  Drag(At(0.5, 0.2), At(0.9, 0.6), 3, 0.3, OptionKey_PEvents);
  EXPECT_EQ(Settings_Setup.StartTime, 0);
  EXPECT_EQ(Settings_Setup.FixedYmax[1], 10);
}

TEST_F(CursorUtTest, CapsLockKeepsX) {
  // With caps lock down only the Y range changes.
  Drag(At(0.5, 0.2), At(0.9, 0.6), 3, 0.3, AlphaLock_PEvents);
  EXPECT_EQ(Settings_Setup.StartTime, 0);
  EXPECT_NEAR(Settings_Setup.FixedYmin[1], 2, 0.05);
}

TEST_F(CursorUtTest, UnderAutoYScalingTheZoomOnlyAsksToSwitch) {
  Settings_Setup.FixedYScale = false;
  Settings_Setup.AutoYScaling = true;
  // The queued "Yes" answers the alert, which switches to the fixed Y scale. The X range stays as
  // it was.
  QueueButton_PModal("Yes");
  Drag(At(0.5, 0.2), At(0.9, 0.6), 3, 0.3);
  ASSERT_FALSE(Appeared_PModal().empty());
  const PModalRecord& r = Appeared_PModal().back();
  std::string texts;
  for (const std::string& t : r.texts) texts += t;
  EXPECT_NE(texts.find("You cannot change the Y-scale while \"Auto Y-scale\" is active."), std::string::npos);
  EXPECT_FALSE(Settings_Setup.AutoYScaling);
  EXPECT_TRUE(Settings_Setup.FixedYScale);
  EXPECT_EQ(Settings_Setup.StartTime, 0);
}

TEST_F(CursorUtTest, YZoomOfOneSlot) {
  ProgramSettings& s = Settings_Setup;
  // The arguments are a slot and then top and bottom heights: 0.6 and 0.2 of 0..10 give 2..6.
  // Under the amplifier range with a frozen zero line, the span 1..0.5 is half the window, so the
  // gain becomes 2.
  ComputeDispGainAndOffset_24(3, 0.6, 0.2);
  EXPECT_DOUBLE_EQ(s.FixedYmin[3], 2);
  EXPECT_DOUBLE_EQ(s.FixedYmax[3], 6);
  s.FixedYScale = false;
  s.FreezeZeroLine = true;
  ComputeDispGainAndOffset_24(4, 1, 0.5);
  EXPECT_DOUBLE_EQ(s.DispGain[4], 2);
  EXPECT_DOUBLE_EQ(s.DispOffset[4], -0.5);
}

TEST_F(CursorUtTest, ScanMarkerAndCrossHairFollowTheButtons) {
  ScanOn_OsciDialog = true;
  MoveLeftBoundRight_CursorUt();  // one sample right
  MoveRightBoundRight_CursorUt();  // ten samples right
  ToNotebook_CursorUt();
  // Left bound at 1 sample plus 10 gives index 11: 1.1 ms on the 0.1 ms grid and 1.1 V on the
  // ramp.
  EXPECT_TRUE(Said("Trace 1[11]:   1.100ms,   1.100 V")) << ::testing::PrintToString(DefaultLines_Hooks);
  // 200 more samples would pass the end, so the marker stops at index 99.
  for (int i = 0; i < 20; ++i) MoveRightBoundRight_CursorUt();
  ToNotebook_CursorUt();
  EXPECT_TRUE(Said("Trace 1[99]:   9.900ms,   9.900 V"));  // held at the last point
  ScanOn_OsciDialog = false;
  MeasureOn_OsciDialog = true;
  ResetMeasure_CursorUt();
  MoveLeftBoundLeft_CursorUt();
  // The cross-hair starts in the middle of the picture, one pixel left.
  EXPECT_LT(MeasureXpos_CursorUt, 0.005);
  // The middle of the 0.01 s page is 0.005 s. One pixel to the left puts the cross-hair just below
  // that.
  EXPECT_GT(MeasureXpos_CursorUt, 0.0049);
  EXPECT_DOUBLE_EQ(MeasureYpos_CursorUt, 5);
  ToNotebook_CursorUt();
  EXPECT_EQ(DefaultLines_Hooks.back().substr(0, 3), "   ");
  EXPECT_NE(DefaultLines_Hooks.back().find("ms,   5.000 V"), std::string::npos) << DefaultLines_Hooks.back();
}

TEST_F(CursorUtTest, MeasuringByMouseGivesTheDistanceFromTheStart) {
  MeasureOn_OsciDialog = true;
  Settings_Setup.NotebookDigits = 7;
  Settings_Setup.ScientUnits = false;
  std::memcpy(Settings_Setup.ASCIISeparator, ", \0\0", 4);
  // X covers half of the 0.01 s page, which is 0.005 s. Y covers 0.3 of 0..10, which is 3 V.
  Drag(At(0.25, 0.5), At(0.75, 0.8), 3, 0.3);
  EXPECT_NEAR(MeasuredX_CursorUt, 0.005, 0.0001);
  EXPECT_NEAR(MeasuredY_CursorUt, 3, 0.1);
  const std::string text = NotebookText_CursorUt;
  EXPECT_EQ(text.substr(0, 3), "   ");
  EXPECT_NE(text.find(",  diff: "), std::string::npos) << text;
  // The scales are not touched by measuring.
  EXPECT_EQ(Settings_Setup.FixedYmax[1], 10);
  EXPECT_EQ(Settings_Setup.StartTime, 0);
}

TEST_F(CursorUtTest, BoundButtonsMoveABoundByOnePixel) {
  CursorsOn_OsciDialog = true;
  GraphicsWindow* w = DrawingWindow_OsciDialog();
  // With X scaled 0..0.01, dividing the pixel width by 0.01 turns it into a fraction of the page,
  // the unit the bounds use.
  SetScaling_Graphics(w, 0, 0, 0.01, 10);
  double px = 0, py = 0;
  GetResolution_Graphics(w, px, py);
  const double step = 1.0001 * std::fabs(px) / 0.01;  // one pixel in bound units
  MoveLeftBoundRight_CursorUt();
  EXPECT_NEAR(LeftBound_CursorUt(), step, 1e-9);
  MoveRightBoundLeft_CursorUt();
  EXPECT_NEAR(RightBound_CursorUt(), 1 - step, 1e-9);
  MoveLeftBoundLeft_CursorUt();
  MoveLeftBoundLeft_CursorUt();
  // Moving from 0 to +step and then left twice reaches -step, so the left bound is not clamped at
  // 0.
  EXPECT_NEAR(LeftBound_CursorUt(), -step, 1e-9);
}

TEST_F(CursorUtTest, MeasuringOverChannelsKeepsToTheStartBand) {
  // Three channels over 0 .. 10: a drag started in the top band reads Y
  // values clipped to that band.
  Settings_Setup.MultiChannels = 3;
  // Three channels split the picture into three bands. The top band is 2/3..1, so the start at 0.9
  // reads (0.9−2/3)·3·10 = 7 V. The end at 0.2 is clipped to the band's foot at 0 V, giving the
  // distance −7.
  Settings_Setup.NotebookDigits = 7;
  Settings_Setup.ScientUnits = false;
  std::memcpy(Settings_Setup.ASCIISeparator, ", \0\0", 4);
  // Slot 3 gets a copy of slot 1's display data.
  State_StimBase.DisplaySlots[3] = State_StimBase.DisplaySlots[1];
  MeasureOn_OsciDialog = true;
  Drag(At(0.3, 0.9), At(0.6, 0.2), 3, 0.3);
  const std::string text = NotebookText_CursorUt;
  EXPECT_NE(text.find("6.667 V"), std::string::npos) << text;
  EXPECT_NEAR(MeasuredY_CursorUt, -7, 0.1);
}

TEST_F(CursorUtTest, ClicksAreRefusedWhileAcquiring) {
  State_StimBase.Acquiring = true;
  // A click while acquiring is refused with the message and no drag at all.
  HandleMouseClick_CursorUt();
  EXPECT_TRUE(Said("Dragging not allowed while acquiring. "));
}

}  // namespace
