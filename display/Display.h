// The oscilloscope's drawing core: display slots, loading a trace's page
// into its slot, page bounds and Y scaling (Display.cpp); sweep and trace
// drawing with the overlay rules, dimmed overlay, trace buffers, 3D graph
// and colour map, erase and the last-drawn targets (DisplayDraw.cpp); grid
// lines and values, step labels, scale bars, channel bands and event
// markers (DisplayLabels.cpp).
//
// Slots 1..32 hold the traces of the shown sweep, 33..36 the four trace
// buffers, 0 a trace without a slot. A trace's slot is its display number
// (TraceRecord::TraceID); its ID within the sweep is TraceCount, and a main
// trace names its leak trace's ID in LeakCount. The Y range of a trace
// position over its series (for auto scaling) is kept in LoaderReal1 (min)
// and LoaderReal2 (max) of the trace record; both 0 while unknown.
//
// Everything runs on the main thread. Drawing goes into the off-screen
// window of the drawing area and is copied to the screen once per sweep; a
// frozen oscilloscope (no drawing window) draws nothing.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "platform/PTypes.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct GraphicsWindow;

// Bits of a slot's "DrawKind".
enum : uint16_t {
  ShowBit_Display = 1u << 0,
  VectorBit_Display = 1u << 2,
  CenterBit_Display = 1u << 3,
  MarkerPointBit_Display = 1u << 4,
  MarkerPlusBit_Display = 1u << 5,
  MarkerStarBit_Display = 1u << 6,
  MarkerDiamondBit_Display = 1u << 7,
  MarkerCrossBit_Display = 1u << 8,
  MarkerSquareBit_Display = 1u << 9,
};

constexpr int32_t kSlots_Display = 37;

// The display state the drawing procedures share (besides the slot table,
// the page number, the 3D shifts and the flags of State_StimBase).
struct DisplayState {
  GroupRecord* lastGroup;
  SeriesRecord* lastSeries;
  SweepRecord* lastSweep;
  TraceRecord* lastTrace;
  bool lastDrawn;            // the four targets above are valid
  bool lastWasSweep;         // the last drawing was a whole sweep
  bool newGrid;              // erased: every grid is drawn again
  bool markedSweepOverride;  // the sweep's own mark is not tested
  int32_t firstShownSlot;    // lowest slot with the Show bit, 0 for none
  int32_t displayStartLevel;
  double savedStartTime;
  double savedEndTime;
  // The sweep whose grids were just drawn, before any of its traces: the
  // trace drawn next on that screen needs no second erase.
  SweepRecord* gridsDrawnFor;
};
extern DisplayState State_Display;

// Installs the display's procedures into the data file's display hooks.
void InitModule_Display();
// Installs them again (after the hooks were put back to their defaults).
void InstallHooks_Display();
// Slots empty, state as at start-up (buffers are forgotten, not freed: they
// belong to the scratch heap).
void Reset_Display();
// Forgets the records last drawn: their data tree is closed or deleted, and
// a later redraw or scale choice must not reach into it.
void ForgetRecords_Display();

// --- trace relations ---------------------------------------------------------------
bool TraceIDToTrace_Display(SweepRecord* sweep, int32_t id, TraceRecord*& trace);
bool TraceCountToTrace_Display(SweepRecord* sweep, int32_t count, TraceRecord*& trace);
int32_t MaxTraceCount_65(SweepRecord* sweep);
bool NextTraceByTraceCount_Display(SweepRecord* sweep, int32_t& count, TraceRecord*& trace);
bool GetLeakTrace_Display(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak);
bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main);
int32_t GetScaleIndex_Display(const TraceRecord* trace);
// The trace record carries no time-axis flag, so no trace is one of an x-y
// pair: these answer FALSE and NIL.
bool IsParametricTrace_Display(const TraceRecord* trace);
bool IsParametricXTrace_Display(const TraceRecord* trace);
bool IsParametricYTrace_Display(const TraceRecord* trace);
TraceRecord* GetParametricXTrace_Display(SweepRecord* sweep, TraceRecord* yTrace);
TraceRecord* GetParametricYTrace_Display(SweepRecord* sweep, TraceRecord* xTrace);
float* GetParametricXTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* yTrace,
                                       int32_t& n);

// --- visibility and drawing properties ------------------------------------------------
bool CanBeVisible_Display(const TraceRecord* trace);
bool IsVisible_Display(const TraceRecord* trace);
void DrawProperties_Display(int32_t slot, bool& lines, bool& markers, int32_t& markerStyle);
bool DoXcoordCorrection_72(const TraceRecord* trace);
double GetXcoordCorrection_Display(const TraceRecord* trace);

// --- slot buffers and loading ---------------------------------------------------------
bool AllocateTempBuffer_Display(int32_t slot, int32_t& bytes);
// The samples the slot's own buffer holds; -1 when its samples lie
// elsewhere (no buffer taken here, e.g. a trace buffer's slot).
int32_t SlotPoints_Display(int32_t slot);
bool AllocateTraceBuffer_67(TraceRecord* trace, int32_t slot);
bool ComputeDataOffset_68(SeriesRecord* series, TraceRecord* trace, int32_t& count, int32_t& first);
bool LoadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile);
// LoadTrace_Display for the traces of a whole sweep: from memory, the slot
// refers to the trace's own samples instead of copying them, as long as
// the trace keeps them.
bool LoadSweepTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile,
                            bool wholeSweep);
float* GetTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool mayLoad);
bool ReloadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
void FlushTrace_Display(int32_t slot);
void FlushTraces_Display();

// --- pages and X ranges ---------------------------------------------------------------
void PageBounds_Display(SeriesRecord* series, double& xStart, double& xEnd);
int32_t GetDataRange_Display(const TraceRecord* trace, int32_t& first, int32_t& count);
double GetLastPage_Display(SeriesRecord* series, SweepRecord* sweep);
void AbsolutePageNumber_Display();
double CenterOffset_Display(const TraceRecord* trace, double fraction);

// --- Y scaling --------------------------------------------------------------------------
void SetYScaling_Display(SeriesRecord* series, TraceRecord* trace, bool forceSeriesRange, bool keepSeriesRange);
void FindSeriesYrange_Display(SeriesRecord* series, TraceRecord* trace);
void GetSeriesYrange_70(SeriesRecord* series, int32_t index, double shift);
void GetTraceYrange_69(const TraceRecord* trace, double& min, double& max, double shift);
bool NewSeriesYrange_Display(TraceRecord* trace);
void MinMax_Display(double x, double& min, double& max);

// --- drawing (DisplayDraw.cpp) -------------------------------------------------------------
struct DrawingConditions {
  bool hadDrawing, grayAllowed, newSeries, newSweep, overlay;
};
DrawingConditions GetDrawingConditions_79(SeriesRecord* series, SweepRecord* sweep);

bool DoSweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkAbort,
                     bool dimmed, bool checkPage);
bool Sweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkAbort,
                   bool checkPage);
bool LoadTracesAndDrawGrids_Display(SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkPage);
bool DoTrace_Display(GraphicsWindow* window, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                     TraceRecord* trace, bool forceLabels, bool fromFile, bool dimmed);
bool Trace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile);
void DrawTrace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                       GraphicsWindow* window, bool update, bool dimmed);
void LastTrace_Display();
void LastSweep_Display();
bool LastSeries_Display();
void DrawTBuffer_Display(SeriesRecord* series, SweepRecord* sweep, int32_t bufferIndex, bool erase);
void Erase_Display(bool clearScreen, bool resetAll);
void Wipe_Display();
// An action that wipes the Oscilloscope before asking the user (the export
// before its file chooser) keeps the picture and the sweep field first;
// when the action ends without having drawn anything since (the chooser
// cancelled, a file refused), they are put back, else the kept copy is only
// dropped. declined: the action drew before it asked and was declined (a
// print replays its first sweep before it asks for its file), so they are
// put back all the same.
void KeepPicture_Display();
void RestorePicture_Display(bool declined = false);
void MarkForUpdate_Display();
GraphicsWindow* GetOnScreenWindow_Display();
GraphicsWindow* GetOffScreenWindow_Display();
void UpdatePageNumber_Display();
void TestPulseWarning_Display();
void Set3DCoords_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* window);
int32_t PositionOffset_52(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
void CurrentToColor_53(double v, double base, double scale, RGBColour& colour);
// Whether the Control window's status text is blinked off right now (the
// current-scale warning blinks with it).
extern bool StatusBlinkOff_Display;
// The user's abort during a sweep walk (default: never).
using AbortedProc_Display = bool (*)();
extern AbortedProc_Display Aborted_Display;
// Whether the current target of the data tree is a trace (default: no).
using TargetIsTraceProc_Display = bool (*)();
extern TargetIsTraceProc_Display TargetIsTrace_Display;
// Number of screen copies of the off-screen buffer so far (for tests and
// the benchmark).
extern int64_t ScreenCopies_Display;

// --- grid, labels, scale bars and markers (DisplayLabels.cpp) ----------------------------------
struct GridState {
  double gridX1, gridY1, gridX2, gridY2;
  double xSpan, xStep, xFirst;
  double ySpan, yStep, yFirst;
  double yLabelRatio;
  int32_t xCount, yCount;
};
extern GridState Grid_3;
extern double XLabelIncr_4;

void SetScaleAndDrawLabels_75(SweepRecord* sweep, TraceRecord* trace, int32_t slot, bool redrawAll,
                              GraphicsWindow* window);
void DrawLabels_Display(SweepRecord* sweep, GraphicsWindow* window, StrIn xUnit, StrIn yUnit, int32_t slot,
                        bool redrawAll, int32_t gridMode, const RGBColour& xLabelColour,
                        const RGBColour& labelColour, const RGBColour& gridColour, bool zeroLine, bool multi);
// Works out (and, with a window, draws) the grid lines of one axis.
void DrawGridLines_58(GraphicsWindow* window, double offset, double& first, double& span, double& step,
                      int32_t& count, int32_t divisions, bool vertical, double x1, double y1, double x2, double y2);
void AppendLabel_55(double value, bool isX, StrOut text);
void AppendUnit_56(StrOut text, StrIn unit);
void GetViewportRange_63(int32_t slot, double& low, double& high);
void DrawEventMarkers_Display(SweepRecord* sweep, GraphicsWindow* window, const RGBColour& colour);
