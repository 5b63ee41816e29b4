// The tree browser: a tree (core/Tree.h) drawn into a graphics window as
// columns of boxes, one column per level, left to right, with connector
// lines and a small triangle beside every record with children telling
// whether they are shown. A single selection moves through it by keys and
// mouse; records are folded and unfolded (the children-hidden bit of their
// mark word) and marked or unmarked (the mark bit). The browser never
// changes the tree's structure.
//
// World coordinates: x from 0 (left edge) to 1 (right edge), y from 0.08
// (bottom edge) to 1 (top edge). Only a window of consecutive levels is
// shown; the view scrolls sideways by whole levels and up and down by
// pages. Rows are numbered from 1 at the top.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "platform/PTypes.h"
#include "window/GraphBase.h"

// Supplies the texts of one box. label and count are strings of 40
// characters and both may stay empty; special asks for the special
// colours (red, blue when selected).
using TreeLabelProc = void (*)(void* record, int32_t level, void* userData, StrOut label, StrOut count,
                               bool& special);

constexpr int32_t kLabelHigh_TreeUtil = 39;

// The state of one browser. It lies in the module's heap buffer
// "TreeHeapName".
struct TreeView {
  RGBColour textColour;        // always black
  RGBColour lineColour;        // connectors, symbols, default foreground
  RGBColour backgroundColour;
  RGBColour boxColour;         // unselected boxes
  RGBColour selectedColour;    // the selected box
  TreeLabelProc labelProc;
  double labelWidth;           // "Sweep  " times the screen factor
  double countWidth;           // "999" times the screen factor
  double baselineOffset;       // 0.29 ascent
  double halfLetter;
  double boxWidth;
  double boxHeight;            // 1.39 ascent
  double halfBoxHeight;
  double letterWidth;          // "m"; the gap between a box and its connector
  double firstColumnOffset;    // used when the leftmost level shown is not 0
  double topRowPosition;       // the bottom of the boxes of row 1
  double symbolHalfWidth;
  double symbolHalfHeight;
  double columnPitch;
  double rowPitch;             // 1.28 box height
  double pixelWidth;
  double pixelHeight;
  int32_t rowsPerPage;
  int32_t drawingRow;          // during a redraw
  int32_t selectedRow;
  int32_t newRow;
  int32_t locatedRow;          // where the record to locate was drawn; 0: not drawn
  void* recordToLocate;
  void* userData;
  GraphicsWindow* window;
  int32_t rightLimit;          // the deepest level that may be shown
  int32_t leftLimit;           // the shallowest level that may be shown (>= 0)
  int32_t rightmostShown;
  int32_t leftmostShown;
  int32_t selectedLevel;
  void* topRecord;             // drawn first, on row 1
  bool monochrome;             // the window's screen has fewer than 2 bit planes
  bool initialised;
};

// Event codes of Process_TreeUtil.
enum : int32_t {
  MouseClick_TreeUtil = 1,
  None_TreeUtil = 2,
  Up_TreeUtil = 3,
  Down_TreeUtil = 4,
  Left_TreeUtil = 5,
  Right_TreeUtil = 6,
  Home_TreeUtil = 7,
  End_TreeUtil = 8,
  PageUp_TreeUtil = 9,
  PageDown_TreeUtil = 10,
  RedrawSelection_TreeUtil = 11,
};

// Forgets the heap buffer (a new one is created on first use).
void InitModule_TreeUtil();
// Deletes the heap buffer with all views in it.
void Shutdown_TreeUtil();

// Allocates the view when it is NIL and (re)initialises it for window,
// whose font the caller has set: levels leftLevel to rightLevel may be
// shown, as many columns as fit. FALSE when the view cannot be allocated
// or not even one column fits ("Window too small !!!" in the Notebook);
// the view then stays uninitialised.
bool Initialize_TreeUtil(TreeView*& view, int32_t leftLevel, int32_t rightLevel, GraphicsWindow* window,
                         TreeLabelProc labelProc, void* userData, const RGBColour& boxColour,
                         const RGBColour& selectedColour, const RGBColour& lineColour,
                         const RGBColour& backgroundColour);
// Redraws the view from top and selects selected when it was drawn, else
// the record on row 1. FALSE (nothing done) for a NIL or uninitialised
// view or a NIL record.
bool InitSelect_TreeUtil(TreeView* view, void*& top, void*& selected);
// Handles one event (codes above) for the selection in selected; expand,
// mark and unmark come from the event's modifier keys. Afterwards top is
// the view's top record and selected the selection. FALSE when nothing was
// handled.
bool Process_TreeUtil(TreeView* view, void*& top, void*& selected, int32_t eventCode, bool expand, bool mark,
                      bool unmark);
// The left and right limits; -1 for a NIL view.
int32_t GetLeftLevel_TreeUtil(TreeView* view);
int32_t GetRightLevel_TreeUtil(TreeView* view);
// Releases the view and sets the variable to NIL.
void Close_TreeUtil(TreeView*& view);
