// Colours for the dialogs: the colour picker window, the 16 colours of the
// standard palette by index, and the dimmed form of a colour that disabled
// items are drawn in.
//
// The picker is our own modal window (platform/PModal.h) titled "Color
// Picker": the 16 palette colours as swatches, the red, green and blue
// intensities (0 to 65535) as edit fields, and a sample that shows the new
// colour next to the one the picker was opened with. Clicking a swatch
// puts its colour into the fields; "OK" takes the fields, "Cancel" leaves
// the colour as it was. Tests answer it like any modal dialog, e.g. with the
// three fields (items RedField_ModColorPicker ...) and the button "OK", or
// a swatch hit (FirstSwatch_ModColorPicker + index) followed by "OK".
#pragma once
#include <cstdint>

#include "platform/PTypes.h"

// Items of the picker window.
enum : int16_t {
  OK_ModColorPicker = 1,
  Cancel_ModColorPicker = 2,
  Prompt_ModColorPicker = 3,
  FirstSwatch_ModColorPicker = 4,  // + palette index 0..15
  Sample_ModColorPicker = 20,
  RedField_ModColorPicker = 22,
  GreenField_ModColorPicker = 24,
  BlueField_ModColorPicker = 26,
};

void InitModule_ModColorPicker();

// Lets the user choose a colour. The window's content is placed with its
// top left at (left + 100, top + 3); left and top become 80 when they are
// not above 0. colour is changed only when the user ends with "OK".
void GetColor_ModColorPicker(RGBColour& colour, int32_t left, int32_t top);

// The colour of a palette index (black above 15).
void WIN32sIndexToColor_ModColorPicker(uint32_t index, RGBColour& colour);

// The colour mixed half and half with white.
void MakeDimmedRGB_ModColorPicker(const RGBColour& colour, RGBColour& dimmed);
