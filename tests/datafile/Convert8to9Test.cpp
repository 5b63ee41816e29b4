/*
 * Checks the conversion of version-8 template (.pgf) and data (.pul) tree files to the present
 * format 1000. Pgf and Pul build those old files byte by byte from Layout records added to a
 * TreeImage, each Record call giving its child count, and the fixture writes them into the
 * temporary folder. The converters fill the fixture's tree handles and roots, which the tests walk
 * record by record with Get_Tree and Entries_Tree before TearDown shuts both trees down. Other
 * tests cover the version question, the backup copies written on request, and failures that must
 * leave both files untouched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "datafile/Convert8to9.h"
#include "tests/datafile/V8Fixture.h"

namespace {

// A version-8 template file: one sequence of two segments (10 ms at
// -0.08, 20 ms at 0.02) sampled at 1 ms, one AD trace, three triggers on
// DA 1, digital bit 2 and digital bit 5.
TreeImage Pgf(int32_t numberOfAdc = 1) {
  // One record size per level, root first: the 408-byte sequence and 50-byte segment layouts below
  // match the last two.
  TreeImage t(false, {2, 408, 50});
  // Record's second argument is the child count: one sequence under the root, two segments under
  // it, none under each segment.
  t.Record(PgfRoot(8, false), 1);
  Layout s(408, false);
  s.Text(0, "exp.pgf");
  s.Text(14, "IV");
  s.F64(28, 1e-3);
  s.F64(44, 2.0);
  s.I32(52, 4);
  s.I32(90, 2);           // leaks
  // Read back as the stimulus channel's LeakSize.
  s.F64(94, -0.5);
  const int16_t outputs[3] = {1, 7, 10};
  for (int i = 0; i < 3; ++i) {
    s.I16(120 + 28 * i, 2);            // trigger at the start of segment 2
    s.F64(122 + 28 * i, 0.003);        // + 3 ms
    s.F64(130 + 28 * i, 0.001);
    s.F64(138 + 28 * i, 5.0);
    s.U16(146 + 28 * i, static_cast<uint16_t>(outputs[i]));
  }
  s.I16(204, 3);
  s.I16(206, 1);
  s.I16(208, 2);
  s.I8(210, 1);           // traces not stored
  s.I8(211, 3);
  // A value of 2 adds the second channel that SecondChannelTakesTheTimingOfTheFirst inspects.
  s.I16(220, static_cast<int16_t>(numberOfAdc));
  s.I8(223, 1);           // relative to the holding
  s.I8(225, 1);           // logarithmic increments
  s.I16(226, 2);
  s.I16(228, 9);          // above 7: the configured current input
  s.Text(232, "A");
  s.I8(261, 3);
  s.I8(366, 3);           // current clamp
  t.Record(s, 2);
  Layout a(50, false);
  a.I8(0, 2);             // constant, not stored
  a.F64(2, -0.08);
  a.F64(10, 0.010);
  a.F64(18, 2.0);
  a.F64(34, 1.0);
  t.Record(a, 0);
  Layout b(50, false);
  b.I8(0, 4);             // sine
  b.I8(1, 1);             // at holding
  // Read back as Voltage, Duration, DeltaTFactor and DeltaTIncrement of segment 2.
  b.F64(2, 0.02);
  b.F64(10, 0.020);
  b.F64(18, 1.0);
  b.F64(34, 3.0);
  b.F64(42, 0.5);
  t.Record(b, 0);
  return t;
}

// A version-8 data file of one group, one series and the given sweeps
// (flags: leak, second trace, photometry points).
struct OldSweep {
  // leak and second each add a trace to the sweep; photo is the number of photometry points, 0 for
  // none.
  bool leak, second;
  int32_t photo;
};
TreeImage Pul(const std::vector<OldSweep>& sweeps) {
  // Four levels: root, group of 106 bytes, series of 440 and sweep of 216.
  TreeImage t(false, {438, 106, 440, 216});
  t.Record(PulRoot(8, false), 1);
  Layout g(106, false);
  g.Text(0, "E-3");
  g.Text(14, "the group");
  g.I32(94, 3);
  t.Record(g, 1);
  Layout s(440, false);
  s.F64(0, 50.0);
  s.F64(8, 2900.0);        // bandwidth
  s.F64(16, 0.07);
  s.F64(24, -0.04);
  s.F64(32, 5e6);
  s.F64(48, 1e-12);        // background noise
  s.F64(56, 22.5);         // temperature
  s.F64(64, 3.0);          // pipette pressure
  s.F64(72, 1.25);
  s.Text(80, "Force");
  s.Text(94, "N");
  s.I8(120, 1);
  s.Text(122, "old series");
  s.I32(306, 4);
  s.I32(310, 5);
  s.Text(314, "A");
  s.Text(316, "");
  s.F64(398, 12.0);
  s.I8(438, 1);
  // The series holds one sweep per entry of sweeps.
  t.Record(s, static_cast<int32_t>(sweeps.size()));
  int i = 0;
  for (const OldSweep& sweep : sweeps) {
    Layout w(216, false);
    w.F64(0, 60.0 + i);
    w.I32(8, 1);
    // Runs 1, 2, 3 and comes back as SweepCount; only the first sweep gets a label.
    w.I32(12, i + 1);
    w.I32(16, 3);
    w.I8(20, sweep.leak);
    w.I8(21, sweep.second);
    w.Text(22, i == 0 ? "first" : "");
    // Data start of the sweep, read back as the first trace's DataOffset 1000.
    w.I32(40, 1000);
    w.F64(48, 1e-12);
    w.F64(56, 1e-3);
    w.F64(96, 0.25);
    // 100 points per trace, read back as DataPoints.
    w.I32(120, 100);
    w.U16(128, (1u << 4) | (1u << 3));
    w.I32(130, sweep.photo);
    w.I8(174, 2);
    w.F64(176, 9.5);
    t.Record(w, 0);
    ++i;
  }
  return t;
}

class Convert8to9Test : public V8Fixture {
 protected:
  // Writes the image's bytes as the named file in the temporary folder.
  void Put(const char* name, const TreeImage& t) {
    temp_folder::Put(P(name), std::string(t.bytes.begin(), t.bytes.end()));
  }
  void TearDown() override {
    Shutdown_Tree(stimTree);
    Shutdown_Tree(dataTree);
    V8Fixture::TearDown();
  }
  // Filled by the converters and shut down in TearDown.
  TreeHandle stimTree = nullptr;
  StimRoot* stimRoot = nullptr;
  TreeHandle dataTree = nullptr;
  RootRecord* dataRoot = nullptr;
};

TEST_F(Convert8to9Test, VersionQuestion) {
  struct Case {
    int32_t version;
    const char* type;
    bool silent;
    const char* asked;
  } cases[] = {
      {8, "Stim", false, nullptr},
      {5, "Stim", false, "WARNING - Older 'Stim'-version: 5"},
      {5, "Stim", true, nullptr},
      {1000, "PGF", false, "File with present 'PGF'-version: 1000\r"},
      {9, "Pulsed", false, "WARNING - Newer 'Pulsed'-version: 9"},
      {0, "Pulsed", true, "WARNING - Unknown 'Pulsed'-version: 0"},
      {1001, "Stim", false, "WARNING - Unknown 'Stim'-version: 1001"},
  };
  // Each version runs twice, with nothing queued and with answer 1, and both checks must agree;
  // versions that ask nothing pass, asked ones beep once, default to button 2 and pass only on
  // answer 1, so with nothing queued they fail. Silent hides the older-version warning but not the
  // unknown one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    for (int answer : {0, 1}) {
      // Forgets earlier questions so each call's question is counted alone.
      Forget();
      if (answer) QueueChoice_Test(answer);
      const bool pgf = IsOldPgfVersion_Convert8to9(c.version, StrIn::C(c.type), c.silent);
      Forget();
      if (answer) QueueChoice_Test(answer);
      const bool pul = IsOldPulVersion_Convert8to9(c.version, StrIn::C(c.type), c.silent);
      EXPECT_EQ(pgf, pul);
      if (!c.asked) {
        EXPECT_TRUE(pgf);
        EXPECT_TRUE(Asked_Test().empty());
        continue;
      }
      ASSERT_EQ(Asked_Test().size(), 1u);
      EXPECT_EQ(Asked_Test()[0].text, c.asked);
      EXPECT_EQ(Asked_Test()[0].defaultButton, 2);  // "Skip"
      EXPECT_EQ(dialogs.Beeps(), 1);
      EXPECT_EQ(pgf, answer == 1);  // 1 is "Convert"
    }
  }
}

TEST_F(Convert8to9Test, SequencesChannelsSegmentsAndTriggers) {
  // Input code 9 in the sequence is above 7, so the stimulus channel takes its AD channel, 14,
  // from these settings.
  Settings_Setup.CurrentIn = 14;
  Settings_Setup.HoldOut = 6;
  Put("Exp.pgf", Pgf());
  ASSERT_TRUE(Pgf_Convert8to9(StrIn::C(P("Exp.pgf").c_str()), stimTree, stimRoot, false));
  // The success line follows the file's path.
  EXPECT_EQ(DefaultLines_Hooks.back(), P("Exp.pgf") + " - V8..    successfully converted ! ");
  ASSERT_EQ(Entries_Tree(stimRoot), 1);
  EXPECT_EQ(stimRoot->Version, 1000);
  auto* s = static_cast<Stimulation*>(Get_Tree(stimRoot, 1));
  EXPECT_STREQ(s->EntryName, "IV");
  EXPECT_STREQ(s->FileName, "exp.pgf");
  EXPECT_EQ(s->SampleInterval, 1e-3);
  EXPECT_EQ(s->SweepInterval, 2.0);
  EXPECT_EQ(s->NumberSweeps, 4);
  EXPECT_EQ(s->NumberOfLeaks, 2);
  EXPECT_EQ(s->DataStartSegment, 2);
  EXPECT_EQ(s->DataStartTime, 0.003);
  EXPECT_EQ(s->ActualAdcChannels, 1);
  EXPECT_EQ(s->ActualDacChannels, 3);  // stimulus, DA 1, the digital port
  EXPECT_TRUE(s->LockInEnabled);

  // One stimulus channel and exactly two trigger channels.
  ASSERT_EQ(Entries_Tree(s), 3);
  auto* c1 = static_cast<StimChannel*>(Get_Tree(s, 1));
  EXPECT_EQ(c1->AmplMode, 2);
  EXPECT_STREQ(c1->DacUnit, "A");
  EXPECT_FALSE(c1->StoreAdc);
  EXPECT_TRUE(c1->HoldLastSeg);
  EXPECT_EQ(c1->AdcChannel, 14);
  EXPECT_EQ(c1->AdcMode, 1);
  EXPECT_STREQ(c1->AdcUnit, "A");
  EXPECT_EQ(c1->DacChannel, 2);
  EXPECT_EQ(c1->DacMode, 1);
  EXPECT_EQ(c1->StimFlags, (1u << 0) | (1u << 1));
  EXPECT_EQ(c1->SineCycleMode, 1);
  EXPECT_TRUE(c1->LeakOn);
  EXPECT_EQ(c1->LeakSize, -0.5);
  EXPECT_EQ(c1->RelYSegment, 2);
  EXPECT_TRUE(c1->ChanFlag1);
  ASSERT_EQ(Entries_Tree(c1), 2);
  auto* g1 = static_cast<StimSegment*>(Get_Tree(c1, 1));
  auto* g2 = static_cast<StimSegment*>(Get_Tree(c1, 2));
  EXPECT_EQ(g1->SegmentClass, 0);
  EXPECT_EQ(g1->StoreKind, 0);
  EXPECT_EQ(g1->VoltageIncMode, 8);  // mode 3, logarithmic with a factor of 2
  EXPECT_EQ(g1->DurationIncMode, 3);
  EXPECT_EQ(g2->SegmentClass, 3);
  EXPECT_EQ(g2->StoreKind, 1);
  EXPECT_EQ(g2->VoltageSource, 1);
  EXPECT_EQ(g2->Voltage, 0.02);
  EXPECT_EQ(g2->Duration, 0.020);
  EXPECT_EQ(g2->DeltaTFactor, 3.0);
  EXPECT_EQ(g2->DeltaTIncrement, 0.5);
  EXPECT_EQ(g2->VoltageIncMode, 3);
  EXPECT_EQ(g2->DurationIncMode, 8);

  struct Trig {
    uint8_t mode;
    int16_t channel, bit;
  } expected[] = {{1, 1, 0}, {3, 0, 2}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Trigger channels follow the stimulus channel as entries 2 and 3.
    auto* c = static_cast<StimChannel*>(Get_Tree(s, i + 2));
    EXPECT_EQ(c->DacMode, expected[i].mode);
    EXPECT_EQ(c->DacChannel, expected[i].channel);
    EXPECT_EQ(c->DigitalBit, expected[i].bit);
    EXPECT_TRUE(c->OwnTime);
    EXPECT_EQ(c->AdcMode, 0);
    EXPECT_FALSE(c->StoreAdc);
    ASSERT_EQ(Entries_Tree(c), 3);
    // Segment 2 starts after the unstored 10 ms, which count no samples,
    // so the trigger comes after 3 ms.
    const double durations[3] = {0.003, 0.001, 1e-3};
    const double levels[3] = {0.0, 5.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      auto* g = static_cast<StimSegment*>(Get_Tree(c, k + 1));
      EXPECT_DOUBLE_EQ(g->Duration, durations[k]);
      EXPECT_EQ(g->Voltage, levels[k]);
    }
  }
}

TEST_F(Convert8to9Test, SecondChannelTakesTheTimingOfTheFirst) {
  Settings_Setup.VoltageIn = 15;
  TreeImage t = Pgf(2);
  Layout none(2, false);  // no triggers
  // The offset passes the bytes before the sequence record and lands on its byte 204, where Pgf
  // stored the trigger count 3; two zero bytes remove all triggers.
  std::memcpy(&t.bytes[8 + 12 + 2 + 4 + 204], none.data(), 2);
  Put("two.pgf", t);
  ASSERT_TRUE(Pgf_Convert8to9(StrIn::C(P("two.pgf").c_str()), stimTree, stimRoot, false));
  auto* s = static_cast<Stimulation*>(Get_Tree(stimRoot, 1));
  ASSERT_EQ(Entries_Tree(s), 2);
  auto* c2 = static_cast<StimChannel*>(Get_Tree(s, 2));
  EXPECT_EQ(c2->AdcMode, 1);
  EXPECT_EQ(c2->AdcChannel, 0);
  EXPECT_STREQ(c2->AdcUnit, "V");
  EXPECT_STREQ(c2->DacUnit, "V");
  EXPECT_EQ(c2->DacMode, 0);
  ASSERT_EQ(Entries_Tree(c2), 2);
  // The second channel copies the first channel's segment timing, duration 0.020 and delta-T
  // factor 3.0, but none of its voltages: level 0, source 0, factor 1, class 0.
  auto* g = static_cast<StimSegment*>(Get_Tree(c2, 2));
  EXPECT_EQ(g->Duration, 0.020);
  EXPECT_EQ(g->DeltaTFactor, 3.0);
  EXPECT_EQ(g->Voltage, 0.0);
  EXPECT_EQ(g->VoltageSource, 0);
  EXPECT_EQ(g->DeltaVFactor, 1.0);
  EXPECT_EQ(g->SegmentClass, 0);
  EXPECT_EQ(s->DataStartSegment, 0);
}

TEST_F(Convert8to9Test, TracesOfASweepAndTheirSampleOffsets) {
  Put("d.pgf", Pgf());
  // Sweeps: leak and second trace; photometry only, 40 points; all three together.
  Put("d.pul", Pul({{true, true, 0}, {false, false, 40}, {true, true, 40}}));
  ASSERT_TRUE(PulAndPgf_Convert8to9(StrIn::C(P("d.pgf").c_str()), StrIn::C(P("d.pul").c_str()),
                                    stimTree, stimRoot, dataTree, dataRoot, false));
  EXPECT_EQ(dataRoot->RootVersion, 1000);
  EXPECT_STREQ(dataRoot->RootText, "root text");
  EXPECT_EQ(dataRoot->StartTime, 1234.5);
  auto* g = static_cast<GroupRecord*>(Get_Tree(dataRoot, 1));
  EXPECT_STREQ(g->GroupText, "the group");
  EXPECT_EQ(g->ExperimentNumber, 3);
  auto* s = static_cast<SeriesRecord*>(Get_Tree(g, 1));
  EXPECT_STREQ(s->SeriesLabel, "IV");
  EXPECT_STREQ(s->SeriesComment, "old series");
  // Comes from the sequence, 4, not from the three sweeps stored.
  EXPECT_EQ(s->NumberSweeps, 4);
  EXPECT_STREQ(s->UserParam[0].Name, "Force");
  EXPECT_EQ(s->UserParamValue[0], 1.25);
  // The series' background noise lands in user parameter 2.
  EXPECT_STREQ(s->UserParam[2].Name, "BackgroundNoise");
  EXPECT_EQ(s->UserParamValue[2], 1e-12);
  EXPECT_STREQ(s->UserParam[3].Name, "");  // not in this edition
  EXPECT_EQ(s->LockIn.MeasuredPhase, 12.0);
  EXPECT_TRUE(s->LockIn.MeasuredValid);

  struct Expected {
    const char* label;
    int32_t offset, points;
    double factor;
  };
  // Trace records list Current, Voltage, Photo, Leak, but the samples lie in the order current,
  // leak, second trace, photometry, each 100-point trace taking 200 bytes: sweep 3 gives 1000,
  // 1200 for the leak, 1400 for the voltage and 1600 for photometry, and a missing trace leaves no
  // gap, so photometry in sweep 2 starts at 1200.
  const std::vector<std::vector<Expected>> sweeps = {
      {{"Current", 1000, 100, 1e-12}, {"Voltage", 1400, 100, 1e-3}, {"Leak_1", 1200, 100, 1e-12}},
      {{"Current", 1000, 100, 1e-12}, {"Photo", 1200, 40, 1.0}},
      {{"Current", 1000, 100, 1e-12},
       {"Voltage", 1400, 100, 1e-3},
       {"Photo", 1600, 40, 1.0},
       {"Leak_1", 1200, 100, 1e-12}},
  };
  ASSERT_EQ(Entries_Tree(s), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* w = static_cast<SweepRecord*>(Get_Tree(s, i + 1));
    EXPECT_EQ(w->SweepCount, i + 1);
    EXPECT_EQ(w->StimCount, 1);
    EXPECT_EQ(w->SweepTimer, 9.5);
    EXPECT_EQ(w->Temperature, 22.5);
    ASSERT_EQ(Entries_Tree(w), static_cast<int32_t>(sweeps[i].size()));
    for (size_t k = 0; k < sweeps[i].size(); ++k) {
      SCOPED_TRACE(k);
      const Expected& e = sweeps[i][k];
      auto* t = static_cast<TraceRecord*>(Get_Tree(w, static_cast<int32_t>(k + 1)));
      EXPECT_STREQ(t->TraceLabel, e.label);
      EXPECT_EQ(t->DataOffset, e.offset);
      EXPECT_EQ(t->DataPoints, e.points);
      EXPECT_EQ(t->DataFactor, e.factor);
      EXPECT_EQ(t->XInterval, 1e-3);
      EXPECT_EQ(t->XStart, 3e-3);  // the data delay: 3 samples
      EXPECT_EQ(t->InternalSolution, 4);
      EXPECT_EQ(t->ExternalSolution, 5);
      EXPECT_EQ(t->SealResistance, 3.0);  // this edition keeps the pressure there
      EXPECT_TRUE(t->DataKind & LittleEndianBit_Pulsed);
    }
    auto* main = static_cast<TraceRecord*>(Get_Tree(w, 1));
    EXPECT_EQ(main->DataFormat, 2);
    EXPECT_EQ(main->ZeroData, 0.25);
    EXPECT_EQ(main->Bandwidth, 2900.0);
    // 32768 times the trace's DataFactor of 1e-12.
    EXPECT_EQ(main->YRange, 32768 * 1e-12);
    EXPECT_TRUE(main->DataKind & IMonBit_Pulsed);
  }
  auto* first = static_cast<SweepRecord*>(Get_Tree(s, 1));
  EXPECT_STREQ(first->SweepLabel, "first");
  auto* main = static_cast<TraceRecord*>(Get_Tree(first, 1));
  EXPECT_EQ(main->LeakTraces, 1);
  EXPECT_EQ(main->LeakCount, 3);
  auto* second = static_cast<TraceRecord*>(Get_Tree(first, 2));
  EXPECT_STREQ(second->YUnit, "V");
  EXPECT_EQ(second->ADChannel, 2);
  auto* leak = static_cast<TraceRecord*>(Get_Tree(first, 3));
  EXPECT_TRUE(leak->DataKind & LeakBit_Pulsed);
  EXPECT_EQ(leak->AverageCount, 6);  // 3 averages x 2 leaks
  EXPECT_EQ(leak->LeakCount, 1);
  // The photometry trace of sweep 2, its second trace.
  auto* photo = static_cast<TraceRecord*>(Get_Tree(Get_Tree(s, 2), 2));
  EXPECT_EQ(photo->YRange, 10.24);

  // The holding of the series (mode 1: 0.07 below the cell potential)
  // goes into the current channel of its sequence.
  auto* c1 = static_cast<StimChannel*>(Get_Tree(Get_Tree(stimRoot, 1), 1));
  // The series values -0.04 and 0.07 give -0.04 - 0.07 = -0.11, compared with a tolerance because
  // the difference is computed in floating point.
  EXPECT_DOUBLE_EQ(c1->Holding, -0.11);
}

TEST_F(Convert8to9Test, StoringKeepsTheOldFileAsBackup) {
  const TreeImage old = Pgf();
  Put("Exp.pgf", old);
  // Snapshot of the old bytes, compared with the file after each conversion.
  const std::vector<uint8_t> oldBytes = FileBytes("Exp.pgf");
  // Without a backup nothing on disk changes.
  ASSERT_TRUE(Pgf_Convert8to9(StrIn::C(P("Exp.pgf").c_str()), stimTree, stimRoot, false));
  EXPECT_EQ(FileBytes("Exp.pgf"), oldBytes);
  EXPECT_FALSE(temp_folder::Exists(P("Exp_v8.pgf")));
  // Releases the first tree so the second conversion can fill stimTree anew.
  Shutdown_Tree(stimTree);

  ASSERT_TRUE(Pgf_Convert8to9(StrIn::C(P("Exp.pgf").c_str()), stimTree, stimRoot, true));
  EXPECT_EQ(FileBytes("Exp_v8.pgf"), oldBytes);
  // The new tree stands under the old name.
  TreeHandle back = Define_Tree("Back.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                                FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  // sizes has 8 entries, so 7 is the highest index passed to TreeSizesOut.
  int32_t levels = 0, sizes[8] = {};
  void* r = nullptr;
  // Zero means loaded; the stored file has four levels and version 1000.
  ASSERT_EQ(Load_TreeFiles(StrIn::C(P("Exp.pgf").c_str()), nullptr, back, levels,
                           TreeSizesOut(sizes, 7), r),
            0);
  EXPECT_EQ(levels, 4);
  EXPECT_EQ(static_cast<StimRoot*>(r)->Version, 1000);
  EXPECT_STREQ(static_cast<Stimulation*>(Get_Tree(r, 1))->EntryName, "IV");
  Shutdown_Tree(back);

  // Data and template file together: both get their backups.
  Put("D.pgf", old);
  Put("D.pul", Pul({{false, false, 0}}));
  ASSERT_TRUE(PulAndPgf_Convert8to9(StrIn::C(P("D.pgf").c_str()), StrIn::C(P("D.pul").c_str()),
                                    stimTree, stimRoot, dataTree, dataRoot, true));
  EXPECT_TRUE(temp_folder::Exists(P("D_v8.pgf")));
  EXPECT_TRUE(temp_folder::Exists(P("D_v8.pul")));
}

TEST_F(Convert8to9Test, FailedConversionsLeaveTheOldFiles) {
  Put("F.pgf", Pgf());
  TreeImage pul = Pul({{true, false, 0}});
  struct Case {
    const char* what;
    std::vector<uint8_t> pgf, pul;
    const char* line;
  };
  std::vector<Case> cases;
  // Drops the data file's last 10 bytes.
  std::vector<uint8_t> cut(pul.bytes.begin(), pul.bytes.end() - 10);
  cases.push_back({"truncated data file", Pgf().bytes, cut, "  -> Error loading PulsedTree - "});
  // 300 bytes of 0x5A, no valid tree.
  std::vector<uint8_t> garbage(300, 0x5A);
  cases.push_back({"garbage template", garbage, pul.bytes, "  -> Error loading StimTree - "});
  TreeImage v9 = Pgf();
  v9.bytes[8 + 12] = 9;  // an unknown version, refused by default
  cases.push_back({"unknown version", v9.bytes, pul.bytes, "  -> Error loading StimTree - "});
  // A sequence with no segments, trigger count 3 at 204 and 2 AD channels at 220.
  TreeImage noSegments(false, {2, 408, 50});
  noSegments.Record(PgfRoot(8, false), 1);
  Layout seq(408, false);
  seq.I16(204, 3);
  seq.I16(220, 2);
  noSegments.Record(seq, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDefaults_Hooks();
    // Writes the case's bytes under the fixed names each round, so the comparisons below check
    // this case alone.
    temp_folder::Put(P("F.pgf"), std::string(c.pgf.begin(), c.pgf.end()));
    temp_folder::Put(P("F.pul"), std::string(c.pul.begin(), c.pul.end()));
    EXPECT_FALSE(PulAndPgf_Convert8to9(StrIn::C(P("F.pgf").c_str()), StrIn::C(P("F.pul").c_str()),
                                       stimTree, stimRoot, dataTree, dataRoot, true));
    // A failed conversion leaves both handles null, both files byte for byte as written and no
    // backup, even with backups requested.
    EXPECT_EQ(stimTree, nullptr);
    EXPECT_EQ(dataTree, nullptr);
    EXPECT_EQ(FileBytes("F.pgf"), c.pgf);
    EXPECT_EQ(FileBytes("F.pul"), c.pul);
    EXPECT_FALSE(temp_folder::Exists(P("F_v8.pgf")));
    bool found = false;
    // The line goes on after the file's name.
    for (const std::string& l : DefaultLines_Hooks) found |= l.find(c.line) != std::string::npos;
    EXPECT_TRUE(found);
  }
  // A sequence without segments and with three triggers converts.
  Put("N.pgf", noSegments);
  ASSERT_TRUE(Pgf_Convert8to9(StrIn::C(P("N.pgf").c_str()), stimTree, stimRoot, false));
  auto* s = static_cast<Stimulation*>(Get_Tree(stimRoot, 1));
  EXPECT_EQ(Entries_Tree(Get_Tree(s, 1)), 0);
  // The second AD channel became the first trigger's, the second trigger
  // got a channel of its own.
  ASSERT_EQ(Entries_Tree(s), 3);
  EXPECT_EQ(static_cast<StimChannel*>(Get_Tree(s, 2))->DacMode, 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(s, 3)), 3);
}

}  // namespace
