// The picture exporter: one picture file per exported sweep or trace,
// drawn as the Oscilloscope draws it, and one per analysis window and
// series, in a new folder named after the export. Every picture is the
// window's drawing written as a PNG file by the graphics layer's picture
// device and carries a small marker in the grid colour at the top right
// corner of the drawing area, by which pictures can be laid over each
// other.
#pragma once
#include <cstdint>

struct DialogRecord;
struct GraphicsWindow;
struct GroupRecord;
struct SeriesRecord;

// The exporter of format 3.
void DoExport_ExpPict();
// The window is open and in front, brought there and redrawn if need be.
bool ForceToFront_3(DialogRecord* window);
// The marker at the top right corner of the window's world scaling.
void DrawPositioningMarker_2(GraphicsWindow* window);
// The picture of analysis window 1 or 2 for the series (nothing when the
// window shows no graphs).
bool ExportOnline_6(GroupRecord* group, SeriesRecord* series, int32_t window);
