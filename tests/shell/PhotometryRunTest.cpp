// The whole program with `make run`'s configuration and a light source on
// the simulated interface: photometry option 4 (filter DA 1, emission on
// AD 2, dead time 1 ms), a sequence at 100 us whose wavelength channel
// cycles 340 nm and 380 nm, 5 ms each, over a 100 ms stimulus, with W1,
// W2, ratio and calcium channels. The user switches Store on and clicks the
// sequence; the filter DA follows the wavelengths, and the file read back
// holds, in every sweep, the four traces of one point per cycle as the
// light source's intensities give them, and the series the constants
// used. A sweep of a second, recorded continuously, gives the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "photometry/Photometry.h"
#include "platform/light/LightSourceSim.h"
#include "tests/ProgramRun.h"

namespace {

constexpr double kW340 = 1.5, kW380 = 0.75, kDark = 0.0625;  // volts at the emission monitor
constexpr double kBackground1 = 0.25, kBackground2 = 0.125;
constexpr double kKd = 1e-6, kRmin = 0.5, kRmax = 4;

class PhotometryRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    // The photometry settings join the stored configuration.
    InstallHooks_Photometry();
    ProgramSettings& s = Settings_Setup;
    s.PhotoKind = 4;
    InitParams_79(s.Photo, 4);
    s.Photo.DacFilter = 1;
    s.Photo.Adc1Signal = 2;
    s.Photo.DeadTime = 0.001;
    s.Photo.Background1 = kBackground1;
    s.Photo.Background2 = kBackground2;
    s.Photo.Kd = kKd, s.Photo.Rmin = kRmin, s.Photo.Rmax = kRmax;
    s.Photo.CreateRatio = s.Photo.CreateCa = true;
    StoreConfiguration();
  }
  void TearDown() override {
    Detach_LightSourceSim();
    ProgramRunFixture::TearDown();
  }

  static StimChannel* NewChannel(Stimulation* s) {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, s));
    FillDefaultChannel_PgfPool(c);
    return c;
  }
  static StimSegment* NewSegment(Stimulation* s, StimChannel* c, double value, double duration) {
    auto* g = static_cast<StimSegment*>(Get_Tree(c, Entries_Tree(c) + 1));
    if (g == nullptr) g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
    FillDefaultStimSegment_PgfPool(s, g);
    g->Voltage = value, g->Duration = duration;
    return g;
  }
  // The pool of the run: the sequence "Photo" of 3 sweeps of a stimulus of
  // that length; one of a second or more is recorded continuously.
  void WritePool(double stimulus) {
    cyclesPerSweep = int32_t(std::lround(stimulus / 0.01));
    InitModule_PgfPool();
    Shutdown_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    FillDefaultStimulation_PgfPool(s, "Photo");
    s->SampleInterval = 1e-4;
    s->NumberSweeps = 3;
    auto* stim = static_cast<StimChannel*>(Get_Tree(s, 1));
    FillDefaultChannel_PgfPool(stim);
    while (Entries_Tree(stim) > 0) {
      void* g = Get_Tree(stim, 1);
      Delete_Tree(PgfPoolTree_PgfBase, g);
    }
    stim->DacChannel = 0, stim->AdcChannel = 0;
    NewSegment(s, stim, 0.0, stimulus);
    StimChannel* wave = NewChannel(s);
    wave->DacMode = 1, wave->DacChannel = 1, wave->StimFlags = 1u << 4, wave->OwnTime = true;
    wave->AdcMode = 0;
    wave->PhotoSegmentNo = 2, wave->PhotoAdaptMax = true;
    NewSegment(s, wave, 340, 0.005);
    NewSegment(s, wave, 380, 0.005);
    for (int32_t kind = 1; kind <= 5; ++kind) {
      if (kind == 3) continue;
      StimChannel* c = NewChannel(s);
      c->DacMode = 0, c->StimFlags = 0, c->PhotoIndex = kind, c->LinkChannel = 2;
      c->AdcMode = kind <= 2 ? 1 : 4;
      c->AdcChannel = kind <= 2 ? 2 : 0;
      NewSegment(s, c, 0.0, stimulus);
    }
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "Galvora.pgf").c_str()));
    ASSERT_TRUE(Save_PgfPool());
    Shutdown_PgfPool();
  }

  static void AttachLight() {
    LightSourceConfig_LightSourceSim light;
    // The light settles one sample interval within the program's dead time:
    // the interface samples its inputs at the start of a pass, so the first
    // sample after a switch still sees the light of the pass before.
    light.control = 1, light.filterDac = 1, light.deadTime = 0.0009;
    light.emission[0] = 2;
    light.background[0] = kDark;
    light.levels = {{2.35554, {kW340, 0}}, {1.49898, {kW380, 0}}};
    Attach_LightSourceSim(light);
  }

  void Script() {
    Then(NoDataFileAtStart);
    Then([this] {
      // The light source joins the lines after the potentiostat.
      AttachLight();
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      EXPECT_TRUE(State_StimBase.Acquiring) << Said();
      return true;
    });
    Then([this] {
      AdvanceFakeClock(0.005);
      continuous = continuous || Running_Continuous;
      if (State_StimBase.Acquiring) return idleCalls > 400000;
      for (const LightChange_LightSourceSim& c : History_LightSourceSim()) filterDa += Level(c.control);
      Quit();
      return true;
    });
  }

  // The filter DA's volts within one DA unit of 340 nm ('a') or 380 nm
  // ('b'), else '?'.
  static char Level(double volts) {
    const double unit = 1.0 / 3200;
    if (std::fabs(volts - 2.35554) <= unit) return 'a';
    if (std::fabs(volts - 1.49898) <= unit) return 'b';
    return '?';
  }
  static std::string Repeat(const std::string& s, int32_t n) {
    std::string out;
    for (int32_t i = 0; i < n; ++i) out += s;
    return out;
  }
  static std::vector<float> Reals(StoredFile& f, const TraceRecord* t) {
    if (t == nullptr || t->DataFormat != 2 || t->DataPoints <= 0) return {};
    std::vector<float> v(size_t(t->DataPoints));
    if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                                SwapTrace_DataFile(t), false))
      return {};
    return v;
  }

  // The sweeps of the file run: each holds W340, W380, ratio and calcium
  // of ten points, the series the constants.
  void CheckFile() {
    ASSERT_FALSE(dat.empty()) << Said();
    // 340 nm and 380 nm in turn through every sweep; between the sweeps
    // the output rests at the last wavelength, as the templates end.
    EXPECT_EQ(Repeat("ab", 3 * cyclesPerSweep), filterDa.substr(std::min(filterDa.find('a'), filterDa.size())))
        << filterDa;
    StoredFile file = ReadBack(dat);
    ASSERT_TRUE(file.opened());
    ASSERT_EQ(1, file.SeriesIn(0));
    SeriesRecord* series = file.Series(0, 1);
    ASSERT_EQ(3, file.SweepsIn(0, 1)) << Said();
    const char* names[6] = {"Photo1_Background", "Photo2_Background", "Photo3_Background",
                            "PhotoCa_Kd",        "PhotoCa_Rmin",      "PhotoCa_Rmax"};
    const double values[6] = {kBackground1, kBackground2, 0, kKd, kRmin, kRmax};
    for (int i = 0; i < 6; ++i) {
      EXPECT_STREQ(names[i], series->UserParam[i].Name);
      EXPECT_EQ(values[i], series->UserParamValue[i]);
    }
    // W1 and W2: the light after the dead time less the backgrounds (within
    // the converter's noise); ratio and calcium from those stored points.
    const double light[2] = {kW340 - kBackground1, kW380 - kBackground2};
    const char* labels[4] = {"W340", "W380", "Ratio", "Ca"};
    for (int32_t w = 1; w <= 3; ++w) {
      ASSERT_EQ(5, file.TracesIn(0, 1, w));
      std::vector<float> points[4];
      for (int32_t k = 0; k < 4; ++k) {
        const TraceRecord* t = file.Trace(0, 1, w, k + 2);
        EXPECT_STREQ(labels[k], t->TraceLabel);
        points[k] = Reals(file, t);
        ASSERT_EQ(size_t(cyclesPerSweep), points[k].size()) << labels[k] << " sweep " << w << "\n" << Said();
      }
      for (size_t i = 0; i < size_t(cyclesPerSweep); ++i) {
        EXPECT_NEAR(light[0], points[0][i], 2e-3) << "sweep " << w << " point " << i;
        EXPECT_NEAR(light[1], points[1][i], 2e-3) << "sweep " << w << " point " << i;
        const double r = double(points[0][i]) / double(points[1][i]);
        EXPECT_NEAR(r, points[2][i], 1e-6 * r) << "sweep " << w << " point " << i;
        const double ca = kKd * (r - kRmin) / (kRmax - r);
        EXPECT_NEAR(ca, points[3][i], 1e-5 * ca) << "sweep " << w << " point " << i;
      }
    }
  }

  std::string dat;
  std::string filterDa;  // the filter DA's levels as the light source saw them
  int32_t cyclesPerSweep = 10;
  bool continuous = false;
};

TEST_F(PhotometryRunTest, TheLightSourceFollowsTheWavelengthsAndTheTracesHoldTheCycles) {
  WritePool(0.1);
  Script();
  Run();
  EXPECT_FALSE(continuous);
  CheckFile();
}

TEST_F(PhotometryRunTest, AContinuousSweepGivesTheSamePoints) {
  WritePool(1.0);
  Script();
  Run();
  EXPECT_TRUE(continuous);
  CheckFile();
}

}  // namespace
