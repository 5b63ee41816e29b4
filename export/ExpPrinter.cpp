/*
 * Prints the current target into a grid of frames on printer pages. The walkers go from root to
 * group, series, sweep and trace, and open a frame through NextPage_9 whenever NewPageRequired is
 * set. The display draws each trace into PrinterWindow, and the level that owns a frame heads it
 * with a title and an optional box. Analysis graphs are printed per series (kind 1), once after
 * the walk across series (kind 2), or alone through PrintGraphs_ExpPrinter. The job opens on the
 * first frame and is closed by PrintPage_8(true), which both printing paths call before returning.
 */
#include "export/ExpPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "records/OnlineProcs.h"
#include "records/OnlineTree.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/Printer.h"
#include "window/Graphics.h"

namespace {

// The frame being drawn, a child of the printer page window; it is non-null while a job is open,
// and Busy() reads it.
GraphicsWindow* PrinterWindow = nullptr;
// The 1-based slot of the next frame on the page, counted row by row; once it passes
// Rows()*Columns(), NextPage_9 emits the page first.
int32_t PageIndex = 1;
// Frames opened on the current page; the GLP footer is written only when this is above zero.
int32_t FramesOnPage = 0;
// Set by the walkers when the next drawing needs a frame of its own; NextPage_9 clears it.
bool NewPageRequired = true;
// Set when NextPage_9 opens a frame and cleared by PrintFrame_12, so each frame gets its title and
// box once, from the level that owns it.
bool NewFrameRequired = false;
// Passed to the offline analysis so that the first sweep of a series starts new results; it is
// cleared after each sweep.
bool NewAnalSeries = true;
// An error already reported or a declined job; it suppresses the generic error message.
bool Aborted = false;
// The job's layout dialog or file chooser was cancelled, or its file
// refused: nothing was printed.
bool Declined = false;
// 0 draws traces only, 1 runs the analysis without drawing traces or titles, 2 does both in one
// walk.
uint8_t PrintPhase = 0;
// After the first confirmed layout dialog, later jobs skip the dialog unless the run is
// interactive.
bool PropertiesSet = false;
// The group walk visits the traces of a sweep from the last to the first.
bool ReverseTraces = false;

// Shorthands for the shared export state, the printer layout, the marked-only switch and the tree
// level of the export target (0 root, 1 group, 2 series, 3 sweep, 4 trace).
ExportState& E() { return State_ExpBase; }
PrinterParams& L() { return Settings_Setup.PrinterParams; }
bool Marked() { return State_StimBase.MarkedOnly; }
int32_t Target() { return E().TargetLevel; }

// The layout as it can be used: at least one and at most 100 frames each
// way, a font size of at least 1.
int32_t Rows() { return std::clamp<int32_t>(L().Rows, 1, 100); }
int32_t Columns() { return std::clamp<int32_t>(L().Columns, 1, 100); }
// A stored size or font of zero or below falls back to 10 or to Helvetica.
int32_t FontSize() { return L().FontSize > 0 ? L().FontSize : 10; }
int32_t Font() { return L().Font > 0 ? L().Font : Helvetica_Graphics; }

// The text of a fixed-size field, ending at its first NUL, or at its size when it has none.
std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Opens the job: the layout dialog when needed, a new job, its first page and the frame window. A
// failure leaves no job open, and Declined marks the two refusals that come before any page.
bool StartPrinting_6() {
  if (!PropertiesSet || State_StimBase.Interactive) {
    if (!PagePropertiesTraces_ExpPrinter()) {
      Aborted = Declined = true;
      return false;
    }
  }
  if (!NewJob_Printer()) {
    Aborted = Declined = true;
    return false;
  }
  if (!StartPage_Printer(GetOnScreenWindow_Display())) {
    Aborted = true;
    CloseJob_Printer();
    return false;
  }
  GraphicsWindow* page = PageWindow_Printer();
  // The page is scaled to the unit square, so the frame positions that NextPage_9 computes are
  // fractions of the page.
  SetScaling_Graphics(page, 0, 0, 1, 1);
  PrinterWindow = CreateWindow_Graphics(page, 0.1, 0, 1, 1);
  // Without a frame window the page and job are closed; Aborted stays unset, so the caller reports
  // the generic error.
  if (!PrinterWindow) {
    ClosePage_Printer();
    CloseJob_Printer();
    return false;
  }
  PageIndex = 1;
  FramesOnPage = 0;
  return true;
}

// Removes the frame and closes the page and the job; the null window lets Busy() pass and makes
// the next NextPage_9 open a new job.
void FinishPrinting_7() {
  if (PrinterWindow) RemoveWindow_Graphics(PrinterWindow);
  ClosePage_Printer();
  CloseJob_Printer();
  PrinterWindow = nullptr;
}

// Boxes the frame's current scaling rectangle when PrintFrame is set. The flag is cleared either
// way, so the owning level does not box the frame again.
void PrintFrame_12() {
  if (PrinterWindow && L().PrintFrame) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetScaling_Graphics(PrinterWindow, x1, y1, x2, y2);
    SetRGBForeColor_Graphics(PrinterWindow, Black_Graphics);
    Rectangle_Graphics(PrinterWindow, x1, y1, x2, y2);
  }
  NewFrameRequired = false;
}

// Writes the title and, when PrintComment is set, the comment as lines from the top of the frame,
// starting at a tenth of its width, each 1.3 text heights below the last. With shrink, the frame's
// top moves to half a line below the comment, so a graph drawn next stays clear of the header.
void PrintHeader_10(const std::string& title, const std::string& comment, bool shrink) {
  if (!PrinterWindow) return;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(PrinterWindow, x1, y1, x2, y2);
  SetFont_Graphics(PrinterWindow, Font(), FontSize(), 0);
  double step = 1.3 * TextHeight_Graphics(PrinterWindow);
  // With a y axis that points down the step changes sign, so the lines still go into the frame.
  if (y2 < y1) step = -step;
  const double x = x1 + 0.1 * (x2 - x1);
  double y = y2;
  SetRGBForeColor_Graphics(PrinterWindow, Black_Graphics);
  if (!title.empty()) {
    y -= step;
    Text_Graphics(PrinterWindow, x, y, StrIn::C(title.c_str()));
  }
  if (L().PrintComment && !comment.empty()) {
    y -= step;
    Text_Graphics(PrinterWindow, x, y, StrIn::C(comment.c_str()));
    if (shrink && y2 != y1) {
      y -= 0.5 * step;
      // The frame ends at y; its lower edge stays.
      double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
      GetWindow_Graphics(PrinterWindow, PageWindow_Printer(), px1, py1, px2, py2);
      // Maps the header's end y from frame units to page units. For example, a frame scaled 0..1
      // placed at page 0.5..0.9 with y 0.8 gives top 0.82. The scaling then ends at y, so the
      // units keep their size.
      const double top = py1 + (py2 - py1) * (y - y1) / (y2 - y1);
      ResizeWindow_Graphics(PrinterWindow, px1, py1, px2, top);
      SetScaling_Graphics(PrinterWindow, x1, y1, x2, y);
    }
  }
}

// Titles a frame with the data file's name, without folder (after the last / or :) or extension,
// then an underscore and the target ID, or 'Root_' when the name is empty; "/d/Cell1.dat" gives
// "Cell1_" plus the ID. With full sweeps on separate pages, a slash and the rounded page number
// follow. The comment is the series comment from series level down, the group text at group level,
// and none at root.
void PrintTitleAndComment_11(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t, int32_t level) {
  std::string name = Fixed(CurrTree_TreeTools.FileName, sizeof CurrTree_TreeTools.FileName);
  const size_t slash = name.find_last_of("/:");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  char title[256] = "";
  // The title buffer holds at most 255 characters, name and ID together.
  Assign_Strings(StrOut(title, 255), StrIn::C(name.empty() ? "Root_" : (name + "_").c_str()));
  AppendTargetID_DialogUt(StrOut(title, 255), g, s, w, t);
  std::string text = title;
  if (State_StimBase.ExportFullSweep && !Settings_Setup.OverlayPages)
    text += "/" + std::to_string(int64_t(std::lround(State_StimBase.PageNumber)));
  std::string comment;
  if (level >= 2 && s) comment = Fixed(s->SeriesComment, sizeof s->SeriesComment);
  else if (level == 1 && g) comment = Fixed(g->GroupText, sizeof g->GroupText);
  PrintHeader_10(text, comment, false);
}

// ---- the analysis graphs ------------------------------------------------------------

// Kind 0 all graphs, 1 those of one series (not overlaying series), 2
// those across series (overlaying them).
bool ActiveOnlineGraphs_13(int32_t kind, bool& window1, bool& window2) {
  window1 = window2 = false;
  // When the kind has nothing to export, or no window is left, the result is false with both flags
  // false.
  if (!SomethingToExport_OnlineExport(kind)) return false;
  SetActive_OnlineRun(window1, window2);
  if (kind == 1 || kind == 2) {
    // Kinds 1 and 2 keep a window only if it holds graphs with the matching overlay setting.
    window1 = window1 && OverlayInGraphs_OnlineExport(1, kind == 2);
    window2 = window2 && OverlayInGraphs_OnlineExport(2, kind == 2);
  }
  return window1 || window2;
}

// Prints each analysis window that has graphs of the kind into its own frame. Graphs that are not
// printed lose their window number during the call, and the whole table is restored on every path
// after the copy. No analysis root or method counts as success.
bool PrintOnline_14(SeriesRecord* series, int32_t kind) {
  OnlineRoot* root = OnlineRoot_OnlineBase;
  const OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!root || !m) return true;
  uint8_t saved[kGraphs_OnlineTree];
  std::memcpy(saved, root->GraphWinNr, sizeof saved);
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    // A graph is left out when it is inactive, has no data (Newest below 0), or, for kinds 1 and
    // 2, has the other overlay setting.
    const bool off = !m->Graphs[i].Active || GraphDescr_OnlineGraphs[i].Newest < 0 ||
                     ((kind == 1 || kind == 2) && m->Graphs[i].Overlay != (kind == 2));
    if (off) root->GraphWinNr[i] = 0;
  }
  // The series' user name is what the GLP footer of the page prints.
  if (series) Assign_Strings(E().Username, StrIn(series->UserName, int32_t(sizeof series->UserName)));
  bool ok = true;
  bool window1 = false, window2 = false;
  if (ActiveOnlineGraphs_13(kind, window1, window2)) {
    State_StimBase.Printing = true;
    StartPrinting_OnlineGraphs();
    for (int32_t w = 1; w <= 2 && ok; ++w) {
      if (!(w == 1 ? window1 : window2)) continue;
      // A frame that cannot open stops the remaining window; EndPrinting_OnlineGraphs and the
      // table restore still run.
      if (!NextPage_9()) {
        ok = false;
        break;
      }
      PrintFrame_12();
      // Series graphs carry the series comment, and their frame shrinks to below it.
      if (series && kind == 1) PrintHeader_10("", Fixed(series->SeriesComment, sizeof series->SeriesComment), true);
      PrintGraph_OnlineRun(series, PrinterWindow, w);
    }
    EndPrinting_OnlineGraphs();
    State_StimBase.Printing = false;
  }
  std::memcpy(root->GraphWinNr, saved, sizeof saved);
  return ok;
}

// ---- the walkers ------------------------------------------------------------------------

Stimulation* StimOf(SweepRecord* sweep) {
  // The sweep's StimCount is a 1-based index into the stimulation tree; out of range, or with no
  // tree, it gives null.
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  if (!sweep || !root || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount));
}

bool PrintTrace_15(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  // Hidden traces, and unmarked ones when only marked traces are printed, are still passed to
  // LoadTrace_Display but get no frame.
  MoveSelection_TreeProcs(w, t, 4);
  if (!IsVisible_Display(t) || (Marked() && !GetMark_Tree(t))) {
    LoadTrace_Display(s, w, t, true);
    return true;
  }
  Assign_Strings(E().Username, StrIn(s->UserName, int32_t(sizeof s->UserName)));
  const bool target = Target() == 4;
  bool owns = false;
  // A trace target, or traces that are not overlaid, starts a frame per trace, which this level
  // then owns and titles.
  if (target || !Settings_Setup.OverlayTraces) {
    NewPageRequired = true;
    owns = true;
  }
  if (!Trace_Display(g, s, w, t, true)) return false;
  // The analysis-only phase stops after Trace_Display and draws nothing.
  if (PrintPhase == 1) return true;
  // One pass per page of the sweep. Only a trace target loops, advancing with SetNextPage_ExpASCII
  // until no page is left; other targets draw once and leave paging to PrintSweep_16. Each page
  // gets a new frame unless OverlayPages is set.
  for (;;) {
    bool fresh = false;
    if (NewPageRequired) {
      if (!NextPage_9()) return false;
      fresh = true;
    }
    State_StimBase.Printing = true;
    // fresh is true only when this pass opened the frame.
    const bool drawn = DoTrace_Display(PrinterWindow, g, s, w, t, fresh, true, false);
    State_StimBase.Printing = false;
    if (!drawn) return false;
    if (!target) return true;
    if (NewFrameRequired && owns) {
      PrintTitleAndComment_11(g, s, w, t, 4);
      PrintFrame_12();
    }
    if (!SetNextPage_ExpASCII(w, t)) return true;
    if (!Settings_Setup.OverlayPages) {
      NewPageRequired = true;
      Erase_Display(true, false);
    }
    // A cancel from the control dialog ends the walk with false.
    if (!Trace_Display(g, s, w, t, true) || Aborted_ControlDialog()) return false;
  }
}

bool TraceVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) { return PrintTrace_15(g, s, w, t); }

// Prints a sweep's traces and owns frames like PrintTrace_15 one level up: a sweep target, or
// sweeps that are not overlaid, give each sweep a frame, titled after its traces are drawn.
// Outside phase 0 and above sweep targets, the first pass also runs the offline analysis of the
// sweep. NewAnalSeries then drops to false, so later sweeps add to the same analysis.
bool PrintSweep_16(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  MoveSelection_TreeProcs(s, w, 3);
  if (Marked() && !HasMarkedChildren_ExpBase(w)) return true;
  bool owns = false;
  if (Target() == 3 || !Settings_Setup.OverlaySweeps) {
    NewPageRequired = true;
    owns = true;
  }
  const bool analyse = PrintPhase != 0 && Target() < 3;
  SetStartPage_ExpASCII();
  UpdateStatistics_OsciDialog(g, s, w, nullptr, Entries_Tree(s));
  for (bool first = true;; first = false) {
    if (!InSweep_ForAll(g, s, w, TraceVisitor, ReverseTraces)) return false;
    State_Display.lastWasSweep = true;
    if (PrintPhase != 1 && NewFrameRequired && owns) {
      PrintTitleAndComment_11(g, s, w, nullptr, 3);
      PrintFrame_12();
    }
    if (analyse && first) OfflineAnalysis_OnlineRun(s, w, StimOf(w), NewAnalSeries, true);
    // With full sweeps the sweep owns its pages: each further page repeats the trace walk but not
    // the analysis.
    if (PrintPhase != 1 && owns && SetNextPage_ExpASCII(w, nullptr)) {
      if (!Settings_Setup.OverlayPages) {
        NewPageRequired = true;
        Erase_Display(true, false);
      }
      continue;
    }
    NewAnalSeries = false;
    return true;
  }
}

bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return PrintSweep_16(g, s, w); }

// Raises NewAnalSeries for the first sweep, and unless everything is overlaid each series starts a
// frame. The title goes on when the series owns the frame, and the series graphs (kind 1) follow
// in frames of their own whenever the analysis is printed.
bool PrintSeries_17(GroupRecord* g, SeriesRecord* s) {
  MoveSelection_TreeProcs(g, s, 2);
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  NewAnalSeries = true;
  if (!Settings_Setup.OverlayAll) NewPageRequired = true;
  if (!InSeries_ForAll(g, s, SweepVisitor, nullptr)) return false;
  const bool mine = !Settings_Setup.OverlayAll || Target() == 2;
  if (NewFrameRequired && PrintPhase != 1 && mine) {
    PrintTitleAndComment_11(g, s, nullptr, nullptr, 2);
    PrintFrame_12();
  }
  bool window1 = false, window2 = false;
  if (PrintPhase != 0 && ActiveOnlineGraphs_13(1, window1, window2)) {
    NewPageRequired = true;
    if (!PrintOnline_14(s, 1)) return false;
    if (NewFrameRequired && mine) PrintFrame_12();
  }
  return true;
}

// Series are visited by index from 1 to Entries_Tree(g), and a failing series stops the group. In
// the analysis-only phase the group frame gets its box but no title.
bool PrintGroup_18(GroupRecord* g, void*) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  if (Marked() && !HasMarkedChildren_ExpBase(g)) return true;
  if (!Settings_Setup.OverlayAll) NewPageRequired = true;
  for (int32_t i = 1; i <= Entries_Tree(g); ++i)
    if (!PrintSeries_17(g, static_cast<SeriesRecord*>(Get_Tree(g, i)))) return false;
  if (NewFrameRequired && (!Settings_Setup.OverlayAll || Target() == 1)) {
    if (PrintPhase != 1) PrintTitleAndComment_11(g, nullptr, nullptr, nullptr, 1);
    PrintFrame_12();
  }
  return true;
}

// With OverlayAll, no level below titles the shared frame, so the root gives it a title without a
// comment.
bool PrintRoot_19(RootRecord* root) {
  if (!InRoot_ForAll(root, PrintGroup_18, nullptr)) return false;
  if (NewFrameRequired && PrintPhase != 1) {
    PrintTitleAndComment_11(nullptr, nullptr, nullptr, nullptr, 0);
    PrintFrame_12();
  }
  return true;
}

void RefuseBusy() { ErrorMessage_ExpBase("Cannot print: already printing.", false, true); }
// A job is open, or graphs are being printed, when the frame exists or the Printing flag is set.
bool Busy() { return PrinterWindow != nullptr || State_StimBase.Printing; }

// Resets the per-job flags; PropertiesSet stays, and the page counters are reset when a job opens.
void StartJobState() {
  PrinterWindow = nullptr;
  NewPageRequired = true;
  NewFrameRequired = false;
  Aborted = false;
  Declined = false;
}

// The graphs of kind 0, or only the active one, with the running task and
// blocked updates around it.
void PrintAnalysis(bool activeOnly) {
  StartRunning_ControlDialog(StrIn::C("printing"));
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  StartJobState();
  bool ok = true;
  SeriesRecord* series = CurrTree_TreeTools.Selection.Series;
  if (!activeOnly) {
    ok = PrintOnline_14(series, 0);
  } else {
    // For the active graph alone, every other graph loses its window number during the call, and
    // the graph is drawn into the frame of its own window.
    const int32_t graph = ActiveGraphIndex_OnlineBase;
    OnlineRoot* root = OnlineRoot_OnlineBase;
    OnlineMethod* m = OnlineMethod_OnlineBase;
    if (root && m && graph >= 0 && graph < kGraphs_OnlineTree && m->Graphs[graph].Active &&
        root->GraphWinNr[graph] != 0) {
      uint8_t windows[kGraphs_OnlineTree];
      std::memcpy(windows, root->GraphWinNr, sizeof windows);
      for (int32_t i = 0; i < kGraphs_OnlineTree; ++i)
        if (i != graph) root->GraphWinNr[i] = 0;
      const int32_t w = windows[graph];
      StartPrinting_OnlineGraphs();
      ok = NextPage_9();
      if (ok) {
        PrintFrame_12();
        PrintGraph_OnlineRun(series, PrinterWindow, w);
      }
      EndPrinting_OnlineGraphs();
      std::memcpy(root->GraphWinNr, windows, sizeof windows);
    } else {
      // An active graph that is out of range, inactive or without a window is refused; Aborted is
      // set so that only this message shows.
      const std::string text = "Cannot print graph " + std::to_string(graph + 1) + ": nothing to process.";
      ErrorMessage_ExpBase(StrIn::C(text.c_str()), false, true);
      Aborted = true;
      ok = false;
    }
  }
  // PrintPage_8 runs first, so the job is closed even after a failure.
  ok = PrintPage_8(true) && ok;
  RestoreAsyncUpdates_DialogUt(saved);
  StopRunning_ControlDialog();
  if (!ok && !Aborted) ErrorMessage_ExpBase("Error while printing.", false, true);
}

}  // namespace

GraphicsWindow* PrinterWindow_ExpPrinter() { return PrinterWindow; }

bool Declined_ExpPrinter() { return Declined; }

// Opens the next frame, starting the job first if none is open. The page area inside the margins
// (left, right, top, bottom) is split into Columns() by Rows() cells, filled row by row from the
// top left.
bool NextPage_9() {
  // The job's start may change the layout (its dialog).
  if (!PrinterWindow && !StartPrinting_6()) return false;
  const double* m = L().Margin;
  const double w = (1 - m[1] - m[0]) / Columns();
  double h = (1 - m[2] - m[3]) / Rows();
  // Margins that leave no positive, finite cell stop the print with a message.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    WriteAlertLine_Hooks("Cannot print: the page margins leave no room for a frame.");
    return false;
  }
  // A full page is emitted first, which resets PageIndex to 1.
  if (PageIndex > Rows() * Columns() && !PrintPage_8(false)) return false;
  // For example, 3 columns and PageIndex 5 give row 1, column 1.
  const int32_t row = (PageIndex - 1) / Columns();
  const int32_t col = (PageIndex - 1) % Columns();
  ++PageIndex;
  // With two or more columns the frame takes 94% of the cell width, and with two or more rows 96%
  // of its height, which leaves gaps. GLP shrinks every cell's height, and so its position, by 4%
  // for the footer. For example, margins of 0.1 and 2 columns give cells 0.4 wide and frames 0.376
  // wide at x 0.1 and 0.5.
  const double drawnW = Columns() >= 2 ? 0.94 * w : w;
  if (State_StimBase.GLP) h *= 0.96;
  const double drawnH = Rows() >= 2 ? 0.96 * h : h;
  const double x = m[0] + w * col;
  // The frame hangs from the top of its cell.
  const double y = 1 - m[2] - h * row;
  ResizeWindow_Graphics(PrinterWindow, x, y - drawnH, x + drawnW, y);
  SetScaling_Graphics(PrinterWindow, 0, 0, 1, 1);
  ++FramesOnPage;
  NewPageRequired = false;
  NewFrameRequired = true;
  return true;
}

// Finishes the page and starts another, or with final closes the job; without a job there is
// nothing to do.
bool PrintPage_8(bool final) {
  if (!PrinterWindow) return true;
  // With GLP, a page that has frames gets the user name at the lower left of its margin area,
  // drawn in the frame window widened to that area.
  if (State_StimBase.GLP && FramesOnPage > 0) {
    const double* m = L().Margin;
    ResizeWindow_Graphics(PrinterWindow, m[0], m[3], 1 - m[1], 1 - m[2]);
    SetScaling_Graphics(PrinterWindow, 0, 0, 1, 1);
    SetFont_Graphics(PrinterWindow, Font(), FontSize(), 0);
    SetRGBForeColor_Graphics(PrinterWindow, Black_Graphics);
    Text_Graphics(PrinterWindow, 0, 0, StrIn::C(E().Username));
  }
  PageIndex = 1;
  FramesOnPage = 0;
  if (final) {
    FinishPrinting_7();
    return true;
  }
  return NewPage_Printer();
}

// Shows the layout dialog with copies of rows, columns, font and size. These are stored back only
// on confirmation, with rows and columns clamped to 1..100 before narrowing.
bool PagePropertiesTraces_ExpPrinter() {
  PrinterParams& p = L();
  int32_t rows = p.Rows, columns = p.Columns, font = p.Font, size = p.FontSize;
  double analysisHeight = 0;
  if (!GetSettings_Printer(true, false, StrIn::C("Print Frame"), StrIn::C("Print Comment"), p.PrintFrame,
                           p.PrintComment, rows, columns, font, size, p.Margin[0], p.Margin[1], p.Margin[2],
                           p.Margin[3], analysisHeight))
    return false;
  p.Rows = int16_t(std::clamp<int32_t>(rows, 1, 100));
  p.Columns = int16_t(std::clamp<int32_t>(columns, 1, 100));
  p.Font = int16_t(font);
  p.FontSize = int16_t(size);
  PropertiesSet = true;
  return true;
}

// Installs PrintGraphs_ExpPrinter as the analysis module's graph-printing hook and forgets the
// layout, so the first job shows the dialog again.
void InitModule_ExpPrinter() {
  PrinterWindow = nullptr;
  PropertiesSet = false;
  PrintGraphs_OnlineProcs = PrintGraphs_ExpPrinter;
}

void Print_ExpPrinter() {
  ExportState& e = E();
  ProgramSettings& p = Settings_Setup;
  StimBaseState& st = State_StimBase;
  if (Busy()) {
    RefuseBusy();
    return;
  }
  StartJobState();
  NewAnalSeries = true;
  const bool traces = p.ExportSweep;
  // The analysis takes part only with an analysis root, a target at series level or above, and
  // ExportOnline on.
  const bool analysis = OnlineRoot_OnlineBase != nullptr && e.TargetLevel <= 2 && p.ExportOnline != 0;
  if (!traces && !analysis) {
    ErrorMessage_ExpBase("Neither Traces nor Analysis to print!", false, true);
    return;
  }
  const bool overlayTraces = p.OverlayTraces, overlaySweeps = p.OverlaySweeps, overlayAll = p.OverlayAll;
  // Full sweeps print the traces of each sweep overlaid in one frame per sweep; the overlay
  // switches are restored at the end.
  if (st.ExportFullSweep) {
    p.OverlayTraces = true;
    p.OverlaySweeps = false;
    p.OverlayAll = false;
    UpdateOverlays_OsciDialog();
  }
  StartFrame_ExpASCII("printing");
  // A copy is kept because the walkers move the tree selection.
  const TreeSelection sel = CurrTree_TreeTools.Selection;
  bool ok = false;
  ReverseTraces = false;
  switch (e.TargetLevel) {
    case 0:
    case 1: {
      // For example, traces and analysis with OverlayAll give phase 0 and a second walk below;
      // without traces, phase 1 is the only walk.
      PrintPhase = !traces ? 1 : (analysis && !p.OverlayAll) ? 2 : 0;
      // A group target walks each sweep's traces from last to first.
      ReverseTraces = e.TargetLevel == 1;
      auto walk = [&] { return e.TargetLevel == 0 ? PrintRoot_19(sel.Root) : PrintGroup_18(sel.Group, nullptr); };
      ok = walk();
      // The analysis pages of each series follow a walk that drew only
      // traces; after a walk that drew both they are printed already.
      if (ok && analysis && PrintPhase == 0) {
        PrintPhase = 1;
        ok = walk();
      }
      break;
    }
    case 2:
      PrintPhase = !traces ? 1 : analysis ? 2 : 0;
      ok = PrintSeries_17(sel.Group, sel.Series);
      break;
    // Sweep and trace targets print traces only, since the analysis needs level 2 or above.
    case 3:
      PrintPhase = 0;
      ok = PrintSweep_16(sel.Group, sel.Series, sel.Sweep);
      break;
    case 4:
      SetStartPage_ExpASCII();
      PrintPhase = 0;
      ok = PrintTrace_15(sel.Group, sel.Series, sel.Sweep, sel.Trace);
      break;
    default:
      Aborted = true;
      ErrorMessage_ExpBase("Illegal tree level.", false, true);
      break;
  }
  bool window1 = false, window2 = false;
  // Graphs overlaid across series are printed once, after the walk.
  if (ok && e.TargetLevel <= 2 && ActiveOnlineGraphs_13(2, window1, window2)) ok = PrintOnline_14(sel.Series, 2);
  // The job is closed before the settings are restored, even after a failure.
  ok = PrintPage_8(true) && ok;
  p.OverlayTraces = overlayTraces;
  p.OverlaySweeps = overlaySweeps;
  p.OverlayAll = overlayAll;
  UpdateOverlays_OsciDialog();
  EndFrame_ExpASCII();
  if (ok) MoveLeft_TreeProcs(e.TargetLevel);
  else if (!Aborted) ErrorMessage_ExpBase("Error while printing.", false, true);
}

// ExportOnline is forced on for the check and the print, then restored.
void PrintGraphs_ExpPrinter() {
  if (Busy()) {
    RefuseBusy();
    return;
  }
  ProgramSettings& p = Settings_Setup;
  const int8_t online = p.ExportOnline;
  p.ExportOnline = 1;
  if (!SomethingToExport_OnlineExport(0)) ErrorMessage_ExpBase("Cannot print: nothing to export.", false, true);
  else PrintAnalysis(false);
  p.ExportOnline = online;
}

void PrintActiveGraph_ExpPrinter() {
  ProgramSettings& p = Settings_Setup;
  const int8_t online = p.ExportOnline;
  p.ExportOnline = 1;
  if (!SomethingToExport_OnlineExport(0)) {
    const std::string text =
        "Cannot print graph " + std::to_string(ActiveGraphIndex_OnlineBase + 1) + ": nothing to export.";
    ErrorMessage_ExpBase(StrIn::C(text.c_str()), false, true);
  } else if (Busy()) {
    RefuseBusy();
  } else {
    // The Printing flag is held through the whole print, so any other print is refused meanwhile.
    State_StimBase.Printing = true;
    PrintAnalysis(true);
    State_StimBase.Printing = false;
  }
  p.ExportOnline = online;
}
