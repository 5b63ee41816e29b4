#include "text/TreeUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "core/Tree.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/TermIO.h"

namespace {

// Records of the test tree: the mark word, then the label.
struct Rec {
  uint32_t markWord;
  char name[28];
};

// Per-record overrides of what the label procedure returns.
struct LabelData {
  std::string count;     // for every record (empty: none)
  void* special = nullptr;
  std::string longLabel; // replaces the label of `longRecord`
  void* longRecord = nullptr;
};

void Labels(void* record, int32_t, void* userData, StrOut label, StrOut count, bool& special) {
  auto* data = static_cast<LabelData*>(userData);
  const Rec* r = static_cast<const Rec*>(record);
  Assign_Strings(label, StrIn::C(r->name));
  if (data) {
    if (!data->count.empty()) Assign_Strings(count, StrIn::C(data->count.c_str()));
    special = record == data->special;
    if (record == data->longRecord) Assign_Strings(label, StrIn::C(data->longLabel.c_str()));
  }
}

const RGBColour kBox{0xC000, 0xC000, 0xFFFF};       // light blue
const RGBColour kSelected{0xFFFF, 0xFFFF, 0x0000};  // yellow
const RGBColour kLine{0x0000, 0x8000, 0x0000};      // dark green
const RGBColour kBackground{0xE000, 0xE000, 0xE000};

uint32_t Rgb(const RGBColour& c) {
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

class TreeUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModWindow();
    InitModule_TreeUtil();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    theEvent_MacEnv = SystemEvent{};
    const int32_t sizes[4] = {int32_t(sizeof(Rec)), int32_t(sizeof(Rec)), int32_t(sizeof(Rec)),
                              int32_t(sizeof(Rec))};
    tree = Define_Tree("TreeUtilTestTree", 4, sizes, sizes, nullptr, nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    // Root
    //   G1: S1a (T1, T2), S1b, S1c
    //   G2 (folded): S2a, S2b
    //   G3: S3a
    root = Add(nullptr, "Root");
    g1 = Add(root, "G1");
    s1a = Add(g1, "S1a");
    t1 = Add(s1a, "T1");
    t2 = Add(s1a, "T2");
    s1b = Add(g1, "S1b");
    s1c = Add(g1, "S1c");
    g2 = Add(root, "G2");
    s2a = Add(g2, "S2a");
    s2b = Add(g2, "S2b");
    g3 = Add(root, "G3");
    s3a = Add(g3, "S3a");
    SetShowChildren_Tree(g2, false);
  }
  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Close_TreeUtil(view);
    if (window) Remove_ModWindow(window);
    Shutdown_Tree(tree);
    Shutdown_PBackend();
  }

  void* Add(void* parent, const char* name) {
    void* r = Create_Tree(tree, parent);
    EXPECT_NE(r, nullptr);
    if (r) {
      std::memset(r, 0, sizeof(Rec));
      std::strncpy(static_cast<Rec*>(r)->name, name, sizeof(Rec::name) - 1);
    }
    return r;
  }

  // A window of width x height pixels with Courier 12 and the browser on it.
  bool Open(int16_t width, int16_t height, int32_t leftLevel, int32_t rightLevel) {
    WindowParameters p{60, 40, int16_t(60 + height), int16_t(40 + width), 22, 12};
    window = Create_ModWindow(0, p, 8, "Tree", true, true, true);
    if (!window) return false;
    SetFont_Graphics(window, 22, 12, 0);
    return Initialize_TreeUtil(view, leftLevel, rightLevel, window, Labels, &labels, kBox, kSelected, kLine,
                               kBackground);
  }

  // --- the layout as the browser computes it -------------------------------------
  double X(int32_t level) const {
    return (view->leftmostShown != 0 ? view->firstColumnOffset : 0.0) +
           view->columnPitch * (level - view->leftmostShown);
  }
  double Y(int32_t row) const { return view->topRowPosition - view->rowPitch * (row - 1); }
  double Mid(int32_t row) const { return Y(row) + view->halfBoxHeight; }

  uint32_t PixelAt(double x, double y) const {
    int32_t h, v;
    WindowToLocal_Graphics(window, x, y, h, v);
    return Rgb(GetPixel_PDraw(Port_GraphBase(window), h, v));
  }
  // The fill of the box of a level on a row, sampled between label and count.
  uint32_t BoxFill(int32_t level, int32_t row) const {
    return PixelAt(X(level) + 0.55 * view->boxWidth, Mid(row));
  }
  // The last symbol drawn at (x, y) according to the drawing log: 'D' for
  // a triangle pointing down (horizontal base), 'R' for one pointing right
  // (vertical base), '-' for none.
  char SymbolAt(double x, double y) const {
    int32_t h, v, h2, v2;
    WindowToLocal_Graphics(window, x, y, h, v);
    WindowToLocal_Graphics(window, x + view->symbolHalfWidth, y - view->symbolHalfHeight, h2, v2);
    const int32_t dh = h2 - h + 2, dv = v2 - v + 2;
    auto inside = [&](PPoint p) { return std::abs(p.h - h) <= dh && std::abs(p.v - v) <= dv; };
    char shape = '-';
    for (const PDrawOp& op : Log_PDraw()) {
      if (op.kind != "Line" || !inside(op.from) || !inside(op.to)) continue;
      if (op.from.v == op.to.v && std::abs(op.from.h - op.to.h) >= 2) shape = 'D';
      if (op.from.h == op.to.h && std::abs(op.from.v - op.to.v) >= 2) shape = 'R';
    }
    return shape;
  }

  bool Select(void* top, void* selected) {
    topRec = top;
    sel = selected;
    return InitSelect_TreeUtil(view, topRec, sel);
  }
  bool Key(int32_t code, bool expand = false) {
    return Process_TreeUtil(view, topRec, sel, code, expand, false, false);
  }
  // A mouse-down at world (x, y) of the browser's window as the current event.
  bool Click(double x, double y, bool expand = false, bool mark = false, bool unmark = false) {
    int32_t h, v;
    WindowToGlobal_Graphics(window, x, y, h, v);
    theEvent_MacEnv = SystemEvent{};
    theEvent_MacEnv.what = MouseDown_PEvents;
    theEvent_MacEnv.whereH = int16_t(h);
    theEvent_MacEnv.whereV = int16_t(v);
    return Process_TreeUtil(view, topRec, sel, MouseClick_TreeUtil, expand, mark, unmark);
  }
  bool ClickBox(int32_t level, int32_t row, bool expand = false, bool mark = false, bool unmark = false) {
    return Click(X(level) + 0.5 * view->boxWidth, Mid(row), expand, mark, unmark);
  }

  static std::string LastNotebookLine() {
    BufferHandle list = Lookup_Buffer("/Shell/List");
    if (!list || RecordCount_BufferText(list) == 0) return "<none>";
    char text[300];
    Get_BufferText(list, RecordCount_BufferText(list), text);
    return text;
  }

  TreeHandle tree = nullptr;
  void *root, *g1, *s1a, *t1, *t2, *s1b, *s1c, *g2, *s2a, *s2b, *g3, *s3a;
  LabelData labels;
  GraphicsWindow* window = nullptr;
  TreeView* view = nullptr;
  void* topRec = nullptr;
  void* sel = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(TreeUtilTest, SnapshotShowsUnfoldedChildrenAndHidesFoldedOnes) {
  ASSERT_TRUE(Open(500, 300, 0, 2));
  EXPECT_EQ(view->leftmostShown, 0);
  EXPECT_EQ(view->rightmostShown, 2);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Select(root, root));
  EXPECT_EQ(topRec, root);
  EXPECT_EQ(view->selectedRow, 1);
  // Count texts left empty show " " and the index; the root has none; the
  // children of the folded G2 are not drawn; the selection is drawn again.
  EXPECT_EQ(LoggedTexts_PDraw(), (Texts{"Root", "G1", " 1", "S1a", " 1", "S1b", " 2", "S1c", " 3", "G2", " 2",
                                        "G3", " 3", "S3a", " 1", "Root"}));
  // Rows: G1 and its children 1-3, G2 (folded) 4, G3 and S3a 5.
  EXPECT_EQ(BoxFill(0, 1), Rgb(kSelected));
  for (int row : {1, 2, 3}) EXPECT_EQ(BoxFill(2, row), Rgb(kBox)) << row;
  for (int row : {1, 4, 5}) EXPECT_EQ(BoxFill(1, row), Rgb(kBox)) << row;
  EXPECT_EQ(BoxFill(2, 4), Rgb(kBackground));  // S2a stays hidden
  EXPECT_EQ(BoxFill(2, 5), Rgb(kBox));
  EXPECT_EQ(BoxFill(1, 6), Rgb(kBackground));
  const double symbolX = X(2) - view->letterWidth;
  EXPECT_EQ(SymbolAt(symbolX, Mid(1)), 'D');  // G1's children shown
  EXPECT_EQ(SymbolAt(symbolX, Mid(4)), 'R');  // G2's hidden
  EXPECT_EQ(SymbolAt(X(3) - view->letterWidth, Mid(1)), '-');  // S1a: at the right limit

  // A click on G2's symbol unfolds it and, even with the mark modifier,
  // does not mark it.
  ClearLog_PDraw();
  EXPECT_TRUE(Click(symbolX, Mid(4), false, true, false));
  EXPECT_EQ(sel, g2);
  EXPECT_TRUE(GetShowChildren_Tree(g2));
  EXPECT_FALSE(GetMark_Tree(g2));
  const Texts after = LoggedTexts_PDraw();
  EXPECT_NE(std::find(after.begin(), after.end(), "S2b"), after.end());
  EXPECT_EQ(BoxFill(2, 4), Rgb(kBox));       // S2a on G2's row
  EXPECT_EQ(BoxFill(2, 5), Rgb(kBox));       // S2b
  EXPECT_EQ(BoxFill(1, 4), Rgb(kSelected));  // highlighted again
  EXPECT_EQ(BoxFill(1, 6), Rgb(kBox));       // G3 moved down
  EXPECT_EQ(SymbolAt(symbolX, Mid(4)), 'D');

  // Folding G1 by its symbol reduces it to one row.
  ClearLog_PDraw();
  EXPECT_TRUE(Click(symbolX, Mid(1)));
  EXPECT_EQ(sel, g1);
  EXPECT_FALSE(GetShowChildren_Tree(g1));
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_EQ(SymbolAt(symbolX, Mid(1)), 'R');
  EXPECT_EQ(BoxFill(2, 2), Rgb(kBox));         // now S2a, beside G2 on row 2
  EXPECT_EQ(BoxFill(1, 2), Rgb(kBox));         // G2
  EXPECT_EQ(BoxFill(1, 4), Rgb(kBox));         // G3
  EXPECT_EQ(BoxFill(1, 5), Rgb(kBackground));
}

TEST_F(TreeUtilTest, FirstColumnMovesRightWhenTheRootIsNotShown) {
  ASSERT_TRUE(Open(500, 300, 0, 2));
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Select(root, root));
  auto firstBoxLeft = [] {
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "PaintRect") return op.rect.left;
    return -1;
  };
  int32_t h, v;
  WindowToLocal_Graphics(window, 0.0, 0.5, h, v);
  EXPECT_EQ(firstBoxLeft(), h);

  // Levels 1 to 3: the column starts one and a half letters in, and the
  // first child on it gets a short stub on its left.
  ASSERT_TRUE(Initialize_TreeUtil(view, 1, 3, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  EXPECT_EQ(GetLeftLevel_TreeUtil(view), 1);
  EXPECT_EQ(GetRightLevel_TreeUtil(view), 3);
  ClearLog_PDraw();
  ASSERT_TRUE(Select(root, g2));
  EXPECT_EQ(topRec, root);  // the top record may lie left of the shown levels
  EXPECT_EQ(sel, g2);
  EXPECT_EQ(view->selectedRow, 5);
  EXPECT_EQ(LoggedTexts_PDraw().front(), "G1");
  WindowToLocal_Graphics(window, 1.5 * view->letterWidth, 0.5, h, v);
  EXPECT_EQ(firstBoxLeft(), h);
  EXPECT_EQ(PixelAt(X(1) - view->letterWidth - 0.25 * view->letterWidth, Mid(1)), Rgb(kLine));

  // A top record without descendants on the leftmost level shown.
  ASSERT_TRUE(Initialize_TreeUtil(view, 3, 3, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  ClearLog_PDraw();
  void* chosen = g2;
  EXPECT_FALSE(Select(g2, chosen));
  EXPECT_EQ(LastNotebookLine(), "No visible descendants");
  EXPECT_TRUE(Log_PDraw().empty());  // the window is left as it was
  EXPECT_EQ(sel, g2);

  // A negative left level counts as level 0; a huge right level shows as
  // many columns as fit.
  ASSERT_TRUE(Initialize_TreeUtil(view, -2, 1, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  EXPECT_EQ(GetLeftLevel_TreeUtil(view), 0);
  EXPECT_EQ(view->leftmostShown, 0);
  EXPECT_EQ(view->rightmostShown, 1);
  ASSERT_TRUE(Initialize_TreeUtil(view, 0, 2147483647, window, Labels, &labels, kBox, kSelected, kLine,
                                  kBackground));
  EXPECT_EQ(view->rightmostShown, 5);
}

TEST_F(TreeUtilTest, MonochromeScreensUseBlackAndWhiteAndFramedBoxes) {
  WindowParameters p{60, 40, 360, 540, 22, 12};
  window = Create_ModWindow(0, p, 8, "Tree", true, true, true);
  ASSERT_NE(window, nullptr);
  window->descriptor->bitPlanes = 1;
  ASSERT_TRUE(Initialize_TreeUtil(view, 0, 2, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  EXPECT_TRUE(view->monochrome);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Select(root, g1));
  EXPECT_EQ(BoxFill(1, 1), Rgb(Black_Graphics));  // selected
  EXPECT_EQ(BoxFill(2, 1), Rgb(White_Graphics));
  EXPECT_EQ(PixelAt(X(2) + 0.55 * view->boxWidth, Y(1) + view->boxHeight), Rgb(Black_Graphics));  // frame
  EXPECT_EQ(PixelAt(X(2) - 0.5 * view->letterWidth, Mid(1)), Rgb(Black_Graphics));              // line
  int frames = 0;
  for (const PDrawOp& op : Log_PDraw()) frames += op.kind == "FrameRect";
  EXPECT_EQ(frames, 8);  // every box drawn unselected
}

TEST_F(TreeUtilTest, TooSmallWindowLeavesTheViewUninitialised) {
  ASSERT_FALSE(Open(50, 200, 0, 3));
  ASSERT_NE(view, nullptr);  // allocated all the same
  EXPECT_FALSE(view->initialised);
  EXPECT_EQ(LastNotebookLine(), "Window too small !!!");
  EXPECT_FALSE(Select(root, root));
  EXPECT_FALSE(Key(Down_TreeUtil));
  // No level range at all.
  EXPECT_FALSE(Initialize_TreeUtil(view, 3, 2, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  // A NIL window cannot be measured.
  EXPECT_FALSE(Initialize_TreeUtil(view, 0, 3, nullptr, Labels, &labels, kBox, kSelected, kLine, kBackground));

  // The same view serves a larger window.
  TreeView* before = view;
  Remove_ModWindow(window);
  ASSERT_TRUE(Open(400, 200, 0, 3));
  EXPECT_EQ(view, before);
  EXPECT_TRUE(Select(root, root));

  TreeView* none = nullptr;
  void* noRecord = nullptr;
  EXPECT_EQ(GetLeftLevel_TreeUtil(none), -1);
  EXPECT_EQ(GetRightLevel_TreeUtil(none), -1);
  EXPECT_FALSE(InitSelect_TreeUtil(none, topRec, sel));
  EXPECT_FALSE(InitSelect_TreeUtil(view, noRecord, sel));
  EXPECT_FALSE(Process_TreeUtil(none, topRec, sel, Down_TreeUtil, false, false, false));
}

TEST_F(TreeUtilTest, LabelsAreCutAndMarkedOrSpecialBoxesStandOut) {
  ASSERT_TRUE(Open(500, 300, 0, 2));
  labels.longRecord = s1b;
  labels.longLabel = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  labels.special = s1c;
  SetMark_Tree(s1a, true);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Select(root, s1c));
  std::vector<PDrawOp> texts;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Text") texts.push_back(op);
  ASSERT_GE(texts.size(), 8u);
  // Root, G1, " 1", S1a, " 1", S1b (cut), " 2", ...
  EXPECT_EQ(texts[3].text, "S1a");
  EXPECT_EQ(texts[3].mode, NotSrcCopy_PDraw);  // marked: inverted
  EXPECT_EQ(texts[4].mode, NotSrcCopy_PDraw);
  EXPECT_EQ(texts[1].mode, SrcCopy_PDraw);
  const std::string cut = texts[5].text;
  EXPECT_LT(cut.size(), labels.longLabel.size());
  EXPECT_EQ(labels.longLabel.compare(0, cut.size(), cut), 0);
  EXPECT_LE(TextWidth_Graphics(window, StrIn::C(cut.c_str())),
            view->boxWidth - TextWidth_Graphics(window, " 2") - view->halfLetter);
  EXPECT_GT(TextWidth_Graphics(window, StrIn::C(labels.longLabel.substr(0, cut.size() + 1).c_str())),
            view->boxWidth - TextWidth_Graphics(window, " 2") - view->halfLetter);
  // Special: blue while selected, red otherwise.
  EXPECT_EQ(BoxFill(2, 3), Rgb(Blue_Graphics));
  EXPECT_TRUE(Key(Up_TreeUtil));
  EXPECT_EQ(BoxFill(2, 3), Rgb(Red_Graphics));
  EXPECT_EQ(sel, s1b);

  // A count as wide as the box leaves one character of the label.
  labels.count = "12345678901";
  ClearLog_PDraw();
  EXPECT_TRUE(Key(RedrawSelection_TreeUtil));
  EXPECT_EQ(LoggedTexts_PDraw(), (Texts{"A", "12345678901"}));
}

TEST_F(TreeUtilTest, ArrowKeysMoveThroughVisibleRecords) {
  ASSERT_TRUE(Open(500, 300, 0, 2));
  ASSERT_TRUE(Select(root, s1c));
  EXPECT_EQ(view->selectedRow, 3);
  EXPECT_EQ(view->selectedLevel, 2);
  // Down passes over the folded G2 (one row).
  EXPECT_TRUE(Key(Down_TreeUtil));
  EXPECT_EQ(sel, s3a);
  EXPECT_EQ(view->selectedRow, 5);
  EXPECT_TRUE(Key(Down_TreeUtil));  // nothing further
  EXPECT_EQ(sel, s3a);
  EXPECT_TRUE(Key(Up_TreeUtil));
  EXPECT_EQ(sel, s1c);
  EXPECT_EQ(view->selectedRow, 3);
  // Down with expand unfolds the parent of the next record first.
  EXPECT_TRUE(Key(Down_TreeUtil, true));
  EXPECT_TRUE(GetShowChildren_Tree(g2));
  EXPECT_EQ(sel, s2a);
  EXPECT_EQ(view->selectedRow, 4);
  // Left with expand selects the parent and folds it.
  EXPECT_TRUE(Key(Down_TreeUtil));
  EXPECT_EQ(sel, s2b);
  EXPECT_TRUE(Key(Left_TreeUtil, true));
  EXPECT_EQ(sel, g2);
  EXPECT_EQ(view->selectedRow, 4);
  EXPECT_FALSE(GetShowChildren_Tree(g2));
  EXPECT_EQ(BoxFill(1, 4), Rgb(kSelected));
  EXPECT_EQ(BoxFill(2, 4), Rgb(kBackground));
  // Right into folded children does nothing; with expand it unfolds.
  EXPECT_TRUE(Key(Right_TreeUtil));
  EXPECT_EQ(sel, g2);
  EXPECT_TRUE(Key(Right_TreeUtil, true));
  EXPECT_EQ(sel, s2a);
  EXPECT_EQ(view->selectedRow, 4);
  // Left up to the root, then nothing: the left limit.
  EXPECT_TRUE(Key(Left_TreeUtil));
  EXPECT_TRUE(Key(Left_TreeUtil));
  EXPECT_EQ(sel, root);
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_TRUE(Key(Left_TreeUtil));
  EXPECT_EQ(sel, root);
  // Right from the root reaches the rightmost level and stops at the limit.
  EXPECT_TRUE(Key(Right_TreeUtil));
  EXPECT_TRUE(Key(Right_TreeUtil));
  EXPECT_TRUE(Key(Right_TreeUtil));
  EXPECT_EQ(sel, s1a);
  EXPECT_EQ(view->leftmostShown, 0);
  // Home and end walk the whole level, folded parents included, onto row 1.
  SetShowChildren_Tree(g3, false);
  EXPECT_TRUE(Key(End_TreeUtil));
  EXPECT_EQ(sel, s3a);
  EXPECT_EQ(topRec, g3);  // an only child shares its parent's row
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_TRUE(Key(Home_TreeUtil));
  EXPECT_EQ(sel, s1a);
  EXPECT_EQ(topRec, root);  // the first records share row 1
  EXPECT_EQ(view->selectedRow, 1);
  // Up with expand unfolds the parent of the previous record, which moves
  // the selection down a row before the step.
  SetShowChildren_Tree(g2, false);
  SetShowChildren_Tree(g3, true);
  ASSERT_TRUE(Select(root, s3a));
  EXPECT_EQ(view->selectedRow, 5);
  EXPECT_TRUE(Key(Up_TreeUtil, true));
  EXPECT_TRUE(GetShowChildren_Tree(g2));
  EXPECT_EQ(sel, s2b);
  EXPECT_EQ(view->selectedRow, 5);
  EXPECT_EQ(BoxFill(2, 5), Rgb(kSelected));
  EXPECT_EQ(BoxFill(2, 6), Rgb(kBox));
  // Codes without an action.
  EXPECT_FALSE(Key(None_TreeUtil));
  EXPECT_FALSE(Key(12));
  EXPECT_FALSE(Key(0));
  EXPECT_TRUE(Key(RedrawSelection_TreeUtil));
}

TEST_F(TreeUtilTest, StepsOffThePageOrPastTheShownLevelsStartANewPage) {
  for (int i = 0; i < 40; ++i) Add(g3, ("X" + std::to_string(i + 1)).c_str());
  ASSERT_TRUE(Open(500, 160, 0, 2));
  const int32_t rows = view->rowsPerPage;
  ASSERT_GE(rows, 4);
  ASSERT_TRUE(Select(g3, s3a));
  ASSERT_EQ(view->selectedRow, 1);
  void* expected = s3a;
  for (int32_t row = 2; row < rows; ++row) {
    EXPECT_TRUE(Key(Down_TreeUtil));
    expected = Get_Tree(g3, row);
    EXPECT_EQ(sel, expected);
    EXPECT_EQ(view->selectedRow, row);
    EXPECT_EQ(topRec, g3);
  }
  // The last row of a page is never selected by a step.
  EXPECT_TRUE(Key(Down_TreeUtil));
  EXPECT_EQ(sel, Get_Tree(g3, rows));
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_EQ(topRec, sel);
  // Up from row 1 redraws from the previous record.
  EXPECT_TRUE(Key(Up_TreeUtil));
  EXPECT_EQ(sel, Get_Tree(g3, rows - 1));
  EXPECT_EQ(view->selectedRow, 1);
  // Paging moves by about one page.
  EXPECT_TRUE(Key(PageDown_TreeUtil));
  EXPECT_EQ(sel, Get_Tree(g3, 2 * rows - 2));
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_TRUE(Key(PageUp_TreeUtil));
  EXPECT_EQ(sel, Get_Tree(g3, rows - 1));

  // Two columns of levels 0 to 3: moving right past the rightmost one
  // shifts the levels and redraws from the first child.
  Remove_ModWindow(window);
  ASSERT_TRUE(Open(180, 300, 0, 3));
  ASSERT_EQ(view->rightmostShown, 1);
  ASSERT_TRUE(Select(root, g1));
  EXPECT_TRUE(Key(Right_TreeUtil));
  EXPECT_EQ(sel, s1a);
  EXPECT_EQ(view->leftmostShown, 1);
  EXPECT_EQ(view->rightmostShown, 2);
  EXPECT_EQ(topRec, g1);
  EXPECT_EQ(view->selectedRow, 1);
  EXPECT_TRUE(Key(Down_TreeUtil));
  EXPECT_TRUE(Key(Left_TreeUtil));  // G1 is still shown
  EXPECT_EQ(sel, g1);
  EXPECT_EQ(view->leftmostShown, 1);
  EXPECT_TRUE(Key(Left_TreeUtil));  // the root is not: shift back
  EXPECT_EQ(sel, root);
  EXPECT_EQ(view->leftmostShown, 0);
  EXPECT_EQ(view->rightmostShown, 1);
  EXPECT_EQ(view->selectedRow, 1);
}

TEST_F(TreeUtilTest, ClicksSelectMarkAndFold) {
  ASSERT_TRUE(Open(500, 300, 0, 3));
  ASSERT_TRUE(Select(root, root));
  // Rows: Root G1 S1a T1 | T2 | S1b | S1c | G2 | G3 S3a. A click beside
  // a record without children still reaches the box under the mouse.
  EXPECT_TRUE(ClickBox(2, 3, false, true, false));
  EXPECT_EQ(sel, s1b);
  EXPECT_EQ(view->selectedRow, 3);
  EXPECT_TRUE(GetMark_Tree(s1b));
  EXPECT_TRUE(ClickBox(3, 2));
  EXPECT_EQ(sel, t2);
  EXPECT_FALSE(GetMark_Tree(t2));
  EXPECT_TRUE(ClickBox(2, 3, false, false, true));
  EXPECT_EQ(sel, s1b);
  EXPECT_FALSE(GetMark_Tree(s1b));
  EXPECT_TRUE(ClickBox(1, 5));
  EXPECT_EQ(sel, g2);
  EXPECT_TRUE(ClickBox(3, 2));
  EXPECT_EQ(sel, t2);
  EXPECT_TRUE(ClickBox(1, 1));
  EXPECT_EQ(sel, g1);
  EXPECT_EQ(BoxFill(1, 1), Rgb(kSelected));
  EXPECT_EQ(BoxFill(2, 3), Rgb(kBox));
  // With expand a click folds, and unfolds stepping onto the first child.
  EXPECT_TRUE(ClickBox(1, 1, true));
  EXPECT_FALSE(GetShowChildren_Tree(g1));
  EXPECT_EQ(sel, g1);
  EXPECT_EQ(BoxFill(1, 2), Rgb(kBox));  // G2 moved up
  EXPECT_TRUE(ClickBox(1, 2, true));
  EXPECT_TRUE(GetShowChildren_Tree(g2));
  EXPECT_EQ(sel, s2a);
  EXPECT_EQ(view->selectedRow, 2);
  // A click on a symbol with expand folds once.
  EXPECT_TRUE(Click(X(2) - view->letterWidth, Mid(2), true));
  EXPECT_EQ(sel, g2);
  EXPECT_FALSE(GetShowChildren_Tree(g2));
  // Only a mouse-down is a click.
  theEvent_MacEnv.what = KeyDown_PEvents;
  EXPECT_FALSE(Process_TreeUtil(view, topRec, sel, MouseClick_TreeUtil, false, false, false));
}

TEST_F(TreeUtilTest, CloseAndShutdownReleaseViews) {
  ASSERT_TRUE(Open(400, 200, 0, 3));
  ASSERT_NE(Lookup_Buffer("TreeHeapName"), nullptr);
  Close_TreeUtil(view);
  EXPECT_EQ(view, nullptr);
  EXPECT_FALSE(Process_TreeUtil(view, topRec, sel, Down_TreeUtil, false, false, false));
  ASSERT_TRUE(Initialize_TreeUtil(view, 0, 3, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  Shutdown_TreeUtil();
  EXPECT_EQ(Lookup_Buffer("TreeHeapName"), nullptr);
  view = nullptr;  // gone with the buffer
  ASSERT_TRUE(Initialize_TreeUtil(view, 0, 3, window, Labels, &labels, kBox, kSelected, kLine, kBackground));
  EXPECT_NE(Lookup_Buffer("TreeHeapName"), nullptr);
}

}  // namespace
