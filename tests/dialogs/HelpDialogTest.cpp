/*
 * Tests help loading and the tooltip. A help file's lines "Dialog item;Title;Text" attach entries
 * to dialog items by number or by name, and its version header is checked against combined-names
 * mode. While help mode is toggled on, idle passes show the "Tooltips" dialog with the mouse over
 * an item that has an entry. The fixture builds a four-item "Scope" dialog in a headless window,
 * links it into the open-dialog list and makes a fresh temporary folder the current directory.
 * Each alert is seen twice: as a modal record and as a line through the alert hook.
 */
#include "dialogs/HelpDialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/MacEnv.h"
#include "core/TellTaleFile.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Filled by CaptureAlertLine through the alert-line hook and emptied in SetUp.
std::vector<std::string> alertLines;
void CaptureAlertLine(const char* text) { alertLines.push_back(text); }

// A dialog "Scope" in a window whose content lies at (60, 100), 300 x 150,
// with four items; item 4 is a check box named "Gain".
class HelpDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ASSERT_TRUE(Initialize_Graphics());
    InitModule_ModWindow();
    InitModule_HelpDialog();
    InitModule_Alert();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    savedAlertLine = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = CaptureAlertLine;
    alertLines.clear();
    gInBackground_MacEnv = false;
    // The working directory is saved for TearDown. The fresh folder becomes the IOBase directory,
    // where the help files and the "CombinedNames.On" marker are written.
    ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
    char pattern[] = "/tmp/helpdialogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp = std::string(pattern) + "/";
    ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(tmp.c_str())));

    WindowParameters p{100, 60, 250, 360, 22, 12};
    window = Create_ModWindow(0, p, Document_ModWindow, "Scope", true, true, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Prepare(dialog, items, "Scope", 4));
    std::strcpy(dialog.idName, "Scope");
    // The eighth argument is the item's bottom: Define in the drawing fixture passes top + height
    // there. Item 1 therefore covers h 10..70, v 10..30, where (20, 20) falls; item 2 covers h
    // 80..140; item 3 covers v 60..80.
    FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "Start", true, "Start", 10, 30, 60, 20);
    FillTextField_ModDialogUt(dialog, 2, Button_ItemKind, "Stop", true, "Stop", 80, 30, 60, 20);
    FillTextField_ModDialogUt(dialog, 3, Text_ItemKind, "Label", false, "Label", 10, 80, 100, 20);
    FillTextField_ModDialogUt(dialog, 4, CheckBox_ItemKind, "Gain", true, "Gain", 150, 80, 100, 20);
    dialog.window = window;
    dialog.systemWindow = window->systemWindow;
    SetRefCon_PScreen(dialog.systemWindow, &dialog);
    Open(dialog);
    dialog.visible = true;
    UpdateWindowPosition_ModDialogUt(dialog);
    // The dialog is linked into the open-dialog list so the help module can find it under the
    // mouse. TearDown unlinks it before the window is removed.
    RootDialog_ModDialogTools.next = &dialog;
    dialog.previous = &RootDialog_ModDialogTools;
  }
  void TearDown() override {
    Shutdown_HelpDialog();
    RootDialog_ModDialogTools.next = nullptr;
    Remove_ModWindow(window);
    WriteAlertLine_Hooks = savedAlertLine;
    CombinedNames_MacEnv = false;
    gInBackground_MacEnv = false;
    ClearAnswers_PModal();
    Shutdown_PBackend();
    // The empty name leaves the current directory in the folder removed below.
    SetDirectory_IOBase("");
    EXPECT_EQ(0, chdir(savedCwd));
    std::string cmd = "rm -rf '" + tmp + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    DialogFixture::TearDown();
  }

  bool LoadText(const std::string& text) {
    // Every call writes the same file name, overwriting the last one; the load error at 899 quotes
    // this name.
    std::string path = tmp + "Galvora.hlp";
    std::ofstream(path, std::ios::binary) << text;
    return LoadFile_HelpDialog(StrIn::C(path.c_str()));
  }
  // Texts of the boxes that appeared, one string per box.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal()) {
      std::string s;
      // A box's texts are joined without separators, so each expected string is the box's whole
      // message.
      for (const std::string& t : r.texts) s += t;
      out.push_back(s);
    }
    return out;
  }
  // The "Tooltips" dialog (it sits in the list of open dialogs).
  static DialogRecord* Tip() {
    // Tip() returns null until the help module has created a dialog named "Tooltips" in the list.
    for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
      if (std::strcmp(d->name, "Tooltips") == 0) return d;
    }
    return nullptr;
  }
  static bool TipShown() { return Tip() && Tip()->visible && IsVisible_PScreen(Tip()->systemWindow); }
  static std::string TipTitle() { return static_cast<const char*>(Tip()->items[1]->value); }
  static std::string TipText() { return static_cast<const char*>(Tip()->items[2]->value); }
  static PRect TipRect() { return GetContentRect_PScreen(Tip()->systemWindow); }
  // An idle pass with the mouse at a global point.
  static void Idle(int32_t h, int32_t v, uint8_t modifiers = 0) {
    // The global mouse position is set in the shared event record before the idle call reads it.
    theEvent_MacEnv.whereH = int16_t(h);
    theEvent_MacEnv.whereV = int16_t(v);
    HelpDialog_Idle(modifiers);
  }
  static void HelpDialog_Idle(uint8_t modifiers) { HandleHelp_HelpDialog(Idle_KeyKind, 0, modifiers); }
  // Global point of a local point of the Scope window.
  static int32_t H(int32_t h) { return 60 + h; }
  static int32_t V(int32_t v) { return 100 + v; }

  GraphicsWindow* window = nullptr;
  NotebookTextProc savedAlertLine = nullptr;
  std::string tmp;
  char savedCwd[PATH_MAX] = "";
};

TEST_F(HelpDialogTest, EntriesGoToTheItemsTheyName) {
  // The leading comment, the CRLF header line, the blank and ";" lines and the "font:" line are
  // skipped. Entry numbers count only matched lines, compared without regard to case, and the item
  // may be given by number or name: Scope 3 gets 1, gain gets 2, and Start gets 3. The two
  // unmatched lines take no number. The comment after the entries stops reading, so Stop keeps 0.
  ASSERT_TRUE(LoadText(
      "; help for the scope\r\n"
      "HELP-FILE   900\n"
      ";\n\n"
      "font: Geneva\n"
      "Scope 3;Label;What the label says\n"
      "SCOPE gain;Gain;Amplifier gain\n"
      "Other 1;Nobody;no such dialog\n"
      "Scope 9;Nobody;no such item\n"
      "Scope 1;Start;Starts the scope\n"
      "; the entries end here\n"
      "Scope 2;Stop;never read\n"));
  EXPECT_TRUE(FileLoaded_HelpDialog());
  EXPECT_EQ(Item(3).helpIndex, 1);
  EXPECT_EQ(Item(4).helpIndex, 2);
  EXPECT_EQ(Item(1).helpIndex, 3);
  EXPECT_EQ(Item(2).helpIndex, 0);
  EXPECT_TRUE(Appeared_PModal().empty());
  EXPECT_TRUE(alertLines.empty());
}

TEST_F(HelpDialogTest, TheVersionMustMatchTheMacroFileVersion) {
  struct Case {
    const char* header;
    bool combined;
    bool loads;
  };
  // With no header the file counts as version 900. Version 900 loads only without combined names,
  // 920 only with them, and 800 never loads.
  const Case cases[] = {
      {"", false, true},          {"", true, false},
      {"HELP-FILE 900\n", false, true}, {"HELP-FILE 900\n", true, false},
      {"HELP-FILE 920\n", true, true},  {"HELP-FILE 920\n", false, false},
      {"HELP-FILE 800\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + (c.combined ? " combined" : ""));
    // The combined-names switch is the tell-tale file "CombinedNames.On".
    std::string marker = tmp + "CombinedNames.On";
    if (c.combined) {
      std::ofstream(marker) << "";
    } else {
      unlink(marker.c_str());
    }
    // The switch comes from the marker in the temporary folder. The entry key joins dialog and
    // item with "_" in combined mode and with a blank otherwise.
    CombinedNames_MacEnv = Exists_TellTaleFile("CombinedNames.On");
    ASSERT_EQ(CombinedNames_MacEnv, c.combined);
    ClearAppeared_PModal();
    alertLines.clear();
    std::string key = c.combined ? "Scope_Start" : "Scope Start";
    EXPECT_EQ(LoadText(std::string(c.header) + key + ";T;x\n"), c.loads);
    if (c.loads) {
      EXPECT_TRUE(Appeared_PModal().empty());
      EXPECT_EQ(Item(1).helpIndex, 1);
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"HelpFile - incorrect version."});
      EXPECT_EQ(alertLines, std::vector<std::string>{"HelpFile - incorrect version."});
      EXPECT_FALSE(FileLoaded_HelpDialog());
    }
  }
}

TEST_F(HelpDialogTest, FilesThatCannotBeUsedAreAlerted) {
  EXPECT_FALSE(LoadFile_HelpDialog(StrIn::C((tmp + "missing.hlp").c_str())));
  ASSERT_EQ(Boxes().size(), 1u);
  // Only the prefix is checked; the rest of the message is the reason the file could not be read.
  EXPECT_EQ(Boxes()[0].rfind("Loading \"missing.hlp\": ", 0), 0u) << Boxes()[0];
  ClearAppeared_PModal();
  EXPECT_FALSE(LoadText(""));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"HelpFile - file is empty."});
  ClearAppeared_PModal();
  // A header whose entries match no dialog leaves nothing loaded and is reported as empty, with
  // the file's name.
  EXPECT_FALSE(LoadText("HELP-FILE 900\nNothing 1;a;b\n"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Loading \"Galvora.hlp\": file is empty."});
  EXPECT_FALSE(FileLoaded_HelpDialog());
}

// The end mark goes after the data: a last line without a line break keeps
// its last character.
TEST_F(HelpDialogTest, TheLastCharacterOfTheFileIsKept) {
  ASSERT_TRUE(LoadText("Scope 1;Start;Starts the scope"));
  Toggle_HelpDialog();
  Idle(H(20), V(20));
  ASSERT_TRUE(TipShown());
  EXPECT_EQ(TipTitle(), "Start");
  EXPECT_EQ(TipText(), "Starts the scope");
}

TEST_F(HelpDialogTest, TheTipFollowsTheMouseAndFlipsAtTheScreenEdges) {
  ASSERT_TRUE(LoadText("Scope 1;Start;Go\nScope Gain;Gain;Amplifier gain\n"));
  EXPECT_FALSE(DoShow_HelpDialog());
  Idle(H(20), V(20));
  EXPECT_FALSE(TipShown());  // help mode is off
  Toggle_HelpDialog();
  EXPECT_TRUE(DoShow_HelpDialog());

  Idle(H(20), V(20));
  ASSERT_TRUE(TipShown());
  PRect r = TipRect();
  // The tip sits 12 pixels right of and 4 below the pointer. A short entry gives 144 plus 18 of
  // frame, 162 wide, and 28 tall.
  EXPECT_EQ(r.left, H(20) + 12);
  EXPECT_EQ(r.top, V(20) + 4);
  EXPECT_EQ(r.right - r.left, 144 + 18);  // a short entry keeps the default size
  EXPECT_EQ(r.bottom - r.top, 28);

  // Near the right and bottom edges of the screen: left of and above the
  // pointer.
  struct Case {
    int32_t h, v;
    bool left, above;
  };
  const Case cases[] = {{1000, 200, true, false}, {200, 760, false, true}, {1000, 760, true, true}};
  for (const Case& c : cases) {
    // Move the Scope window under the point so that an item is there.
    WindowParameters p{int16_t(c.v - 20), int16_t(c.h - 20), int16_t(c.v + 130), int16_t(c.h + 280), 22, 12};
    SetWindowParameters_ModWindow(window, p);
    Idle(c.h, c.v);
    ASSERT_TRUE(TipShown()) << c.h << "," << c.v;
    r = TipRect();
    // Flipped left, the tip's right edge is 4 pixels left of the pointer; otherwise it is 12 + 162
    // to the right. Above works the same way with 4 and 28.
    EXPECT_EQ(r.right, c.left ? c.h - 4 : c.h + 12 + 162) << c.h << "," << c.v;
    EXPECT_EQ(r.bottom, c.above ? c.v - 4 : c.v + 4 + 28) << c.h << "," << c.v;
  }
}

TEST_F(HelpDialogTest, EventsHideTheTipOrLeaveIt) {
  ASSERT_TRUE(LoadText("Scope 1;Start;Go\n"));
  Toggle_HelpDialog();
  Idle(H(20), V(20));
  ASSERT_TRUE(TipShown());
  // Update, activate and consumed events leave the tip alone. A character event hides it, and it
  // stays hidden until the mouse moves.
  HandleHelp_HelpDialog(Update_KeyKind, 0, 0);
  HandleHelp_HelpDialog(Activate_KeyKind, 0, 0);
  HandleHelp_HelpDialog(Consumed_KeyKind, 0, 0);
  EXPECT_TRUE(TipShown());
  Idle(H(21), V(20));  // still on the same item
  EXPECT_TRUE(TipShown());
  HandleHelp_HelpDialog(Character_KeyKind, 'a', 0);
  EXPECT_FALSE(TipShown());
  Idle(H(21), V(20));  // the mouse has not moved since: stays hidden
  EXPECT_FALSE(TipShown());
  Idle(H(22), V(20));
  EXPECT_TRUE(TipShown());

  Idle(H(100), V(20));  // item 2 has no entry
  EXPECT_FALSE(TipShown());
  Idle(H(22), V(20));
  EXPECT_TRUE(TipShown());
  Idle(5, 5);  // no dialog there
  EXPECT_FALSE(TipShown());
  Idle(H(22), V(20));
  // An idle pass while the program is in the background hides the tip; the next idle in front
  // shows it again.
  gInBackground_MacEnv = true;
  HandleHelp_HelpDialog(Idle_KeyKind, 0, 0);
  EXPECT_FALSE(TipShown());
  gInBackground_MacEnv = false;
  Idle(H(23), V(20));
  EXPECT_TRUE(TipShown());
  Toggle_HelpDialog();
  EXPECT_FALSE(TipShown());
  EXPECT_FALSE(DoShow_HelpDialog());
}

TEST_F(HelpDialogTest, TheControlKeyShowsNameNumberAndPosition) {
  ASSERT_TRUE(LoadText("Scope 1;Start;Go\n"));
  Toggle_HelpDialog();
  // Item 3 has no entry; with the control key it shows all the same.
  Idle(H(15), V(70), Control_Modifier);
  ASSERT_TRUE(TipShown());
  EXPECT_EQ(TipTitle(), "Scope  Label (3)");
  EXPECT_EQ(TipText(), "x = 15,  y = 70");
  // Releasing the key (the mouse still) looks again: no entry, hidden.
  Idle(H(15), V(70));
  EXPECT_FALSE(TipShown());
  CombinedNames_MacEnv = true;
  Idle(H(20), V(20), Control_Modifier);
  // In combined-names mode the dialog and item names are joined with no blank.
  EXPECT_EQ(TipTitle(), "ScopeStart (1)");
}

TEST_F(HelpDialogTest, LongTextsAreWrappedAtBlanks) {
  std::string words;
  for (int k = 0; k < 60; ++k) words += (k ? " " : "") + std::string("word") + std::to_string(k);
  std::string giant(300, 'x');  // one word wider than any line
  ASSERT_TRUE(LoadText("Scope 1;Start;" + words + "\nScope 2;Stop;" + giant + " end\n"));
  Toggle_HelpDialog();
  Idle(H(20), V(20));
  ASSERT_TRUE(TipShown());
  std::string text = TipText();
  int lines = 1;
  for (char& c : text) {
    if (c == 13) {
      ++lines;
      c = ' ';
    }
  }
  EXPECT_EQ(text, words);  // only blanks became line breaks
  EXPECT_GT(lines, 1);
  PRect r = TipRect();
  EXPECT_LE(r.bottom - r.top, 400);
  // One line gives 28 pixels and each extra line adds 13, up to 400.
  EXPECT_EQ(r.bottom - r.top, std::min(400, 13 * (lines - 1) + 28));
  // No wider than the dialog (its right edge 300 + 12) and its frame.
  EXPECT_LE(r.right - r.left, 312 + 18);

  Idle(H(90), V(20));
  ASSERT_TRUE(TipShown());
  // A word wider than a line is not split; it takes a line of its own and the break comes before
  // "end".
  EXPECT_EQ(TipText(), giant + "\rend");  // the long word stays whole
}

TEST_F(HelpDialogTest, MoreThan2000EntriesKeepTheFirst2000) {
  std::string text;
  // The entries cycle over items 1..4, so entry n goes to item 1 + (n - 1) % 4. Item 4 last
  // receives entry 2000, and item 1 keeps entry 1997 because entry 2001 is dropped with one alert
  // line.
  for (int k = 0; k < 2001; ++k) text += "Scope " + std::to_string(1 + k % 4) + ";T;x\n";
  ASSERT_TRUE(LoadText(text));
  EXPECT_EQ(alertLines, std::vector<std::string>{" ## Error: too many tool tips ## "});
  EXPECT_EQ(Item(4).helpIndex, 2000);
  EXPECT_EQ(Item(1).helpIndex, 1997);  // entry 2001 was not taken
}

}  // namespace
