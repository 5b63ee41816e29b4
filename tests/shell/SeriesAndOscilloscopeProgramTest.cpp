// A series and the Oscilloscope in the whole program, as a user meets them
// (headless, the Stato P1 model cell on the simulated Tanq-B, each start in
// a child process of its own): the Control window's running average makes
// every stored sweep the mean of its repeats, and the series takes its
// comment with an item reference replaced by the item's text; the Display
// menu's fixed X width takes the range the Oscilloscope shows, and "Reset
// X" cancelled keeps it; a zoom under "Auto Y-scale" that the user agrees
// to switch ends in "Fixed Y-scale" with the menu showing so; the Edit
// menu's Copy with Shift writes the Oscilloscope's picture into a file; the
// traces are back after an export's file chooser, answered or cancelled.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/RealTime.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"
#include "window/Graphics.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "display/Display.h"

namespace {

// The start asks for a data file: the user quits that window.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);  // "Quit"
    return idleCalls > 20000;
  }
  return true;
}

bool QuitAtTheEnd() {
  QueueButton_PModal("Exit");
  PostKey_PEvents('q', 0, CmdKey_PEvents);
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The first sweep of the last series of the open data file.
SweepRecord* LastSeriesFirstSweep() {
  void* root = CurrTree_TreeTools.PulsedRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  void* series = group != nullptr && Entries_Tree(group) > 0 ? Get_Tree(group, Entries_Tree(group)) : nullptr;
  return series != nullptr && Entries_Tree(series) > 0 ? static_cast<SweepRecord*>(Get_Tree(series, 1)) : nullptr;
}

// Whether the Display menu's item is checked.
std::string Checked(const std::string& item) {
  const int32_t menu = Bar_MainMenus.DisplayMenu;
  const int32_t i = MenuItem(menu, item);
  if (i == 0) return "none";
  return GetItemChecked_ModMenus(menu, i) ? "on" : "off";
}

// The global point of a normalized place in the Oscilloscope's picture.
PPoint InPicture(double x, double y) {
  GraphicsWindow* w = DrawingWindow_OsciDialog();
  SetScaling_Graphics(w, 0, 0, 1, 1);
  int32_t h = 0, v = 0;
  WindowToGlobal_Graphics(w, x, y, h, v);
  return PPoint{h, v};
}

class SeriesAndOscilloscopeProgramTest : public ProgramRunFixture {
 protected:
  void Start() {
    Run();
    for (const std::string& t : AlertTexts()) Note("A " + t);
  }
  // The "IV" recorded from the Control window, the data file storing.
  static std::vector<Step> RecordIV() {
    return {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Control Window"); },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
    };
  }
};

// "Average" 3 in the Control window: each sweep of the "IV" is recorded
// three times and stored as the mean of the three, every trace saying so;
// with 1 nothing is averaged.
TEST_F(SeriesAndOscilloscopeProgramTest, TheControlWindowsRunningAverageAveragesEachStoredSweep) {
  for (const int32_t average : {3, 1}) {
    SCOPED_TRACE("average " + std::to_string(average));
    const std::vector<std::string> lines = RunInChild([&] {
      WriteConfiguration();
      static int32_t typed;
      typed = average;
      script = RecordIV();
      script.insert(script.begin() + 3, [] {
        // A whole number typed into the "Average" field.
        MacroItem r{};
        StoreItemValue_ModDialog(&Dialog_ControlDialog, Average_ControlDialog, r, false);
        r.item = int16_t(Average_ControlDialog);
        r.value.longInt = typed;
        PlaybackItem_ModDialog(&Dialog_ControlDialog, r, true);
        Note("average field " + std::to_string(RunningAverage_ControlDialog));
        return true;
      });
      script.push_back([] {
        SweepRecord* sweep = LastSeriesFirstSweep();
        Note("traces " + std::to_string(sweep != nullptr ? Entries_Tree(sweep) : 0));
        for (int32_t k = 1; sweep != nullptr && k <= Entries_Tree(sweep); ++k) {
          const auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
          Note("trace " + std::to_string(k) + " averaged " + std::to_string(t->AverageCount));
        }
        return QuitAtTheEnd();
      });
      Start();
    });
    SCOPED_TRACE("the start saw:\n" + Joined(lines));
    EXPECT_TRUE(HasLine(lines, "average field " + std::to_string(average)));
    EXPECT_FALSE(HasLine(lines, "traces 0"));
    for (int32_t k = 1; k <= 2; ++k)
      EXPECT_TRUE(HasLine(lines, "trace " + std::to_string(k) + " averaged " + std::to_string(average)));
  }
}

// The Control window's comment names the "Average" field by its item
// reference: the series takes the comment with the field's text in its
// place; a reference to no item leaves the comment as typed and says why.
TEST_F(SeriesAndOscilloscopeProgramTest, TheSeriesCommentTakesTheTextOfTheItemItsReferenceNames) {
  const struct {
    const char* item;  // "" the "Average" field
    const char* comment;
  } cases[] = {
      {"", "comment Cell 2 ok"},
      {"NoSuchItem", "comment Cell [ICON* NoSuchItem] ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::vector<std::string> lines = RunInChild([&] {
      WriteConfiguration();
      static std::string item;
      item = c.item;
      script = RecordIV();
      script.insert(script.begin() + 3, [] {
        DialogRecord& d = Dialog_ControlDialog;
        MacroItem r{};
        StoreItemValue_ModDialog(&d, Average_ControlDialog, r, false);
        r.item = int16_t(Average_ControlDialog);
        r.value.longInt = 2;
        PlaybackItem_ModDialog(&d, r, true);
        const std::string name = item.empty() ? d.items[Average_ControlDialog]->itemName : item;
        const std::string comment = std::string("Cell [ICON") + d.idName + " " + name + "] ok";
        // The comment as the window's comment field keeps it.
        std::snprintf(State_StimBase.NextSeriesComment, sizeof State_StimBase.NextSeriesComment, "%s",
                      comment.c_str());
        UpdateComment_ControlDialog();
        Note(std::string("typed ") + State_StimBase.NextSeriesComment);
        return true;
      });
      script.push_back([] {
        SweepRecord* sweep = LastSeriesFirstSweep();
        const auto* series = sweep != nullptr ? static_cast<SeriesRecord*>(GetParent_Tree(sweep)) : nullptr;
        std::string comment = series != nullptr ? series->SeriesComment : "no series";
        const std::string id = std::string("[ICON") + Dialog_ControlDialog.idName + " ";
        const size_t at = comment.find(id);
        if (at != std::string::npos) comment.replace(at, id.size(), "[ICON* ");
        Note("comment " + comment);
        for (const std::string& l : NotebookLines())
          if (l.find("## Error") != std::string::npos) Note("notebook " + l);
        return QuitAtTheEnd();
      });
      Start();
    });
    SCOPED_TRACE("the start saw:\n" + Joined(lines));
    EXPECT_TRUE(HasLine(lines, c.comment));
    if (c.item[0] != 0) {
      EXPECT_NE(Joined(lines).find("source item not found"), std::string::npos);
    }
  }
}

// Display › "Fixed X-width" after a sweep: the fixed range is the X range
// the first trace is shown with. "Reset X" asks for the range; cancelled,
// the width stays fixed, at the range just drawn automatically, and the
// menu item stays checked.
TEST_F(SeriesAndOscilloscopeProgramTest, TheFixedXWidthTakesTheShownRangeAndResetXCancelledKeepsIt) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = RecordIV();
    script.push_back([] { return Choose(Bar_MainMenus.DisplayMenu, "Fixed X-width"); });
    script.push_back([] {
      const ProgramSettings& p = Settings_Setup;
      const StimBaseState& s = State_StimBase;
      const DisplaySlot& slot = s.DisplaySlots[1];
      char text[160];
      std::snprintf(text, sizeof text, "fixed %d at the shown range %d wide %d menu %s", p.FixedXWidth,
                    p.FixedXmin == slot.xMin + s.XCoordCorrection && p.FixedXmax == slot.xMax + s.XCoordCorrection,
                    p.FixedXmax - p.FixedXmin > 0, Checked("Fixed X-width").c_str());
      Note(text);
      return Choose(SwitchMenu_WindowSwitch, "Oscilloscope");
    });
    script.push_back([] {
      QueueButton_PModal("Cancel");
      ClickItem(Dialog_OsciDialog, kResetX_OsciBase);
      return true;
    });
    script.push_back([] {
      AdvanceFakeClock(0.005);
      return idleCalls % 100 == 0;
    });
    script.push_back([] {
      const ProgramSettings& p = Settings_Setup;
      const StimBaseState& s = State_StimBase;
      const DisplaySlot& slot = s.DisplaySlots[1];
      bool asked = false;
      for (const std::string& t : AlertTexts()) asked = asked || t == "X-coords (Cancel = auto):";
      char text[160];
      std::snprintf(text, sizeof text, "asked %d fixed %d at the shown range %d wide %d menu %s", asked, p.FixedXWidth,
                    p.FixedXmin == slot.xMin + s.XCoordCorrection && p.FixedXmax == slot.xMax + s.XCoordCorrection,
                    p.FixedXmax - p.FixedXmin > 0, Checked("Fixed X-width").c_str());
      Note(text);
      return QuitAtTheEnd();
    });
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "fixed 1 at the shown range 1 wide 1 menu on"));
  EXPECT_TRUE(HasLine(lines, "asked 1 fixed 1 at the shown range 1 wide 1 menu on"));
}

// Display › "Auto Y-scale" on, then a rectangle dragged in the picture to
// zoom: the program says the Y scale cannot change under "Auto Y-scale"
// and offers "Fixed Y-scale"; "Yes" switches to it, and the Display menu
// shows "Fixed Y-scale" checked and "Auto Y-scale" not.
TEST_F(SeriesAndOscilloscopeProgramTest, AZoomUnderAutoYScaleSwitchesToTheFixedYScaleWhenTheUserAgrees) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = RecordIV();
    script.push_back([] {
      if (!Settings_Setup.AutoYScaling) return Choose(Bar_MainMenus.DisplayMenu, "Auto Y-scale");
      return true;
    });
    script.push_back([] { return Choose(SwitchMenu_WindowSwitch, "Oscilloscope"); });
    script.push_back([] {
      Note("auto " + std::to_string(Settings_Setup.AutoYScaling) + " menu " + Checked("Auto Y-scale"));
      QueueButton_PModal("Yes");
      PostMouseDown_PEvents(InPicture(0.5, 0.2));
      return true;
    });
    // The hand moves while the button is held, and lets go.
    script.push_back([] {
      AdvanceFakeClock(0.05);
      PostMouseMove_PEvents(InPicture(0.9, 0.6));
      return true;
    });
    script.push_back([] {
      AdvanceFakeClock(0.05);
      PostMouseUp_PEvents(InPicture(0.9, 0.6));
      return true;
    });
    script.push_back([] {
      AdvanceFakeClock(0.05);
      return Settings_Setup.FixedYScale || idleCalls > 20000;
    });
    script.push_back([] {
      bool offered = false;
      for (const std::string& t : AlertTexts())
        offered = offered || t.rfind("You cannot change the Y-scale while \"Auto Y-scale\" is active.", 0) == 0;
      Note("offered " + std::to_string(offered) + " fixed " + std::to_string(Settings_Setup.FixedYScale) + " auto " +
           std::to_string(Settings_Setup.AutoYScaling) + " menu fixed " + Checked("Fixed Y-scale") + " auto " +
           Checked("Auto Y-scale"));
      return QuitAtTheEnd();
    });
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "auto 1 menu on"));
  EXPECT_TRUE(HasLine(lines, "offered 1 fixed 1 auto 0 menu fixed on auto off"));
}

// Edit › Copy with the Oscilloscope in front and Shift held: the program
// asks for a picture file, proposing the data file's name with the target,
// and writes the picture of the recorded trace into it.
TEST_F(SeriesAndOscilloscopeProgramTest, CopyWithShiftWritesTheOscilloscopesPictureIntoAFile) {
  static std::string picture;
  picture = P("picture.png");
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = RecordIV();
    script.push_back([] { return Choose(SwitchMenu_WindowSwitch, "Oscilloscope"); });
    script.push_back([] {
      const int32_t copy = MenuItem(EditMenu_ModMenus, "Copy");
      Note("copy enabled " + std::to_string(copy > 0 && GetItemEnabled_ModMenus(EditMenu_ModMenus, copy)));
      AnswerChooser(picture);
      SetModifiers_PEvents(ShiftKey_PEvents);
      PostMouseDown_PEvents(Centre(TitleRect_PMenu(int16_t(EditMenu_ModMenus))), ShiftKey_PEvents);
      PostMouseMove_PEvents(Centre(DropItemRect_PMenu(int16_t(EditMenu_ModMenus), int16_t(copy))));
      PostMouseUp_PEvents(Centre(DropItemRect_PMenu(int16_t(EditMenu_ModMenus), int16_t(copy))), ShiftKey_PEvents);
      return true;
    });
    script.push_back([] {
      AdvanceFakeClock(0.005);
      return idleCalls % 100 == 0;
    });
    script.push_back([] {
      SetModifiers_PEvents(0);
      std::FILE* f = std::fopen(picture.c_str(), "rb");
      unsigned char head[8] = {};
      const bool png = f != nullptr && std::fread(head, 1, 8, f) == 8 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
      if (f != nullptr) std::fclose(f);
      Note("picture written " + std::to_string(png));
      return QuitAtTheEnd();
    });
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "copy enabled 1"));
  EXPECT_TRUE(HasLine(lines, "picture written 1"));
}

// The pixels of the trace colours inside the Oscilloscope's picture, as
// the screen shows them.
int32_t TracePixels() {
  const DialogRecord& d = Dialog_OsciDialog;
  PPort* port = GetWindowPort_PScreen(d.systemWindow);
  const DialogRect& r = d.items[kOsciWindow_OsciBase]->rect;
  std::vector<uint32_t> px;
  ReadPixels_PDraw(port, MakeRect_PTypes(r.left, r.top, r.right, r.bottom), px);
  int32_t n = 0;
  for (uint32_t p : px)
    for (const int32_t slot : {1, 2}) {
      const RGBColour c = Settings_Setup.TraceRGB[slot];
      n += (p & 0xFFFFFF) == ((uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8));
    }
  return n;
}

// Replay › "Export" after a recording: the export wipes the Oscilloscope
// and asks for its file. Answered, the export replays what it writes and
// the traces are shown again; cancelled, the Oscilloscope shows the traces
// it showed before, pixel for pixel.
TEST_F(SeriesAndOscilloscopeProgramTest, TheTracesAreBackAfterAnExportChooserCloses) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "cancelled");
    static bool answer;
    answer = answered;
    static std::string asc;
    asc = P("export.asc");
    std::remove(asc.c_str());
    const std::vector<std::string> lines = RunInChild([&] {
      WriteConfiguration();
      static int32_t before;
      script = RecordIV();
      script.push_back([] { return Choose(SwitchMenu_WindowSwitch, "Oscilloscope"); });
      script.push_back([] {
        before = TracePixels();
        Note("traces before " + std::to_string(before > 100));
        if (answer) AnswerChooser(asc);
        else QueueButton_PModal("Cancel");
        return Choose(Bar_MainMenus.ReplayMenu, "Export");
      });
      script.push_back([] {
        AdvanceFakeClock(0.005);
        return idleCalls % 100 == 0;
      });
      script.push_back([] {
        bool asked = false;
        for (const std::string& t : AlertTexts()) asked = asked || t == "Select new ASCII export file:";
        const int32_t after = TracePixels();
        std::FILE* f = std::fopen(asc.c_str(), "rb");
        Note("asked " + std::to_string(asked) + " file " + std::to_string(f != nullptr) + " traces back " +
             std::to_string(after * 2 > before) + " as before " + std::to_string(after == before));
        if (f != nullptr) std::fclose(f);
        return QuitAtTheEnd();
      });
      Start();
    });
    SCOPED_TRACE("the start saw:\n" + Joined(lines));
    EXPECT_TRUE(HasLine(lines, "traces before 1"));
    if (answered) {
      EXPECT_TRUE(HasLine(lines, "asked 1 file 1 traces back 1 as before 1"));
    } else {
      EXPECT_TRUE(HasLine(lines, "asked 1 file 0 traces back 1 as before 1"));
    }
  }
}
}  // namespace
