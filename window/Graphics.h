// Device-independent graphics: drawing in world coordinates into a tree of
// graphics windows (records in window/GraphBase.h). Every drawing call
// brackets itself with SetPort_Graphics / EndPort_Graphics; the window's
// output device decides whether the same calls end up on the screen, a
// printer page, a picture file or the clipboard.
//
// World to pixel: x1 lands on column left + 1 and x2 on right - 1; y1 on
// row bottom - 1 and y2 on top + 1 (world y grows upwards). A window less
// than three pixels wide or high has no scale (factor 0) and nothing is
// drawn into it; conversions saturate instead of overflowing.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "window/GraphBase.h"

// The two-word save area of a drawing bracket: the port (and device) that
// were current before; world NIL means nothing to restore.
struct GraphPortSave {
  PPort* world;
  PPort* device;
};

extern RGBColour White_Graphics, Red_Graphics, Green_Graphics, Blue_Graphics, Cyan_Graphics, Magenta_Graphics,
    Yellow_Graphics, Black_Graphics, HiliteColor_Graphics;
extern int16_t Helvetica_Graphics, Courier_Graphics, Monaco_Graphics, Paladino_Graphics, Geneva_Graphics;
// The picture last recorded for the clipboard (NIL when none).
extern PPicture* PictureHandle_Graphics;
extern PPattern LinePatterns_Graphics[4];
extern int32_t InvertThreshold_Graphics;  // 78000
// Where a finished clipboard picture goes (the clipboard module installs
// its procedure; NIL: the picture is only kept in PictureHandle_Graphics).
using PutPictureProc_Graphics = void (*)(PPicture* picture);
extern PutPictureProc_Graphics PutPicture_Graphics;

void InitModule_Graphics();
bool Initialize_Graphics();

// --- drawing bracket ---------------------------------------------------------
bool SetPort_Graphics(GraphicsWindow* w, GraphPortSave& save);
void EndPort_Graphics(GraphicsWindow* w, GraphPortSave& save);
void ActivateWindowParameters_Graphics(GraphicsWindow* w);
void SetDefaultState_Graphics(GraphicsWindow* w);

// --- window tree -----------------------------------------------------------------
GraphicsWindow* CreateWindowInt_Graphics(GraphicsWindow* parent, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom);
GraphicsWindow* CreateWindow_Graphics(GraphicsWindow* parent, double x1, double y1, double x2, double y2);
void RemoveWindow_Graphics(GraphicsWindow*& w);
void ResetWindow_Graphics(GraphicsWindow* w);
void ClearWindow_Graphics(GraphicsWindow* w);
void ResizeWindowInt_Graphics(GraphicsWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ResizeWindow_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void FrameWindow_Graphics(GraphicsWindow* w, GraphicsWindow* target, int32_t dh, int32_t dv);
void GetWindow_Graphics(GraphicsWindow* w, GraphicsWindow* ref, double& x1, double& y1, double& x2, double& y2);
bool Overlapping_Graphics(GraphicsWindow* a, GraphicsWindow* b);
// Pixels copied between two ports as they are: no tint from the colours of
// the port drawn into, nothing clipped away by its last clip. Each port's
// state is as before.
void CopyPixels_Graphics(PPort* from, const PRect& fromRect, PPort* to, const PRect& toRect);

// --- scaling and coordinates ---------------------------------------------------------
void SetScaling_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void SetScalingInt_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void GetScaling_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2);
void GetScalingInt_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2);
void GetResolution_Graphics(GraphicsWindow* w, double& dx, double& dy);
void WindowToLocal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v);
void LocalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y);
void WindowToGlobal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v);
void GlobalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y);
bool InsideClippingRect_Graphics(GraphicsWindow* w, int32_t h, int32_t v);
// Recomputes both scalings from their stored world edges (after the
// window's rectangle changed).
void RecomputeScalings_Graphics(GraphicsWindow* w);

// --- drawing -------------------------------------------------------------------------------
void Line_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void DrawLine_Graphics(int32_t h1, int32_t v1, int32_t h2, int32_t v2);  // current port, pixels
void Marker_Graphics(GraphicsWindow* w, double x, double y);
void DrawMarker_Graphics(GraphicsWindow* w, int32_t h, int32_t v);  // current port, pixels
void Rectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void FilledRectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void Text_Graphics(GraphicsWindow* w, double x, double y, StrIn text);
double TextHeight_Graphics(GraphicsWindow* w);
double TextWidth_Graphics(GraphicsWindow* w, StrIn text);
void Move_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2, double x, double y);
void ForceUpdate_Graphics(GraphicsWindow* w);

// --- attributes ------------------------------------------------------------------------------
void SetLineType_Graphics(GraphicsWindow* w, int32_t type);
void SetLineSize_Graphics(GraphicsWindow* w, int32_t size);
void SetMarker_Graphics(GraphicsWindow* w, int32_t kind);
void SetMarkerSize_Graphics(GraphicsWindow* w, int32_t size);
void SetFont_Graphics(GraphicsWindow* w, int32_t font, int32_t size, uint8_t face);
void GetFontName_Graphics(int16_t font, StrOut name);
int16_t GetFont_Graphics(StrIn name);
void SetInvertedText_Graphics(GraphicsWindow* w, bool on);
void SetRGBForeColor_Graphics(GraphicsWindow* w, const RGBColour& colour);
void SetRGBBackColor_Graphics(GraphicsWindow* w, const RGBColour& colour);
void GetHiliteColor_Graphics();
int32_t GetBitplanes_Graphics(GraphicsWindow* w);
int32_t GetScaleFactor_Graphics(GraphicsWindow* w);
bool ColorLessThanThreshold_Graphics(const RGBColour& colour);

// --- output device -----------------------------------------------------------------------------
// 0 screen, 1 printer, 2 picture file (a PNG of the window's pixel
// rectangle at 72 dots per inch, written when the device changes again),
// 3 clipboard picture (handed to PutPicture_Graphics when the device
// changes again).
void SetOutputDevice_Graphics(GraphicsWindow* w, int32_t device, StrIn fileName);
int32_t GetOutputDevice_Graphics(GraphicsWindow* w);

// The pictures of an export: from BeginPictures_Graphics on, a picture is
// packed and handed to helper threads, which write it into a temporary,
// flush that to the disk and rename it to the picture's name while the
// next pictures are drawn (a flush takes longer than drawing a picture).
// EndPictures_Graphics waits for that and ends the batch: TRUE when every
// picture since the beginning was written whole and is on the disk under
// its name. Outside a batch each picture is saved when its device closes.
void BeginPictures_Graphics();
bool EndPictures_Graphics();
