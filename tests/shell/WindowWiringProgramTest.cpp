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
#include "control/ButtonColors.h"
#include "control/ControlPool.h"
#include "control/CopyToClipboard.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModColorPicker.h"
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


// The window in front closes by its close box, through its checks.
Step CloseFront(DialogRecord& d) {
  return [&d] {
    if (d.showing && idleCalls % 50 == 1) PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(d.systemWindow)));
    return !d.showing || idleCalls > 20000;
  };
}

TEST_F(WindowWiringProgramTest, SaveAsInTheConfigurationWindowStoresIntoTheChosenFile) {
  static std::string chosen;
  chosen = tmp + "Lab.set";
  const std::vector<std::string> seen = RunInChild([&] {
    WriteConfiguration();
    Then(NoDataFileAtStart);
    Then(Once([] { Choose(SwitchMenu_WindowSwitch, "Configuration"); }));
    Then(Until([] { return InFront(Dialog_SetupDialog); }));
    Then(Once([] {
      ClearAppeared_PModal();
      AnswerChooser(chosen);
      ClickItem(Dialog_SetupDialog, 2);  // "SAVE AS ..."
    }));
    Then(Until([] { return QueuedAnswers_PModal() == 0; }));
    Then(Once([] {
      for (const PModalRecord& r : Appeared_PModal()) Note("appeared " + r.name);
      Note("settings file " + std::string(SettingsFile_StimBase));
      Note("configuration in front " + std::to_string(InFront(Dialog_SetupDialog)));
    }));
    Then(CloseFront(Dialog_SetupDialog));
    ThenQuit();
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "appeared Save"));
  EXPECT_TRUE(HasLine(seen, "settings file " + chosen));
  EXPECT_TRUE(HasLine(seen, "configuration in front 1"));
  const std::string stored = temp_folder::Slurp(chosen);
  EXPECT_NE(stored.find("\nNotebookAutoStore "), std::string::npos) << "a whole configuration";
}

// The user picks a new dialog background in the Color Selection window
// (Configuration > Display > "Button Colors", the colour picker answered
// with the three components, Done): the open windows take it.
TEST_F(WindowWiringProgramTest, TheColourPickedInTheColourWindowReachesTheOpenWindows) {
  const std::vector<std::string> seen = RunInChild([&] {
    WriteConfiguration();
    Then(NoDataFileAtStart);
    Then(Once([] { Choose(Bar_MainMenus.MainMenu, "Calculator"); }));
    Then(Until([] { return InFront(Dialog_Calculator); }));
    Then(Once([] { Choose(SwitchMenu_WindowSwitch, "Configuration"); }));
    Then(Until([] { return InFront(Dialog_SetupDialog); }));
    Then(Once([] { ClickItem(Dialog_SetupDialog, 144); }));  // the "Display" tab
    Then(Once([] { ClickItem(Dialog_SetupDialog, 120); }));  // "Button Colors"
    Then(Until([] { return InFront(Dialog_ButtonColors); }));
    Then(Once([] {
      PScriptedAnswer picked;
      picked.button = "OK";
      picked.texts = {{RedField_ModColorPicker, "4660"},
                      {GreenField_ModColorPicker, "22136"},
                      {BlueField_ModColorPicker, "39612"}};
      QueueAnswer_PModal(picked);
      if (!InFront(Dialog_ButtonColors)) return Note("no colour window");
      ClickItem(Dialog_ButtonColors, 16);  // "Dialog Background"
    }));
    Then(Until([] { return QueuedAnswers_PModal() == 0; }));
    Then(Once([] {
      if (InFront(Dialog_ButtonColors)) ClickItem(Dialog_ButtonColors, 1);  // "Done"
    }));
    Then(Until([] { return !Dialog_ButtonColors.showing; }));
    Then(Once([] {
      auto colour = [](const char* name, DialogRecord& d) {
        const RGBColour c = d.items && d.items[0] ? d.items[0]->backColour : RGBColour{};
        Note(std::string(name) + " " + std::to_string(c.red) + " " + std::to_string(c.green) + " " +
             std::to_string(c.blue));
      };
      const RGBColour& w = Settings_Setup.WBackRGB;
      Note("setting " + std::to_string(w.red) + " " + std::to_string(w.green) + " " + std::to_string(w.blue));
      colour("calculator", Dialog_Calculator);
      colour("configuration", Dialog_SetupDialog);
    }));
    Then(CloseFront(Dialog_SetupDialog));
    ThenQuit();
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "setting 4660 22136 39612"));
  EXPECT_TRUE(HasLine(seen, "calculator 4660 22136 39612"));
  EXPECT_TRUE(HasLine(seen, "configuration 4660 22136 39612"));
}

// With the Notebook's "Auto Store" on, File > Close keeps the Notebook with
// the data file: inside it when the file is a bundle, beside it (same name,
// ".txt") otherwise.
class WindowWiringNotebookTest : public WindowWiringProgramTest {
 protected:
  void RecordAndClose(bool bundle) {
    static std::string datPath, lastLine;
    lastLine.clear();
    const std::vector<std::string> seen = RunInChild([&] {
      WriteConfiguration();
      Settings_Setup.UseBundle = bundle;
      StoreConfiguration();
      Then(NoDataFileAtStart);
      Then(Once([] { Choose(Menu_TermWindow, "Auto Store"); }));
      Then(Once([] {
        Note("auto store " + std::to_string(Settings_Setup.NotebookAutoStore));
        Choose(FileMenu_ModMenus, "New...");
      }));
      Then(Once([] {
        datPath = CurrTree_TreeTools.FilePath;
        Choose(SwitchMenu_WindowSwitch, "Control Window");
      }));
      Then(Once([] {
        if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
      }));
      Then(Once([] { ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool); }));  // "IV"
      Then(RecordingEnded);
      Then(Once([] {
        // What the recording wrote into the Notebook.
        for (const std::string& l : NotebookLines())
          if (l.find_first_not_of(' ') != std::string::npos) lastLine = l;
        Note("last line " + lastLine);
        Choose(FileMenu_ModMenus, "Close");
      }));
      Then(Once([] { Note("closed " + std::to_string(!CurrTree_TreeTools.DataFile.isOpen)); }));
      ThenQuit();
      Run();
      Note("dat " + datPath);
    });
    std::string all, dat, line;
    for (const std::string& l : seen) {
      all += l + "\n";
      if (l.rfind("dat ", 0) == 0) dat = l.substr(4);
      if (l.rfind("last line ", 0) == 0) line = l.substr(10);
    }
    SCOPED_TRACE("the run saw:\n" + all);
    EXPECT_TRUE(HasLine(seen, "auto store 1"));
    EXPECT_TRUE(HasLine(seen, "closed 1"));
    ASSERT_FALSE(dat.empty());
    ASSERT_GT(line.size(), 3u);
    const std::string txt = dat.substr(0, dat.rfind('.')) + ".txt";
    EXPECT_NE(temp_folder::Slurp(bundle ? dat : txt).find(line), std::string::npos) << line;
    EXPECT_EQ(temp_folder::Exists(txt), !bundle);
  }
};

TEST_F(WindowWiringNotebookTest, BesideSeparateFiles) { RecordAndClose(false); }
TEST_F(WindowWiringNotebookTest, InsideTheBundle) { RecordAndClose(true); }

}  // namespace
