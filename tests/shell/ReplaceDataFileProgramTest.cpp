// File > New... on the name of a data file that holds recordings: the
// chooser asks before it replaces the file, Cancel leaves it as it was, and
// Replace makes the new file beside it and renames it over the old one, so
// that a kill at any moment leaves the old file or the new one whole. Names
// a save must not take are refused with a message.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "config_window/SetupDialog.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

struct FileState {
  bool exists = false;
  ino_t inode = 0;
  std::string bytes;
};
FileState Look(const std::string& path) {
  FileState f;
  struct stat st {};
  f.exists = stat(path.c_str(), &st) == 0;
  if (f.exists) {
    f.inode = st.st_ino;
    f.bytes = temp_folder::Slurp(path);
  }
  return f;
}
// A new data file whole: at least its header on the disk (its signature
// becomes "DAT2" once its trees are written into it).
bool IsNewDataFile(const std::string& bytes) {
  return bytes.size() >= 256 && (bytes.compare(0, 4, "DAT1") == 0 || bytes.compare(0, 4, "DAT2") == 0);
}

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// The Configuration window: "Auto Filename" off, then closed by its close
// box, so that File > New... asks for the name.
std::vector<Step> AutoFilenameOff() {
  return {
      [] { return Choose(SwitchMenu_WindowSwitch, "Configuration"); },
      [] {
        MacroItem off{};
        off.value.boolean = false;
        Play(Dialog_SetupDialog, 110, off);
        PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(Dialog_SetupDialog.systemWindow)));
        return true;
      },
      [] { return !Dialog_SetupDialog.showing || idleCalls > 20000; },
  };
}

// "Store" on, then the first sequence button: a series is recorded.
bool RecordASeries() {
  BringToFront_ModDialog(&Dialog_ControlDialog);
  if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
  ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  return true;
}

// The answers of the next File > New...: the chooser's Save on the name it
// proposes, then the button of the question.
void AnswerNew(const std::string& button) {
  QueueItem_PModal(1);
  QueueButton_PModal(button);
}

bool AskedToReplace(const std::string& path) {
  for (const PModalRecord& r : Appeared_PModal()) {
    for (const std::string& t : r.texts) {
      if (t != "Replace existing \"" + path + "\" ?") continue;
      return r.buttons == std::vector<std::string>{"Cancel", "Replace"} && r.defaultItem == 2;
    }
  }
  return false;
}

class ReplaceDataFileProgramTest : public ProgramRunFixture {
 protected:
  void Start() {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    Run();
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

std::string folder;
std::string dat;
FileState recorded;

TEST_F(ReplaceDataFileProgramTest, NewOnTheRecordedFileAsksAndReplacesItOnlyWhenTold) {
  folder = tmp;
  dat = tmp + "Recorded.dat";
  mkdir((tmp + "Folder.dat").c_str(), 0755);
  temp_folder::Put(tmp + "Kept.dat", "kept bytes");
  chmod((tmp + "Kept.dat").c_str(), 0444);
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {LeaveTheFileWindow};
    for (const Step& s : AutoFilenameOff()) Then(s);
    Then([] {
      AnswerChooser(dat);
      return Choose(FileMenu_ModMenus, "New...");
    });
    Then(RecordASeries);
    Then(RecordingEnded);
    Then([] { return Choose(FileMenu_ModMenus, "Close"); });
    Then([] {
      recorded = Look(dat);
      Note("recorded " + std::to_string(recorded.bytes.size() > 256) + " closed " +
           std::to_string(!CurrTree_TreeTools.DataFile.isOpen));
      ClearAppeared_PModal();
      AnswerNew("Cancel");
      return Choose(FileMenu_ModMenus, "New...");
    });
    Then([] {
      const FileState after = Look(dat);
      Note("asked " + std::to_string(AskedToReplace(dat)));
      Note("cancel kept bytes " + std::to_string(after.bytes == recorded.bytes) + " inode " +
           std::to_string(after.inode == recorded.inode) + " no file open " +
           std::to_string(!CurrTree_TreeTools.DataFile.isOpen));
      AnswerNew("Replace");
      return Choose(FileMenu_ModMenus, "New...");
    });
    Then([] {
      const FileState after = Look(dat);
      Note("replaced new " + std::to_string(IsNewDataFile(after.bytes) && after.bytes.size() < recorded.bytes.size()) +
           " inode " + std::to_string(after.inode != recorded.inode) + " open " +
           std::to_string(CurrTree_TreeTools.DataFile.isOpen && CurrTree_TreeTools.Writable &&
                          std::string(CurrTree_TreeTools.FilePath) == dat));
      // Names a save must not take: the open data file, a file nobody may
      // write, and a folder (the name typed without its extension).
      // Each refusal's message is answered with its OK, and the chooser
      // stays for the next name; the folder's name, completed after the
      // chooser, ends File > New... with its message.
      ClearAppeared_PModal();
      AnswerChooser(dat);
      QueueButton_PModal("OK");
      AnswerChooser(folder + "Kept.dat");
      QueueButton_PModal("OK");
      AnswerChooser(folder + "Folder");
      QueueButton_PModal("OK");
      return Choose(FileMenu_ModMenus, "New...");
    });
    Then([] {
      std::string said;
      for (const std::string& t : AlertTexts()) said += t + "\n";
      Note("refused open " + std::to_string(said.find("Cannot replace \"" + dat + "\": it is the open data file.") !=
                                            std::string::npos));
      Note("refused locked " + std::to_string(said.find("Cannot replace \"" + folder +
                                                        "Kept.dat\": the file may only be read.") !=
                                              std::string::npos));
      Note("refused folder " + std::to_string(said.find("\"" + folder + "Folder.dat\" is a folder.") !=
                                              std::string::npos));
      Note("still open " + std::to_string(CurrTree_TreeTools.DataFile.isOpen &&
                                          std::string(CurrTree_TreeTools.FilePath) == dat));
      Note("asked nothing " + std::to_string(said.find("Replace existing") == std::string::npos));
      QueueButton_PModal("Exit");
      PostKey_PEvents('q', 0, CmdKey_PEvents);
      return true;
    });
    Start();
  });
  SCOPED_TRACE("the run saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "recorded 1 closed 1"));
  EXPECT_TRUE(HasLine(lines, "asked 1"));
  EXPECT_TRUE(HasLine(lines, "cancel kept bytes 1 inode 1 no file open 1"));
  EXPECT_TRUE(HasLine(lines, "replaced new 1 inode 1 open 1"));
  EXPECT_TRUE(HasLine(lines, "refused open 1"));
  EXPECT_TRUE(HasLine(lines, "refused locked 1"));
  EXPECT_TRUE(HasLine(lines, "refused folder 1"));
  EXPECT_TRUE(HasLine(lines, "still open 1"));
  EXPECT_TRUE(HasLine(lines, "asked nothing 1"));
  EXPECT_EQ(temp_folder::Slurp(tmp + "Kept.dat"), "kept bytes");
  struct stat st {};
  EXPECT_TRUE(stat((tmp + "Folder.dat").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 12/12"));
}

// A kill -9 while File > New... replaces the recorded file: killed as soon
// as the new file's temporary shows beside it, or at random moments of the
// run; each time the name holds the old file or the new one whole.
TEST_F(ReplaceDataFileProgramTest, AKillDuringTheReplaceLeavesTheOldFileOrTheNewOneWhole) {
  folder = tmp;
  dat = tmp + "Recorded.dat";
  // The recording, with "Auto Filename" off stored at the quit.
  std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {LeaveTheFileWindow};
    for (const Step& s : AutoFilenameOff()) Then(s);
    Then([] {
      AnswerChooser(dat);
      return Choose(FileMenu_ModMenus, "New...");
    });
    Then(RecordASeries);
    Then(RecordingEnded);
    Then([] { return Choose(FileMenu_ModMenus, "Close"); });
    ThenQuit();
    Start();
  });
  ASSERT_TRUE(HasLine(lines, "ended 1 steps 9/9")) << Joined(lines);
  const FileState old = Look(dat);
  ASSERT_GT(old.bytes.size(), 256u);

  std::mt19937 random(12345);
  int32_t killedAtTemporary = 0, kept = 0, replaced = 0;
  for (int round = 0; round < 8; ++round) {
    const bool atTemporary = round % 2 == 0;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      inChild = true;
      // After the replace the program runs on until it is killed: a new
      // data file that nothing was recorded into goes at the quit.
      script = {LeaveTheFileWindow,
                [] {
                  AnswerNew("Replace");
                  return Choose(FileMenu_ModMenus, "New...");
                },
                [] {
                  temp_folder::Put(folder + "replaced", "");
                  return false;
                }};
      Start();
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    const double limit = 60.0 * Slowdown_Tests;
    const double delay = std::uniform_real_distribution<double>(0.0, 4.0)(random);
    int status = 0;
    bool killed = false;
    const int watch = atTemporary ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    if (watch >= 0) inotify_add_watch(watch, tmp.c_str(), IN_CREATE);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bool now = seconds > limit;
      if (watch >= 0) {
        // The temporary's name tells it as soon as it is made.
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
          alignas(inotify_event) char events[4096];
          const ssize_t n = read(watch, events, sizeof events);
          for (ssize_t at = 0; at < n && !now;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            now = e->len > 0 && std::string(e->name).rfind(".Recorded.dat.", 0) == 0;
            at += ssize_t(sizeof(inotify_event) + e->len);
          }
          killedAtTemporary += now;
        }
      } else {
        now = now || seconds >= delay;
        if (!now) usleep(1000);
      }
      struct stat st {};
      now = now || stat((folder + "replaced").c_str(), &st) == 0;
      if (now) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        killed = true;
        break;
      }
    }
    if (watch >= 0) close(watch);
    const FileState after = Look(dat);
    SCOPED_TRACE("round " + std::to_string(round) + (killed ? " killed" : " ended"));
    ASSERT_TRUE(after.exists);
    const bool isOld = after.bytes == old.bytes;
    EXPECT_TRUE(isOld || IsNewDataFile(after.bytes)) << after.bytes.size() << " bytes";
    kept += isOld;
    replaced += !isOld;
    // The next round starts from the recorded file again, without the
    // temporary a kill left.
    if (!isOld) temp_folder::Put(dat, old.bytes);
    unlink((folder + "replaced").c_str());
    if (DIR* d = opendir(tmp.c_str())) {
      std::vector<std::string> left;
      for (dirent* e = readdir(d); e != nullptr; e = readdir(d))
        if (std::string(e->d_name).rfind(".Recorded.dat.", 0) == 0) left.push_back(tmp + e->d_name);
      closedir(d);
      for (const std::string& f : left) unlink(f.c_str());
    }
  }
  EXPECT_EQ(kept + replaced, 8);
  std::printf("killed as the temporary was made: %d of 4; old file kept %d, replaced %d\n", killedAtTemporary,
              kept, replaced);
}

}  // namespace
