// The menu walk: the whole program, started headless with `make run`'s
// configuration, chooses every item of every menu in turn (the Windows
// menu holds the window-switch entries) with the real dialogs answering by
// their defaults, and each choice must show something: open or bring a
// window to the front, change the program's state, the settings, the menus,
// the Notebook, the files or the clipboard, show a dialog or an alert, or be
// disabled. A choice after which nothing of that changed is a silent no-op.
// Items of subsystems that are not part of the program say so in the one
// alert text of dialogs/Unavailable.h. The program then ends as its main()
// ends it; under AddressSanitizer nothing the walk's windows held may leak.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/IOBase.h"
#include "core/Shell.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "dialogs/Unavailable.h"
#include "platform/PBackend.h"
#include "platform/PScreen.h"
#include "shell/AmplifierStep.h"
#include "shell/ExecCellora.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "window/TermIO.h"
#include "shell/MainMenus.h"

namespace {

// What a choice can change, taken before and after it.
struct Print {
  int32_t shows = 0;
  std::string windows, settings, state, menus, files, clipboard, screen;
  int32_t notebookLines = 0, notebookLength = 0;
  bool operator==(const Print&) const = default;
};

int32_t shows = 0;
std::string lastShownTexts;

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

std::string Windows() {
  std::string s;
  for (PWindow* w = FirstWindow_PScreen(); w != nullptr; w = NextWindow_PScreen(w)) {
    const PRect r = GetContentRect_PScreen(w);
    s += std::to_string(WindowId_PScreen(w)) + (IsVisible_PScreen(w) ? "+" : "-") + GetTitle_PScreen(w) + "@" +
         std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ";";
  }
  return s;
}

std::string Menus() {
  std::string s;
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    const MenuInfo& i = Info_ModMenus[m];
    if (i.systemMenu == nullptr) continue;
    s += Bytes(i.names, sizeof i.names) + Bytes(i.checkMarks, sizeof i.checkMarks) +
         Bytes(i.enables, sizeof i.enables);
  }
  return s;
}

std::string Files(const std::string& folder) {
  std::string s;
  if (DIR* d = opendir(folder.c_str())) {
    std::set<std::string> names;
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
    for (const std::string& n : names) {
      struct stat st{};
      stat((folder + "/" + n).c_str(), &st);
      s += n + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
  }
  return s;
}

std::string folder;

std::string fs_parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

Print Take() {
  Print p;
  p.shows = shows;
  p.windows = Windows();
  p.settings = Bytes(&Settings_Setup, sizeof Settings_Setup);
  p.state = Bytes(&State_StimBase, sizeof State_StimBase);
  p.menus = Menus();
  p.files = Files(folder) + Files(Settings_Setup.CommonPath);
  p.clipboard = GetClipboardText_PBackend();
  p.notebookLines = List_Shell != nullptr ? RecordCount_BufferText(List_Shell) : 0;
  p.notebookLength = GetLength_TermWindow();
  // What the screen shows, for choices that only draw.
  Present_PBackend();
  const std::string shot = folder + "/../screen.png";
  if (WritePresentedPNG_PBackend(shot.c_str())) {
    std::ifstream in(shot, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    p.screen = s.str();
  }
  return p;
}

std::string ItemText(int32_t menu, int32_t item) {
  char t[80] = "";
  GetItemText_ModMenus(menu, item, t);
  return t;
}

std::string MenuTitle(int32_t menu) {
  char t[80] = "";
  GetMenuText_ModMenus(menu, t);
  return t;
}

struct Choice {
  int32_t menu, item;
  std::string name;  // "Menu > Item"
};

std::vector<Choice> choices;
size_t next = 0;
bool listed = false;
bool pending = false;
Print before;
std::ofstream* report = nullptr;

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every item with a procedure, menu by menu; quit comes last.
void ListChoices() {
  std::vector<Choice> last;
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    const MenuInfo& info = Info_ModMenus[m];
    if (info.systemMenu == nullptr) continue;
    for (int32_t i = 1; i <= CountItems_ModMenus(m); ++i) {
      if (info.subMenus[i] != 0) continue;  // walked as a menu of its own
      const std::string text = Trim(ItemText(m, i));
      if (text.empty() || text[0] == '-') continue;  // separator
      Choice c{m, i, MenuTitle(m) + " > " + text};
      (IsQuitMenu_ModMenus(m, i) ? last : choices).push_back(c);
    }
  }
  choices.insert(choices.end(), last.begin(), last.end());
}

// Nothing else changed, but the choice was already the current one or its
// window is already in front: the item did what it says.
bool checkedBefore = false;
std::string FrontTitle() {
  PWindow* w = FrontWindow_PScreen();
  return w != nullptr ? GetTitle_PScreen(w) : "";
}

std::string Outcome(const Print& a, const Print& b, const Choice& c) {
  if (b.shows != a.shows) return "dialog\t" + lastShownTexts;
  if (a.windows != b.windows) return "window";
  if (a.files != b.files) return "files";
  if (a.settings != b.settings) return "settings";
  if (a.state != b.state) return "state";
  if (a.menus != b.menus) return "menus";
  if (a.notebookLines != b.notebookLines || a.notebookLength != b.notebookLength) return "notebook";
  if (a.clipboard != b.clipboard) return "clipboard";
  if (a.screen != b.screen) return "screen";
  if (checkedBefore && GetItemChecked_ModMenus(c.menu, c.item)) return "current";
  std::string text = Trim(ItemText(c.menu, c.item));
  if (const size_t key = text.find("  (F"); key != std::string::npos) text = Trim(text.substr(0, key));
  if (!text.empty() && FrontTitle().find(text) != std::string::npos) return "in front";
  return "silent\t(in front: " + FrontTitle() + ")";
}

// One step per idle pass of the main loop: what the last choice did, then
// the next choice.
void WalkStep() {
  if (!listed) {
    listed = true;
    ListChoices();
    // What the choices save goes to the walk's folder, not the program's.
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s/", folder.c_str());
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder.c_str());
  }
  if (pending) {
    pending = false;
    *report << Outcome(before, Take(), choices[next - 1]) << "\n";
    report->flush();
  }
  if (next >= choices.size()) return;
  // A front-only dialog left in front by the last choice swallows the
  // switching to other windows: the user closes it first.
  if (IsFrontOnly_ModDialog()) ExecuteMenuProc_ModMenus(Bar_MainMenus.MainMenu, Bar_MainMenus.CloseFrontIndex);
  // The Notebook always has a line of its own to clear or save.
  const Choice c = choices[next++];
  WriteLine_TermIO(StrIn::C(("menu walk: " + c.name).c_str()));
  *report << c.name << "\t";
  AdjustMenus_ModMenus(false);
  Update_MainMenus();
  if (!GetItemEnabled_ModMenus(c.menu, c.item)) {
    *report << "disabled\n";
    report->flush();
    return;
  }
  if (IsQuitMenu_ModMenus(c.menu, c.item)) {
    // The walk ends here: the quit question keeps nothing.
    Settings_Setup.VerifyExit = false;
    Settings_Setup.StoreOnExit = false;
    *report << "quit\n";
    report->flush();
  } else {
    // A copy of nothing must show as a change of the clipboard too.
    SetClipboardText_PBackend("menu walk");
    checkedBefore = GetItemChecked_ModMenus(c.menu, c.item);
    before = Take();
    pending = true;
  }
  ExecuteMenuProc_ModMenus(c.menu, c.item);
}

// Items whose whole effect lies outside the program's windows: raising the
// program above other programs' windows, which the headless screen lacks.
const std::set<std::string> kActsOutsideTheScreen = {"Windows > Bring All to Front"};

// Menu items that still do nothing a user can see (none today; an entry
// here must name the missing piece).
const std::set<std::string> kExpectedGaps = {};

}  // namespace

// The walk itself, in a process of its own: the test below starts this
// binary again for it, so that no program run of another test in this
// process is in the way.
class MenuWalkProcess : public ProgramRunFixture {};
class MenuWalkTest : public ProgramRunFixture {};

TEST_F(MenuWalkProcess, Walk) {
  const char* reportEnv = std::getenv("GALVORA_MENU_WALK_REPORT");
  if (reportEnv == nullptr) GTEST_SKIP() << "runs only as the menu walk's own process";
  const std::string reportFile = reportEnv;
  const std::string base = fs_parent(reportFile);
  folder = base + "/run";
  mkdir(folder.c_str(), 0755);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  std::ofstream out(reportFile);
  report = &out;
  setenv("GALVORA_SIMULATE", "tanq-b", 1);  // as `make run` starts
  ASSERT_TRUE(WriteRunConfiguration_AmplifierStep(StrIn::C(folder.c_str())));
  Clear_Strings(SettingsFile_StimBase);
  path = folder + "/Galvora.set";
  Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
  Shown_PModal = [](PDialog*) {
    ++shows;
    lastShownTexts.clear();
    const std::vector<PModalRecord>& a = Appeared_PModal();
    if (!a.empty())
      for (const std::string& t : a.back().texts) lastShownTexts += t + " | ";
  };
  IdleHook_ExecCellora = WalkStep;
  RunToQuit();
  // The program ends as its main() ends it, the heap released: whatever a
  // window the walk opened still held outside the heap is lost now, and a
  // sanitized build's leak check names it (this process leaves by _exit,
  // which checks nothing).
  ShutDown();
#if defined(__SANITIZE_ADDRESS__)
  if (__lsan_do_recoverable_leak_check() != 0) out << "LEAKED\tat the program's end (report above)\n";
#endif
  out << "END\n";
  out.flush();
  // The program's shutdown is the walk's end; the fixture's folder, which
  // the walk does not use, goes with it.
  std::system(("rm -rf '" + tmp + "'").c_str());
  _exit(0);
}

TEST_F(MenuWalkTest, EveryMenuItemOpensActsAlertsOrIsDisabled) {
  const std::vector<std::string> lines = RunInChild([&] {
    setenv("GALVORA_MENU_WALK_REPORT", reportPath.c_str(), 1);
    execl("/proc/self/exe", "tests_shell", "--gtest_filter=MenuWalkProcess.Walk", static_cast<char*>(nullptr));
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "END") << "the walk did not end: " << lines.back();
  std::set<std::string> silent;
  int32_t walked = 0;
  for (const std::string& line : lines) {
    if (line == "END") continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string name = line.substr(0, tab), outcome = line.substr(tab + 1);
    if (name == "LEAKED") {
      ADD_FAILURE() << "memory leaked " << outcome;
      continue;
    }
    ++walked;
    std::printf("%s\n", line.c_str());
    if (outcome.rfind("silent", 0) == 0 && !kActsOutsideTheScreen.count(name)) silent.insert(name);
    // Absent functions all say so in the same words.
    if (outcome.find("not available") != std::string::npos) {
      EXPECT_NE(outcome.find(kText_Unavailable), std::string::npos) << line;
    }
  }
  EXPECT_GT(walked, 50);
  for (const std::string& name : silent)
    EXPECT_TRUE(kExpectedGaps.count(name)) << name << " did nothing that shows";
  for (const std::string& name : kExpectedGaps)
    EXPECT_TRUE(silent.count(name)) << name << " is no longer silent: take it out of the expected gaps";
}
