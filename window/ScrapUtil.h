// The program's clipboard: the paste buffer "Edit.Paste" (a text-line
// buffer) and the system clipboard.
//
// On the system clipboard the lines are separated by a carriage return;
// the last line has no line end, no line feed is written and line feeds
// are skipped when reading. A picture recorded for the clipboard stays
// inside the program (with the graphics layer): the system clipboard
// carries text only, so putting a picture there only clears it.
#pragma once
#include <cstdint>

#include "core/Buffer.h"

// The text of the last clipboard error (79 characters and a NUL).
extern char gErrorText_ScrapUtil[80];

// Sets the module up and installs PutPicture_Graphics (once).
void InitModule_ScrapUtil();

// Clears the system clipboard and puts the paste buffer on it as text. A
// missing or empty paste buffer publishes empty text.
void PutPasteBuffer_ScrapUtil();
// Creates "Edit.Paste" anew (empty), fills it from the clipboard text and
// returns it; NIL when the buffer cannot be created.
BufferHandle GetPasteBuffer_ScrapUtil();
// Clears the system clipboard; the recorded picture stays with the
// graphics layer.
void PutPicture_ScrapUtil();
// Clears the system clipboard.
void ClearScrap_ScrapUtil();
