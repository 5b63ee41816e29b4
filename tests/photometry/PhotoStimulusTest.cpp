/*
 * Exercises the photometry rules on a pool sequence: checking photometry channels, choosing an
 * entry in the editor, expanding the wavelength cycle over the stimulus, matching the DA channel
 * to the light source, and adding ROI channels for imaging. SetUp builds a stimulus channel and a
 * wavelength source. Photo appends a photometry channel linked to that source. Check runs the
 * channel check and returns either "ok" or the message it wrote. Each test then changes the
 * source's cycle fields and asserts on the fields and texts the photometry functions produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// A pool sequence at 100 us: channel 1 the stimulus (one segment), channel
// 2 the wavelength source on DA 1 with a cycle of 340 nm and 380 nm.
class PhotoStimulusTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    ASSERT_TRUE(GenDefPool_PgfPool());
    Settings_Setup.PhotoKind = 4;
    Settings_Setup.ImagingKind = 0;
    Settings_Setup.Vistrel = false;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 4);
    // DeadTime and Adc1Signal are set after InitParams_79 has filled the photometry settings for
    // kind 4, so these are the values the tests rely on.
    Settings_Setup.Photo.DeadTime = 0.001;
    Settings_Setup.Photo.Adc1Signal = 2;
    seq = Add("Photo");
    seq->SampleInterval = 1e-4;
    StimChannel* stim = Ch(1);
    Resize(stim, 1);
    Seg(stim, 1)->Duration = 0.1;
    StimChannel* wave = Append();
    // Bit 4 of StimFlags is what the checks look for in a wavelength source; clearing it makes
    // Check report that no DA channel with "use for Photometry" exists.
    wave->DacMode = 1, wave->DacChannel = 1, wave->StimFlags = 1u << 4, wave->OwnTime = true;
    wave->AdcMode = 0;
    // Two segments form one cycle, 340 nm then 380 nm, 10 ms in all.
    wave->PhotoSegmentNo = 2, wave->PhotoAdaptMax = true;
    Resize(wave, 2);
    Seg(wave, 1)->Voltage = 340, Seg(wave, 1)->Duration = 0.005;
    Seg(wave, 2)->Voltage = 380, Seg(wave, 2)->Duration = 0.005;
  }

  // Get_Tree indices start at 1, so Ch(1) is the stimulus and Ch(2) the wavelength source.
  StimChannel* Ch(int32_t i) { return static_cast<StimChannel*>(Get_Tree(seq, i)); }
  StimSegment* Seg(StimChannel* c, int32_t n) { return static_cast<StimSegment*>(Get_Tree(c, n)); }
  StimChannel* Append() {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, seq));
    FillDefaultChannel_PgfPool(c);
    Resize(c, 1);
    return c;
  }
  // Trailing entries are deleted first and new ones are appended with the pool's defaults for this
  // sequence, so segments below n keep their values.
  void Resize(StimChannel* c, int32_t n) {
    while (Entries_Tree(c) > n) {
      void* last = Get_Tree(c, Entries_Tree(c));
      Delete_Tree(PgfPoolTree_PgfBase, last);
    }
    while (Entries_Tree(c) < n)
      FillDefaultStimSegment_PgfPool(seq, static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c)));
  }
  StimChannel* Photo(int32_t kind) {
    StimChannel* c = Append();
    // DacMode 0 gives the channel no output, and LinkChannel 2 ties it to the wavelength source.
    c->DacMode = 0, c->PhotoIndex = kind, c->LinkChannel = 2;
    return c;
  }
  std::string Check(StimChannel* c, bool properties = true) {
    char text[128] = "";
    // text starts empty and is filled only when the check fails.
    return ValidPhotoChannel_Photometry(seq, c, properties, StrOut(text)) ? "ok" : text;
  }

  Stimulation* seq = nullptr;
};

TEST_F(PhotoStimulusTest, PhotometryChannelsGetOnePointPerCycleAfterTheDeadTime) {
  StimChannel* w1 = Photo(1);
  StimChannel* w2 = Photo(2);
  StimChannel* ratio = Photo(4);
  StimChannel* ca = Photo(5);
  for (StimChannel* c : {w1, w2, ratio, ca}) EXPECT_EQ("ok", Check(c));
  // At 100 us per sample a 10 ms cycle is 100 samples, a 5 ms segment 50 and the 1 ms dead time
  // 10; the expected skip of 60 and W1 offset of -50 line up with these counts.
  EXPECT_EQ(100, w1->CompFactor);
  EXPECT_EQ(3, w1->CompMode);
  EXPECT_EQ(60, w1->CompSkip);
  EXPECT_EQ(-50, w1->CompOffset);
  EXPECT_EQ(1, w1->AdcMode);
  EXPECT_EQ(2, w1->AdcChannel);
  EXPECT_EQ(60, w2->CompSkip);
  EXPECT_EQ(0, w2->CompOffset);
  // The ratio channel is expected with AD mode 4 and no AD channel of its own.
  EXPECT_EQ(4, ratio->AdcMode);
  EXPECT_EQ(0, ratio->AdcChannel);
  EXPECT_STREQ("M", ca->AdcUnit);
  EXPECT_EQ(2, ca->LinkChannel);
}

TEST_F(PhotoStimulusTest, OrderAndSegmentRulesOfThePhotometryChannels) {
  StimChannel* early = Photo(4);
  // A ratio (kind 4) is checked before any W2 exists.
  EXPECT_EQ("Preceding \"Photo_W2\" channel not found!", Check(early));
  // Kind 0 takes this channel out of the later order checks.
  early->PhotoIndex = 0;
  Photo(2);
  // A W2 now exists but no W1, so the Ca channel fails on their order.
  EXPECT_EQ("\"Photo_W1\" channel must precede \"Photo_W2\"!", Check(Photo(5)));
  // W3 needs a third segment per cycle, and the cycle has two.
  EXPECT_EQ("The stimulus has 2 segments but \"Photo_W3\" requires at least 3.", Check(Photo(3)));
  // A source without a cycle, with and without the property check.
  Ch(2)->PhotoSegmentNo = 0;
  EXPECT_EQ("Photometry Properties of the DA-channel are not defined!", Check(Photo(1)));
  // No wavelength source at all.
  Ch(2)->StimFlags = 0;
  // With properties off, the check on the last channel gets as far as the missing source.
  EXPECT_EQ("DA channel with activated \"use for Photometry\" not found!", Check(Ch(Entries_Tree(seq)), false));
  // Too few segments for the cycle.
  Ch(2)->StimFlags = 1u << 4;
  Ch(2)->PhotoSegmentNo = 3;
  // Three segments per cycle against a source that has only two.
  EXPECT_EQ("Photometry: The stimulus has 2 segments but requires at least 3.", Check(Ch(Entries_Tree(seq))));
}

TEST_F(PhotoStimulusTest, ChoosingAPhotometryEntryInTheEditor) {
  Ch(2)->PhotoSegmentNo = 0, Ch(2)->PhotoAdaptMax = false;
  StimChannel* c = Append();
  // Choosing W1 with checking on fills in the cycle the source lacked: two segments per cycle,
  // adapting to the longest channel.
  EXPECT_TRUE(SetPhotoChannel_Photometry(seq, c, 1, true));
  EXPECT_EQ(2, Ch(2)->PhotoSegmentNo);
  EXPECT_TRUE(Ch(2)->PhotoAdaptMax);
  EXPECT_EQ(1, c->PhotoIndex);
  // Discards earlier alerts so the next comparison sees only the new one.
  Alerts();
  EXPECT_FALSE(SetPhotoChannel_Photometry(seq, Append(), 1, true));
  EXPECT_EQ(std::vector<std::string>{"Photometry: there is already a Photo Channel of this type!"}, Alerts());
  // A failed check leaves the channel as it was.
  StimChannel* r = Append();
  r->AdcMode = 1, r->AdcChannel = 5;
  ClearAnswers_PModal();
  // A ratio without a W2 fails, and the AD settings made just above stay.
  EXPECT_TRUE(SetPhotoChannel_Photometry(seq, r, 4, false) == false);
  EXPECT_EQ(0, r->PhotoIndex);
  EXPECT_EQ(1, r->AdcMode);
  EXPECT_EQ(5, r->AdcChannel);
  EXPECT_EQ(std::vector<std::string>{"Preceding \"Photo_W2\" channel not found!"}, Alerts());
  // Kinds 0 and 6 lie outside the accepted range and are refused.
  EXPECT_FALSE(SetPhotoChannel_Photometry(seq, r, 0, false));
  EXPECT_FALSE(SetPhotoChannel_Photometry(seq, r, 6, false));
}

TEST_F(PhotoStimulusTest, ExpansionRepeatsTheCycleAndAdaptsToTheLongestChannel) {
  StimChannel* wave = Ch(2);
  char text[128] = "";
  // 0.1 s of stimulus over a 10 ms cycle.
  ASSERT_TRUE(AdjustStimulus_Photometry(seq, StrOut(text))) << text;
  // Adapting spreads the cycle over the longest channel: 0.1 s / 10 ms gives 10 cycles, so 20
  // segments alternating 340 and 380.
  EXPECT_EQ(10, wave->PhotoMaxCycles);
  ASSERT_EQ(20, Entries_Tree(wave));
  for (int32_t n = 1; n <= 20; ++n) EXPECT_EQ(n % 2 ? 340.0 : 380.0, Seg(wave, n)->Voltage) << n;

  wave->PhotoAdaptMax = false;
  wave->PhotoMaxCycles = 4;
  // Without adapting, PhotoMaxCycles sets the count: 4 cycles of 2 segments give 8, and expanding
  // again with 3 cycles shrinks the channel to 6.
  ASSERT_TRUE(ExpandPhotoStimuli_37(seq, true, StrOut(text))) << text;
  EXPECT_EQ(8, Entries_Tree(wave));
  wave->PhotoMaxCycles = 3;
  ASSERT_TRUE(ExpandPhotoStimuli_37(seq, true, StrOut(text))) << text;
  EXPECT_EQ(6, Entries_Tree(wave));

  // 1.0 s over a 0.3 s cycle: 3.
  Seg(Ch(1), 1)->Duration = 1.0;
  Seg(wave, 1)->Duration = Seg(wave, 2)->Duration = 0.15;
  wave->PhotoAdaptMax = true;
  // A cycle of 0.15 + 0.15 s over 1.0 s gives 3.33, counted as 3 whole cycles.
  EXPECT_EQ(3, GetMaxCycles_28(seq, wave));
}

TEST_F(PhotoStimulusTest, ExpansionRefusesUnusableCycles) {
  StimChannel* wave = Ch(2);
  struct Case {
    int32_t perCycle;
    double first;
    const char* text;
  };
  const Case cases[] = {
      {0, 0.005, "Expand Photo/Imaging channel: number of segments is zero."},
      {1000000, 0.005, "Expand Photo/Imaging channel: too few cycles defined."},
      {2, 0.0011, "Expand Photo/Imaging channel: too few cycles defined."},  // not above dead time + SI
  };
  for (const Case& c : cases) {
    wave->PhotoSegmentNo = c.perCycle;
    Seg(wave, 1)->Duration = c.first;
    char text[128] = "";
    ClearAnswers_PModal();
    // Each refusal leaves the source at its two segments.
    EXPECT_FALSE(ExpandPhotoChannel_36(seq, wave, StrOut(text))) << c.perCycle;
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(2, Entries_Tree(wave));
  }
  // A pattern that would not fit: 10^6 cycles of one segment.
  wave->PhotoSegmentNo = 1, wave->PhotoAdaptMax = false, wave->PhotoMaxCycles = 1000000;
  Seg(wave, 1)->Duration = 0.005;
  char text[128] = "";
  // Here the cycle checks pass and the expansion step itself reports the failure.
  EXPECT_FALSE(ExpandPhotoChannel_36(seq, wave, StrOut(text)));
  EXPECT_STREQ("Expand Photo/Imaging channel: failed to expand channel.", text);
}

TEST_F(PhotoStimulusTest, AWavelengthChannelMustSuitTheLightSource) {
  StimChannel* wave = Ch(2);
  char text[128] = "";
  EXPECT_TRUE(ValidStimChannel_Photometry(wave, StrOut(text)));
  Settings_Setup.Photo.Device = 2;
  // Device 2 refuses DA mode 1; the failing check also switches the channel to DA mode 2, so the
  // following check passes.
  EXPECT_FALSE(ValidStimChannel_Photometry(wave, StrOut(text)));
  EXPECT_STREQ("Photometry: Incorrect DA-channel!", text);
  EXPECT_EQ(2, wave->DacMode);
  EXPECT_TRUE(ValidStimChannel_Photometry(wave, StrOut(text)));
  Settings_Setup.Photo.Device = 9;  // any output will do
  wave->DacMode = 1;
  EXPECT_TRUE(ValidStimChannel_Photometry(wave, StrOut(text)));
}

TEST_F(PhotoStimulusTest, RoiChannelsFillFreeChannelsAndStopAt32) {
  Settings_Setup.PhotoKind = 0;
  // Imaging instead of photometry: a camera source marked by StimFlags bit 7, with nine segments
  // per cycle, two cycles and no adapting.
  Settings_Setup.ImagingKind = 5;
  Settings_Setup.Photo.CreateRatio = true;
  StimChannel* camera = Ch(2);
  camera->StimFlags = 1u << 7;
  camera->PhotoSegmentNo = 9, camera->PhotoAdaptMax = false, camera->PhotoMaxCycles = 2;
  Resize(camera, 10);
  // Two exposures; the third is off.
  for (int32_t n = 2; n <= 10; ++n) Seg(camera, n)->Duration = (n == 3 || n == 6) ? 0.004 : n == 9 ? 0 : 0.001;
  // 9 ROIs are capped at 6 and -1 is raised to 0; each ROI adds three imaging channels, and the
  // sequence stays at or below 32 channels.
  for (int32_t rois : {9, -1, 2}) {
    camera->PhotoRoiNo = rois;
    char text[128] = "";
    ASSERT_TRUE(ExpandPhotoStimuli_37(seq, true, StrOut(text))) << text;
    const int32_t made = std::clamp(rois, 0, 6);
    EXPECT_EQ(made, camera->PhotoRoiNo);
    int32_t imaging = 0;
    for (int32_t i = 1; i <= Entries_Tree(seq); ++i) imaging += IsImagingChannel_Photometry(Ch(i));
    EXPECT_EQ(made * 3, imaging) << rois;  // W1, W2 and the ratio per ROI
    EXPECT_LE(Entries_Tree(seq), 32);
  }
  // The camera source took the first ROI trace and keeps its output.
  EXPECT_EQ(11, camera->PhotoIndex);
  EXPECT_EQ(31, camera->AdcChannel);
  EXPECT_EQ(1, camera->DacMode);
  // One leading segment plus 9 segments per cycle over 2 cycles gives 19.
  EXPECT_EQ(19, Entries_Tree(camera));
  // No room left: 32 channels and more ROIs than fit.
  while (Entries_Tree(seq) < 32) {
    StimChannel* c = Append();
    c->AdcMode = 1;
  }
  camera->PhotoRoiNo = 6;
  char text[128] = "";
  EXPECT_FALSE(ExpandPhotoStimuli_37(seq, true, StrOut(text)));
  EXPECT_STREQ("Append ROI: creating too many channels,", text);
}

}  // namespace
