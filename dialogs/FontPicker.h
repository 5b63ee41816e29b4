// The "Font Picker": a small modal window in which the user chooses a font
// from a pop-up list of the installed fonts and a size from 1 to 48, sees a
// sample text (with the micro and omega signs, so that the user sees
// whether the font has the two unit symbols) and a mark that tells whether
// the font is monospaced.
//
// The window runs in the dialog loop's modal poll, so the global event
// filter, and with it every periodic task, goes on while it is open.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Items of the window.
enum : int32_t {
  Done_FontPicker = 1,
  Cancel_FontPicker = 2,
  Font_FontPicker = 3,   // the list of fonts
  Size_FontPicker = 4,   // its variable is the size of the sample
  Title_FontPicker = 5,  // "Size:"
  Fixed_FontPicker = 6,  // TRUE while the font is monospaced
  Sample_FontPicker = 7,
};

// The window's record and item vector; they exist only while
// GetFont_FontPicker runs.
extern DialogRecord Dialog_2;
extern DialogItem* ItemVector_3[8];

void InitModule_FontPicker();

// The modal font dialog. floating opens it as window kind 1, otherwise as
// kind 3; left and top place it (80 each when below 1). font and size are
// changed only when the user ends with "Done"; a window that cannot be
// opened leaves them as they are.
void GetFont_FontPicker(int16_t& font, int16_t& size, bool floating, int32_t left, int32_t top);
