// Tests of trace loading and the trace buffers: a data file with real32
// traces stored through the sample writer, a scratch vector, a buffer for
// loaded samples, and the display and trace-buffer state given back
// afterwards.
#pragma once
#include <cmath>
#include <vector>

#include "core/IOBytes.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "tests/datafile/DataFixture.h"

// The core's own Notebook writers, which remember what they are given, as
// they are before a window layer puts the Notebook's in their place (taken
// when the test program starts, before any test ran).
struct CoreWriters_LoadFixture {
  NotebookTextProc string, line;
  NotebookProc ln;
  NotebookTextProc alertLine;
  AlertTextProc alert;
  void Install() const {
    WriteString_Hooks = string;
    WriteLine_Hooks = line;
    WriteLn_Hooks = ln;
    WriteAlertLine_Hooks = alertLine;
    OKAlert_Hooks = alert;
  }
  static CoreWriters_LoadFixture Present() {
    return {WriteString_Hooks, WriteLine_Hooks, WriteLn_Hooks, WriteAlertLine_Hooks, OKAlert_Hooks};
  }
};
inline const CoreWriters_LoadFixture kCoreWriters_LoadFixture = CoreWriters_LoadFixture::Present();

class LoadFixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // What the tests said is read from the core's writers, whether or not
    // an earlier test of this program started the Notebook's.
    savedWriters = CoreWriters_LoadFixture::Present();
    kCoreWriters_LoadFixture.Install();
    InitModule_DataFile();
    InitModule_TempBuffer();
    InitModule_TraceBuffer();
    InitModule_TraceProperty();
    ResetDefaults_DisplayHooks();
    State_StimBase.MaxSamplePoints = 4096;
    scratch.assign(4096 * 16, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    for (DisplaySlot& s : State_StimBase.DisplaySlots) s = DisplaySlot{nullptr, nullptr, -1, 0, 0, 0, 0, false};
    t.DataFile.isOpen = false;
    temp_folder::Put(P("x.dat"), std::string(256, 'h'));
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    t.StartPosition = 256;
    heap = Create_Buffer("LoadTest.VR", RecordHeap_Buffer);
    ASSERT_NE(heap, nullptr);
    group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
    ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
    ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
  }
  void TearDown() override {
    DeallocateRoot_DataFile(t.PulsedRoot);
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    Delete_Buffer(heap);
    Clear_TempBuffer();
    ResetDefaults_DisplayHooks();
    savedWriters.Install();
    DataFixture::TearDown();
  }
  // A real32 trace of the sweep holding values, display number slot.
  TraceRecord* Stored(SweepRecord* w, const std::vector<float>& values, int32_t slot) {
    TraceRecord* r = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, w, r, 0));
    std::vector<float> copy = values;
    r->DataFormat = Real32Format_DataFile;
    r->TraceData = copy.data();
    r->LoadedPoints = static_cast<int32_t>(copy.size());
    EXPECT_TRUE(StoreTrace_DataFile(r, 0, false, true));
    r->TraceData = nullptr;
    r->LoadedPoints = 0;
    r->DataPoints = static_cast<int32_t>(copy.size());
    r->TraceID = slot;
    r->XInterval = 1e-4;
    return r;
  }
  static std::vector<float> Ramp(int32_t n, float start = 0.0f, float step = 1.0f) {
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = start + step * i;
    return v;
  }
  static std::vector<float> Loaded(const TraceRecord* r) {
    return std::vector<float>(r->TraceData, r->TraceData + r->LoadedPoints);
  }
  bool Load(TraceRecord* r, int32_t maxPoints = 100000, int32_t first = 0) {
    return LoadTrace_DataFile(sweep, r, heap, maxPoints, first, true, true);
  }
  bool Said(const std::string& text) const {
    for (const auto& l : DefaultLines_Hooks)
      if (l == text) return true;
    for (const auto& a : DefaultAlerts_Hooks)
      if (a == text) return true;
    return false;
  }

  FileTrees& t = CurrTree_TreeTools;
  CoreWriters_LoadFixture savedWriters{};
  std::vector<uint8_t> scratch;
  BufferHandle heap = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
};
