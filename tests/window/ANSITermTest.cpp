/*
 * Exercises the ANSI terminal layer through a TerminalFixture that supplies a terminal `term` on a
 * 500 x 300 window, a drawing log and pixel probes (Ink, RowRect). Many tests place the cursor
 * with CUP, write text with Write_ANSITerm, which holds characters as a pending run, and then draw
 * it with Update_ANSITerm or with an operation that flushes the run before acting, such as SGR or
 * ELc. Results are checked either as logged text runs with their colours and transfer mode, or as
 * ink measured in row and cell rectangles after scrolling, inserting and erasing. Further tests
 * cover message strips, editor-size sharing, zoom callbacks, the dialog text layer, nil terminals
 * and heap setup.
 */
#include <gtest/gtest.h>

#include <string>

#include "TerminalFixture.h"

namespace {

class ANSITermTest : public TerminalFixture {
 protected:
  // Keeps only the logged "Text" operations, in drawing order, so a test can compare the runs a
  // write produced.
  std::vector<PDrawOp> Texts() const {
    std::vector<PDrawOp> out;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "Text") out.push_back(op);
    return out;
  }
  // Counts logged operations of one kind, comparing the kind string by value.
  int32_t Count(const char* kind) const {
    int32_t n = 0;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == kind) ++n;
    return n;
  }
  // Turns the drawing log on and empties it, so drawing done in setup before this call is not
  // counted by later checks.
  void StartLog() {
    SetLogging_PDraw(true);
    ClearLog_PDraw();
  }
};

TEST_F(ANSITermTest, CreateSetsUpAWholeWindowTextArea) {
  // The tag is compared over five bytes, including its terminating zero.
  EXPECT_EQ(std::string(term->Tag, 5), std::string("ANSI\0", 5));
  EXPECT_EQ(term->Window, window->systemWindow);
  EXPECT_DOUBLE_EQ(term->ScrollScale, 1.0);
  EXPECT_TRUE(term->CursorEnabled);
  EXPECT_TRUE(term->KeypadApplication);
  EXPECT_EQ(term->MouseRow, 1);
  EXPECT_EQ(term->MouseColumn, 1);
  EXPECT_EQ(term->LineHeight, term->FontAscent + term->FontDescent);
  EXPECT_GT(term->ColumnWidth, 0);
  // Content 500 x 300: margins 5 left, 2 + 16 right, 3 top, 16 bottom.
  EXPECT_EQ(term->TextLeft, 5);
  // Worked: TextRight is 482 and TextBottom 284, so Lines is 281 / LineHeight, and Columns divides
  // the 476 pixels between the margins, less one pixel.
  EXPECT_EQ(term->TextTop, 3);
  EXPECT_EQ(term->TextRight, 500 - 18);
  EXPECT_EQ(term->TextBottom, 300 - 16);
  EXPECT_EQ(term->Lines, (300 - 16 - 3) / term->LineHeight);
  EXPECT_EQ(term->Columns, (500 - 18 - 5 - 1) / term->ColumnWidth);
  EXPECT_EQ(term->RegionBottom, term->Lines);
  // TextRect starts one pixel left of TextLeft, at 4, ends at TextRight 482, and is exactly Lines
  // whole rows high, so a partial row at the bottom is left out.
  EXPECT_EQ(term->TextRect, MakeRect_PTypes(4, 3, 482, 3 + term->Lines * term->LineHeight));
  // Creation with no window yields nil rather than a terminal.
  EXPECT_EQ(Create_ANSITerm(true, nullptr), nullptr);

  // Without the whole window, the descriptor's pixel rectangle is the base.
  GraphicsWindow* sub = CreateWindowInt_Graphics(window, 100, 50, 300, 200);
  ASSERT_NE(sub, nullptr);
  Terminal* t = Create_ANSITerm(false, sub);
  ASSERT_NE(t, nullptr);
  terminals.push_back(t);
  // Base rectangle 100,50 to 300,200: left 100 + 5 = 105, top 50 + 3 = 53, right 300 - 2 = 298
  // with no 16-pixel bar strip, and Lines uses the full 200 bottom with no bottom margin.
  EXPECT_EQ(t->TextLeft, 105);
  EXPECT_EQ(t->TextTop, 53);
  EXPECT_EQ(t->TextRight, 298);
  EXPECT_EQ(t->Lines, (200 - 53) / t->LineHeight);
}

TEST_F(ANSITermTest, AWriteOf300CharactersDrawsARunOf256AndKeeps44Pending) {
  CUP_ANSITerm(term, 1, 1);
  std::string text;
  // Builds 300 letters cycling a to z, so each run's exact slice can be compared.
  for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
  StartLog();
  // One write draws at most 256 characters; the other 44 stay pending, and Column counts only the
  // 256 drawn.
  Write_ANSITerm(term, StrIn::C(text.c_str()));
  std::vector<PDrawOp> runs = Texts();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, text.substr(0, 256));
  EXPECT_EQ(runs[0].from.h, term->TextLeft);
  // The baseline is FontAscent below TextTop for row 0.
  EXPECT_EQ(runs[0].from.v, term->TextTop + term->FontAscent);
  EXPECT_EQ(term->PendingLength, 44);
  EXPECT_EQ(term->Column, 256);
  // Update returns the terminal it was given and draws the pending 44 starting 256 cells right of
  // TextLeft, bringing Column to 300.
  EXPECT_EQ(Update_ANSITerm(term), term);
  runs = Texts();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, text.substr(256));
  EXPECT_EQ(runs[1].from.h, term->TextLeft + 256 * term->ColumnWidth);
  EXPECT_EQ(term->Column, 300);
  EXPECT_EQ(term->PendingLength, 0);
}

TEST_F(ANSITermTest, ControlCharactersAreDrawnAsReplacementsWithoutMovingTheCursor) {
  // CUP is one-based, so (2, 3) puts the cursor at Row 1, Column 2.
  CUP_ANSITerm(term, 2, 3);
  StartLog();
  Write_ANSITerm(term, "a\tb\rc\x1B");
  Update_ANSITerm(term);
  std::vector<PDrawOp> runs = Texts();
  ASSERT_EQ(runs.size(), 1u);
  // The tab is drawn as an underscore, and the carriage return and the escape each as the same
  // replacement byte, all in one run.
  EXPECT_EQ(runs[0].text, std::string("a_b\x08") + "c\x08");
  EXPECT_EQ(term->Row, 1);
  // Each of the six characters advances one cell, giving 2 + 6 = 8; the carriage return does not
  // reset the column.
  EXPECT_EQ(term->Column, 2 + 6);
}

TEST_F(ANSITermTest, ANegativeColumnSkipsTheCharactersLeftOfTheWindow) {
  // Worked: Column -3 with "abcdef" drops three characters, draws "def" at TextLeft, and ends at
  // -3 + 6 = 3.
  term->Column = -3;
  StartLog();
  Write_ANSITerm(term, "abcdef");
  Update_ANSITerm(term);
  std::vector<PDrawOp> runs = Texts();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "def");
  EXPECT_EQ(runs[0].from.h, term->TextLeft);
  EXPECT_EQ(term->Column, 3);
  // A run wholly left of the window draws nothing but still advances.
  term->Column = -10;
  ClearLog_PDraw();
  Write_ANSITerm(term, "abc");
  Update_ANSITerm(term);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(term->Column, -7);
}

TEST_F(ANSITermTest, BadScrollRegionsAreIgnoredAndTheFullRegionIsAsHighAsTheWindow) {
  // DECSTBM takes a one-based top and bottom; the region's bottom also sets the bottom of
  // TextRect.
  DECSTBM_ANSITerm(term, 1, 5);
  EXPECT_EQ(term->RegionBottom, 5);
  PRect small = term->TextRect;
  EXPECT_EQ(small.bottom, term->TextTop + 5 * term->LineHeight);
  // Equal bounds, a zero top and a top below the bottom are each rejected, leaving the 1..5 region
  // and its rect unchanged.
  DECSTBM_ANSITerm(term, 5, 5);
  DECSTBM_ANSITerm(term, 0, 9);
  DECSTBM_ANSITerm(term, 7, 3);
  EXPECT_EQ(term->RegionTop, 1);
  EXPECT_EQ(term->RegionBottom, 5);
  EXPECT_EQ(term->TextRect, small);
  // A bottom beyond the window is clamped to Lines.
  DECSTBM_ANSITerm(term, 1, 32767);
  EXPECT_EQ(term->RegionBottom, term->Lines);
  // A region from line 3 starts two lines lower and counts its rows from there.
  int32_t lines = term->Lines;
  DECSTBM_ANSITerm(term, 3, 32767);
  EXPECT_EQ(term->TextTop, 3 + 2 * term->LineHeight);
  // Lines is recomputed from the new TextTop against the unchanged 284-pixel bottom, so it
  // shrinks.
  EXPECT_EQ(term->Lines, (300 - 16 - term->TextTop) / term->LineHeight);
  EXPECT_LT(term->Lines, lines);
}

TEST_F(ANSITermTest, CursorAddressingClampsAtTheRegionAndLineEnds) {
  int32_t row = 0, column = 0;
  // Rows past the region clamp to RegionBottom; GetCUP reports the position one-based.
  CUP_ANSITerm(term, 32767, 1);
  GetCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, term->RegionBottom);
  EXPECT_EQ(column, 1);
  // The largest int32 row must clamp too, without overflowing.
  CUP_ANSITerm(term, 2147483647, 1);  // far beyond the last line
  GetCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, term->RegionBottom);
  CUP_ANSITerm(term, 1, 1000);
  GetCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, term->Columns);
  // No lower bound for CUP; the relative moves stop at 0.
  CUP_ANSITerm(term, 0, 0);
  // CUP stores its arguments minus one, so (0, 0) becomes -1, -1.
  EXPECT_EQ(term->Row, -1);
  EXPECT_EQ(term->Column, -1);
  CUP_ANSITerm(term, 3, 4);
  // From Row 2, Column 3, moving up 5 and back 9 stops at 0 on each axis.
  CUU_ANSITerm(term, 5);
  CUB_ANSITerm(term, 9);
  EXPECT_EQ(term->Row, 0);
  EXPECT_EQ(term->Column, 0);
  // Downward and forward moves have no upper clamp, so 1000 cells are added as given.
  CUD_ANSITerm(term, 1000);
  CUF_ANSITerm(term, 1000);
  EXPECT_EQ(term->Row, 1000);
  EXPECT_EQ(term->Column, 1000);
  // The pending run is drawn before the cursor moves.
  CUP_ANSITerm(term, 2, 2);
  Write_ANSITerm(term, "xy");
  GetCUP_ANSITerm(term, row, column);
  // Two characters written from one-based column 2 give column 4.
  EXPECT_EQ(column, 4);
}

TEST_F(ANSITermTest, IndexOnTheLastRegionLineScrollsTheTextUp) {
  // RegionBottom is one-based, so internal Row last - 1 is the region's last line.
  int32_t last = term->RegionBottom;
  CUP_ANSITerm(term, last, 1);
  Write_ANSITerm(term, "MMMM");
  CUP_ANSITerm(term, last, 3);
  int32_t inkLast = Ink(term, RowRect(term, last));
  ASSERT_GT(inkLast, 0);
  ASSERT_EQ(Ink(term, RowRect(term, last - 1)), 0);
  // On the last line IND scrolls the region up one row and leaves Row and Column as they were.
  IND_ANSITerm(term);
  EXPECT_EQ(term->Row, last - 1);
  EXPECT_EQ(term->Column, 2);
  EXPECT_EQ(Ink(term, RowRect(term, last - 1)), inkLast);
  EXPECT_EQ(Ink(term, RowRect(term, last)), 0);
  // NEL scrolls again from the last line and returns the column to 0.
  NEL_ANSITerm(term);
  EXPECT_EQ(term->Row, last - 1);
  EXPECT_EQ(term->Column, 0);
  EXPECT_EQ(Ink(term, RowRect(term, last - 2)), inkLast);
  // Elsewhere the cursor only moves down.
  CUP_ANSITerm(term, 2, 5);
  IND_ANSITerm(term);
  // CUP(2, 5) gives Row 1, so IND only moves it to Row 2.
  EXPECT_EQ(term->Row, 2);
  // Reverse index on the first line scrolls down.
  CUP_ANSITerm(term, 1, 1);
  Write_ANSITerm(term, "MM");
  CUP_ANSITerm(term, 1, 1);
  int32_t ink = Ink(term, RowRect(term, 1));
  // RI at Row 0 keeps the row and scrolls the region down, moving row 1's text into row 2.
  RI_ANSITerm(term);
  EXPECT_EQ(term->Row, 0);
  EXPECT_EQ(Ink(term, RowRect(term, 1)), 0);
  EXPECT_EQ(Ink(term, RowRect(term, 2)), ink);
}

TEST_F(ANSITermTest, InsertAndDeleteLinesMoveTheLinesBelowTheCursor) {
  CUP_ANSITerm(term, 3, 1);
  Write_ANSITerm(term, "MMMMMM");
  Update_ANSITerm(term);
  int32_t ink = Ink(term, RowRect(term, 3));
  ASSERT_GT(ink, 0);
  // Row 1, Column 3: the two inserted lines open at one-based row 2, pushing row 3's text to row
  // 5, and the column is kept.
  CUP_ANSITerm(term, 2, 4);
  IL_ANSITerm(term, 2);
  EXPECT_EQ(term->Column, 3);
  EXPECT_EQ(Ink(term, RowRect(term, 3)), 0);
  EXPECT_EQ(Ink(term, RowRect(term, 5)), ink);
  // DL at the same row removes rows 2 to 4, so row 5's text comes up to row 2, and the column
  // resets to 0.
  DL_ANSITerm(term, 3);
  EXPECT_EQ(term->Column, 0);
  EXPECT_EQ(Ink(term, RowRect(term, 2)), ink);
  EXPECT_EQ(Ink(term, RowRect(term, 5)), 0);
  // Counts of 0 or less and rows outside the region change nothing.
  DL_ANSITerm(term, 0);
  // Row -1 lies outside the region.
  CUP_ANSITerm(term, 0, 1);
  DL_ANSITerm(term, 1);
  EXPECT_EQ(Ink(term, RowRect(term, 2)), ink);
}

TEST_F(ANSITermTest, CharacterInsertDeleteAndEraseWorkWithinTheCursorLine) {
  CUP_ANSITerm(term, 1, 1);
  Write_ANSITerm(term, "MMMM");
  Update_ANSITerm(term);
  // cell(c) is the rectangle of zero-based column c on the first row, counted from TextLeft 5.
  int32_t cw = term->ColumnWidth, top = term->TextTop, lh = term->LineHeight;
  auto cell = [&](int32_t c) { return MakeRect_PTypes(5 + c * cw, top, 5 + (c + 1) * cw, top + lh); };
  ASSERT_GT(Ink(term, cell(0)), 0);
  CUP_ANSITerm(term, 1, 1);
  // ICH shifts the line right from the cursor, leaving cells 0 and 1 blank.
  ICH_ANSITerm(term, 2);  // "  MMMM"
  EXPECT_EQ(Ink(term, cell(0)), 0);
  EXPECT_EQ(Ink(term, cell(1)), 0);
  EXPECT_GT(Ink(term, cell(5)), 0);
  // DCH removes the cell at the cursor and pulls the rest left, so cell 5 is emptied.
  DCH_ANSITerm(term, 1);  // " MMMM"
  EXPECT_GT(Ink(term, cell(1)), 0);
  EXPECT_EQ(Ink(term, cell(5)), 0);
  CUP_ANSITerm(term, 1, 3);
  // ECH at Column 2 blanks two cells without shifting.
  ECH_ANSITerm(term, 2);  // " M  M"
  EXPECT_GT(Ink(term, cell(1)), 0);
  EXPECT_EQ(Ink(term, cell(2)), 0);
  EXPECT_EQ(Ink(term, cell(3)), 0);
  EXPECT_GT(Ink(term, cell(4)), 0);
  ELb_ANSITerm(term);  // through the cursor cell
  EXPECT_EQ(Ink(term, cell(1)), 0);
  EXPECT_GT(Ink(term, cell(4)), 0);
  // ELe erases from the cursor to the end of the line, taking cell 4.
  ELe_ANSITerm(term);
  EXPECT_EQ(Ink(term, cell(4)), 0);
  CUP_ANSITerm(term, 1, 5);
  Write_ANSITerm(term, "MM");
  ELc_ANSITerm(term);  // draws the pending run, then erases the line
  // ELc also returns the cursor to column 0.
  EXPECT_EQ(term->Column, 0);
  EXPECT_EQ(Ink(term, RowRect(term, 1)), 0);
}

TEST_F(ANSITermTest, EraseToTheEndFromTheSecondLastLineAlsoErasesTheLastLine) {
  int32_t last = term->RegionBottom;
  // Marks rows 1, last - 1 and last with three Ms each; each CUP flushes the previous write.
  for (int32_t r : {1, last - 1, last}) {
    CUP_ANSITerm(term, r, 1);
    Write_ANSITerm(term, "MMM");
  }
  CUP_ANSITerm(term, last - 1, 2);
  // From Row last - 2, Column 1, EDe erases the rest of that line and every line below.
  EDe_ANSITerm(term);
  EXPECT_EQ(Ink(term, RowRect(term, last)), 0);
  EXPECT_GT(Ink(term, RowRect(term, last - 1)), 0);  // the cell before the cursor stays
  EXPECT_GT(Ink(term, RowRect(term, 1)), 0);
  CUP_ANSITerm(term, 2, 1);
  // EDb at row 2, column 0 wipes row 1, while row last - 1 keeps its ink.
  EDb_ANSITerm(term);
  EXPECT_EQ(Ink(term, RowRect(term, 1)), 0);
  EXPECT_GT(Ink(term, RowRect(term, last - 1)), 0);
  // EDc clears TextRect, homes the cursor to 0, 0 and leaves FullRedraw false.
  EDc_ANSITerm(term);
  EXPECT_EQ(Ink(term, term->TextRect), 0);
  EXPECT_EQ(term->Row, 0);
  EXPECT_EQ(term->Column, 0);
  EXPECT_FALSE(term->FullRedraw);
}

TEST_F(ANSITermTest, AFullEraseRepaintsTheWholeWindowAndTheControls) {
  int drawn = 0;
  // A lambda with no captures converts to a plain function pointer, so the counter is reached
  // through a static pointer.
  static int* counter = nullptr;
  counter = &drawn;
  ScrollBars_ANSITerm.drawControls = [](Terminal*) { ++*counter; };
  PPort* port = Port(term);
  SetPort_PDraw(port);
  // This square lies right of TextRight 482, outside the text area.
  PaintRect_PDraw(MakeRect_PTypes(490, 290, 495, 295));  // in the scroll-bar strip
  term->FullRedraw = true;
  // An invalid area is queued so the test can check that the full erase clears it.
  InvalRect_PScreen(term->Window, MakeRect_PTypes(0, 0, 10, 10));
  // With FullRedraw set, EDc erases the whole window, redraws the controls once, leaves no update
  // pending and clears the flag.
  EDc_ANSITerm(term);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(Ink(term, MakeRect_PTypes(490, 290, 495, 295)), 0);
  EXPECT_FALSE(NeedsUpdate_PScreen(term->Window));
  EXPECT_FALSE(term->FullRedraw);
  // Without FullRedraw only the text area is erased.
  SetPort_PDraw(port);
  // The clip is widened to the whole content so the strip can be painted again.
  ClipRect_PDraw(MakeRect_PTypes(0, 0, 500, 300));
  PaintRect_PDraw(MakeRect_PTypes(490, 290, 495, 295));
  // Without FullRedraw, EDc neither calls drawControls nor touches the strip.
  EDc_ANSITerm(term);
  EXPECT_EQ(drawn, 1);
  EXPECT_GT(Ink(term, MakeRect_PTypes(490, 290, 495, 295)), 0);
}

TEST_F(ANSITermTest, RenditionsSetColoursAndTransferMode) {
  StartLog();
  // Rendition 1 draws on the highlight colour, with white or black text chosen by
  // ColorLessThanThreshold_Graphics on that colour, in SrcCopy mode.
  SGR_ANSITerm(term, 1);
  Write_ANSITerm(term, "hi");
  Update_ANSITerm(term);
  // Rendition 2 switches the run's mode to NotSrcCopy.
  SGR_ANSITerm(term, 2);
  Write_ANSITerm(term, "inv");
  SGR_ANSITerm(term, 0);  // draws the pending run first, inverse
  Write_ANSITerm(term, "plain");
  Update_ANSITerm(term);
  std::vector<PDrawOp> runs = Texts();
  ASSERT_EQ(runs.size(), 3u);
  RGBColour white{65535, 65535, 65535}, black{0, 0, 0};
  EXPECT_EQ(runs[0].back, HiliteColor_Graphics);
  EXPECT_EQ(runs[0].fore, ColorLessThanThreshold_Graphics(HiliteColor_Graphics) ? white : black);
  EXPECT_EQ(runs[0].mode, SrcCopy_PDraw);
  EXPECT_EQ(runs[1].text, "inv");
  EXPECT_EQ(runs[1].mode, NotSrcCopy_PDraw);
  EXPECT_EQ(runs[2].mode, SrcCopy_PDraw);
  EXPECT_EQ(runs[2].back, window->descriptor->backColour);
  EXPECT_EQ(term->TextMode, 0);
  // A dark window background gives white text.
  window->descriptor->backColour = RGBColour{0, 0, 30000};
  // ForeColour is chosen when rendition 0 is applied, from the window background at that moment.
  SGR_ANSITerm(term, 0);
  EXPECT_EQ(term->ForeColour, white);
  // Inverse video erases in the foreground colour.
  window->descriptor->backColour = white;
  SGR_ANSITerm(term, 2);
  CUP_ANSITerm(term, 4, 1);
  ELc_ANSITerm(term);
  // The erased row reads as fully inked across TextLeft to TextRect.right and one LineHeight.
  EXPECT_EQ(Ink(term, RowRect(term, 4)), (term->TextRect.right - term->TextLeft) * term->LineHeight);
}

TEST_F(ANSITermTest, TheCursorIsDrawnByInversionAndBlinksOnTheClock) {
  CUP_ANSITerm(term, 2, 3);
  PRect cell = MakeRect_PTypes(term->TextLeft + 2 * term->ColumnWidth, term->TextTop + term->LineHeight,
                               term->TextLeft + 3 * term->ColumnWidth, term->TextTop + 2 * term->LineHeight);
  int32_t area = term->ColumnWidth * term->LineHeight;
  CursorOn_ANSITerm(term);
  EXPECT_TRUE(term->CursorDrawn);
  // Inversion fills the blank cell, so its ink equals the whole cell area.
  EXPECT_EQ(Ink(term, cell), area);
  // Blinking waits for the caret time.
  DoBlinkCursor_ANSITerm(term);
  EXPECT_TRUE(term->CursorDrawn);
  AdvanceFakeClock(1.0);
  // After the fake clock moves one second, BlinkCursor toggles the cursor off and restores the
  // cell.
  BlinkCursor_ANSITerm(term);
  EXPECT_FALSE(term->CursorDrawn);
  EXPECT_EQ(Ink(term, cell), 0);
  CursorShow_ANSITerm(term);
  EXPECT_TRUE(term->CursorDrawn);
  // Writing removes the cursor image before it draws.
  Write_ANSITerm(term, "M");
  Update_ANSITerm(term);
  EXPECT_FALSE(term->CursorDrawn);
  // "M" is drawn in the cell after the inverse image is removed, so ink falls below the full area.
  EXPECT_LT(Ink(term, cell), area);
  CursorHide_ANSITerm(term);
  CursorOff_ANSITerm(term);
  // Once CursorOff clears CursorEnabled, CursorShow draws nothing.
  EXPECT_FALSE(term->CursorEnabled);
  CursorShow_ANSITerm(term);
  EXPECT_FALSE(term->CursorDrawn);
  // A cursor outside the line or region is not drawn; at column Columns it is.
  CursorOn_ANSITerm(term);
  CursorOff_ANSITerm(term);
  // Column Columns + 1 is past the line, so no cursor is drawn there.
  term->Column = term->Columns + 1;
  CursorOn_ANSITerm(term);
  EXPECT_FALSE(term->CursorDrawn);
  CursorOff_ANSITerm(term);
  term->Column = term->Columns;
  CursorOn_ANSITerm(term);
  EXPECT_TRUE(term->CursorDrawn);
  CursorOff_ANSITerm(term);
  EXPECT_FALSE(term->CursorDrawn);
}

TEST_F(ANSITermTest, ANarrowWindowGetsAMessageStripThatCoversItsHorizontalBar) {
  static int redraws = 0;
  redraws = 0;
  ScrollBars_ANSITerm.redrawHorizontal = [](Terminal*) { ++redraws; };
  struct Case {
    int16_t width;
    int32_t stripRight;
    bool covers;
  } cases[] = {{150, 150 - 15, true}, {400, 290, false}};
  for (const Case& c : cases) {
    GraphicsWindow* w = MakeWindow(420, 50, 520, int16_t(50 + c.width), "Narrow");
    Terminal* t = MakeTerminal(w);
    ASSERT_NE(t, nullptr);
    t->HorizontalBar = t;  // any non-NIL control stands for a bar here
    // Making t the console lets SetSize and the message calls update the editor's window width.
    Console_EditState = t;
    SetSize_ANSITerm(t);
    CUP_ANSITerm(t, 2, 4);
    int32_t textTop = t->TextTop;
    StartMessage_ANSITerm(t);
    // Worked: 100 - 16 + 3 = 87 pixels down is where the strip starts, and the cursor moves to its
    // start.
    EXPECT_EQ(t->TextTop, 100 - 16 + 3);
    EXPECT_EQ(t->Row, 0);
    EXPECT_EQ(t->Column, 0);
    // Worked: a 135-pixel strip gives 135 / ColumnWidth - 1 editor columns.
    EXPECT_EQ(WindowWidth_EditState, c.stripRight / t->ColumnWidth - 1);
    EXPECT_EQ(t->SavedTextTop, textTop);
    // EndMessage restores TextTop, sets SavedTextTop to -1, returns the cursor to Row 1, Column 3
    // and resets the width to Columns.
    EndMessage_ANSITerm(t);
    EXPECT_EQ(t->TextTop, textTop);
    EXPECT_EQ(t->SavedTextTop, -1);
    EXPECT_EQ(t->Row, 1);
    EXPECT_EQ(t->Column, 3);
    EXPECT_EQ(WindowWidth_EditState, t->Columns);
    redraws = 0;
    ClearMessage_ANSITerm(t);
    // Clearing redraws the bar only when the strip covered it.
    EXPECT_EQ(redraws, c.covers ? 1 : 0);
    Console_EditState = nullptr;
  }
}

TEST_F(ANSITermTest, AWindowWithLargeTextShowsMessagesOnItsLastLine) {
  GraphicsWindow* w = MakeWindow(420, 50, 620, 450, "Large", 18);
  Terminal* t = MakeTerminal(w);
  ASSERT_NE(t, nullptr);
  CUP_ANSITerm(t, 2, 2);
  int32_t textTop = t->TextTop;
  // Here the message takes the last text line, Lines - 1, without moving TextTop.
  StartMessage_ANSITerm(t);
  EXPECT_EQ(t->TextTop, textTop);
  EXPECT_EQ(t->Row, t->Lines - 1);
  EXPECT_EQ(t->Column, 0);
  EndMessage_ANSITerm(t);
  EXPECT_EQ(t->Row, 1);
  EXPECT_EQ(t->Column, 1);
  // Ending a message that is not shown only resets the rendition.
  SGR_ANSITerm(t, 2);
  EndMessage_ANSITerm(t);
  EXPECT_EQ(t->TextMode, 0);
  EXPECT_EQ(t->Row, 1);
}

TEST_F(ANSITermTest, TheConsoleSizeBecomesTheEditorWindowSize) {
  // Only while term is the console does SetSize copy Columns and Lines into the editor's width and
  // height.
  Console_EditState = term;
  WindowBandSize_EditState = 1000;
  // A band size of 1000 exceeds Lines / 3 and is cut to that value.
  SetSize_ANSITerm(term);
  EXPECT_EQ(WindowWidth_EditState, term->Columns);
  EXPECT_EQ(WindowHeight_EditState, term->Lines);
  EXPECT_EQ(WindowBandSize_EditState, term->Lines / 3);
  WindowBandSize_EditState = 1;
  // A band of 1 is in range and kept.
  SetSize_ANSITerm(term);
  EXPECT_EQ(WindowBandSize_EditState, 1);
  int32_t lines = 0, columns = 0;
  GetSize_ANSITerm(term, lines, columns);
  EXPECT_EQ(lines, term->Lines);
  EXPECT_EQ(columns, term->Columns);
  // Another terminal leaves the editor's size alone.
  Console_EditState = nullptr;
  WindowWidth_EditState = 7;
  SetSize_ANSITerm(term);
  EXPECT_EQ(WindowWidth_EditState, 7);
}

TEST_F(ANSITermTest, ZoomingATextWindowResizesItsTerminalAndCallsItsResizeProcedure) {
  static int resized = 0;
  resized = 0;
  // The middle procedure is the resize callback, counted by a capture-less lambda.
  SetEventProcs_ANSITerm(term, nullptr, [](Terminal*) { ++resized; }, nullptr);
  int32_t lines = term->Lines;
  // Zooming out calls it once, grows Lines and leaves Row at 0.
  ZoomOut_ModWindow(window);
  EXPECT_EQ(resized, 1);
  EXPECT_GT(term->Lines, lines);
  EXPECT_EQ(term->Row, 0);
  ZoomIn_ModWindow(window);
  EXPECT_EQ(resized, 2);
  EXPECT_EQ(term->Lines, lines);
  WindowParameters p{};
  GetWindowParameters_ModWindow(window, p);
  // Widening by 40 pixels through the window parameters also reaches the resize callback.
  p.right = int16_t(p.right + 40);
  SetWindowParameters_ModWindow(window, p);
  EXPECT_EQ(resized, 3);
}

TEST_F(ANSITermTest, TheDialogToolsReachTheTerminalThroughTheirTextLayer) {
  TextLayerProcs& text = TextLayer_ModDialogTools;
  ASSERT_NE(text.setRendition, nullptr);
  // Rendition 2 through the layer sets TextMode 4.
  text.setRendition(term, 2);
  EXPECT_EQ(term->TextMode, 4);
  // With the last key a mouse event, eventWindow returns the window the events module found.
  LastKeyCode_ANSIBase = Mouse_KeyKind;
  FoundWindow_ANSIEvents = term->Window;
  EXPECT_EQ(text.eventWindow(), term->Window);
  // readAgain queues the last key to be read again.
  text.readAgain(term);
  EXPECT_TRUE(Again_ANSIEvents);
  EXPECT_EQ(AgainKey_ANSIEvents, Mouse_KeyKind);
  // notebookWindow is nil until ListConsole_EditState names a terminal, then gives that terminal's
  // window.
  EXPECT_EQ(text.notebookWindow(), nullptr);
  ListConsole_EditState = term;
  EXPECT_EQ(text.notebookWindow(), term->Window);
}

TEST_F(ANSITermTest, EveryOperationIgnoresANilTerminal) {
  // Each call must do nothing on a nil terminal; the queries set their out-parameters to zero.
  Terminal* t = nullptr;
  int32_t a = 5, b = 6;
  Write_ANSITerm(t, "x");
  EXPECT_EQ(Update_ANSITerm(t), nullptr);
  SGR_ANSITerm(t, 1);
  SetSize_ANSITerm(t);
  DECSTBM_ANSITerm(t, 1, 3);
  CUP_ANSITerm(t, 1, 1);
  CUU_ANSITerm(t, 1);
  CUD_ANSITerm(t, 1);
  CUF_ANSITerm(t, 1);
  CUB_ANSITerm(t, 1);
  IND_ANSITerm(t);
  RI_ANSITerm(t);
  NEL_ANSITerm(t);
  IL_ANSITerm(t, 1);
  DL_ANSITerm(t, 1);
  ICH_ANSITerm(t, 1);
  DCH_ANSITerm(t, 1);
  ECH_ANSITerm(t, 1);
  ELb_ANSITerm(t);
  ELe_ANSITerm(t);
  ELc_ANSITerm(t);
  EDb_ANSITerm(t);
  EDe_ANSITerm(t);
  EDc_ANSITerm(t);
  DECKPAM_ANSITerm(t);
  DECKPNM_ANSITerm(t);
  CursorOn_ANSITerm(t);
  CursorOff_ANSITerm(t);
  CursorShow_ANSITerm(t);
  CursorHide_ANSITerm(t);
  InvertCursor_ANSITerm(t);
  DoBlinkCursor_ANSITerm(t);
  BlinkCursor_ANSITerm(t);
  DoCursorHide_ANSITerm(t);
  StartMessage_ANSITerm(t);
  EndMessage_ANSITerm(t);
  ClearMessage_ANSITerm(t);
  BringToFront_ANSITerm(t);
  SetEventProcs_ANSITerm(t, nullptr, nullptr, nullptr);
  Close_ANSITerm(t);
  GetCUP_ANSITerm(t, a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  GetSize_ANSITerm(t, a, b);
  EXPECT_EQ(a, 0);
  uint8_t k = 9, c = 9, m = 9;
  // NextEvent reports no event and zeroes all three outputs.
  EXPECT_FALSE(NextEvent_ANSITerm(t, k, c, m));
  EXPECT_EQ(k + c + m, 0);
  k = c = 9;
  Input_ANSITerm(t, k, c);
  EXPECT_EQ(k + c, 0);
}

TEST(ANSITermHeapTest, InitializeRefusesAHeapNameOfAnotherOrganisation) {
  InitModule_ANSITerm();
  BufferHandle heap = Lookup_Buffer("ANSITerm.Heap");
  // Any heap left by an earlier test is deleted so its name is free.
  if (heap) Delete_Buffer(heap);
  // A OneBlock buffer under the heap's name makes Initialize fail.
  BufferHandle other = Create_Buffer("ANSITerm.Heap", OneBlock_Buffer);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(Initialize_ANSITerm());
  Delete_Buffer(other);
  // Once the name is free, Initialize succeeds and creates a RecordHeap buffer under it.
  EXPECT_TRUE(Initialize_ANSITerm());
  EXPECT_EQ(GetOrganization_Buffer(Lookup_Buffer("ANSITerm.Heap")), RecordHeap_Buffer);
  // Initialize also sets CursorShape to 2 and turns on application mode and front-click reporting.
  EXPECT_EQ(CursorShape_ANSITerm, 2);
  EXPECT_TRUE(EnableApplicationMode_ANSITerm);
  EXPECT_TRUE(ReportFrontClick_ANSITerm);
}

}  // namespace
