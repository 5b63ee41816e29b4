// The two result graph windows "Analysis Window 1" and "Analysis Window 2"
// and the run-time records of the 16 result graphs: building the windows,
// laying out the graphs of a window in cells, the axis settings of a graph
// taken from its method, function labels and entry colours, measuring with
// the mouse, Copy, and the swap of the records while printing.
#pragma once
#include <cstdint>

#include "records/OnlineTree.h"
#include "text/Graph.h"

struct DialogRecord;
struct GraphicsWindow;

// What a parametric entry needs to rebuild its vector from the data file.
struct EntryParams {
  int32_t YTrace;      // display slot of the function's trace; 0 or less: none
  int32_t LeftOp;      // bins of the histogram kinds
  int32_t FirstPoint;  // first sample of the window
  int32_t PointCount;  // samples in the window
  char Equation[64];
  uint8_t Kind;
  uint8_t DoFit;       // "Ramps only" of the trace kinds
};
// A parametric entry of one stored sweep: the entry numbers of its group,
// series and sweep and the parameters of its X and Y functions.
struct ParamPoint {
  int32_t Group, Series, Sweep;
  EntryParams X, Y;
};
// One point slot: the X and Y of each entry (NaN: no value), or for a
// parametric graph the stored sweep of each entry.
struct GraphPoint {
  double X[kEntries_OnlineTree];
  double Y[kEntries_OnlineTree];
  ParamPoint P[kEntries_OnlineTree];
};

struct GraphDescriptor {
  double XMin, XMax, YMin, YMax;             // the ranges the graph is drawn with
  double HistoRange[kEntries_OnlineTree];    // of the histogram entries
  double NormMax[kEntries_OnlineTree];
  double NormMin[kEntries_OnlineTree];
  Graph G;                                   // axes and plot windows in the cell
  GraphicsWindow* Cell;                      // NIL while the graph does not exist
  GraphPoint* Points;                        // the point store (NIL until the first store)
  int32_t Slots;
  int32_t Newest;                            // -1: nothing stored
  int32_t Highest;
  int32_t WrapPage;
  int32_t DrawnMethod;                       // entry number of the method drawn last
  int32_t FirstGroup, FirstSeries;
  bool Active;                               // shown, with an entry in use
  bool Cleared;                              // emptied at the next store
  // Drawing flags.
  bool EraseWindow, FullFrame, FoldX, Rescale, AxesChanged, PlotNow, RedrawAll;
};
extern GraphDescriptor GraphDescr_OnlineGraphs[kGraphs_OnlineTree];
// TRUE while the graphs of window 0..2 must be created anew.
extern bool NeedsRecreation_OnlineGraphs[3];

// The two windows.
extern DialogRecord GraphDialog1_OnlineDialog;
extern DialogRecord GraphDialog2_OnlineDialog;

void InitModule_OnlineGraphs();
bool Initialize_OnlineGraphs();
void Shutdown_OnlineGraphs();

// Creates and lays out the graphs of the windows asked for; parent: the
// page when printing, NIL for the screen.
void GraphInit_OnlineGraphs(GraphicsWindow* parent, bool window1, bool window2);
// TRUE when the graphs of a window asked for must be created anew.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2);
void MarkAsChanged_OnlineGraphs(int32_t window);
void MarkForUpdate_OnlineGraphs(bool window1, bool window2);
void ClearGraphs_OnlineGraphs();
// An analysis root and an active method exist, the graph is in a window and
// Active in the method.
bool GraphActive_OnlineGraphs(int32_t graph);
// The graph's ranges and axis settings from method (nothing for NIL).
void InitGraphProperties_OnlineGraphs(const OnlineMethod* method, int32_t graph);
void SetGraphScale_OnlineGraphs(int32_t graph);
void SetLabelType_OnlineGraphs(int32_t graph);
void DrawLabels_OnlineGraphs(int32_t graph);
void SetMarkerColor_OnlineGraphs(int32_t graph, int32_t entry, GraphicsWindow* window);
// The larger of width and height of the window holding the graph (pixels;
// 0 when it is in no open window).
int32_t WindowMaxSize_OnlineGraphs(int32_t graph);
void StartPrinting_OnlineGraphs();
void EndPrinting_OnlineGraphs();
// The pictures of both windows' graph areas kept, and put back into the
// windows (putBack, where the window still has the same area) or only
// dropped.
void KeepPictures_OnlineGraphs();
void RestorePictures_OnlineGraphs(bool putBack);

// Deletes one graph's windows (erase window set).
void DeleteGraph_OnlineGraphs(int32_t graph);
// The window's content resized to width x height pixels (the window's item
// procedure for item 0 calls it with the window's own size).
void Resized_OnlineGraphs(int32_t window, int32_t width, int32_t height);
// A mouse-down in the graph item of window (1 or 2): measures in the graph
// whose plot holds the click.
void Measure_OnlineGraphs(int32_t window);
// Copy of the Edit menu with window (1 or 2) in front.
void Copy_OnlineGraphs(int32_t window);
// The picture name of window's Copy ("" when no group or series is current).
void PictureName_OnlineGraphs(int32_t window, char* name, int32_t high);
// The dialog record of window 1 or 2 (NIL otherwise).
DialogRecord* Dialog_OnlineGraphs(int32_t window);
