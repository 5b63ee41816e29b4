// The item vector of the "Oscilloscope" window, shared by the window, the
// drawing procedures and the cursors, and the numbers of its items.
#pragma once
#include <cstdint>

struct DialogItem;

// Number of items; the vector is one longer so that the item numbers below, which start at 1, can
// index it directly.
constexpr int32_t kItems_OsciBase = 43;
extern DialogItem* ItemVector_OsciBase[kItems_OsciBase + 1];

// Item numbers run from 1 without gaps up to kItems_OsciBase. OsciDialog.cpp loops over kMoveLLeft
// to kMoveRRight as a range, which takes in kToNotebook, and its help procedure tests the literal
// ranges 1 to 6 and 8 to 10, so renumbering changes both.
enum : int32_t {
  kMoveLLeft_OsciBase = 1,
  kMoveLRight_OsciBase = 2,
  kToNotebook_OsciBase = 3,
  kMoveRLeft_OsciBase = 4,
  kMoveRRight_OsciBase = 5,
  kOsciWindow_OsciBase = 6,
  kUsername_OsciBase = 7,
  kMeasure_OsciBase = 8,
  kScan_OsciBase = 9,
  kCursors_OsciBase = 10,
  kStatistics_OsciBase = 11,
  kFreeze_OsciBase = 12,
  kRepaint_OsciBase = 13,
  kWipe_OsciBase = 14,
  kOverlSer_OsciBase = 15,
  kOverlSwp_OsciBase = 16,
  kDispTraceCol_OsciBase = 17,
  kDispTrace_OsciBase = 18,
  kDFilter_OsciBase = 19,
  kResetY_OsciBase = 20,
  kYScale_OsciBase = 21,
  kYCenter_OsciBase = 22,
  kYOffset_OsciBase = 23,
  kResetX_OsciBase = 24,
  kAutoSweep_OsciBase = 25,
  kAutoSeries_OsciBase = 26,
  kXmin_OsciBase = 27,
  kXmax_OsciBase = 28,
  kResetP_OsciBase = 29,
  kPageLeft_OsciBase = 30,
  kPage_OsciBase = 31,
  kPageRight_OsciBase = 32,
  kYScaleInc_OsciBase = 33,
  kYScaleDec_OsciBase = 34,
  kYOffsetInc_OsciBase = 35,
  kYOffsetDec_OsciBase = 36,
  kXmaxT_OsciBase = 37,
  kXminT_OsciBase = 38,
  kDFilterT_OsciBase = 39,
  kYScaleT_OsciBase = 40,
  kYOffsetT_OsciBase = 41,
  kPageH_OsciBase = 42,
  // Must stay equal to kItems_OsciBase, which sizes the item vector.
  kWindowSwitch_OsciBase = 43,
};

// Only the first call does any work; later calls return at once.
void InitModule_OsciBase();
