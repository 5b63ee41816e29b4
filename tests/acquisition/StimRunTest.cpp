// The series and sweep set-up: refusals before anything changes, stored
// and unstored series, the stimulus copy with its sources resolved, slow
// acquisition, trace counts from build instructions, leak traces, trace
// fields, and the entries removed again after a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/StimGen.h"
#include "datafile/FileIO.h"
#include "datafile/PulsedFile.h"
#include "tests/acquisition/SetupFixture.h"

namespace {

class StimRunTest : public SetupFixture {
 protected:
  FileTrees& T() { return CurrTree_TreeTools; }
  int32_t StimEntries() { return Entries_Tree(T().StimRoot); }
  std::vector<std::string> Labels(SweepRecord* sweep) {
    std::vector<std::string> v;
    for (TraceRecord* t : Traces(sweep)) v.emplace_back(t->TraceLabel);
    return v;
  }
  std::vector<int32_t> Counts(SweepRecord* sweep) {
    std::vector<int32_t> v;
    for (TraceRecord* t : Traces(sweep)) v.push_back(t->TraceCount);
    return v;
  }
};

// Trace counts stated in build instructions, read by the trace math's
// keyword reader: "TC=<n>".
int32_t TraceCountKeyword(StimChannel* channel, StrOut message) {
  // Clears the message first so callers see no error text, then returns the number after the first
  // "TC=", or 0 when the instruction has none; "TC=33" gives 33, which the set-up must refuse on
  // its own.
  Clear_Strings(message);
  // strstr finds the first occurrence only, so a second "TC=" in the same instruction is ignored.
  const char* p = std::strstr(channel->BuildInstruction, "TC=");
  return p ? std::atoi(p + 3) : 0;
}

TEST_F(StimRunTest, StoredSeriesEntriesAndCopy) {
  Stimulation* s = Sequence(3);
  Input(s, 0);
  // Mode 2 turns this input into the "Digital" trace, which the checks below expect with count 2,
  // after "Adc-0" with count 1.
  Input(s, 1)->AdcMode = 2;
  IO_Digitizer.Dac[0].Holding = -0.07;  // what DA 0 puts out now
  const int32_t before = StimEntries();
  ASSERT_TRUE(Setup(s, "First"));
  AqDescr& d = AqDescr_StimRun;
  EXPECT_TRUE(d.StoreSeries);
  EXPECT_EQ(d.Sequence, s);
  ASSERT_NE(d.Series, nullptr);
  EXPECT_EQ(d.Series, LastSeries());
  EXPECT_STREQ(d.Series->SeriesLabel, "First");
  // Set-up empties the caller's label buffer here, whereas a refused set-up leaves it as it was.
  EXPECT_EQ(label_[0], 0);  // the label text is consumed
  EXPECT_TRUE(GetStore_Tree(d.Series));
  EXPECT_EQ(State_StimBase.AqSeries, d.Series);
  EXPECT_GT(d.Series->SeriesTime, 0.0);
  // The page width is derived from the stimulus copy, not from the pool sequence.
  EXPECT_DOUBLE_EQ(d.Series->PageWidth, GetPageWidth_StimRun(d.StimCopy));
  // The copy is the last entry of the stimulus tree and the sweep names it.
  EXPECT_EQ(StimEntries(), before + 1);
  EXPECT_EQ(d.StimCopy, Get_Tree(T().StimRoot, StimEntries()));
  EXPECT_TRUE(GetStore_Tree(d.StimCopy));
  ASSERT_NE(d.Sweep, nullptr);
  EXPECT_EQ(d.Sweep->StimCount, StimEntries());
  EXPECT_EQ(d.Sweep->SweepCount, 1);
  EXPECT_EQ(Labels(d.Sweep), (std::vector<std::string>{"Adc-0", "Digital"}));
  EXPECT_EQ(Counts(d.Sweep), (std::vector<int32_t>{1, 2}));
  // The sweep starts from the present output: the pool channel, its copy
  // and the sweep's holdings take it.
  EXPECT_DOUBLE_EQ(ChannelAt(s, 1)->Holding, -0.07);
  EXPECT_DOUBLE_EQ(ChannelAt(d.StimCopy, 1)->Holding, -0.07);
  EXPECT_DOUBLE_EQ(d.Sweep->SweepHolding[0], -0.07);
  // The main sub-sweep is the stimulus points plus the AfterStimPoints_StimGen samples appended
  // after it.
  EXPECT_EQ(d.MainPoints, 10 + AfterStimPoints_StimGen);
  EXPECT_NE(MainPulse_StimGen[0], nullptr);
  // One AD buffer and one trace buffer per stored input: two inputs give two of each.
  EXPECT_EQ(AdcBufCount_ContAlloc(), 2);
  EXPECT_EQ(TrcBufCount_ContAlloc(), 2);

  // Each later sweep of a stored series gets an entry of its own.
  SweepRecord* first = d.Sweep;
  ASSERT_TRUE(Setup(s, "", false, 2));
  EXPECT_NE(d.Sweep, first);
  EXPECT_EQ(Entries_Tree(d.Series), 2);
  EXPECT_EQ(d.Sweep->SweepCount, 2);
  EXPECT_EQ(StimEntries(), before + 1);
}

TEST_F(StimRunTest, SeriesWithoutStoredTraceIsMarkedAndKeepsOneSweep) {
  Stimulation* s = Sequence(3);
  Input(s, 0, false);
  ASSERT_TRUE(Setup(s));
  AqDescr& d = AqDescr_StimRun;
  EXPECT_FALSE(d.StoreSeries);
  // With no stored input, the series, its copy and its sweep stay unstored and every label gets a
  // leading '#'.
  EXPECT_STREQ(d.Series->SeriesLabel, "#IV");  // an empty label gives the name
  EXPECT_FALSE(GetStore_Tree(d.Series));
  EXPECT_FALSE(GetStore_Tree(d.StimCopy));
  EXPECT_EQ(d.Sweep->SweepLabel[0], '#');
  EXPECT_EQ(Labels(d.Sweep), (std::vector<std::string>{"#Adc-0"}));
  SweepRecord* only = d.Sweep;
  // An unstored series reuses its single sweep entry and only raises SweepCount, so Entries_Tree
  // stays 1.
  ASSERT_TRUE(Setup(s, "", false, 2));
  EXPECT_EQ(d.Sweep, only);
  EXPECT_EQ(Entries_Tree(d.Series), 1);
  EXPECT_EQ(d.Sweep->SweepCount, 2);
  EXPECT_EQ(Entries_Tree(d.Sweep), 1);
}

// A template marked invalid must be refused with an alert and a notebook line before any series,
// sweep or stimulus copy is created.
TEST_F(StimRunTest, InvalidSequenceIsRefusedBeforeAnythingChanges) {
  Stimulation* good = Sequence(2);
  Input(good, 0);
  ASSERT_TRUE(Setup(good));
  ASSERT_TRUE(Setup(good, "", false, 2));
  SeriesRecord* earlier = LastSeries();
  const int32_t stims = StimEntries();

  Stimulation* bad = Sequence();
  Input(bad, 0);
  bad->IsValid = false;
  EXPECT_FALSE(Setup(bad, "keep"));
  EXPECT_TRUE(Alerted("This stimulus template is not valid !"));
  const std::vector<std::string> lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("This stimulus template is not valid !"), std::string::npos);
  EXPECT_EQ(AqDescr_StimRun.Sequence, nullptr);
  // The series before keeps its sweeps; nothing was added.
  EXPECT_EQ(LastSeries(), earlier);
  EXPECT_EQ(Entries_Tree(earlier), 2);
  EXPECT_EQ(StimEntries(), stims + 1);  // the invalid pool sequence itself
  // The label buffer is not consumed when the set-up is refused.
  EXPECT_STREQ(label_, "keep");
}

TEST_F(StimRunTest, RefusalsOfTheSeries) {
  Stimulation* s = Sequence();
  // Link 5 names no channel of this one-channel sequence, so the set-up fails its link check.
  Input(s, 0)->LinkChannel = 5;
  EXPECT_FALSE(Setup(s));
  EXPECT_TRUE(Alerted("SetupSeries - linked channel not found."));

  // Link 1 is valid, so the next refusal can only come from the missing group.
  ChannelAt(s, 1)->LinkChannel = 1;
  T().DataFile.isOpen = false;  // not storing: the refusal happens before any entry
  // Deletion shifts the remaining entries down, so index 1 is taken each time until the pulsed
  // root is empty.
  while (Entries_Tree(T().PulsedRoot) > 0) {
    void* g = Get_Tree(T().PulsedRoot, 1);
    Delete_Tree(T().PulsedTree, g);
  }
  EXPECT_FALSE(Setup(s));
  EXPECT_TRUE(Alerted("There is no Group in the Tree !"));
  // Restores the shared flag so the remaining steps and the fixture see an open file again.
  T().DataFile.isOpen = true;
}

TEST_F(StimRunTest, FailureAfterTheSeriesRemovesItsEntries) {
  Stimulation* s = Sequence();
  Input(s, 0);
  const int32_t stims = StimEntries();
  // The plot copy fails after the series is created, so this checks the roll-back: no series, the
  // stimulus tree back to its old count, no sequence.
  Services_StimRun.CopyOnlinePlot = [](StrIn) { return false; };
  EXPECT_FALSE(Setup(s));
  EXPECT_TRUE(Alerted("Allocation of Analysis-Plot failed"));
  EXPECT_EQ(LastSeries(), nullptr);
  EXPECT_EQ(StimEntries(), stims);
  EXPECT_EQ(AqDescr_StimRun.Sequence, nullptr);
}

TEST_F(StimRunTest, CopyCarriesPlainValues) {
  pool.ParamValues[0][1] = 0.025;
  pool.ParamValues[0][3] = -0.5;
  Stimulation* s = Sequence();
  StimChannel* c = Input(s, 0);
  c->Holding = -0.08;
  // The copy keeps source 1 of SquarePosSource but clears source 4 of SineAmplSource, as the
  // assertions below check.
  c->SineAmplSource = 4;
  c->SquarePosSource = 1;
  StimSegment* byParam = Seg(c, 0.1, 0.01);
  byParam->VoltageSource = 3;
  StimSegment* foreign = Seg(c, 0.2, 0.01);
  // An out-of-range source still ends with a plain value in the copy: the segment keeps its own
  // 0.2 V and its source is cleared.
  foreign->VoltageSource = 40;  // beyond the pool's parameters
  StimSegment* negative = Seg(c, 0.0, 0.01);
  negative->DurationSource = 5;
  ASSERT_TRUE(Setup(s));
  // Each source in the copy is replaced by a plain value and reset to 0, while the pool sequence
  // keeps its sources.
  StimChannel* copy = ChannelAt(AqDescr_StimRun.StimCopy, 1);
  EXPECT_EQ(copy->SineAmplSource, 0);
  EXPECT_EQ(copy->SquarePosSource, 1);
  StimSegment* g = SegmentAt(copy, 2);
  EXPECT_DOUBLE_EQ(g->Voltage, 0.025);
  EXPECT_EQ(g->VoltageSource, 0);
  g = SegmentAt(copy, 3);
  EXPECT_DOUBLE_EQ(g->Voltage, 0.2);
  EXPECT_EQ(g->VoltageSource, 0);
  g = SegmentAt(copy, 4);
  EXPECT_DOUBLE_EQ(g->Duration, 0.0);
  EXPECT_EQ(g->DurationSource, 0);
  // The pool sequence keeps its references.
  EXPECT_EQ(SegmentAt(c, 2)->VoltageSource, 3);
}

TEST_F(StimRunTest, SlowAcquisitionNeedsSwitchAndAutoRange) {
  // Slow acquisition is expected only in the first case; each other case changes one condition:
  // interval 0.5 s, the switch off, auto-range 0 or simulated acquisition.
  struct Case {
    double interval;
    bool allow;
    uint8_t autoRange;
    bool simulated;
    bool slow;
  } cases[] = {
      {1.0, true, 1, false, true},   {1.0, false, 1, false, false},
      {1.0, true, 0, false, false},  {1.0, true, 1, true, false},
      {0.5, true, 1, false, false},
  };
  for (const Case& k : cases) {
    Stimulation* s = Sequence(1, k.interval);
    s->HTTemplate = k.autoRange;
    Input(s, 0, false);
    State_StimBase.AllowSlowAq = k.allow;
    // One byte of the label buffer is held back, presumably for the terminator.
    ASSERT_TRUE(SetupSweep_StimRun(label_, sizeof label_ - 1, s, true, 1, true, false,
                                   k.simulated));
    EXPECT_EQ(AqDescr_StimRun.SlowAcquisition, k.slow) << k.interval << k.allow;
  }
}

TEST_F(StimRunTest, TraceCountsFromBuildInstructions) {
  Services_StimRun.GetTraceID = TraceCountKeyword;
  Stimulation* s = Sequence();
  Input(s, 0);
  Assign_Strings(Input(s, 1)->BuildInstruction, "TC=1");
  Input(s, 2, false);
  Assign_Strings(Input(s, 3)->BuildInstruction, "TC=3");
  // Input 2's TC=1 takes count 1, so input 1, which states none, gets 2; input 4 keeps its stated
  // 3; the unstored input 3 comes last with 4.
  ASSERT_TRUE(Setup(s));
  // Stored first, then the others; unstated counts skip the taken ones.
  EXPECT_EQ(Counts(AqDescr_StimRun.Sweep), (std::vector<int32_t>{2, 1, 3, 4}));

  struct Case {
    const char* second;
    const char* message;
  } cases[] = {
      {"TC=1", "Duplicated TraceCount definition in build instruction!"},
      {"TC=33", "TraceCount value in build instruction too large!"},
  };
  for (const Case& k : cases) {
    Stimulation* bad = Sequence();
    Assign_Strings(Input(bad, 0)->BuildInstruction, "TC=1");
    Assign_Strings(Input(bad, 1)->BuildInstruction, StrIn::C(k.second));
    SeriesRecord* before = LastSeries();
    // Clears the record of modal alerts so that Alerted reports only what this set-up raised.
    ClearAppeared_PModal();
    EXPECT_FALSE(Setup(bad));
    EXPECT_TRUE(Alerted(k.message)) << k.second;
    EXPECT_TRUE(Alerted("Error computing TraceCount !"));
    // A failed count computation removes the series it had just added.
    EXPECT_EQ(LastSeries(), before);  // the new series went again
  }
}

TEST_F(StimRunTest, LeakTracesCountsLinksAndNames) {
  Stimulation* s = Sequence();
  s->NumberOfLeaks = 4;
  Input(s, 0, true, 2);
  Input(s, 1, true, 2);
  Input(s, 2, true, 1);
  Input(s, 3, false, 1);
  ASSERT_TRUE(Setup(s));
  std::vector<TraceRecord*> t = Traces(AqDescr_StimRun.Sweep);
  // Four main traces, then for inputs 1 and 2 an average leak plus four single leaks each, one
  // average leak for input 3 and one for the unstored input 4: 16 traces.
  ASSERT_EQ(t.size(), 4u + 1 + 4 + 1 + 4 + 1 + 1);
  // Main traces 1..3 and 4 (not stored); leak counts are numbered apart:
  // 1 and 2..5, 6 and 7..10, then 11 and 12.
  EXPECT_EQ(Counts(AqDescr_StimRun.Sweep),
            (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4, 12}));
  // An average leak is named "Leak_<input>" and a single leak "Leak<n>_<input>"; an unstored
  // input's leak carries the '#' prefix.
  EXPECT_EQ(Labels(AqDescr_StimRun.Sweep)[3], "Leak_1");
  EXPECT_EQ(Labels(AqDescr_StimRun.Sweep)[4], "Leak1_1");
  EXPECT_EQ(Labels(AqDescr_StimRun.Sweep)[12], "Leak4_2");
  EXPECT_EQ(Labels(AqDescr_StimRun.Sweep)[15], "#Leak_4");
  TraceRecord* main = t[0];
  EXPECT_EQ(main->LeakCount, 1);    // the average leak's count
  EXPECT_EQ(main->LeakTraces, 4);   // the last leak number
  EXPECT_EQ(t[3]->LeakCount, 1);    // back to the main trace
  EXPECT_EQ(t[3]->LeakTraces, 0);
  EXPECT_EQ(t[5]->LeakTraces, 2);
  EXPECT_TRUE(t[3]->DataKind & LeakBit_Pulsed);
  EXPECT_FALSE(t[0]->DataKind & LeakBit_Pulsed);
  // ChannelTraces holds the second input's main trace in entry 2.
  EXPECT_EQ(AqDescr_StimRun.ChannelTraces[2], t[1]);
  // Every trace, leaks included, gets a trace buffer of its own.
  EXPECT_EQ(TrcBufCount_ContAlloc(), static_cast<int32_t>(t.size()));
}

TEST_F(StimRunTest, AverageLeakAfterAllLeaksGetsACountOfItsOwn) {
  Stimulation* s = Sequence();
  s->NumberOfLeaks = 4;
  Input(s, 0, true, 2);
  Input(s, 1, true, 1);
  ASSERT_TRUE(Setup(s));
  // Channel 1's single leaks take 2..5; channel 2's average leak follows.
  EXPECT_EQ(Counts(AqDescr_StimRun.Sweep), (std::vector<int32_t>{1, 2, 1, 2, 3, 4, 5, 6}));
}

TEST_F(StimRunTest, ThirtyThirdTraceEndsTheSetup) {
  Stimulation* s = Sequence();
  // Thirty-three inputs with a trace each: the set-up stops at the thirty-third with an alert and
  // keeps no series.
  for (int16_t i = 0; i < 33; ++i) Input(s, i % 16)->AdcMode = i < 16 ? 1 : 4;
  EXPECT_FALSE(Setup(s));
  EXPECT_TRUE(Alerted("Too many Traces!"));
  EXPECT_EQ(LastSeries(), nullptr);
  // Removing the thirty-third channel leaves 32 traces, which the set-up accepts.
  void* last = Get_Tree(s, 33);
  Delete_Tree(T().StimTree, last);
  EXPECT_TRUE(Setup(s));
  EXPECT_EQ(Entries_Tree(AqDescr_StimRun.Sweep), 32);
}

TEST_F(StimRunTest, TraceFieldsByInputKind) {
  Stimulation* s = Sequence();
  s->SampleInterval = 2e-4;
  StimChannel* a = Input(s, 0);
  a->CompFactor = 2;
  a->IsImonAdc = true;
  // Compression mode 1 stores real values: DataFormat 2 and a data factor of 1.
  Input(s, 18)->CompMode = 1;  // real data
  Input(s, 3)->AdcMode = 3;
  Input(s, 0)->AdcMode = 2;
  StimChannel* v = Input(s, 0);
  v->AdcMode = 4;
  v->LinkChannel = 2;
  Assign_Strings(IO_Digitizer.Adc[0].Name, "Imon");
  IO_Digitizer.Adc[0].Scale = -2.0;
  ASSERT_TRUE(Setup(s));
  std::vector<TraceRecord*> t = Traces(AqDescr_StimRun.Sweep);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(Labels(AqDescr_StimRun.Sweep),
            (std::vector<std::string>{"Imon", "MuxAdc", "Dig-3", "Digital", "Trace5"}));
  EXPECT_STREQ(t[0]->YUnit, "A");
  // Compression factor 2 doubles the 2e-4 s sample interval to 4e-4 s, and the negative digitizer
  // scale of -2 gives a positive factor of 2/3200.
  EXPECT_DOUBLE_EQ(t[0]->DataFactor, 2.0 / 3200.0);  // the digitizer's scale, unsigned
  EXPECT_DOUBLE_EQ(t[0]->XInterval, 4e-4);
  EXPECT_TRUE(t[0]->DataKind & IMonBit_Pulsed);
  EXPECT_EQ(t[0]->DataFormat, 0);
  EXPECT_EQ(t[1]->DataFormat, 2);
  EXPECT_DOUBLE_EQ(t[1]->DataFactor, 1.0);
  EXPECT_DOUBLE_EQ(t[2]->YRange, 8.0);
  EXPECT_DOUBLE_EQ(t[3]->YRange, 32768.0);
  EXPECT_TRUE(t[4]->DataKind & VirtualBit_Pulsed);
  EXPECT_DOUBLE_EQ(t[4]->YRange, 1.024);
  EXPECT_EQ(t[4]->LinkDAChannel, 2);
  // In the record's file form: the source kind at 221, the AD channel (the
  // bit, the computed kind) at 222, the recording channel's position at 240
  // and again at 288.
  InitModule_PulsedFile();
  for (int32_t i = 0; i < 5; ++i) {
    const StimChannel* c = ChannelAt(s, i + 1);
    void* image = nullptr;
    ASSERT_TRUE(RamToFile_PulsedFile(t[i], 4, image));
    const auto* bytes = static_cast<const uint8_t*>(image);
    int16_t source = 0;
    int32_t channel = 0, channel2 = 0;
    // memcpy reads the field at its byte offset without relying on its alignment.
    std::memcpy(&source, bytes + 222, 2);
    std::memcpy(&channel, bytes + 240, 4);
    std::memcpy(&channel2, bytes + 288, 4);
    EXPECT_EQ(bytes[221], c->AdcMode) << i;
    EXPECT_EQ(source, c->AdcChannel) << i;
    // The recording channel's position is 1-based, so the i-th trace reads i + 1.
    EXPECT_EQ(channel, i + 1) << i;
    EXPECT_EQ(channel2, i + 1) << i;
  }
}

TEST_F(StimRunTest, SweepFieldsAtTheStart) {
  Stimulation* s = Sequence(4);
  StimChannel* c = Input(s, 2);
  c->AdcDelay = 3e-6;
  c->DacDelay = 1e-6;
  s->ActualAdcChannels = 1;
  Assign_Strings(Settings_Setup.UserParam[0].Name, "Conc");
  Settings_Setup.UserParam[0].Value = 1.5;
  Settings_Setup.Temperature.Value = 21.0;
  ASSERT_TRUE(Setup(s));
  // The AD list is filled in by hand before the sweep fields are computed from it.
  AqDescr_StimRun.AdcList[0] = 2;
  ASSERT_TRUE(FillSweepFields_StimRun(true));
  EXPECT_EQ(AqDescr_StimRun.Series->NumberSweeps, 4);
  EXPECT_STREQ(AqDescr_StimRun.Series->SweepParam[0].Name, "Conc");
  EXPECT_DOUBLE_EQ(AqDescr_StimRun.Sweep->SweepUserValue[0], 1.5);
  EXPECT_DOUBLE_EQ(AqDescr_StimRun.Sweep->Temperature, 21.0);
  // The time offset is the AD delay minus the DA delay: 3e-6 - 1e-6 = 2e-6 s.
  EXPECT_DOUBLE_EQ(Traces(AqDescr_StimRun.Sweep)[0]->TimeOffset, 2e-6);
  EXPECT_TRUE(FillAmplFields_StimRun(1));
}

}  // namespace
