// The program started as `make run` starts it: the user brings "Analysis
// Window 1" and "Analysis Window 2" forward through the window switch; with
// an analysis method of a summary graph (the maximum of each sweep against
// the sweep count) and a parametric graph (current against potential) in
// window 1, three recorded sweeps are drawn where the window's layout and
// the graphs' scaling put them, and the parametric data leave as a MATLAB
// matrix that another reader opens.
//
// The method is made active the way the Analysis window will make it; that
// window and the analysis file are not part of the program yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfDialog.h"
#include "dialogs/ModDialog.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "window/ANSIBase.h"
#include "window/ANSIEvents.h"
#include "window/Graphics.h"

// The export's MAT-file writer (export/MatFile.h names the procedures the
// analysis engine holds as variables, so the header is not read here).
bool Open_MatFile(StrIn name);
bool Close_MatFile(bool keep);

namespace {

class AnalysisWindowsRunTest : public ProgramRunFixture {};

TEST_F(AnalysisWindowsRunTest, TheWindowSwitchBringsBothGraphWindowsForward) {
  WriteConfiguration();
  Then(NoDataFileAtStart);
  Then(Once([] { Choose(SwitchMenu_WindowSwitch, "Analysis Window 2"); }));
  Then(Once([] {
    EXPECT_TRUE(InFront(GraphDialog2_OnlineDialog));
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Then(Once([] {
    EXPECT_TRUE(InFront(GraphDialog1_OnlineDialog));
    EXPECT_FALSE(GraphDialog2_OnlineDialog.inFront);
    // Its close box hides it; it stays open for the next switch.
    PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(GraphDialog1_OnlineDialog.systemWindow)));
  }));
  Then(Once([] {
    EXPECT_TRUE(GraphDialog1_OnlineDialog.open);
    EXPECT_FALSE(GraphDialog1_OnlineDialog.visible);
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Then(Once([] { EXPECT_TRUE(InFront(GraphDialog1_OnlineDialog)); }));
  ThenQuit();
  Run();
}

// Graph 0: "Maximum" of trace 1 against "Sweep Count", plus markers, X
// fixed 0 .. 4, Y automatic after each sweep. Graph 1: "Trace" 1 against
// "Trace" 2, both automatic. Both in window 1.
struct Method {
  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* method = nullptr;
  OnlineFunction& Add(uint8_t kind, int16_t trace) {
    auto* f = static_cast<OnlineFunction*>(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(f, kind);
    f->YTrace = trace;
    f->CursorSource = 1;  // the whole trace
    f->Notebook = false;
    return *f;
  }
  void Build() {
    InitModule_OnlineFile();
    tree = Define_Tree("AnalysisWindowsRunTest.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile,
                       FileToRam_OnlineFile, RamToFile_OnlineFile, RecordInit_OnlineFile);
    root = static_cast<OnlineRoot*>(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    method = static_cast<OnlineMethod*>(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(root, method);
    Add(0, 0);   // 1 Sweep Count
    Add(8, 1);   // 2 Maximum of trace 1
    Add(39, 2);  // 3 trace 2 (potential)
    Add(39, 1);  // 4 trace 1 (current)
    for (uint8_t& w : root->GraphWinNr) w = 0;
    root->GraphWinNr[0] = root->GraphWinNr[1] = 1;
    for (OnlineGraph& g : method->Graphs) g.Active = false;
    for (int32_t k = 0; k < 2; ++k) {
      OnlineGraph& g = method->Graphs[k];
      g.Active = true;
      g.Overlay = false;
      g.Wrap = 0;
      for (OnlineEntry& e : g.Entries) e.Used = false;
      OnlineEntry& e = g.Entries[0];
      e.Used = true;
      e.XFunction = k == 0 ? 1 : 3;
      e.YFunction = k == 0 ? 2 : 4;
      e.MarkerKind = k == 0 ? 1 : 0;
      e.MarkerSize = 3;
      e.Connect = k == 1;
      e.SameColor = false;
      g.YScaling.ScaleMode = 2;
      g.YScaling.NiceValues = false;
      g.XScaling.NiceValues = false;
      g.XScaling.ScaleMode = k == 0 ? 0 : 2;
      if (k == 0) g.XScaling.Min = 0, g.XScaling.Max = 4;
    }
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    ActiveGraphIndex_OnlineBase = 0;
    Settings_Setup.OnlineControl = 0;  // "Use Selected Method"
  }
};

// The user sizes window 1's content to width x height.
void Resize(int32_t width, int32_t height) {
  DialogRecord& d = GraphDialog1_OnlineDialog;
  SizeWindow_PScreen(d.systemWindow, width, height, true);
  // The event reader names the resized window, as a resize by the user does.
  LastKeyCode_ANSIBase = Resized_KeyKind;
  FoundWindow_ANSIEvents = d.systemWindow;
  Process_ModDialog(&d, Resized_KeyKind, 0, 0, nullptr);
}

// The Notebook lines of measurements: "  x unit,  y unit".
size_t Measured(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind("  ", 0) == 0 && l.find(",  ") != std::string::npos ? 1 : 0;
  return n;
}

// The pixel of a world value in a window whose world range is lo .. hi
// over the pixels from `first` to `last` (both included).
double Pixel(double value, double lo, double hi, int32_t first, int32_t last) {
  return first + (value - lo) / (hi - lo) * (last - first);
}

TEST_F(AnalysisWindowsRunTest, ThreeSweepsAreDrawnWhereTheLayoutAndTheScalingPutThem) {
  WriteConfiguration();
  Method m;
  std::string dat;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Then(Once([&] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Stimulation* first = GetIndexedSequence_PgfDialog(1);
    ASSERT_NE(first, nullptr);
    first->NumberSweeps = 3;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([&] {
    const GraphDescriptor& g0 = GraphDescr_OnlineGraphs[0];
    const GraphDescriptor& g1 = GraphDescr_OnlineGraphs[1];
    EXPECT_EQ(2, g0.Newest) << "three sweeps stored";
    ASSERT_NE(nullptr, g0.Cell);
    ASSERT_NE(nullptr, g1.Cell);
    // Two rows of cells over the window's content.
    const DialogRect& content = GraphDialog1_OnlineDialog.items[0]->rect;
    const int32_t W = content.right - content.left, H = content.bottom - content.top;
    EXPECT_EQ(0, g0.Cell->left);
    EXPECT_EQ(W + 1, g0.Cell->right - g0.Cell->left);
    EXPECT_EQ(0, g0.Cell->top);
    EXPECT_EQ(H / 2, g0.Cell->bottom - g0.Cell->top);
    EXPECT_EQ(H / 2, g1.Cell->top);
    EXPECT_EQ(H / 2, g1.Cell->bottom - g1.Cell->top);
    // The plots lie inside their cells.
    for (const GraphDescriptor* g : {&g0, &g1}) {
      const GraphicsWindow* p = g->G.plot;
      ASSERT_NE(nullptr, p);
      EXPECT_GT(p->left, g->Cell->left);
      EXPECT_LT(p->right, g->Cell->right);
      EXPECT_GT(p->top, g->Cell->top);
      EXPECT_LT(p->bottom, g->Cell->bottom);
    }

    // The window redrawn as its update does, the drawing logged.
    ClearLog_PDraw();
    SetLogging_PDraw(true);
    DrawLast_OnlineRun(1);
    SetLogging_PDraw(false);
    std::vector<PDrawOp> ops = Log_PDraw();
    const GraphicsWindow* p = g0.G.plot;
    int32_t found = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const double x = GetResult_X_OnlineRun(i, 0, 0), y = GetResult_Y_OnlineRun(i, 0, 0);
      EXPECT_EQ(i + 1, x);
      ASSERT_TRUE(std::isfinite(y)) << "the maximum of sweep " << i + 1;
      const double h = Pixel(x, g0.XMin, g0.XMax, p->left + 1, p->right - 1);
      const double v = Pixel(y, g0.YMin, g0.YMax, p->bottom - 1, p->top + 1);
      EXPECT_GE(h, p->left);
      EXPECT_LE(h, p->right);
      EXPECT_GE(v, p->top);
      EXPECT_LE(v, p->bottom);
      // The plus marker's horizontal stroke is centred on the point.
      for (const PDrawOp& op : ops)
        if (op.kind == "Line" && op.from.v == op.to.v && std::abs((op.from.h + op.to.h) / 2.0 - h) <= 1.5 &&
            std::abs(op.from.v - v) <= 1.5) {
          ++found;
          break;
        }
    }
    EXPECT_EQ(3, found) << "each point's marker where the scaling puts it";
    // The parametric graph draws its curve inside its plot.
    const GraphicsWindow* q = g1.G.plot;
    int32_t curve = 0;
    for (const PDrawOp& op : ops) {
      if (op.kind != "Line") continue;
      const bool inQ = op.from.h >= q->left && op.from.h <= q->right && op.from.v >= q->top && op.from.v <= q->bottom;
      if (inQ) ++curve;
    }
    EXPECT_GT(curve, 10);
    // Titles, labels and units reach the drawing.
    std::string texts;
    for (const std::string& t : LoggedTexts_PDraw()) texts += t + "|";
    EXPECT_NE(std::string::npos, texts.find('A')) << texts;
    // No two texts of the stacked graphs over each other (blanks around a
    // text take no room). Where a graph's axes cross, its lowest Y label
    // and the X label centred on the crossing are placed so that their
    // lines touch while their characters stay apart: that pair is the
    // layout's own.
    struct Label {
      int32_t left, right, top, bottom;
      std::string text;
    };
    std::vector<Label> labels;
    for (const PDrawOp& op : ops) {
      const size_t first = op.text.find_first_not_of(' ');
      if (op.kind != "Text" || first == std::string::npos) continue;
      const double per = double(op.to.h - op.from.h) / double(op.text.size());
      labels.push_back(Label{op.from.h + int32_t(per * first),
                             op.from.h + int32_t(per * (op.text.find_last_not_of(' ') + 1)), op.rect.top,
                             op.rect.bottom, op.text});
    }
    auto corner = [&](const Label& p1, const Label& p2) {
      for (const GraphicsWindow* plot : {g0.G.plot, g1.G.plot}) {
        const Label* lowest = nullptr;
        for (const Label& l : labels)
          if (l.right <= plot->left + 1 && l.top >= plot->top - 8 && l.top < plot->bottom &&
              (!lowest || l.bottom > lowest->bottom))
            lowest = &l;
        if (!lowest || (lowest != &p1 && lowest != &p2)) continue;
        const Label& other = lowest == &p1 ? p2 : p1;
        if (other.top >= plot->bottom && other.left < plot->left) return true;
      }
      return false;
    };
    for (size_t a = 0; a < labels.size(); ++a)
      for (size_t b = a + 1; b < labels.size(); ++b) {
        const Label &p1 = labels[a], &p2 = labels[b];
        const bool across = std::min(p1.right, p2.right) - std::max(p1.left, p2.left) > 1;
        const bool over = std::min(p1.bottom, p2.bottom) - std::max(p1.top, p2.top) > 2;
        EXPECT_FALSE(across && over && !corner(p1, p2))
            << "\"" << p1.text << "\" at " << p1.left << "," << p1.top << " and \"" << p2.text << "\" at "
            << p2.left << "," << p2.top;
      }

    // The window as a picture: Copy of the Edit menu with the window in
    // front, kept as the test's artifact. The Replay window, which shows
    // each recorded sweep, came in front with the file; the user brings the
    // graph window forward.
    BringToFront_ModDialog(&GraphDialog1_OnlineDialog);
    EXPECT_TRUE(InFront(GraphDialog1_OnlineDialog));
    KillPicture_PDraw(PictureHandle_Graphics);
    TreeSelection& sel = CurrTree_TreeTools.Selection;
    sel.Group = static_cast<GroupRecord*>(Get_Tree(CurrTree_TreeTools.PulsedRoot, 1));
    sel.Series = sel.Group ? static_cast<SeriesRecord*>(Get_Tree(sel.Group, 1)) : nullptr;
    ASSERT_NE(nullptr, sel.Series);
    char name[257];
    PictureName_OnlineGraphs(1, name, 256);
    EXPECT_NE(std::string::npos, std::string(name).find("_Anal1_1_1")) << name;
    Copy_OnlineGraphs(1);
    ASSERT_NE(nullptr, PictureHandle_Graphics);
    std::vector<uint8_t> png;
    ASSERT_TRUE(PictureToPNG_PDraw(PictureHandle_Graphics, png));
    const char* artifacts = std::getenv("GALVORA_ARTIFACTS");
    const std::string path = std::string(artifacts ? artifacts : tmp.c_str()) + "/AnalysisWindow1.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    EXPECT_GT(png.size(), 100u);

    // The parametric data as a MATLAB matrix (named by the export as the
    // graph), read back by scipy and by octave where they are installed.
    bool selection[kGraphs_OnlineTree][kEntries_OnlineTree] = {};
    selection[1][0] = true;
    // The export's MAT-file writer takes the matrices into the file it opened.
    const std::string mat = tmp + "/Parametric.mat";
    ASSERT_TRUE(Open_MatFile(StrIn::C(mat.c_str())));
    ASSERT_TRUE(ExportToMatLab_ParametricPlot(selection));
    WriteScratch_MatFile();
    ASSERT_TRUE(Close_MatFile(true));
    // The first stored sweep's vectors, as the graph loads them.
    SeriesRecord* series;
    SweepRecord* sweep;
    std::vector<double> xs, ys;
    bool longReal;
    ASSERT_TRUE(LoadOne_ParametricPlot(1, 0, 0, series, sweep, xs, ys, longReal));
    char expected[160];
    std::snprintf(expected, sizeof expected, "%zu %.9g %.9g %.9g", xs.size(), xs[0], ys[0], ys[xs.size() - 1]);
    const std::string python = "/usr/bin/python3 -c \"import scipy.io as s; m = s.loadmat('" + mat +
                               "'); m = [v for k, v in sorted(m.items()) if not k.startswith('__')][0]; print(m.shape[1], end=' '); import numpy as n; c = m[:, 0]; "
                               "k = int(n.sum(~n.isnan(c))); print(k, '%.9g %.9g %.9g' % (m[0, 0], m[0, 1], m[k - 1, 1]))\"";
    FILE* out = popen(python.c_str(), "r");
    ASSERT_NE(nullptr, out);
    char line[256] = "";
    if (!std::fgets(line, sizeof line, out)) line[0] = 0;
    pclose(out);
    EXPECT_EQ("6 " + std::string(expected) + "\n", std::string(line)) << "3 stored sweeps, X and Y each";
    if (std::system("command -v octave-cli > /dev/null 2>&1") == 0) {
      const std::string octave = "octave-cli --quiet --eval \"s = load('" + mat + "'); k = fieldnames(s); printf('%d %d', size(s.(k{1})));\" 2>/dev/null";
      FILE* o = popen(octave.c_str(), "r");
      char size[64] = "";
      if (o && !std::fgets(size, sizeof size, o)) size[0] = 0;
      if (o) pclose(o);
      EXPECT_NE(std::string::npos, std::string(size).find(" 6")) << size;
    }

    // A third graph joins window 1, which the user sizes to 400 x 301:
    // cells 401 wide and 100 high at tops 0, 100 and 200.
    m.method->Graphs[2] = m.method->Graphs[0];
    m.root->GraphWinNr[2] = 1;
    MarkAsChanged_OnlineGraphs(1);
    Resize(400, 301);
    DrawLast_OnlineRun(1);
    for (int32_t g = 0; g < 3; ++g) {
      const GraphicsWindow* cell = GraphDescr_OnlineGraphs[g].Cell;
      ASSERT_NE(nullptr, cell) << g;
      EXPECT_EQ(401, cell->right - cell->left) << g;
      EXPECT_EQ(100, cell->bottom - cell->top) << g;
      EXPECT_EQ(100 * g, cell->top) << g;
    }
  }));
  // The user clicks into the first graph's plot without moving: one
  // Notebook line with the point; a click beside every plot adds none.
  size_t lines = 0;
  Then(Once([&] {
    lines = Measured(NotebookLines());
    const GraphicsWindow* p = GraphDescr_OnlineGraphs[0].G.plot;
    const PRect content = GetContentRect_PScreen(GraphDialog1_OnlineDialog.systemWindow);
    PostClick_PEvents(PPoint{content.left + (p->left + p->right) / 2, content.top + (p->top + p->bottom) / 2});
  }));
  Then(Once([&] {
    const std::vector<std::string> now = NotebookLines();
    ASSERT_EQ(lines + 1, Measured(now));
    EXPECT_EQ("  ", now.back().substr(0, 2)) << now.back();
    EXPECT_NE(std::string::npos, now.back().find(",  ")) << now.back();
    EXPECT_NE(std::string::npos, now.back().find("A")) << "the Y unit: " << now.back();
    EXPECT_EQ(std::string::npos, now.back().find("diff")) << "the mouse did not move: " << now.back();
    lines = Measured(now);
    const PRect content = GetContentRect_PScreen(GraphDialog1_OnlineDialog.systemWindow);
    PostClick_PEvents(PPoint{content.left + 2, content.top + 50});
  }));
  Then(Once([&] {
    EXPECT_EQ(lines, Measured(NotebookLines())) << "a click outside every plot";
    // 16 graphs: 19 pixels of height leave the graphs as they are, 20
    // lay them out anew, one pixel a cell; nothing breaks.
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
      m.method->Graphs[g] = m.method->Graphs[0];
      m.root->GraphWinNr[g] = 1;
    }
    MarkAsChanged_OnlineGraphs(1);
    DrawLast_OnlineRun(1);
    const GraphicsWindow* before = GraphDescr_OnlineGraphs[0].Cell;
    Resize(400, 19);
    EXPECT_EQ(before, GraphDescr_OnlineGraphs[0].Cell);
    Resize(400, 20);
    EXPECT_EQ(nullptr, GraphDescr_OnlineGraphs[0].Cell);
    DrawLast_OnlineRun(1);
    Resize(474, 279);
    DrawLast_OnlineRun(1);
  }));
  ThenQuit();
  Run();
}

}  // namespace
