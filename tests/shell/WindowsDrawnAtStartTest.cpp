// The program started as `make run` starts it (headless, the "Get File"
// window up), then started again from the settings the first run stored
// with "Save and Exit", which shows the Oscilloscope again: once the loop
// has run a few passes, every visible window shows what it draws itself.
// A window of the program's dialogs holds the picture its own full redraw
// makes (but for a few live numbers, such as the clock and the cell
// current); any other window (the Notebook) is not blank.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

std::vector<uint32_t> Picture(PWindow* w) {
  PPort* port = GetWindowPort_PScreen(w);
  std::vector<uint32_t> px;
  ReadPixels_PDraw(port, GetPortBounds_PDraw(port), px);
  return px;
}

size_t NonWhite(const std::vector<uint32_t>& px) {
  size_t n = 0;
  for (uint32_t p : px) n += (p & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

DialogRecord* DialogOf(PWindow* w) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next)
    if (d->open && d->systemWindow == w) return d;
  return nullptr;
}

// One line per visible window: "<title> blank" when it shows nothing but
// white, "<title> stale <n>%" when its picture differs from its own redraw
// in more than a fiftieth of its pixels, else "<title> drawn".
void NoteWindows() {
  std::vector<PWindow*> shown;
  for (PWindow* w = FirstWindow_PScreen(); w != nullptr; w = NextWindow_PScreen(w))
    if (IsVisible_PScreen(w)) shown.push_back(w);
  for (PWindow* w : shown) {
    const std::string title = GetTitle_PScreen(w);
    const std::vector<uint32_t> before = Picture(w);
    if (before.empty() || NonWhite(before) == 0) {
      Note(title + " blank");
      continue;
    }
    DialogRecord* d = DialogOf(w);
    if (d == nullptr) {
      Note(title + " drawn");
      continue;
    }
    Update_ModDialog(d);
    const std::vector<uint32_t> after = Picture(w);
    size_t differ = before.size() == after.size() ? 0 : before.size();
    for (size_t i = 0; differ < before.size() && i < before.size(); ++i)
      differ += (before[i] & 0xFFFFFF) != (after[i] & 0xFFFFFF);
    if (differ * 50 > before.size())
      Note(title + " stale " + std::to_string(differ * 100 / before.size()) + "%");
    else
      Note(title + " drawn");
  }
}

class WindowsDrawnAtStartTest : public ProgramRunFixture {
 protected:
  // One start: a few passes of the loop with the "Get File" window up,
  // the windows looked at, then the quit storing the settings.
  std::vector<std::string> Start() {
    return RunInChild([this] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      Then([] { return idleCalls > 10; });
      Then([] {
        Note("file window showing " + std::to_string(Dialog_FileDialog.showing));
        Note("oscilloscope showing " + std::to_string(Dialog_OsciDialog.showing));
        NoteWindows();
        QueueButton_PModal("Save and Exit");
        Quit();
        return true;
      });
      Run();
    });
  }
};

TEST_F(WindowsDrawnAtStartTest, EveryVisibleWindowIsDrawnAtTheStartAndAfterARestart) {
  WriteConfiguration();
  for (const char* start : {"first start", "restart from the stored settings"}) {
    const std::vector<std::string> lines = Start();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    SCOPED_TRACE(std::string(start) + " saw:\n" + all);
    EXPECT_TRUE(HasLine(lines, "file window showing 1"));
    // Shown when the first run stored the settings, shown again.
    EXPECT_TRUE(HasLine(lines, "oscilloscope showing 1"));
    int windows = 0;
    for (const std::string& l : lines) {
      const bool looked = l.size() > 6 && (l.rfind(" drawn") == l.size() - 6 || l.find(" blank") != std::string::npos ||
                                           l.find(" stale ") != std::string::npos);
      if (!looked) continue;
      ++windows;
      EXPECT_EQ(l.rfind(" drawn"), l.size() - 6) << l;
    }
    // The Control, Potentiostat, Replay, Analysis and Notebook windows at
    // least, and the "Get File" window.
    EXPECT_GE(windows, 6);
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 2/2"));
  }
}

}  // namespace
