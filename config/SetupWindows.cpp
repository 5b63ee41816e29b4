/*
 * Converts the stored window positions between screen units and the design units kept in the
 * settings. ScaleAllDialogPos_44 goes through each known window's dialog record, passes it to
 * ScaleDialogPos_SetupProcs, and then lets later parts scale their own windows through
 * Services_SetupProcs. With fromWindows, the live position and visibility of each open window are
 * read into Settings_Setup. Without it, the stored rectangles are scaled by ScreenFactor_MacEnv
 * about the top border.
 */
#include "config/SetupWindows.h"

#include <algorithm>

#include "config/SetupHooks.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "text/TermWindow.h"
#include "window/ModWindow.h"

namespace {

bool initialized = false;

// Every coordinate is clamped into the int16 range before it is stored, so a sum or scaled value
// that overflows saturates instead of wrapping.
int16_t Clamp(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// The rectangle scaled by factor about the top border.
void ScaleAboutTop(DialogRect& r, double factor) {
  // The top border is subtracted before scaling and added back afterwards, so only positions below
  // it are scaled and the border itself is not.
  const int32_t border = TopBorder_SetupProcs();
  r.top = Clamp(r.top - border);
  r.bottom = Clamp(r.bottom - border);
  ScaleRect_ModDialogTools(r, factor);
  r.top = Clamp(r.top + border);
  r.bottom = Clamp(r.bottom + border);
}

// The Notebook's rectangle from its window in design units; kept as
// stored while there is no Notebook window.
void NotebookFromWindow() {
  if (Window_TermWindow == nullptr) return;
  WindowParameters p{};
  GetWindowParameters_TermWindow(p);
  DialogRect r{p.top, p.left, p.bottom, p.right};
  // Divides by the screen factor to get design units; with a factor of 0 the window's raw
  // coordinates are stored.
  if (ScreenFactor_MacEnv != 0) ScaleAboutTop(r, 1.0 / ScreenFactor_MacEnv);
  WDescr& d = Settings_Setup.NotebookWDescr;
  d.top = r.top;
  d.left = r.left;
  d.bottom = r.bottom;
  d.right = r.right;
  d.font = p.font;
  d.size = p.size;
}

}  // namespace

void ScaleDialogPos_SetupProcs(DialogRecord* dialog, bool fromWindow, int16_t& left, int16_t& top, int16_t& width,
                               int16_t& height, bool& shown) {
  if (fromWindow) {
    // A missing or closed window reports shown FALSE and leaves its stored position untouched.
    if (dialog == nullptr || !dialog->open) {
      shown = false;
      return;
    }
    int32_t l = 0, t = 0, w = 0, h = 0;
    GetDialogPosition_ModDialogUt(*dialog, l, t, w, h);
    left = Clamp(l);
    top = Clamp(t);
    width = Clamp(w);
    height = Clamp(h);
    shown = dialog->visible;
    return;
  }
  // Width and height are turned into a bottom-right corner, scaled, and then turned back into
  // width and height from the scaled corners.
  DialogRect r{top, left, Clamp(int32_t(top) + height), Clamp(int32_t(left) + width)};
  ScaleAboutTop(r, ScreenFactor_MacEnv);
  left = r.left;
  top = r.top;
  width = Clamp(int32_t(r.right) - r.left);
  height = Clamp(int32_t(r.bottom) - r.top);
}

void ScaleAllDialogPos_44(bool fromWindows) {
  InitModule_SetupWindows();
  ProgramSettings& s = Settings_Setup;
  const SetupWindows& w = Windows_SetupProcs;
  // Scratch variables catch the values that some windows have but the record does not keep, such
  // as the file window's size or some windows' visibility.
  int16_t none16 = 0;
  bool noneShown = false;
  auto scale = [fromWindows](DialogRecord* d, int16_t& l, int16_t& t, int16_t& wd, int16_t& ht, bool& sh) {
    ScaleDialogPos_SetupProcs(d, fromWindows, l, t, wd, ht, sh);
  };
  NotebookFromWindow();
  // Only the amplifier window is skipped when missing; for the others, a missing window with
  // fromWindows only sets the matching Show flag to FALSE.
  if (w.amplifier != nullptr) scale(w.amplifier, s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight, s.AmplShow);
  scale(w.photometry, s.PhotoLeft, s.PhotoTop, s.PhotoWidth, s.PhotoHeight, s.PhotoShow);
  none16 = 0, noneShown = false;
  scale(w.solFile, s.SolLeft, s.SolTop, none16, none16, noneShown);
  scale(w.osci, s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, s.OsciShow);
  scale(w.control, s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, s.CtrlShow);
  scale(w.protocolEditor, s.ProtLeft, s.ProtTop, s.ProtWidth, s.ProtHeight, s.ProtShow);
  scale(w.graph1, s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, s.Graph1Show);
  scale(w.graph2, s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height, s.Graph2Show);
  // w1 and h1 are reset before each call because the previous call wrote a width and height into
  // them. A stale value would otherwise be scaled as this window's size when fromWindows is FALSE.
  int16_t w1 = 0, h1 = 0;
  scale(w.setup, s.SetupLeft, s.SetupTop, w1, h1, noneShown);
  w1 = h1 = 0;
  scale(w.pgf, s.PgfLeft, s.PgfTop, w1, h1, s.PgfShow);
  w1 = h1 = 0;
  scale(w.online, s.OnlineLeft, s.OnlineTop, w1, h1, s.OnlineShow);
  w1 = h1 = 0;
  scale(w.ioControls, s.IOParamLeft, s.IOParamTop, w1, h1, s.IOParamShow);
  w1 = h1 = 0;
  scale(w.showPulsed, s.ShowParamLeft, s.ShowParamTop, w1, h1, s.ShowParamShow);
  w1 = h1 = 0;
  scale(w.lockIn, s.LockInLeft, s.LockInTop, w1, h1, s.LockInShow);
  w1 = h1 = 0;
  scale(w.chirp, s.ChirpLeft, s.ChirpTop, w1, h1, s.ChirpShow);
  w1 = h1 = 0;
  scale(w.markers, s.MarkerLeft, s.MarkerTop, w1, h1, s.MarkerShow);
  scale(w.iconWindow, s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight, s.IconShow);
  h1 = 0;
  scale(w.calculator, s.CalculatorLeft, s.CalculatorTop, s.CalculatorWidth, h1, s.CalculatorShow);
  h1 = 0;
  scale(w.parser, s.ParserLeft, s.ParserTop, s.ParserWidth, h1, noneShown);
  w1 = h1 = 0;
  scale(w.solChanger, s.SolChangerLeft, s.SolChangerTop, w1, h1, s.SolChangerShow);
  Services_SetupProcs.scaleDialogPosTreeProcs(fromWindows);
  Services_SetupProcs.scaleAllDialogPosCurvora(fromWindows);
  Services_SetupProcs.scaleAllDialogPosSECMProcs(fromWindows);
}

void SetFrameWindowPos_SetupProcs(int32_t, int32_t, int32_t, int32_t) {}

void InitModule_SetupWindows() {
  if (initialized) return;
  initialized = true;
  InitModule_SetupHooks();
  InitModule_Setup();
  InitModule_SetupProcs();
}
