// The scan acquisition in the whole program: the stimulus sequence of a
// scan, its series and sweeps reserved in the data file and filled with
// NaN, samples written into place, traces stored and the acquisition ended.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "amplifier_front/PotSim.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfProcs.h"
#include "records/StatoTypes.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "secm_scan/ScanProgramFixture.h"

using scan_program::Num;

namespace {

// Child i of a sequence in the tree, taken as a channel; the tests use 1-based indices.
StimChannel* ChannelOf(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }

// -1 without a pool root. The tests compare differences from a starting count, so a sequence left
// behind shows as a nonzero "pool" value.
int32_t PoolCount() { return PgfPoolRoot_PgfBase != nullptr ? Entries_Tree(PgfPoolRoot_PgfBase) : -1; }

// A null channel is printed as "none", so a failed build still leaves a line to match.
void NoteChannel(const std::string& head, StimChannel* c) {
  if (c == nullptr) {
    Note(head + " none");
    return;
  }
  // "real" is bit 0 of CompMode only; the other bits are not printed.
  Note(head + " kind " + std::to_string(c->AdcMode) + " adc " + std::to_string(c->AdcChannel) + " unit " +
       c->AdcUnit + " dac " + std::to_string(c->DacMode) + " " + std::to_string(c->DacChannel) + " mode " +
       std::to_string(c->AmplMode) + " real " + std::to_string(c->CompMode & 1) + " name " + c->BuildInstruction);
}

// The sequences a scan builds, each deleted again.
bool Sequences() {
  // Taken before any build so that the "four" line can show nothing was left in the pool.
  const int32_t before = PoolCount();
  // One channel: the first code's trace name; the segment lasts the scan.
  Stimulation* s = BuildSequence_SECMAmpl(2e-3, 3, 1, 50, 5, 0, 0, "2D_Scan", "T1");
  Note("one channels " + std::to_string(s ? Entries_Tree(s) : -1) + " sweeps " +
       std::to_string(s ? s->NumberSweeps : -1) + " analysis " + (s ? s->AnalName : ""));
  NoteChannel("one ch1", s ? ChannelOf(s, 1) : nullptr);
  auto* seg = s ? static_cast<StimSegment*>(Get_Tree(ChannelOf(s, 1), 1)) : nullptr;
  Note("one segment " + (seg ? Num(seg->Duration) : std::string("none")));
  void* r = s;
  // Deleted through a void* variable, since Delete_Tree is handed r rather than s; each sequence
  // is removed before the next build.
  Delete_Tree(PgfPoolTree_PgfBase, r);
  // Constant-distance channels: Z position and Z slope.
  s = BuildSequence_SECMAmpl(1e-3, 1, 3, 10, 0, 7, 8, "ConstDist", "T3");
  NoteChannel("cd ch2", s ? ChannelOf(s, 2) : nullptr);
  NoteChannel("cd ch3", s ? ChannelOf(s, 3) : nullptr);
  r = s;
  Delete_Tree(PgfPoolTree_PgfBase, r);
  // Without a bipotentiostat the E-mon entry records the voltage monitor.
  s = BuildSequence_SECMAmpl(1e-3, 1, 2, 10, 0, 3, 0, "2D_Scan", "T2");
  NoteChannel("emon ch2", s ? ChannelOf(s, 2) : nullptr);
  r = s;
  Delete_Tree(PgfPoolTree_PgfBase, r);
  // A fourth channel: nothing is left in the pool.
  s = BuildSequence_SECMAmpl(1e-3, 1, 4, 10, 0, 2, 3, "2D_Scan", "T4");
  // The expectations require nil and a pool difference of 0. SequencesOfAScan also expects an
  // "undefined input_mode" alert among the recorded lines.
  Note(std::string("four ") + (s == nullptr ? "nil" : "built") + " pool " + std::to_string(PoolCount() - before));
  // The shear-force amplitude of a Stato P whose second channel is active:
  // amplifier mode and DA channel of the live state.
  const StatoState saved = State_StatoTypes;
  State_StatoTypes.ActiveChannel = 1;
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.StimDac = 3;
  s = BuildSequence_SECMAmpl(1e-3, 1, 1, 10, 4, 0, 0, "2D_Scan", "T5");
  NoteChannel("sf ch1", s ? ChannelOf(s, 1) : nullptr);
  State_StatoTypes = saved;
  r = s;
  Delete_Tree(PgfPoolTree_PgfBase, r);
  return true;
}

// A scan of two sweeps of two traces of 10 samples.
bool Acquisition() {
  const int32_t before = PoolCount();
  Stimulation* s = BuildSequence_SECMAmpl(1e-3, 2, 2, 10, 0, 3, 0, "2D_Scan", "ScanTest");
  // The expected "nil 1" shows the call clears the caller's pointer, and "pool 0" shows the
  // sequence left the pool once started.
  const bool started = ExecAndDelete_SECMAq(s, "m");
  Note(std::string("exec ") + std::to_string(started) + " nil " + std::to_string(s == nullptr) + " pool " +
       std::to_string(PoolCount() - before));
  // Scanning, acquiring and SECM acquisition running are each expected to be 1 while the scan
  // runs.
  Note("flags " + std::to_string(Scanning_SECMAq) + std::to_string(State_StimBase.Acquiring) +
       std::to_string(State_StimBase.SECMAqRunning));
  // A second start while this one runs.
  Stimulation* again = BuildSequence_SECMAmpl(1e-3, 1, 1, 10, 0, 0, 0, "2D_Scan", "Again");
  // Refused with the Notebook line "Cannot start a Scan while processing another one!", checked at
  // 588.
  Note("again " + std::to_string(ExecAndDelete_SECMAq(again, "m")));
  for (int32_t t = 1; t <= 2; ++t) {
    // Sweep and trace numbers are 1-based. Each reserved trace holds 10 NaN points at 0.001 m
    // apart.
    TraceRecord* trace = GetTrace_SECMAq(1, t);
    if (trace == nullptr) {
      Note("trace none");
      continue;
    }
    int32_t nans = 0;
    for (int32_t k = 0; k < trace->LoadedPoints; ++k) nans += std::isnan(trace->TraceData[k]) ? 1 : 0;
    Note("trace " + std::to_string(t) + " points " + std::to_string(trace->DataPoints) + " nan " +
         std::to_string(nans) + " x " + trace->XUnit + " interval " + Num(trace->XInterval));
  }
  // The arguments are value, sweep, trace and a 0-based index. Indices 3 and 9 succeed; 10, -1,
  // trace 3 and sweep 3 fail, giving "110000". The file shows 1.5 at the fourth point and 2.5 at
  // the tenth.
  Note("write " + std::to_string(WriteToTrace_SECMAq(1.5, 1, 1, 3)) + std::to_string(WriteToTrace_SECMAq(2.5, 1, 2, 9)) +
       std::to_string(WriteToTrace_SECMAq(9.0, 1, 1, 10)) + std::to_string(WriteToTrace_SECMAq(9.0, 1, 1, -1)) +
       std::to_string(WriteToTrace_SECMAq(9.0, 1, 3, 0)) + std::to_string(WriteToTrace_SECMAq(9.0, 3, 1, 0)));
  WriteTraceToDisk_SECMAq(1, 1);
  WriteTraceToDisk_SECMAq(1, 2);
  // The scan was built with 2 sweeps, so creating sweep 2 succeeds and sweep 3 fails ("10").
  Note("next " + std::to_string(CreateNextSweep_SECMAq(2, "m")) + std::to_string(CreateNextSweep_SECMAq(3, "m")));
  // Index 0 lands on the first point of sweep 2, trace 1, which is the -4 in "file 2 1".
  Note("sweep 2 write " + std::to_string(WriteToTrace_SECMAq(-4.0, 2, 1, 0)));
  // Sweep 2's second trace is never written; the file still holds it as 10 NaN.
  WriteTraceToDisk_SECMAq(2, 1);
  Stop_SECMAq();
  Note("stopped " + std::to_string(Scanning_SECMAq) + std::to_string(State_StimBase.Acquiring) +
       std::to_string(State_StimBase.SECMAqRunning));
  // A second stop must leave the flags cleared ("twice 00").
  Stop_SECMAq();
  Note("twice " + std::to_string(Scanning_SECMAq) + std::to_string(State_StimBase.Acquiring));
  // A normal acquisition refuses a scan.
  State_StimBase.Acquiring = true;
  Stimulation* busy = BuildSequence_SECMAmpl(1e-3, 1, 1, 10, 0, 0, 0, "2D_Scan", "Busy");
  const bool refused = !ExecAndDelete_SECMAq(busy, "m");
  Note("busy " + std::to_string(!refused) + " pool " + std::to_string(PoolCount() - before));
  State_StimBase.Acquiring = false;
  // NotebookLines keeps the lines, unlike TakeNotebookLines, so both refusals are collected here
  // at the end.
  for (const std::string& l : NotebookLines())
    if (l.find("Cannot start a Scan") != std::string::npos) Note("N " + l);
  return true;
}

}  // namespace

class ScanAcquisitionProgramTest : public ScanProgramFixture {};

TEST_F(ScanAcquisitionProgramTest, SequencesOfAScan) {
  const std::vector<std::string> seen = Record({Once([] { Sequences(); })}, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "one channels 1 sweeps 3 analysis 2D_Scan")) << all;
  EXPECT_TRUE(HasLine(seen, "one segment 0.1")) << all;
  EXPECT_NE(all.find("one ch1 kind 4 adc 82 unit \xA1 dac 1"), std::string::npos) << all;
  EXPECT_NE(all.find("real 1 name ;tcount=6,Name=\"SF-phase\",Yrange=180\n"), std::string::npos) << all;
  EXPECT_NE(all.find("cd ch2 kind 4 adc 83 unit m dac 0 0"), std::string::npos) << all;
  EXPECT_NE(all.find("cd ch3 kind 4 adc 84 unit V dac 0 0"), std::string::npos) << all;
  // The potential monitor of the simulated head's first channel.
  EXPECT_NE(all.find("emon ch2 kind 1 adc " + std::to_string(VmonAdc_PotSim)), std::string::npos) << all;
  EXPECT_NE(all.find("emon ch2 kind 1"), std::string::npos) << all;
  EXPECT_NE(all.find(" unit V dac 0 0"), std::string::npos) << all;
  EXPECT_TRUE(HasLine(seen, "four nil pool 0")) << all;
  EXPECT_TRUE(HasLine(seen, "alert SECM: undefined input_mode!")) << all;
  EXPECT_NE(all.find("sf ch1 kind 4 adc 81 unit V dac 1 3 mode 2"), std::string::npos) << all;
}

TEST_F(ScanAcquisitionProgramTest, SweepsReservedWrittenAndStored) {
  const std::vector<std::string> seen = Record({Once([] { Acquisition(); })}, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)));
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w)
      for (int32_t t = 1; t <= f.TracesIn(0, 1, w); ++t) {
        std::string line = "file " + std::to_string(w) + " " + std::to_string(t) + ":";
        for (float v : scan_program::Reals(f, f.Trace(0, 1, w, t))) line += " " + (std::isnan(v) ? "nan" : Num(v));
        Note(line);
      }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "exec 1 nil 1 pool 0")) << all;
  EXPECT_TRUE(HasLine(seen, "flags 111")) << all;
  EXPECT_TRUE(HasLine(seen, "again 0")) << all;
  EXPECT_TRUE(HasLine(seen, "N Cannot start a Scan while processing another one!")) << all;
  EXPECT_TRUE(HasLine(seen, "trace 1 points 10 nan 10 x m interval 0.001")) << all;
  EXPECT_TRUE(HasLine(seen, "trace 2 points 10 nan 10 x m interval 0.001")) << all;
  // Inside the trace only; a third trace and a third sweep do not exist.
  EXPECT_TRUE(HasLine(seen, "write 110000")) << all;
  EXPECT_TRUE(HasLine(seen, "next 10")) << all;
  EXPECT_TRUE(HasLine(seen, "sweep 2 write 1")) << all;
  EXPECT_TRUE(HasLine(seen, "stopped 000")) << all;
  EXPECT_TRUE(HasLine(seen, "twice 00")) << all;
  EXPECT_TRUE(HasLine(seen, "busy 0 pool 0")) << all;
  EXPECT_TRUE(HasLine(seen, "N Cannot start a Scan while acquiring!")) << all;
  EXPECT_TRUE(HasLine(seen, "opened 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 sweeps 2")) << all;
  EXPECT_TRUE(HasLine(seen, "file 1 1: nan nan nan 1.5 nan nan nan nan nan nan")) << all;
  EXPECT_TRUE(HasLine(seen, "file 1 2: nan nan nan nan nan nan nan nan nan 2.5")) << all;
  EXPECT_TRUE(HasLine(seen, "file 2 1: -4 nan nan nan nan nan nan nan nan nan")) << all;
  EXPECT_TRUE(HasLine(seen, "file 2 2: nan nan nan nan nan nan nan nan nan nan")) << all;
}

namespace {

// The probe's start on the XX axis, before the line.
constexpr double kStartXX = 50.0;

// The idle-call cap keeps a motor that never stops from hanging the test.
bool MotorsIdle() {
  AdvanceFakeClock(0.05);
  return !motor_IsMoving_SECMGlobal() || idleCalls > 200000;
}

// Unlike the raster tests, this waits only for the scan flag and the piezo relax, not the motors.
bool ScanEnded() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal) || idleCalls > 400000;
}

}  // namespace

// A line of the engine over the XX axis (speed given by its sign): the
// stored trace holds the simulator's current at each position.
TEST_F(ScanAcquisitionProgramTest, LinesOverTheSampleInBothDirections) {
  // A 100 µm stripe width gives alternating conducting and insulating bands of 100 µm each.
  sample.height = -5.0;  // the probe 5 µm above the surface
  sample.stripeWidth = 100.0;
  sample.tipRadius = 5.0;
  sample.noise = 0.0;
  std::vector<Step> steps;
  // One line with positive speed, then one with negative speed, each starting from XX 50.
  for (double speed : {10.0, -10.0}) {
    steps.push_back(Once([] {
      // Raw readings are the signals times the gain the program divides by.
      double scale = 0.0, offset = 0.0;
      SampleModel_SECMSim m = Sample_SECMSim();
      m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
      SetSample_SECMSim(m);
      // Axis 4 is the XX axis, moved to kStartXX before each line.
      motor_lauf_SECMGlobal(4, kStartXX);
    }));
    steps.push_back(MotorsIdle);
    steps.push_back(Once([speed] {
      Controls_SECMScan.listIndex = Map_ScanMode_To_ScanMenu(2);
      Controls_SECMScan.axisMode = 1;
      // Both choices give 1 µm per step: 100 µm over 101 samples, or 40 µm over 41. Sample i
      // therefore lies at the line's lower end plus i µm.
      Controls_SECMScan.xWidth = speed > 0 ? 100.0 : 40.0;
      Controls_SECMScan.xSamples = speed > 0 ? 101 : 41;
      SpeedAndDirection_SECMScan = speed;
      MinSpeed_SECMScan = 0.05;
      inChan_SECMScan[0] = 1;
      inChan_SECMScan[1] = inChan_SECMScan[2] = 0;
      StartTheScan();
      Note("flag " + std::to_string(ScanFlag_SECMScan()));

    }));
    steps.push_back(ScanEnded);
  }
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()));
    for (int32_t s = 1; s <= f.SeriesIn(0); ++s) {
      const SeriesRecord* series = f.Series(0, s);
      Note("record " + std::to_string(series->Scan.ScanMode) + " " + std::to_string(series->Scan.ScanAxis) + " " +
           Num(float(series->Scan.XIncrement)) + " " + Num(float(series->Scan.ScanSpeed)));
      const TraceRecord* t = f.Trace(0, s, 1, 1);
      if (t == nullptr) continue;
      Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints));
      const std::vector<float> v = scan_program::Reals(f, t);
      // Position i lies at the line's lower end + i µm.
      const double low = s == 1 ? kStartXX : kStartXX - 40.0;
      int32_t off = 0, nans = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        const double x = low + double(i);
        if (std::isnan(v[i])) {
          ++nans;
          continue;
        }
        // At a stripe's edge the sample may lie on either side.
        if (std::fabs(std::fmod(x, 100.0)) < 1.5 || std::fabs(std::fmod(x, 100.0)) > 98.5) continue;
        // An even band index is the conductor: 50..99 conducts, 100..150 does not.
        const bool conductor = (static_cast<long long>(std::floor(x / 100.0)) & 1) == 0;
        // The simulated ratio at 5 µm height and 5 µm radius, scaled to 1e-9; a sample off by more
        // than 2% counts as off.
        const double expected = 1e-9 * TipCurrentRatio_SECMSim(5.0, conductor, 5.0);
        if (std::fabs(v[i] - expected) > 0.02 * expected) ++off;
      }
      Note("line " + std::to_string(s) + " off " + std::to_string(off) + " nan " + std::to_string(nans));
    }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 2")) << all;
  // XIncrement is 1 µm in metres and the speed ±10 µm/s in m/s, printed as floats.
  EXPECT_TRUE(HasLine(seen, "record 2 1 9.99999997e-07 9.99999975e-06")) << all;
  EXPECT_TRUE(HasLine(seen, "record 2 1 9.99999997e-07 -9.99999975e-06")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 1e-06 101")) << all;
  EXPECT_TRUE(HasLine(seen, "line 1 off 0 nan 0")) << all;
  EXPECT_TRUE(HasLine(seen, "line 2 off 0 nan 0")) << all;
}

// A line over time: no motor moves, the samples are width / N seconds
// apart and the trace runs over seconds.
TEST_F(ScanAcquisitionProgramTest, LineOverTime) {
  const std::vector<std::string> seen = Record(
      {Once([] {
         // Clearing first makes the move count below see only this scan's commands.
         ClearCommands_SECMSim();
         Controls_SECMScan.listIndex = uint8_t(Map_ScanMode_To_ScanMenu(2));
         // Axis mode 0 scans over time. A width of 2.0 over 20 samples gives the expected 0.1 s
         // interval in "trace s 0.1 20".
         Controls_SECMScan.axisMode = 0;
         Controls_SECMScan.xWidth = 2.0;
         Controls_SECMScan.xSamples = 20;
         SpeedAndDirection_SECMScan = 1.0;
         inChan_SECMScan[0] = 5;  // shear-force amplitude
         inChan_SECMScan[1] = inChan_SECMScan[2] = 0;
         StartTheScan();
         Note("flag " + std::to_string(ScanFlag_SECMScan()));
       }),
       ScanEnded,
       Once([] {
         int32_t moves = 0;
         // Commands beginning "m " are counted as motor moves; none are expected.
         for (const std::string& c : Commands_SECMSim()) moves += c.rfind("m ", 0) == 0 ? 1 : 0;
         Note("moves " + std::to_string(moves));
       })},
      [](StoredFile& f) {
        const SeriesRecord* series = f.Series(0, 1);
        const TraceRecord* t = f.Trace(0, 1, 1, 1);
        if (series == nullptr || t == nullptr) return;
        // The series record is expected to carry axis 0 and speed 0 for a scan over time.
        Note("record " + std::to_string(series->Scan.ScanAxis) + " speed " + Num(series->Scan.ScanSpeed));
        int32_t nans = 0;
        for (float v : scan_program::Reals(f, t)) nans += std::isnan(v) ? 1 : 0;
        Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints) +
             " nan " + std::to_string(nans));
      });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "moves 0")) << all;
  EXPECT_TRUE(HasLine(seen, "record 0 speed 0")) << all;
  EXPECT_TRUE(HasLine(seen, "trace s 0.1 20 nan 0")) << all;
}
