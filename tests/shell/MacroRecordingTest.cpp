// The whole program as `make run` starts it, headless: the user presses
// the Protocol Editor's "Record Macros" and acts in the "Potentiostat"
// window (E-initial typed, written with its unit), the PGF-Editor (a check
// box), the Control window (a comment typed), choosing each window from the
// Windows menu; then stops the recording. Each action is recorded as a
// macro line and the item goes back to its value. Played back with
// ExecuteString_MacrosTools on the earlier state, the lines set every item
// to what the user set. The same in the combined naming form, once
// through a version-900 macro file that is read converted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pot_window/PotWindow.h"
#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PEvents.h"
#include "protocol_editor/ProtDialog.h"
#include "state/StimBase.h"
#include "shell/Program.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

constexpr int32_t kRecordButton = 40;       // the Protocol Editor's "Record Macros"
constexpr int32_t kInitialPotential = 32;   // the Potentiostat window's E-initial
constexpr int32_t kHoldLastSegment = 172;   // a check box of the PGF-Editor
constexpr int32_t kComment = Comment_ControlDialog;

struct Touched {
  DialogRecord* dialog;
  int32_t item;
};
std::vector<Touched> Items() {
  return {{&Dialog_PotBase, kInitialPotential},
          {&Dialog_PgfDialog, kHoldLastSegment},
          {&Dialog_ControlDialog, kComment}};
}

std::vector<MacroItem> before;  // the items' values before the recording
std::vector<std::string> played;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

void Type(const std::string& text) {
  for (char c : text) PostKey_PEvents(uint8_t(c));
  PostKey_PEvents(13);
}

// The recorded lines the Notebook shows between the two clicks on the
// record button.
std::vector<std::string> RecordedLines() {
  std::vector<std::string> out;
  for (const std::string& l : NotebookLines()) {
    if (l.size() > 2 && l.compare(0, 2, "  ") == 0 && l[2] != ' ') out.push_back(l);
  }
  return out;
}

std::string LineOf(DialogRecord* d, int32_t item) {
  MacroItem m;
  StoreItemValue_ModDialog(d, item, m, false);
  char text[256] = "";
  MacroItemToText_MacrosTools(m, StrOut(text, 255));
  return text;
}

// The user's session: the windows, the recording, the actions.
std::vector<Step> Session() {
  return {
      LeaveTheFileWindow,
      [] { return Choose(SwitchMenu_WindowSwitch, "Protocol Editor"); },
      [] {
        before.clear();
        for (const Touched& t : Items()) {
          MacroItem m;
          StoreItemValue_ModDialog(t.dialog, t.item, m, false);
          before.push_back(m);
        }
        ClickItem(Dialog_ProtDialog, kRecordButton);
        return true;
      },
      [] {
        Note("recording " + std::to_string(RecordingActive_ModDialog));
        return Choose(SwitchMenu_WindowSwitch, "Potentiostat");
      },
      [] {
        ClickItem(Dialog_PotBase, kInitialPotential);
        Type("-0.07");
        return true;
      },
      [] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); },
      [] {
        ClickItem(Dialog_PgfDialog, kHoldLastSegment);
        return Choose(SwitchMenu_WindowSwitch, "Control Window");
      },
      [] {
        ClickItem(Dialog_ControlDialog, kComment);
        Type("macro run");
        return Choose(SwitchMenu_WindowSwitch, "Protocol Editor");
      },
      [] {
        ClickItem(Dialog_ProtDialog, kRecordButton);
        return true;
      },
      [] {
        Note("recording " + std::to_string(RecordingActive_ModDialog));
        // The recording gave every item its value back.
        bool same = true;
        for (size_t k = 0; k < Items().size(); ++k) {
          MacroItem now;
          StoreItemValue_ModDialog(Items()[k].dialog, Items()[k].item, now, false);
          same = same && std::memcmp(&now.value, &before[k].value, sizeof now.value) == 0 &&
                 std::strcmp(now.text, before[k].text) == 0;
        }
        Note("reverted " + std::to_string(same));
        played = RecordedLines();
        for (const std::string& l : played) Note("line " + l);
        return true;
      },
  };
}

// Plays the recorded lines and notes each touched item's line afterwards.
void PlayAndNote(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    char text[256] = "";
    Assign_Strings(text, StrIn(l.c_str(), int32_t(l.size())));
    Note("played " + std::to_string(ExecuteString_MacrosTools(text)) + " " + l);
  }
  for (const Touched& t : Items()) Note("now " + LineOf(t.dialog, t.item));
  char e[64];
  std::snprintf(e, sizeof e, "holding %.4f", State_StimBase.HoldingValue);
  Note(e);
}

class MacroRecordingTest : public ProgramRunFixture {};

std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

// The value text of a line: what follows its value column, blanks dropped.
std::string ValueOf(const std::string& line, size_t column) {
  std::string v = line.size() > column ? line.substr(column) : "";
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

TEST_F(MacroRecordingTest, RecordedUserActionsPlayBackToTheSameState) {
  const std::string macroFile = P("recorded.mac");
  std::vector<std::string> idValues;  // the values the ID-form run set
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "combined names" : "ID names");
    const std::vector<std::string> seen = RunInChild([&] {
      WriteConfiguration();
      // The naming form as the dialogs' start sets it from the tell-tale
      // file "CombinedNames.On": the fixture's set-up started them already,
      // so the flag is set where the program's start has defined it.
      if (combined) {
        DefineProgramProc_MacEnv = [] {
          Define_Program();
          CombinedNames_MacEnv = true;
          SetNamingForm_MacrosTools();
        };
      }
      script = Session();
      Then([&] {
        // The earlier state, then the lines played onto it.
        for (size_t k = 0; k < Items().size(); ++k) {
          StoreItemValue_ModDialog(Items()[k].dialog, Items()[k].item, Items()[k].dialog->lastValue, false);
          PlaybackItem_ModDialog(Items()[k].dialog, before[k], true);
        }
        for (const Touched& t : Items()) Note("restored " + LineOf(t.dialog, t.item));
        PlayAndNote(played);
        if (!CombinedNames_MacEnv) {
          std::string content = "MACRO-FILE 900\n";
          for (const std::string& l : played) content += l + "\n";
          temp_folder::Put(macroFile, content);
        } else {
          // The ID-form file of the first run, read converted.
          for (size_t k = 0; k < Items().size(); ++k) PlaybackItem_ModDialog(Items()[k].dialog, before[k], true);
          int32_t keys[32] = {};
          Note("file " + std::to_string(LoadKeys_MacrosTools(StrIn::C(macroFile.c_str()), keys, 31, true)));
          for (const Touched& t : Items()) Note("from file " + LineOf(t.dialog, t.item));
        }
        Quit();
        return true;
      });
      Run();
    });
    std::string report;
    for (const std::string& l : seen) report += l + "\n";
    SCOPED_TRACE(report);
    EXPECT_EQ(With(seen, "recording "), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(With(seen, "reverted "), std::vector<std::string>{"1"});
    const std::vector<std::string> lines = With(seen, "line ");
    ASSERT_GE(lines.size(), 6u) << temp_folder::Slurp(reportPath);
    // Each touched item holds the value of its recorded line.
    const std::vector<std::string> now = With(seen, "now ");
    ASSERT_EQ(now.size(), Items().size());
    for (const std::string& n : now) {
      bool recorded = false;
      for (const std::string& l : lines) recorded |= l == n;
      EXPECT_TRUE(recorded) << n << " is no recorded line";
    }
    for (const std::string& p : With(seen, "played ")) EXPECT_EQ(p.substr(0, 2), "1 ") << p;
    EXPECT_EQ(With(seen, "holding "), std::vector<std::string>{"-0.0700"});
    auto any = [&lines](const std::string& start) {
      for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return true;
      return false;
    };
    if (!combined) {
      EXPECT_TRUE(any("  E  InitU "));
      EXPECT_TRUE(any("  P  HoldLastSeg "));
      EXPECT_TRUE(any("  N  Comment "));
      EXPECT_TRUE(any("  @  Windows "));
      for (const std::string& n : now) idValues.push_back(ValueOf(n, 19));
    } else {
      EXPECT_TRUE(any("  Potentiostat_InitU "));
      EXPECT_TRUE(any("  Windows_"));
      EXPECT_FALSE(any("  @"));
      EXPECT_EQ(With(seen, "file "), std::vector<std::string>{"1"});
      // The version-900 file of the first run sets that run's values.
      std::vector<std::string> fromFile;
      for (const std::string& l : With(seen, "from file ")) fromFile.push_back(ValueOf(l, 30));
      EXPECT_EQ(fromFile, idValues);
    }
  }
}

}  // namespace
