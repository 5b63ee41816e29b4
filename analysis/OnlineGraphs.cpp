/*
 * Manages the two analysis windows, each a dialog with a window-switch list (item 1) and a graph
 * item (item 2), and the per-graph descriptors that place each result graph in a cell of its
 * window. GraphInit_OnlineGraphs lays the graphs out, either on the screen or on a print page
 * passed as parent. RecreateGraphs_OnlineGraphs, together with NeedsRecreation_OnlineGraphs,
 * decides when a window's graphs must be built again. Measure_OnlineGraphs follows a held mouse
 * button and writes the coordinates to the terminal. StartPrinting_OnlineGraphs must come before
 * the page's GraphInit_OnlineGraphs and EndPrinting_OnlineGraphs after it, because the pair swaps
 * the descriptors through storeDescr.
 */
#include "analysis/OnlineGraphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunGraphs.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/ClockGuard.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "window/GraphBase.h"
#include "window/Graphics.h"
#include "window/Mouse.h"
#include "window/TermIO.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PRegion.h"
#include "platform/PScreen.h"

// One descriptor per graph number. The window a graph lives in comes from the analysis root's
// GraphWinNr, not from the descriptor.
GraphDescriptor GraphDescr_OnlineGraphs[kGraphs_OnlineTree];
// Indexed by window number, so slot 0 exists only to let 1 and 2 index directly.
// MarkAsChanged_OnlineGraphs also accepts 0.
bool NeedsRecreation_OnlineGraphs[3];
DialogRecord GraphDialog1_OnlineDialog;
DialogRecord GraphDialog2_OnlineDialog;

namespace {

// Item 0 is the dialog's own rectangle, which ResizeProc and the screen layout read for the window
// size. The item vectors therefore hold kItems + 1 entries.
constexpr int32_t kSwitchItem = 1;
constexpr int32_t kGraphItem = 2;
constexpr int32_t kItems = 3;

GraphDescriptor storeDescr[kGraphs_OnlineTree];
// Earliest time the next measured point may be taken; it spaces measurement points at least 0.1 s
// apart.
RealTimeSeconds nextMeasureTime = 0;
DialogItem* graphVector1[kItems + 1];
DialogItem* graphVector2[kItems + 1];

GraphDescriptor& D(int32_t g) { return GraphDescr_OnlineGraphs[g]; }
// Returns 0, meaning in no window, when no analysis root exists.
uint8_t WindowOf(int32_t g) { return OnlineRoot_OnlineBase ? OnlineRoot_OnlineBase->GraphWinNr[g] : 0; }
// While printing or drawing to the clipboard, nothing is cleared on or forced to the screen.
bool NotOnScreen() { return State_StimBase.Printing || State_StimBase.DrawingToClipboard; }

DialogRecord& Dialog(int32_t w) { return w == 2 ? GraphDialog2_OnlineDialog : GraphDialog1_OnlineDialog; }
bool Open(int32_t w) { return Dialog(w).open; }
bool GraphItemDefined(int32_t w) {
  const DialogRecord& d = Dialog(w);
  // Every link in the chain is checked, because the items vector or item 2 may not exist before
  // the dialog is built.
  return d.open && d.items && d.itemCount >= kGraphItem && d.items[kGraphItem] && d.items[kGraphItem]->defined;
}
GraphicsWindow* ItemWindow(int32_t w) {
  return GraphItemDefined(w) ? Dialog(w).items[kGraphItem]->part.window.graphics : nullptr;
}

// Null pointers are what later checks treat as a graph without windows. The lost test in
// RecreateGraphs needs Cell and G.plot null, and Measure_OnlineGraphs skips graphs marked
// EraseWindow.
void DeleteGraph(int32_t g) {
  GraphDescriptor& d = D(g);
  Delete_Graph(d.G);
  d.G.axes = d.G.plot = nullptr;
  d.G.frame = nullptr;
  if (d.Cell) RemoveWindow_Graphics(d.Cell);
  d.Cell = nullptr;
  d.EraseWindow = true;
}

void DeleteWindowGraphs(int32_t w) {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    if (WindowOf(g) == w) DeleteGraph(g);
}

// Erased and brought to the screen; a full update would draw the graphs
// again from within the drawing that erases.
void EraseWindow(int32_t w) {
  GraphicsWindow* gw = ItemWindow(w);
  if (!gw) return;
  ClearWindow_Graphics(gw);
  ForceUpdate_Graphics(gw);
}

void SetAxis(GraphAxis& a, const OnlineScaling& s) {
  a.gridColour = Settings_Setup.GridRGB;
  a.labelFormat = 4;
  a.digits = 6;
  // A scaling with fewer than 2 ticks still gets 2, and AxisByte values above 2 are drawn as style
  // 2.
  a.tickCount = std::max<int32_t>(2, s.NiceValues ? s.NiceTics : s.Tics);
  a.tickStyle = s.AxisByte <= 2 ? s.AxisByte : 2;
  a.gridStep = s.GridFactor;
  a.grid = s.Grid;
}

// Copies at most 15 bytes and always ends with a zero. A 20-character unit keeps its first 15
// characters.
void CopyUnit(char (&dst)[16], const char* unit, size_t n) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, unit, std::min(n, sizeof dst - 1));
  dst[sizeof dst - 1] = 0;
}

// Sets up graph g in cell position n of window w; FALSE ends the pass.
bool SetupOneGraph(int32_t w, GraphicsWindow* parent, int32_t g, int32_t n, int32_t nc, int32_t nr) {
  DeleteGraph(g);
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m || nc <= 0 || nr <= 0) return false;
  int32_t column = 0, row = n;
  // In multi-channel mode graphs pair up by row. For example, graph 5 goes in row 2, and in column
  // 1 when graph 0 is active, otherwise column 0. In other modes graph n of the window takes row n
  // of column 0.
  if (Settings_Setup.MultiChannels >= 2) {
    if (!m->Graphs[g].Active) return true;
    row = g / 2;
    column = (g % 2 == 1 && m->Graphs[0].Active) ? 1 : 0;
  }
  GraphDescriptor& d = D(g);
  double cw = 0, ch = 0;
  if (!parent) {
    GraphicsWindow* item = ItemWindow(w);
    if (!Open(w) || !item) return false;
    const DialogRect& r = Dialog(w).items[0]->rect;
    const int32_t W = r.right - r.left, H = r.bottom - r.top;
    // Screen cells are whole pixels of the graph item's area. With W = 400 and nc = 2 each cell is
    // 201 wide and column 1 starts at 201, so neighbouring columns overlap by a pixel.
    const int32_t cwi = W / nc + 1, chi = H / nr;
    const int32_t left = column * cwi, top = row * chi;
    d.Cell = CreateWindowInt_Graphics(item, left, top, left + cwi, top + chi);
    cw = cwi;
    ch = chi;
  } else {
    double x1, y1, x2, y2, rx, ry;
    GetScaling_Graphics(parent, x1, y1, x2, y2);
    GetResolution_Graphics(parent, rx, ry);
    // On a page the parent's coordinate range is split evenly. Stacked cells (nr > 1) are inset by
    // 2% on every side, and cw and ch are the cell size converted to device units through the
    // parent's resolution.
    const double dx = (x2 - x1) / nc, dy = (y2 - y1) / nr;
    double l = x1 + column * dx, r = x1 + (column + 1) * dx, b = y1 + row * dy, t = y1 + (row + 1) * dy;
    if (nr > 1) l += 0.02 * dx, r -= 0.02 * dx, b += 0.02 * dy, t -= 0.02 * dy;
    d.Cell = CreateWindow_Graphics(parent, l, b, r, t);
    cw = (rx != 0 ? std::floor(std::fabs(x2 - x1) / std::fabs(rx)) : 0) + 1;
    ch = ry != 0 ? std::floor(std::fabs(y2 - y1) / std::fabs(ry)) : 0;
  }
  if (!d.Cell) return false;
  const ProgramSettings& s = Settings_Setup;
  // The cell first gets a scale in units of its own size so that the graph's margins can be given
  // from the font's text height and the width of a sample label. It is switched back to 0..1 once
  // the graph exists.
  SetScaling_Graphics(d.Cell, 3, 0, cw, ch);
  SetFont_Graphics(d.Cell, s.OnlineFont, s.OnlineFontSize, 0);
  const double th = TextHeight_Graphics(d.Cell), tw = TextWidth_Graphics(d.Cell, "-8.88mA");
  const OnlineGraph& rec = m->Graphs[g];
  d.G.frame = nullptr;
  if (!Create_Graph(d.G, d.Cell, 1.8 * tw, 2 * th, cw - 0.57 * tw, ch - th, 0, 0, 1, 1, rec.XScaling.ScaleType,
                    rec.YScaling.ScaleType, s.OnlineFont, s.OnlineFontSize, s.OnlineFont, s.OnlineFontSize)) {
    WriteAlertLine_TermIO("Error: \"Analysis Graph could not be created.\"");
    WriteAlertLine_TermIO("There might be to many graphs in the Analysis Window?");
    WriteAlertLine_TermIO("Increasing the height of the Analysis window might help.");
    // On failure the cell is removed again, so Cell stays null and the graph counts as not
    // created.
    RemoveWindow_Graphics(d.Cell);
    d.Cell = nullptr;
    return false;
  }
  SetScaling_Graphics(d.Cell, 0, 0, 1, 1);
  // Axis settings are applied only after Create_Graph, which would otherwise overwrite them.
  InitGraphProperties_OnlineGraphs(m, g);
  if (!NotOnScreen()) ClearWindow_Graphics(d.Cell);
  NeedsRecreation_OnlineGraphs[w] = false;
  d.EraseWindow = true;
  d.FoldX = false;
  d.WrapPage = 0;
  // These flags make the next drawing rescale and draw the axes and frame anew.
  d.Rescale = d.AxesChanged = true;
  return true;
}

// ---- window procedures ------------------------------------------------------------------
template <int W>
void SwitchTo() {
  const DialogItem* it = Dialog(W).items ? Dialog(W).items[kSwitchItem] : nullptr;
  // The list value is 1-based; ListSwitch_WindowSwitch takes a 0-based index.
  if (it && it->defined) ListSwitch_WindowSwitch(int32_t(it->ownValue.byte) - 1);
}
template <int W>
void MeasureProc() {
  Measure_OnlineGraphs(W);
}
template <int W>
void Redraw() {
  if (!Open(W) || !Dialog(W).visible || !GraphItemDefined(W)) return;
  DrawLast_OnlineRun(W);
}
template <int W>
void ResizeProc(int32_t item) {
  // Only item 0, the window itself, reports a resize, and its rectangle gives the new content
  // size.
  if (item != 0 || !Open(W) || !Dialog(W).items) return;
  const DialogRect& r = Dialog(W).items[0]->rect;
  Resized_OnlineGraphs(W, r.right - r.left, r.bottom - r.top);
}
template <int W>
void CopyProc() {
  Copy_OnlineGraphs(W);
}
template <int W>
void Activate() {
  SetCopyPasteProcs_CopyToClipboard(true, CopyProc<W>, false, nullptr);
}
// Closing only hides the window; the dialog record stays open, so its graphs and Open() stay
// valid.
template <int W>
bool CloseQuery(int32_t) {
  Hide_ModDialog(&Dialog(W));
  return true;
}
// Answers messages 1 and 3 with a redraw and 2 with recolouring plus a redraw. Messages 5 and 6
// move or hide the switch icon (hidden for 5). Every message returns TRUE.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1:
    case 3:
      for (int32_t w = 1; w <= 2; ++w)
        if (Open(w)) Update_ModDialog(&Dialog(w));
      break;
    case 2:
      for (int32_t w = 1; w <= 2; ++w)
        if (Open(w)) {
          SetColors_DialogUt(Dialog(w), nullptr);
          Update_ModDialog(&Dialog(w));
        }
      break;
    case 5:
    case 6:
      for (int32_t w = 1; w <= 2; ++w) {
        DialogRecord& d = Dialog(w);
        if (!Open(w) || !d.items || !d.items[kSwitchItem] || !d.items[kSwitchItem]->defined) continue;
        MoveHideIcon_DialogUt(*d.items[kSwitchItem], message == 5);
        Update_ModDialog(&d);
      }
      break;
    default: break;
  }
  return true;
}

template <int W>
void Fill() {
  const ProgramSettings& s = Settings_Setup;
  DialogRecord& d = Dialog(W);
  const int32_t width = W == 1 ? s.Graph1Width : s.Graph2Width;
  const int32_t height = W == 1 ? s.Graph1Height : s.Graph2Height;
  // The switch list is as wide as the other windows' so that "Switch to
  // Control Window" fits.
  FillItemField_ModDialogUt(d, kSwitchItem, List_ItemKind, "WindowSwitch", true, "", -252, 16, 132, 14, 3, 11,
                            s.DialogFontSize, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  // The graph item is sized from the window's stored width and height in the settings.
  FillItemField_ModDialogUt(d, kGraphItem, GWindow_ItemKind, "GraphWindow", false, "", 0, height, width, height, 3,
                            11, s.DialogFontSize, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  SetColors_DialogUt(d, nullptr);
}
template <int W>
void Lists() {
  if (!Dialog(W).items) return;
  CreateMenuList_ModDialogUt(Dialog(W), kSwitchItem, "");
  CreateMenuList_WindowSwitch(Dialog(W), kSwitchItem);
}

template <int W>
bool Build() {
  const ProgramSettings& s = Settings_Setup;
  const bool one = W == 1;
  DialogRecord& d = Dialog(W);
  ClearRecord_ModDialogUt(d);
  if (!InitializeRecord_ModDialogUt(d, one ? graphVector1 : graphVector2, kItems, true, true,
                                    one ? "Analysis Window 1" : "Analysis Window 2", one ? "Analysis1" : "Analysis2",
                                    s.DialogFont, s.DialogFontSize, kItems, one ? s.Graph1Left : s.Graph2Left,
                                    one ? s.Graph1Top + s.Graph1Height : s.Graph2Top + s.Graph2Height,
                                    one ? s.Graph1Width : s.Graph2Width, one ? s.Graph1Height : s.Graph2Height,
                                    900)) {
    OK_Alert(one ? "Cannot setup Analysis Graph1" : "Cannot setup Analysis Graph2");
    return false;
  }
  return true;
}

template <int W>
bool OpenWindow() {
  const bool shown = W == 1 ? Settings_Setup.Graph1Show : Settings_Setup.Graph2Show;
  // Initialize can succeed yet leave the record closed, so Open is checked separately.
  if (!Initialize_ModDialog(&Dialog(W), 8, Fill<W>, Lists<W>, true, true, false, shown, false, W == 1 ? "U" : "V") ||
      !Open(W)) {
    OK_Alert(W == 1 ? "Cannot initialize Analysis Graph1" : "Cannot initialize Analysis Graph2");
    return false;
  }
  return true;
}

template <int W>
void Bind() {
  DialogRecord& d = Dialog(W);
  if (!d.items) return;
  if (d.items[kSwitchItem] && d.items[kSwitchItem]->defined)
    FillProcField_ModDialogUt(d, kSwitchItem, nullptr, SwitchTo<W>, nullptr);
  if (GraphItemDefined(W)) {
    // The graph item's update redraws the window's graphs.
    FillProcField_ModDialogUt(d, kGraphItem, nullptr, MeasureProc<W>, Redraw<W>);
    // Marked executable so that a mouse-down in the graph item calls MeasureProc.
    d.items[kGraphItem]->executable = true;
  }
  SetProcs_ModDialog(&d, nullptr, ResizeProc<W>, Activate<W>, nullptr, nullptr, nullptr, nullptr, nullptr,
                     CloseQuery<W>, Broadcast, nullptr);
}

// Points and Slots are left untouched here; only the graph's drawing parts and state are cleared.
void ResetDescriptor(GraphDescriptor& d) {
  std::memset(static_cast<void*>(&d.G), 0, sizeof d.G);  // all its parts are plain values
  d.Cell = nullptr;
  d.Active = false;
  d.DrawnMethod = 0;
}

// One measurement in graph g of window w while the button is held.
void MeasureIn(int32_t w, int32_t g) {
  const RealTimeSeconds now = GetTime_RealTime();
  // At most one point per 0.1 s; a call arriving sooner does nothing at all.
  if (!Due_ClockGuard(now, nextMeasureTime, 0.1)) return;
  nextMeasureTime = now + 0.1;
  GraphDescriptor& d = D(g);
  GraphicsWindow* plot = d.G.plot;
  GraphicsWindow* cell = d.Cell;
  char xUnit[17], yUnit[17];
  std::snprintf(xUnit, sizeof xUnit, "%.16s", d.G.xAxis.unit);
  std::snprintf(yUnit, sizeof yUnit, "%.16s", d.G.yAxis.unit);
  const bool xTime = d.G.xAxis.labelFormat == 6;
  double x1, y1, x2, y2, rx, ry;
  GetScaling_Graphics(plot, x1, y1, x2, y2);
  GetResolution_Graphics(plot, rx, ry);
  // lastX and lastY start at the plot's lower-left corner. The first point always counts because
  // started is false.
  double lastX = x1, lastY = y1, x0 = 0, y0 = 0;
  bool started = false, lineStarted = false;
  GraphicsWindow* item = ItemWindow(w);
  while (!AbortAction_ModDialog) {
    ForceUpdate_ModDialog(&Dialog(w));
    Poll_ModDialogLoop();
    // A creation pass during the poll may have deleted the plot: the
    // measurement ends with it.
    if (D(g).G.plot != plot || D(g).Cell != cell || !plot || ItemWindow(w) != item) break;
    double x = 0, y = 0;
    uint16_t buttons = 0;
    const bool inside = Read_Mouse(item, plot, x, y, buttons);
    if (State_StimBase.ControlStatus > 4) break;
    // A release already waiting ends the measurement after its point is
    // shown, so that a click shows the point it was made at.
    const bool released = buttons == 0 || !StillDown_PEvents();
    if (!released) {
      SetCrossCursor_Mouse();
      if (buttons & (1u << 4)) SelectCrossCursor_Mouse(0, true);
    }
    if (!inside) {
      if (released) break;
      continue;
    }
    if (!started) {
      started = true;
      x0 = x;
      y0 = y;
    } else if (std::fabs(x - lastX) < std::fabs(rx) && std::fabs(y - lastY) < std::fabs(ry)) {
      if (released) break;
      continue;
    }
    lastX = x;
    lastY = y;
    char text[81] = "  ", field[40];
    auto add = [&](const char* t) { Concat_Strings(text, StrIn::C(t)); };
    auto value = [&](double v, bool time) {
      field[0] = 0;
      if (time) ToTime_RealTime(v, field, true);
      else Engineering_Decode(v, field, 7);
      add(field);
    };
    value(x, xTime);
    add(xUnit);
    add(",  ");
    value(y, false);
    add(yUnit);
    // Relative difference above 1e-6. For x = 10.0 and x0 = 10.000001 the ratio is about 5e-8, so
    // no diff part is added.
    const auto differs = [](double a, double b) { return std::fabs((a - b) / (a + b)) > 1e-6; };
    if (differs(x, x0) || differs(y, y0)) {
      add(",   diff: ");
      value(x - x0, xTime);
      add(xUnit);
      add(",  ");
      value(y - y0, false);
      add(yUnit);
      add("  ");
    }
    // The first point starts a new terminal line; every later point overwrites that line instead
    // of adding one.
    if (!lineStarted) {
      lineStarted = true;
      WriteLn_TermIO();
      WriteString_TermIO(StrIn::C(text));
      Flush_TermIO();
    } else {
      ReplaceLastLine_TermWindow(StrIn::C(text));
    }
    if (released) break;
  }
}

}  // namespace

DialogRecord* Dialog_OnlineGraphs(int32_t window) {
  return window == 1 || window == 2 ? &Dialog(window) : nullptr;
}

// Resets every descriptor and copies it into storeDescr, so EndPrinting_OnlineGraphs finds a valid
// record even before any printing. Both windows are marked for recreation.
void InitModule_OnlineGraphs() {
  // A method read from file gives its graphs 12..15 their axis settings.
  GraphProperties_OnlineFile = InitGraphProperties_OnlineGraphs;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    ResetDescriptor(D(g));
    storeDescr[g] = D(g);
  }
  ClearRecord_ModDialogUt(GraphDialog1_OnlineDialog);
  ClearRecord_ModDialogUt(GraphDialog2_OnlineDialog);
  nextMeasureTime = 0;
  for (bool& b : NeedsRecreation_OnlineGraphs) b = true;
}

bool Initialize_OnlineGraphs() {
  // When both windows are already open there is nothing to build.
  if (Open(1) && Open(2)) return true;
  if (!Build<1>() || !Build<2>()) return false;
  // Window 2 is opened before window 1, and both are bound only after both are open.
  if (!OpenWindow<2>() || !OpenWindow<1>()) return false;
  Bind<1>();
  Bind<2>();
  for (int32_t w = 1; w <= 2; ++w) {
    CheckAllValues_ModDialogUt(Dialog(w));
    Update_ModDialog(&Dialog(w));
  }
  StoreAndAlert_ModDialog(&GraphDialog1_OnlineDialog, "Analysis1");
  StoreAndAlert_ModDialog(&GraphDialog2_OnlineDialog, "Analysis2");
  // Both windows open behind every other window.
  for (int32_t w = 2; w >= 1; --w)
    if (Dialog(w).window) SendBehind_PScreen(Dialog(w).window->systemWindow, nullptr);
  return true;
}

void Shutdown_OnlineGraphs() {
  // Graphs are deleted before their dialogs because their cells are windows inside the dialogs'
  // graph items.
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) DeleteGraph(g);
  Shutdown_ModDialog(&GraphDialog2_OnlineDialog);
  Shutdown_ModDialog(&GraphDialog1_OnlineDialog);
  for (bool& b : NeedsRecreation_OnlineGraphs) b = true;
}

void GraphInit_OnlineGraphs(GraphicsWindow* parent, bool window1, bool window2) {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m || ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= kGraphs_OnlineTree) {
    WriteAlertLine_TermIO("Not Active Graph Index");
    return;
  }
  // Index 0 is unused. In single-channel mode each window has one column and as many rows as
  // graphs assigned to it; graphs 0, 3 and 7 in window 1, for example, give 3 rows. In
  // multi-channel mode window 1 is a grid of MultiChannels rows and one column per active graph
  // among 0 and 1.
  int32_t columns[3] = {0, 1, 1}, rows[3] = {0, 0, 0};
  if (Settings_Setup.MultiChannels <= 1) {
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
      const uint8_t w = WindowOf(g);
      if (w == 1 || w == 2) ++rows[w];
    }
  } else {
    rows[1] = Settings_Setup.MultiChannels;
    columns[1] = (m->Graphs[0].Active ? 1 : 0) + (m->Graphs[1].Active ? 1 : 0);
    // Window 2 gets no rows here, so SetupOneGraph returns FALSE for its first graph.
    rows[2] = 0;
  }
  int32_t position[3] = {0, 0, 0};
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    const uint8_t w = WindowOf(g);
    if (w != 1 && w != 2) continue;
    if ((w == 1 && window1) || (w == 2 && window2))
      if (!SetupOneGraph(w, parent, g, position[w], columns[w], rows[w])) return;
    // The position advances even for a window not asked for, so each graph keeps its row whichever
    // windows are rebuilt.
    ++position[w];
  }
}

// Each window is checked once for a pending recreation. That check resets its background colour
// and erases it. From that graph on, every graph of the window is marked EraseWindow, as is any
// active graph that has lost its plot or cell.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2) {
  bool verdict[3] = {false, force, force};
  bool tested[3] = {false, false, false};
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    const uint8_t w = WindowOf(g);
    if (!((w == 1 && window1) || (w == 2 && window2))) continue;
    bool marked = false;
    if (!verdict[w] && !tested[w]) {
      tested[w] = true;
      if (NeedsRecreation_OnlineGraphs[w] && Open(w)) {
        NeedsRecreation_OnlineGraphs[w] = false;
        const RGBColour back = Settings_Setup.OsciBackRGB;
        if (GraphicsWindow* gw = ItemWindow(w)) SetRGBBackColor_Graphics(gw, back);
        if (Dialog(w).window) SetRGBBackColor_Graphics(Dialog(w).window, back);
        EraseWindow(w);
        marked = true;
      }
    }
    const bool lost = D(g).Active && (!D(g).G.plot || !D(g).Cell);
    if (verdict[w] || marked || lost) {
      verdict[w] = true;
      D(g).EraseWindow = true;
    }
  }
  return verdict[1] || verdict[2];
}

// Values outside 0..2 are ignored.
void MarkAsChanged_OnlineGraphs(int32_t window) {
  if (window >= 0 && window <= 2) NeedsRecreation_OnlineGraphs[window] = true;
}

void MarkForUpdate_OnlineGraphs(bool window1, bool window2) {
  if (NotOnScreen()) return;
  for (int32_t w = 1; w <= 2; ++w) {
    if ((w == 1 && !window1) || (w == 2 && !window2)) continue;
    if (!Open(w) || !Dialog(w).visible || !GraphItemDefined(w)) continue;
    // The graphs draw straight into the item's window: what is left is to
    // bring it to the screen (its update procedure would draw them again).
    ForceUpdate_Graphics(ItemWindow(w));
  }
}

void ClearGraphs_OnlineGraphs() {
  for (int32_t w = 1; w <= 2; ++w)
    if (GraphItemDefined(w)) EraseWindow(w);
}

// Graph numbers outside the range and a missing root or method all give FALSE.
bool GraphActive_OnlineGraphs(int32_t graph) {
  if (!OnlineRoot_OnlineBase || !OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  return WindowOf(graph) != 0 && OnlineMethod_OnlineBase->Graphs[graph].Active;
}

void InitGraphProperties_OnlineGraphs(const OnlineMethod* method, int32_t graph) {
  if (!method || graph < 0 || graph >= kGraphs_OnlineTree) return;
  GraphDescriptor& d = D(graph);
  const OnlineGraph& g = method->Graphs[graph];
  d.XMin = g.XScaling.Min;
  d.XMax = g.XScaling.Max;
  d.YMin = g.YScaling.Min;
  d.YMax = g.YScaling.Max;
  d.G.mode = 2;  // open frame: no lines opposite the axes
  SetAxis(d.G.xAxis, g.XScaling);
  SetAxis(d.G.yAxis, g.YScaling);
  // The title keeps at most 32 characters of the method's title.
  std::snprintf(d.G.title1.text, sizeof d.G.title1.text, "%.32s", g.Title);
  d.G.xAxis.unit[0] = d.G.yAxis.unit[0] = 0;
  // Both units stay empty when both axes hide their unit. Otherwise only the first used entry
  // supplies them; an entry whose function number is outside 1..count of the method's entries
  // leaves that unit empty.
  if (!(g.XScaling.HideUnit && g.YScaling.HideUnit)) {
    for (const OnlineEntry& e : g.Entries) {
      if (!e.Used) continue;
      const int32_t n = Entries_Tree(const_cast<OnlineMethod*>(method));
      auto fn = [&](int32_t k) {
        return k >= 1 && k <= n ? static_cast<OnlineFunction*>(Get_Tree(const_cast<OnlineMethod*>(method), k))
                                : nullptr;
      };
      if (!g.XScaling.HideUnit)
        if (const OnlineFunction* f = fn(e.XFunction)) CopyUnit(d.G.xAxis.unit, f->Unit, sizeof f->Unit);
      if (!g.YScaling.HideUnit)
        if (const OnlineFunction* f = fn(e.YFunction)) CopyUnit(d.G.yAxis.unit, f->Unit, sizeof f->Unit);
      break;
    }
  }
  SetLabelType_OnlineGraphs(graph);
}

void SetGraphScale_OnlineGraphs(int32_t graph) { InitGraphProperties_OnlineGraphs(OnlineMethod_OnlineBase, graph); }

// Only the first used entry decides. When its X function cannot be found, the current label format
// stays. Kinds 1..3 with XMax of at least 600 are shown as time; XMin 0 and XMax 3600, for
// example, gives time labels with 0 digits since the range exceeds 3.5.
void SetLabelType_OnlineGraphs(int32_t graph) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return;
  GraphDescriptor& d = D(graph);
  for (const OnlineEntry& e : OnlineMethod_OnlineBase->Graphs[graph].Entries) {
    if (!e.Used) continue;
    OnlineFunction* f = nullptr;
    if (!GetFunction_OnlineFill(e.XFunction, f)) return;
    d.G.xAxis.labelFormat = 4;
    d.G.xAxis.digits = 6;
    if ((f->Kind == 1 || f->Kind == 2 || f->Kind == 3) && d.XMax >= 600) {
      d.G.xAxis.labelFormat = 6;
      if (d.XMax - d.XMin > 3.5) d.G.xAxis.digits = 0;
    }
    return;
  }
}

void DrawLabels_OnlineGraphs(int32_t graph) {
  if (!GraphActive_OnlineGraphs(graph) || !D(graph).Cell) return;
  GraphDescriptor& d = D(graph);
  const OnlineGraph& g = OnlineMethod_OnlineBase->Graphs[graph];
  double x1, y1, x2, y2;
  GetScaling_Graphics(d.Cell, x1, y1, x2, y2);
  const double line = 1.2 * TextHeight_Graphics(d.Cell);
  // A function with an empty Label is shown by its Name; an unknown function number gives an empty
  // label.
  auto label = [](int32_t n) -> const char* {
    OnlineFunction* f = nullptr;
    if (!GetFunction_OnlineFill(n, f)) return "";
    return f->Label[0] ? f->Label : f->Name;
  };
  // Y labels stack downward from the cell's top edge at 20% of its width, one line of 1.2 text
  // heights per used entry.
  if (g.YScaling.Labels) {
    const double x = x1 + 0.2 * (x2 - x1);
    double y = y2;
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!g.Entries[e].Used) continue;
      y -= line;
      char text[65];
      std::snprintf(text, sizeof text, "%.32s", label(g.Entries[e].YFunction));
      SetMarkerColor_OnlineGraphs(graph, e, d.Cell);
      Text_Graphics(d.Cell, x, y, StrIn::C(text));
    }
  }
  // X labels are right-aligned at 98% of the cell's width and stack upward from 16% of its height.
  if (g.XScaling.Labels) {
    const double x = x2 - 0.02 * (x2 - x1);
    double y = y1 + 0.16 * (y2 - y1);
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!g.Entries[e].Used) continue;
      char text[65];
      std::snprintf(text, sizeof text, "%.32s", label(g.Entries[e].XFunction));
      SetMarkerColor_OnlineGraphs(graph, e, d.Cell);
      Text_Graphics(d.Cell, x - TextWidth_Graphics(d.Cell, StrIn::C(text)), y, StrIn::C(text));
      y += line;
    }
  }
}

void SetMarkerColor_OnlineGraphs(int32_t graph, int32_t entry, GraphicsWindow* window) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree || entry < 0 ||
      entry >= kEntries_OnlineTree || !window)
    return;
  const OnlineEntry& e = OnlineMethod_OnlineBase->Graphs[graph].Entries[entry];
  OnlineFunction* f = nullptr;
  // With SameColor, a function of a kind other than 28 that names a trace slot from 1 to
  // kSlots_Setup - 1 draws in that trace's colour. Every other case uses the entry's own colour.
  if (e.SameColor && GetFunction_OnlineFill(e.YFunction, f) && f->Kind != 28 && f->YTrace > 0 &&
      f->YTrace < kSlots_Setup) {
    SetRGBForeColor_Graphics(window, Settings_Setup.TraceRGB[f->YTrace]);
    return;
  }
  SetRGBForeColor_Graphics(window, RGBColour{e.Color[0], e.Color[1], e.Color[2]});
}

int32_t WindowMaxSize_OnlineGraphs(int32_t graph) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) return 0;
  const int32_t w = WindowOf(graph);
  GraphicsWindow* gw = (w == 1 || w == 2) ? ItemWindow(w) : nullptr;
  // Returns 0 when the graph's window has no graph item window.
  if (!gw) return 0;
  return std::max(gw->right - gw->left, gw->bottom - gw->top);
}

// The screen descriptors are saved and their window pointers cleared, so that DeleteGraph during
// the page's layout leaves the screen graphs alone.
void StartPrinting_OnlineGraphs() {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    storeDescr[g] = D(g);
    D(g).Cell = nullptr;
    D(g).G.frame = D(g).G.axes = D(g).G.plot = nullptr;
  }
}

// Deletes the page's graphs and puts the screen descriptors back. It keeps the current Points and
// Slots, since the page's stores may have replaced the saved ones.
void EndPrinting_OnlineGraphs() {
  for (int32_t g = kGraphs_OnlineTree - 1; g >= 0; --g) {
    DeleteGraph(g);
    // The page's graphs added their points to the same store.
    GraphPoint* points = D(g).Points;
    const int32_t slots = D(g).Slots;
    D(g) = storeDescr[g];
    D(g).Points = points;
    D(g).Slots = slots;
  }
}

namespace {
// Indexed by window number; slot 0 is unused.
PPort* keptPicture[3] = {nullptr, nullptr, nullptr};
PRect keptArea[3];

PRect Area(const GraphicsWindow* w) { return MakeRect_PTypes(w->left, w->top, w->right, w->bottom); }

}  // namespace

void KeepPictures_OnlineGraphs() {
  for (int32_t w = 1; w <= 2; ++w) {
    // An earlier kept picture is dropped before a new one is taken.
    DisposePort_PDraw(keptPicture[w]);
    GraphicsWindow* gw = ItemWindow(w);
    PPort* port = gw ? Port_GraphBase(gw) : nullptr;
    if (!port || !Dialog(w).visible) continue;
    keptArea[w] = Area(gw);
    const PRect& a = keptArea[w];
    const PRect own = MakeRect_PTypes(0, 0, a.right - a.left, a.bottom - a.top);
    // The current port is restored after the off-screen port is made, so that later drawing goes
    // to the same port as before.
    PPort* keep = GetPort_PDraw();
    keptPicture[w] = NewOffscreen_PDraw(own);
    SetPort_PDraw(keep);
    if (keptPicture[w]) CopyPixels_Graphics(port, a, keptPicture[w], own);
  }
}

void RestorePictures_OnlineGraphs(bool putBack) {
  for (int32_t w = 1; w <= 2; ++w) {
    GraphicsWindow* gw = ItemWindow(w);
    PPort* port = gw ? Port_GraphBase(gw) : nullptr;
    // The picture is copied back only when the item still covers the kept area. In every case the
    // kept picture is disposed.
    if (putBack && keptPicture[w] && port && Area(gw) == keptArea[w]) {
      CopyPixels_Graphics(keptPicture[w], GetPortBounds_PDraw(keptPicture[w]), port, keptArea[w]);
      ForceUpdate_Graphics(gw);
    }
    DisposePort_PDraw(keptPicture[w]);
  }
}

void DeleteGraph_OnlineGraphs(int32_t graph) {
  if (graph >= 0 && graph < kGraphs_OnlineTree) DeleteGraph(graph);
}

void Resized_OnlineGraphs(int32_t w, int32_t width, int32_t height) {
  if ((w != 1 && w != 2) || !Open(w) || !Dialog(w).visible) return;
  // Heights below 20 pixels are ignored, and the graphs keep their old layout.
  if (height < 20) return;
  DeleteWindowGraphs(w);
  NeedsRecreation_OnlineGraphs[w] = true;
  if (!GraphItemDefined(w)) return;
  // The graph item's rectangle takes the new size, and its window is created anew. The graphs
  // follow when RecreateGraphs_OnlineGraphs sees the window marked.
  DialogRect& r = Dialog(w).items[kGraphItem]->rect;
  r.right = int16_t(r.left + width);
  r.bottom = int16_t(r.top + height);
  CreateItemWindow_ModDialogUt(Dialog(w), kGraphItem);
}

void Measure_OnlineGraphs(int32_t w) {
  if (!OnlineMethod_OnlineBase || (w != 1 && w != 2)) return;
  GraphicsWindow* item = ItemWindow(w);
  if (!item) return;
  for (int32_t g = 0; g < kGraphs_OnlineTree && !AbortAction_ModDialog; ++g) {
    GraphDescriptor& d = D(g);
    // Graphs waiting to be redrawn (EraseWindow) or without a plot are skipped. The first graph
    // whose plot takes the event is measured, and only that one.
    if (WindowOf(g) != w || d.EraseWindow || !d.G.plot) continue;
    double x = 0, y = 0;
    uint16_t buttons = 0;
    if (!ReadEvent_Mouse(item, d.G.plot, x, y, buttons)) continue;
    const CursorShape shape = GetCursorShape_Mouse();
    MeasureIn(w, g);
    ForceUpdate_ModDialog(&Dialog(w));
    // The cursor shape from before the measurement is restored afterward.
    SetCursorShape_Mouse(shape);
    return;
  }
}

void PictureName_OnlineGraphs(int32_t w, char* name, int32_t high) {
  if (!name || high < 1) return;
  name[0] = 0;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  if (!sel.Group || !sel.Series) return;
  char base[257] = "";
  DefaultName_CopyToClipboard(base);
  // The name is built as the default name, the window number, the group count and the series
  // count, cut to high characters. Base "Exp", window 1, group 2, series 5 gives "Exp_Anal1_2_5".
  std::snprintf(name, size_t(high) + 1, "%s_Anal%d_%d_%d", base, w, sel.Group->GroupCount, sel.Series->SeriesCount);
}

void Copy_OnlineGraphs(int32_t w) {
  if (w != 1 && w != 2) return;
  // Nothing is copied when OptionCopyDialog_CopyToClipboard reports TRUE.
  if (OptionCopyDialog_CopyToClipboard()) return;
  char name[257] = "";
  PictureName_OnlineGraphs(w, name, 256);
  if (name[0] == 0) return;
  GraphicsWindow* gw = ItemWindow(w);
  if (!gw) return;
  bool saved = false;
  // Output is redirected to the clipboard around the drawing and then reset, after which the
  // window is updated.
  if (!SetOutput_CopyToClipboard(gw, saved, name)) return;
  ToClipboard_OnlineRun(w);
  ResetOutput_CopyToClipboard(gw, saved);
  Update_ModDialog(&Dialog(w));
}
