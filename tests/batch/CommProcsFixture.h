// The commands that run the program, against a pool of stimulus sequences
// ("A", "B") and the trees of a data file (one group, two series, the
// second with two sweeps of two traces) as after start-up. Each command
// goes through the transport as one block; Do returns its reply line.
#pragma once
#include <string>
#include <vector>

#include "batch/QZCommProcs.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "core/Tree.h"
#include "datafile/MarkerProcs.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "tests/batch/BatchFixture.h"

class CommProcsFixture : public BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    InitModule_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    // The factory pool's sequences make way for two of known names.
    while (Entries_Tree(PgfPoolRoot_PgfBase) > 0) {
      void* r = Get_Tree(PgfPoolRoot_PgfBase, 1);
      Delete_Tree(PgfPoolTree_PgfBase, r);
    }
    for (const char* name : {"A", "B"}) {
      Stimulation* s = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrIn::C(name));
      ASSERT_NE(s, nullptr);
      auto* c = static_cast<StimChannel*>(Get_Tree(s, 1));
      c->AdcChannel = 0;
      c->DacChannel = 0;
    }
    Services_QZCommProcs = DefaultServices_QZCommProcs;
    Imaging_QZCommProcs = DefaultImaging_QZCommProcs;
    State_StimBase.Acquiring = State_StimBase.ProtocolRunning = false;
    State_StimBase.Interactive = false;
    // The sequences are checked against the Tanq-A's channels.
    saved = {ActiveBoard, SecPerTick, MinSamplingTime, MaxSamplingTime, MaxOutVolts_TanqBase, MinOutVolts,
             NumberDacChannels_TanqBase, NumberAdcChannels_TanqBase};
    savedKind = ProgramKind_StimBase;
    SetBoardType_Tanq(TanqA_BoardKind);
    NumberAdcChannels_TanqBase = 8;
    NumberDacChannels_TanqBase = 4;
    Settings_Setup.ADBoard = TanqA_BoardKind;
    State_StimBase.MaxStimTraces = 5;
    State_StimBase.MaxSamplePoints = 500000;
    State_StimBase.MaxStimPoints = 2000000;
    ProgramKind_StimBase = Galvora_ProgramKind;
    Send(0, {"Started"});
    ASSERT_TRUE(StartAs(1, true));
  }
  void TearDown() override {
    CloseFile();
    Shutdown_PgfPool();
    Services_QZCommProcs = DefaultServices_QZCommProcs;
    Imaging_QZCommProcs = DefaultImaging_QZCommProcs;
    State_StimBase.Acquiring = State_StimBase.ProtocolRunning = false;
    ProgramKind_StimBase = savedKind;
    ActiveBoard = saved.board;
    SecPerTick = saved.tick;
    MinSamplingTime = saved.minTime;
    MaxSamplingTime = saved.maxTime;
    MaxOutVolts_TanqBase = saved.maxOut;
    MinOutVolts = saved.minOut;
    NumberDacChannels_TanqBase = saved.dacs;
    NumberAdcChannels_TanqBase = saved.adcs;
    BatchFixture::TearDown();
  }

  // The trees of an open, writable data file: group 1 with series 1 (one
  // sweep) and series 2 (two sweeps of two traces each).
  void OpenFile() {
    FileTrees& t = CurrTree_TreeTools;
    ASSERT_TRUE(CreateTrees_TreeTools(t));
    t.DataFile.isOpen = true;
    t.Writable = true;
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
    for (int32_t s = 1; s <= 2; ++s) {
      SeriesRecord* series = nullptr;
      ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
      for (int32_t w = 1; w <= s; ++w) {
        SweepRecord* sweep = nullptr;
        ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
        for (int32_t k = 1; k <= 2; ++k) {
          TraceRecord* trace = nullptr;
          ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
        }
      }
    }
    fileOpen = true;
  }
  void CloseFile() {
    if (!fileOpen) return;
    CurrTree_TreeTools.DataFile.isOpen = false;
    CurrTree_TreeTools.Selection = TreeSelection{};
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    fileOpen = false;
  }
  static void* Record(std::vector<int32_t> path) {
    void* r = CurrTree_TreeTools.PulsedRoot;
    for (int32_t p : path) r = r != nullptr ? Get_Tree(r, p) : nullptr;
    return r;
  }

  // One command line through the transport; its reply line ("" for none).
  std::string Do(const std::string& line) {
    sig += 2;
    const std::vector<std::string> a = Ask(sig, {line});
    return a.empty() ? "" : a[0];
  }
  // The transport's answer to a command that failed with an error code
  // after its reply prefix.
  static std::string Error(const std::string& word, const std::string& command) {
    return "error_" + word + ": Reply_" + command + " : \"" + command + "\"";
  }
  static std::vector<std::string> SequenceNames() {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i)
      names.emplace_back(static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i))->EntryName);
    return names;
  }
  static Stimulation* Sequence(int32_t n) { return static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, n)); }

  int32_t sig = 0;
  bool fileOpen = false;
  struct Board {
    decltype(ActiveBoard) board;
    decltype(SecPerTick) tick;
    decltype(MinSamplingTime) minTime;
    decltype(MaxSamplingTime) maxTime;
    decltype(MaxOutVolts_TanqBase) maxOut;
    decltype(MinOutVolts) minOut;
    decltype(NumberDacChannels_TanqBase) dacs;
    decltype(NumberAdcChannels_TanqBase) adcs;
  } saved{};
  decltype(ProgramKind_StimBase) savedKind{};
};
