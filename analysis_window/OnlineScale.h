// The "Scale Properties" window: the axis options of the active graph of
// the active method, X and Y side by side (unit, zero line, position,
// scale type, ticks, grid and grid factor, include zero, nice values,
// centring, function labels), and the graph's title, normalisation and
// sorting. The options are shown as the graph record holds them at the
// opening and written back only by "Done"; the scale mode of each axis
// decides which of nice values, include zero and centring it offers.
//
// Built once at start-up, hidden, and brought to the front for each graph.
#pragma once
#include <cstdint>

struct DialogRecord;
struct OnlineGraph;
extern DialogRecord Dialog_OnlineScale;

constexpr int32_t kItems_OnlineScale = 45;
enum : int32_t {
  Done_OnlineScale = 1,
  Cancel_OnlineScale = 2,
  Header_OnlineScale = 3,
  XUnit_OnlineScale = 7,
  YUnit_OnlineScale = 8,
  XNice_OnlineScale = 10,
  YNice_OnlineScale = 11,
  NiceH_OnlineScale = 12,
  XLabel_OnlineScale = 13,
  YLabel_OnlineScale = 14,
  Normalize_OnlineScale = 16,
  Sort_OnlineScale = 18,
  XCentered_OnlineScale = 20,
  YCentered_OnlineScale = 21,
  CenteredH_OnlineScale = 22,
  XIncludeZero_OnlineScale = 23,
  YIncludeZero_OnlineScale = 24,
  IncludeZeroH_OnlineScale = 25,
  XZLine_OnlineScale = 26,
  YZLine_OnlineScale = 27,
  XLevel_OnlineScale = 29,
  YLevel_OnlineScale = 30,
  XScType_OnlineScale = 32,
  YScType_OnlineScale = 33,
  XTicNr_OnlineScale = 35,
  YTicNr_OnlineScale = 36,
  XGrid_OnlineScale = 40,
  XGridFac_OnlineScale = 41,
  YGrid_OnlineScale = 42,
  YGridFac_OnlineScale = 43,
};

// Builds and opens the window hidden; TRUE at once when it is open. FALSE
// after the alert "OnlineScale: setup failed".
bool InitDialog_OnlineScale();
// Opens the dialog for the active graph; FALSE when it cannot be built or
// brought to the front.
bool SetScaleProperties_OnlineScale();
// The graph record the dialog was opened for (NIL before the first opening).
OnlineGraph* TheGraph_OnlineScale();
void Shutdown_OnlineScale();
// Clears the dialog record; the analysis editing opens this dialog from
// now on.
void InitModule_OnlineScale();
