/*
 * Tests the TermIO writer. Text pieces are gathered into lines of the "/Shell/List" buffer and
 * echoed to the Notebook terminal when a console is set. The tests also cover numbers written in
 * fields, alert lines, the clear-screen separator, flushing, the core Notebook hooks and the
 * buffer's line limit. InitModule_TermIO runs once per process; the fixture records the hooks from
 * before and after that call. It installs TermIO's hooks before each test and restores the earlier
 * hooks afterwards, so other suites keep theirs. Every test starts with an empty list buffer and
 * Written_TermIO false.
 */
#include "window/TermIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerminalFixture.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/RealTime.h"

namespace {

// The core's Notebook hooks as TermIO installs them, and as they were
// before; each test runs with TermIO's and leaves the others in place.
struct HookSet {
  // The three text hooks and the line-end hook, in the order Current() reads them and Install()
  // writes them back.
  NotebookTextProc string, line, alert;
  NotebookProc ln;
  static HookSet Current() { return HookSet{WriteString_Hooks, WriteLine_Hooks, WriteAlertLine_Hooks, WriteLn_Hooks}; }
  void Install() const {
    WriteString_Hooks = string;
    WriteLine_Hooks = line;
    WriteAlertLine_Hooks = alert;
    WriteLn_Hooks = ln;
  }
};

class TermIOTest : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // InitModule_TermIO is called only on the first SetUp, so the hook snapshots are taken once
    // and kept in the static members below.
    static bool first = true;
    if (first) {
      first = false;
      before = HookSet::Current();
      InitModule_TermIO();
      termIO = HookSet::Current();
    }
    termIO.Install();
    Flush_TermIO();
    list = Lookup_Buffer("/Shell/List");
    // If the list buffer does not exist yet, writing one character and flushing makes TermIO
    // create it; it is emptied right after.
    if (!list) {
      Write_TermIO('x');
      Flush_TermIO();
      list = Lookup_Buffer("/Shell/List");
    }
    ASSERT_NE(list, nullptr);
    Remove_BufferText(list, 1, RecordCount_BufferText(list));
    Written_TermIO = false;
  }
  void TearDown() override {
    Flush_TermIO();
    before.Install();
    TerminalFixture::TearDown();
  }

  // The 300-byte array is enough because the list buffer keeps at most 256 characters per line
  // (see the long-line test).
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300];
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    return out;
  }
  // The text one writer call produces, as the Notebook line it ends.
  template <class F>
  std::string Written(F write) {
    write();
    WriteLn_TermIO();
    std::vector<std::string> l = Lines();
    return l.empty() ? "<none>" : l.back();
  }
  // The Notebook window's console: term, also the editor's console.
  void OpenConsole() {
    // Sets both console pointers to the fixture's terminal and starts with an empty draw log, so
    // only this test's drawing is counted.
    ListConsole_EditState = term;
    Console_EditState = term;
    Window_EditState = window;
    SetLogging_PDraw(true);
    ClearLog_PDraw();
  }
  // Each "ScrollRect" in the draw log marks one fresh console line being opened.
  int32_t Scrolls() const {
    int32_t n = 0;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "ScrollRect") ++n;
    return n;
  }

  // These are static because the snapshots are taken only on the first SetUp and must outlive each
  // fixture object.
  static inline HookSet before{}, termIO{};
  BufferHandle list = nullptr;
};

// Nothing reaches the buffer before the line end, yet both pieces are drawn at once as separate
// texts. One console line is opened for the pair, and the last text's baseline lies on the bottom
// row at TextTop + row*LineHeight + FontAscent.
TEST_F(TermIOTest, PiecesOfALineBecomeOneNotebookLineAndOneConsoleLine) {
  OpenConsole();
  WriteString_TermIO("a");
  WriteString_TermIO("b");
  EXPECT_TRUE(Written_TermIO);
  EXPECT_TRUE(Lines().empty());
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab"}));
  std::vector<std::string> texts = LoggedTexts_PDraw();
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  // Both on the bottom line, after one fresh line was opened.
  EXPECT_EQ(Scrolls(), 1);
  EXPECT_EQ(term->Row, term->RegionBottom - 1);
  EXPECT_EQ(term->Column, 2);
  EXPECT_EQ(Log_PDraw().back().from.v, term->TextTop + (term->RegionBottom - 1) * term->LineHeight + term->FontAscent);
}

// A fresh console line is opened when text or a line end arrives after a finished line. "x" opens
// the first, the second line end opens a blank one, and "y" opens the third.
TEST_F(TermIOTest, TwoLineEndsInARowGiveAnEmptyLineAndOneBlankConsoleLine) {
  OpenConsole();
  WriteString_TermIO("x");
  WriteLn_TermIO();
  EXPECT_EQ(Scrolls(), 1);
  WriteLn_TermIO();
  EXPECT_EQ(Scrolls(), 2);
  WriteString_TermIO("y");
  EXPECT_EQ(Scrolls(), 3);
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"x", "", "y"}));
}

// Expected strings come from the Decode and RealTime formatters, so the test checks only field
// widths and padding. Integers pad on the left, and width 0 means no padding. Hex grows past a
// narrow width ("1000" in width 2). WriteReal in width 20 pads the 17-character scientific form
// with 3 spaces. Booleans take 5 characters. Sets print as many bits as the width, capped at 16 or
// 32.
TEST_F(TermIOTest, NumbersAreWrittenInTheirFields) {
  const double x = 1234.5678;
  char sci17[40] = {}, eng11[40] = {}, eng8[40] = {}, fixed[40] = {}, time[40] = {}, date[40] = {};
  char tooWide[40] = {}, tooNarrow[40] = {};
  Fixed_Decode(1.0e12, tooWide, 9, 2);
  Fixed_Decode(x, tooNarrow, 3, 2);
  Scientific_Decode(x, sci17, 17);
  Engineering_Decode(x, eng11, 11);
  Engineering_Decode(x, eng8, 8);
  Fixed_Decode(x, fixed, 10, 2);
  ToTime_RealTime(1.0e9 + 0.25, time, true);
  ToDate_RealTime(1.0e9 + 0.25, date, true, true);
  ASSERT_EQ(std::string(sci17).size(), 17u);
  struct Case {
    std::string got, want;
  } cases[] = {
      {Written([] { WriteInt_TermIO(-42, 5); }), "  -42"},
      {Written([] { WriteInt_TermIO(123456, 3); }), " **"},
      {Written([] { WriteInt_TermIO(-7, 0); }), "-7"},
      {Written([] { WriteCard_TermIO(4000000000u, 11); }), " 4000000000"},
      {Written([] { WriteAddress_TermIO(nullptr, 3); }), "  0"},
      {Written([] { WriteHex_TermIO(255, 0); }), "FF"},
      {Written([] { WriteHex_TermIO(255, 4); }), "  FF"},
      {Written([] { WriteHex_TermIO(4096, 2); }), "1000"},
      {Written([] { WriteHex_TermIO(0xDEADBEEF, 1); }), "DEADBEEF"},
      {Written([x] { WriteReal_TermIO(x, 10, 4); }), "**********"},
      {Written([x] { WriteReal_TermIO(x, 20, 10); }), "   " + std::string(sci17)},
      {Written([x] { WriteReal_TermIO(x, 17, 10); }), std::string(sci17)},
      {Written([x] { WriteRealFixed_TermIO(x, 10, 2); }), std::string(fixed)},
      {Written([] { WriteRealFixed_TermIO(1.0e12, 9, 2); }), std::string(tooWide)},
      {Written([x] { WriteRealFixed_TermIO(x, 3, 2); }), std::string(tooNarrow)},
      {Written([x] { WriteEngineering_TermIO(x, 12, 11); }), " " + std::string(eng11)},
      {Written([x] { WriteEngineering_TermIO(x, 6, 8); }), std::string(eng8)},
      {Written([] { WriteBoolean_TermIO(true); }), " TRUE"},
      {Written([] { WriteBoolean_TermIO(false); }), "FALSE"},
      {Written([] { WriteSet16_TermIO(0x0005, 4); }), "0101"},
      {Written([] { WriteSet16_TermIO(0x8001, 0); }), "1000000000000001"},
      {Written([] { WriteSet32_TermIO(0x80000000u, 33); }), "1" + std::string(31, '0')},
      {Written([] { WriteTime_TermIO(1.0e9 + 0.25); }), std::string(time)},
      {Written([] { WriteDate_TermIO(1.0e9 + 0.25); }), std::string(date)},
      {Written([] { Write_TermIO('Z'); }), "Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(std::string(time).size(), 12u);
  // A number too wide for its fixed field turns scientific in the same width.
  EXPECT_EQ(std::string(tooWide).size(), 9u);
  EXPECT_NE(std::string(tooWide).find('E'), std::string::npos);
  EXPECT_EQ(std::string(tooNarrow), "***");
}

// The pending "partial" becomes its own line before the alert, and one beep sounds. Of the two
// drawn texts only the alert has the highlight background. The alert opens a second console line,
// and the terminal's background is restored afterwards.
TEST_F(TermIOTest, AnAlertLineEndsAPartialLineAndIsHighlightedWithABeep) {
  OpenConsole();
  uint32_t beeps = SysBeepCount();
  WriteString_TermIO("partial");
  WriteAlertLine_TermIO("Disk full!");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"partial", "Disk full!"}));
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  std::vector<PDrawOp> texts;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Text") texts.push_back(op);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "Disk full!");
  EXPECT_EQ(texts[1].back, HiliteColor_Graphics);
  EXPECT_EQ(texts[0].back, window->descriptor->backColour);
  // The alert starts on its own console line and highlighting is off after it.
  EXPECT_EQ(Scrolls(), 2);
  EXPECT_EQ(term->BackColour, window->descriptor->backColour);
  WriteLine_TermIO("after");
  EXPECT_EQ(Lines().back(), "after");
}

// Clearing appends an empty line and the 68-character separator, erases the text area and puts the
// terminal on row 0. Pending text is flushed as its own line first ("pending" is third), and the
// list then holds four lines.
TEST_F(TermIOTest, ClearScreenAppendsTheSeparatorAndErasesTheConsole) {
  OpenConsole();
  ClearScreen_TermIO();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "", " (* ------------------------------------------------------------ *) "}));
  EXPECT_EQ(Lines()[1].size(), 68u);
  EXPECT_EQ(term->Row, 0);
  EXPECT_EQ(Ink(term, term->TextRect), 0);
  WriteString_TermIO("pending");
  ClearScreen_TermIO();
  EXPECT_EQ(Lines()[2], "pending");
  EXPECT_EQ(RecordCount_BufferText(list), 4);
}

// With no console set, nothing is drawn. The buffer still gets "one", "2", "three" and the two
// clear-screen lines, five in all.
TEST_F(TermIOTest, WithoutANotebookWindowOnlyTheBufferChanges) {
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  WriteLine_TermIO("one");
  WriteInt_TermIO(2, 0);
  WriteLn_TermIO();
  WriteAlertLine_TermIO("three");
  ClearScreen_TermIO();
  ForceUpdate_TermIO();
  EXPECT_TRUE(Log_PDraw().empty());
  EXPECT_EQ(Lines().size(), 5u);
  EXPECT_EQ(Lines()[2], "three");
}

// Of 304 characters in one line, the buffer keeps the first 256, while the console shows every
// character.
TEST_F(TermIOTest, ALongLineKeeps256CharactersInTheBufferButShowsThemAll) {
  OpenConsole();
  std::string text(300, 'q');
  WriteString_TermIO(StrIn::C(text.c_str()));
  WriteString_TermIO("more");
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(256, 'q')}));
  std::string shown;
  for (const std::string& t : LoggedTexts_PDraw()) shown += t;
  EXPECT_EQ(shown, text + "more");
}

// Flush moves "half" into the buffer and clears Written_TermIO. A second flush adds nothing. The
// next text opens a fresh console line and leaves the column at 4.
TEST_F(TermIOTest, FlushMovesThePendingTextAndTheNextTextStartsAFreshLine) {
  OpenConsole();
  WriteString_TermIO("half");
  Flush_TermIO();
  EXPECT_FALSE(Written_TermIO);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"half"}));
  Flush_TermIO();  // nothing pending: nothing appended
  EXPECT_EQ(Lines().size(), 1u);
  int32_t scrolls = Scrolls();
  WriteString_TermIO("next");
  EXPECT_EQ(Scrolls(), scrolls + 1);
  EXPECT_EQ(term->Column, 4);
}

// After TermIO's hooks are installed, core writes land in the list buffer, and the core's default
// line store does not grow.
TEST_F(TermIOTest, TheCoreNotebookHooksWriteHere) {
  size_t defaults = DefaultLines_Hooks.size();
  WriteString_Hooks("core ");
  WriteLine_Hooks("message");
  WriteAlertLine_Hooks("trouble");
  WriteLn_Hooks();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"core message", "trouble", ""}));
  EXPECT_EQ(DefaultLines_Hooks.size(), defaults);
}

// The list buffer is capped at 20000 records.
TEST_F(TermIOTest, TheNotebookBufferIsLimitedTo20000Lines) {
  EXPECT_EQ(GetMaxRecords_BufferText(list), 20000);
}

}  // namespace
