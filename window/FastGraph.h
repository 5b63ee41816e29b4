// Offscreen windows: a graphics window whose drawing goes into a pixel
// buffer of its own; one copy puts the finished picture into the visible
// parent window, so a whole sweep or graph appears without flicker.
#pragma once

#include "window/Graphics.h"

void InitModule_FastGraph();
// A child of parent covering exactly its rectangle, drawing offscreen;
// NIL on any failure (nothing is left allocated).
GraphicsWindow* CreateOffscreenWindow_FastGraph(GraphicsWindow* parent);
// The offscreen half of the drawing bracket: saves the current port in
// save and, for an offscreen window, makes its buffer current.
bool SetPort_FastGraph(GraphicsWindow* w, GraphPortSave& save);
void EndPort_FastGraph(GraphicsWindow* w, GraphPortSave& save);
// Copies the pixels of one window into another (nothing for NIL or src = dst).
void CopyWindow_FastGraph(GraphicsWindow* src, GraphicsWindow* dst);
// For an offscreen window: copies it into its parent.
void Update_FastGraph(GraphicsWindow* w);
// For an offscreen window: disposes of its buffer and clears the flag.
void Deallocate_FastGraph(GraphicsWindow* w);
// Rebuilds the buffer for the window's current rectangle (cleared).
bool OffsetWindowInt_FastGraph(GraphicsWindow* w);
