/*
 * Keeps the Positions window's picture showing where the probe is, and keeps a trail of the last
 * positions. The periodic task calls DrawPosition_SECMPosition, which reads the motor-plus-piezo
 * position and passes it to DrawPositionMarker; that function cuts the user's range to the stage
 * travel and hands both to DrawMarker_SECMPosition. DrawMarker_SECMPosition either clears and
 * rescales the picture or only adds a marker, a line or the whole trail, and then stores the range
 * and the point. The window's own controls (redraw, labelling, overlay, wipe, range) replay the
 * newest trail point through the same function with the stored range. The Drawing flag stops the
 * picture's redraw procedure from drawing again while a drawing runs.
 */
#include "secm/control/SECMPosition.h"

#include <algorithm>
#include <cmath>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMTemplateScan.h"
#include "state/Setup.h"
#include "text/GraphPoly.h"
#include "window/Graphics.h"

DialogRecord PositionsDescr_SECMPosition{};
// Start at -1..1 so that a replay before the first real drawing still passes
// DrawMarker_SECMPosition's range check; every completed drawing overwrites them.
double AxisXmin_SECMPosition = -1.0, AxisXmax_SECMPosition = 1.0, AxisYmin_SECMPosition = -1.0,
       AxisYmax_SECMPosition = 1.0;
int32_t TemplatePositionCount_SECMPosition = 0;
bool LastCleared_SECMPosition = false;
int32_t LastStroke_SECMPosition = 0;

namespace {

// Sized one more than the item count so items can be addressed by their numbers
// 1..kItems_SECMPosition; index 0 stays unused.
DialogItem* Items[kItems_SECMPosition + 1];
// The plot mirrors X (a probe at positive X is drawn left of the origin)
// and keeps Y.
constexpr bool kMirrorX = true, kMirrorY = false;
// The last drawn point in plot coordinates (X already mirrored); used to skip an unchanged
// position and as the start of an overlay line.
double LastX = 0.0, LastY = 0.0;
// Trail in plot coordinates, oldest at index 0. Only the first kTrailPoints_SECMPosition entries
// are ever filled. MarkerArrayIndex is the newest entry's index, -1 for an empty trail.
double XMarkerArray[kTrailPoints_SECMPosition + 1], YMarkerArray[kTrailPoints_SECMPosition + 1];
int32_t MarkerArrayIndex = -1;
SeriesRecord* LastSeries = nullptr;
bool Drawing = false;  // a drawing runs (the picture item's redraw comes back here)

DialogRecord& D() { return PositionsDescr_SECMPosition; }
SECMSettings& S() { return SECMSettings_SECMGlobal; }
const SECMHardware& HW() { return HW_SECMGlobal; }

// Guards every access to an item pointer: the record must exist, the number must lie in
// 1..kItems_SECMPosition, and the item must have a known kind.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= kItems_SECMPosition && D().items[i] != nullptr &&
         D().items[i]->kind != NotKnown_ItemKind;
}

// The picture, while it can be drawn into.
GraphicsWindow* Picture() {
  // Null while the window is hidden, packed or lacks the picture item; the drawing code still
  // updates its state and only skips the graphics calls.
  if (!D().open || D().packed || !Defined(PosWindow_SECMPosition)) return nullptr;
  return D().items[PosWindow_SECMPosition]->part.window.graphics;
}

// Mirroring negates, so applying it twice gives back the input: 2e-6 plots as -2e-6, and
// PresentCoord turns -2e-6 back into 2e-6.
double Plot(double v, bool mirror) { return mirror ? -v : v; }

// A shown range that is a usable number; the default otherwise.
double Range() {
  // A range of 0, a negative one or NaN gives 0.0005.
  const double r = S().SECMPosRange;
  return std::isfinite(r) && r > 0 ? r : 0.0005;
}

// ---- drawing -------------------------------------------------------------------------

void DoClearWindow(GraphicsWindow* w) {
  if (w == nullptr) return;
  ClearWindow_Graphics(w);
  // The labelling choice is capped at 3 before it is passed on; the red lines then run through x =
  // 0 and y = 0 across the full scaling that the labels set.
  DrawLabels_Display(nullptr, w, "m", "m", 1, true, std::min<int32_t>(S().SECMPosLabelling, 3), Black_Graphics,
                     Black_Graphics, Settings_Setup.GridRGB, false, false);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetRGBForeColor_Graphics(w, Red_Graphics);
  Line_Graphics(w, 0.0, y1, 0.0, y2);
  Line_Graphics(w, x1, 0.0, x2, 0.0);
}

// The template's points at the present motor position, before a template
// scan starts.
void RedrawStructure(GraphicsWindow* w) {
  // Draws only for scan mode 6 while the scan flag is 0, and at most kHPGLPoints_SECMGlobal
  // points. Each template point is offset by the XX/YY motor position (micrometres times 1e-6) and
  // then mirrored like the marker.
  if (w == nullptr || ScanParam_SECMScan.ScanMode != 6 || ScanParam_SECMScan.ScanFlag != 0) return;
  const int32_t n = std::min(TemplatePositionCount_SECMPosition, kHPGLPoints_SECMGlobal);
  if (n < 1) return;
  SetRGBForeColor_Graphics(w, Green_Graphics);
  SetMarker_Graphics(w, 3);
  for (int32_t i = 0; i < n; ++i) {
    const HPGLPoint_SECMGlobal& p = HPGLPosition_SECMGlobal[i];
    Marker_Graphics(w, Plot(1e-6 * motor_xxpos_SECMGlobal + p.x, kMirrorX),
                    Plot(1e-6 * motor_yypos_SECMGlobal + p.y, kMirrorY));
  }
  // Leaves blue set, so a later marker is drawn in the position colour.
  SetRGBForeColor_Graphics(w, Blue_Graphics);
}

// The shown range in plot coordinates.
void SetPlotScaling(GraphicsWindow* w, double xmin, double xmax, double ymin, double ymax) {
  if (w == nullptr) return;
  // A mirrored axis negates its bounds and swaps them: xmin = -1e-4, xmax = 3e-4 becomes
  // -3e-4..1e-4.
  const double px1 = kMirrorX ? -xmax : xmin, px2 = kMirrorX ? -xmin : xmax;
  const double py1 = kMirrorY ? -ymax : ymin, py2 = kMirrorY ? -ymin : ymax;
  SetScaling_Graphics(w, px1, py1, px2, py2);
}

// The stage travel relative to the origin cuts the range; a range larger
// than the travel on both sides is lowered to the larger side's travel for
// the next drawing.
void DrawPositionMarker(double x, double y, bool redraw, bool reset, bool polyline) {
  const double sX = HW().AxisSign[0], sY = HW().AxisSign[1];
  const double RX = HW().AxisRange[0], RY = HW().AxisRange[1];
  const double oX = xxpos_offset_SECMGlobal, oY = yypos_offset_SECMGlobal;
  const double r = Range();
  // Travel from the stage end to the origin (X1) and to the far end (X2), in metres. Example: sX =
  // 1, RX = 25000, oX = 10000 gives X1 = -0.01 and X2 = 0.015; with r = 0.0005 the range stays
  // -0.0005..0.0005. The Y bounds use the sign the other way round, so ymin is taken from Y1 and
  // sY*r.
  const double X1 = sX * -oX * 1e-6, X2 = sX * (RX - oX) * 1e-6;
  const double Y1 = sY * (RY - oY) * 1e-6, Y2 = sY * -oY * 1e-6;
  double xmin = std::max(-sX * r, X1), xmax = std::min(sX * r, X2);
  double ymin = std::max(sY * r, Y1), ymax = std::min(-sY * r, Y2);
  // A stage without travel on an axis (no motors there) or a broken
  // configuration leaves the range uncut.
  if (!(xmin < xmax)) xmin = -r, xmax = r;
  if (!(ymin < ymax)) ymin = -r, ymax = r;
  const double larger = std::max(std::fabs(X1), std::fabs(X2));
  // Looks only at the X travel. With r = 0.02 and X1 = -0.01, X2 = 0.015, the setting becomes
  // 0.015. The present drawing still uses the already cut range.
  if (r > std::fabs(X1) && r > std::fabs(X2) && larger > 0 && std::isfinite(larger)) S().SECMPosRange = larger;
  DrawMarker_SECMPosition(x, y, xmin, xmax, ymin, ymax, redraw, reset, polyline);
}

void PresentPosition(double& x, double& y) {
  // Stage motor position plus piezo offset, in micrometres, converted to metres.
  x = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal);
  y = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal);
}

void PresentCoord(double& x, double& y) {
  // An empty trail falls back to the live position; otherwise the newest trail point is mirrored
  // back, because DrawMarker_SECMPosition mirrors it again.
  if (MarkerArrayIndex < 0) return PresentPosition(x, y);
  x = Plot(XMarkerArray[MarkerArrayIndex], kMirrorX);
  y = Plot(YMarkerArray[MarkerArrayIndex], kMirrorY);
}

void Present(bool reset, bool polyline) {
  double x = 0, y = 0;
  PresentCoord(x, y);
  // Redraw with the last range: this clears the picture and draws the newest point again.
  DrawMarker_SECMPosition(x, y, AxisXmin_SECMPosition, AxisXmax_SECMPosition, AxisYmin_SECMPosition,
                          AxisYmax_SECMPosition, true, reset, polyline);
}

// ---- items and window procedures ---------------------------------------------------------

void UpdateWindow() {
  // Skipped while a drawing runs, because clearing the picture can call the picture's draw
  // procedure, which leads back here.
  if (!Drawing) Present(false, true);
}
void DrawPicture(int32_t) { UpdateWindow(); }
void SetLabelling() { UpdateWindow(); }
void WipeWindow() {
  LastSeries = nullptr;
  // reset empties the trail, so after the redraw only the newest point is left.
  Present(true, false);
}
void SetRange() {
  double x = 0, y = 0;
  PresentCoord(x, y);
  // Goes through DrawPositionMarker so the new range is cut to the travel before it is drawn.
  DrawPositionMarker(x, y, true, false, true);
}
void ClickInWindow() {}

void FillDialog() {
  auto text = [](int32_t i, ItemKind kind, const char* name, const char* t, int32_t left, int32_t bottom,
                 int32_t width, int32_t height, bool macro) {
    FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(t), left, bottom, width, height);
  };
  // The picture's item has no name and no value: nothing of it is stored
  // or played back, so the check that every stored item is named does not
  // apply to it. Without it the picture would have no draw procedure.
  const bool storable = D().storable, combined = CombinedNames_MacEnv;
  D().storable = false;
  CombinedNames_MacEnv = false;
  text(1, User_ItemKind, "", "", 0, 1, 1, 1, false);
  D().storable = storable;
  CombinedNames_MacEnv = combined;
  text(2, Text_ItemKind, "LabellingTitle", "Labeling", 3, 16, 55, 14, false);
  text(3, List_ItemKind, "Labelling", "", 60, 16, 95, 15, true);
  text(4, CheckBox_ItemKind, "Overlay", "Overlay", 160, 16, 65, 14, true);
  text(5, Button_ItemKind, "Wipe", "Wipe", 230, 16, 45, 14, true);
  text(6, GWindow_ItemKind, "PosWindow", "", 0, 280, 280, 260, false);
  text(7, Text_ItemKind, "RangeTitle", "Display Range", 3, 297, 90, 14, false);
  text(8, Drag_ItemKind, "PosRange", "", 95, 297, 80, 14, true);
  text(9, Text_ItemKind, "RangeUnit", "um", 180, 297, 30, 14, false);
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenus() {
  CreateMenuList_ModDialogUt(D(), Labelling_SECMPosition, "");
  // The order of these four entries sets the index that the Labelling control stores in
  // SECMPosLabelling.
  for (const char* entry : {"Labels Only", "Grid + Labels", "Grid + Values", "No Labels"})
    AddListItem_ModDialogUt(D(), Labelling_SECMPosition, StrIn::C(entry));
}

void Activate() { DisableEditMenu_CopyToClipboard(); }

bool HideDialog(int32_t) {
  // Closing only hides the window; its record and items remain for the next show.
  D().done = true;
  Hide_ModDialog(&D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 2 applies the colours again; messages 1 and 2 both refresh an open window.
  if (message == 2) SetColors_DialogUt(D(), nullptr);
  if ((message == 1 || message == 2) && D().open) Update_ModDialog(&D());
  return true;
}

void FillProcs() {
  SECMSettings& s = S();
  FillDragField_ModDialogUt(D(), PosRange_SECMPosition, "", Engineering_NumberMode, LongReal_ValueType, 8, 7, 1e-5, 1e-5,
                            100, 1e6, false, 0);
  // Item 1 has no name, so its draw procedure is attached directly instead of through
  // FillProcField_ModDialogUt.
  if (Defined(Picture_SECMPosition)) D().items[Picture_SECMPosition]->drawProc = DrawPicture;
  FillProcField_ModDialogUt(D(), Labelling_SECMPosition, &s.SECMPosLabelling, SetLabelling, nullptr);
  FillProcField_ModDialogUt(D(), Overlay_SECMPosition, &s.SECMPosOverlay, UpdateWindow, nullptr);
  FillProcField_ModDialogUt(D(), Wipe_SECMPosition, nullptr, WipeWindow, nullptr);
  FillProcField_ModDialogUt(D(), PosWindow_SECMPosition, nullptr, ClickInWindow, nullptr);
  FillProcField_ModDialogUt(D(), PosRange_SECMPosition, &s.SECMPosRange, SetRange, nullptr);
  // Only the activate, hide and broadcast procedures are replaced; the other procedures of the
  // record are passed back unchanged.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog, BroadcastCall,
                     D().executeQueryProc);
}

}  // namespace

// ---- module ----------------------------------------------------------------------------

void InitModule_SECMPosition() {
  // A window left open is shut down before its record is cleared, so no live window points at a
  // cleared record.
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  AxisXmin_SECMPosition = AxisYmin_SECMPosition = -1.0;
  AxisXmax_SECMPosition = AxisYmax_SECMPosition = 1.0;
  LastX = LastY = 0.0;
  MarkerArrayIndex = -1;
  LastSeries = nullptr;
  LastCleared_SECMPosition = false;
  LastStroke_SECMPosition = 0;
  Drawing = false;
  // The template scan shows each point it has reached.
  DrawPosition_SECMTemplateScan = DrawPosition_SECMPosition;
}

bool InitDialog_SECMPosition() {
  // A window that is already open is reused; calling this twice builds it only once.
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  const SECMSettings& s = S();
  // The top position is also chosen by SECMPositionLeft, so a saved top is used only when a saved
  // left greater than 0 exists.
  const int32_t left = s.SECMPositionLeft > 0 ? s.SECMPositionLeft : 6;
  const int32_t top = s.SECMPositionLeft > 0 ? s.SECMPositionTop : 277;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SECMPosition, true, true, "Tipmira: Positions",
                                    "SECMPositions", Settings_Setup.DialogFont, Settings_Setup.DialogFontSize,
                                    kItems_SECMPosition, left, top + 300, 280, 300, 900)) {
    OK_Alert("Cannot setup PositionssDialog");
    return false;
  }
  // Success also needs an open window with items, because FillProcs and the drawing code write
  // into D().items.
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenus, true, true, false, false, false, "SECMPositions") ||
      !D().open || D().items == nullptr) {
    OK_Alert("Cannot initialize PositionDialog");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "SECMPositions");
  CheckAllValues_ModDialogUt(D());
  // The window is built in any case but shown only when the setting asks for it.
  if (s.SECMPositionShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  return true;
}

void Shutdown_SECMPosition() {
  if (D().open) Shutdown_ModDialog(&D());
}

// ---- drawing ---------------------------------------------------------------------------

void DrawPosition_SECMPosition() {
  if (!D().open) return;
  // Forget the replayed series: the live position is shown again.
  LastSeries = nullptr;
  double x = 0, y = 0;
  PresentPosition(x, y);
  // redraw is false here, so an unchanged position between two calls 0.25 s apart returns early
  // and draws nothing.
  DrawPositionMarker(x, y, false, false, false);
}

void DrawMarker_SECMPosition(double x, double y, double xmin, double xmax, double ymin, double ymax, bool redraw,
                             bool reset, bool polyline) {
  // A non-finite coordinate or an empty or inverted range draws nothing and leaves all state as it
  // was.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xmin) || !std::isfinite(xmax) ||
      !std::isfinite(ymin) || !std::isfinite(ymax) || !(xmin < xmax) || !(ymin < ymax))
    return;
  Drawing = true;
  const bool overlay = S().SECMPosOverlay;
  // Without overlay there is no trail drawing, and any moved point clears the picture.
  if (!overlay) polyline = false;
  const double px = Plot(x, kMirrorX), py = Plot(y, kMirrorY);
  // Only the upper bounds are compared with the last drawing's range; a change of xmin or ymin
  // alone does not force a clear.
  bool clear = redraw || xmax != AxisXmax_SECMPosition || ymax != AxisYmax_SECMPosition;
  bool line = false;
  if (!clear) {
    // Unchanged point: the drawing reports "not cleared, nothing drawn".
    if (px == LastX && py == LastY) {
      LastCleared_SECMPosition = false;
      LastStroke_SECMPosition = 0;
      Drawing = false;
      return;
    }
    if (overlay) line = true;
    else clear = true;
  }
  GraphicsWindow* w = Picture();
  if (clear) {
    SetPlotScaling(w, xmin, xmax, ymin, ymax);
    DoClearWindow(w);
    RedrawStructure(w);
    if (w != nullptr) {
      SetRGBForeColor_Graphics(w, Blue_Graphics);
      SetMarker_Graphics(w, overlay ? 0 : 3);
    }
  }
  if (reset) {
    MarkerArrayIndex = -1;
    polyline = false;
  }
  // A point equal to the newest one is not stored twice. A full trail shifts one place to the left
  // and drops the oldest point; the index stays at kTrailPoints_SECMPosition - 1 (998), and the
  // new point goes there.
  if (MarkerArrayIndex < 0 || XMarkerArray[MarkerArrayIndex] != px || YMarkerArray[MarkerArrayIndex] != py) {
    if (MarkerArrayIndex + 1 < kTrailPoints_SECMPosition) {
      ++MarkerArrayIndex;
    } else {
      std::copy(XMarkerArray + 1, XMarkerArray + kTrailPoints_SECMPosition, XMarkerArray);
      std::copy(YMarkerArray + 1, YMarkerArray + kTrailPoints_SECMPosition, YMarkerArray);
    }
    XMarkerArray[MarkerArrayIndex] = px;
    YMarkerArray[MarkerArrayIndex] = py;
  }
  // A polyline needs at least two points. The stroke is recorded even when there is no picture to
  // draw into.
  if (polyline && MarkerArrayIndex >= 1) {
    LastStroke_SECMPosition = 3;
    if (w != nullptr) PolyvectorLongReal_GraphPoly(w, XMarkerArray, YMarkerArray, MarkerArrayIndex + 1, false);
  } else if (line) {
    LastStroke_SECMPosition = 2;
    if (w != nullptr) Line_Graphics(w, LastX, LastY, px, py);
  } else {
    LastStroke_SECMPosition = 1;
    if (w != nullptr) Marker_Graphics(w, px, py);
  }
  // Stored for the next call's compare of range and point.
  LastCleared_SECMPosition = clear;
  AxisXmin_SECMPosition = xmin;
  AxisXmax_SECMPosition = xmax;
  AxisYmin_SECMPosition = ymin;
  AxisYmax_SECMPosition = ymax;
  LastX = px;
  LastY = py;
  Drawing = false;
}

void DrawStructure_SECMPosition() {
  GraphicsWindow* w = Picture();
  DoClearWindow(w);
  RedrawStructure(w);
}

void ShowTraceParams_SECMPosition(SeriesRecord* series, TraceRecord*) {
  // Taken only while the window is open.
  if (D().open) LastSeries = series;
}

// 0 for an empty trail.
int32_t TrailCount_SECMPosition() { return MarkerArrayIndex + 1; }

void TrailPoint_SECMPosition(int32_t i, double& x, double& y) {
  // An index outside the trail returns (0, 0).
  x = y = 0.0;
  if (i < 0 || i > MarkerArrayIndex) return;
  x = XMarkerArray[i];
  y = YMarkerArray[i];
}
