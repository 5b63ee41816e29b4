// An analysis method for the whole-program export tests: three functions
// (the sweep count and the maxima of traces 1 and 2) and two summary graphs
// in analysis window 1, graph 1 per series (entries 1 and 3), graph 2
// overlaid across series; made the active method by Build.
#pragma once
#include "analysis/OnlineGraphs.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"

struct AnalysisMethod {
  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* method = nullptr;
  void Add(uint8_t kind, int16_t trace, const char* name) {
    auto* f = static_cast<OnlineFunction*>(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(f, kind);
    f->YTrace = trace;
    f->CursorSource = 1;
    f->Notebook = false;
    Assign_Strings(f->Name, StrIn::C(name));
  }
  void Entry(int32_t graph, int32_t entry, int16_t x, int16_t y) {
    OnlineEntry& e = method->Graphs[graph].Entries[entry];
    e.Used = true;
    e.XFunction = x;
    e.YFunction = y;
    e.MarkerKind = 1;
    e.Connect = true;
  }
  void Build() {
    InitModule_OnlineFile();
    tree = Define_Tree("AnalysisGraphsProgramTest.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile,
                       FileToRam_OnlineFile, RamToFile_OnlineFile, RecordInit_OnlineFile);
    root = static_cast<OnlineRoot*>(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    method = static_cast<OnlineMethod*>(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(root, method);
    Add(0, 0, "Time");  // 1: the sweep count
    Add(8, 1, "MaxI");  // 2: maximum of trace 1
    Add(8, 2, "MaxV");  // 3: maximum of trace 2
    for (uint8_t& w : root->GraphWinNr) w = 0;
    root->GraphWinNr[0] = root->GraphWinNr[1] = 1;
    for (int32_t k = 0; k < kGraphs_OnlineTree; ++k) {
      OnlineGraph& g = method->Graphs[k];
      g.Active = k < 2;
      g.Overlay = k == 1;
      g.Wrap = 0;
      for (OnlineEntry& e : g.Entries) e.Used = false;
      g.XScaling.ScaleMode = k == 0 ? 0 : 2;
      g.XScaling.Min = 0, g.XScaling.Max = 4;
      g.YScaling.ScaleMode = 2;
      g.XScaling.Grid = k == 0;
      g.YScaling.Grid = false;
      g.XScaling.ZeroLine = g.YScaling.ZeroLine = false;
    }
    Assign_Strings(method->Graphs[0].Title, "Maxima");
    Assign_Strings(method->Graphs[1].Title, "Across");
    Entry(0, 0, 1, 2);
    Entry(0, 2, 1, 3);
    Entry(1, 0, 1, 2);
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    ActiveGraphIndex_OnlineBase = 0;
    Settings_Setup.OnlineControl = 0;
  }
};

