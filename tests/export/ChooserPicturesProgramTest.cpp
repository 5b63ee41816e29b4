// Every window shows what it showed before when an export's or a print's
// chooser is cancelled or its file refused. `make run`'s configuration with
// an analysis file whose method "IV" plots into "Analysis Window 1" and
// "Analysis Window 2"; one "IV" is recorded and its sweep replayed from the
// Replay window, so that the Oscilloscope, its sweep field and both
// analysis windows show it. Then, one after the other, each export format
// of the Replay menu with its chooser cancelled, the Replay menu's "Print"
// and the "Analysis" window's "Print" with their file choosers cancelled,
// and the ASCII export with a file of the wrong extension (refused with an
// alert). Each visible window's picture after is the one before, pixel
// for pixel (the sweep field of the Oscilloscope with it).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "amplifier_front/PotDialog.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "display/OsciDialog.h"
#include "export/ExpBase.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "records/OnlineProcs.h"
#include "replay/TreeProcs.h"
#include "tests/export/ExportRunFixture.h"
#include "text/TermWindow.h"
#include "window/GraphBase.h"

namespace {

// The pixels of a window's content as 0xRRGGBB, row by row.
std::vector<uint32_t> Picture(PWindow* w) {
  PPort* port = GetWindowPort_PScreen(w);
  std::vector<uint32_t> px;
  ReadPixels_PDraw(port, GetPortBounds_PDraw(port), px);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

// The pixels that are not of the picture's most common colour.
size_t Inked(const std::vector<uint32_t>& px) {
  std::map<uint32_t, size_t> count;
  size_t most = 0;
  for (uint32_t p : px) most = std::max(most, ++count[p]);
  return px.size() - most;
}

// What changes while the user looks on, whatever he does: the grow box in
// a window's corner (the frame draws it as the window is active or not),
// the Control window's clock and timer.
bool Live(PWindow* w, int32_t width, int32_t height, int32_t h, int32_t v) {
  if (h >= width - 16 && v >= height - 16) return true;
  if (w != Dialog_ControlDialog.systemWindow) return false;
  for (const int32_t i : {Timer_ControlDialog, Time_ControlDialog}) {
    const DialogRect& r = Dialog_ControlDialog.items[i]->rect;
    if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return true;
  }
  return false;
}

// The pixels of two pictures of a window that differ.
size_t Changed(PWindow* w, const std::vector<uint32_t>& was, const std::vector<uint32_t>& is) {
  if (was.size() != is.size()) return was.size();
  const PRect b = GetPortBounds_PDraw(GetWindowPort_PScreen(w));
  const int32_t width = std::max(b.right - b.left, 1), height = int32_t(was.size()) / width;
  size_t n = 0;
  for (size_t i = 0; i < was.size(); ++i)
    n += was[i] != is[i] && !Live(w, width, height, int32_t(i % size_t(width)), int32_t(i / size_t(width)));
  return n;
}

// Every window shown, but the Potentiostat window, whose readings follow
// the cell, and the Notebook, whose lines as its terminal wrote them are
// drawn from its first line again when a chooser uncovers it.
std::map<PWindow*, std::vector<uint32_t>> Screen() {
  std::map<PWindow*, std::vector<uint32_t>> shown;
  for (PWindow* w = FirstWindow_PScreen(); w != nullptr; w = NextWindow_PScreen(w)) {
    const bool live = (Window_PotDialog != nullptr && w == Window_PotDialog->systemWindow) ||
                      (Window_TermWindow != nullptr && w == Window_TermWindow->systemWindow);
    if (IsVisible_PScreen(w) && !live) shown[w] = Picture(w);
  }
  return shown;
}

// What the user does to start an export or a print, with the answers for
// its dialogs queued; the dialogs that come up.
struct Case {
  const char* name;
  std::function<void(const std::string& tmp)> start;
  size_t dialogs;
};

void ExportAs(const char* format) {
  const int32_t item = MenuItem(Bar_MainMenus.ExpTargetMenu, format);
  ProcessMenuCommand_ModMenus(int32_t(uint32_t(Bar_MainMenus.ExpTargetMenu) << 16) | item);
  Choose(Bar_MainMenus.ReplayMenu, "Export");
}
// The layout dialog of a print answered as it comes, then the file chooser
// cancelled.
void QueuePrintCancelled() {
  QueueAnswer_PModal(PScriptedAnswer{});
  QueueButton_PModal("Cancel");
}

class ChooserPicturesProgramTest : public ExportRunFixture {};

TEST_F(ChooserPicturesProgramTest, EveryWindowIsAsBeforeWhenAnExportOrPrintChooserIsCancelledOrItsFileRefused) {
  const std::string pool = tmp + "DefAnalGal.onl";
  const std::string script =
      (std::filesystem::path(GALVORA_FIXTURES).parent_path() / "analysis" / "onl_pool.py").string();
  ASSERT_EQ(0, std::system((std::string(GALVORA_PYTHON) + " '" + script + "' '" + pool + "' little pool").c_str()));
  const std::vector<Case> cases = {
      {"ASCII cancelled",
       [](const std::string&) {
         QueueButton_PModal("Cancel");
         ExportAs("ASCII");
       },
       1},
      {"Igor cancelled",
       [](const std::string&) {
         QueueButton_PModal("Cancel");
         ExportAs("Igor Pro");
       },
       1},
      {"MatLab cancelled",
       [](const std::string&) {
         QueueButton_PModal("Cancel");
         ExportAs("MatLab");
       },
       1},
      {"PICT cancelled",
       [](const std::string&) {
         QueueButton_PModal("Cancel");
         ExportAs("PICT");
       },
       1},
      {"Print cancelled",
       [](const std::string&) {
         QueuePrintCancelled();
         Choose(Bar_MainMenus.ReplayMenu, "Print");
       },
       2},
      {"Analysis Print cancelled",
       [](const std::string&) {
         QueuePrintCancelled();
         ClickItem(Dialog_OnlineDialog, 44);  // "Print"
       },
       2},
      // The chooser answered with a name of the wrong extension: the alert
      // says so and the export ends.
      {"ASCII refused",
       [](const std::string& folder) {
         AnswerChooser(folder + "wrong.txt");
         ExportAs("ASCII");
       },
       2},
  };
  Then(NoDataFileAtStart);
  for (const char* window : {"Oscilloscope", "Analysis Window 1", "Analysis Window 2"})
    Then([window] { return Choose(SwitchMenu_WindowSwitch, window); });
  Record(1);
  Select(3, 1);
  Then([this] {
    if (Replaying_TreeProcs && ++passes < 5000) return false;
    passes = 0;
    return true;
  });
  // The "Analysis" window in front for its "Print", before any picture is
  // taken.
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Analysis"); });
  static std::map<PWindow*, std::vector<uint32_t>> before;
  static size_t c = 0;
  static size_t dialogs = 0;
  c = 0;
  // Each case: the windows settle (the Notebook shows its last lines), the
  // pictures are taken and the export started; once it has ended and the
  // loop has taken the updates the chooser's closing left, the pictures
  // are compared.
  Then([this, cases] {
    AdvanceFakeClock(0.05);
    if (c == cases.size()) {
      Quit();
      return true;
    }
    if (++passes < 20) return false;
    if (passes == 20) {
      before = Screen();
      dialogs = Appeared_PModal().size();
      if (c == 0) {
        Note(std::string("method ") + (OnlineMethod_OnlineBase ? OnlineMethod_OnlineBase->Name : "none"));
        Note(std::string("sweep field ") + Statistics_OsciDialog());
        const std::pair<const char*, DialogRecord*> kinds[] = {{"Oscilloscope", &Dialog_OsciDialog},
                                                              {"Analysis Window 1", Dialog_OnlineGraphs(1)},
                                                              {"Analysis Window 2", Dialog_OnlineGraphs(2)}};
        for (const auto& [name, d] : kinds) {
          const auto at = before.find(d->systemWindow);
          Note(std::string(name) + " inked " + std::to_string(at != before.end() && Inked(at->second) > 500));
        }
      }
      cases[c].start(tmp);
      return false;
    }
    if (passes < 40 || State_ExpBase.Exporting) return false;
    const std::map<PWindow*, std::vector<uint32_t>> after = Screen();
    for (const auto& [w, was] : before) {
      const auto now = after.find(w);
      const size_t changed = now == after.end() ? was.size() : Changed(w, was, now->second);
      if (changed != 0) Note(std::string(cases[c].name) + ": \"" + GetTitle_PScreen(w) + "\" changed " +
                             std::to_string(changed));
    }
    Note(std::string(cases[c].name) + ": dialogs " + std::to_string(Appeared_PModal().size() - dialogs) +
         " exporting " + std::to_string(State_ExpBase.Exporting));
    ++c;
    passes = 0;
    return false;
  });
  ProgramRunFixture::Run();
  SCOPED_TRACE("the run saw:\n" + seen + Said());
  EXPECT_NE(seen.find("method IV\n"), std::string::npos);
  for (const char* window : {"Oscilloscope", "Analysis Window 1", "Analysis Window 2"})
    EXPECT_NE(seen.find(std::string(window) + " inked 1\n"), std::string::npos) << window;
  EXPECT_EQ(seen.find("sweep field \n"), std::string::npos);
  EXPECT_EQ(seen.find(" changed "), std::string::npos);
  for (const Case& k : cases)
    EXPECT_NE(seen.find(std::string(k.name) + ": dialogs " + std::to_string(k.dialogs) + " exporting 0\n"),
              std::string::npos)
        << k.name;
}

}  // namespace
