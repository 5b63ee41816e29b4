// The whole program with `make run`'s configuration and imaging option 4
// (a monochromator on DA 1, the camera triggered from DA 2, ratio traces
// on), as the polling sender of batch control, on the real clock. At its
// start it launches the imaging application named in "ImagingName.On":
// the stand-in tests/photometry/imaging_app.py, which primes the "IV"
// sequence for imaging (340 nm and 380 nm, 20 ms each, 2 ROIs, 4 cycles).
// The user records the sequence's 2 sweeps into a new file; the stand-in
// gets the series start with 16 frames and sends the ROI values in chunks
// that split cycles. The file read back holds, in every sweep, W340, W380
// and ratio traces of both ROIs with one point per cycle: the values less
// the backgrounds, and W1 / W2. A stand-in that falls silent gives the
// breakdown line once; the link recovers when it answers again. The ROIs
// reloaded for three ROIs and the histograms stored, other backgrounds
// recompute the series' traces in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/StimRun.h"
#include "batch/BatchComm.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "datafile/TreeTools.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingReload.h"
#include "replay/TreeDialog.h"
#include "photometry/Photometry.h"
#include "tests/ProgramRun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::duration<double> kPatience{RealClockBound_Tests(15.0)};
constexpr double kBackground1 = 10, kBackground2 = 20;
// The backgrounds of the recompute at the end.
constexpr double kLater1 = 4, kLater2 = 5;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A step that waits (real time) until the condition holds or the patience
// has run out.
Step Until(std::function<bool()> condition) {
  auto since = std::make_shared<Clock::time_point>();
  return [=] {
    if (*since == Clock::time_point{}) *since = Clock::now();
    usleep(2000);
    if (condition() || Clock::now() - *since > kPatience) {
      *since = Clock::time_point{};
      return true;
    }
    return false;
  };
}

class ImagingRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    InstallHooks_Photometry();
    ProgramSettings& s = Settings_Setup;
    s.PhotoKind = 0;
    s.ImagingKind = 4;
    InitParams_79(s.Photo, 1);
    s.Photo.DacFilter = 1;
    s.Photo.CameraTrigger = 2;
    s.Photo.DeadTime = 0.002;
    s.Photo.Background1 = kBackground1;
    s.Photo.Background2 = kBackground2;
    s.Photo.CreateRatio = true;
    s.Photo.CreateCa = false;
    s.Photo.WaitPeriod = 10;
    s.BatchCommKind = 2;
    s.BatchCommPolling = true;
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
    Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
    StoreConfiguration();
    // "IV" records two sweeps.
    char saved[256];
    Assign_Strings(saved, s.PgfFile);
    Assign_Strings(s.PgfFile, StrIn::C((tmp + "Galvora.pgf").c_str()));
    InitModule_PgfPool();
    ASSERT_TRUE(Load_PgfPool());
    static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1))->NumberSweeps = 2;
    ASSERT_TRUE(Save_PgfPool());
    Shutdown_PgfPool();
    Assign_Strings(s.PgfFile, saved);
    // The imaging application: "Standin" in the program's folder.
    std::string source = GALVORA_FIXTURES;
    source = source.substr(0, source.rfind('/') + 1) + "photometry/imaging_app.py";
    std::ofstream(tmp + "ImagingName.On") << "Standin\n";
    std::ofstream(tmp + "Standin") << "#!/bin/sh\nexec " GALVORA_PYTHON " '" << source << "' --folder '" << tmp
                                   << "' --log '"
                                   << tmp << "app.log' --chunk 5 --prime "
                                   << "'ImagingPrimeSeq \"IV\", WL1=340, WL2=380, ET1=0.02, ET2=0.02, ROI=2, RP=4'"
                                   << " --timeout " << int(RealClockBound_Tests(60.0)) << "\n";
    chmod((tmp + "Standin").c_str(), 0755);
  }
  void TearDown() override {
    std::ofstream(tmp + "imaging_app.quit") << "\n";
    StopClock();
    ProgramRunFixture::TearDown();
  }

  // The program's clock goes at the stand-in's pace, which is real time.
  void StartClock() {
    SetFakeClockAutoAdvance(false);
    ticking = true;
    clock = std::thread([this] {
      while (ticking) {
        usleep(1000);
        AdvanceFakeClock(0.001);
      }
    });
  }
  void StopClock() {
    if (!clock.joinable()) return;
    ticking = false;
    clock.join();
    SetFakeClockAutoAdvance(true);
  }

  std::string Log() const { return Slurp(tmp + "app.log"); }

  static std::vector<float> Reals(StoredFile& f, const TraceRecord* t) {
    if (t == nullptr || t->DataFormat != 2 || t->DataPoints <= 0) return {};
    std::vector<float> v(size_t(t->DataPoints));
    if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                                SwapTrace_DataFile(t), false))
      return {};
    return v;
  }

  std::atomic<bool> ticking{false};
  std::thread clock;
};

TEST_F(ImagingRunTest, RoiValuesOfTheImagingApplicationBecomeTheSweepsTraces) {
  static std::string dat, log, alerts;
  static int32_t breakdowns, modeAfter;
  dat = log = alerts = "";
  breakdowns = modeAfter = -1;
  const std::string folder = tmp;
  StartClock();
  Then(NoDataFileAtStart);
  // The link runs and the stand-in has primed "IV".
  Then(Until([] { return Connection_BatchComm.Status == 2; }));
  Then(Until([folder] { return Slurp(folder + "app.log").find("Reply_ImagingPrimeSeq  Done") != std::string::npos; }));
  Then(Once([folder] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    if (!dat.empty() && dat[0] != '/') dat = folder + dat;
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(Until([] { return !State_StimBase.Acquiring && AqDescr_StimRun.Sequence == nullptr; }));
  // The keep-alive has reached the stand-in.
  Then(Until([folder] { return Slurp(folder + "app.log").find("ImagingGetVersion") != std::string::npos; }));
  // The stand-in falls silent, then answers again.
  Then(Once([folder] { std::ofstream(folder + "imaging_app.silent") << "\n"; }));
  Then(Until([] { return ImagingCommMode_Photometry == 3; }));
  Then(Once([folder] { unlink((folder + "imaging_app.silent").c_str()); }));
  Then(Until([] { return ImagingCommMode_Photometry == 2; }));
  // The series, marked and selected, gets its ROI values again for 3 ROIs,
  // then its histograms.
  Then(Once([] {
    FileTrees& t = CurrTree_TreeTools;
    void* group = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
    void* series = Get_Tree(group, Entries_Tree(group));
    SetMark_TreeTools(series, series, 2);
    NewSelection_TreeDialog(series, true);
    ReloadROI_64();
  }));
  Then(Until([] { return Reload_SeriesPtr == nullptr; }));
  Then(Once([] { GetHistograms_65(); }));
  Then(Until([] { return Reload_SeriesPtr == nullptr; }));
  // With other backgrounds the series' photometry and imaging traces are
  // computed again in place.
  Then(Once([] {
    Settings_Setup.Photo.Background1 = kLater1;
    Settings_Setup.Photo.Background2 = kLater2;
    FileTrees& t = CurrTree_TreeTools;
    void* series = Get_Tree(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)), 1);
    NewSelection_TreeDialog(series, true);
    MarkAllChildren_TreeTools(t, series, true);
    RecomputeMarked_63();
  }));
  Then(Once([] {
    breakdowns = 0;
    for (const std::string& line : NotebookLines())
      if (line.find("Imaging: communication breakdown!") != std::string::npos) ++breakdowns;
    modeAfter = ImagingCommMode_Photometry;
    alerts = Said();
  }));
  ThenQuit();
  Run();
  StopClock();
  log = Log();

  // The stand-in heard the version poll and the series start: 2 sweeps of
  // 4 cycles of 2 frames.
  EXPECT_NE(log.find("ImagingGetVersion"), std::string::npos) << log;
  EXPECT_NE(log.find("ImagingStartSeq \"IV\", 16, "), std::string::npos) << log << alerts;
  EXPECT_EQ(1, breakdowns) << alerts;
  EXPECT_EQ(2, modeAfter);

  ASSERT_FALSE(dat.empty()) << alerts;
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened()) << dat << "\n" << alerts;
  ASSERT_EQ(2, file.SeriesIn(0)) << alerts;
  ASSERT_EQ(2, file.SweepsIn(0, 1)) << alerts;
  const char* labels[9] = {"W340_1", "W380_1", "Ratio_1", "W340_2", "W380_2", "Ratio_2", "W340_3", "W380_3", "Ratio_3"};
  for (int32_t w = 1; w <= 2; ++w) {
    std::vector<const TraceRecord*> roi;
    for (int32_t k = 1; k <= file.TracesIn(0, 1, w); ++k) {
      const TraceRecord* t = file.Trace(0, 1, w, k);
      if ((t->DataKind & VirtualBit_Pulsed) && t->SourceChannel >= 31 && t->SourceChannel <= 60) roi.push_back(t);
    }
    // The reload rebuilt them for 3 ROIs.
    ASSERT_EQ(9u, roi.size()) << "sweep " << w << "\n" << alerts;
    for (int32_t k = 0; k < 9; ++k) {
      EXPECT_STREQ(labels[k], roi[size_t(k)]->TraceLabel);
      EXPECT_EQ(8 * (w - 1), roi[size_t(k)]->TraceSpareInt2) << "first frame";
    }
    // Offset o of the stream carries 1000 + o: cycle c of sweep w starts at
    // offset 6 x (4 (w - 1) + c); ROI r's W1 value is there + r, its W2
    // value 3 further. The recompute took the later backgrounds, but for
    // ROI 3, which has no channel in the series' sequence.
    for (int32_t r = 0; r < 3; ++r) {
      const double b1 = r < 2 ? kLater1 : kBackground1, b2 = r < 2 ? kLater2 : kBackground2;
      const std::vector<float> w1 = Reals(file, roi[size_t(3 * r)]);
      const std::vector<float> w2 = Reals(file, roi[size_t(3 * r + 1)]);
      const std::vector<float> ratio = Reals(file, roi[size_t(3 * r + 2)]);
      ASSERT_EQ(4u, w1.size());
      ASSERT_EQ(4u, w2.size());
      ASSERT_EQ(4u, ratio.size());
      for (int32_t c = 0; c < 4; ++c) {
        const double at = 1000 + 6 * (4 * (w - 1) + c) + r;
        const float e1 = float(at - b1), e2 = float(at + 3 - b2);
        EXPECT_EQ(e1, w1[size_t(c)]) << "sweep " << w << " ROI " << r + 1 << " cycle " << c;
        EXPECT_EQ(e2, w2[size_t(c)]) << "sweep " << w << " ROI " << r + 1 << " cycle " << c;
        EXPECT_EQ(float(double(e1) / double(e2)), ratio[size_t(c)]);
      }
    }
  }
  // The histograms: 6, 2 a sweep, in lines of 4 and 2, 3 bins each; bin b
  // of histogram h holds 100 h + b.
  const SeriesRecord* histo = file.Series(0, 2);
  EXPECT_STREQ("Histo1_1", histo->SeriesLabel);
  ASSERT_EQ(3, file.SweepsIn(0, 2));
  for (int32_t w = 1; w <= 3; ++w) {
    ASSERT_EQ(2, file.TracesIn(0, 2, w));
    for (int32_t k = 1; k <= 2; ++k) {
      const TraceRecord* t = file.Trace(0, 2, w, k);
      EXPECT_STREQ(k == 1 ? "ROI_1" : "ROI_2", t->TraceLabel);
      const int32_t h = 2 * (w - 1) + k - 1;
      EXPECT_EQ((std::vector<float>{float(100 * h), float(100 * h + 1), float(100 * h + 2)}), Reals(file, t));
    }
  }
}

}  // namespace
