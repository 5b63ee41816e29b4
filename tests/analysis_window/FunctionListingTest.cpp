// The listing of the active method's functions, to the Notebook by the
// window's "List" item and to the clipboard by the Edit menu's Copy.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_window/OnlineFillList.h"
#include "control/CopyToClipboard.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "tests/analysis_window/AnalysisWindowFixture.h"

namespace {

// Starts the window before each test and gives helpers that shape the active method's functions
// and read the listing back from the Notebook or from the "Edit.Paste" buffer.
class FunctionListingTest : public AnalysisWindowFixture {
 protected:
  void SetUp() override {
    AnalysisWindowFixture::SetUp();
    Start();
  }
  // The active method made to hold n functions of kind 8 on trace 1, named
  // "f1", "f2" ...
  static void Functions(int32_t n) {
    OnlineMethod* m = OnlineMethod_OnlineBase;
    // Trims from the end: the entry at index Entries_Tree(m) is the last one, since tree indexes
    // start at 1, and it is deleted until n remain.
    while (Entries_Tree(m) > n) {
      void* last = Get_Tree(m, Entries_Tree(m));
      Delete_Tree(OnlinePool_OnlineBase, last);
    }
    // Appends at Entries_Tree(m) + 1; a failed insert ends Functions early through the ASSERT,
    // which in a void function only returns.
    while (Entries_Tree(m) < n)
      ASSERT_NE(Insert_Tree(OnlinePool_OnlineBase, m, Entries_Tree(m) + 1), nullptr);
    for (int32_t i = 1; i <= n; ++i) {
      OnlineFunction& f = Fn(i);
      FillDefaultFunction_OnlineProcs(&f, 8);
      // The name is zeroed first so no characters of a longer earlier name stay behind the new
      // one.
      std::memset(f.Name, 0, sizeof f.Name);
      Assign_Strings(f.Name, StrIn::C(("f" + std::to_string(i)).c_str()));
      f.YTrace = 1;
    }
    // Function 1 becomes the active function, so the window never points at a function the
    // trimming above deleted.
    OnlineFunction_OnlineBase = &Fn(1);
  }
  static OnlineFunction& Fn(int32_t n) { return *static_cast<OnlineFunction*>(Get_Tree(OnlineMethod_OnlineBase, n)); }
  // Only kind, name and operands change; YTrace and the other fields set by Functions stay. The
  // name is cut to the size of the array and the rest is zero.
  static OnlineFunction& Set(int32_t n, uint8_t kind, const char* name, int16_t left = 0, int16_t right = 0) {
    OnlineFunction& f = Fn(n);
    f.Kind = kind;
    std::memset(f.Name, 0, sizeof f.Name);
    std::memcpy(f.Name, name, std::min(std::strlen(name), sizeof f.Name));
    f.LeftOp = left;
    f.RightOp = right;
    return f;
  }
  // A number as the listing writes a given value: a blank and the value in
  // engineering notation right-justified in 8 characters.
  static std::string Engineering(double value) {
    char t[40] = "";
    Engineering_Decode(value, StrOut(t, 39), 8);
    // With width 8 the value must come out as exactly 8 characters, so that the expected lines
    // below have the listing's exact length.
    EXPECT_EQ(std::strlen(t), 8u);
    return std::string(" ") + t;
  }
  // The window's "List" item clicked.
  static void ClickList() {
    // The item runs only when the dialog's help handler does not take the click.
    if (!D().helpProc(61)) Execute_ModDialog(&D(), 61);
  }
  // Reads records 1 to RecordCount of the "Edit.Paste" buffer; with no such buffer the result is
  // empty.
  static std::vector<std::string> Paste() {
    std::vector<std::string> out;
    BufferHandle b = Lookup_Buffer("Edit.Paste");
    char line[1024];
    for (int32_t i = 1; b && i <= RecordCount_BufferText(b); ++i) {
      Get_BufferText(b, i, line);
      out.emplace_back(line);
    }
    return out;
  }
};

// Operands are indexes of earlier functions. A plain function is written as its name and trace,
// for example "max_2". A composed one is written in full inside brackets, as function 4 shows with
// function 3. Unary kinds such as 33 and 37 take only the right operand. Kind 98 writes "Y(...)"
// with its constant and leaves out its name.
TEST_F(FunctionListingTest, EveryKindIsWrittenInItsForm) {
  Functions(12);
  Set(1, 8, "max").YTrace = 2;
  Set(2, 8, "maxB").YTrace = 34;
  Set(3, 29, "sum", 1, 2);
  Set(4, 31, "prod", 3, 1);
  Set(5, 33, "ab", 0, 4);
  Set(6, 37, "il", 0, 1);
  OnlineFunction& c = Set(7, 28, "c");
  c.SourceVal = 0;
  c.Constant = 0.001;
  OnlineFunction& v = Set(8, 28, "cv");
  v.SourceVal = 2;
  Assign_Strings(Settings_Setup.ValueName[1], "Temp");
  OnlineFunction& e = Set(9, 27, "eq");
  Assign_Strings(e.Equation, "x*2");
  Set(10, 30, "d", 9, 8);
  Set(11, 100, "px", 3);
  OnlineFunction& y = Set(12, 98, "ignored");
  y.SourceVal = 0;
  y.Constant = 2.5;
  struct Case {
    int32_t n;
    std::string line;
  };
  const std::vector<Case> cases = {
      {1, "  1: max_2"},
      {2, "  2: maxB_B2"},
      {3, "  3: sum = max_2 + maxB_B2"},
      {4, "  4: prod =  [ sum = max_2 + maxB_B2 ] * max_2"},
      {5, "  5: ab = abs(  [ prod =  [ sum = max_2 + maxB_B2 ] * max_2 ] )"},
      {6, "  6: il = 1 / log( max_2 )"},
      {7, "  7: c =" + Engineering(0.001)},
      {8, "  8: cv = Temp"},
      {9, "  9: eq \"x*2\""},
      {10, " 10: d =  [ eq ] \"x*2\" -  [ cv = Temp ]"},
      {11, " 11: px( sum = max_2 + maxB_B2 )"},
      {12, " 12: Y(" + Engineering(2.5) + ")"},
  };
  for (const Case& k : cases) EXPECT_EQ(FunctionLine_OnlineFill(k.n), k.line) << "function " << k.n;
}

// Any operand not below the function's own index is written as an error text in place of the
// operand: function 3 names 5, function 2 names itself, function 4 names itself. With Constant
// 0.1, kind 89 writes the range from 10 % to 90 %. Index 5 is past the end and gives an empty
// line.
TEST_F(FunctionListingTest, PercentagesAndOperandErrors) {
  Functions(4);
  Set(1, 89, "rise_time").Constant = 0.1;
  Set(3, 29, "sum", 5, 1);  // the left operand comes after it
  Set(2, 36, "self", 0, 2);
  Set(4, 101, "loop", 4);
  EXPECT_EQ(FunctionLine_OnlineFill(1), "  1: rise_time :  10.0 % ->  90.0 %");
  EXPECT_EQ(FunctionLine_OnlineFill(3),
            "  3: sum =  ERROR: left argument > function index!  + rise_time :  10.0 % ->  90.0 %");
  EXPECT_EQ(FunctionLine_OnlineFill(2), "  2: self = 1 /  ERROR: right argument > function index! ");
  EXPECT_EQ(FunctionLine_OnlineFill(4), "  4: loop(  ERROR: left argument > function index!  )");
  EXPECT_EQ(FunctionLine_OnlineFill(5), "");
}

TEST_F(FunctionListingTest, TheListItemWritesTheNotebookAndCopyTheClipboard) {
  Functions(3);
  Set(3, 29, "sum", 1, 2);
  // Drops whatever the Notebook held before, so the next take sees only the listing.
  TakeNotebookLines();
  ClickList();
  // The Notebook's current line is ended first.
  EXPECT_EQ(TakeNotebookLines(), (std::vector<std::string>{"", "  1: f1_1", "  2: f2_1", "  3: sum = f1_1 + f2_1"}));
  // The window active: the Edit menu's Copy takes the listing.
  ASSERT_NE(D().activateProc, nullptr);
  // Makes this window the one whose content the Edit menu's Copy takes.
  D().activateProc();
  HandleCopy_CopyToClipboard();
  // The clipboard gets the same lines without the leading empty one, and with an empty line after
  // the last function.
  EXPECT_EQ(Paste(), (std::vector<std::string>{"  1: f1_1", "  2: f2_1", "  3: sum = f1_1 + f2_1", ""}));
  HandleCopy_CopyToClipboard();
  EXPECT_EQ(Paste().size(), 4u) << "the buffer is made anew";
}

// Functions 3 to 10000 each name the two before them, so lines written out in full would double in
// length with each function. Every line must stay within 256 characters; the last one is cut at
// exactly 256. Its index "10000" is wider than the three-column field of the short indexes.
TEST_F(FunctionListingTest, HugeAndTangledMethodsListInBoundedLines) {
  // Each function adds the two before it: written out in full the lines
  // would double with every function.
  constexpr int32_t kCount = 10000;
  Functions(kCount);
  const std::string longName(31, 'n');
  Set(1, 29, longName.c_str(), 0, 1000);
  Set(2, 29, longName.c_str(), 1, -3);
  // The std::min keeps the left index inside int16_t; n - 2 is at most 9998 and fits as it is.
  for (int32_t n = 3; n <= kCount; ++n) Set(n, 29, longName.c_str(), int16_t(std::min(n - 1, 32767)), int16_t(n - 2));
  // Function 1's left operand 0 writes nothing, and its right operand 1000 is past its own index.
  EXPECT_EQ(FunctionLine_OnlineFill(1), "  1: " + longName + " =  + " " ERROR: right argument > function index! ");
  TakeNotebookLines();
  ClickList();
  std::vector<std::string> lines = TakeNotebookLines();
  // One line more than the functions for the leading empty line that ends the current Notebook
  // line; it is removed before the checks.
  ASSERT_EQ(lines.size(), size_t(kCount) + 1);
  lines.erase(lines.begin());
  for (const std::string& line : lines) EXPECT_LE(line.size(), 256u);
  EXPECT_EQ(lines[kCount - 1].size(), 256u);
  EXPECT_EQ(lines[kCount - 1].substr(0, 7), "10000: ");
}

TEST_F(FunctionListingTest, AnEmptyMethodEndsTheLineAndCopiesOneEmptyLine) {
  Functions(1);
  void* only = &Fn(1);
  Delete_Tree(OnlinePool_OnlineBase, only);
  // The active function is cleared because the function it pointed at has just been deleted.
  OnlineFunction_OnlineBase = nullptr;
  TakeNotebookLines();
  ClickList();
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{""}) << "only the current line ended";
  ToClipboard_OnlineFill();
  EXPECT_EQ(Paste(), std::vector<std::string>{""});
}

}  // namespace
