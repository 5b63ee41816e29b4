// The save choosers of the program ask before they replace a file: the
// Notebook's "Save As", the stimulus pool's save, printing to a PDF file
// and the configuration's "SAVE AS". Cancel leaves the existing file as it
// was, byte for byte; Replace puts the new file in its place through a
// temporary renamed over it (a new file, not the old one rewritten).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config_window/SetupDialog.h"
#include "control/WindowSwitch.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "shell/MenuProcs.h"
#include "tests/ProgramRun.h"
#include "text/Printer.h"
#include "text/TermWindow.h"

namespace {

struct Kind {
  const char* name;
  const char* file;
  std::function<bool()> save;  // a step: TRUE once the save was started
};

// Whether the chooser asked once about path, "Cancel" the default.
int32_t Questions(const std::string& path) {
  int32_t n = 0;
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts)
      n += t == "Replace existing \"" + path + "\" ?" && r.defaultItem == 2 &&
           r.buttons == std::vector<std::string>{"Cancel", "Replace"};
  return n;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SaveChooserProgramTest : public ProgramRunFixture {};

TEST_F(SaveChooserProgramTest, AnExistingFileSurvivesCancelAndReplaceReplacesItWhole) {
  static const std::vector<Kind> kinds = {
      {"Notebook", "Notes.txt", [] {
         SaveNotebookAs_TermWindow();
         return true;
       }},
      {"pool", "Other.pgf", [] {
         SavePgfPool_MenuProcs();
         return true;
       }},
      {"PDF", "Printed.pdf", [] {
         Print_TermWindow();
         return true;
       }},
      {"configuration", "Other.set", [] {
         if (!InFront(Dialog_SetupDialog)) {
           if (idleCalls % 100 == 1) Choose(SwitchMenu_WindowSwitch, "Configuration");
           return false;
         }
         Press(Dialog_SetupDialog, 2);  // "SAVE AS ..."
         return true;
       }},
  };
  static std::vector<std::string> seenLines;
  static ino_t before = 0;
  seenLines.clear();
  const std::string folder = tmp;
  WriteConfiguration();
  Then(NoDataFileAtStart);
  // The page set-up is the printer's once for all prints, as a user sets
  // it before printing.
  Then(Once([] { PageSetupDialog_Printer(); }));
  for (const Kind& k : kinds) {
    const std::string path = folder + k.file;
    const std::string old = std::string("old ") + k.name;
    for (const char* button : {"Cancel", "Replace"}) {
      Then([path, old, button, k] {
        static bool queued = false;
        if (!queued) {
          if (std::string(button) == "Cancel") {
            temp_folder::Put(path, old);
            before = Inode(path);
          }
          ClearAppeared_PModal();
          AnswerChooser(path);
          QueueButton_PModal(button);
          queued = true;
        }
        if (!k.save()) return false;
        queued = false;
        return true;
      });
      Then([path, old, button, k] {
        const std::string now = temp_folder::Slurp(path);
        const std::string what = std::string(k.name) + " " + button + " asked " + std::to_string(Questions(path));
        if (std::string(button) == "Cancel")
          seenLines.push_back(what + " kept " + std::to_string(now == old && Inode(path) == before));
        else
          seenLines.push_back(what + " replaced " +
                              std::to_string(!now.empty() && now != old && Inode(path) != before));
        return true;
      });
    }
  }
  // The Configuration window closed by its close box, so that the menus
  // are there again for the quit.
  Then([] {
    if (Dialog_SetupDialog.showing && idleCalls % 100 == 1)
      PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(Dialog_SetupDialog.systemWindow)));
    return !Dialog_SetupDialog.showing || idleCalls > 100000;
  });
  Then(Once([] { QueueButton_PModal("Exit"); }));
  ThenQuit();
  Run();
  for (const Kind& k : kinds) {
    EXPECT_NE(std::find(seenLines.begin(), seenLines.end(), std::string(k.name) + " Cancel asked 1 kept 1"),
              seenLines.end())
        << k.name;
    EXPECT_NE(std::find(seenLines.begin(), seenLines.end(), std::string(k.name) + " Replace asked 1 replaced 1"),
              seenLines.end())
        << k.name;
  }
  for (const std::string& l : seenLines) std::printf("%s\n", l.c_str());
}

}  // namespace
