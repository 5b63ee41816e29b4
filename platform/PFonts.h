// The drawing fonts: the font numbers and names the program uses, their
// scaled faces for the screen and for pictures, the standard page fonts
// that stand for them in a document, and the program's 8-bit character set
// against Unicode. The public procedures are declared in PDraw.h.
#pragma once
#include "platform/PDraw.h"
#include "platform/PPdf.h"

#include <cairo.h>

#include <cstdint>
#include <string>

// The face of a drawing font at a size (12 when not positive), kept for the
// program's life.
cairo_scaled_font_t* ScaledFont_PFonts(int16_t font, int16_t size, uint8_t face);
// How far a UTF-8 text moves the pen, in whole pixels.
int32_t Advance_PFonts(cairo_scaled_font_t* sf, const std::string& utf8);

// The page font for a drawing font: a standard font of its family and
// style with the advances the drawing font has at its size, so text takes
// the place it was measured to take. Kept for the program's life.
const PPdfFont* PageFont_PFonts(int16_t font, int16_t size, uint8_t face);

// The page encoding's code for each byte of the program's character set.
const uint8_t* PageCodes_PFonts();
