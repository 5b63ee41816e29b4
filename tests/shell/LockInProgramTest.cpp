// The whole program with `make run`'s configuration, headless, the lock-in
// switched on and a stimulus pool of three lock-in sequences: a 10 mV sine
// on DA 2 (outside the potentiostat) at 10 Hz, 100 Hz and 1 kHz, sampled at
// 10 us on AD 2, which reads the interface's model cell (Rs 1 kOhm in
// series with Rp 10 kOhm || 1 uF, no noise) in amperes by its scale; result
// channels Real(Y), Imag(Y), Admit(Y), Phase, Real(Z), Imag(Z), Imp|Z| and
// Avg; manual calibration with phase 0 and attenuation 1. The user stores
// one series of each; the data file reopened read only holds the cell's
// admittance as the simulator samples it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/tanq/TanqSim.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

struct Frequency {
  const char* name;
  double hz;
  int32_t cycles;
  int32_t skip;
};
constexpr Frequency kFrequencies[3] = {{"LI10", 10.0, 8, 2}, {"LI100", 100.0, 30, 5}, {"LI1k", 1000.0, 60, 10}};
constexpr int16_t kKinds[8] = {4, 5, 10, 11, 12, 13, 14, 7};
constexpr double kGain = 1.0e5;  // model-cell volts per ampere on AD 2

// One lock-in sequence: channel 1 puts the sine out on DA 2 and records
// AD 2; channels 2.. are its result channels.
bool AddSequence(const Frequency& f, int32_t position) {
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, position));
  if (sequence == nullptr) sequence = static_cast<Stimulation*>(Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, StrIn::C(f.name));
  sequence->SampleInterval = 1e-5;
  auto* stimulus = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (stimulus == nullptr) stimulus = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  if (stimulus == nullptr) return false;
  FillDefaultChannel_PgfPool(stimulus);
  stimulus->DacChannel = 2;
  stimulus->AdcChannel = 2;
  stimulus->AdcMode = 1;
  stimulus->LinkChannel = 1;
  stimulus->StimFlags = static_cast<uint16_t>(stimulus->StimFlags | (1u << 3));
  stimulus->SineCycleMode = 2;
  stimulus->SineCycle = 1.0 / f.hz;
  stimulus->SineAmplitude = 0.01;
  stimulus->SineAverage = 1;
  stimulus->SineSkip = f.skip;
  Assign_Strings(stimulus->AdcUnit, "A");
  while (Entries_Tree(stimulus) > 1) {
    void* last = Get_Tree(stimulus, Entries_Tree(stimulus));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  auto* sine = static_cast<StimSegment*>(Get_Tree(stimulus, 1));
  if (sine == nullptr) sine = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, stimulus));
  if (sine == nullptr) return false;
  FillDefaultStimSegment_PgfPool(sequence, sine);
  sine->SegmentClass = 3;
  sine->Voltage = 0.0;
  sine->Duration = f.cycles / f.hz;
  for (int16_t kind : kKinds) {
    auto* result = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
    if (result == nullptr) return false;
    FillDefaultChannel_PgfPool(result);
    result->DacMode = 0;
    result->StimFlags = 0;
    result->AdcMode = 4;
    result->AdcChannel = kind;
    result->LinkChannel = 1;
    auto* segment = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, result));
    if (segment == nullptr) return false;
    FillDefaultStimSegment_PgfPool(sequence, segment);
    segment->Duration = f.cycles / f.hz;
  }
  return true;
}

bool WriteLockInPool() {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  for (int32_t i = 0; i < 3; ++i)
    if (!AddSequence(kFrequencies[i], i + 1)) return false;
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

// The admittance the lock-in must find in the samples the simulator
// gives: the DA holds each rounded step (3200 units per volt) for one
// interval, the cell's capacitor follows it exactly, and the AD input reads
// the current as the step begins; correlated over the cycles after those
// skipped. Real and imaginary part.
void SampledCell(const Frequency& f, double& re, double& im) {
  const double rs = 1.0e3, rm = 1.0e4, cm = 1.0e-6, dt = 1.0e-5, amplitude = 0.01;
  const int32_t n = int32_t(std::lround(1.0 / f.hz / dt));
  const double tau = cm * rs * rm / (rs + rm), decay = std::exp(-dt / tau);
  double vc = 0.0, x = 0.0, y = 0.0;
  for (int32_t k = 0; k < n * f.cycles; ++k) {
    const double angle = 2.0 * M_PI * (k % n) / n;
    const double v = std::round(amplitude * std::sin(angle) * 3200.0) / 3200.0;
    const double i = (v - vc) / rs;
    const double vinf = v * rm / (rs + rm);
    vc = vinf + (vc - vinf) * decay;
    if (k < n * f.skip) continue;
    x += i * std::sin(angle);
    y += i * std::cos(angle);
  }
  const double scale = 2.0 / (double(n) * (f.cycles - f.skip) * amplitude);
  re = x * scale;
  im = y * scale;
}

std::vector<float> Reals(const StoredFile& file, const TraceRecord* trace) {
  std::vector<float> v;
  if (trace == nullptr || trace->DataFormat != 2 || trace->DataPoints <= 0) return v;
  v.resize(size_t(trace->DataPoints));
  if (!ReadTraceData_DataFile(trace, file.trees().DataFile, trace->DataOffset, trace->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(trace), false))
    v.clear();
  return v;
}

// The mean of the points that carry a value.
double Mean(const std::vector<float>& v) {
  double sum = 0.0;
  int32_t n = 0;
  for (float x : v)
    if (std::isfinite(x)) sum += x, ++n;
  return n > 0 ? sum / n : NAN;
}

}  // namespace

class LockInProgramTest : public ProgramRunFixture {
 protected:
  void Prepare() {
    WriteConfiguration();
    Settings_Setup.LockInOn = true;
    Settings_Setup.AdcTheo[2].Value = 1.0 / kGain;
    Settings_Setup.AdcTheo[2].StoredValue = 1.0 / kGain;
    Assign_Strings(Settings_Setup.AdcTheo[2].Unit, "A");
    ASSERT_TRUE(WriteLockInPool());
    StoreConfiguration();
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.rs = 1.0e3;
    board.cell.rm = 1.0e4;
    board.cell.cm = 1.0e-6;
    board.cell.gain = kGain;
    board.cell.offset = 0.0;
    board.cell.noise = 0.0;
    Configure_TanqSim(board);
  }
};

TEST_F(LockInProgramTest, ThreeFrequenciesOnTheModelCellGiveItsAdmittance) {
  Prepare();
  std::string dat;
  Then(NoDataFileAtStart);
  Then([&dat] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    return true;
  });
  Then(RecordingEnded);
  Then([] {
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool + 2);
    return true;
  });
  Then(RecordingEnded);
  Then([] {
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool + 4);
    return true;
  });
  Then(RecordingEnded);
  ThenQuit();
  Run();
  ASSERT_FALSE(dat.empty()) << Said();
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(3, file.AllSeries()) << Said();

  struct Expected {
    double realY, imagY, phase, impZ, imagZ;
  };
  const Expected expected[3] = {{9.3866e-5, 5.1758e-5, 28.873, 9329.2, NAN},
                                {3.1455e-4, 3.9153e-4, 51.222, 1991.12, NAN},
                                {9.7297e-4, 1.5442e-4, 9.018, 1015.08, 159.11}};
  for (int32_t s = 1; s <= 3; ++s) {
    std::map<std::string, double> mean;
    std::map<std::string, int32_t> points;
    for (int32_t k = 1; k <= file.TracesIn(1, s, 1); ++k) {
      TraceRecord* t = file.Trace(1, s, 1, k);
      const std::vector<float> v = Reals(file, t);
      // Labels carry the amplifier's index: "Real(Y)_1".
      std::string label = t->TraceLabel;
      if (label.size() > 2 && label.compare(label.size() - 2, 2, "_1") == 0) label.resize(label.size() - 2);
      mean[label] = Mean(v);
      points[label] = int32_t(v.size());
    }
    const Frequency& f = kFrequencies[s - 1];
    const Expected& e = expected[s - 1];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(points["Real(Y)"], f.cycles);
    EXPECT_EQ(points["Avg"], int32_t(std::lround(1.0 / f.hz / 1e-5)));
    // The samples as the simulator gives them: within 0.5 % and 0.2 degrees.
    double re = 0.0, im = 0.0;
    SampledCell(f, re, im);
    const double h = re * re + im * im;
    EXPECT_NEAR(mean["Real(Y)"], re, 0.005 * re);
    EXPECT_NEAR(mean["Imag(Y)"], im, 0.005 * im);
    EXPECT_NEAR(mean["Phase"], std::atan(im / re) * 180.0 / M_PI, 0.2);
    EXPECT_NEAR(mean["Admit(Y)"], std::sqrt(h), 0.005 * std::sqrt(h));
    EXPECT_NEAR(mean["Real(Z)"], re / h, 0.005 * re / h);
    EXPECT_NEAR(mean["Imag(Z)"], im / h, 0.005 * im / h);
    EXPECT_NEAR(mean["Imp|Z|"], 1.0 / std::sqrt(h), 0.005 / std::sqrt(h));
    // The cell itself: the AD reads the current as each held step begins,
    // which puts the imaginary part up to 0.7 % above the cell's own.
    EXPECT_NEAR(mean["Real(Y)"], e.realY, 0.005 * e.realY);
    EXPECT_NEAR(mean["Imag(Y)"], e.imagY, 0.008 * e.imagY);
    EXPECT_NEAR(mean["Phase"], e.phase, 0.2);
    EXPECT_NEAR(mean["Imp|Z|"], e.impZ, 0.006 * e.impZ);
    if (std::isfinite(e.imagZ)) { EXPECT_NEAR(mean["Imag(Z)"], e.imagZ, 0.006 * e.imagZ); }
  }
}
