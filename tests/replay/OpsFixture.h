// The operations on marked targets, on a data file of real32 traces stored
// through the sample writer: series of sweeps made here, each sweep with
// its stimulation of one channel (segments of the given sample counts at
// 0.1 ms), the Replay window's module started, the program's alerts and
// dialogs answered from the headless back end's script.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineFit.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataTempFile.h"
#include "datafile/Stim.h"
#include "datafile/StimHooks.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "window/TermIO.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "tests/display/DisplayFixture.h"

class OpsFixture : public DisplayFixture {
 protected:
  static constexpr double kInterval = 1e-4;
  TraceMeanProc savedMean = nullptr;

  void SetUp() override {
    DisplayFixture::SetUp();
    InitModules_TreeProcs();
    InitModule_InputDialog();
    // The Notebook and the alerts, which the commands' dialogs start, are
    // started here, and their lines go to the core's record all the same.
    InitModule_TermIO();
    InitModule_Alert();
    kDefaultCoreHooks_Test.Install();
    // Means over trace samples as the analysis engine takes them.
    savedMean = ComputeMean_StimHooks;
    InitModule_OnlineFit();
    Settings_Setup.FileFlush = 0;
    Settings_Setup.MaxFileBytes = 1 << 30;
    State_StimBase.Running = State_StimBase.Acquiring = State_StimBase.ProtocolRunning = false;
    State_StimBase.ControlStatus = 0;
    State_StimBase.MaxSamplePoints = 4096;
    DeletedData_DataFile = false;
    std::strcpy(t.FilePath, P("x.dat").c_str());
    // The fixture's own empty series goes: the data tree holds what the
    // tests build.
    void* s = series;
    Delete_Tree(t.PulsedTree, s);
    series = nullptr;
    sweep = nullptr;
    group->GroupCount = 1;
    Assign_Strings(group->GroupLabel, "E-1");
    DataFixture::Forget();
    DefaultLines_Hooks.clear();
    DefaultAlerts_Hooks.clear();
  }
  void TearDown() override {
    FailSampleWrite_DataFile = 0;
    ComputeMean_StimHooks = savedMean;
    CloseAndDelete_DataTempFile();
    InitModules_TreeProcs();
    DisplayFixture::TearDown();
  }

  // A stimulation of one channel whose segments hold the given numbers of
  // samples; its index in the stimulus tree.
  int32_t NewStimulation(const std::vector<int32_t>& segments, double voltageIncrement = 0.0) {
    auto* stim = static_cast<Stimulation*>(Create_Tree(t.StimTree, t.StimRoot));
    EXPECT_NE(stim, nullptr);
    stim->SampleInterval = kInterval;
    stim->NumberSweeps = 1;
    auto* channel = static_cast<StimChannel*>(Create_Tree(t.StimTree, stim));
    channel->CompFactor = 1;
    channel->ZeroSegment = 0;
    for (int32_t n : segments) {
      auto* seg = static_cast<StimSegment*>(Create_Tree(t.StimTree, channel));
      seg->SegmentClass = 0;
      seg->StoreKind = 1;
      seg->DeltaTFactor = seg->DeltaVFactor = 1.0;
      seg->Duration = n * kInterval;
      seg->DeltaVIncrement = voltageIncrement;
    }
    return Entries_Tree(t.StimRoot);
  }
  StimChannel* ChannelOf(SeriesRecord* s) {
    auto* w = static_cast<SweepRecord*>(Get_Tree(s, 1));
    auto* stim = static_cast<Stimulation*>(Get_Tree(t.StimRoot, w->StimCount));
    return static_cast<StimChannel*>(Get_Tree(stim, 1));
  }

  // A series in group g of sweeps whose traces hold values(sweep, trace)
  // (trace numbers 1..traces), all marked, all of one new stimulation.
  SeriesRecord* AddSeries(GroupRecord* g, int32_t sweeps, int32_t traces,
                          const std::function<std::vector<float>(int32_t, int32_t)>& values,
                          const char* label = "IV", std::vector<int32_t> segments = {2000}) {
    SeriesRecord* s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(t.PulsedTree, g, s, 0));
    Assign_Strings(s->SeriesLabel, StrIn::C(label));
    s->PageWidth = 1.0;
    const int32_t stim = NewStimulation(segments);
    for (int32_t w = 1; w <= sweeps; ++w) {
      SweepRecord* sw = nullptr;
      EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, s, sw, 0));
      sw->StimCount = stim;
      for (int32_t k = 1; k <= traces; ++k) {
        TraceRecord* r = Stored(sw, values(w, k), k);
        r->TraceCount = k;
        r->SourceChannel = 1;
        r->ADChannel = r->ADChannel2 = 1;
        r->LinkDAChannel = 1;
        r->AverageCount = 1;
        r->DataFactor = 1.0;
        r->CurrentFactor = 1.0;
        SetMark_Tree(r, true);
      }
      SetMark_Tree(sw, true);
    }
    s->NumberSweeps = sweeps;
    SetMark_Tree(s, true);
    SetMark_Tree(g, true);
    return s;
  }
  static void Select(void* record) {
    CurrTree_TreeTools.Target = CurrTree_TreeTools.SelectionAnchor = record;
    FillSelection_TreeDialog(record);
  }
  GroupRecord* Group(int32_t g) { return static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, g)); }
  GroupRecord* LastGroup() { return Group(Entries_Tree(t.PulsedRoot)); }
  SeriesRecord* LastSeries() {
    GroupRecord* g = LastGroup();
    return static_cast<SeriesRecord*>(Get_Tree(g, Entries_Tree(g)));
  }
  static SweepRecord* SweepOf(SeriesRecord* s, int32_t w) { return static_cast<SweepRecord*>(Get_Tree(s, w)); }
  static TraceRecord* TraceOf(SeriesRecord* s, int32_t w, int32_t k) {
    return static_cast<TraceRecord*>(Get_Tree(SweepOf(s, w), k));
  }
  // The samples of a stored real32 trace, read from its file.
  static std::vector<float> Samples(TraceRecord* r) {
    std::vector<float> v(size_t(std::max(r->DataPoints, 0)));
    if (!v.empty()) {
      EXPECT_TRUE(ReadTraceData_DataFile(r, GetCurrFileHandle_DataFile(r), r->DataOffset, r->DataPoints, 4, v.data(),
                                         SwapTrace_DataFile(r), false));
    }
    return v;
  }
  std::string FileBytes() const {
    IOHandle& f = CurrTree_TreeTools.DataFile;
    int32_t length = 0;
    GetLength_IOBytes(f, length);
    std::string bytes(size_t(length), '\0');
    int32_t n = length;
    SetPosition_IOBytes(f, 0, 0);
    if (length > 0) Read_IOBytes(f, n, bytes.data());
    return bytes;
  }
  // Every trace of the data tree lies inside its file.
  void ExpectTreeDescribesFile() {
    int32_t length = 0;
    GetLength_IOBytes(t.DataFile, length);
    for (int32_t g = 1; g <= Entries_Tree(t.PulsedRoot); ++g)
      for (int32_t s = 1; s <= Entries_Tree(Group(g)); ++s) {
        void* series = Get_Tree(Group(g), s);
        for (int32_t w = 1; w <= Entries_Tree(series); ++w)
          for (int32_t k = 1; k <= Entries_Tree(Get_Tree(series, w)); ++k) {
            auto* r = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, w), k));
            if (r->InTempFile) continue;
            EXPECT_LE(int64_t(r->DataOffset) + int64_t(r->DataPoints) * 4, length) << g << "_" << s << "_" << w;
          }
      }
  }
  static void AnswerNumbers(std::vector<std::pair<int16_t, std::string>> texts) {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = std::move(texts);
    QueueAnswer_PModal(a);
  }
  static bool Alerted(const std::string& text) {
    for (const std::string& q : Questions())
      if (q == text) return true;
    return false;
  }
  static bool Wrote(const std::string& text) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l.find(text) != std::string::npos) return true;
    for (const std::string& l : DefaultAlerts_Hooks)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static void Unmark(void* record) {
    SetMark_Tree(record, false);
    for (int32_t i = 1; i <= Entries_Tree(record); ++i) Unmark(Get_Tree(record, i));
  }
};
