/*
 * Exports the analysis engine's graph results as part of an ASCII, Igor or MAT-file export, picked
 * by the ExportTarget setting in Export_OnlineExport. Mode 0 covers a sweep and mode 1 a series,
 * both taking graphs without overlay; mode 2 takes the overlayed graphs. Each exporter makes two
 * passes through PrepareToExport_26: summary graphs are written here, and parametric graphs are
 * handed to the ParametricPlot module. ExportOnline_OnlineExport and
 * SomethingToExport_OnlineExport decide whether an export happens, and firstAlert limits the "no
 * analysis data" alert to once per reset. ASCII and Igor lines go through WriteLine_ExpIgor, and
 * MATLAB output goes through the MatFile append procedures.
 */
#include "export/OnlineExport.h"

#include <cstdio>
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExportLinks.h"
#include "export/MatFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PFileNames.h"

namespace {

ExportState& E() { return State_ExpBase; }
const ProgramSettings& P() { return Settings_Setup; }
// A fixed-size char field as a string that ends at the first NUL or after n characters.
std::string Fixed(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }
std::string Sep() { return Fixed(P().ASCIISeparator, 3); }

bool firstAlert = true;

// The graphs and entries of one pass, and the largest highest point index
// of its graphs (-1: nothing to write).
struct Selection {
  // entry[i][j] marks entry j of graph i for writing in this pass.
  bool entry[kGraphs_OnlineTree][kEntries_OnlineTree] = {};
  int32_t maxIndex = -1;
};

OnlineMethod* Method() { return OnlineMethod_OnlineBase; }

// Analysis function n, 1-based; null when n < 1 or when GetFunction_OnlineFill has none, and loops
// over the functions stop at the first null.
OnlineFunction* Function(int32_t n) {
  OnlineFunction* f = nullptr;
  return n >= 1 && GetFunction_OnlineFill(n, f) ? f : nullptr;
}

// Graph i qualifies when it has a newest point, its parametric kind matches the pass, and its
// overlay flag equals (mode == 2).
bool DoExportGraph_25(int32_t i, bool parametric, int32_t mode) {
  const OnlineMethod* m = Method();
  return m && GraphDescr_OnlineGraphs[i].Newest >= 0 && IsParametric_ParametricPlot(i) == parametric &&
         m->Graphs[i].Overlay == (mode == 2);
}

// Copies the Used flags of each qualifying graph's entries; maxIndex stays -1 when no graph
// qualifies.
Selection PrepareToExport_26(bool parametric, int32_t mode) {
  Selection s;
  const OnlineMethod* m = Method();
  for (int32_t i = 0; m && i < kGraphs_OnlineTree; ++i) {
    if (!DoExportGraph_25(i, parametric, mode)) continue;
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) s.entry[i][j] = m->Graphs[i].Entries[j].Used;
    s.maxIndex = std::max(s.maxIndex, GraphDescr_OnlineGraphs[i].Highest);
  }
  return s;
}

// Group and series numbers as "_2_3" for group 2, series 3; empty without a series, and group 0
// when the series has no parent.
std::string SeriesIDs_11(SeriesRecord* series) {
  if (!series) return "";
  auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
  return "_" + std::to_string(group ? group->GroupCount : 0) + "_" + std::to_string(series->SeriesCount);
}

// Built like MakeGraphName_OnlineExport but from DataFileName_ExpIgor instead of the file body;
// used as the Igor window title.
std::string MakeGraphTitle_13(SeriesRecord* series, int32_t i) {
  return Legal_ExpIgor(DataFileName_ExpIgor() + SeriesIDs_11(series) + "_Online" + std::to_string(i + 1));
}

// Graph, entry and, for parametric waves, point numbers appear 1-based: body "Cell", series
// "_1_2", i 0, j 1, no k and function "Amp" as Y give "Cell_1_2_1_2_Amp_Y" before Legal_ExpIgor.
std::string MakeWaveName_12(SeriesRecord* series, int32_t i, int32_t j, int32_t k, const OnlineFunction& f,
                            bool isX) {
  std::string name = std::string(E().FileBody) + SeriesIDs_11(series) + "_" + std::to_string(i + 1) + "_" +
                     std::to_string(j + 1) + "_";
  if (k >= 0) name += std::to_string(k + 1) + "_";
  return Legal_ExpIgor(name + Fixed(f.Name, sizeof f.Name) + (isX ? "_X" : "_Y"));
}

// The points of graph i, oldest first.
std::vector<int32_t> Points(int32_t i) {
  // Calls ForEachDo_OnlineRun from a zero point and state until it reports no more, collecting
  // each point it gives.
  std::vector<int32_t> v;
  int32_t point = 0, state = 0;
  while (ForEachDo_OnlineRun(i, true, point, state)) v.push_back(point);
  return v;
}

// TRUE when function n is the X or Y of a used entry in an active overlayed graph.
bool FunctionInOverlayedGraph_14(int32_t n) {
  const OnlineMethod* m = Method();
  for (int32_t i = 0; m && i < kGraphs_OnlineTree; ++i) {
    if (!GraphActive_OnlineGraphs(i) || !m->Graphs[i].Overlay) continue;
    for (const OnlineEntry& e : m->Graphs[i].Entries)
      if (e.Used && (e.XFunction == n || e.YFunction == n)) return true;
  }
  return false;
}

// ---- ASCII -----------------------------------------------------------------------------------

void Line(const std::string& text) { WriteLine_ExpIgor(text); }

// Passes a fixed field through ConcatNDigits_ExpASCII with width 16 into an 80-character line, as
// for the column cells.
std::string Quoted16(const char* text, size_t n) {
  char line[80] = "";
  ConcatNDigits_ExpASCII(line, StrIn::C(Fixed(text, n).c_str()), 16, true);
  return line;
}

// Writes a title line, then for summary graphs a "Summary" row of graph titles (each twice, over
// its X and Y columns) and an "Index" row of function labels, then one row per index from 0 to
// maxIndex. Parametric graphs get only an "Index" head here; their data come from
// ExportToASCII_ParametricPlot.
bool ExportToASCII_28(SeriesRecord* series, int32_t mode) {
  const bool headers = P().ASCIIHeaders;
  const std::string sep = Sep();
  if (headers)
    Line("OnlineAnalysis: " + ToUTF8Name_PFileNames(DataFileName_ExpIgor()) + (mode == 2 ? " - overlayed graph(s)" : SeriesIDs_11(series)));
  const OnlineMethod* m = Method();
  const Selection s = PrepareToExport_26(false, mode);
  if (m && s.maxIndex >= 0) {
    if (headers) {
      std::string titles, columns;
      for (int32_t i = 0; i < kGraphs_OnlineTree; ++i)
        for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
          if (!s.entry[i][j]) continue;
          if (titles.empty()) titles = "Summary", columns = "\"Index\"";
          const std::string t = Quoted16(m->Graphs[i].Title, sizeof m->Graphs[i].Title);
          titles += sep + t + sep + t;
          AddFunctionName_OnlineExport(m->Graphs[i].Entries[j].XFunction, columns);
          AddFunctionName_OnlineExport(m->Graphs[i].Entries[j].YFunction, columns);
        }
      if (!titles.empty()) Line(titles);
      if (!columns.empty()) Line(columns);
    }
    // Each graph has its own iterator, advanced once per row, so row r holds the r-th point of
    // every graph; a graph that has run out gets two 16-space cells per entry to keep the columns
    // aligned.
    std::vector<int32_t> point(kGraphs_OnlineTree, 0), state(kGraphs_OnlineTree, 0);
    for (int32_t r = 0; r <= s.maxIndex && E().WritingOK; ++r) {
      std::string row;
      for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
        const bool has = ForEachDo_OnlineRun(i, true, point[size_t(i)], state[size_t(i)]);
        for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
          if (!s.entry[i][j]) continue;
          if (row.empty()) {
            char index[16];
            // The index is right-aligned in 7 characters and starts the row at its first selected
            // entry; rows without a selected entry are not written.
            std::snprintf(index, sizeof index, "%7d", int(r));
            row = index;
          }
          if (has) {
            row += sep + NumberCell_ExpASCII(GetResult_X_OnlineRun(point[size_t(i)], i, j)) + sep +
                   NumberCell_ExpASCII(GetResult_Y_OnlineRun(point[size_t(i)], i, j));
          } else {
            row += sep + std::string(16, ' ') + sep + std::string(16, ' ');
          }
        }
      }
      if (!row.empty()) Line(row);
    }
  }
  const Selection q = PrepareToExport_26(true, mode);
  // Without parametric graphs, the result is the write state after the summary pass.
  if (q.maxIndex < 0) return E().WritingOK;
  if (headers && m) {
    std::string columns;
    for (int32_t i = 0; i < kGraphs_OnlineTree; ++i)
      for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
        if (!q.entry[i][j]) continue;
        if (columns.empty()) columns = "\"Index\"";
        AddFunctionName_OnlineExport(m->Graphs[i].Entries[j].XFunction, columns);
        AddFunctionName_OnlineExport(m->Graphs[i].Entries[j].YFunction, columns);
      }
    if (!columns.empty()) Line(columns);
  }
  return ExportToASCII_ParametricPlot(q.entry) && E().WritingOK;
}

// ---- Igor ------------------------------------------------------------------------------------

bool AppendSummaryWave_20(SeriesRecord* series, int32_t i, int32_t j, bool isX, std::string& name) {
  // Writes one Igor WAVES block with the X or Y results of entry j over all points of graph i,
  // closed by AppendWaveEnd_OnlineExport; false when the function is missing or writing failed.
  const OnlineEntry& e = Method()->Graphs[i].Entries[j];
  const int32_t n = isX ? e.XFunction : e.YFunction;
  const OnlineFunction* f = Function(n);
  if (!f) return false;
  name = MakeWaveName_12(series, i, j, -1, *f, isX);
  Line("WAVES " + name);
  Line("BEGIN");
  for (int32_t point : Points(i)) {
    if (!E().WritingOK) break;
    Line(Number_ExpIgor(isX ? GetResult_X_OnlineRun(point, i, j) : GetResult_Y_OnlineRun(point, i, j)));
  }
  AppendWaveEnd_OnlineExport(n, name);
  return E().WritingOK;
}

void AppendGraph_22(SeriesRecord* series, int32_t i, int32_t j, const std::string& xName, const std::string& yName,
                    std::string& graph, bool& made) {
  // Only with the IgorGraph setting. A graph's first entry creates the window: Display at the next
  // window position, a rename by DoWindow/C, a note, and a "Y vs X" TextBox; each entry then
  // appends its Y wave against its X wave with its marker and colour.
  if (!P().IgorGraph) return;
  const OnlineEntry& e = Method()->Graphs[i].Entries[j];
  if (!made) {
    graph = MakeGraphName_OnlineExport(series, i);
    std::string line = "X Display ";
    NextWindowPos_ExpIgor(line);
    Line(line + "as \"" + MakeGraphTitle_13(series, i) + "\"");
    Line("X DoWindow/C " + graph);
    NoteGraph_ExpIgor(graph);
    const OnlineFunction* x = Function(e.XFunction);
    const OnlineFunction* y = Function(e.YFunction);
    std::string box = "X TextBox/N=" + graph + "Label/F=0/A=LT/Y=0 \"";
    if (y) AppendEscapedString_15(box, y->Name, int32_t(sizeof y->Name));
    box += " vs ";
    if (x) AppendEscapedString_15(box, x->Name, int32_t(sizeof x->Name));
    Line(box + "\"");
    made = true;
  }
  Line("X AppendToGraph " + yName + " vs " + xName);
  AppendMarkerAndColor_ExpIgor(yName, e.MarkerKind, e.Color, e.MarkerSize, e.Connect, e.MarkerKind != 0,
                               GraphDescr_OnlineGraphs[i].Highest);
}

void ModifyGraph_23(int32_t i, const std::string& graph) {
  if (!P().IgorGraph) return;
  const OnlineScaling& x = Method()->Graphs[i].XScaling;
  const OnlineScaling& y = Method()->Graphs[i].YScaling;
  // Fixed axis ranges are written for ScaleMode 0 and log axes for ScaleType 1, then grids and
  // zero lines; the graph then moves to the layout, followed by a blank line.
  if (x.ScaleMode == 0) Line("X SetAxis bottom " + Number_ExpIgor(x.Min) + "," + Number_ExpIgor(x.Max));
  if (y.ScaleMode == 0) Line("X SetAxis left " + Number_ExpIgor(y.Min) + "," + Number_ExpIgor(y.Max));
  if (x.ScaleType == 1) Line("X ModifyGraph log(bottom)=1");
  if (y.ScaleType == 1) Line("X ModifyGraph log(left)=1");
  if (x.Grid) Line("X ModifyGraph grid(bottom)=2");
  if (y.Grid) Line("X ModifyGraph grid(left)=2");
  if (x.ZeroLine) Line("X ModifyGraph zero(bottom)=4");
  if (y.ZeroLine) Line("X ModifyGraph zero(left)=4");
  MoveToLayout_ExpIgor(graph, i, true);
  Line("");
}

bool ExportToIgor_24(SeriesRecord* series, int32_t mode) {
  // Without an analysis method there is nothing to write, and the export goes on.
  if (!Method()) return true;
  // The summary pass writes two waves per used entry and one graph per graph index. The parametric
  // pass writes one wave pair per point k through ExportToIgor_ParametricPlot and adds them all to
  // one graph. A missing function or a failed write ends with false.
  const Selection s = PrepareToExport_26(false, mode);
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    bool made = false;
    std::string graph;
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
      if (!s.entry[i][j]) continue;
      std::string xName, yName;
      if (!AppendSummaryWave_20(series, i, j, true, xName) || !AppendSummaryWave_20(series, i, j, false, yName))
        return false;
      AppendGraph_22(series, i, j, xName, yName, graph, made);
    }
    if (made) ModifyGraph_23(i, graph);
  }
  const Selection q = PrepareToExport_26(true, mode);
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    bool made = false;
    std::string graph;
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
      if (!q.entry[i][j]) continue;
      const OnlineEntry& e = Method()->Graphs[i].Entries[j];
      const OnlineFunction* x = Function(e.XFunction);
      const OnlineFunction* y = Function(e.YFunction);
      if (!x || !y) return false;
      const std::vector<int32_t> points = Points(i);
      for (size_t k = 0; k < points.size(); ++k) {
        const std::string xName = MakeWaveName_12(series, i, j, int32_t(k), *x, true);
        const std::string yName = MakeWaveName_12(series, i, j, int32_t(k), *y, false);
        ExportToIgor_ParametricPlot(i, j, int32_t(k), *x, *y, StrIn::C(xName.c_str()), StrIn::C(yName.c_str()));
        if (!E().WritingOK) return false;
        // With a null series, the parametric graph's name and title hold no group or series
        // numbers.
        AppendGraph_22(nullptr, i, j, xName, yName, graph, made);
      }
    }
    if (made) ModifyGraph_23(i, graph);
  }
  return E().WritingOK;
}

// ---- MATLAB ----------------------------------------------------------------------------------

bool ExportToMatLab_29(SeriesRecord* series, int32_t mode) {
  if (!Method()) return true;
  const Selection s = PrepareToExport_26(false, mode);
  // One matrix per graph with used entries: a row per point and, for each entry, an X column then
  // a Y column in MAT-file column order; 2 entries and 50 points give a 50 x 4 matrix with 1600
  // bytes of data.
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    int32_t entries = 0;
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) entries += s.entry[i][j] ? 1 : 0;
    if (entries == 0) continue;
    const std::vector<int32_t> points = Points(i);
    char name[40] = "";
    Assign_Strings(name, StrIn::C(MakeGraphName_OnlineExport(series, i).c_str()));
    AppendLongrealArrayTags_MatFile(int32_t(points.size()), 2 * entries, name);
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
      if (!s.entry[i][j]) continue;
      for (int32_t point : points) AppendLongReal_MatFile(GetResult_X_OnlineRun(point, i, j));
      for (int32_t point : points) AppendLongReal_MatFile(GetResult_Y_OnlineRun(point, i, j));
    }
    // Each graph's matrix is written out before the next graph.
    WriteScratch_MatFile();
  }
  const Selection q = PrepareToExport_26(true, mode);
  if (q.maxIndex >= 0) return ExportToMatLab_ParametricPlot(q.entry) && WritingOK_MatFile();
  return WritingOK_MatFile();
}

}  // namespace

// ---- entry points ----------------------------------------------------------------------------

void InitModule_OnlineExport() {
  // Module start resets the alert flag and installs the graph name and column head procedures.
  firstAlert = true;
  InstallOnlineExportLinks_Export();
}

void ResetSomethingToExport_OnlineExport() { firstAlert = true; }

bool ExportOnline_OnlineExport(SeriesRecord* series, int32_t mode) {
  // Mode 1 for an unmarked series in marked-only mode is skipped; otherwise ExportOnline must be 1
  // and SomethingToExport_OnlineExport must agree.
  if (mode == 1 && State_StimBase.MarkedOnly && series && !GetMark_Tree(series)) return false;
  if (P().ExportOnline != 1) return false;
  return SomethingToExport_OnlineExport(mode);
}

bool SomethingToExport_OnlineExport(int32_t mode) {
  if (P().ExportOnline != 1) return false;
  bool points = false;
  // Needs at least one graph with a point, then scans the functions from 1 up to the first missing
  // one; any function qualifies, but in mode 2 only one used in an active overlayed graph.
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) points = points || GraphDescr_OnlineGraphs[i].Newest >= 0;
  if (!points) return false;
  int32_t n = 1;
  bool result = false;
  for (;; ++n) {
    if (!Function(n)) break;
    if (mode != 2 || FunctionInOverlayedGraph_14(n)) {
      result = true;
      break;
    }
  }
  if (!result) {
    // n >= 2 means a function exists but none qualified. The alert shows only while firstAlert is
    // set, and any success clears it too, so it appears at most once until
    // ResetSomethingToExport_OnlineExport or module start.
    if (firstAlert && n >= 2) {
      WriteAlertLine_Hooks(" ## No analysis data to export ## ");
      firstAlert = false;
    }
    return false;
  }
  firstAlert = false;
  return true;
}

// TRUE when an active graph shown in this window, with the given overlay flag, has a used entry.
bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay) {
  const OnlineMethod* m = Method();
  const OnlineRoot* root = OnlineRoot_OnlineBase;
  for (int32_t i = 0; m && root && i < kGraphs_OnlineTree; ++i) {
    if (root->GraphWinNr[i] != window || m->Graphs[i].Overlay != overlay || !GraphActive_OnlineGraphs(i)) continue;
    for (const OnlineEntry& e : m->Graphs[i].Entries)
      if (e.Used) return true;
  }
  return false;
}

// Scans the functions from 1 up to the first missing one, looking for one that the ParametricPlot
// module can export.
bool ParametricPlotToExport_OnlineExport() {
  if (P().ExportOnline != 1) return false;
  for (int32_t n = 1;; ++n) {
    const OnlineFunction* f = Function(n);
    if (!f) return false;
    if (IsExportable_ParametricPlot(*f)) return true;
  }
}

bool Export_OnlineExport(SeriesRecord* series, int32_t mode) {
  // The series' user name goes into the export state before dispatch; targets other than 0, 1 and
  // 2 write nothing and report success.
  if (series) Assign_Strings(E().Username, StrIn(series->UserName, int32_t(sizeof series->UserName)));
  switch (P().ExportTarget) {
    case 0: return ExportToASCII_28(series, mode);
    case 1: return ExportToIgor_24(series, mode);
    case 2: return ExportToMatLab_29(series, mode);
    default: return true;
  }
}

std::string MakeGraphName_OnlineExport(SeriesRecord* series, int32_t graph) {
  // The graph number is 1-based: body "Cell", group 1, series 2 and graph 0 give
  // "Cell_1_2_Online1" before Legal_ExpIgor, or "Cell_Online1" without a series.
  return Legal_ExpIgor(std::string(E().FileBody) + SeriesIDs_11(series) + "_Online" + std::to_string(graph + 1));
}

// Closes a WAVES block with END, then SetScale d with the function's unit (empty without a
// function), then a blank line.
void AppendWaveEnd_OnlineExport(int32_t function, const std::string& name) {
  const OnlineFunction* f = Function(function);
  Line("END");
  Line("X SetScale d 0,0,\"" + (f ? Fixed(f->Unit, sizeof f->Unit) : std::string()) + "\", " + name);
  Line("");
}

void AddFunctionName_OnlineExport(int32_t function, std::string& line) {
  // The column head is "Name[unit]" ("Name" alone without a unit), passed through
  // ConcatNDigits_ExpASCII with width 16 and appended after a separator; nothing is added for a
  // missing function.
  const OnlineFunction* f = Function(function);
  if (!f) return;
  std::string label = Fixed(f->Name, sizeof f->Name);
  const std::string unit = Fixed(f->Unit, sizeof f->Unit);
  if (!unit.empty()) label += "[" + unit + "]";
  char cell[80] = "";
  ConcatNDigits_ExpASCII(cell, StrIn::C(label.c_str()), 16, true);
  line += Sep() + cell;
}

// No series is passed, so names handed to the analysis engine hold no group or series numbers.
std::string GraphName_OnlineExportLinks(int32_t graph) { return MakeGraphName_OnlineExport(nullptr, graph); }
void FunctionHead_OnlineExportLinks(int32_t function, std::string& line) { AddFunctionName_OnlineExport(function, line); }
