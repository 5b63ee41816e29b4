// The "Oscilloscope" window: its 43 items built with the dialog framework,
// resizing, hiding, freezing, the overlay, wipe and page controls, the
// statistics line and the title, the switches of the cursor modes, and the
// trace and scale controls of its right-hand column.
//
// The drawing core draws into the window's drawing item (its graphics
// window and off-screen buffer). A program part or test without the window
// can hand over a drawing area of its own (SetDrawingArea_OsciDialog); it
// takes the item's place while it is set.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"

struct DialogRecord;
struct GraphicsWindow;
struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

extern DialogRecord Dialog_OsciDialog;
// The trace chosen in the trace list: 1..32 a display slot, 33..36 a trace
// buffer; 1 at start.
extern int32_t SelectedTrace_OsciDialog;
// The cursor modes (at most one of the first three on) and the bounds lock
// of the Analysis window.
extern bool CursorsOn_OsciDialog, MeasureOn_OsciDialog, ScanOn_OsciDialog, BoundsFixed_OsciDialog;
// Run when the cursors are switched off: the analysis functions that copy
// another function's cursors take them (installed by the "Analysis"
// window; NIL: nothing copies cursors).
extern void (*CopyCursors_OsciDialog)();
// GLP mode of the login: the user name is shown above the picture.
extern bool GlpMode_OsciDialog;
// The window's record could not be prepared (set by the fill procedure).
extern bool SetupFailed_OsciDialog;

// What the window needs of later parts of the program, with the least
// defaults: no window-switch entries and no switching, the trace list of
// the shown traces and the four buffers, no colours, no analysis function,
// no continuous run, the repaint redraws the last sweep from the file, no
// data file name and no amplifier part in the title, nothing for the
// clipboard and the menus, the fixed X width and fixed Y scale toggled
// here, and no running state shown in the Control window.
struct OsciDialogServices {
  void (*windowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(uint8_t entry);
  void (*traceList)(DialogRecord& dialog, int32_t item);
  void (*setColors)(DialogRecord& dialog);
  bool (*analysisFunctionSelected)();
  bool (*continuousRunning)();
  void (*repaint)();
  void (*clearGraphs)();
  void (*dataFileName)(StrOut name);
  void (*amplifierTitle)(StrOut text);
  void (*setCopyToClipboard)();
  void (*updateMenus)();
  void (*toggleFixedXWidth)();
  void (*toggleFixedYScale)();
  void (*startRunning)(const char* name);
  void (*stopRunning)();
};
extern OsciDialogServices Services_OsciDialog;
void ResetServices_OsciDialog();

void InitModule_OsciDialog();
bool Initialize_OsciDialog();
void Shutdown_OsciDialog();

void SetDrawingArea_OsciDialog(GraphicsWindow* onScreen, GraphicsWindow* offScreen);
GraphicsWindow* DrawingWindow_OsciDialog();
GraphicsWindow* OffscreenWindow_OsciDialog();

bool Frozen_OsciDialog();
void Freeze_OsciDialog();
void Unfreeze_OsciDialog(bool redraw);
void UpdateStatistics_OsciDialog(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                 int32_t count);
// The text of the sweep field ("1_3_1 of 1"), and the field given a text
// taken from it before (an action that wiped the window and gave its
// picture back).
const char* Statistics_OsciDialog();
void SetStatistics_OsciDialog(const char* text);
void SetTitle_OsciDialog(SeriesRecord* series, bool amplifier = false);
void ConcatTime_OsciDialog(StrOut text, RealTimeSeconds time);
void UpdateUser_OsciDialog();
void CursorsOff_OsciDialog();
void SetCursors_OsciDialog();
void SetMeasure_OsciDialog();
void UpdateWindow_OsciDialog();
void UpdateOverlays_OsciDialog();

// Trace and scale controls.
int32_t SelectedIndex_OsciDialog();
void HandleMultiChannels_OsciDialog();
void ConfigureTrace_OsciDialog();
void ConfigureFixedYScale_OsciDialog();
void ConfigureFreezeZero_OsciDialog();
void ConfigureXWidth_OsciDialog();
// Redraws the Y-scale and Y-offset fields.
void RedrawYItems_OsciDialog();
// The "Auto Ser" button enabled or disabled (a continuous run scales its
// traces as they come and has no series to scale to) and redrawn.
void EnableAutoSeries_OsciDialog(bool enable);
// Redraws the page field and, unless one is being edited, the X fields.
void UpdatePageItems_OsciDialog();
// The Control window's running state around the mouse zoom.
void StartRunning_OsciDialog();
void StopRunning_OsciDialog();
