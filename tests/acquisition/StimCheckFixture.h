// Sequences in the data file's stimulus tree (as in the decoding tests), a
// headless screen whose alerts are recorded and answered from a script, an
// empty Notebook, the Tanq-A board's numbers and the hooks of the later
// subsystems at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CheckStim.h"
#include "acquisition/Digitizer.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "core/BufferText.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "tests/datafile/StimDecodeFixture.h"
#include "window/TermIO.h"
#include "tests/window/ScreenLinesFixture.h"

class StimCheckFixture : public StimDecodeFixture {
 protected:
  void SetUp() override {
    StimDecodeFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_CheckStim();
    ResetDefaults_StimCheckHooks();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    savedKind = ProgramKind_StimBase;
    savedIO = IO_Digitizer;
    saved = {ActiveBoard, SecPerTick, MinSamplingTime, MaxSamplingTime, MaxOutVolts_TanqBase, MinOutVolts,
             NumberDacChannels_TanqBase, NumberAdcChannels_TanqBase};
    SetBoardType_Tanq(TanqA_BoardKind);
    Settings_Setup.ADBoard = TanqA_BoardKind;
    Settings_Setup.Pot_StimRange = false;
    State_StimBase.MaxStimTraces = 5;
    State_StimBase.MaxSamplePoints = 500000;
    State_StimBase.MaxStimPoints = 2000000;
    State_StimBase.MaxDigOutBit = 15;
    ProgramKind_StimBase = Galvora_ProgramKind;
    Notebook();
  }

  void TearDown() override {
    ClearAnswers_PModal();
    ResetDefaults_StimCheckHooks();
    ProgramKind_StimBase = savedKind;
    IO_Digitizer = savedIO;
    ActiveBoard = saved.board;
    SecPerTick = saved.tick;
    MinSamplingTime = saved.minTime;
    MaxSamplingTime = saved.maxTime;
    MaxOutVolts_TanqBase = saved.maxOut;
    MinOutVolts = saved.minOut;
    NumberDacChannels_TanqBase = saved.dacs;
    NumberAdcChannels_TanqBase = saved.adcs;
    StimDecodeFixture::TearDown();
  }

  // An analog channel (DA 0, AD 0) whose relevant segments are its first.
  StimChannel* Chan(Stimulation* s, double holding = 0.0) {
    StimChannel* c = StimDecodeFixture::Chan(s, holding);
    c->RelXSegment = c->RelYSegment = 1;
    return c;
  }

  // A named sequence of sweeps at interval whose one analog channel (DA 0,
  // AD 0) has segments of the given durations.
  Stimulation* Simple(std::vector<double> durations, double interval = 1e-4, int32_t sweeps = 1) {
    Stimulation* s = Seq(sweeps, interval);
    Assign_Strings(s->EntryName, "S");
    StimChannel* c = Chan(s);
    for (double d : durations) Seg(c, 0.0, d);
    return s;
  }

  StimChannel* ChannelOf(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }
  StimSegment* SegmentOf(StimChannel* c, int32_t i) { return static_cast<StimSegment*>(Get_Tree(c, i)); }

  bool Check(Stimulation* s, bool interactive = false, bool autoFix = false) {
    bool warn = false;
    return Check_CheckStim(CurrTree_TreeTools.StimTree, s, warn, interactive, autoFix);
  }

  static std::string Message() { return ErrorMessage_CheckStim; }

  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() { return TakeNotebookLines(); }

  // The texts of the alerts shown since the last call.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal()) {
      std::string all;
      for (const std::string& t : r.texts) all += t;
      out.push_back(all);
    }
    ClearAppeared_PModal();
    return out;
  }

  struct Saved {
    uint8_t board;
    double tick, minTime, maxTime, maxOut, minOut;
    int32_t dacs, adcs;
  } saved{};
  ProgramKind savedKind = Galvora_ProgramKind;
  DigitizerIO savedIO{};
};
