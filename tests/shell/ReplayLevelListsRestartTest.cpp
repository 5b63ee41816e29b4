// The Replay window's first rows (the "show"/"to" level lists and the
// buttons) are drawn at a fresh start of `make run`'s configuration and
// again after a restart from the settings the first run stored with
// "Save and Exit", when the stored levels already fit the window and the
// outline lowers nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/ModDialog.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"

namespace {

// The dark pixels (text and frames) inside item i of the Replay window.
size_t DarkIn(const std::vector<uint32_t>& px, const PRect& bounds, int32_t i) {
  const DialogRect& r = Dialog_TreeDialog.items[i]->rect;
  const int32_t width = bounds.right - bounds.left;
  size_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const int32_t h = x - bounds.left, v = y - bounds.top;
      if (h < 0 || v < 0 || h >= width || v >= bounds.bottom - bounds.top) continue;
      const uint32_t p = px[size_t(v) * width + h];
      n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60;
    }
  return n;
}

struct Shown {
  int32_t item;
  const char* name;
};
const Shown kItems[] = {{LowShow_TreeDefs, "level list show"}, {HighShow_TreeDefs, "level list to"},
                        {LowShowH_TreeDefs, "caption show"},   {HighShowH_TreeDefs, "caption to"},
                        {ShowIt_TreeDefs, "button Show"},      {Label_TreeDefs, "button Label"}};

class ReplayLevelListsRestartTest : public ProgramRunFixture {
 protected:
  std::vector<std::string> Start() {
    return RunInChild([this] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      Then([] { return idleCalls > 10; });
      Then([] {
        DialogRecord& d = Dialog_TreeDialog;
        Note("replay showing " + std::to_string(d.open && d.showing));
        Note("levels " + std::to_string(Settings_Setup.LowShow) + ".." + std::to_string(Settings_Setup.HighShow));
        if (d.open && d.showing && d.systemWindow) {
          PPort* port = GetWindowPort_PScreen(d.systemWindow);
          const PRect bounds = GetPortBounds_PDraw(port);
          std::vector<uint32_t> px;
          ReadPixels_PDraw(port, bounds, px);
          for (const Shown& s : kItems)
            if (!px.empty()) Note(std::string(s.name) + (DarkIn(px, bounds, s.item) > 0 ? " drawn" : " empty"));
        }
        QueueButton_PModal("Save and Exit");
        Quit();
        return true;
      });
      Run();
    });
  }
};

TEST_F(ReplayLevelListsRestartTest, LevelListsAndButtonsAreDrawnAtStartAndAfterARestart) {
  WriteConfiguration();
  for (const char* start : {"first start", "restart from the stored settings"}) {
    const std::vector<std::string> lines = Start();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    SCOPED_TRACE(std::string(start) + " saw:\n" + all);
    ASSERT_TRUE(HasLine(lines, "replay showing 1"));
    for (const Shown& s : kItems) EXPECT_TRUE(HasLine(lines, std::string(s.name) + " drawn")) << s.name;
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 2/2"));
  }
}

}  // namespace
