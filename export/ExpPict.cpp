/*
 * Exports the selected target as PNG pictures into a folder named after the chosen file. Each
 * shown sweep or trace is redrawn with the oscilloscope window's output switched to a file, and
 * the online analysis graphs are written per series. DoExport_ExpPict saves and clears the overlay
 * settings, creates or reuses the folder and makes it current. It then walks the target between
 * BeginPictures and EndPictures and restores the folder and settings. Every file goes through
 * Picture: switch the device, draw, mark, and switch back. Names are built from FileBody and the
 * entry numbers of group, series and sweep.
 */
#include "export/ExpPict.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

namespace {

// The graph windows draw their graphs into this item.
constexpr int32_t kGraphItem = 2;

ExportState& E() { return State_ExpBase; }
bool Marked() { return State_StimBase.MarkedOnly; }

// The record's entry number in its parent, or 0 for null.
int32_t Number(void* record) { return record ? GetEntry_Tree(record) : 0; }

// The picture device writes PNG files.
std::string PictureName(const std::string& stem) { return stem + ".png"; }

// Draws into the picture file name: the window's output switched to the
// file, draw, the marker when the drawing succeeded, back to the screen.
template <typename Draw>
bool Picture(GraphicsWindow* w, const std::string& name, Draw draw) {
  // written records whether the file device was accepted. The drawing runs either way, and the
  // output always returns to the screen (device 0), so the result is true only when both drawing
  // and file switch succeeded.
  if (!w) return false;
  SetOutputDevice_Graphics(w, 2, StrIn::C(name.c_str()));
  const bool written = GetOutputDevice_Graphics(w) == 2;
  const bool ok = draw();
  if (ok) DrawPositioningMarker_2(w);
  SetOutputDevice_Graphics(w, 0, StrIn::C(""));
  return ok && written;
}

bool DoSweep(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  if (Marked() && !HasMarkedChildren_ExpBase(w)) return true;
  if (!DisplaySweep_TreeProcs(g, s, w)) return false;
  // With ExportSweep off, sweeps are still displayed but no picture is made.
  if (!Settings_Setup.ExportSweep) return true;
  if (!ForceToFront_3(&Dialog_OsciDialog)) return false;
  // Example: FileBody "cell" with group 1, series 2 and sweep 3 gives "cell_1_2_3.png"; FileBody
  // is read no further than its array size.
  const std::string stem = std::string(E().FileBody, strnlen(E().FileBody, sizeof E().FileBody)) + "_" +
                           std::to_string(Number(g)) + "_" + std::to_string(Number(s)) + "_" +
                           std::to_string(Number(w));
  return Picture(GetOnScreenWindow_Display(), PictureName(stem), [&] {
    CurrTree_TreeTools.DisplayFlag2 = false;
    return Sweep_Display(g, s, w, true, false, false);
  });
}

bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return DoSweep(g, s, w); }

bool DoSeries(GroupRecord* g, SeriesRecord* s) {
  MoveSelection_TreeProcs(g, s, 2);
  if (!InSeries_ForAll(g, s, SweepVisitor, nullptr)) return false;
  // Online graphs are written only when ExportOnline_OnlineExport says so for the series, and a
  // refusal still counts as success; both analysis windows are then written.
  if (!ExportOnline_OnlineExport(s, 1)) return true;
  return ExportOnline_6(g, s, 1) && ExportOnline_6(g, s, 2);
}

bool DoGroup(GroupRecord* g, void*) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  for (int32_t i = 1; i <= Entries_Tree(g); ++i)
    if (!DoSeries(g, static_cast<SeriesRecord*>(Get_Tree(g, i)))) return false;
  return true;
}

bool DoTrace(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  // A trace is skipped as a success when ExportSweep is off, when it is invisible, or when it is
  // unmarked in marked-only mode. It is drawn once on screen and again into the file.
  if (!Settings_Setup.ExportSweep || !IsVisible_Display(t) || (Marked() && !GetMark_Tree(t))) return true;
  if (!Trace_Display(g, s, w, t, true)) return false;
  if (!ForceToFront_3(&Dialog_OsciDialog)) return false;
  // The target id is limited to 79 characters plus NUL.
  char id[80] = "";
  AppendTargetID_DialogUt(StrOut(id, 79), g, s, w, t);
  return Picture(GetOnScreenWindow_Display(), PictureName(std::string(E().FileBody) + "_" + id),
                 [&] { return Trace_Display(g, s, w, t, true); });
}

// The folder that was current before the export, for a program without a
// common folder in its settings.
char previousFolder[512] = "";

void RestoreFolder() {
  // The settings' common path wins; otherwise the folder saved before the export is used.
  const char* folder = Settings_Setup.CommonPath[0] ? Settings_Setup.CommonPath : previousFolder;
  if (!SetDirectory_IOFiles(StrIn::C(folder))) ErrorMessage_ExpBase("Setting path", true, true);
}

}  // namespace

bool ForceToFront_3(DialogRecord* d) {
  if (!d) return false;
  // A dialog that is open, showing and in front needs nothing more; otherwise it is brought to
  // front and updated, and false means it is still not open.
  if (d->open && d->showing && d->inFront) return true;
  BringToFront_ModDialog(d);
  if (!d->open) return false;
  Update_ModDialog(d);
  return true;
}

void DrawPositioningMarker_2(GraphicsWindow* w) {
  if (!w) return;
  SetRGBForeColor_Graphics(w, Settings_Setup.GridRGB);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The marker goes at the (x2, y2) corner of the window's current scaling, in the grid color.
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetMarker_Graphics(w, 1);
  Marker_Graphics(w, x2, y2);
}

bool ExportOnline_6(GroupRecord* g, SeriesRecord* s, int32_t window) {
  // Only windows 1 and 2 exist; a window without a graph is a success with nothing written.
  // Example name: "Analysis2_1_3.png" for window 2, group 1 and series 3.
  if (window != 1 && window != 2) return false;
  if (!HasGraph_OnlineRun(window - 1)) return true;
  DialogRecord* d = Dialog_OnlineGraphs(window);
  if (!ForceToFront_3(d)) return false;
  // The graph lives in dialog item 2, so a dialog without that item fails.
  if (!d->items || d->itemCount < kGraphItem || !d->items[kGraphItem]) return false;
  GraphicsWindow* gw = d->items[kGraphItem]->part.window.graphics;
  char stem[64];
  std::snprintf(stem, sizeof stem, "Analysis%d_%d_%d", int(window), int(Number(g)), int(Number(s)));
  return Picture(gw, PictureName(stem), [&] {
    DrawLast_OnlineRun(window);
    return true;
  });
}

void DoExport_ExpPict() {
  ExportState& e = E();
  ProgramSettings& p = Settings_Setup;
  // The chosen file name gives the folder; cancelling ends the export before any setting changes.
  if (!SelectFile_ExpASCII(StrIn::C("PICT folder"), StrIn::C(""))) return;
  const bool gray = p.GrayBackTrace, traces = p.OverlayTraces, sweeps = p.OverlaySweeps, all = p.OverlayAll;
  // Gray back traces and all overlays are off for the export and are restored after the lambda,
  // whichever way it returns.
  p.GrayBackTrace = p.OverlayTraces = p.OverlaySweeps = p.OverlayAll = false;
  [&] {
    // Example: "/data/run.dat" gives the folder "/data/run/".
    std::string folder = e.FileName;
    const size_t slash = folder.rfind('/');
    const size_t dot = folder.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) folder.resize(dot);
    folder += "/";
    // An existing folder of that name is used again; anything else there
    // refuses the export.
    GetDirectory_IOFiles(StrOut(previousFolder, 511));
    // The folder is probed by changing into it; success means it exists, and the previous folder
    // is set again before the common step below.
    const bool isFolder = SetDirectory_IOFiles(StrIn::C(folder.c_str()));
    if (isFolder) SetDirectory_IOFiles(StrIn::C(previousFolder));
    if (!isFolder && !CreateDirectory_IOFiles(StrIn::C(folder.c_str()))) {
      ErrorMessage_ExpBase("Creating folder", true, true);
      return;
    }
    // Created or reused, the folder becomes current, so the pictures land in it.
    if (!SetDirectory_IOFiles(StrIn::C(folder.c_str()))) {
      ErrorMessage_ExpBase("Creating folder", true, true);
      RestoreFolder();
      return;
    }
    StartFrame_ExpASCII("exporting");
    // Each picture is flushed to the disk and named while the next one is
    // drawn; when the batch ends they are all there, or all but those that
    // failed.
    BeginPictures_Graphics();
    const TreeSelection sel = CurrTree_TreeTools.Selection;
    bool ok = false;
    // Level 3 exports one sweep and 4 one trace; an illegal level leaves ok false.
    switch (e.TargetLevel) {
      case 0: ok = InRoot_ForAll(sel.Root, DoGroup, nullptr); break;
      case 1: ok = DoGroup(sel.Group, nullptr); break;
      case 2: ok = DoSeries(sel.Group, sel.Series); break;
      case 3: ok = DoSweep(sel.Group, sel.Series, sel.Sweep); break;
      case 4: ok = DoTrace(sel.Group, sel.Series, sel.Sweep, sel.Trace); break;
      default: WriteAlertLine_Hooks("Illegal Tree level."); break;
    }
    // For root, group and series targets, the online export also runs after a successful walk.
    if (ok && e.TargetLevel <= 2) ok = Export_OnlineExport(nullptr, 2);
    // A failing batch end fails the export even after a good walk.
    if (!EndPictures_Graphics()) ok = false;
    if (ok) MoveLeft_TreeProcs(e.TargetLevel);
    else ErrorMessage_ExpBase("Problems generating PICT files.", false, true);
    RestoreFolder();
    EndFrame_ExpASCII();
  }();
  p.GrayBackTrace = gray;
  p.OverlayTraces = traces;
  p.OverlaySweeps = sweeps;
  p.OverlayAll = all;
}
