// The drawing port: every pixel the program draws goes through one of
// these. A port is a pixel image (a window's content, an offscreen buffer,
// the menu bar, a picture being recorded) with a drawing state: colours,
// pen, text font and mode, and a clip region. Calls act on the current
// port (SetPort_PDraw), in its local coordinates.
//
// Shapes and lines are drawn without anti-aliasing, so their pixels are
// exact: a rectangle covers left <= h < right, top <= v < bottom; the pen
// is a penWidth x penHeight rectangle hanging right and below the pen
// position; a line covers every pen position from its start to its end
// (both included), so a zero-length line sets one pen-sized dot. Text is
// drawn anti-aliased with the DejaVu fonts.
//
// Texts are the program's 8-bit texts (Latin-1, with the characters of
// 0x80..0x9F as in Windows-1252; the micro sign is 0xB5); they become UTF-8
// only here, where they meet the fonts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PRegion.h"
#include "platform/PTypes.h"

struct PPort;
struct PWindow;
struct PPicture;
struct PDrawOp;

// Transfer modes. Pattern modes apply the pen pattern (a set bit is the
// foreground); source modes (text and pixel copies) act where the source
// has ink.
enum : int16_t {
  SrcCopy_PDraw = 0,
  SrcOr_PDraw = 1,
  SrcXor_PDraw = 2,
  SrcBic_PDraw = 3,
  NotSrcCopy_PDraw = 4,
  NotSrcOr_PDraw = 5,
  NotSrcXor_PDraw = 6,
  NotSrcBic_PDraw = 7,
  PatCopy_PDraw = 8,   // set bits foreground, clear bits background
  PatOr_PDraw = 9,     // set bits foreground, others unchanged
  PatXor_PDraw = 10,   // set bits invert the destination
  PatBic_PDraw = 11,   // set bits become background ("grey bit-clear" dims)
  NotPatCopy_PDraw = 12,
  NotPatOr_PDraw = 13,
  NotPatXor_PDraw = 14,
  NotPatBic_PDraw = 15,
};

// Text style bits.
enum : uint8_t {
  Bold_PDraw = 1,
  Italic_PDraw = 2,
  Underline_PDraw = 4,
  Outline_PDraw = 8,
  Shadow_PDraw = 16,
  Condense_PDraw = 32,
  Extend_PDraw = 64,
};

// Font numbers the program knows, with the face that draws them:
// 0 "System", 1 "Application", 3 "Geneva", 21 "Helvetica" -> DejaVu Sans;
// 2 "New York", 16 "Paladino", 20 "Times" -> DejaVu Serif;
// 4 "Monaco", 22 "Courier" -> DejaVu Sans Mono. Other numbers draw in
// DejaVu Sans.
int16_t GetFNum_PDraw(const char* name);  // 0 when no font has that name
void GetFontName_PDraw(int16_t font, std::string& name);  // "" when unknown

struct PFontInfo {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
};

// --- ports -----------------------------------------------------------------
// An offscreen port over bounds (local coordinates of its pixels; the
// top-left pixel is (bounds.left, bounds.top)), cleared to white. NIL for
// an empty or too large rectangle.
PPort* NewOffscreen_PDraw(const PRect& bounds);
// Gives an offscreen port new bounds; the pixels are cleared. FALSE when
// the new size cannot be had (the port is then unchanged).
bool UpdateOffscreen_PDraw(PPort* port, const PRect& bounds);
void DisposePort_PDraw(PPort*& port);  // not for a window's own port
void SetPort_PDraw(PPort* port);
PPort* GetPort_PDraw();
PRect GetPortBounds_PDraw(PPort* port);      // (0,0,0,0) for NIL
PWindow* GetWindowFromPort_PDraw(PPort* port);  // NIL for other ports
bool IsOffscreen_PDraw(PPort* port);
int16_t GetPixelDepth_PDraw(PPort* port);  // 32 for every port; 0 for NIL
// A name that the drawing log shows for the port.
void SetPortName_PDraw(PPort* port, const std::string& name);
const std::string& GetPortName_PDraw(PPort* port);
// Makes the port's state the defaults: black on white, pen 1 x 1 at
// (0, 0), copy mode, black pen and white back pattern, font 0 size 12
// plain, text mode source-or, clip = the whole port.
void InitPortState_PDraw(PPort* port);

// --- state of the current port ---------------------------------------------
void RGBForeColor_PDraw(const RGBColour& c);
void RGBBackColor_PDraw(const RGBColour& c);
RGBColour GetForeColor_PDraw();
RGBColour GetBackColor_PDraw();
void PenSize_PDraw(int32_t width, int32_t height);
void GetPenSize_PDraw(int32_t& width, int32_t& height);
void PenMode_PDraw(int16_t mode);
int16_t GetPenMode_PDraw();
void PenPat_PDraw(const PPattern& pat);
void BackPat_PDraw(const PPattern& pat);
void PenNormal_PDraw();  // pen 1 x 1, copy mode, black pattern
void HidePen_PDraw();    // nestable; drawing does nothing while hidden
void ShowPen_PDraw();
void MoveTo_PDraw(int32_t h, int32_t v);
void Move_PDraw(int32_t dh, int32_t dv);
PPoint GetPen_PDraw();
void TextFont_PDraw(int16_t font);
void TextSize_PDraw(int16_t size);  // 0: 12
void TextFace_PDraw(uint8_t face);
void TextMode_PDraw(int16_t mode);
int16_t GetTextFont_PDraw();
int16_t GetTextSize_PDraw();
uint8_t GetTextFace_PDraw();
int16_t GetTextMode_PDraw();
void ClipRect_PDraw(const PRect& r);
void SetClip_PDraw(const PRegion& rgn);
void GetClip_PDraw(PRegion& rgn);

// --- drawing into the current port -----------------------------------------
void LineTo_PDraw(int32_t h, int32_t v);
void Line_PDraw(int32_t dh, int32_t dv);
void FrameRect_PDraw(const PRect& r);
void PaintRect_PDraw(const PRect& r);
void EraseRect_PDraw(const PRect& r);   // back colour
void InvertRect_PDraw(const PRect& r);
void FillRect_PDraw(const PRect& r, const PPattern& pat);
void FrameOval_PDraw(const PRect& r);
void PaintOval_PDraw(const PRect& r);
void EraseOval_PDraw(const PRect& r);
void InvertOval_PDraw(const PRect& r);
void FrameRoundRect_PDraw(const PRect& r, int32_t ovalWidth, int32_t ovalHeight);
void PaintRoundRect_PDraw(const PRect& r, int32_t ovalWidth, int32_t ovalHeight);
void EraseRoundRect_PDraw(const PRect& r, int32_t ovalWidth, int32_t ovalHeight);
void InvertRoundRect_PDraw(const PRect& r, int32_t ovalWidth, int32_t ovalHeight);
// Arcs of the oval in r: angles in degrees, 0 at twelve o'clock, growing
// clockwise. Paint fills the wedge; Frame draws the oval's outline in it.
void FrameArc_PDraw(const PRect& r, int32_t startAngle, int32_t arcAngle);
void PaintArc_PDraw(const PRect& r, int32_t startAngle, int32_t arcAngle);
void EraseArc_PDraw(const PRect& r, int32_t startAngle, int32_t arcAngle);
void InvertArc_PDraw(const PRect& r, int32_t startAngle, int32_t arcAngle);
// Polygons: FramePoly draws lines through the points in turn; PaintPoly
// fills the closed outline (even-odd).
void FramePoly_PDraw(const std::vector<PPoint>& points);
void PaintPoly_PDraw(const std::vector<PPoint>& points);
void ErasePoly_PDraw(const std::vector<PPoint>& points);
void InvertPoly_PDraw(const std::vector<PPoint>& points);
void FillRgn_PDraw(const PRegion& rgn, const PPattern& pat);
void PaintRgn_PDraw(const PRegion& rgn);
void EraseRgn_PDraw(const PRegion& rgn);
void InvertRgn_PDraw(const PRegion& rgn);
void FrameRgn_PDraw(const PRegion& rgn);
// Moves the pixels of r (within the clip) by (dh, dv), erases what is
// uncovered and returns that in updateRgn (may be NIL).
void ScrollRect_PDraw(const PRect& r, int32_t dh, int32_t dv, PRegion* updateRgn);

// Text: drawn from the pen on the baseline; the pen moves to its end.
// Mode source-copy and not-source-copy fill each text's box (ascent to
// descent, its width) with the back or fore colour first.
void DrawText_PDraw(const char* text, int32_t length);
void DrawString_PDraw(const char* text);  // up to its NUL
int32_t TextWidth_PDraw(const char* text, int32_t length);
int32_t CharWidth_PDraw(char c);
void GetFontInfo_PDraw(PFontInfo& info);
// The same metrics without a port.
int32_t MeasureText_PDraw(int16_t font, int16_t size, uint8_t face, const char* text, int32_t length);
void FontMetrics_PDraw(int16_t font, int16_t size, uint8_t face, PFontInfo& info);
// The program's 8-bit text (ASCII and the Roman set above 0x80) as UTF-8,
// and back: a character the 8-bit set lacks becomes '?'.
std::string ToUTF8_PDraw(const char* text, int32_t length);
std::string FromUTF8_PDraw(const char* text);
// Decodes the UTF-8 character at text and moves text behind it.
uint32_t NextUTF8_PDraw(const char*& text);
// The 8-bit code of one Unicode character; -1 when the set lacks it.
int32_t FromUnicode_PDraw(uint32_t u);

// Copies pixels from srcRect of src to dstRect of dst (scaled by nearest
// pixel when the sizes differ), clipped to dst's clip region and to mask
// (NIL for none). Modes: source-copy copies; source-xor inverts the
// destination where the source is not white; other modes copy.
void CopyBits_PDraw(PPort* src, PPort* dst, const PRect& srcRect, const PRect& dstRect, int16_t mode,
                    const PRegion* mask);

// --- pixels ----------------------------------------------------------------
// The colour of one pixel (local coordinates); black outside the port.
RGBColour GetPixel_PDraw(PPort* port, int32_t h, int32_t v);
// The pixels of r as 0x00RRGGBB values, row by row (outside: 0).
void ReadPixels_PDraw(PPort* port, const PRect& r, std::vector<uint32_t>& pixels);
// Writes the whole port as a PNG file; FALSE on failure.
bool WritePNG_PDraw(PPort* port, const char* path);

// --- pictures --------------------------------------------------------------
// Starts recording: until ClosePicture_PDraw, all drawing into the port
// goes into a picture of frame (in the port's local coordinates, cleared
// to white) instead of the port. NIL when the port already records.
bool OpenPicture_PDraw(PPort* port, const PRect& frame);
PPicture* ClosePicture_PDraw(PPort* port);  // NIL when not recording
bool IsRecording_PDraw(PPort* port);
// Killing a picture and packing it into PNG may run on any thread, for a
// picture no other thread uses.
void KillPicture_PDraw(PPicture*& picture);
PRect PictureFrame_PDraw(const PPicture* picture);
// The picture as PNG bytes (with a resolution of 72 dots per inch).
bool PictureToPNG_PDraw(const PPicture* picture, std::vector<uint8_t>& bytes);
// Draws the picture into dstRect of the current port.
void DrawPicture_PDraw(const PPicture* picture, const PRect& dstRect);

// --- the drawing log (for tests) -------------------------------------------
// While on, every drawing call appends one entry: its kind ("Text",
// "Line", "PaintRect", ...), the port's name, the rectangle or points in
// local coordinates, and for text the text itself with font, size, face,
// mode and colour. Tests compare text output through it.
struct PDrawOp {
  std::string kind;
  std::string port;
  PRect rect;            // shapes; for text the box it covers
  PPoint from, to;       // lines; for text the baseline start and end
  std::string text;      // 8-bit text
  int16_t font = 0, size = 0, mode = 0;
  uint8_t face = 0;
  RGBColour fore, back;
};
void SetLogging_PDraw(bool on);
bool Logging_PDraw();
const std::vector<PDrawOp>& Log_PDraw();
void ClearLog_PDraw();
// All texts drawn since the log was cleared, in order (for quick checks).
std::vector<std::string> LoggedTexts_PDraw();

// --- used by the screen (not by clients) -----------------------------------
// A port over a window's content of the given size; origin (0, 0).
PPort* NewWindowPort_PDraw(PWindow* window, int32_t width, int32_t height);
// Gives a window's port a new size, keeping the pixels that still fit;
// new pixels are white.
bool ResizeWindowPort_PDraw(PPort* port, int32_t width, int32_t height);
// Set when the port's pixels changed; the screen clears it after showing.
bool TakeDirty_PDraw(PPort* port);
void MarkDirty_PDraw(PPort* port);
// The port's pixel image (a cairo image surface of format RGB24) as an
// opaque pointer, for the screen's compositing and the back ends.
void* Surface_PDraw(PPort* port);
// Drawing of the screen's own parts (frames, titles) stays out of the log.
void SuppressLog_PDraw(int32_t delta);
