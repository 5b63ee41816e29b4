// What the Replay window and the replay of targets share: the window's item
// numbers, the names of the data tree's levels, and where the window keeps
// its selection in the trees of the open data file.
//
// The selection lives in CurrTree_TreeTools (datafile/TreeTools.h):
//   TreeView         the window's tree view (text/TreeUtil), NIL until built
//                    and again after the file was closed
//   SelectionAnchor  the entry drawn first, on the outline's top row
//   Target           the current target
//   Selection        the target's relatives and level (0 root .. 4 trace)
//   LastFlag1        the tree view must be rebuilt before it is drawn again
//   LastFlag2        the outline must be redrawn from its first entry first
//   LastLevel        the level being replayed
//   LastRecords[0,1] the series and sweep the Oscilloscope shows last
//   DisplayFlag1     a sweep was drawn since the Oscilloscope was wiped
//   DisplayFlag2     the drawing is complete
//   ReferenceSeries  the series chosen as reference (drawn red)
#pragma once
#include <cstdint>

// Items of the "Replay" window.
enum : int32_t {
  TreeSelect_TreeDefs = 1,
  ShowIt_TreeDefs = 2,
  MarkIt_TreeDefs = 3,
  UnmarkIt_TreeDefs = 4,
  ShowChildren_TreeDefs = 5,
  HideChildren_TreeDefs = 6,
  NameString_TreeDefs = 7,
  MarkByName_TreeDefs = 8,
  Text_TreeDefs = 9,
  Label_TreeDefs = 10,
  LowShow_TreeDefs = 11,
  HighShow_TreeDefs = 12,
  Tracing_TreeDefs = 13,
  Visible_TreeDefs = 14,
  ApplyVisible_TreeDefs = 15,
  Rate_TreeDefs = 16,
  LowShowH_TreeDefs = 17,
  HighShowH_TreeDefs = 18,
  TracingH_TreeDefs = 19,
  VisibleH_TreeDefs = 20,
  RateH_TreeDefs = 21,
  ScrollLeft_TreeDefs = 22,
  ScrollRight_TreeDefs = 23,
  ScrollHome_TreeDefs = 24,
  ScrollPageUp_TreeDefs = 25,
  ScrollUp_TreeDefs = 26,
  ScrollDown_TreeDefs = 27,
  ScrollPageDown_TreeDefs = 28,
  ScrollEnd_TreeDefs = 29,
  ResizeRectDown_TreeDefs = 30,
  WindowSwitch_TreeDefs = 31,
  Items_TreeDefs = 31,
};

// The browser commands of the outline (text/TreeUtil's event codes).
enum : int32_t {
  Click_TreeDefs = 1,
  DoubleClick_TreeDefs = 2,
  Up_TreeDefs = 3,
  Down_TreeDefs = 4,
  Left_TreeDefs = 5,
  Right_TreeDefs = 6,
  Home_TreeDefs = 7,
  End_TreeDefs = 8,
  PageUp_TreeDefs = 9,
  PageDown_TreeDefs = 10,
  Redraw_TreeDefs = 11,
};

// The scroll requests that wait while a replay runs.
constexpr int32_t kEventStack_TreeDefs = 10;

// The levels as the level lists name them.
extern const char* const LevelNames_TreeDefs[5];

void InitModule_TreeDefs();
