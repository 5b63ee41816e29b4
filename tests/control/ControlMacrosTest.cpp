// "Append Macros File": a recorded macro file becomes protocols of the pool,
// its steps Beep, comment and Command events; Command steps whose target
// item is missing are marked and counted; bad files stop the reading with
// their alert and keep what was read before.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/ControlMacros.h"
#include "core/MacEnv.h"
#include "protocols/ProtMacros.h"
#include "tests/protocols/PoolFixture.h"

namespace {

// Starts each test with a pool holding only "Test", a fresh temporary folder and a stub for the
// target-item lookup.
class ControlMacrosTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    MakePool({"Test"});
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
    // literal pointer.
    char pattern[] = "/tmp/controlmacrosXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    CombinedNames_MacEnv = false;
    State_StimBase.Acquiring = false;
    MacroFile_ControlDialog[0] = 0;
    // Items exist when their reference names a "Known" one.
    // (as menu items, which need no open dialog).
    savedResolve = GetDialogItem_ProtMacros;
    // Any step text containing "Known" resolves as a menu item. All other Command steps fail the
    // lookup and get marked.
    GetDialogItem_ProtMacros = [](StrIn text, ItemReference_ProtMacros& ref) {
      ref.isMenu = std::string(text.s).find("Known") != std::string::npos;
      return ref.isMenu;
    };
    Alerts();
  }
  void TearDown() override {
    GetDialogItem_ProtMacros = savedResolve;
    std::filesystem::remove_all(folder);
    PoolFixture::TearDown();
  }
  // Writes the macro file and appends it, the file chooser answered with it.
  // A button given answers the question that follows.
  void Append(const std::string& contents, const char* then = nullptr) {
    // Every Append writes over the same Recorded.mac.
    const std::string path = folder + "/Recorded.mac";
    std::ofstream(path, std::ios::binary) << contents;
    PScriptedAnswer choose;
    // Item 1 with field 8 set to the path answers the file chooser.
    choose.item = 1;
    choose.texts = {{8, path}};
    QueueAnswer_PModal(choose);
    // The button is queued after the chooser's answer, so it answers the question asked once the
    // file is chosen.
    if (then != nullptr) QueueButton_PModal(then);
    AppendMacros_ControlDialog();
  }
  static std::string Text(ProtocolRecord* p, int32_t n) {
    return Params_ProtBase<CommandParams>(EventAt(p, n)).commandText;
  }
  static std::vector<int> Kinds(ProtocolRecord* p) {
    std::vector<int> kinds;
    // Events are numbered from 1 to Entries_Tree(p) inclusive.
    for (int32_t n = 1; n <= Entries_Tree(p); ++n) kinds.push_back(EventAt(p, n)->kind);
    return kinds;
  }
  // The alerts since the last call without the file chooser.
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Shown())
      if (r.texts.empty() || r.texts[0] != "Macros File to append:") out.push_back(r.texts.empty() ? "" : r.texts[0]);
    return out;
  }
  std::string folder;
  bool (*savedResolve)(StrIn, ItemReference_ProtMacros&) = nullptr;
};

TEST_F(ControlMacrosTest, MacrosBecomeProtocolsWithUniqueNamesAndMarkedSteps) {
  // The comment before the first header lands in "Test". "7: Measure", "8  Measure" (no colon) and
  // "9:Measure" each start a protocol, and the blank line yields no step.
  Append(
      "MACRO-FILE 900\n"
      "; before the first macro: into the current protocol\n"
      "  7: Measure; recorded at noon\n"
      ";Bell\n"
      "Bell  Known  Go\n"
      "\n"
      "  N  Gone  1\n"
      "  8  Measure\n"
      "  N  Known  2\n"
      "  Missing  3\n"
      "  9:Measure\n"
      "  E  Lost  \"Range\"  4\n");
  // The second and third Measure heads clash with the first, so they take the digits 1 and 2.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "Measure", "Measure1", "Measure2"}));
  EXPECT_EQ(Current(), "Measure2");
  EXPECT_TRUE(ProtocolRoot_ProtBase->modified);
  EXPECT_EQ(Kinds(Protocol(1)), std::vector<int>{Comment_EventKind});
  EXPECT_EQ(Kinds(Protocol(2)), (std::vector<int>{Beep_EventKind, Command_EventKind, Command_EventKind}));
  EXPECT_EQ(Text(Protocol(2), 1), ";Bell");
  EXPECT_EQ(Text(Protocol(2), 2), "Bell  Known  Go");
  // An unresolved Command step gets "#" put in front of its text.
  EXPECT_EQ(Text(Protocol(2), 3), "#  N  Gone  1");
  EXPECT_EQ(Text(Protocol(3), 1), "  N  Known  2");
  EXPECT_EQ(Text(Protocol(3), 2), "#  Missing  3");
  EXPECT_EQ(Text(Protocol(4), 1), "#  E  Lost  \"Range\"  4");
  // The step numbers in these messages count within each protocol: "Gone" is step 3 of Measure
  // after ";Bell" and "Bell  Known  Go".
  EXPECT_EQ(Notebook(), (std::vector<std::string>{
                            " ## Error in protocol Measure[3]: target item not found: \"  N  Gone  1\". ## ",
                            " ## Error in protocol Measure1[2]: target item not found: \"  Missing  3\". ## ",
                            " ## Error in protocol Measure2[1]: target item not found: "
                            "\"  E  Lost  \"Range\"  4\". ## "}));
  // The three marked steps give one alert with the count 3.
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"There are 3 incorrect macros (now marked with \"#\")."});
  EXPECT_EQ(std::string(MacroFile_ControlDialog), folder + "/Recorded.mac");
}

TEST_F(ControlMacrosTest, ALongNameThatIsTakenEndsInItsDigit) {
  // A head's name holds 31 characters; one that is taken keeps all 31 and
  // fills the record's 32nd place with its digit (then without a NUL).
  const std::string name(31, 'L');
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  Assign_Strings(Protocol_ProtBase->name, StrIn::C(name.c_str()));
  // The "xyz" of the second head lies past the 31 characters, so all three heads clash with the
  // allocated protocol and take the digits 1, 2 and 3.
  Append("MACRO-FILE 900\n  1: " + name + "\n  2: " + name + "xyz\n  3: " + name + "\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", name, name + "1", name + "2", name + "3"}));
  EXPECT_EQ(Current(), name + "3");
  EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(ControlMacrosTest, BadFilesStopTheReadingAndKeepWhatWasRead) {
  struct Case {
    const char* contents;
    const char* alert;
    std::vector<std::string> names;
  };
  // "99999999999" is too large for the index, and ";x" leaves an empty name. Eleven "M" heads use
  // up M1 to M9, so the eleventh fails; in every case the protocols read before the failure stay.
  const std::vector<Case> cases = {
      {"  1: Measure\n", "Not a macro file: ", {"Test"}},
      {"MACRO-FILE 900\n  1: A\n  N  Gone\n  99999999999: B\n  N  Gone\n", "Error converting macro index!",
       {"Test", "A"}},
      {"MACRO-FILE 900\n  1: A\n  2: ;x\n", "Macro name is empty!", {"Test", "A"}},
      {"MACRO-FILE 900\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n  1:M\n",
       "Name generation failed!",
       {"Test", "M", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"}},
  };
  for (const Case& c : cases) {
    // Each case starts again from a pool holding only "Test".
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    MakePool({"Test"});
    Append(c.contents);
    EXPECT_EQ(Names(), c.names) << c.alert;
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 1u) << c.alert;
    // rfind(..., 0) == 0 checks for a prefix, because "Not a macro file: " is followed by more
    // text.
    EXPECT_EQ(alerts[0].rfind(c.alert, 0), 0u) << alerts[0];
    Notebook();
  }
  // Steps with no protocol to take them.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  // With the tree empty and no pool made, the ";Bell" step before the first header has no
  // protocol, so reading stops with this alert.
  Append("MACRO-FILE 900\n;Bell\n  1: A\n");
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"New event could not be allocated."});
}

TEST_F(ControlMacrosTest, BusyOrReadOnlyPoolsRefuseBeforeAskingForAFile) {
  const std::vector<std::pair<bool StimBaseState::*, std::string>> refusals = {
      {&StimBaseState::ProtReadOnly, "Protocols file is read-only."},
      {&StimBaseState::Acquiring, "Cannot create a new protocol while acquiring!"},
      {&StimBaseState::ProtocolRunning, "Cannot create a new protocol while executing one!"},
  };
  for (const auto& [flag, message] : refusals) {
    // Each flag is set on its own and cleared right after, so every refusal is seen separately.
    State_StimBase.*flag = true;
    AppendMacros_ControlDialog();
    State_StimBase.*flag = false;
    EXPECT_EQ(Notebook(), std::vector<std::string>{message});
  }
  // The refusals go to the notebook only; no file chooser or alert was shown.
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"Test"});
}

TEST_F(ControlMacrosTest, AnotherVersionIsReadOnlyWhenTheUserSaysSo) {
  // Version 800 asks a question after the chooser (shown[0]), and Cancel reads nothing.
  Append("MACRO-FILE 800\n  1: A\n", "Cancel");
  EXPECT_EQ(Names(), std::vector<std::string>{"Test"});
  const std::vector<PModalRecord> shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"Load anyway", "Cancel"}));
  // "900x" is also asked about, and "Load anyway" reads the file.
  Append("MACRO-FILE 900x\n  1: A\n", "Load anyway");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "A"}));
  // With "900;" and no answer queued, B is still appended.
  Append("MACRO-FILE 900;\n  1: B\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "A", "B"}));
}

}  // namespace
