// The analysis graph windows keep their graphs through a window update.
// `make run`'s configuration with an analysis file whose method "IV" plots
// graph 1 into "Analysis Window 1" and graph 2 into "Analysis Window 2";
// the pulse generator's "IV" names that method. One "IV" is recorded, the
// second window is brought forward with the window switch, then each
// window is wholly invalidated (as when it is uncovered) and the main loop
// runs: the picture after the update is the one before it, and it shows a
// graph, not only the background. Then "Save and Exit" and a restart: the
// restart's first "IV" is drawn and survives an update the same way.
// Each start runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

std::vector<uint32_t> Picture(const DialogRecord& d) {
  PPort* port = GetWindowPort_PScreen(d.systemWindow);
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

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);  // "Quit"
    return idleCalls > 20000;
  }
  return true;
}

// The pulse generator's "IV" names the analysis method "IV", as the
// editor's analysis field sets it.
bool NameTheMethodOfIV() {
  StimRoot* root = PgfPoolRoot_PgfBase;
  for (int32_t i = 1; root && i <= Entries_Tree(root); ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(root, i));
    if (std::string(s->EntryName) == "IV") Assign_Strings(s->AnalName, "IV");
  }
  return true;
}

DialogRecord& Window(int32_t w) { return w == 1 ? GraphDialog1_OnlineDialog : GraphDialog2_OnlineDialog; }

// Each window that shows: its picture before and after an update of the
// whole window, noted as "window <w> inked <n> changed <m>".
struct UpdateBoth {
  std::vector<uint32_t> before[3];
  int32_t wait = 0;
  bool operator()() {
    if (wait == 0) {
      for (int32_t w = 1; w <= 2; ++w) {
        DialogRecord& d = Window(w);
        if (!d.open || !d.visible) {
          Note("window " + std::to_string(w) + " not shown");
          continue;
        }
        before[w] = Picture(d);
        const PRect c = GetContentRect_PScreen(d.systemWindow);
        InvalRect_PScreen(d.systemWindow, PRect{0, 0, c.right - c.left, c.bottom - c.top});
      }
    }
    if (++wait < 5) return false;  // the loop takes the updates
    for (int32_t w = 1; w <= 2; ++w) {
      if (before[w].empty()) continue;
      const std::vector<uint32_t> after = Picture(Window(w));
      size_t changed = after.size() == before[w].size() ? 0 : after.size();
      const int32_t width = GetPortBounds_PDraw(GetWindowPort_PScreen(Window(w).systemWindow)).right;
      const int32_t height = int32_t(after.size()) / std::max(width, 1);
      for (size_t i = 0; i < after.size() && i < before[w].size(); ++i) {
        // The grow box in the corner belongs to the window's frame, which
        // draws it as the window is active or not.
        if (int32_t(i % width) >= width - 16 && int32_t(i / width) >= height - 16) continue;
        changed += after[i] != before[w][i];
      }
      Note("window " + std::to_string(w) + " inked " + std::to_string(Inked(before[w]) > 500) + " changed " +
           std::to_string(changed));
    }
    return true;
  }
};

class AnalysisWindowUpdateTest : public ProgramRunFixture {
 protected:
  std::vector<std::string> Start() {
    return RunInChild([this] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      script = {
          LeaveTheFileWindow,
          NameTheMethodOfIV,
          [] {
            Note("method " + std::string(OnlineMethod_OnlineBase ? OnlineMethod_OnlineBase->Name : "none"));
            ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
            return true;
          },
          RecordingEnded,
          [] { return Choose(SwitchMenu_WindowSwitch, "Analysis Window 2"); },
          UpdateBoth(),
          [] {
            QueueButton_PModal("Save and Exit");
            Quit();
            return true;
          },
      };
      Run();
    });
  }
};

TEST_F(AnalysisWindowUpdateTest, TheGraphsOfIVSurviveAnUpdateAtTheFirstStartAndAfterARestart) {
  WriteConfiguration();
  const std::string pool = tmp + "DefAnalGal.onl";
  const std::string script =
      (std::filesystem::path(GALVORA_FIXTURES).parent_path() / "analysis" / "onl_pool.py").string();
  ASSERT_EQ(0, std::system((std::string(GALVORA_PYTHON) + " '" + script + "' '" + pool + "' little pool").c_str()));
  for (const char* start : {"first start", "restart"}) {
    const std::vector<std::string> lines = Start();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    SCOPED_TRACE(std::string(start) + " saw:\n" + all);
    EXPECT_TRUE(HasLine(lines, "method IV"));
    EXPECT_TRUE(HasLine(lines, "window 1 inked 1 changed 0"));
    EXPECT_TRUE(HasLine(lines, "window 2 inked 1 changed 0"));
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 7/7"));
  }
}

}  // namespace
