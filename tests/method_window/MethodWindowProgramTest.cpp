// The "Acquisition Method" window in the whole program, headless: a series
// recorded by a cyclic-voltammetry event shows its event and method text,
// "Copy To Protocol" inserts the event in its REPEAT loop owned by "CV",
// Copy puts the loop's three lines on the clipboard. The wrapping of long
// texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "method_window/MethodDialog.h"
#include "platform/tanq/TanqSim.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"
#include "records/MethodProcs.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

// Script step that waits out the file window: while it shows, item 2 is clicked on every 50th idle
// call (idleCalls % 50 == 1), and false keeps the script on this step until 20000 idle calls,
// after which it moves on anyway.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// Shared by every call of SelectLevel and never reset, so all level changes in one run together
// get at most 2000 clicks.
int32_t passes = 0;
// Moves the tree selection one level per call, scrolling left when the current level is deeper
// than the wanted one, and returns true once it is there or the click budget is spent.
bool SelectLevel(int32_t level) {
  const int32_t now = CurrTree_TreeTools.Selection.Level;
  if (now == level || ++passes > 2000) return true;
  ClickItem(Dialog_TreeDialog, now > level ? ScrollLeft_TreeDefs : ScrollRight_TreeDefs);
  return false;
}

// The lines of the paste buffer.
std::vector<std::string> Clipboard() {
  // With no "Edit.Paste" buffer the handle is null, the loop never runs and the result is empty;
  // each line is read into a 400-character buffer.
  std::vector<std::string> out;
  BufferHandle paste = Lookup_Buffer("Edit.Paste");
  for (int32_t i = 1; paste && i <= RecordCount_BufferText(paste); ++i) {
    char line[400] = "";
    Get_BufferText(paste, i, line);
    out.emplace_back(line);
  }
  return out;
}

// One CV event in the protocol file's text form, newline included, placed between the REPEAT and
// END_REPEAT lines written below.
const char* const kCV =
    "   CV                               ( 0.000s): Start= 0.000V, Rev1=-100.0mV, Rev2= 100.0mV, "
    "Rate= 1000.0mV, Cycles=1, RevInc1= 0.000V, RevInc2= 0.000V, RateInc= 0.000V, Amin=-50.0mV, "
    "Amax= 50.0mV, Cmin= 50.0mV, Cmax=-50.0mV, BCursors\n";

}  // namespace

class MethodWindowProgramTest : public ProgramRunFixture {};

TEST(MethodWindowTest, LongTextsBreakAfterTheirLastComma) {
  // 200 characters, a comma at every 30th.
  std::string text;
  // Commas fall at indices 29, 59, ..., 179. The first 81 characters hold commas at 29 and 59, so
  // the break follows index 59; the next line, from 60, breaks after 119; the last 80 characters
  // fit on one line.
  for (int32_t i = 1; i <= 200; ++i) text += i % 30 == 0 ? ',' : char('a' + i % 26);
  // 256 characters plus the terminator.
  char wrapped[257];
  WrapText_MethodDialog(StrIn::C(text.c_str()), StrOut(wrapped));
  EXPECT_EQ(std::string(wrapped), text.substr(0, 60) + "\r" + text.substr(60, 60) + "\r" + text.substr(120));
  // Blanks after the comma go; a line without a comma breaks after 81.
  std::string blanks = std::string(75, 'x') + ",   " + std::string(10, 'y');
  WrapText_MethodDialog(StrIn::C(blanks.c_str()), StrOut(wrapped));
  EXPECT_EQ(std::string(wrapped), std::string(75, 'x') + ",\r" + std::string(10, 'y'));
  // 256 characters without a comma: three breaks, cut at 256.
  const std::string plain(256, 'z');
  WrapText_MethodDialog(StrIn::C(plain.c_str()), StrOut(wrapped));
  EXPECT_EQ(std::strlen(wrapped), 256u);
  // Each line holds 81 characters before its '\r': 0 + 81, 82 + 81 = 163, 164 + 81 = 245; the
  // three inserted breaks would make 259 characters, so the text is cut at 256.
  EXPECT_EQ(wrapped[81], '\r');
  EXPECT_EQ(wrapped[163], '\r');
  EXPECT_EQ(wrapped[245], '\r');
}

TEST_F(MethodWindowProgramTest, CVSeriesShowsItsEventAndCopiesIt) {
  // The script runs in a child process; only the lines passed to Note come back in seen.
  const std::vector<std::string> seen = RunInChild([&] {
    TanqSimConfig c = FromName_TanqSim("tanq-b");
    c.cell.rs = 5.0e4;
    c.cell.rm = 5.0e4;
    c.cell.cm = 0.0;
    Configure_TanqSim(c);
    WriteConfiguration();
    // The protocol file holds one protocol, "CVrun", whose REPEAT loop is owned by "CV" and wraps
    // the single CV event.
    const std::string pro = tmp + "Methods.pro";
    temp_folder::Put(pro, std::string("PROTOCOL-FILE 9\n\nPROTOCOL  \"CVrun\"\n") +
                              "REPEAT                           ( 0.000s): Owner=\"CV\"\n" + kCV +
                              "END_REPEAT                       ( 0.000s)\n");
    Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
    StoreConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          // Store is switched on so the run is written to the new data file that the Replay steps
          // then read.
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute CVrun"); },
        [] {
          // Each idle call moves the fake clock 5 ms; the idleCalls > 50 term keeps the step from
          // ending before the protocol has started, and 400000 idle calls end the wait regardless.
          AdvanceFakeClock(0.005);
          if (idleCalls > 400000) return true;
          return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
        },
        [] { return Choose(SwitchMenu_WindowSwitch, "Replay"); },
        [] { return SelectLevel(2); },
        [] { return Choose(Bar_MainMenus.ReplayMenu, "Show Protocol Method"); },
        [] {
          const DialogRecord& d = Dialog_MethodDialog;
          for (const std::string& t : AlertTexts()) Note("alert " + t);
          Note("level " + std::to_string(CurrTree_TreeTools.Selection.Level));
          Note("shown " + std::to_string(d.open && d.showing));
          Note("kind " + std::to_string(ShownKind_MethodDialog()));
          Note("copy enabled " + std::to_string(d.items[CopyToProtocol_MethodDialog]->enabled));
          Note("no method hidden " + std::to_string(d.items[NoMethod_MethodDialog]->hidden));
          Note("name " + std::string(static_cast<const char*>(d.items[MethodName_MethodDialog]->value)));
          Note("text " + std::string(static_cast<const char*>(d.items[MethodText_MethodDialog]->value)));
          // The stored event against the protocol's.
          ProtocolEvent stored{};
          SeriesRecord* series = CurrTree_TreeTools.Selection.Series;
          // parsed stays false without a selected series, and then the event line gets no "same"
          // or "differs" mark.
          const bool parsed = series && MethodeTagToEvent_MethodProcs(series, &stored);
          // Copy To Protocol after the current event of the current protocol.
          const int32_t before = Entries_Tree(Protocol_ProtBase);
          Press(Dialog_MethodDialog, CopyToProtocol_MethodDialog);
          Note("added " + std::to_string(Entries_Tree(Protocol_ProtBase) - before));
          // The new event is the current one, in its loop.
          int32_t at = 0;
          // Finds the position of the current event, which Copy To Protocol leaves on the inserted
          // CV event.
          for (int32_t i = 1; i <= Entries_Tree(Protocol_ProtBase); ++i)
            if (Get_Tree(Protocol_ProtBase, i) == Event_ProtBase) at = i;
          // Notes the events at offsets -1, 0 and +1 from it, only when it is not the first entry.
          for (int32_t i = at - 1; at > 1 && i <= at + 1 && i <= Entries_Tree(Protocol_ProtBase); ++i) {
            auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, i));
            std::string line = "event " + std::to_string(i - at) + " " + std::to_string(e->kind);
            if (e->kind == Repeat_EventKind) line += std::string(" ") + Params_ProtBase<RepeatParams>(e).owner;
            // Byte-wise comparison of the inserted event's parameters with those decoded from the
            // stored series.
            if (e->kind == CV_EventKind && parsed)
              line += std::memcmp(e->params, stored.params, sizeof stored.params) == 0 ? " same" : " differs";
            Note(line);
          }
          CopyToClipboard_MethodDialog();
          Note("clipboard " + std::to_string(Clipboard().size()));
          for (const std::string& l : Clipboard()) Note("clip " + l);
          return true;
        },
        [] {
          for (const std::string& t : AlertTexts()) Note("alert " + t);
          Quit();
          return true;
        },
    };
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "level 2")) << all;
  EXPECT_TRUE(HasLine(seen, "shown 1")) << all;
  EXPECT_TRUE(HasLine(seen, "kind 45")) << all;
  EXPECT_TRUE(HasLine(seen, "copy enabled 1")) << all;
  EXPECT_TRUE(HasLine(seen, "no method hidden 1")) << all;
  EXPECT_TRUE(HasLine(seen, "name CV")) << all;
  // REPEAT owned by "CV", the event, END_REPEAT.
  EXPECT_TRUE(HasLine(seen, "added 3")) << all;
  EXPECT_TRUE(HasLine(seen, "event -1 23 CV")) << all;
  EXPECT_TRUE(HasLine(seen, "event 0 45 same")) << all;
  EXPECT_TRUE(HasLine(seen, "event 1 36")) << all;
  EXPECT_TRUE(HasLine(seen, "clipboard 3")) << all;
}
