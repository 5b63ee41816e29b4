// `make run`'s configuration started headless, each window of the Windows
// menu opened, dragged by its title bar (and sized by its grow box where it
// can be), some closed again, then "Save and Exit"; a second start from the
// stored settings shows each window where it was, as large, and shown as it
// was. A clean start of `make run`'s configuration, also with the simulated
// microscope, writes no "not found" line to the Notebook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier_front/PotDialog.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "control/ControlDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "display/OsciDialog.h"
#include "iocontrol/IOControls.h"
#include "lockin/LockInDialog.h"
#include "parameters/ShowPulsedBase.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "protocol_editor/ProtDialog.h"
#include "replay/MarkerDialog.h"
#include "shell/MainMenus.h"
#include "tests/ProgramRun.h"
#include "tracewin/Calculator.h"

namespace {

struct WindowCase {
  const char* menu;  // its entry in the Windows menu
  DialogRecord* (*record)();
  int32_t dx, dy;    // dragged by its title bar
  int32_t dw, dh;    // sized by its grow box (0, 0: not sized)
  bool closed;       // closed again before "Save and Exit"
};

// Small moves that keep every window on the screen, each its own.
const WindowCase kWindows[] = {
    {"Control Window", [] { return &Dialog_ControlDialog; }, -30, 12, 0, 0, false},
    {"Oscilloscope", [] { return &Dialog_OsciDialog; }, 24, 18, 60, 40, false},
    {"Potentiostat", [] { return Window_PotDialog; }, 16, 10, 0, 0, false},
    {"Protocol Editor", [] { return &Dialog_ProtDialog; }, 20, 14, 40, 30, true},
    {"Pulse Generator", [] { return &Dialog_PgfDialog; }, 18, 16, 0, 0, false},
    {"Analysis Window 1", [] { return &GraphDialog1_OnlineDialog; }, 14, 22, 30, 20, false},
    {"Analysis Window 2", [] { return &GraphDialog2_OnlineDialog; }, 12, 16, 20, 30, true},
    {"Analysis", [] { return &Dialog_OnlineDialog; }, 22, 12, 0, 0, false},
    {"Parameters", [] { return &Dialog_ShowPulsed; }, 26, 8, 0, 0, true},
    {"I/O Control", [] { return &Dialog_IOControls; }, 10, 20, 0, 0, false},
    {"LockIn", [] { return &Dialog_LockIn; }, 12, 14, 0, 0, false},
    {"Markers", [] { return &Dialog_MarkerDialog; }, 14, 16, 0, 0, false},
    {"Calculator", [] { return &Dialog_Calculator; }, 18, 20, 0, 0, true},
};

// The window of a case once it is open and shown; NIL before.
DialogRecord* Shown(const WindowCase& c) {
  DialogRecord* d = c.record();
  return d != nullptr && d->open && d->systemWindow != nullptr && IsVisible_PScreen(d->systemWindow) ? d : nullptr;
}

std::string Place(PWindow* w) {
  const PRect r = GetContentRect_PScreen(w);
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " x " +
         std::to_string(r.bottom - r.top);
}

void Drag(const PRect& from, int32_t dx, int32_t dy) {
  const PPoint start{from.left + 3 + (from.right - from.left) / 3, (from.top + from.bottom) / 2};
  PostMouseDown_PEvents(start);
  PostMouseMove_PEvents(PPoint{start.h + dx / 2, start.v + dy / 2});
  PostMouseMove_PEvents(PPoint{start.h + dx, start.v + dy});
  PostMouseUp_PEvents(PPoint{start.h + dx, start.v + dy});
}

class WindowPlacesKeptTest : public ProgramRunFixture {
 protected:
  // Each window of the table (or only those closed) chosen from the
  // Windows menu; its record once it is shown, NIL and noted when not.
  void OpenEach(std::vector<DialogRecord*>& opened, bool onlyClosed) {
    for (const WindowCase& c : kWindows) {
      if (onlyClosed && !c.closed) continue;
      const std::string name = c.menu;
      Then([name] {
        if (!Choose(Bar_MainMenus.MainMenu, name)) Note(name + " not in the menu");
        return true;
      });
      Then([name, c, &opened] {
        DialogRecord* d = Shown(c);
        opened.push_back(d);
        if (d == nullptr) {
          Note(name + " missing");
          for (const std::string& t : AlertTexts()) Note("alert " + t);
        }
        return true;
      });
    }
  }
};

TEST_F(WindowPlacesKeptTest, EveryWindowIsWhereItWasAndShownAsItWasAfterARestart) {
  WriteConfiguration();
  const std::vector<std::string> first = RunInChild([this] {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    Then(NoDataFileAtStart);
    static std::vector<DialogRecord*> opened;
    opened.clear();
    OpenEach(opened, false);
    // Moved, sized and closed one by one, each chosen from the Windows menu
    // again to bring it to the front first.
    for (size_t i = 0; i < std::size(kWindows); ++i) {
      const WindowCase c = kWindows[i];
      Then([c] { return Choose(Bar_MainMenus.MainMenu, c.menu); });
      Then([i, c] {
        if (i >= opened.size() || opened[i] == nullptr) return true;
        Note(std::string(c.menu) + " from " + Place(opened[i]->systemWindow));
        Drag(TitleBarRect_PScreen(opened[i]->systemWindow), c.dx, c.dy);
        return true;
      });
      if (c.dw != 0 || c.dh != 0)
        Then([i, c] {
          if (i >= opened.size() || opened[i] == nullptr) return true;
          const PRect g = GrowBoxRect_PScreen(opened[i]->systemWindow);
          if (g.right <= g.left) Note(std::string(c.menu) + " has no grow box");
          Drag(PRect{g.left, g.top, g.left + 3, g.bottom}, c.dw, c.dh);
          return true;
        });
      Then([i, c] {
        if (i >= opened.size() || opened[i] == nullptr) return true;
        Note(std::string(c.menu) + " at " + Place(opened[i]->systemWindow));
        if (!c.closed) return true;
        const PRect box = GoAwayBoxRect_PScreen(opened[i]->systemWindow);
        PostClick_PEvents(PPoint{box.left + 3, box.top + 3});
        return true;
      });
    }
    Then([] {
      for (size_t i = 0; i < std::size(kWindows); ++i)
        if (i < opened.size() && opened[i] != nullptr)
          Note(std::string(kWindows[i].menu) + " shown " + std::to_string(IsVisible_PScreen(opened[i]->systemWindow)));
      QueueButton_PModal("Save and Exit");
      Quit();
      return true;
    });
    Run();
  });
  std::string all;
  for (const std::string& l : first) all += l + "\n";
  SCOPED_TRACE("first start:\n" + all);
  EXPECT_FALSE(HasLine(first, "ended 0"));

  const std::vector<std::string> second = RunInChild([this] {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    Then(NoDataFileAtStart);
    // What the start shows by itself, before anything is opened.
    Then([] {
      for (const WindowCase& c : kWindows) {
        DialogRecord* d = Shown(c);
        const bool shown = d != nullptr;
        Note(std::string(c.menu) + " shown " + std::to_string(shown));
        if (shown) Note(std::string(c.menu) + " at " + Place(d->systemWindow));
      }
      return true;
    });
    // The closed ones opened again where they were.
    static std::vector<DialogRecord*> opened;
    opened.clear();
    OpenEach(opened, true);
    Then([] {
      size_t k = 0;
      for (const WindowCase& c : kWindows) {
        if (!c.closed) continue;
        if (k < opened.size() && opened[k] != nullptr)
          Note(std::string(c.menu) + " at " + Place(opened[k]->systemWindow));
        ++k;
      }
      Quit();
      return true;
    });
    Run();
  });
  all.clear();
  for (const std::string& l : second) all += l + "\n";
  SCOPED_TRACE("second start:\n" + all);
  for (const WindowCase& c : kWindows) {
    const std::string name = c.menu;
    const std::string shown = name + " shown " + (c.closed ? "0" : "1");
    EXPECT_TRUE(HasLine(first, shown)) << name;
    EXPECT_TRUE(HasLine(second, shown)) << name;
    std::string from, at;
    for (const std::string& l : first) {
      if (l.rfind(name + " from ", 0) == 0) from = l.substr(name.size() + 6);
      if (l.rfind(name + " at ", 0) == 0) at = l;
    }
    ASSERT_FALSE(at.empty()) << name;
    EXPECT_NE(name + " at " + from, at) << "the drag did not move it";
    // "<left> <top> <width> x <height>": the grow box sized it.
    const auto size = [](const std::string& place) { return place.substr(place.find(' ', place.find(' ') + 1)); };
    if (c.dw != 0 || c.dh != 0) {
      EXPECT_NE(size(from), size(at.substr(name.size() + 4))) << name << " was not sized";
    }
    EXPECT_TRUE(HasLine(second, at)) << "expected " << at;
  }
}

// Each key the start reads and the file lacks would be a line of its own.
TEST_F(WindowPlacesKeptTest, ACleanStartWritesNoNotFoundLineToTheNotebook) {
  for (const bool microscope : {false, true}) {
    SCOPED_TRACE(microscope ? "with the simulated microscope" : "make run");
    const std::vector<std::string> seen = RunInChild([this, microscope] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      if (microscope) {
        setenv("GALVORA_SIMULATE_SECM", "1", 1);
        Simulate_MaxApi(true);
        Reset_SECMSim();
      }
      std::remove(path.c_str());
      WriteConfiguration();
      Then(NoDataFileAtStart);
      Then([] {
        Note("lines " + std::to_string(NotebookLines().size()));
        for (const std::string& l : NotebookLines())
          if (l.find("not found") != std::string::npos) Note("notebook: " + l);
        Quit();
        return true;
      });
      Run();
    });
    std::string notFound;
    for (const std::string& l : seen)
      if (l.rfind("notebook: ", 0) == 0) notFound += l + "\n";
    EXPECT_EQ("", notFound);
    EXPECT_FALSE(HasLine(seen, "lines 0"));
    EXPECT_TRUE(HasLine(seen, "ended 1 steps 2/2"));
  }
}

}  // namespace
