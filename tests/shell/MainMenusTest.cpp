// The main menus of the running program, driven headless: the bar and its
// menus, the enabling from the state and the settings, the settings
// toggles with their side rules, the trace pair dialog, and the quit
// question with scripted answers and its saving order.
#include <gtest/gtest.h>

#include "core/TempFolderFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "shell/AppEnvironment.h"
#include "shell/ExecCellora.h"
#include "shell/MainMenus.h"
#include "shell/MenuHooks.h"
#include "shell/MenuProcs.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "tracewin/BufferMenu.h"
#include "tracewin/FileDialog.h"

namespace {

// The test's steps, one a pass of the main loop.
std::vector<std::function<void()>> steps;

std::string Text(int32_t menu, int32_t item) {
  char t[80] = "";
  GetItemText_ModMenus(menu, item, t);
  return t;
}

std::string Title(int32_t menu) {
  char t[80] = "";
  GetMenuText_ModMenus(menu, t);
  return t;
}

int32_t Item(int32_t menu, const char* text) {
  for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i)
    if (Text(menu, i) == text) return i;
  return 0;
}

// Chooses an item as the menu layer does: its procedure runs with the
// item selected.
void Choose(int32_t menu, const char* text) {
  const int32_t item = Item(menu, text);
  ASSERT_NE(item, 0) << text;
  ExecuteMenuProc_ModMenus(menu, item);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What the quit sequence saved, in order.
std::vector<std::string> saved;

// The edition's own start (no potentiostat front end, no interface
// attached), its configuration in the test's folder.
class MainMenusTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    frontEnd = false;
    Reset_TanqSim();
    steps.clear();
    saved.clear();
  }
  void TearDown() override {
    steps.clear();
    ProgramRunFixture::TearDown();
  }
  // Starts the program and runs the steps, one a pass; the last one quits
  // through the quit question unless quit is FALSE (a step quits then).
  void Run(bool quit = true) {
    // The start asks for a data file first: the user goes on without one.
    Then(Once([] {
      if (Dialog_FileDialog.showing) Execute_ModDialog(&Dialog_FileDialog, 2);  // "Quit"
    }));
    for (const std::function<void()>& step : steps) Then(Once(step));
    if (quit)
      Then(Once([] {
        Settings_Setup.VerifyExit = false;
        Settings_Setup.StoreOnExit = false;
        Quit();
      }));
    ProgramRunFixture::Run();
  }
  // The three pools after the stimulus pool report their saves.
  static void RecordSaves() {
    Services_MenuHooks.saveProtocols = [] { return saved.push_back("protocols"), true; };
    Services_MenuHooks.saveOnline = [] { return saved.push_back("analysis"), true; };
    Services_MenuHooks.saveSolFile = [] { return saved.push_back("solutions"), true; };
  }
};

TEST_F(MainMenusTest, BarMenusAndEnablingWithoutADataFile) {
  steps.push_back([] {
    const MainMenuBar& b = Bar_MainMenus;
    // The bar from left to right.
    const int32_t menus[] = {FileMenu_ModMenus, EditMenu_ModMenus,     b.MainMenu,       b.ReplayMenu,
                             b.DisplayMenu,     Items_BufferMenu.Menu, Menu_TermWindow,  b.ProtocolMenu,
                             b.HelpMenu};
    const char* titles[] = {"File", "Edit", "Windows", "Replay", "Display", "Buffer", "Notebook", "Protocols"};
    for (int32_t k = 0; k < 8; ++k) {
      ASSERT_NE(menus[k], 0) << titles[k];
      EXPECT_EQ(Title(menus[k]), titles[k]);
    }
    for (int32_t k = 1; k < 8; ++k)
      EXPECT_LT(TitleRect_PMenu(int16_t(menus[k - 1])).left, TitleRect_PMenu(int16_t(menus[k])).left) << k;
    EXPECT_EQ(CountItems_ModMenus(b.ReplayMenu), 30);
    EXPECT_EQ(CountItems_ModMenus(b.DisplayMenu), 23);
    EXPECT_EQ(Text(FileMenu_ModMenus, 12), "Write Tree Files");
    EXPECT_EQ(GetCommandKey_ModMenus(FileMenu_ModMenus, Item(FileMenu_ModMenus, "Quit")), 'Q');
    // Without the tell-tale file: 17 export-format items and no traces item.
    EXPECT_EQ(CountItems_ModMenus(b.ExpTargetMenu), 17);
    EXPECT_EQ(b.TimeModeIndex, 7);
    EXPECT_EQ(b.IgorModeIndex, 12);
    EXPECT_EQ(b.V8TracesIndex, 0);
    // Protocols: full at 31, the execute items disabled without a pool.
    EXPECT_EQ(CountItems_ModMenus(b.ProtocolMenu), 31);
    AppendItem_ModMenus(b.ProtocolMenu, "one more");
    EXPECT_EQ(CountItems_ModMenus(b.ProtocolMenu), 31);
    EXPECT_EQ(Text(b.ProtocolMenu, 4), "Execute 1");
    EXPECT_EQ(Text(b.ProtocolMenu, 31), "Execute 28");
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.ProtocolMenu, 4));
    // No data file: the data items of Replay are off, the format items on.
    const int32_t r = b.ReplayMenu;
    for (const char* off : {"Show", "Print", "Export", "Export Full Sweep", "Delete", "  Delete Target",
                            "  Show Target", "Reference Series"})
      EXPECT_FALSE(GetItemEnabled_ModMenus(r, Item(r, off))) << off;
    for (int32_t on : {b.ExportFormatIndex, b.ExportModeIndex, b.ASCIIFormatIndex, b.ImportTraceIndex,
                       b.ExportTraceIndex})
      EXPECT_TRUE(GetItemEnabled_ModMenus(r, on)) << Text(r, on);
    // The heading of the marked-target items is no command.
    EXPECT_FALSE(GetItemEnabled_ModMenus(r, Item(r, "With Marked Target and Children")));
    EXPECT_FALSE(GetItemEnabled_ModMenus(FileMenu_ModMenus, b.FileCloseItem));
    // Choosing a submenu's parent item does nothing.
    ExecuteMenuProc_ModMenus(r, b.ExportFormatIndex);
    // The control status wait disables the whole Replay menu.
    State_StimBase.ControlStatus = 1;
    Update_MainMenus();
    EXPECT_FALSE(GetItemEnabled_ModMenus(r, b.ExportModeIndex));
    State_StimBase.ControlStatus = 0;
    Update_MainMenus();
    EXPECT_TRUE(GetItemEnabled_ModMenus(r, b.ExportModeIndex));
  });
  Run();
}

TEST_F(MainMenusTest, HelpItemOpensTheHelpFileOrSaysWhereItIsMissing) {
  char savedDir[256];
  std::memcpy(savedDir, DefaultDir_IOBase, sizeof savedDir);
  steps.push_back([&] {
    const MainMenuBar& b = Bar_MainMenus;
    // The help item ends the Help menu; the items before it keep their numbers.
    ASSERT_NE(b.HelpMenu, 0);
    EXPECT_EQ(b.ShowHelpIndex, 1);
    EXPECT_EQ(b.OpenHelpIndex, CountItems_ModMenus(b.HelpMenu));
    EXPECT_EQ(Text(b.HelpMenu, b.OpenHelpIndex), "Galvora Help");
    EXPECT_EQ(Text(b.HelpMenu, 7), "List All Macro Items");
    // No help file in the program's folder: the user is told which file.
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", tmp.c_str());
    EXPECT_FALSE(FileLoaded_HelpDialog());
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.HelpMenu, b.ShowHelpIndex));
    ClearAppeared_PModal();
    Choose(b.HelpMenu, "Galvora Help");
    ASSERT_FALSE(Appeared_PModal().empty());
    EXPECT_NE(Appeared_PModal().back().texts.front().find("\"Galvora.hlp\""), std::string::npos);
    EXPECT_FALSE(DoShow_HelpDialog());
    // With the file there, the item reads it and shows the tool tips.
    const DialogRecord* open = nullptr;
    for (DialogRecord* d = RootDialog_ModDialogTools.next; d && !open; d = d->next)
      if (d->open && d->items && d->idName[0] != 0) open = d;
    ASSERT_NE(open, nullptr);
    FILE* f = std::fopen((tmp + "Galvora.hlp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s 1;Title;What the item does\n", open->idName);
    std::fclose(f);
    ClearAppeared_PModal();
    Choose(b.HelpMenu, "Galvora Help");
    EXPECT_TRUE(Appeared_PModal().empty());
    EXPECT_TRUE(FileLoaded_HelpDialog());
    EXPECT_TRUE(DoShow_HelpDialog());
    EXPECT_TRUE(GetItemEnabled_ModMenus(b.HelpMenu, b.ShowHelpIndex));
    EXPECT_TRUE(GetItemChecked_ModMenus(b.HelpMenu, b.ShowHelpIndex));
    // "Show Tooltips" switches them off again.
    Choose(b.HelpMenu, "Show Tooltips");
    EXPECT_FALSE(DoShow_HelpDialog());
    std::memcpy(DefaultDir_IOBase, savedDir, sizeof savedDir);
  });
  Run();
  std::memcpy(DefaultDir_IOBase, savedDir, sizeof savedDir);
}

TEST_F(MainMenusTest, FileMenuFollowsTheOpenDataFile) {
  steps.push_back([] {
    const MainMenuBar& b = Bar_MainMenus;
    const int32_t f = FileMenu_ModMenus;
    FileTrees& t = CurrTree_TreeTools;
    const FileTrees before = t;
    // A writable native file without deletions (this host is little-endian).
    t.DataFile.isOpen = true;
    t.Writable = true;
    t.NativeOrder = true;
    UpdateFileMenu_MainMenus();
    Update_MainMenus();
    EXPECT_FALSE(GetItemEnabled_ModMenus(f, b.ConvertToPPCItem + 1)) << "Convert To Intel Format";
    EXPECT_TRUE(GetItemEnabled_ModMenus(f, b.ConvertToPPCItem)) << "Convert To PPC Format";
    EXPECT_TRUE(GetItemEnabled_ModMenus(f, b.MergeItem));
    EXPECT_TRUE(GetItemEnabled_ModMenus(b.ReplayMenu, b.ShowIndex));
    // PICT: the item names it, full-sweep exports are off even with a file.
    Settings_Setup.ExportTarget = 3;
    Update_MainMenus();
    EXPECT_EQ(Text(b.ReplayMenu, b.ExportFormatIndex), "Export Format: PICT");
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.ReplayMenu, b.ExportIndex + 1));
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.ReplayMenu, b.ExportFullMIndex));
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.ExpModeMenu, 2)) << "no stimulus in pictures";
    // GLP: no modifying, even of the open file.
    State_StimBase.GLP = true;
    UpdateFileMenu_MainMenus();
    EXPECT_FALSE(GetItemEnabled_ModMenus(f, b.OpenModifyItem));
    EXPECT_FALSE(GetItemEnabled_ModMenus(f, b.MergeItem));
    State_StimBase.GLP = false;
    t = before;
    UpdateFileMenu_MainMenus();
    Update_MainMenus();
  });
  Run();
}

TEST_F(MainMenusTest, SettingsTogglesKeepTheirSideRules) {
  steps.push_back([] {
    const MainMenuBar& b = Bar_MainMenus;
    ProgramSettings& s = Settings_Setup;
    // Overlays nest: traces off takes sweeps and series with it.
    s.OverlayTraces = s.OverlaySweeps = s.OverlayAll = true;
    Choose(b.DisplayMenu, "Overlay Traces");
    EXPECT_FALSE(s.OverlayTraces);
    EXPECT_FALSE(s.OverlaySweeps);
    EXPECT_FALSE(s.OverlayAll);
    EXPECT_FALSE(GetItemChecked_ModMenus(b.DisplayMenu, b.OverlaySweepIndex));
    // Auto and fixed Y scale exclude each other.
    s.AutoYScaling = true;
    s.FixedYScale = false;
    Choose(b.DisplayMenu, "Fixed Y-scale");
    EXPECT_FALSE(s.AutoYScaling);
    EXPECT_TRUE(s.FixedYScale);
    Choose(b.DisplayMenu, "Auto Y-scale");
    EXPECT_TRUE(s.AutoYScaling);
    EXPECT_FALSE(s.FixedYScale);
    // Scientific notation on and off gives the digits back.
    s.ScientUnits = false;
    const int16_t digits = s.NotebookDigits;
    Choose(Menu_TermWindow, "Scientific Notation");
    EXPECT_EQ(s.NotebookDigits, digits + 3);
    EXPECT_TRUE(GetItemChecked_ModMenus(Menu_TermWindow, b.ScienceUnitIndex));
    Choose(Menu_TermWindow, "Scientific Notation");
    EXPECT_EQ(s.NotebookDigits, digits);
    // Separators: the character and a blank.
    Choose(b.ASCIIFormMenu, "TAB separator");
    EXPECT_STREQ(s.ASCIISeparator, "\t ");
    EXPECT_TRUE(GetItemChecked_ModMenus(b.ASCIIFormMenu, 3));
    Choose(b.ASCIIFormMenu, "Comma separator");
    EXPECT_STREQ(s.ASCIISeparator, ", ");
    // PICT while the analysis goes to the Notebook: that stops, no
    // stimulus, and the traces are not switched on.
    s.ExportOnline = 2;
    s.ExportStimulus = true;
    s.ExportSweep = false;
    Choose(b.ExpTargetMenu, "PICT");
    EXPECT_EQ(s.ExportTarget, 3);
    EXPECT_EQ(s.ExportOnline, 0);
    EXPECT_FALSE(s.ExportStimulus);
    EXPECT_FALSE(s.ExportSweep);
    // Igor layouts never stay on without graphs.
    s.IgorGraph = s.IgorLayout = false;
    EXPECT_FALSE(GetItemEnabled_ModMenus(b.ExpTargetMenu, b.IgorModeIndex)) << "only for Igor";
    Choose(b.ExpTargetMenu, "Igor Pro");
    Choose(b.ExpTargetMenu, "Igor - Make Layouts");
    EXPECT_TRUE(s.IgorGraph);
    Choose(b.ExpTargetMenu, "Igor - Make Graphs");
    EXPECT_FALSE(s.IgorLayout);
    // Grid modes by the submenu's item; the heading changes nothing.
    Choose(b.GridModeMenu, "   Grid + Values");
    EXPECT_EQ(s.GridMode, 2);
    Choose(b.GridModeMenu, "Oscilloscope:");
    EXPECT_EQ(s.GridMode, 2);
    EXPECT_TRUE(GetItemChecked_ModMenus(b.GridModeMenu, 4));
    // Subtracting a reference series needs one.
    s.SubRefSeries = false;
    ClearAppeared_PModal();
    Choose(b.DisplayMenu, "Subtract Ref. Series");
    EXPECT_FALSE(s.SubRefSeries);
    ASSERT_FALSE(Appeared_PModal().empty());
    EXPECT_NE(Appeared_PModal().back().texts.front().find("No Reference Series selected to be subtracted!"),
              std::string::npos);
  });
  Run();
}

TEST_F(MainMenusTest, TracePairDialogAsksUntilThePairIsValid) {
  steps.push_back([] {
    ProgramSettings& s = Settings_Setup;
    s.ExpTrace1 = 1;
    s.ExpTrace2 = 2;
    ClearAppeared_PModal();
    auto pair = [](const char* a, const char* b) {
      PScriptedAnswer answer;
      answer.item = 1;
      answer.texts = {{6, a}, {8, b}};
      QueueAnswer_PModal(answer);
    };
    // Three rejected pairs, each answered by its alert, then a valid one.
    pair("3", "3");
    QueueItem_PModal(1);
    pair("0", "0");
    QueueItem_PModal(1);
    pair("33", "1");
    QueueItem_PModal(1);
    pair("5", "0");
    SetOndraTraces_MenuProcs();
    EXPECT_EQ(s.ExpTrace1, 5);
    EXPECT_EQ(s.ExpTrace2, 0);
    std::vector<std::string> alerts;
    for (const PModalRecord& r : Appeared_PModal())
      if (r.fields.empty() && !r.texts.empty()) alerts.push_back(r.texts.front());
    const std::vector<std::string> expected = {"The first and second trace cannot be the same.",
                                               "The first and second trace cannot be the same.",
                                               "Trace indexes cannot be > 32 !"};
    EXPECT_EQ(alerts, expected);
    // Cancel keeps the stored pair.
    PScriptedAnswer cancel;
    cancel.item = 2;
    cancel.texts = {{6, "7"}, {8, "7"}};
    QueueAnswer_PModal(cancel);
    SetOndraTraces_MenuProcs();
    EXPECT_EQ(s.ExpTrace1, 5);
  });
  Run();
}

TEST_F(MainMenusTest, QuitQuestionsAndSavingOrder) {
  const std::string settings = tmp + "Galvora.set";
  steps.push_back([&] {
    StimBaseState& st = State_StimBase;
    ProgramSettings& s = Settings_Setup;
    Assign_Strings(SettingsFile_StimBase, StrIn::C(settings.c_str()));
    RecordSaves();
    st.SetupReadOnly = false;
    // No question: only the configuration, though pools are modified.
    s.VerifyExit = false;
    s.StoreOnExit = true;
    st.SolChanged = true;
    ClearAppeared_PModal();
    EXPECT_TRUE(AskToQuit_MainMenus("Exit", true));
    EXPECT_TRUE(Appeared_PModal().empty());
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(Exists(settings));
    std::remove(settings.c_str());
    // Both on: the first alert, then "Cancel" at the pool question saves
    // nothing, not even what was answered "Save" before.
    s.VerifyExit = true;
    st.OnlineChanged = true;
    QueueButton_PModal("Save and Exit");
    QueueButton_PModal("Save");
    QueueButton_PModal("Cancel");
    EXPECT_FALSE(AskToQuit_MainMenus("Exit", true));
    ASSERT_EQ(Appeared_PModal().size(), 3u);
    const PModalRecord& first = Appeared_PModal().front();
    const std::string message = first.texts.front();
    EXPECT_EQ(message, std::string("Exit Galvora:\r- Exit:\r    save modified files first.\r"
                                   "- Save and Exit:\r    save Configuration file as well."));
    EXPECT_EQ(first.buttons, (std::vector<std::string>{"Save and Exit", "Exit", "Cancel"}));
    EXPECT_EQ(Appeared_PModal()[1].texts.front(), "The Analysis was modified:");
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(Exists(settings));
    // "Exit" saves no configuration but still asks for each pool; the
    // pools are saved in their order.
    ClearAppeared_PModal();
    QueueButton_PModal("Exit");
    QueueButton_PModal("Save");
    QueueButton_PModal("Save");
    EXPECT_TRUE(AskToQuit_MainMenus("Exit", true));
    EXPECT_EQ(saved, (std::vector<std::string>{"analysis", "solutions"}));
    EXPECT_FALSE(Exists(settings));
    // A failed save stops quitting while cancelling is allowed.
    saved.clear();
    Services_MenuHooks.saveOnline = [] { return saved.push_back("analysis"), false; };
    QueueButton_PModal("Save and Exit");
    QueueButton_PModal("Save");
    QueueButton_PModal("Save");
    EXPECT_FALSE(AskToQuit_MainMenus("Exit", true));
    EXPECT_EQ(saved, (std::vector<std::string>{"analysis"}));
    EXPECT_FALSE(Exists(settings));
    // Without cancelling the rest is saved anyway.
    saved.clear();
    QueueButton_PModal("Save and Exit");
    QueueButton_PModal("Save");
    QueueButton_PModal("Save");
    EXPECT_TRUE(AskToQuit_MainMenus("Exit", false));
    EXPECT_EQ(saved, (std::vector<std::string>{"analysis", "solutions"}));
    EXPECT_TRUE(Exists(settings));
    std::remove(settings.c_str());
    // A read-only configuration: only the verb's button.
    st.SetupReadOnly = true;
    st.OnlineChanged = st.SolChanged = false;
    ClearAppeared_PModal();
    QueueButton_PModal("Cancel");
    EXPECT_FALSE(AskToQuit_MainMenus("Exit", true));
    EXPECT_EQ(Appeared_PModal().front().texts.front(), "Exit Galvora:");
    EXPECT_EQ(Appeared_PModal().front().buttons, (std::vector<std::string>{"Exit", "Cancel"}));
    st.SetupReadOnly = false;
    // File "Quit" without the question stores the configuration.
    s.VerifyExit = false;
    s.StoreOnExit = true;
    Choose(FileMenu_ModMenus, "Quit");
  });
  Run(false);
  EXPECT_TRUE(Exists(settings));
}

}  // namespace
