#include "dialogs/FileSelect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ModalFixture.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "dialogs/ScrollBars.h"
#include "platform/PBackend.h"

namespace fs = std::filesystem;

namespace {

class FileSelectTest : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    InitModule_FileSelect();
    Initialize_FileSelect();
    InitModule_IOBase();
    Initialize_IOBase();
    Assign_Strings(savedDirectory, DefaultDir_IOBase);
    savedCwd = fs::current_path();
    dir = fs::path(::testing::TempDir()) / ("fileselect_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    for (const char* name : {"SCALE.STK", "sc1.stk", "SCALE.BAK", "XSC.STK", "notes.TXT", "notes.txt.bak", "a.b.txt",
                             "best", "test", "README", ".hidden", "sub/inner.txt"})
      std::ofstream(dir / name) << "x";
    folder = dir.string() + "/";
  }
  void TearDown() override {
    InUse_FileSelect = nullptr;
    SetDirectory_IOBase(savedDirectory);
    fs::current_path(savedCwd);
    fs::remove_all(dir);
    ModalFixture::TearDown();
  }
  // Answers the next chooser with a text in its name field and its button.
  static void Choose(const std::string& name) {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{8, name}};
    QueueAnswer_PModal(a);
  }
  static PPoint RowPoint(PDialog* d, int32_t row) {
    PPoint p = PointIn(d, 6);
    p.v += row * 15;
    return p;
  }

  char savedDirectory[256];
  fs::path savedCwd;
  fs::path dir;
  std::string folder;
};

TEST_F(FileSelectTest, PatternsListMatchingFilesAndEveryFolder) {
  struct Case {
    const char* pattern;
    std::vector<std::string> listed;
  };
  const std::vector<std::string> all = {"README", "SCALE.BAK", "SCALE.STK", "XSC.STK", "a.b.txt", "best",
                                        "notes.TXT", "notes.txt.bak", "sc1.stk", "sub/", "test"};
  const Case cases[] = {
      {"SC*.STK", {"SCALE.STK", "sc1.stk", "sub/"}},
      {"*.txt", {"notes.TXT", "sub/"}},
      {"*t", {"best", "sub/"}},
      {"*.TX?", {"notes.TXT", "sub/"}},
      {"*", all},
      {"*.*", all},
  };
  for (const Case& c : cases) {
    char path[256];
    Assign_Strings(path, StrIn::C(folder.c_str()));
    EXPECT_FALSE(Select_FileSelect(path, StrIn::C(c.pattern), 1, "Open scale file"));
    EXPECT_EQ(Last().name, "Open");
    EXPECT_EQ(Last().list, c.listed) << c.pattern;
    EXPECT_EQ(std::string(path), folder);
  }
}

TEST_F(FileSelectTest, OpenGivesTheFullPathAndSetsTheDirectoryOnlyWithBit3) {
  char path[256] = "";
  Choose(folder + "sc1.stk");
  ASSERT_TRUE(Select_FileSelect(path, "SC*.STK", 1, "Scale"));
  EXPECT_EQ(std::string(path), folder + "sc1.stk");
  EXPECT_STREQ(DefaultDir_IOBase, savedDirectory);
  Choose(folder + "sub/inner.txt");
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 9, "Merge"));
  EXPECT_EQ(std::string(path), folder + "sub/inner.txt");
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder + "sub/");
  // A file the pattern does not list cannot be opened by its name either.
  Assign_Strings(path, "unchanged");
  Choose(folder + "XSC.STK");
  EXPECT_FALSE(Select_FileSelect(path, "SC*.STK", 1, "Scale"));
  EXPECT_STREQ(path, "unchanged");
}

TEST_F(FileSelectTest, SaveOpensInTheFolderWithTheNameProposed) {
  std::string proposed = folder + "sub/new.txt";
  char path[256];
  Assign_Strings(path, StrIn::C(proposed.c_str()));
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 2, "Save notebook"));
  EXPECT_EQ(std::string(path), proposed);
  EXPECT_EQ(Last().name, "Save");
  EXPECT_EQ(Last().fields, std::vector<std::string>{"new.txt"});
  ASSERT_GE(Last().texts.size(), 3u);
  EXPECT_EQ(Last().texts[0], "Save notebook");
  EXPECT_EQ(Last().texts[1], folder + "sub/");
  const std::string& free = Last().texts.back();
  ASSERT_GT(free.size(), 5u);
  EXPECT_EQ(free.substr(free.size() - 5), " free");
  EXPECT_NE(free.find("B free"), std::string::npos);
  // The name may be typed with another folder.
  Choose(folder + "other.txt");
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 2, "Save notebook"));
  EXPECT_EQ(std::string(path), folder + "other.txt");
}

// Enter on the name of an existing folder goes into it and uses the name
// up: Save right after it offers no name, so nothing of the folder's name
// is made inside it; a name typed then is saved there.
TEST_F(FileSelectTest, SaveAfterEnteringAFolderByItsNameDoesNotNameItAgain) {
  char path[256];
  Assign_Strings(path, StrIn::C((folder + "sub").c_str()));
  Choose("sub");          // Enter on the proposed name, a folder
  QueueItem_PModal(1);    // Save: no name now, refused
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(Select_FileSelect(path, "*", 2, "PICT folder"));
  EXPECT_EQ(std::string(path), folder + "sub");
  Choose("sub");
  Choose("pictures");
  ASSERT_TRUE(Select_FileSelect(path, "*", 2, "PICT folder"));
  EXPECT_EQ(std::string(path), folder + "sub/pictures");
}

TEST_F(FileSelectTest, CancelLeavesThePathWithoutAMessage) {
  for (uint16_t kind : {1, 2, 4}) {
    ClearAppeared_PModal();
    char path[256];
    Assign_Strings(path, StrIn::C((folder + "x.txt").c_str()));
    QueueButton_PModal("Cancel");
    EXPECT_FALSE(Select_FileSelect(path, "*.txt", kind, ""));
    EXPECT_EQ(std::string(path), folder + "x.txt");
    EXPECT_EQ(Appeared_PModal().size(), 1u);
    EXPECT_STREQ(DefaultDir_IOBase, savedDirectory);
  }
}

// A chosen folder's path is that folder's own path, its name not doubled.
TEST_F(FileSelectTest, ChosenFolderIsTheFolderItself) {
  char path[256];
  Assign_Strings(path, StrIn::C(folder.c_str()));
  Choose("sub");
  ASSERT_TRUE(Select_FileSelect(path, "*", 4, "Data path"));
  EXPECT_EQ(std::string(path), folder + "sub/");
  EXPECT_EQ(Last().list, std::vector<std::string>{"sub/"});
  // Clicking the folder in the list, then Choose.
  Assign_Strings(path, StrIn::C(folder.c_str()));
  Shown_PModal = [](PDialog* d) { PostClick_PEvents(RowPoint(d, 0)); };
  ASSERT_TRUE(Select_FileSelect(path, "*", 12, "Data path"));
  EXPECT_EQ(std::string(path), folder + "sub/");
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder + "sub/");
  // Nothing selected: the folder shown.
  Shown_PModal = nullptr;
  Assign_Strings(path, StrIn::C(folder.c_str()));
  ASSERT_TRUE(Select_FileSelect(path, "*", 4, "Data path"));
  EXPECT_EQ(std::string(path), folder);
}

TEST_F(FileSelectTest, KeyboardAndMouseWalkTheFolders) {
  char path[256];
  Assign_Strings(path, StrIn::C((folder + "sub/").c_str()));
  QueueButton_PModal("Parent");
  Choose("notes.TXT");
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 1, "Open"));
  EXPECT_EQ(std::string(path), folder + "notes.TXT");
  // Double-click into "sub/" (the second row), then the arrow and Return.
  Assign_Strings(path, StrIn::C(folder.c_str()));
  Shown_PModal = [](PDialog* d) {
    PostClick_PEvents(RowPoint(d, 1));
    PostClick_PEvents(RowPoint(d, 1));
    PostKey_PEvents(31);
    PostKey_PEvents(13);
  };
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 1, "Open"));
  EXPECT_EQ(std::string(path), folder + "sub/inner.txt");
}

// Names beyond ASCII: a Greek name another program put on the disk is
// listed in the form the program keeps for it and opens; "é" and "µ" typed
// into a save chooser reach the disk in UTF-8.
TEST_F(FileSelectTest, NamesBeyondAsciiAreListedOpenedAndSavedInUTF8) {
  std::ofstream(dir / "\xCE\xB1\xCE\xB2.dat") << "greek";
  const std::string greek = "\xF0" "03B1\xF0" "03B2.dat";
  char path[256];
  Assign_Strings(path, StrIn::C(folder.c_str()));
  Shown_PModal = [](PDialog* d) {
    PostClick_PEvents(RowPoint(d, 1));
    PostClick_PEvents(RowPoint(d, 1));
  };
  ASSERT_TRUE(Select_FileSelect(path, "*.dat", 1, "Open"));
  Shown_PModal = nullptr;
  EXPECT_EQ(Last().list, (std::vector<std::string>{"sub/", greek}));
  EXPECT_EQ(std::string(path), folder + greek);
  char data[16] = "";
  int32_t n = sizeof data;
  LoadFile_IOBytes(path, nullptr, n, data);
  EXPECT_EQ(std::string(data, size_t(std::max(n, 0))), "greek");

  // Saving under a typed name with "é" and "µ", into a folder that was
  // chosen in the list.
  Assign_Strings(path, StrIn::C((folder + "x.txt").c_str()));
  Choose("sub/\x8E" "t 5 \xB5M.txt");
  ASSERT_TRUE(Select_FileSelect(path, "*.txt", 2, "Save"));
  EXPECT_EQ(std::string(path), folder + "sub/\x8E" "t 5 \xB5M.txt");
  n = 4;
  ASSERT_TRUE(SaveFile_IOBytes(path, nullptr, n, "data"));
  std::ifstream saved(dir / "sub" / "\xC3\xA9t 5 \xC2\xB5M.txt");
  std::string back;
  saved >> back;
  EXPECT_EQ(back, "data");
}

// Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V in the name field, against the
// program's clipboard.
TEST_F(FileSelectTest, CommandKeysEditTheNameFieldThroughTheProgramsClipboard) {
  constexpr uint8_t kRight = 29;  // ends the selection the proposal starts with
  struct Case {
    const char* clipboard;
    std::vector<uint8_t> keys;  // upper case: with Ctrl
    const char* chosen;
    const char* clipboardAfter;
  };
  const Case cases[] = {
      {"", {kRight, 'A', 'C', 'x', 'V'}, "xnew.txt", "new.txt"},
      {"", {kRight, 'A', 'X', 'V', 'V'}, "new.txtnew.txt", "new.txt"},
      {"from program.txt", {kRight, 'A', 'V'}, "from program.txt", "from program.txt"},
      {"kept\rsecond line", {kRight, 'A', 'V'}, "kept", "kept\rsecond line"},  // nothing copied: all stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    SetClipboardText_PBackend(c.clipboard);
    SetTextScrap_PModal("");
    static std::vector<uint8_t> keys;
    keys = c.keys;
    Shown_PModal = [](PDialog*) {
      for (uint8_t k : keys) {
        if (k >= 'A' && k <= 'Z') PostKey_PEvents(uint8_t(k - 'A' + 'a'), 0, CmdKey_PEvents);
        else PostKey_PEvents(k);
      }
      PostKey_PEvents(13);
    };
    char path[256];
    Assign_Strings(path, StrIn::C((folder + "new.txt").c_str()));
    ASSERT_TRUE(Select_FileSelect(path, "*.txt", 2, "Save"));
    EXPECT_EQ(std::string(path), folder + c.chosen);
    EXPECT_EQ(GetClipboardText_PBackend(), c.clipboardAfter);
  }
}

// The wheel over the list scrolls it, within its ends.
TEST_F(FileSelectTest, TheWheelScrollsTheList) {
  InitModule_ScrollBars();  // installs the program's wheel
  fs::create_directories(dir / "many");
  for (int i = 0; i < 40; ++i) std::ofstream(dir / "many" / ("f" + std::to_string(100 + i))) << "x";
  struct Case {
    std::vector<int32_t> turns;
    const char* picked;
  };
  const Case cases[] = {
      {{-2}, "f106"},
      {{-1, -1, 1}, "f103"},
      {{5}, "f100"},        // not above the first row
      {{-20}, "f127"},      // not below the last page (40 entries, 13 rows shown)
  };
  for (const Case& c : cases) {
    static std::vector<int32_t> turns;
    turns = c.turns;
    Shown_PModal = [](PDialog* d) {
      for (int32_t t : turns) PostWheel_PEvents(PointIn(d, 6), t);
      PostClick_PEvents(RowPoint(d, 0));
      PostKey_PEvents(13);
    };
    char path[256];
    Assign_Strings(path, StrIn::C((folder + "many/").c_str()));
    ASSERT_TRUE(Select_FileSelect(path, "*", 1, "Open"));
    EXPECT_EQ(std::string(path), folder + "many/" + c.picked);
  }
}

}  // namespace

namespace {

int32_t ReplaceQuestions(const std::string& path) {
  int32_t n = 0;
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts)
      n += t == "Replace existing \"" + path + "\" ?" && r.defaultItem == 2 &&
           r.buttons == std::vector<std::string>{"Cancel", "Replace"};
  return n;
}

}  // namespace

// A save chooser asks before it gives back an existing file's name, unless
// its caller asks about that file itself: the label export with its own
// question, or a caller that completes a name typed without extension.
// Cancel goes back to the chooser; with nobody there to answer it ends.
TEST_F(FileSelectTest, SaveAsksBeforeReplacingUnlessTheCallerAsksItself) {
  struct Case {
    uint16_t kind;
    const char* typed;
    const char* answer;  // the question's button, "" none queued
    bool chosen;
    int32_t questions;
  };
  const Case cases[] = {
      {2, "notes.TXT", "Replace", true, 1},
      {2, "notes.TXT", "Cancel", false, 1},
      {2 | OwnQuestion_FileSelect, "notes.TXT", "", true, 0},
      {2 | CompletesBareName_FileSelect, "README", "", true, 0},
      {2 | CompletesBareName_FileSelect, "notes.TXT", "Replace", true, 1},
      {2, "new.txt", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " kind " + std::to_string(c.kind) + " " + c.answer);
    ClearAppeared_PModal();
    char path[256] = "unchanged";
    Choose(folder + c.typed);
    if (c.answer[0] != 0) QueueButton_PModal(c.answer);
    EXPECT_EQ(Select_FileSelect(path, "*", c.kind, "Save"), c.chosen);
    EXPECT_EQ(std::string(path), c.chosen ? folder + c.typed : "unchanged");
    EXPECT_EQ(ReplaceQuestions(folder + c.typed), c.questions);
    // Cancel with nobody there to choose again ends the chooser at once.
    EXPECT_EQ(Appeared_PModal().size(), size_t(1 + c.questions));
    EXPECT_EQ(QueuedAnswers_PModal(), 0);
  }
  // A caller that refuses names of another extension is left to refuse
  // them, without a question first.
  ClearAppeared_PModal();
  char other[256] = "";
  Choose(folder + "notes.TXT");
  ASSERT_TRUE(Select_FileSelect(other, "*.pgf", 2 | RefusesOtherNames_FileSelect, "Save"));
  EXPECT_EQ(ReplaceQuestions(folder + "notes.TXT"), 0);
  // The file survived its Cancel.
  std::ifstream kept(dir / "notes.TXT");
  std::string back;
  kept >> back;
  EXPECT_EQ(back, "x");
  // Cancel in the question with another name waiting: the chooser stays.
  ClearAppeared_PModal();
  char path[256] = "";
  Choose(folder + "notes.TXT");
  QueueButton_PModal("Cancel");
  Choose(folder + "other.txt");
  ASSERT_TRUE(Select_FileSelect(path, "*", 2, "Save"));
  EXPECT_EQ(std::string(path), folder + "other.txt");
  EXPECT_EQ(ReplaceQuestions(folder + "notes.TXT"), 1);
}

// Names a save must not take are refused with a message, and the chooser
// stays: a file nobody may write and a file the program keeps open.
TEST_F(FileSelectTest, SaveRefusesAFileThatMayOnlyBeReadOrIsInUse) {
  fs::permissions(dir / "best", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  static std::string inUse;
  inUse = folder + "test";
  InUse_FileSelect = [](StrIn p) { return std::string(p.s) == inUse; };
  struct Case {
    const char* typed;
    std::string message;
  };
  const Case cases[] = {
      {"best", "Cannot replace \"" + folder + "best\": the file may only be read."},
      {"test", "Cannot replace \"" + folder + "test\": it is the open data file."},
  };
  for (const Case& c : cases) {
    ClearAppeared_PModal();
    char path[256] = "unchanged";
    Choose(folder + c.typed);
    QueueButton_PModal("OK");
    QueueButton_PModal("Cancel");
    EXPECT_FALSE(Select_FileSelect(path, "*", 2, "Save"));
    EXPECT_STREQ(path, "unchanged");
    std::vector<std::string> texts;
    for (const PModalRecord& r : Appeared_PModal()) texts.insert(texts.end(), r.texts.begin(), r.texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end()) << c.typed;
    EXPECT_EQ(ReplaceQuestions(folder + c.typed), 0);
    std::ifstream kept(dir / c.typed);
    std::string back;
    kept >> back;
    EXPECT_EQ(back, "x");
  }
  InUse_FileSelect = nullptr;
}
