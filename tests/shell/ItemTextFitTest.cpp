// Texts that fit their items: the whole program, started headless at the
// default 1024x768 screen with `make run`'s configuration, chooses every
// menu item in turn, as the menu walk does, and after each choice redraws
// every window it shows with the drawing log on. Each text drawn in a
// window must lie within the item it is drawn in (the log holds where each
// text starts and ends; the item's rectangle is the dialog's), every item
// within its window, no two texts of a graph (its axis labels) over each
// other, and no window keeps a wide empty band below its lowest item. One
// "IV" is recorded first, so that the graphs have a sweep to label.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Shell.h"
#include "core/IOBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "replay/TreeDefs.h"
#include "shell/AmplifierStep.h"
#include "shell/ExecCellora.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

// The empty band below a window's lowest item that still counts as a margin.
constexpr int32_t kMostSpaceBelow = 60;

std::ofstream* report = nullptr;
std::set<std::string> reported;

// One finding: what, the window's name, the text, and where; reported once
// per what, window and text.
void Report(const std::string& what, const std::string& window, const std::string& text, const std::string& where) {
  const std::string key = what + "\t" + window + "\t\"" + text + "\"";
  if (!reported.insert(key).second) return;
  *report << key << "\t" << where << "\n";
  report->flush();
}

bool Contains(const DialogRect& r, const PPoint& p) {
  return p.h >= r.left && p.h < r.right && p.v > r.top && p.v <= r.bottom;
}

// Whether the item holds the text drawn: its own text, or the string it
// shows.
bool Shows(const DialogItem& it, const std::string& text) {
  if (text == it.text) return true;
  return it.valueType == String_ValueType && it.value != nullptr && text == static_cast<const char*>(it.value);
}

// The item a text drawn from `from` belongs to: the innermost shown item
// whose rectangle holds its start and that holds the text, else the
// innermost one that holds its start (a number wider than its field starts
// in the corner of the label beside it); 0 for none.
int32_t ItemAt(DialogRecord* d, const PPoint& from, const std::string& text) {
  int32_t best = 0;
  int64_t bestArea = 0;
  bool bestShows = false;
  for (int32_t i = 1; i <= d->itemCount; ++i) {
    if (!IsVisible_ModDialog(d, i)) continue;
    const DialogRect& r = d->items[i]->rect;
    if (!Contains(r, from)) continue;
    const bool shows = Shows(*d->items[i], text);
    const int64_t area = int64_t(r.right - r.left) * (r.bottom - r.top);
    if (best == 0 || (shows && !bestShows) || (shows == bestShows && area < bestArea))
      best = i, bestArea = area, bestShows = shows;
  }
  return best;
}

// An item that draws nothing: a user item without a drawing procedure and
// text (the keys' and macros' command items) hides nothing it lies over.
bool DrawsNothing(const DialogItem& it) {
  return it.kind == User_ItemKind && (it.drawProc == nullptr || it.drawProc == NoItem_ModDialogUt) && it.text[0] == 0;
}

// Items that their window's own layout puts across its right edge at the
// default size, and that a user reaches by widening the window or by
// moving the item in the item configuration:
// - the Replay window's two rows of buttons, lists and fields reach to
//   x 477, while the window opens 239 wide (its zoom widens it to 440);
//   only the outline, its scroll buttons and the resize box follow the
//   window's size;
// - the window-switch lists of the Control and the I/O Control window,
//   which show only while a macro is recorded or items are configured:
//   they are mirrored from their hidden place to 590..730 in the 638 wide
//   Control window and to 193..325 in the 239 wide I/O Control window.
bool CutByItsOwnLayout(const DialogRecord* d, int32_t i) {
  const std::string window = d->name;
  if (window == "Replay") return i >= ShowIt_TreeDefs && i <= RateH_TreeDefs;
  const std::string name = d->items[i]->itemName;
  const std::string list = "WindowSwitch";
  const bool isList = name.size() >= list.size() && name.compare(name.size() - list.size(), list.size(), list) == 0;
  return isList && (window == "Control" || window == "IOControl");
}

// A pop-up list that its layout makes a menu button, narrower than two
// characters, shows the head of its entry, cut at its edge.
constexpr int32_t kMenuButtonWidth = 16;

// Redraws the window with the log on and reports every text wider than its
// item, and a wide empty band below the items.
void CheckWindow(DialogRecord* d) {
  if (!d->open || !d->showing || !d->visible || !d->systemWindow) return;
  const std::string port = GetPortName_PDraw(GetWindowPort_PScreen(d->systemWindow));
  if (reported.insert(std::string("seen\t") + d->name).second) *report << "seen\t" << d->name << "\n";
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Update_ModDialog(d);
  const std::vector<PDrawOp> log = Log_PDraw();
  SetLogging_PDraw(false);
  ClearLog_PDraw();
  for (const PDrawOp& op : log) {
    if (op.kind != "Text" || op.port != port) continue;
    const int32_t i = ItemAt(d, op.from, op.text);
    if (i == 0) continue;
    const DialogItem& it = *d->items[i];
    // Graphics inside a window item draw their own texts.
    if (it.kind == Offscreen_ItemKind || it.kind == GWindow_ItemKind || it.kind == User_ItemKind) continue;
    const bool menuButton = it.kind == List_ItemKind && it.rect.right - it.rect.left < kMenuButtonWidth;
    if (!menuButton && (op.to.h > it.rect.right + 1 || op.from.h < it.rect.left - 1)) {
      Report("overflow", d->name, op.text,
             "item " + std::to_string(i) + " " + std::to_string(it.rect.left) + ".." + std::to_string(it.rect.right) +
                 ", text " + std::to_string(op.from.h) + ".." + std::to_string(op.to.h));
    }
    // Another item drawn over the text hides part of it. The text is
    // clipped to its item, and blanks at its end show nothing.
    size_t inked = op.text.find_last_not_of(' ');
    inked = inked == std::string::npos ? 0 : inked + 1;
    const int32_t end = op.text.empty() ? op.to.h
                                        : op.from.h + int32_t((op.to.h - op.from.h) * int64_t(inked) / int64_t(op.text.size()));
    const int32_t left = std::max<int32_t>(op.from.h, it.rect.left) + 1, right = std::min<int32_t>(end, it.rect.right) - 1;
    const int32_t top = op.rect.top + 2, bottom = op.from.v;
    for (int32_t j = 1; j <= d->itemCount; ++j) {
      if (j == i || !IsVisible_ModDialog(d, j)) continue;
      const DialogItem& other = *d->items[j];
      if (Contains(other.rect, op.from) || other.kind == Pane_ItemKind || DrawsNothing(other)) continue;
      if (other.rect.left < right && other.rect.right > left && other.rect.top < bottom && other.rect.bottom > top)
        Report("overlap", d->name, op.text, "item " + std::to_string(i) + " under item " + std::to_string(j));
    }
  }
  // The texts drawn inside a graph (its axis labels and titles): no two
  // of them over each other. Blanks around a label take no room.
  struct Box {
    int32_t left, right, top, bottom;
    std::string text;
  };
  std::vector<Box> graphTexts;
  for (const PDrawOp& op : log) {
    if (op.kind != "Text" || op.port != port || op.text.empty()) continue;
    const int32_t i = ItemAt(d, op.from, op.text);
    if (i == 0) continue;
    const DialogItem& it = *d->items[i];
    if (it.kind != Offscreen_ItemKind && it.kind != GWindow_ItemKind && it.kind != User_ItemKind) continue;
    const size_t first = op.text.find_first_not_of(' '), last = op.text.find_last_not_of(' ');
    if (first == std::string::npos) continue;
    const double per = double(op.to.h - op.from.h) / double(op.text.size());
    graphTexts.push_back(Box{op.from.h + int32_t(per * first), op.from.h + int32_t(per * (last + 1)), op.rect.top,
                             op.rect.bottom, op.text});
  }
  for (size_t a = 0; a < graphTexts.size(); ++a)
    for (size_t b = a + 1; b < graphTexts.size(); ++b) {
      const Box &p = graphTexts[a], &q = graphTexts[b];
      if (p.text == q.text && p.left == q.left && p.top == q.top) continue;  // drawn again
      if (std::min(p.right, q.right) - std::max(p.left, q.left) > 1 &&
          std::min(p.bottom, q.bottom) - std::max(p.top, q.top) > 2)
        Report("collide", d->name, p.text + " | " + q.text,
               std::to_string(p.left) + ".." + std::to_string(p.right) + " x " + std::to_string(p.top) + ".." +
                   std::to_string(p.bottom) + " and " + std::to_string(q.left) + ".." + std::to_string(q.right) +
                   " x " + std::to_string(q.top) + ".." + std::to_string(q.bottom));
    }
  // Every item that draws lies within the window.
  const PRect inside = GetContentRect_PScreen(d->systemWindow);
  const int32_t width = inside.right - inside.left, height = inside.bottom - inside.top;
  for (int32_t i = 1; i <= d->itemCount; ++i) {
    if (!IsVisible_ModDialog(d, i)) continue;
    const DialogItem& it = *d->items[i];
    if (DrawsNothing(it) || it.rect.right <= it.rect.left || it.rect.bottom <= it.rect.top) continue;
    // An item wholly outside (a list that only keys and macros reach)
    // shows nothing; one across the edge is cut.
    if (it.rect.right <= 0 || it.rect.left >= width || it.rect.bottom <= 0 || it.rect.top >= height) continue;
    if (CutByItsOwnLayout(d, i)) continue;
    if (it.rect.left < -1 || it.rect.top < -1 || it.rect.right > width + 1 || it.rect.bottom > height + 1)
      Report("outside", d->name, it.text,
             "item " + std::to_string(i) + " " + std::to_string(it.rect.left) + "," + std::to_string(it.rect.top) +
                 ".." + std::to_string(it.rect.right) + "," + std::to_string(it.rect.bottom) + " in " +
                 std::to_string(width) + "x" + std::to_string(height));
  }
  // A pane's area below its tab is the window's, whichever pane shows.
  int32_t lowest = 0;
  for (int32_t i = 1; i <= d->itemCount; ++i) {
    if (!IsVisible_ModDialog(d, i)) continue;
    const DialogItem& it = *d->items[i];
    lowest = std::max(lowest, int32_t(it.kind == Pane_ItemKind ? std::max(it.rect.bottom, it.part.pane.inner.bottom)
                                                                : it.rect.bottom));
  }
  const PRect content = GetContentRect_PScreen(d->systemWindow);
  const int32_t space = (content.bottom - content.top) - lowest;
  if (lowest > 0 && space > kMostSpaceBelow)
    Report("space", d->name, "", std::to_string(space) + " px below the lowest item");
}

// The texts of an alert or a standard dialog when it shows: each drawn
// text lies within the item whose middle it is drawn across.
void CheckModal(PDialog* p) {
  PWindow* w = DialogWindow_PModal(p);
  if (w == nullptr) return;
  const std::string port = GetPortName_PDraw(GetWindowPort_PScreen(w));
  if (reported.insert("seen\t" + port).second) *report << "seen\t" << port << "\n";
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawDialog_PModal(p);
  const std::vector<PDrawOp> log = Log_PDraw();
  SetLogging_PDraw(false);
  ClearLog_PDraw();
  for (const PDrawOp& op : log) {
    if (op.kind != "Text" || op.port != port) continue;
    const PPoint middle{(op.from.h + op.to.h) / 2, op.from.v};
    for (int16_t k = 1; k <= CountItems_PModal(p); ++k) {
      const int16_t type = ItemType_PModal(p, k);
      if (!ItemVisible_PModal(p, k) || type == EditText_PModal || type == List_PModal) continue;
      const PRect r = ItemRect_PModal(p, k);
      if (!PtInRect_PTypes(middle, r)) continue;
      if (op.from.h < r.left - 1 || op.to.h > r.right + 1)
        Report("overflow", port, op.text,
               "item " + std::to_string(k) + " " + std::to_string(r.left) + ".." + std::to_string(r.right) +
                   ", text " + std::to_string(op.from.h) + ".." + std::to_string(op.to.h));
      break;
    }
  }
}

void CheckAllWindows() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) CheckWindow(d);
}

struct Choice {
  int32_t menu, item;
};
std::vector<Choice> choices;
size_t next = 0;
bool listed = false;
int32_t recording = 0;  // 0: "IV" not yet clicked, 1: recording, 2: done
int32_t running = 0;  // the idle passes a run has lasted
std::string lastChoice;

void ListChoices() {
  Choice quit{0, 0};
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    const MenuInfo& info = Info_ModMenus[m];
    if (info.systemMenu == nullptr) continue;
    for (int32_t i = 1; i <= CountItems_ModMenus(m); ++i) {
      if (info.subMenus[i] != 0) continue;
      char t[80] = "";
      GetItemText_ModMenus(m, i, t);
      if (t[0] == 0 || t[0] == '-') continue;
      if (IsQuitMenu_ModMenus(m, i)) {
        quit = Choice{m, i};
        continue;
      }
      choices.push_back(Choice{m, i});
    }
  }
  if (quit.menu != 0) choices.push_back(quit);
}

// One step per idle pass: the windows the last choice left, then the next
// choice.
void FitStep() {
  if (!listed) {
    listed = true;
    ListChoices();
    char cwd[512] = "";
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s/", here.c_str());
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", here.c_str());
  }
  // One "IV" first, recorded to its end, as a user's first sweep.
  if (recording == 0) {
    recording = 1;
    ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    return;
  }
  if (recording == 1) {
    AdvanceFakeClock(0.005);
    if ((State_StimBase.ProtocolRunning || State_StimBase.Acquiring) && ++running < 200000) return;
    running = 0;
    recording = 2;
    *report << "recorded\n";
  }
  CheckAllWindows();
  // A choice that started a run (the impedance calibration starts its
  // protocol) is stopped with the Control window's Stop button, as a user
  // stops it, before the next choice: every choice starts from an idle
  // program.
  if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
    AdvanceFakeClock(0.005);
    if (running == 0) *report << "ran\t" << lastChoice << "\n";
    if (running % 200 == 0) ClickItem(Dialog_ControlDialog, Stop_ControlDialog);
    if (++running < 20000) return;
    Report("run", "Control", "", "a run that Stop did not end");
  }
  running = 0;
  if (next >= choices.size()) return;
  if (IsFrontOnly_ModDialog()) ExecuteMenuProc_ModMenus(Bar_MainMenus.MainMenu, Bar_MainMenus.CloseFrontIndex);
  const Choice c = choices[next++];
  char text[80] = "";
  GetItemText_ModMenus(c.menu, c.item, text);
  lastChoice = text;
  AdjustMenus_ModMenus(false);
  Update_MainMenus();
  if (!GetItemEnabled_ModMenus(c.menu, c.item)) return;
  if (IsQuitMenu_ModMenus(c.menu, c.item)) {
    // The quit question shows; it is answered by quitting without saving.
    Settings_Setup.VerifyExit = true;
    Settings_Setup.StoreOnExit = false;
    QueueButton_PModal("Exit");
  }
  ExecuteMenuProc_ModMenus(c.menu, c.item);
}


}  // namespace

// The walk in a process of its own (the test below starts this binary
// again for it).
class ItemTextFitProcess : public ProgramRunFixture {};
class ItemTextFitTest : public ProgramRunFixture {};

TEST_F(ItemTextFitProcess, Walk) {
  const char* reportEnv = std::getenv("GALVORA_TEXT_FIT_REPORT");
  if (reportEnv == nullptr) GTEST_SKIP() << "runs only as the text-fit walk's own process";
  const std::string reportFile = reportEnv;
  const std::string folder = reportFile.substr(0, reportFile.rfind('/')) + "/run";
  mkdir(folder.c_str(), 0755);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  std::ofstream out(reportFile);
  report = &out;
  setenv("GALVORA_SIMULATE", "tanq-b", 1);
  ASSERT_TRUE(WriteRunConfiguration_AmplifierStep(StrIn::C(folder.c_str())));
  Clear_Strings(SettingsFile_StimBase);
  path = folder + "/Galvora.set";
  Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
  IdleHook_ExecCellora = FitStep;
  Shown_PModal = CheckModal;
  RunToQuit();
  out << "END\n";
  out.flush();
  // The fixture's folder, which the walk does not use, goes with it.
  std::system(("rm -rf '" + tmp + "'").c_str());
  _exit(0);
}

TEST_F(ItemTextFitTest, EveryWindowsTextsFitTheirItemsAtTheDefaultScreen) {
  const std::vector<std::string> lines = RunInChild([&] {
    setenv("GALVORA_TEXT_FIT_REPORT", reportPath.c_str(), 1);
    execl("/proc/self/exe", "tests_shell", "--gtest_filter=ItemTextFitProcess.Walk", static_cast<char*>(nullptr));
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "END") << "the walk did not end: " << lines.back();
  std::set<std::string> seen, ran;
  for (const std::string& line : lines) {
    if (line == "END") continue;
    if (line.rfind("ran\t", 0) == 0) {
      ran.insert(line.substr(4));
      continue;
    }
    if (line == "recorded") {
      ran.insert("IV");
      continue;
    }
    if (line.rfind("seen\t", 0) == 0) {
      seen.insert(line.substr(5));
      continue;
    }
    ADD_FAILURE() << "a text that does not fit: " << line;
  }
  // Among the windows checked: the quit question, the E-zero window, the
  // I/O Control.
  for (const char* name : {"Choice", "Ezero", "IOControl"}) EXPECT_TRUE(seen.count(name)) << name << " was not checked";
  // The impedance calibration ran, its windows checked, and was stopped.
  EXPECT_TRUE(ran.count("Calibrate EIS")) << "the impedance calibration did not run";
  EXPECT_TRUE(ran.count("IV")) << "the first sweep was not recorded";
  std::string names;
  for (const std::string& n : seen) names += n + " ";
  std::printf("windows checked: %s\n", names.c_str());
}
