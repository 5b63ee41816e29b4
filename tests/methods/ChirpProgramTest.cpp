// Chirp spectroscopy in the whole program, headless, with "SpectroscopyOn":
// a channel of two spectroscopy chirp segments (10 us, 4096 points, 8
// points per cycle, the first skipped) drives the model cell Rs + (Rp || C)
// and records its current, with the result channels Real(Z), -Imag(Z),
// Imp|Z| and Phase. After the sweep the stored spectra hold 511 points at
// (i + 1) x 24.4 Hz equal to the cell's impedance up to a tenth of the
// sampling rate. When the user then marks the series in the Replay window
// and has the "Spectroscopy Configuration" window create Admit(Y) and
// Real(Y) as well, the data file read back holds them with the cell's
// admittance beside the recomputed spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "method_window/ChirpDialog.h"
#include "measure/ChirpReal.h"
#include "methods/Chirp.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/tanq/TanqSim.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"

namespace {

constexpr double kGain = 1.0e4;
constexpr double kRs = 1.0e3, kRp = 1.0e4, kC = 1.0e-6;
constexpr double kInterval = 1.0e-5;
constexpr int32_t kPoints = 4096;

// What the stimulus of bin k put out: the spectroscopy chirp's start is
// smoothed, so each bin carries the ideal chirp's value times this ratio
// (the transform divides by the ideal one).
std::vector<std::complex<double>> TemplateRatio() {
  std::vector<float> work(4 * kPoints), smoothed(kPoints);
  MakeChirp_ChirpReal(kPoints, work.data());
  const float* ideal = work.data() + 2 * kPoints;
  Stimulation sequence{};
  sequence.SampleInterval = kInterval;
  StimChannel channel{};
  channel.ChirpKind = 2;
  int32_t pre = 0;
  MakeChirpTemplate_Chirp(&sequence, &channel, nullptr, 1, kPoints * kInterval, kPoints, smoothed.data(), pre);
  std::vector<std::complex<double>> ratio(kPoints / 2);
  for (int32_t k = 1; k < kPoints / 2; ++k) {
    std::complex<double> a = 0.0, b = 0.0;
    for (int32_t t = 0; t < kPoints; ++t) {
      const std::complex<double> w = std::polar(1.0, -2.0 * M_PI * double((int64_t(k) * t) % kPoints) / kPoints);
      a += double(smoothed[t]) * w;
      b += double(ideal[t]) * w;
    }
    ratio[k] = a / b;
  }
  return ratio;
}

// The cell as the simulated interface presents it to the transform. The
// interface holds each output value for an interval and reports the mean
// cell current over it; for this cell (tau = C Rs Rp / (Rs + Rp), k = Rp /
// (Rs + Rp), a = e^(-dt / tau)) that is exactly the sampled admittance
// ((1 - k) dt + k tau (1 - a) - k tau (1 - a)^2 z^-1 / (1 - a z^-1)) / (Rs dt).
// Against a sampling interface it lags half an interval and lacks the
// hold's sin(x) / x (x = pi f dt), which the transform puts in; and the
// cell answers the smoothed chirp.
std::complex<double> CellImpedance(double f, std::complex<double> stimulus) {
  const double tau = kC * kRs * kRp / (kRs + kRp), k = kRp / (kRs + kRp), a = std::exp(-kInterval / tau);
  const double x = M_PI * f * kInterval;
  const std::complex<double> zInverse = std::polar(1.0, -2.0 * x);
  const std::complex<double> y =
      ((1.0 - k) * kInterval + k * tau * (1.0 - a) - k * tau * (1.0 - a) * (1.0 - a) * zInverse / (1.0 - a * zInverse)) /
      (kRs * kInterval);
  const std::complex<double> seen = y * std::polar(1.0, -x) / (std::sin(x) / x);
  return 1.0 / (seen * stimulus);
}

StimSegment* AddSegment(Stimulation* sequence, StimChannel* channel, uint8_t cls, double duration) {
  auto* s = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, channel));
  if (s == nullptr) return nullptr;
  FillDefaultStimSegment_PgfPool(sequence, s);
  s->SegmentClass = cls;
  s->Voltage = 0.0;
  s->Duration = duration;
  return s;
}

// The pool's first sequence: channel 1 puts out the chirps and records the
// current; channels 2 .. 5 are its result channels.
bool WritePool() {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "Chirp");
  sequence->SampleInterval = kInterval;
  sequence->NumberSweeps = 1;
  auto* stimulus = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (stimulus == nullptr) return false;
  FillDefaultChannel_PgfPool(stimulus);
  stimulus->DacChannel = 2;
  stimulus->AdcChannel = 2;
  stimulus->AdcMode = 1;
  stimulus->LinkChannel = 1;
  stimulus->StimFlags = static_cast<uint16_t>(stimulus->StimFlags | kUseForSpectroscopy_Chirp);
  stimulus->ChirpKind = 2;
  stimulus->ChirpAmplitude = 0.1;
  stimulus->ChirpMinPoints = 8;
  stimulus->ChirpSkip = 1;
  Assign_Strings(stimulus->AdcUnit, "A");
  while (Entries_Tree(stimulus) > 0) {
    void* last = Get_Tree(stimulus, Entries_Tree(stimulus));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  const double chirp = kPoints * kInterval;
  if (!AddSegment(sequence, stimulus, 5, chirp) || !AddSegment(sequence, stimulus, 5, chirp))
    return false;
  for (int32_t kind : {RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp, Phase_Chirp}) {
    auto* result = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
    if (result == nullptr) return false;
    FillDefaultChannel_PgfPool(result);
    result->DacMode = 0;
    result->StimFlags = 0;
    result->AdcMode = 4;
    result->AdcChannel = static_cast<int16_t>(kind);
    result->LinkChannel = 1;
    if (!AddSegment(sequence, result, 0, chirp) || !AddSegment(sequence, result, 0, chirp))
      return false;
  }
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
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

std::string Num(double x) {
  char t[40];
  std::snprintf(t, sizeof t, "%.9g", x);
  return t;
}

double Value(const std::vector<std::string>& seen, const std::string& name) {
  for (const std::string& l : seen)
    if (l.rfind(name + " ", 0) == 0) return std::atof(l.c_str() + name.size() + 1);
  return NAN;
}

// The spectra of the stored sweep against the cell: the largest relative
// error of Real(Z), -Imag(Z) and |Z| (of |Z|) and of the phase (degrees) up
// to a tenth of the sampling rate, noted with the point counts.
void NoteSpectra(const StoredFile& f, const std::string& prefix) {
  const std::vector<std::complex<double>> stimulus = TemplateRatio();
  const int32_t traces = f.TracesIn(1, 1, 1);
  for (int32_t kind : {RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp, Phase_Chirp, RealY_Chirp, AdmitY_Chirp}) {
    const TraceRecord* found = nullptr;
    for (int32_t k = 1; k <= traces; ++k) {
      TraceRecord* t = f.Trace(1, 1, 1, k);
      if (IsChirpTrace_Chirp(t) && t->SourceChannel == kind) found = t;
    }
    const std::string name = prefix + std::to_string(kind);
    if (!found) {
      Note(name + "points -1");
      continue;
    }
    const std::vector<float> v = Reals(f, found);
    Note(name + "points " + std::to_string(v.size()));
    Note(name + "x0 " + Num(found->XStart));
    Note(name + "dx " + Num(found->XInterval));
    double worst = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      const double freq = (i + 1) / (kPoints * kInterval);
      if (freq > 0.1 / kInterval) break;
      const std::complex<double> z = CellImpedance(freq, stimulus[i + 1]);
      double error = 0.0;
      switch (kind) {
        case RealZ_Chirp: error = std::fabs(v[i] - z.real()) / std::abs(z); break;
        case ImagZ_Chirp: error = std::fabs(v[i] + z.imag()) / std::abs(z); break;
        case ImpZ_Chirp: error = std::fabs(v[i] - std::abs(z)) / std::abs(z); break;
        case Phase_Chirp: error = std::fabs(v[i] + std::arg(z) * 180.0 / M_PI); break;
        case RealY_Chirp: error = std::fabs(v[i] - (1.0 / z).real()) * std::abs(z); break;
        case AdmitY_Chirp: error = std::fabs(v[i] - 1.0 / std::abs(z)) * std::abs(z); break;
        default: break;
      }
      if (!(error <= worst)) worst = std::isfinite(error) ? error : 1e9;
    }
    Note(name + "worst " + Num(worst));
  }
}

int32_t passes = 0;
bool SelectLevel(int32_t level) {
  const int32_t now = CurrTree_TreeTools.Selection.Level;
  if (now == level || ++passes > 2000) return true;
  ClickItem(Dialog_TreeDialog, now > level ? ScrollLeft_TreeDefs : ScrollRight_TreeDefs);
  return false;
}

}  // namespace

class ChirpProgramTest : public ProgramRunFixture {
 protected:
  // One sweep recorded; with offline, the marked series recomputed with
  // Admit(Y) and Real(Y) created. The spectra of the file read back noted.
  std::vector<std::string> Record(bool offline);
};

std::vector<std::string> ChirpProgramTest::Record(bool offline) {
  return RunInChild([&] {
    WriteConfiguration();
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.ChirpShow = false;
    Settings_Setup.AdcTheo[2].Value = 1.0 / kGain;
    Settings_Setup.AdcTheo[2].StoredValue = 1.0 / kGain;
    Assign_Strings(Settings_Setup.AdcTheo[2].Unit, "A");
    if (!WritePool()) {
      Note("no pool");
      return;
    }
    StoreConfiguration();
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.rs = kRs;
    board.cell.rm = kRp;
    board.cell.cm = kC;
    board.cell.gain = kGain;
    board.cell.offset = 0.0;
    board.cell.noise = 0.0;
    Configure_TanqSim(board);
    static std::string dat;
    Then(NoDataFileAtStart);
    Then([] {
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      dat = CurrTree_TreeTools.FilePath;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      return true;
    });
    Then(RecordingEnded);
    if (offline) {
      Then([] { return Choose(SwitchMenu_WindowSwitch, "Replay"); });
      Then([] { return SelectLevel(2); });
      Then(Once([] { Press(Dialog_TreeDialog, MarkIt_TreeDefs); }));
      Then([] { return Choose(SwitchMenu_WindowSwitch, "Spectroscopy"); });
      Then(Once([] {
        Toggle(Dialog_ChirpDialog, CreateAdmitY_ChirpDialog);
        Toggle(Dialog_ChirpDialog, CreateAdmitY_ChirpDialog + 2);
        Press(Dialog_ChirpDialog, Compute_ChirpDialog);
        Note("marked only " + std::to_string(State_StimBase.MarkedOnly));
      }));
    }
    Then(Once([] {
      for (const std::string& t : AlertTexts()) Note("alert " + t);
      for (const std::string& t : NotebookLines()) Note("line " + t);
    }));
    ThenQuit();
    Run();
    StoredFile f(dat);
    Note("opened " + std::to_string(f.opened()));
    if (f.opened()) NoteSpectra(f, "stored");
  });
}

TEST_F(ChirpProgramTest, SpectraOfASweepAreTheCellsImpedance) {
  const std::vector<std::string> seen = Record(false);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  ASSERT_EQ(Value(seen, "opened"), 1.0) << all;
  for (int32_t kind : {RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp, Phase_Chirp}) {
    SCOPED_TRACE(kind);
    const std::string name = "stored" + std::to_string(kind);
    EXPECT_EQ(Value(seen, name + "points"), 511.0) << all;
    EXPECT_NEAR(Value(seen, name + "x0"), 24.4140625, 1e-6);
    EXPECT_NEAR(Value(seen, name + "dx"), 24.4140625, 1e-6);
    // One sample of the averaged period is zero-filled by the shift for the
    // interface's latency: about 1.5 % of a bin's magnitude.
    EXPECT_LE(Value(seen, name + "worst"), kind == Phase_Chirp ? 1.0 : 0.02) << all;
  }
}

TEST_F(ChirpProgramTest, MarkedSeriesGetsTheMissingSpectra) {
  const std::vector<std::string> seen = Record(true);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "marked only 0")) << all;
  for (int32_t kind : {RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp, Phase_Chirp, RealY_Chirp, AdmitY_Chirp}) {
    SCOPED_TRACE(kind);
    const std::string name = "stored" + std::to_string(kind);
    EXPECT_EQ(Value(seen, name + "points"), 511.0) << all;
    EXPECT_LE(Value(seen, name + "worst"), kind == Phase_Chirp ? 1.0 : 0.02) << all;
  }
}
