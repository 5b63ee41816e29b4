// What the drawing core needs of the Oscilloscope window, in the least
// form that serves until the window itself exists: the drawing area is a
// plain graphics window with its off-screen buffer, handed over by the
// program or a test; the window is never frozen, its title and statistics
// line are not shown, and the selected trace is slot 1.
#pragma once
#include <cstdint>

struct GraphicsWindow;
struct SeriesRecord;

void InitModule_OsciDialog();

// The drawing area's on-screen window and its off-screen buffer (NIL for
// none: then nothing is drawn). offScreen may be NIL: drawing goes straight
// to the on-screen window.
void SetDrawingArea_OsciDialog(GraphicsWindow* onScreen, GraphicsWindow* offScreen);
GraphicsWindow* DrawingWindow_OsciDialog();
GraphicsWindow* OffscreenWindow_OsciDialog();

bool Frozen_OsciDialog();
void SetTitle_OsciDialog(SeriesRecord* series);
void UpdateStatistics_OsciDialog();
int32_t SelectedTrace_OsciDialog();
// The edited settings slot: the selected trace with one channel, the
// shared entry 0 with several.
int32_t SelectedIndex_OsciDialog();
// Spreads entry 0 of the Y settings to the n channels drawn one above the
// other (nothing with fewer than 2 channels).
void HandleMultiChannels_OsciDialog();
// Redraws the Y-scale and Y-offset fields.
void RedrawYItems_OsciDialog();
