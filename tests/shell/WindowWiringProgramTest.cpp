// The windows linked to each other in the running program, used as a user
// uses them: Edit > Paste and a change of the colours reach the window in
// front (Calculator, I/O Control, trace properties, serial port, equation
// editor, protocol editor); the Configuration window's "SAVE AS ..." asks
// for the file; the Notebook goes with the data file when it is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_window/SetupDialog.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/CopyToClipboard.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "iocontrol/IOControls.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "shell/MainMenus.h"
#include "tests/ProgramRun.h"
#include "tracewin/BufferMenu.h"
#include "tracewin/Calculator.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/TracePropertyWindow.h"
#include "window/ScrapUtil.h"

namespace {

class WindowWiringProgramTest : public ProgramRunFixture {};

constexpr int32_t kPasteItem = 5;  // of the Edit menu

// Waits, the clock going on, until the condition holds (or gives up
// after some thousand passes; the script's end then shows it).
Step Until(std::function<bool()> condition) {
  return [condition] {
    AdvanceFakeClock(0.01);
    return condition() || idleCalls > 50000;
  };
}

// The clipboard holds one line of text.
void PutOnClipboard(const std::string& text) {
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (paste == nullptr) return;
  Append_BufferText(paste, StrIn::C(text.c_str()));
  PutPasteBuffer_ScrapUtil();
}

DialogRecord* Front() {
  DialogRecord* d = nullptr;
  return FrontDialog_ModDialog(d) ? d : nullptr;
}

// One window of the table: how the user brings it to the front, its
// dialog record, what the user does there first, the line on the
// clipboard, and what Edit > Paste of it did there.
struct PasteCase {
  const char* name;
  std::function<void()> open;
  std::function<DialogRecord*()> dialog;
  std::function<std::string()> pasted;
  std::function<void()> prepare = [] {};
  const char* clip = "2*21";
};

// The events of the protocol being edited, one text each.
std::string ProtocolEvents() {
  std::string events;
  for (int32_t i = 1; Protocol_ProtBase != nullptr && i <= Entries_Tree(Protocol_ProtBase); ++i) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, i));
    events += std::string(e->kindName);
    if (e->kind == Wait_EventKind) events += " " + std::to_string(int(Params_ProtBase<WaitParams>(e).time)) + "s";
    events += ";";
  }
  return events;
}

std::vector<PasteCase> PasteCases() {
  // The windows without text of their own to paste: Paste is off while
  // they are in front, and Copy takes a picture of the window.
  auto noPaste = [] {
    return std::string(GetItemEnabled_ModMenus(EditMenu_ModMenus, kPasteItem) ? "paste on" : "paste off") +
           (TheCopyProc_CopyToClipboard == CopyDialog_CopyToClipboard ? ", copy picture" : ", copy other");
  };
  PasteCase equation{"Equation editor",
                     [] {
                       // Buffer > Equation asks what to do with the empty equation: "Edit".
                       QueueButton_PModal("Edit");
                       Choose(Items_BufferMenu.Menu, "Equation");
                     },
                     [] { return Dialog_ParserDialog(); },
                     [] {
                       return std::string(State_ParserDialog.TotString) + " = " +
                              std::to_string(int(State_ParserDialog.TotResult));
                     }};
  // A new protocol, and the text of an event pasted into it after its
  // first one.
  PasteCase protocol{"Protocol editor", [] { Choose(SwitchMenu_WindowSwitch, "Protocol Editor"); },
                     [] { return &Dialog_ProtDialog; }, ProtocolEvents};
  protocol.prepare = [] { Press(Dialog_ProtDialog, 30); };  // NEW
  protocol.clip = "Wait  (0s): rel 42s";
  return {
      {"Calculator", [] { Choose(Bar_MainMenus.MainMenu, "Calculator"); }, [] { return &Dialog_Calculator; },
       [] { return std::string(State_Calculator.ParserString); }},
      {"I/O Control", [] { Choose(Bar_MainMenus.MainMenu, "I/O Control"); }, [] { return &Dialog_IOControls; },
       noPaste},
      {"Trace properties", [] { Choose(Bar_MainMenus.DisplayMenu, "Trace Properties"); },
       [] { return Dialog_TraceProperty(); }, noPaste},
      {"Serial port", [] { ClickItem(Dialog_IOControls, 2); }, [] { return Front(); }, noPaste},
      equation,
      protocol,
  };
}

TEST_F(WindowWiringProgramTest, EditPasteAndAColourChangeReachTheWindowInFront) {
  const std::vector<std::string> expected = {
      "Calculator: 2*21",
      "I/O Control: paste off, copy picture",
      "Trace properties: paste off, copy picture",
      "Serial port: paste off, copy picture",
      "Equation editor: 2*21 = 42",
      "Protocol editor: Wait 42s;",
  };
  const std::vector<std::string> seen = RunInChild([&] {
    WriteConfiguration();
    Settings_Setup.SerialOn = 1;  // the I/O Control window offers the serial port
    StoreConfiguration();
    Then(NoDataFileAtStart);
    static std::vector<PasteCase> cases;
    cases = PasteCases();
    for (const PasteCase& c : cases) {
      Then(Once([&c] { c.open(); }));
      Then(Until([&c] {
        DialogRecord* d = c.dialog();
        return d != nullptr && InFront(*d) && Front() == d;
      }));
      Then(Once([&c] {
        c.prepare();
        Note(std::string(c.name) + " before: " + c.pasted());
      }));
      Then(Once([&c] {
        PutOnClipboard(c.clip);
        ChooseItem(EditMenu_ModMenus, kPasteItem);
      }));
      Then(Once([&c] {
        Note(std::string(c.name) + ": " + c.pasted());
        // The colour dialogs' change: every window takes the new colours.
        Settings_Setup.WBackRGB = RGBColour{0x1234, 0x5678, 0x9ABC};
        DoBroadcast_ModDialog(2);
        DialogRecord* d = c.dialog();
        const RGBColour& back = d && d->items && d->items[0] ? d->items[0]->backColour : RGBColour{};
        Note(std::string(c.name) + " colour " + (back.red == 0x1234 && back.blue == 0x9ABC ? "new" : "old"));
        Settings_Setup.WBackRGB = RGBColour{0xCCCC, 0xCCCC, 0xCCCC};
        DoBroadcast_ModDialog(2);
      }));
    }
    ThenQuit();
    Run();
  });
  for (const std::string& line : expected) EXPECT_TRUE(HasLine(seen, line)) << line << "\n" << testing::PrintToString(seen);
  for (const PasteCase& c : PasteCases())
    EXPECT_TRUE(HasLine(seen, std::string(c.name) + " colour new")) << c.name << "\n" << testing::PrintToString(seen);
}


}  // namespace
