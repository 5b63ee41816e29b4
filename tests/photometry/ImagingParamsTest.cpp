/*
 * Tests how imaging parameters are written into a pool sequence as stimulus channels and read
 * back. The fixture adds an "Img" sequence whose first channel is the stimulus output and sets the
 * monochromator's dead time and resting wavelength and the camera's trigger output. Source finds
 * the channel that drives a target bit through GetTargetDASource_PhotometryPgf. Durations and
 * Amplitudes list that channel's segments, with durations in milliseconds rounded to the
 * microsecond. One builds a single-wavelength set with 4 cycles, 2 ROIs, binning 1 and 512 rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "photometry/ImagingParams.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// A pool sequence at 1 ms with one stimulus channel on DA 0; imaging on
// with a monochromator on DA 1 (resting 360 nm, dead time 2 ms) and the
// camera triggered from DA 2.
class ImagingParamsTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    ASSERT_TRUE(GenDefPool_PgfPool());
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 4;
    Settings_Setup.Vistrel = false;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 1);
    Settings_Setup.Photo.DeadTime = 0.002;
    Settings_Setup.Photo.Resting = 360;
    Settings_Setup.Photo.DacFilter = 1;
    Settings_Setup.Photo.CameraTrigger = 2;
    seq = Add("Img");
    seq->SampleInterval = 1e-3;
    // The first channel of the default sequence becomes the stimulus output on DA 0, so the
    // imaging channels are appended after it as entries 2 and 3.
    Ch(1)->DacMode = 1, Ch(1)->DacChannel = 0;
  }

  // Tree entries are 1-based, so Ch(1) is the sequence's first channel and Seg(c, 1) is the first
  // segment.
  StimChannel* Ch(int32_t i) { return static_cast<StimChannel*>(Get_Tree(seq, i)); }
  StimSegment* Seg(StimChannel* c, int32_t n) { return static_cast<StimSegment*>(Get_Tree(c, n)); }
  StimChannel* Source(int32_t bit) {
    StimChannel* c = nullptr;
    int32_t index = 0;
    GetTargetDASource_PhotometryPgf(seq, bit, c, index);
    return c;
  }
  std::vector<double> Durations(StimChannel* c) {
    std::vector<double> d;
    // Seconds times 1e6, rounded, then divided by 1e3 gives milliseconds with microsecond
    // resolution. For example, 0.0200000001 s becomes exactly 20, so whole vectors can be compared
    // with EXPECT_EQ.
    for (int32_t n = 1; n <= Entries_Tree(c); ++n) d.push_back(std::round(Seg(c, n)->Duration * 1e6) / 1e3);
    return d;
  }
  std::vector<double> Amplitudes(StimChannel* c) {
    std::vector<double> v;
    for (int32_t n = 1; n <= Entries_Tree(c); ++n) v.push_back(Seg(c, n)->Voltage);
    return v;
  }
  static ImagingParameters_PhotometryPgf One(double exposure, double readout, double cycle = 0) {
    ImagingParameters_PhotometryPgf p;
    p.Wavelength[0] = 340, p.Exposure[0] = exposure, p.Readout = readout, p.CycleTime = cycle;
    p.Cycles = 4, p.Rois = 2, p.Binning = 1, p.Rows = 512;
    return p;
  }

  Stimulation* seq = nullptr;
};

TEST_F(ImagingParamsTest, ExposuresAreRoundedAndChecked) {
  struct Case {
    double e1, e2, e3;
    const char* alert;  // nullptr: accepted
    double made;        // exposure 1 in ms when accepted
  };
  // At a 1 ms sample interval the exposures round to whole samples: 0.9 ms becomes 0 and is
  // refused, 1.4 ms becomes 1 ms, and 1.5 ms becomes 2 ms. A third exposure is refused when the
  // second is zero.
  const Case cases[] = {
      {0.0009, 0, 0, "Imaging: Exposure Time 1 must be > zero!", 0},
      {0.0014, 0, 0, nullptr, 1},
      {0.0015, 0, 0, nullptr, 2},
      {0.010, 0, 0.005, "Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!", 0},
  };
  for (const Case& c : cases) {
    ImagingParameters_PhotometryPgf p = One(c.e1, 0.03);
    p.Exposure[1] = c.e2, p.Exposure[2] = c.e3;
    const bool ok = SetImagingParameters_PhotometryPgf(seq, p, true, true);
    EXPECT_EQ(c.alert == nullptr, ok) << c.e1;
    if (c.alert) {
      EXPECT_EQ(std::vector<std::string>{c.alert}, Alerts());
    } else {
      EXPECT_TRUE(Alerts().empty());
      // Index 2 is camera segment 3, the exposure segment that follows the start wait and the dead
      // time.
      EXPECT_DOUBLE_EQ(c.made, Durations(Source(CameraBit_PhotometryPgf))[2]);
    }
  }
  // Without alerts the refusal is silent.
  EXPECT_FALSE(SetImagingParameters_PhotometryPgf(seq, One(0, 0.03), true, false));
  EXPECT_TRUE(Alerts().empty());
  // The sample count is held to the largest int32_t, so 1e300 s at 1 ms comes out as 2147483647
  // ms.
  EXPECT_DOUBLE_EQ(2147483647.0 * 1e-3, RoundToSampleInterval_24(1e300, 1e-3));
}

TEST_F(ImagingParamsTest, GapsFollowTheReadoutWithAndWithoutOverlap) {
  struct Case {
    bool overlap;
    double cycle;
    std::vector<double> camera;  // ms, segments 1..10
  };
  // The exposure is 20 ms, the readout 30 ms and the dead time 2 ms. With overlap the gap is 30 -
  // 20 - 2 = 8 ms; without it the gap is 30 - 2 = 28 ms. A 50 ms cycle with overlap adds a final
  // 20 ms pad (2 + 20 + 8 + 20). Without overlap, 2 + 20 + 28 already fills the 50 ms.
  const Case cases[] = {
      {true, 0, {0, 2, 20, 8, 0, 0, 0, 0, 0, 0}},
      {true, 0.050, {0, 2, 20, 8, 0, 0, 0, 0, 0, 20}},
      {false, 0, {0, 2, 20, 28, 0, 0, 0, 0, 0, 0}},
      {false, 0.050, {0, 2, 20, 28, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DoEnableOverlapReadout_PhotometryPgf(c.overlap);
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, One(0.020, 0.030, c.cycle), true, true));
    StimChannel* camera = Source(CameraBit_PhotometryPgf);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(c.camera, Durations(camera)) << c.overlap << " " << c.cycle;
    // The cycle is 2 + 20 + 8 = 30 ms only with overlap and no cycle time given; every other case
    // comes to 50 ms.
    EXPECT_NEAR(c.overlap && c.cycle == 0 ? 0.030 : 0.050, GetCycleDuration_PhotometryPgf(seq, camera), 1e-9);
  }
}

TEST_F(ImagingParamsTest, ChannelsAreBuiltAndReadBack) {
  DoEnableOverlapReadout_PhotometryPgf(false);
  ImagingParameters_PhotometryPgf p = One(0.020, 0.003);
  p.Wavelength[1] = 380, p.Exposure[1] = 0.010;
  p.StartWait = 0.005, p.Rois = 9;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, true, true));
  StimChannel* camera = Source(CameraBit_PhotometryPgf);
  StimChannel* wave = Source(WavelengthBit_PhotometryPgf);
  ASSERT_TRUE(camera && wave);
  EXPECT_EQ(2, GetEntry_Tree(camera));
  EXPECT_EQ(3, GetEntry_Tree(wave));
  // PhotoSegmentNo counts the nine segments used: the start wait plus dead time, exposure and gap
  // for each of the two wavelengths, plus one zero-length gap for the third.
  EXPECT_EQ(6, camera->PhotoRoiNo);  // 9 is held to 6
  EXPECT_EQ(9, camera->PhotoSegmentNo);
  EXPECT_EQ(1, camera->DacMode);
  EXPECT_EQ(2, camera->DacChannel);
  EXPECT_EQ(1, wave->DacChannel);
  EXPECT_STREQ("nm", wave->DacUnit);
  // Gap 1 (3 - 2 = 1 ms) is shorter than the dead time: it keeps 340 nm;
  // gap 2 (3 - 2 = 1 ms) likewise keeps 380 nm; gap 3 is zero.
  EXPECT_EQ((std::vector<double>{5, 2, 20, 1, 2, 10, 1, 0, 0, 0}), Durations(camera));
  EXPECT_EQ((std::vector<double>{0, 0, 5, 0, 0, 5, 0, 0, 5, 0}), Amplitudes(camera));
  EXPECT_EQ((std::vector<double>{360, 340, 340, 340, 380, 380, 380, 360, 360, 360}), Amplitudes(wave));
  EXPECT_EQ((std::vector<double>{5, 2, 20, 1, 2, 10, 1, 0, 0, 0}), Durations(wave));

  ImagingParameters_PhotometryPgf back;
  ASSERT_TRUE(GetImagingParameters_PhotometryPgf(seq, true, back));
  EXPECT_DOUBLE_EQ(0.005, back.StartWait);
  EXPECT_DOUBLE_EQ(0.020, back.Exposure[0]);
  EXPECT_DOUBLE_EQ(0.010, back.Exposure[1]);
  // The readout reads back as dead time plus gap plus the first exposure, 23 ms, not the 3 ms that
  // was set.
  EXPECT_DOUBLE_EQ(0.002 + 0.001 + 0.020, back.Readout);
  EXPECT_DOUBLE_EQ(340, back.Wavelength[0]);
  EXPECT_DOUBLE_EQ(380, back.Wavelength[1]);
  EXPECT_DOUBLE_EQ(340, back.Resting);  // segment 4 of the stored wavelength channel
  EXPECT_EQ(4, back.Cycles);
  EXPECT_EQ(6, back.Rois);
  EXPECT_EQ(512, back.Rows);

  // Longer readout: the gaps exceed the dead time and go to rest; without
  // the set-wavelengths flag the exposures keep their wavelengths.
  p.Readout = 0.030;
  p.Wavelength[0] = 350, p.Wavelength[1] = 390;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, false, true));
  EXPECT_EQ((std::vector<double>{360, 340, 340, 360, 380, 380, 360, 360, 360, 360}), Amplitudes(wave));

  // No wavelength channel for imaging kind 5; no sequence: FALSE.
  Settings_Setup.ImagingKind = 5;
  // Imaging is removed first so the camera channel is built again under kind 5.
  RemoveImaging_PhotometryPgf(seq);
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, true, true));
  EXPECT_NE(nullptr, Source(CameraBit_PhotometryPgf));
  EXPECT_EQ(nullptr, Source(WavelengthBit_PhotometryPgf));
  EXPECT_FALSE(SetImagingParameters_PhotometryPgf(nullptr, p, true, true));
  EXPECT_FALSE(GetImagingParameters_PhotometryPgf(nullptr, true, back));
}

TEST_F(ImagingParamsTest, VistrelKeepsTheCameraOutputAndReportsNoWavelengths) {
  Settings_Setup.Vistrel = true;
  Settings_Setup.ImagingKind = 0;
  // Create_Tree appends a new channel to the sequence, and FillDefaultChannel_PgfPool gives it
  // default contents before it is made a digital output.
  auto* user = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, seq));
  FillDefaultChannel_PgfPool(user);
  user->DacMode = 3, user->DacChannel = 0, user->DigitalBit = 5, user->StimFlags = 1u << 7;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, One(0.020, 0.030), true, true));
  // The existing digital channel is reused as the camera source instead of a new channel being
  // added, and it keeps its mode and bit.
  EXPECT_EQ(user, Source(CameraBit_PhotometryPgf));
  EXPECT_EQ(3, user->DacMode);
  EXPECT_EQ(5, user->DigitalBit);
  EXPECT_EQ(1.0, Seg(user, 3)->Voltage);  // the trigger level of a digital output
  EXPECT_EQ(nullptr, Source(WavelengthBit_PhotometryPgf));
  ImagingParameters_PhotometryPgf back;
  ASSERT_TRUE(GetImagingParameters_PhotometryPgf(seq, true, back));
  // With no wavelength channel the read-back has a 50 ms readout and a zero first wavelength.
  EXPECT_DOUBLE_EQ(0.05, back.Readout);
  EXPECT_EQ(0, back.Wavelength[0]);
}

TEST_F(ImagingParamsTest, RemovingImagingKeepsChannelsThatRecord) {
  ImagingParameters_PhotometryPgf p = One(0.020, 0.030);
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, true, true));
  char text[128] = "";
  // On failure ExpandImaging_PhotometryPgf writes its message into text, which the assertion
  // prints.
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(seq, StrOut(text))) << text;
  StimChannel* camera = Source(CameraBit_PhotometryPgf);
  ASSERT_NE(nullptr, camera);
  int32_t rois = 0;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) rois += IsImagingChannel_Photometry(Ch(i));
  EXPECT_EQ(2, rois);
  // The camera channel records a trace of its own.
  camera->PhotoIndex = 0, camera->AdcMode = 1, camera->AdcChannel = 0;
  RemoveImaging_PhotometryPgf(seq);
  ASSERT_EQ(2, Entries_Tree(seq));
  EXPECT_EQ(1, Ch(1)->DacMode);  // channel 1 untouched
  EXPECT_EQ(0, Ch(2)->DacMode);
  EXPECT_EQ(0, Ch(2)->StimFlags);
  EXPECT_EQ(1, Entries_Tree(Ch(2)));
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) EXPECT_FALSE(IsImagingChannel_Photometry(Ch(i)));
}

TEST_F(ImagingParamsTest, BinningModesAndLabels) {
  // Labels are right-aligned to seven characters, and five binning modes are available at the
  // start.
  EXPECT_STREQ("      1", BinningLabels_PhotometryPgf[0]);
  EXPECT_STREQ("      5", BinningLabels_PhotometryPgf[4]);
  EXPECT_EQ(5, BinningModes_PhotometryPgf);
  // The count is held between 1 and 5: asking for 0 gives 1 and asking for 7 gives 5.
  UpdateBinningModes_PhotometryPgf(0);
  EXPECT_EQ(1, BinningModes_PhotometryPgf);
  UpdateBinningModes_PhotometryPgf(7);
  EXPECT_EQ(5, BinningModes_PhotometryPgf);
  // Labels longer than seven characters are cut to their first seven.
  SetBinningLabel_PhotometryPgf(1, "0123456789");
  EXPECT_STREQ("0123456", BinningLabels_PhotometryPgf[1]);
  // Indices 5 and -1 are outside the five labels and leave label 4 as it was.
  SetBinningLabel_PhotometryPgf(5, "x");
  SetBinningLabel_PhotometryPgf(-1, "x");
  EXPECT_STREQ("      5", BinningLabels_PhotometryPgf[4]);
  // No call in this test changes overlapped readout, and it is expected to be on.
  EXPECT_TRUE(OverlapReadout_PhotometryPgf);
}

}  // namespace
