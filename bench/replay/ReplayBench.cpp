// Replaying a series of 1,000 stored sweeps (2 traces of 2,000 samples
// each) into the oscilloscope, the way the Replay window replays it (the
// selection following every sweep and trace, the samples loaded from the
// data file, each sweep drawn and handed to the analysis), next to the
// reference: DoSweep_Display of the same sweeps from the same file, which
// loads and draws them and does nothing else.
//
// Aims: the replay takes at most 25 % more than the reference, and the
// 1,000th sweep of the series replays no slower than the 10th (the work
// per sweep does not grow with its place in the tree).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpBase.h"
#include "export/ExpPict.h"
#include "export/ExpPrinter.h"
#include "platform/PModal.h"
#include "platform/PBackend.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/Printer.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

constexpr int32_t kSweeps = 1000;
constexpr int32_t kTraces = 2;
constexpr int32_t kPoints = 2000;
constexpr int32_t kWidth = 1000;

struct StoredSeries {
  GraphicsWindow* top = nullptr;
  GraphicsWindow* on = nullptr;
  GraphicsWindow* off = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  std::vector<SweepRecord*> sweeps;
  std::string path;
  std::vector<uint8_t> scratch = std::vector<uint8_t>(16 * kPoints * kTraces);
  bool ok = false;

  StoredSeries() {
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_DataFile();
    InitModule_ModWindow();
    InitModule_FastGraph();
    InitModule_Display();
    InitModules_TreeProcs();
    Reset_Display();
    StimBaseState& b = State_StimBase;
    b.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    b.ScratchVector = scratch.data();
    b.ScratchSize = int32_t(scratch.size());
    b.MaxSamplePoints = kPoints;
    Start_PBackend(Headless_PBackend, 1200, 800);
    Initialize_Graphics();
    WindowParameters p{10, 30, 10 + kWidth + 2, 30 + 400, 22, 12};
    top = Create_ModWindow(0, p, 8, "Oscilloscope", true, true, true);
    on = CreateWindowInt_Graphics(top, 0, 0, kWidth + 1, 400);
    off = CreateOffscreenWindow_FastGraph(on);
    SetDrawingArea_OsciDialog(on, off);
    ProgramSettings& s = Settings_Setup;
    s.FixedYScale = true;
    s.AutoYScaling = false;
    s.OverlaySweeps = s.OverlayAll = false;
    s.OverlayTraces = true;  // the default: the traces of a sweep share its grid
    s.GridMode = 2;
    s.MultiChannels = 1;
    s.FileFlush = 0;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.FixedYmin[i] = -150;
      s.FixedYmax[i] = 150;
      s.DrawKind[i] = 0;
    }
    for (int32_t k = 1; k <= kTraces; ++k) s.DrawKind[k] = ShowBit_Display | VectorBit_Display;
    ok = Store();
  }

  // The series in a data file of its own: every trace's samples stored as
  // 16-bit values, then dropped from memory, so that each draw loads them.
  bool Store() {
    FileTrees& f = CurrTree_TreeTools;
    if (!CreateTrees_TreeTools(f)) return false;
    path = (std::filesystem::temp_directory_path() / ("galvora-bench-replay-" + std::to_string(getpid()) + ".dat"))
               .string();
    std::remove(path.c_str());
    char name[256] = {};
    Assign_Strings(name, StrIn::C(path.c_str()));
    BundleHeader h{};
    if (!OpenDataFile_FileIO(name, h, true, true)) return false;
    f.Writable = true;
    f.DataFile.isOpen = true;
    if (!AddGroup_TreeTools(f.PulsedTree, f.PulsedRoot, group, 0, 0)) return false;
    if (!AddSeries_TreeTools(f.PulsedTree, group, series, 0)) return false;
    series->PageWidth = 1;
    std::vector<float> samples(kPoints);
    for (int32_t w = 0; w < kSweeps; ++w) {
      SweepRecord* sweep = nullptr;
      if (!AddSweep_TreeTools(f.PulsedTree, series, sweep, 0)) return false;
      sweeps.push_back(sweep);
      for (int32_t k = 1; k <= kTraces; ++k) {
        TraceRecord* r = nullptr;
        if (!AddTrace_TreeTools(f.PulsedTree, sweep, r, 0)) return false;
        for (int32_t i = 0; i < kPoints; ++i)
          samples[size_t(i)] = float(100 * std::sin(0.003 * i * k + 0.01 * w));
        r->TraceID = k;
        r->DataFormat = 0;
        r->DataFactor = 1.0 / 200.0;
        r->XInterval = 1.0 / kPoints;
        r->XUnit[0] = 's';
        r->YUnit[0] = 'V';
        r->TraceData = samples.data();
        r->LoadedPoints = r->DataPoints = kPoints;
        if (!StoreTrace_DataFile(r, 0, false, true)) return false;
        r->TraceData = nullptr;
        r->LoadedPoints = 0;
      }
    }
    return true;
  }

  ~StoredSeries() {
    SetDrawingArea_OsciDialog(nullptr, nullptr);
    Remove_ModWindow(top);
    Shutdown_PBackend();
    Reset_Display();
    Close_IOBytes(CurrTree_TreeTools.DataFile);
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    Delete_Buffer(State_StimBase.ScratchHeap);
    std::remove(path.c_str());
  }
};

StoredSeries& Stored() {
  static StoredSeries s;
  return s;
}

void PerSweep(benchmark::State& state, int64_t sweeps) { state.SetItemsProcessed(state.iterations() * sweeps); }

void BM_ReplaySeries(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  for (auto _ : state) {
    if (!DisplaySeries_TreeProcs(s.group, s.series)) {
      state.SkipWithError("the replay stopped");
      break;
    }
  }
  PerSweep(state, kSweeps);
}
BENCHMARK(BM_ReplaySeries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplaySweeps(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  for (auto _ : state) {
    for (SweepRecord* sweep : s.sweeps)
      if (!DoSweep_Display(s.group, s.series, sweep, true, false, false, true)) {
        state.SkipWithError("a sweep was not drawn");
        break;
      }
  }
  PerSweep(state, kSweeps);
}
BENCHMARK(BM_DisplaySweeps)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sweep replayed by its place in the series (the argument, from 1).
void ReplayOne(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  SweepRecord* sweep = s.sweeps[size_t(state.range(0) - 1)];
  for (auto _ : state) {
    if (!DisplaySweep_TreeProcs(s.group, s.series, sweep)) {
      state.SkipWithError("the replay stopped");
      break;
    }
  }
  PerSweep(state, 1);
}
void BM_ReplaySweep(benchmark::State& state) { ReplayOne(state); }
BENCHMARK(BM_ReplaySweep)->Arg(10)->Arg(kSweeps)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The picture export's part of each exported sweep: the sweep drawn on the
// screen as its replay does, then drawn again with the Oscilloscope's window
// switched to the picture device (a PNG file of the window), with the
// positioning marker; next to drawing the same sweeps on the screen only.
// The pictures share their flush to the disk as an export's do, and the
// timing ends once they are all on the disk under their names. Aim: the
// pictures within 3x of the drawing.
constexpr int32_t kPictures = 100;

void BM_SweepPictures(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("galvora-bench-pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    BeginPictures_Graphics();
    for (int32_t i = 0; i < kPictures; ++i) {
      SweepRecord* sweep = s.sweeps[size_t(i)];
      const std::string name = (folder / ("sweep_" + std::to_string(i + 1) + ".png")).string();
      bool ok = DoSweep_Display(s.group, s.series, sweep, true, false, false, true);
      SetOutputDevice_Graphics(s.on, 2, StrIn::C(name.c_str()));
      ok = ok && GetOutputDevice_Graphics(s.on) == 2 && Sweep_Display(s.group, s.series, sweep, true, false, false);
      if (ok) DrawPositioningMarker_2(s.on);
      SetOutputDevice_Graphics(s.on, 0, StrIn::C(""));
      if (!ok) {
        state.SkipWithError("a picture was not written");
        break;
      }
    }
    if (!EndPictures_Graphics()) {
      state.SkipWithError("the pictures were not put on the disk");
      break;
    }
  }
  std::filesystem::remove_all(folder);
  PerSweep(state, kPictures);
}
BENCHMARK(BM_SweepPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayPictureSweeps(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  for (auto _ : state) {
    for (int32_t i = 0; i < kPictures; ++i)
      if (!DoSweep_Display(s.group, s.series, s.sweeps[size_t(i)], true, false, false, true)) {
        state.SkipWithError("a sweep was not drawn");
        break;
      }
  }
  PerSweep(state, kPictures);
}
BENCHMARK(BM_DisplayPictureSweeps)->Unit(benchmark::kMillisecond)->UseRealTime();

// Printing the same 100 sweeps as the picture export: "Print" of the
// series with the first 100 sweeps marked (the marked-target print), three
// frames a page, each sweep loaded and drawn on the screen as its replay
// does, then into its frame of a PDF page with its title and box; next to
// drawing the same sweeps on the screen only. Aim: within 3x of the
// drawing.
void BM_SweepPrints(benchmark::State& state) {
  StoredSeries& s = Stored();
  if (!s.ok) {
    state.SkipWithError("the series could not be stored");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("galvora-bench-prints-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  InitModule_ExpBase();
  InitModule_ExpPrinter();
  Initialize_Printer();
  Assign_Strings(PrintFolder_Printer, StrIn::C(folder.string().c_str()));
  ProgramSettings& p = Settings_Setup;
  p.ExportSweep = true;
  p.ExportOnline = 0;
  p.OverlaySweeps = false;
  p.PrinterParams.PrintFrame = p.PrinterParams.PrintComment = true;
  for (int32_t i = 0; i < kPictures; ++i) {
    SweepRecord* sweep = s.sweeps[size_t(i)];
    SetMark_Tree(sweep, true);
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) SetMark_Tree(Get_Tree(sweep, k), true);
  }
  SetMark_Tree(s.series, true);
  SetMark_Tree(s.group, true);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(folder / "Print1.pdf");
    // The layout dialog, as the print asks it.
    PScriptedAnswer layout;
    layout.item = 1;
    layout.texts = {{20, "3"}, {22, "1"}};
    ClearAnswers_PModal();
    QueueAnswer_PModal(layout);
    FileTrees& t = CurrTree_TreeTools;
    t.Target = s.series;
    t.Selection.Level = 2;
    t.Selection.Root = t.PulsedRoot;
    t.Selection.Group = s.group;
    t.Selection.Series = s.series;
    State_ExpBase.TargetLevel = 2;
    State_ExpBase.Error[0] = 0;
    State_StimBase.MarkedOnly = State_StimBase.MarkedWithChildren = true;
    state.ResumeTiming();
    Print_ExpPrinter();
    state.PauseTiming();
    State_StimBase.MarkedOnly = State_StimBase.MarkedWithChildren = false;
    const bool printed = State_ExpBase.Error[0] == 0 && std::filesystem::exists(folder / "Print1.pdf") &&
                         std::filesystem::file_size(folder / "Print1.pdf") > 0;
    state.ResumeTiming();
    if (!printed) {
      state.SkipWithError(State_ExpBase.Error[0] ? State_ExpBase.Error : "nothing was printed");
      break;
    }
  }
  for (SweepRecord* sweep : s.sweeps) {
    SetMark_Tree(sweep, false);
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) SetMark_Tree(Get_Tree(sweep, k), false);
  }
  SetMark_Tree(s.series, false);
  SetMark_Tree(s.group, false);
  PrintFolder_Printer[0] = 0;
  std::filesystem::remove_all(folder);
  PerSweep(state, kPictures);
}
BENCHMARK(BM_SweepPrints)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
