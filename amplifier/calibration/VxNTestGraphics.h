// How a running calibration or self test of the amplifier talks to the
// user between its steps: the test window "Test Plot" with its switches
// (Abort, Stop, Repeat, Continue, Generator, Write State) and three plot
// items, the queries of the test-control flags, pause points, and the
// plots of raw sweeps, chirps and gain and phase.
//
// The program does not open the window yet: then every query works on the
// flags alone, the pauses return at once, the plots draw nothing, and
// single keys typed into the Notebook steer a run ("Q" aborts, "S" stops,
// any other key continues).
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "window/GraphBase.h"

// The test window and its item vector (entry 0 the item defaults).
extern DialogRecord GraphDialog_VxNTestGraphics;
extern DialogItem* GraphItemVector_VxNTestGraphics[11];
// The plot items' graphics windows; NIL while not set up. The gain and
// phase plots go to the top and the bottom window.
extern GraphicsWindow* DataWindow_VxNTestGraphics;
extern GraphicsWindow* TopWindow_VxNTestGraphics;
extern GraphicsWindow* BottomWindow_VxNTestGraphics;
// Heights of the three plot items in design units (0 until laid out).
extern int32_t DataWindowHeight_VxNTestGraphics;
extern int32_t TopWindowHeight_VxNTestGraphics;
extern int32_t BottomWindowHeight_VxNTestGraphics;
// Item numbers of the plot items: 7, 8 and 9.
extern int32_t DataWindowControl_VxNTestGraphics;
extern int32_t TopWindowControl_VxNTestGraphics;
extern int32_t BottomWindowControl_VxNTestGraphics;

void InitModule_VxNTestGraphics();
// Opens the test window on first use (afterwards only rearranges it) with
// the plot items asked for, stacked from the top (data, top, bottom), and
// with Abort and Write State when controlIcons; clears Aborted, Stopped
// and Continue. Nothing more when neither a plot nor the controls are asked.
void Initialize_VxNTestGraphics(bool dataWindow, bool topWindow, bool bottomWindow, bool controlIcons);
// Hides the window and drops the plot windows; the test window steers again.
void Hide_VxNTestGraphics();
// Hides the window and closes it for good.
void Shutdown_VxNTestGraphics();
// Another dialog steers the tests: its items (bound to booleans) in the
// order abort, stop, continue, repeat, generator. The test window closes.
void SetAbortDialog_VxNTestGraphics(DialogRecord* dialog, int32_t abortItem, int32_t stopItem,
                                    int32_t continueItem, int32_t repeatItem, int32_t generatorItem);
// TRUE while the control dialog is open.
bool DialogOpen_VxNTestGraphics();
// The window and its visible plot items are to be redrawn.
void MarkForUpdate_VxNTestGraphics();

// Each takes the pending input of the control dialog first.
bool DoAbort_VxNTestGraphics();
bool DoStop_VxNTestGraphics();
bool DoContinue_VxNTestGraphics();
bool GeneratorOn_VxNTestGraphics();
// TRUE once per press of Repeat (the flag is consumed).
bool DoRepeat_VxNTestGraphics();

// Shows or hides the Repeat, Stop, Continue and Generator controls of the
// open control dialog, clears Repeat, Stop and Continue and sets the
// generator flag; nothing while it is closed.
void Activate_VxNTestGraphics(bool repeat, bool stop, bool cont, bool generator, bool generatorValue);
// Waits for the user's action in the open control dialog (a visible
// control set, or the generator switched); returns at once while it is
// closed, and when the program ends.
void WaitForInput_VxNTestGraphics();
// TRUE when the run is to be aborted. With wait, a pause that offers
// Continue. Without the window it never blocks: it takes at most one key
// typed into the Notebook.
bool Abort_VxNTestGraphics(bool wait);
// A pause point while Pausing_TestBase is on.
void Wait_VxNTestGraphics();

// ---- plots (nothing when a window they need is NIL) ----------------------------------
// Decades of frequency across, log10 gain (gain window) and degrees
// (phase window, 360 from phaseBottom) up.
void AxesForGainAndPhase_VxNTestGraphics(int32_t points, double sampleInterval, double gainTop, double gainBottom,
                                         double phaseBottom, GraphicsWindow* gainWindow,
                                         GraphicsWindow* phaseWindow);
// data: points gains, then points phases in degrees; bins 1 to points/2 - 1.
void PlotGainAndPhase_VxNTestGraphics(int32_t points, const float* data, double sampleInterval,
                                      GraphicsWindow* gainWindow, GraphicsWindow* phaseWindow);
// A second-order low pass of gain, corner and quality, in red.
void PlotReferenceGainAndPhase_VxNTestGraphics(double gain, double cornerFrequency, double quality,
                                               GraphicsWindow* gainWindow, GraphicsWindow* phaseWindow);
void PlotData_VxNTestGraphics(double bottom, double top, int32_t points, const int16_t* data, bool clear);
void PlotRealData_VxNTestGraphics(double bottom, double top, int32_t points, const float* data);
void PlotChirpData_VxNTestGraphics(double firstRange, double secondRange, int32_t offset, int32_t points,
                                   const float* data, bool clear);
// Time across (seconds, with the voltage labels left of 0), volts of the
// AD channel up, with a labelled grid.
void PlotRawDataAxis_VxNTestGraphics(double bottomUnits, double topUnits, double sampleInterval,
                                     int32_t adcChannel, int32_t points);
void PlotRawData_VxNTestGraphics(double bottomUnits, double topUnits, double sampleInterval, int32_t adcChannel,
                                 int32_t points, const int16_t* data, bool newAxes, const RGBColour& previousColour);
