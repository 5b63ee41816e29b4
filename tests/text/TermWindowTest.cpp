/*
 * Tests for the Notebook window, which shows the "/Shell/List" text buffer in a terminal-style
 * editor window. The fixture creates a temporary folder per process, makes it the current
 * directory and creates the "/Shell" and "/Shell/List" buffers. Install then fills the list and
 * installs the window. The tests cover saving, merging and loading text files, UTF-8 conversion,
 * data-file items in each line-end mode, length limits, redraw scrolling, window events and the
 * menu. TearDown resets every module global the tests touch, so that each test starts without a
 * window, with the default filter and with line-end mode 2.
 */
#include "text/TermWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "core/IOBytes.h"
#include "core/RealTime.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "text/EditMenus.h"
#include "text/Editor.h"
#include "window/TermIO.h"

namespace {

namespace fs = std::filesystem;

class TermWindowTest : public EditorFixture {
 protected:
  // Order matters here. The previous directory is saved before the temporary folder becomes
  // current, so TearDown can restore it. "/Shell" is entered, and checked, before the list buffer
  // is created beneath it.
  void SetUp() override {
    EditorFixture::SetUp();
    InitModule_TermWindow();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Assign_Strings(savedDirectory, DefaultDir_IOBase);
    // The process id in the folder name keeps parallel test processes apart. remove_all clears
    // whatever an earlier run with the same id left behind.
    dir = fs::temp_directory_path() / ("galvora-notebook-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetDirectory_IOBase(StrIn::C(dir.string().c_str()));
    ASSERT_NE(Enter_Buffer("/Shell", Directory_Buffer), nullptr);
    List_Shell = Create_Buffer("/Shell/List", TextLines_Buffer);
    ASSERT_NE(List_Shell, nullptr);
    // Install replaces FilterProc_LineEditor with the window's glue procedure (checked in the
    // first test), so the value in force before the test is kept here.
    savedFilter = FilterProc_LineEditor;
  }

  // The list is closed before the menus are deleted, and the module's globals are reset by hand.
  // Otherwise the next Install would find a stale window, terminal or file name.
  // LineEndMode_IOBase is restored because two tests change it.
  void TearDown() override {
    ClearAnswers_PModal();
    if (List_Shell) CloseBufferWindow_EditUtility(List_Shell);
    if (Menu_TermWindow != 0) DeleteMenu_ModMenus(Menu_TermWindow);
    if (EditMenu_ModMenus != 0) DeleteMenu_ModMenus(EditMenu_ModMenus);
    Window_TermWindow = nullptr;
    Terminal_TermWindow = nullptr;
    Visible_TermWindow = false;
    InPollLoop_TermWindow = false;
    ClearingEnabled_TermWindow = false;
    FileName_TermWindow[0] = 0;
    FilterProc_LineEditor = savedFilter;
    LineEndMode_IOBase = 2;
    // The child "/Shell/List" is deleted before its parent "/Shell".
    for (const char* name : {"/Shell/List", "/Shell"}) {
      BufferHandle b = Lookup_Buffer(StrIn::C(name));
      if (b) Delete_Buffer(b);
    }
    SetDirectory_IOBase(savedDirectory);
    fs::remove_all(dir);
    EditorFixture::TearDown();
  }

  void Install(const std::vector<std::string>& lines) {
    FillBuffer(List_Shell, lines);
    Install_TermWindow(WindowParameters{80, 40, 420, 640, 22, 12}, true);
    ASSERT_NE(Window_TermWindow, nullptr);
  }
  static std::vector<std::string> Notes() { return Text(List_Shell); }
  static std::string Today() {
    char date[32];
    ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
    return date;
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Queues one scripted reply for the next modal dialog: the item that is chosen, plus (field
  // index, text) pairs to type into its fields.
  static void Answer(int16_t item, std::vector<std::pair<int16_t, std::string>> texts = {}) {
    PScriptedAnswer a;
    a.item = item;
    a.texts = std::move(texts);
    QueueAnswer_PModal(a);
  }
  // Returns the last text of the most recent dialog, or an empty string when no dialog appeared or
  // it had no texts.
  static std::string LastAlert() {
    if (Appeared_PModal().empty() || Appeared_PModal().back().texts.empty()) return "";
    return Appeared_PModal().back().texts.back();
  }

  char savedDirectory[256];
  fs::path dir;
  FilterProc_LineEditorType savedFilter = nullptr;
};

TEST_F(TermWindowTest, InstallShowsTheNotebookAtItsEnd) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 50; ++i) lines.push_back("note " + std::to_string(i));
  Install(lines);
  EXPECT_EQ(EditBuffer_EditState, List_Shell);
  EXPECT_EQ(Terminal_TermWindow, ListConsole_EditState);
  EXPECT_EQ(Console_EditState, Terminal_TermWindow);
  EXPECT_EQ(CursorLine_EditState, 50);
  EXPECT_EQ(FirstLine_EditState, 50 - WindowHeight_EditState + 1);
  EXPECT_EQ(std::string(ListTitle_Shell), "Notebook_" + Today());
  EXPECT_EQ(GetTitle_PScreen(Window_TermWindow->systemWindow), "Notebook_" + Today());
  // With no length set, the limit is 20000 lines. The menu item text at the end of the file shows
  // the same number.
  EXPECT_EQ(GetMaxLength_TermWindow(), 20000);
  EXPECT_FALSE(IsVisible_PScreen(RootWindow_Shell->systemWindow));
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_EQ(FilterProc_LineEditor, &FilterGlueProc_TermWindow);
}

TEST_F(TermWindowTest, SaveUsesTheTitleAsDefaultNameAndCanClearTheNotebook) {
  Install({"first", "second"});
  SaveNotebook_TermWindow();
  // The default name is the window title plus ".txt", placed in the current directory, which is
  // the temporary folder.
  const fs::path file = dir / ("Notebook_" + Today() + ".txt");
  EXPECT_EQ(Bytes(file), "first\nsecond\n");
  EXPECT_EQ(Notes().size(), 2u);

  // A name without extension gets ".txt"; any extension is kept.
  char name[256] = "plain";
  EXPECT_TRUE(StoreNotebook_TermWindow(name));
  EXPECT_STREQ(name, "plain.txt");
  EXPECT_TRUE(fs::exists(dir / "plain.txt"));
  char other[256] = "notes.log";
  EXPECT_TRUE(StoreNotebook_TermWindow(other));
  EXPECT_STREQ(other, "notes.log");

  // "Clear when Saved": the date and time, and an empty line.
  SetClearEnable_TermWindow(true);
  char cleared[256] = "cleared";
  EXPECT_TRUE(StoreNotebook_TermWindow(cleared));
  const std::vector<std::string> notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].substr(0, 11), Today());
  // The timestamp is the 11-character date, a space and an 8-character time: 11 + 1 + 8 = 20.
  EXPECT_EQ(notes[0].size(), 20u);  // dd-Mon-yyyy hh:mm:ss
  EXPECT_EQ(notes[1], "");

  // A failed save alerts and clears nothing.
  FillBuffer(List_Shell, {"kept"});
  // The folder "missing" does not exist, so opening the file fails. The alert text starts with
  // "Saving Failed: ".
  char bad[256];
  Assign_Strings(bad, StrIn::C((dir / "missing" / "x.txt").string().c_str()));
  EXPECT_FALSE(StoreNotebook_TermWindow(bad));
  EXPECT_EQ(LastAlert().substr(0, 15), "Saving Failed: ");
  EXPECT_EQ(Notes(), std::vector<std::string>{"kept"});
}

// The requested length is clamped to the range 100 to 100000. Shrinking the limit drops lines from
// the front, so the newest ones are kept.
TEST_F(TermWindowTest, SetLengthIsClampedAndDropsTheOldestLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i) lines.push_back("line " + std::to_string(i));
  Install(lines);
  InstallMenu_TermWindow(false, false);
  ASSERT_NE(Menu_TermWindow, 0);
  auto setLength = [](const char* answer) {
    Answer(1, {{4, answer}});
    ExecuteMenuProc_ModMenus(Menu_TermWindow, iLength_TermWindow);
  };
  setLength("50");
  EXPECT_EQ(GetMaxLength_TermWindow(), 100);
  EXPECT_EQ(Notes().size(), 100u);
  EXPECT_EQ(Notes().front(), "line 51");
  char text[80];
  GetItemText_ModMenus(Menu_TermWindow, iLength_TermWindow, text);
  EXPECT_STREQ(text, "Set Length... (100)");
  setLength("250000");
  EXPECT_EQ(GetMaxLength_TermWindow(), 100000);
  setLength("100000");
  EXPECT_EQ(GetMaxLength_TermWindow(), 100000);
  // When the dialog opens again, its field shows the current limit.
  EXPECT_EQ(Appeared_PModal().back().fields.front(), "100000");
  // The editor keeps writing at the end: new lines push the oldest out.
  SetMaxLength_TermWindow(100);
  WriteLine_TermIO("newest");
  Flush_TermIO();
  EXPECT_EQ(Notes().size(), 100u);
  EXPECT_EQ(Notes().back(), "newest");
  EXPECT_EQ(Notes().front(), "line 52");
}

TEST_F(TermWindowTest, MergeWrapsLongLinesAndLoadingReplacesTheText) {
  Install({"before"});
  InstallMenu_TermWindow(false, false);
  const fs::path file = dir / "long.txt";
  // The 300-character first line ends in CR LF and "short" ends in LF, so both line-end forms are
  // read.
  std::ofstream(file, std::ios::binary) << std::string(300, 'x') << "\r\nshort\n";
  // Field 8 of the merge dialog is given the path of the file to merge.
  Answer(1, {{8, file.string()}});
  ExecuteMenuProc_ModMenus(Menu_TermWindow, iMerge_TermWindow);
  const std::vector<std::string> notes = Notes();
  // Merging appends a blank line and a "Merged file:" header. The long line is wrapped into 127 +
  // 127 + 46 = 300 characters, and "short" follows: 7 lines in all.
  ASSERT_EQ(notes.size(), 7u);
  EXPECT_EQ(notes[0], "before");
  EXPECT_EQ(notes[1], "");
  EXPECT_EQ(notes[2], "Merged file: " + file.string());
  EXPECT_EQ(notes[3], std::string(127, 'x'));
  EXPECT_EQ(notes[4], std::string(127, 'x'));
  EXPECT_EQ(notes[5], std::string(46, 'x'));
  EXPECT_EQ(notes[6], "short");

  // Without merging: an empty line, then the file's lines.
  const fs::path two = dir / "two.txt";
  // A lone CR also splits lines, and a last line with no line end is still read.
  std::ofstream(two, std::ios::binary) << "one\rtwo";
  EXPECT_TRUE(Revert_TermWindow(StrIn::C(two.string().c_str()), false));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"", "one", "two"}));
  // A file that cannot be read leaves the Notebook as it was.
  EXPECT_FALSE(Revert_TermWindow(StrIn::C((dir / "none.txt").string().c_str()), false));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"", "one", "two"}));
}

// Text files are UTF-8 on this platform: the Notebook's 8-bit characters
// are converted at the file's edge and come back as the same bytes; the
// data-file item keeps the 8-bit bytes.
TEST_F(TermWindowTest, TextFilesAreUTF8AndComeBackAsTheSameBytes) {
  // Bytes 1 to 255 without CR and LF make 253 characters. These split into rows of 120, 120 and
  // 13.
  std::string every;  // every 8-bit character but the line ends
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') every.push_back(char(c));
  const std::vector<std::string> lines = {"25 \xA1" "C", "3 \xB5" "A", "R = 5 \xBD", every.substr(0, 120),
                                          every.substr(120, 120), every.substr(240)};
  Install(lines);
  char name[256];
  Assign_Strings(name, StrIn::C((dir / "utf8.txt").string().c_str()));
  ASSERT_TRUE(StoreNotebook_TermWindow(name));
  const std::string bytes = Bytes(dir / "utf8.txt");
  // Each 8-bit character in these three lines becomes a two-byte sequence in the file, and ASCII
  // bytes stay as they are.
  const std::string head = "25 \xC2\xB0" "C\n3 \xC2\xB5" "A\nR = 5 \xCE\xA9\n";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  ASSERT_EQ(fs::path(name).extension(), ".txt");
  // Valid UTF-8 as an independent decoder sees it.
  std::ofstream(dir / "check.py") << "import sys\nopen(sys.argv[1], encoding='utf-8', errors='strict').read()\n";
  // python3 exits with status 0 only if the strict UTF-8 read of the saved file succeeds.
  const std::string check = "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "utf8.txt").string();
  EXPECT_EQ(std::system(check.c_str()), 0);

  // The list is overwritten first, so the reload has to restore the text from the file. Reverting
  // puts a blank line before the file's lines.
  FillBuffer(List_Shell, {"other"});
  ASSERT_TRUE(Revert_TermWindow(name, false));
  std::vector<std::string> expected = {""};
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(Notes(), expected);

  // An 8-bit file of an older system is taken byte for byte.
  std::ofstream(dir / "old.txt", std::ios::binary) << "25 \xA1" "C\n";
  ASSERT_TRUE(Revert_TermWindow(StrIn::C((dir / "old.txt").string().c_str()), false));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"", "25 \xA1" "C"}));

  // The data-file item keeps the 8-bit bytes.
  IOHandle file;
  const fs::path item = dir / "item.dat";
  ASSERT_TRUE(Open_IOBytes(StrIn::C(item.string().c_str()), nullptr, IORead | IOWrite | IOCreate, file));
  int32_t length = 0;
  // The list now holds the blank line and the 8-bit line. Written at offset 0 in line-end mode 2,
  // the item is therefore "\n" followed by the line and "\n", without conversion to UTF-8.
  EXPECT_TRUE(AppendNotebook_TermWindow(file, 0, length));
  Close_IOBytes(file);
  EXPECT_EQ(Bytes(item), "\n25 \xA1" "C\n");
}

// A name the 8-bit set cannot spell (a data file named in Greek) reaches
// the Notebook in the program's escape; the text file holds the name as it
// stands on disk, and reading the file gives the Notebook's bytes again.
// Any other 0xF0 stays the logo and comes back as it was.
TEST_F(TermWindowTest, NamesBeyondTheEightBitSetAreSavedAsTheirCharacters) {
  const std::vector<std::string> lines = {
      "Opened /data/\xF0" "03B1\xF0" "03B2\xF0" "03B3.dat",  // αβγ
      "\x8E" "tude \xF0" "D83D\xF0" "DE00",                  // étude and a character beyond 65,536
      "\xF0 logo, \xF0" "DCE9 a byte that was no UTF-8, \xF0" "0041 no escape"};
  Install(lines);
  char name[256];
  Assign_Strings(name, StrIn::C((dir / "greek.txt").string().c_str()));
  ASSERT_TRUE(StoreNotebook_TermWindow(name));
  // The file holds the names as UTF-8. The last line checks that the other 0xF0 uses all turn into
  // the same three bytes, with the text after them kept as typed.
  EXPECT_EQ(Bytes(dir / "greek.txt"),
            "Opened /data/\xCE\xB1\xCE\xB2\xCE\xB3.dat\n"
            "\xC3\xA9tude \xF0\x9F\x98\x80\n"
            "\xEF\xA3\xBF logo, \xEF\xA3\xBF" "DCE9 a byte that was no UTF-8, \xEF\xA3\xBF" "0041 no escape\n");
  FillBuffer(List_Shell, {"other"});
  // Reading the file converts those bytes back, so the list matches the original lines byte for
  // byte.
  ASSERT_TRUE(Revert_TermWindow(name, false));
  std::vector<std::string> expected = {""};
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(Notes(), expected);
}

TEST_F(TermWindowTest, TheNotebookItemIsWrittenAndReadBackInEveryLineEndMode) {
  Install({});
  const std::vector<std::string> lines = {"first line", "", "third\tline"};
  struct Mode {
    int16_t mode;
    const char* end;
  } modes[] = {{2, "\n"}, {0, "\r"}, {1, "\r\n"}};
  for (const Mode& m : modes) {
    LineEndMode_IOBase = m.mode;
    FillBuffer(List_Shell, lines);
    const fs::path path = dir / ("item" + std::to_string(m.mode) + ".dat");
    IOHandle file;
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IORead | IOWrite | IOCreate, file));
    // Six header bytes are written before the item, so the item starts at offset 6 and the header
    // must survive the append.
    int32_t n = 6;
    ASSERT_TRUE(Write_IOBytes(file, n, "HEADER"));
    int32_t length = -1;
    // length receives the size of the item alone. For mode 1 that is 10 + 2 + 2 + 10 + 2 = 26
    // bytes.
    EXPECT_TRUE(AppendNotebook_TermWindow(file, 6, length));
    Close_IOBytes(file);
    const std::string expected = std::string("first line") + m.end + m.end + "third\tline" + m.end;
    EXPECT_EQ(Bytes(path), "HEADER" + expected) << m.mode;
    EXPECT_EQ(length, int32_t(expected.size())) << m.mode;

    FillBuffer(List_Shell, {"other notes"});
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IORead, file));
    // The load reads exactly length bytes from offset 6 and replaces the list. As with a revert, a
    // blank line comes first.
    EXPECT_TRUE(LoadNotebook_TermWindow(file, 6, length));
    Close_IOBytes(file);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"", "first line", "", "third\tline"})) << m.mode;
  }
  // No dialog appeared in any of the three modes, so none of the writes or loads raised an alert.
  EXPECT_TRUE(Appeared_PModal().empty());
}

// A Notebook line of the full 255 characters comes back as one line, and a
// longer one as pieces of 255.
TEST_F(TermWindowTest, TheNotebookItemKeepsLinesOfTheFullLength) {
  Install({});
  // CR LF mode makes each line end two bytes long, so a 255-character line is followed by two
  // line-end bytes.
  LineEndMode_IOBase = 1;  // CR LF
  const std::string full(255, 'f');
  const std::string longer(256, 'g');
  FillBuffer(List_Shell, {full, "after", longer});
  const fs::path path = dir / "full.dat";
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IORead | IOWrite | IOCreate, file));
  int32_t length = -1;
  EXPECT_TRUE(AppendNotebook_TermWindow(file, 0, length));
  Close_IOBytes(file);

  FillBuffer(List_Shell, {"other notes"});
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IORead, file));
  EXPECT_TRUE(LoadNotebook_TermWindow(file, 0, length));
  Close_IOBytes(file);
  // The 256-character line comes back as a 255-character piece and a one-character piece "g".
  EXPECT_EQ(Notes(), (std::vector<std::string>{"", full, "after", longer.substr(0, 255), "g"}));
}

TEST_F(TermWindowTest, AFailedLoadKeepsTheNotes) {
  Install({"keep me", "and me"});
  const fs::path path = dir / "short.dat";
  std::ofstream(path, std::ios::binary) << "0123456789";
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IORead, file));
  // The item reaches beyond the end of the file.
  EXPECT_FALSE(LoadNotebook_TermWindow(file, 4, 100));
  EXPECT_EQ(LastAlert().substr(0, 25), "Loading notebook failed: ");
  EXPECT_EQ(Notes(), (std::vector<std::string>{"keep me", "and me"}));
  // An item of length 0 leaves one empty line and no alert.
  ClearAppeared_PModal();
  // A zero-length item still returns false, but it replaces the list with one empty line and shows
  // no alert.
  EXPECT_FALSE(LoadNotebook_TermWindow(file, 0, 0));
  EXPECT_EQ(Notes(), std::vector<std::string>{""});
  EXPECT_TRUE(Appeared_PModal().empty());
  Close_IOBytes(file);
}

TEST_F(TermWindowTest, RangesAndTheLastLine) {
  Install({"a", "b", "c", "d"});
  const fs::path path = dir / "range.txt";
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.string().c_str()), nullptr, IOWrite | IOCreate, file));
  // The range covers line numbers 2 to 3, counting from 1 and including both ends. Each line is
  // written with an LF.
  EXPECT_TRUE(StoreRange_TermWindow(file, 2, 3));
  Close_IOBytes(file);
  EXPECT_EQ(Bytes(path), "b\nc\n");
  // Only the text of the last line changes; no line is added.
  ReplaceLastLine_TermWindow("D!");
  EXPECT_EQ(Notes().back(), "D!");
  EXPECT_EQ(Notes().size(), 4u);
}

// The Notebook window's rows as its last redraw drew them, top to bottom
// (the text runs of each baseline joined, trailing blanks dropped).
std::vector<std::string> DrawnRows(const std::string& title) {
  // The rows are keyed by baseline and then by horizontal position. std::map keeps both keys in
  // ascending order, so runs are joined left to right and rows come out in order. Text drawn in
  // any other port is ignored.
  std::map<int32_t, std::map<int32_t, std::string>> rows;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Text" && op.port == title) rows[op.from.v][op.from.h] += op.text;
  std::vector<std::string> out;
  for (const auto& [v, runs] : rows) {
    std::string row;
    for (const auto& [h, text] : runs) row += text;
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out.push_back(row);
  }
  return out;
}

// As a terminal does: a Notebook window that showed its last line shows the
// newest line after a write; one scrolled back keeps its place.
TEST_F(TermWindowTest, NewLinesScrollIntoViewWhenTheBottomWasShown) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 50; ++i) lines.push_back("note " + std::to_string(i));
  Install(lines);
  const std::string title = GetTitle_PScreen(Window_TermWindow->systemWindow);
  // The same check runs once with the Notebook active and once with it in the background. Each
  // pass writes three lines and logs only the redraw that follows.
  for (uint8_t kind : {Activate_KeyKind, Deactivate_KeyKind}) {
    SCOPED_TRACE(kind == Activate_KeyKind ? "the Notebook active" : "the Notebook in the background");
    ProcessEvent_TermWindow(kind, 0, 0);
    Update_TermWindow();
    for (int i = 1; i <= 3; ++i) WriteLine_TermIO(StrIn::C(("fresh " + std::to_string(i)).c_str()));
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    Update_TermWindow();  // the window's next redraw
    const std::vector<std::string> rows = DrawnRows(title);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "fresh 3");
    SetLogging_PDraw(false);
  }
  // Scrolled back to the first line while active: new lines leave the view.
  ProcessEvent_TermWindow(Activate_KeyKind, 0, 0);
  Top_EditKeys(1);
  const int32_t first = FirstLine_EditState;
  WriteLine_TermIO("unseen");
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Update_TermWindow();
  const std::vector<std::string> rows = DrawnRows(title);
  SetLogging_PDraw(false);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(FirstLine_EditState, first);
  EXPECT_EQ(rows.front(), "note 1");
  for (const std::string& r : rows) EXPECT_NE(r, "unseen");
}

TEST_F(TermWindowTest, WindowEvents) {
  Install({"one", "two"});
  // F5 belongs to the window switch: the editor never sees it.
  MessageActive_EditState = false;
  // F1_KeyKind + 4 is the F5 key. It leaves MessageActive_EditState false, while the Insert key
  // that follows reaches the editor and sets it.
  ProcessEvent_TermWindow(F1_KeyKind + 4, 0, 0);
  EXPECT_FALSE(MessageActive_EditState);
  ProcessEvent_TermWindow(Insert_KeyKind, 0, 0);
  EXPECT_TRUE(MessageActive_EditState);
  // Lines written while the window is inactive: activating it moves the
  // editor's cursor to the last line.
  ProcessEvent_TermWindow(Activate_KeyKind, 0, 0);
  EXPECT_TRUE(InPollLoop_TermWindow);
  Cursor(1, 2);
  ProcessEvent_TermWindow(Deactivate_KeyKind, 0, 0);
  EXPECT_FALSE(InPollLoop_TermWindow);
  WriteLine_TermIO("three");
  WriteLine_TermIO("four");
  ProcessEvent_TermWindow(Activate_KeyKind, 0, 0);
  EXPECT_TRUE(InPollLoop_TermWindow);
  EXPECT_EQ(CursorLine_EditState, 4);
  EXPECT_EQ(CursorColumn_EditState, 1);
  EXPECT_EQ(Notes().back(), "four");
  // The close box only hides the window.
  ProcessEvent_TermWindow(WindowClose_KeyKind, 0, 0);
  EXPECT_FALSE(Visible_TermWindow);
  EXPECT_FALSE(IsVisible_PScreen(Window_TermWindow->systemWindow));
  EXPECT_EQ(Notes().size(), 4u);
  DoOpen_TermWindow();
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_TRUE(IsInFront_TermWindow());
}

TEST_F(TermWindowTest, TheMenuAndItsChecks) {
  Install({"x"});
  CreateMenu_TermWindow();
  InstallMenu_TermWindow(true, true);
  ASSERT_NE(EditMenu_ModMenus, 0);
  // The 16 items include three "-" separators. The length item shows the current limit, which is
  // the default 20000 here.
  const char* texts[] = {"Save", "Save As...", "Merge...", "Print...", "-", "Clear when Saved", "Clear",
                         "Set Length... (20000)", "Line Numbers", "-", "Font Size...", "File Format", "-",
                         "Zoom In", "Zoom Out", "Show Notebook"};
  ASSERT_EQ(CountItems_ModMenus(Menu_TermWindow), 16);
  for (int32_t i = 1; i <= 16; ++i) {
    char text[80];
    GetItemText_ModMenus(Menu_TermWindow, i, text);
    EXPECT_STREQ(text, texts[i - 1]);
  }
  EXPECT_EQ(iOpen_TermWindow, 16);
  // Each toggle item sets its global and puts a check mark on its menu item.
  ExecuteMenuProc_ModMenus(Menu_TermWindow, iClearEnable_TermWindow);
  EXPECT_TRUE(ClearingEnabled_TermWindow);
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_TermWindow, iClearEnable_TermWindow));
  ExecuteMenuProc_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow);
  EXPECT_TRUE(ShowLineNumbers_EditState);
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow));
  // After Clear, the list holds two lines.
  ExecuteMenuProc_ModMenus(Menu_TermWindow, iClear_TermWindow);
  EXPECT_EQ(Notes().size(), 2u);
}

}  // namespace
