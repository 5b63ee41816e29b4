// Window positions in the settings and the screen: the settings keep each
// window's left, top, width and height in design units, the screen shows
// them multiplied by the screen factor about the top border. Before the
// settings are written the open windows' positions are taken back into
// design units; after writing the stored values are brought to the screen
// again.
#pragma once
#include <cstdint>

struct DialogRecord;

// fromWindow TRUE: an open dialog's position (design units) and shown flag
// into the variables; a dialog that is not open only gets shown FALSE.
// FALSE: the variables scaled by the screen factor about the top border
// (shown untouched). A caller without height or shown passes a scratch.
void ScaleDialogPos_SetupProcs(DialogRecord* dialog, bool fromWindow, int16_t& left, int16_t& top, int16_t& width,
                               int16_t& height, bool& shown);
// ScaleDialogPos_SetupProcs over every window entry of the settings, after
// the Notebook's rectangle was taken from its window.
void ScaleAllDialogPos_44(bool fromWindows);
// Positions the frame window; this platform has none.
void SetFrameWindowPos_SetupProcs(int32_t top, int32_t left, int32_t height, int32_t width);

void InitModule_SetupWindows();
