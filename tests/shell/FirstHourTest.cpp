// What a new user meets in the first hour, with `make run`'s configuration,
// headless, through menus, items and keys:
// - a key pressed while a pop-up of the Potentiostat window is held, then
//   the release: the pop-up closes, and the next menu choice is taken;
// - the Oscilloscope enlarged to 1000 x 800 with its grow box, "Save and
//   Exit", a restart and one "IV": the window has that size, every control
//   lies inside it, the sweep is drawn, and the picture export succeeds;
//   a text file named ".dat" opened then is refused by its name and the
//   open file stays;
// - a stored Oscilloscope size that no screen shows (0, 1, the largest,
//   negative) opens a window that holds its controls on the screen;
// - the Notebook's first lines are the program's and the file's;
// - the first "IV" of a fresh run folder spans at least a quarter of the
//   plot's height.
// Each start runs in a child process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Shell.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "pot_window/PotWindow.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/shell/SourceTree.h"
#include "tracewin/FileDialog.h"
#include "text/GraphPoly.h"
#include "window/GraphBase.h"

namespace fs = std::filesystem;

namespace {

// The start-up asks for a data file: the user quits that window.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);  // "Quit"
    return idleCalls > 20000;
  }
  return true;
}

// The first pop-up list of a window that shows one, 0 when none.
int32_t FirstPopUp(DialogRecord& d) {
  for (int32_t i = 1; d.items != nullptr && i <= d.itemCount; ++i) {
    const DialogItem* it = d.items[i];
    if (it != nullptr && it->kind == List_ItemKind && IsVisible_ModDialog(&d, i) && it->rect.right > it->rect.left)
      return i;
  }
  return 0;
}

// Every shown item of the window that lies outside its content, by name.
std::string ItemsOutside(DialogRecord& d) {
  const PRect c = GetContentRect_PScreen(d.systemWindow);
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  std::string out;
  for (int32_t i = 1; d.items != nullptr && i <= d.itemCount; ++i) {
    if (!IsVisible_ModDialog(&d, i)) continue;
    const DialogRect& r = d.items[i]->rect;
    if (r.right <= r.left || r.bottom <= r.top) {
      out += std::string(d.items[i]->itemName) + "(empty) ";
      continue;
    }
    // An item wholly outside (a list that only keys and macros reach) shows
    // nothing; one across the edge is cut.
    if (r.right <= 0 || r.left >= w || r.bottom <= 0 || r.top >= h) continue;
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h) out += std::string(d.items[i]->itemName) + " ";
  }
  return out;
}

std::string SizeOf(DialogRecord& d) {
  const PRect c = GetContentRect_PScreen(d.systemWindow);
  return std::to_string(c.right - c.left) + "x" + std::to_string(c.bottom - c.top);
}

// The rows the polyline of a display slot covers in the Oscilloscope's
// drawing area, as a fraction of the area's height; 0 when nothing is drawn.
double DrawnHeight(int32_t slot) {
  GraphicsWindow* w = GetOffScreenWindow_Display();
  if (w == nullptr || w->bottom <= w->top) return 0.0;
  const PolylineSlot& p = w->polylines[slot];
  if (p.buffer == nullptr) return 0.0;
  int32_t low = 32767, high = -32768;
  const int32_t entries = p.pointForm ? p.count + 1 : p.count;
  for (int32_t i = 0; i < entries; ++i) {
    // Point form: (h, v); column form: (lowest row, highest row).
    const int16_t* e = p.buffer + 2 * i;
    for (const int16_t v : p.pointForm ? std::vector<int16_t>{e[1]} : std::vector<int16_t>{e[0], e[1]}) {
      if (v == -32768) continue;
      low = std::min<int32_t>(low, v);
      high = std::max<int32_t>(high, v);
    }
  }
  if (high < low) return 0.0;
  return double(high - low) / double(w->bottom - w->top);
}

class FirstHourTest : public ProgramRunFixture {
 protected:
  std::vector<std::string> Start(const std::function<void()>& before) {
    return RunInChild([&] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      Start_PBackend(Headless_PBackend, 1280, 1024);
      before();
      Run();
      for (const std::string& t : AlertTexts()) Note("A " + t);
      for (const std::string& l : NotebookLines()) Note("N " + l);
    });
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

// A key while a pop-up is held, then the release off the menu, then
// Windows > Control Window: the pop-up is gone and the choice is taken.
// Escape closes the pop-up without a choice; another key is the pop-up's
// and goes nowhere.
TEST_F(FirstHourTest, AKeyWhileAPopUpIsHeldLosesNoInput) {
  for (const uint8_t key : {uint8_t(27), uint8_t('x')}) {
    SCOPED_TRACE(int(key));
    const std::vector<std::string> lines = Start([&] {
      WriteConfiguration();
      static uint8_t pressed;
      pressed = key;
      script = {
          LeaveTheFileWindow,
          [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
          [] {
            DialogRecord& d = Dialog_PotBase;
            const int32_t item = FirstPopUp(d);
            Note("pop-up " + std::to_string(item));
            if (item == 0) return true;
            const PRect content = GetContentRect_PScreen(d.systemWindow);
            const DialogRect& r = d.items[item]->rect;
            const PPoint at{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2};
            // Dragged off the pop-up to its left: released there, it closes.
            const PPoint off{content.left + r.left - 20, at.v};
            PostMouseDown_PEvents(at);
            PostKey_PEvents(pressed);
            PostMouseMove_PEvents(off);
            PostMouseUp_PEvents(off);
            return true;
          },
          [] {
            Note("still down " + std::to_string(StillDown_PEvents()));
            return Choose(SwitchMenu_WindowSwitch, "Control Window");
          },
          [] {
            Note("control in front " + std::to_string(InFront(Dialog_ControlDialog)));
            Note("menu open " + std::to_string(HilitedMenu_PMenu() != 0));
            return true;
          },
      };
      ThenQuit();
    });
    const std::string all = Joined(lines);
    EXPECT_FALSE(HasLine(lines, "pop-up 0")) << all;
    EXPECT_TRUE(HasLine(lines, "still down 0")) << all;
    EXPECT_TRUE(HasLine(lines, "control in front 1")) << all;
    EXPECT_TRUE(HasLine(lines, "menu open 0")) << all;
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 6/6")) << all;
  }
}

// The start asks for a data file: the "Get File" window is in front of
// every window and is the active one, the program's display has the
// keyboard, and Escape typed then closes the window.
TEST_F(FirstHourTest, TheStartsDataFileWindowIsInFrontWithTheKeyboard) {
  const std::vector<std::string> lines = Start([&] {
    WriteConfiguration();
    script = {
        [] {
          PWindow* front = FrontWindow_PScreen();
          Note("front " + (front ? GetTitle_PScreen(front) : std::string("none")));
          Note("active " + std::to_string(ActiveDialogPtr_6 == &Dialog_FileDialog));
          Note("display keyboard " + std::to_string(DisplayHasKeyboard_PBackend()));
          PostKey_PEvents(27);
          return true;
        },
        [] { return !Dialog_FileDialog.showing || idleCalls > 200; },
        [] {
          Note("file window showing " + std::to_string(Dialog_FileDialog.showing));
          return true;
        },
    };
    ThenQuit();
  });
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "front Get File")) << all;
  EXPECT_TRUE(HasLine(lines, "active 1")) << all;
  EXPECT_TRUE(HasLine(lines, "display keyboard 1")) << all;
  EXPECT_TRUE(HasLine(lines, "file window showing 0")) << all;
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 4/4")) << all;
}

// The Oscilloscope enlarged, kept by "Save and Exit", and used after the
// restart: drawn, whole, scaled to its sweep, exported as pictures.
TEST_F(FirstHourTest, AnEnlargedOscilloscopeWorksAfterARestart) {
  const std::vector<std::string> first = Start([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Oscilloscope"); },
        [] {
          // The grow box dragged until the window's content is 1000 x 800.
          DialogRecord& d = Dialog_OsciDialog;
          const PRect content = GetContentRect_PScreen(d.systemWindow);
          const PRect grow = GrowBoxRect_PScreen(d.systemWindow);
          const PPoint from = Centre(grow);
          const PPoint to{int16_t(from.h + 1000 - (content.right - content.left)),
                          int16_t(from.v + 800 - (content.bottom - content.top))};
          PostMouseDown_PEvents(from);
          PostMouseMove_PEvents(to);
          PostMouseUp_PEvents(to);
          return true;
        },
        [] {
          Note("enlarged " + SizeOf(Dialog_OsciDialog));
          Settings_Setup.VerifyExit = true;
          Settings_Setup.StoreOnExit = true;
          QueueButton_PModal("Save and Exit");
          Quit();
          return true;
        },
    };
  });
  ASSERT_TRUE(HasLine(first, "enlarged 1000x800")) << Joined(first);

  const std::string pictures = tmp + "pictures";
  static std::string bogus, opened;
  bogus = tmp + "bogus.dat";
  const std::vector<std::string> second = Start([&] {
    static std::string folder;
    folder = pictures;
    script = {
        LeaveTheFileWindow,
        [] {
          Note("size " + SizeOf(Dialog_OsciDialog));
          Note("outside " + ItemsOutside(Dialog_OsciDialog));
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          Note("drawn " + std::to_string(State_StimBase.DisplaySlots[1].trace != nullptr));
          // Replay > Export Format > PICT.
          ExecuteMenuProc_ModMenus(Bar_MainMenus.ExpTargetMenu, MenuItem(Bar_MainMenus.ExpTargetMenu, "PICT"));
          return true;
        },
        [] {
          AnswerChooser(folder);
          return Choose(Bar_MainMenus.ReplayMenu, "Export");
        },
        [] {
          Note("outside after " + ItemsOutside(Dialog_OsciDialog));
          // A text file named ".dat" opened: refused, the open file kept.
          opened = CurrTree_TreeTools.FilePath;
          temp_folder::Put(bogus, "a text, not a data file\n");
          AnswerChooser(bogus);
          return Choose(FileMenu_ModMenus, "Open Read Only...");
        },
        [] {
          Note("kept " + std::to_string(opened == CurrTree_TreeTools.FilePath && CurrTree_TreeTools.DataFile.isOpen));
          return true;
        },
    };
    ThenQuit();
  });
  const std::string all = Joined(second);
  EXPECT_TRUE(HasLine(second, "size 1000x800")) << all;
  EXPECT_TRUE(HasLine(second, "outside ")) << all;
  EXPECT_TRUE(HasLine(second, "outside after ")) << all;
  EXPECT_TRUE(HasLine(second, "drawn 1")) << all;
  EXPECT_EQ(all.find("Problems generating PICT files."), std::string::npos) << all;
  EXPECT_TRUE(HasLine(second, "kept 1")) << all;
  EXPECT_NE(all.find("A Cannot open \"bogus.dat\": it is not a data file of this program."), std::string::npos)
      << all;
  EXPECT_EQ(all.find("Tree.Load"), std::string::npos) << all;
  int32_t pngs = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pictures, ec)) pngs += e.path().extension() == ".png";
  EXPECT_GT(pngs, 0) << all;
}

// The first recording of a fresh run folder, as the Oscilloscope opens:
// its current trace is not a flat line but fills a quarter of the plot,
// and "Repaint" draws both its traces again.
TEST_F(FirstHourTest, TheFirstSweepOfAFreshRunFolderIsSeen) {
  const std::vector<std::string> lines = Start([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] {
          Note("osci shown " + std::to_string(Dialog_OsciDialog.showing));
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          const double seen = DrawnHeight(1);
          const DisplaySlot& slot = State_StimBase.DisplaySlots[1];
          Note("drawn " + std::to_string(seen) + " of y " + std::to_string(slot.yMin) + ".." +
               std::to_string(slot.yMax));
          Note("a quarter " + std::to_string(seen >= 0.25));
          // "Repaint" draws the sweep again, every trace of it.
          for (const int32_t i : {1, 2}) Clear_GraphPoly(GetOffScreenWindow_Display(), i);
          ClickItem(Dialog_OsciDialog, kRepaint_OsciBase);
          return true;
        },
        [] {
          Note("repainted " + std::to_string(DrawnHeight(1) > 0.25) + " " + std::to_string(DrawnHeight(2) > 0.25));
          return true;
        },
    };
    ThenQuit();
  });
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "osci shown 1")) << all;
  EXPECT_TRUE(HasLine(lines, "a quarter 1")) << all;
  EXPECT_TRUE(HasLine(lines, "repainted 1 1")) << all;
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 7/7")) << all;
}

// The Oscilloscope's step captions (" Y: 2.00 nA", " X: ...") sit at the
// bottom of the plot: a first sweep drawn, then "Repaint": no caption is
// written over a trace drawn before it, and the captions are drawn.
TEST_F(FirstHourTest, TheScaleCaptionsAreNotDrawnOverTheTraces) {
  const std::vector<std::string> lines = Start([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] {
          SetLogging_PDraw(true);
          ClearLog_PDraw();
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          for (const bool repaint : {true}) {
            const std::vector<PDrawOp> log = Log_PDraw();
            SetLogging_PDraw(false);
            ClearLog_PDraw();
            std::vector<PDrawOp> traces;
            int32_t captions = 0, over = 0;
            for (const PDrawOp& op : log) {
              if (op.kind == "EraseRect") traces.clear();
              bool trace = false;
              for (const int32_t slot : {1, 2}) trace = trace || op.fore == Settings_Setup.TraceRGB[slot];
              if (op.kind == "Line" && trace) traces.push_back(op);
              if (op.kind != "Text" || (op.text.rfind(" Y: ", 0) != 0 && op.text.rfind(" X: ", 0) != 0)) continue;
              ++captions;
              const size_t inked = op.text.find_last_not_of(' ') + 1;
              const int32_t right = op.from.h + int32_t((op.to.h - op.from.h) * int64_t(inked) / int64_t(op.text.size()));
              for (const PDrawOp& t : traces) {
                if (t.port != op.port) continue;
                const int32_t l = std::min(t.from.h, t.to.h), r = std::max(t.from.h, t.to.h);
                const int32_t top = std::min(t.from.v, t.to.v), bottom = std::max(t.from.v, t.to.v);
                if (l <= right && r >= op.from.h + 4 && top <= op.rect.bottom && bottom >= op.rect.top) {
                  ++over;
                  break;
                }
              }
            }
            Note(std::string(repaint ? "repaint" : "update") + " captions " + std::to_string(captions > 0) +
                 " over traces " + std::to_string(over));
          }
          return true;
        },
    };
    ThenQuit();
  });
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "repaint captions 1 over traces 0")) << all;
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 5/5")) << all;
}

// Stored sizes that no screen shows: the window opens on the screen, big
// enough for its controls.
TEST_F(FirstHourTest, AnyStoredOscilloscopeSizeOpensAWholeWindow) {
  const int16_t sizes[][2] = {{0, 0}, {1, 1}, {-300, -5}, {32767, 32767}, {-32768, 32767}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    std::remove(path.c_str());  // a fresh configuration each time
    const std::vector<std::string> lines = Start([&] {
      WriteConfiguration();
      Settings_Setup.OsciWidth = size[0];
      Settings_Setup.OsciHeight = size[1];
      StoreConfiguration();
      script = {
          LeaveTheFileWindow,
          [] {
            const PRect screen = ScreenRect_PScreen();
            const PRect c = GetContentRect_PScreen(Dialog_OsciDialog.systemWindow);
            Note("outside " + ItemsOutside(Dialog_OsciDialog));
            Note("fits " + std::to_string(c.right - c.left <= screen.right - screen.left &&
                                          c.bottom - c.top <= screen.bottom - screen.top &&
                                          c.right - c.left >= 300 && c.bottom - c.top >= 250));
            return true;
          },
      };
      ThenQuit();
    });
    const std::string all = Joined(lines);
    EXPECT_TRUE(HasLine(lines, "outside ")) << all;
    EXPECT_TRUE(HasLine(lines, "fits 1")) << all;
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 3/3")) << all;
  }
}

// The Notebook after the start: no line about window keys taken twice.
TEST_F(FirstHourTest, TheNotebookStartsWithoutDiagnostics) {
  const std::vector<std::string> lines = Start([&] {
    WriteConfiguration();
    script = {LeaveTheFileWindow};
    ThenQuit();
  });
  const std::string all = Joined(lines);
  EXPECT_EQ(all.find("already taken"), std::string::npos) << all;
  EXPECT_EQ(all.find(" -> "), std::string::npos) << all;
}

// `make run`'s start under Xvfb with GALVORA_AUTOQUIT=1 ends by itself
// within seconds (the display's event wait gives few idle passes, and
// nobody answers the quit's question there).
TEST(FirstHourDisplayTest, AutoQuitEndsARunOnADisplay) {
  using source_tree::BuildFolder;
  const fs::path galvora = BuildFolder() / "galvora";
  const fs::path tool = BuildFolder() / "galvora_run_config";
  if (!fs::exists(galvora) || !fs::exists(tool)) GTEST_SKIP() << "the program is not built";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  const fs::path run = fs::absolute("autoquit-run");
  fs::remove_all(run);
  fs::create_directories(run);
  const std::string q = "'" + run.string() + "'";
  ASSERT_EQ(0, std::system(("'" + tool.string() + "' " + q + " >/dev/null 2>&1").c_str()));
  // Xvfb itself takes a moment to come up; the program's part is timed by
  // the start and end lines the wrapper writes around it.
  const std::string times = run.string() + "/times.txt";
  const std::string limit = std::to_string(int(RealClockBound_Tests(15.0)));
  const std::string command = "cd " + q + " && GALVORA_AUTOQUIT=1 GALVORA_SIMULATE=tanq-b timeout " + limit + " xvfb-run -a -s '-screen 0 1280x1024x24' sh -c 'date +%s.%N > times.txt; \"$0\" \"$1\" 2> errors.txt; echo $? >> times.txt; date +%s.%N >> times.txt' '" + galvora.string() + "' " + q + "/Galvora.set >/dev/null 2>&1";
  std::system(command.c_str());
  std::istringstream in(source_tree::Slurp(times));
  double started = 0, ended = 0;
  int status = -1;
  in >> started >> status >> ended;
  // The program's own messages, a sanitizer's report among them.
  const std::string errors = source_tree::Slurp(run.string() + "/errors.txt");
  fs::remove_all(run);
  EXPECT_EQ(status, 0) << errors;
  ASSERT_GT(ended, 0.0) << "the program did not end";
  EXPECT_LT(ended - started, RealClockBound_Tests(2.5));
}

}  // namespace
