// Marker commands (time strings, solution indices by channel, the store's
// refusal) and the imaging application's words (blocks and their byte
// order, the keywords of a sequence's imaging parameters).
#include <cstring>

#include "tests/batch/CommProcsFixture.h"

namespace {

using MarkersImagingTest = CommProcsFixture;

// GetMarker 0 gives the number of markers. It is 0 at first and 5 afterwards, from the four
// accepted SetMarkerGeneral lines and one SetMarkerSolutionValue line.
TEST_F(MarkersImagingTest, MarkerTimesAndNumbers) {
  OpenFile();
  EXPECT_EQ(Do("GetMarker 0"), "Reply_GetMarker  0");
  struct Case {
    const char* line;
    std::string reply;
  };
  // A time of 0 or "" means now, and hh:mm:ss or a quoted date and time are accepted, but hh:mm is
  // not. A marker number of 129, a missing text and a solution kind other than internal or
  // external are syntax errors.
  const Case cases[] = {
      {"SetMarkerGeneral 0 3 \"now\"", "Reply_SetMarkerGeneral  Done"},
      {"SetMarkerGeneral \"\" 3 \"now too\"", "Reply_SetMarkerGeneral  Done"},
      {"SetMarkerGeneral 12:30:00 3 \"today\"", "Reply_SetMarkerGeneral  Done"},
      {"SetMarkerGeneral \"2026/01/02 03:04:05.5\" 3 \"a date\"", "Reply_SetMarkerGeneral  Done"},
      {"SetMarkerGeneral 00:00 3 \"short\"", Error("syntax", "SetMarkerGeneral ")},
      {"SetMarkerGeneral 0 129 \"number\"", Error("syntax", "SetMarkerGeneral ")},
      {"SetMarkerGeneral 0 3", Error("syntax", "SetMarkerGeneral ")},
      {"SetMarkerSolutionValue 0 2 \"KCl\" 0.15 internal \"value\"", "Reply_SetMarkerSolutionValue  Done"},
      {"SetMarkerSolutionValue 0 2 \"KCl\" 0.15 inside \"value\"", Error("syntax", "SetMarkerSolutionValue ")},
      {"GetMarker -1", Error("syntax", "GetMarker ")},
      {"GetMarker 9", "Reply_GetMarker  not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), c.reply) << c.line;
  EXPECT_EQ(Do("GetMarker 0"), "Reply_GetMarker  5");
  const std::string first = Do("GetMarker 1");
  // Marker 1's answer begins with quoted text.
  EXPECT_EQ(first.rfind("Reply_GetMarker  \"", 0), 0u) << first;
}

TEST_F(MarkersImagingTest, SolutionIndexByChannel) {
  for (int32_t k = 0; k < 8; ++k) Settings_Setup.IntSols[k] = Settings_Setup.ExtSols[k] = -1;
  Settings_Setup.Probes = 0;
  // Without a data file the index is still taken, the marker fails.
  const std::string reply = Do("SetMarkerSolutionIndex 0 0 7 INTERNAL \"all\"");
  EXPECT_EQ(reply.rfind("Reply_SetMarkerSolutionIndex  failed: ", 0), 0u) << reply;
  // Channel 0 stands for all 8 channels.
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(Settings_Setup.IntSols[k], 7) << k;
  OpenFile();
  EXPECT_EQ(Do("SetMarkerSolutionIndex 0 3 -5 external \"three\""), "Reply_SetMarkerSolutionIndex  Done");
  // Channels count from 1, so channel 3 sets ExtSols[2] only.
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(Settings_Setup.ExtSols[k], k == 2 ? -5 : -1) << k;
  EXPECT_EQ(Do("SetMarkerSolutionIndex 0 9 1 INTERNAL \"nine\""), Error("range", "SetMarkerSolutionIndex "));
  // The one marker comes from the channel 3 call, since the first call failed and channel 9 was
  // refused.
  EXPECT_EQ(GetEntries_MarkerProcs(), 1) << "channel 9 adds no marker";
}

// What reached the imaging part.
struct Received {
  // The callbacks set count, so a preset -1 that survives shows no block reached them.
  int32_t count = 0;
  std::vector<float> values;
  double range = 0.0;
  double reals[kImagingReals_QZCommProcs] = {};
  int32_t integers[kImagingIntegers_QZCommProcs] = {};
  bool removed = false;
  std::string labels[5];
  // Stays -1 until updateBinningModes is called.
  int32_t modes = -1;
};
// The callbacks are captureless lambdas, so they reach the current Received through this pointer.
// Each test resets it to null at its end.
Received* got = nullptr;

std::string Binhex(const std::vector<uint8_t>& bytes) {
  std::string s;
  // Each byte becomes two characters, low nibble first, each offset by 32: 0x3F gives "/#". Eight
  // bytes make 16 characters.
  for (uint8_t b : bytes) s += char((b & 0x0F) + 32), s += char((b >> 4) + 32);
  return s;
}

TEST_F(MarkersImagingTest, ImagingBlocksAndTheirByteOrder) {
  Received r;
  got = &r;
  Imaging_QZCommProcs.setSeriesROI = [](int32_t, int32_t, bool, int32_t, int32_t, int32_t count, const float* v,
                                        StrOut) {
    got->count = count;
    got->values.assign(v, v + count);
    return true;
  };
  float one = 1.5f, two = -2.0f;
  uint8_t b1[4], b2[4];
  std::memcpy(b1, &one, 4);
  std::memcpy(b2, &two, 4);
  // Big-endian bytes (order 0) on this little-endian host.
  const std::string block = Binhex({b1[3], b1[2], b1[1], b1[0], b2[3], b2[2], b2[1], b2[0]});
  // The fields after the path are count 2, byte order 0 and 16 characters, and the floats come
  // through as 1.5 and -2.0.
  EXPECT_EQ(Do("ImagingSetSeriesROI 1,1,0,2,0,2,0,16," + block), "Reply_ImagingSetSeriesROI  Done");
  EXPECT_EQ(r.values, (std::vector<float>{1.5f, -2.0f}));
  r.count = -1;
  // A declared length of 10 with 12 characters, short of the 16 that two floats need, is refused.
  EXPECT_EQ(Do("ImagingSetSeriesROI 1,1,0,2,0,2,0,10," + block.substr(0, 12)),
            Error("range", "ImagingSetSeriesROI "));
  // A count of 3 against the 16 characters of two floats is out of range.
  EXPECT_EQ(Do("ImagingSetSeriesROI 1,1,0,2,0,3,0,16," + block), Error("range", "ImagingSetSeriesROI "));
  EXPECT_EQ(r.count, -1) << "nothing stored";
  Imaging_QZCommProcs = DefaultImaging_QZCommProcs;
  // With the default callbacks restored the block is answered "failed (not active)".
  EXPECT_EQ(Do("ImagingSetSeriesROI 1,1,0,2,0,2,1,16," + block), "Reply_ImagingSetSeriesROI  failed (not active)");
  EXPECT_EQ(Do("ImagingGetVersion"), "Reply_ImagingGetVersion  1, 9");
  // This reply has one space and echoes the argument before Done.
  EXPECT_EQ(Do("ImagingSetOverlapReadout 1"), "Reply_ImagingSetOverlapReadout 1, Done");
  EXPECT_EQ(Do("ImagingSetOverlapReadout 2"),
            "error_range: ImagingSetOverlapReadout failed: \"ImagingSetOverlapReadout \"");
  got = nullptr;
}

TEST_F(MarkersImagingTest, ImagingParametersOfASequence) {
  Received r;
  got = &r;
  Imaging_QZCommProcs.getParameters = [](Stimulation*, double* reals, int32_t* integers) {
    std::memcpy(reals, got->reals, sizeof got->reals);
    std::memcpy(integers, got->integers, sizeof got->integers);
    return true;
  };
  Imaging_QZCommProcs.setParameters = [](Stimulation*, const double* reals, const int32_t* integers, bool) {
    std::memcpy(got->reals, reals, sizeof got->reals);
    std::memcpy(got->integers, integers, sizeof got->integers);
    return true;
  };
  Imaging_QZCommProcs.expand = [](Stimulation*) { return true; };
  Imaging_QZCommProcs.remove = [](Stimulation*) { got->removed = true; };
  Imaging_QZCommProcs.setRoiRange = [](double range) { got->range = range; };
  Imaging_QZCommProcs.setBinningLabel = [](int32_t mode, StrIn label) { got->labels[mode] = label.s; };
  Imaging_QZCommProcs.updateBinningModes = [](int32_t modes) { got->modes = modes; };
  // getParameters hands back reals[4] as 0.01, which is the state the keywords are applied over.
  r.reals[4] = 0.01;
  // WL1 and ET2 land in reals[0] and reals[5]. The two integers checked, 1 and 4, match 1.2 and
  // 3.6 rounded to the nearest whole number.
  EXPECT_EQ(Do("ImagingPrimeSeq A WL1=340 ET2=0.02 AL=1.2 ROI=3.6 RANGE=100"), "Reply_ImagingPrimeSeq  Done");
  EXPECT_DOUBLE_EQ(r.reals[0], 340.0);
  EXPECT_DOUBLE_EQ(r.reals[5], 0.02);
  EXPECT_EQ(r.integers[0], 1);
  EXPECT_EQ(r.integers[2], 4);
  EXPECT_DOUBLE_EQ(r.range, 100.0);
  // An unknown keyword applies nothing but the range given before it.
  EXPECT_EQ(Do("ImagingPrimeSeq A RANGE=50 WL1=380 XX=1"), Error("syntax", "ImagingPrimeSeq "));
  // WL1=380 came before the bad keyword yet was not applied, while RANGE=50 was.
  EXPECT_DOUBLE_EQ(r.reals[0], 340.0);
  EXPECT_DOUBLE_EQ(r.range, 50.0);
  EXPECT_EQ(Do("ImagingPrimeSeq A ET1=0 ET2=0 ET3=0"), "Reply_ImagingPrimeSeq  Done");
  // With all three ET values zero the sequence's imaging part is removed.
  EXPECT_TRUE(r.removed);
  EXPECT_EQ(Do("ImagingPrimeSeq Z"), "Reply_ImagingPrimeSeq  not_found");
  const std::string params = Do("ImagingGetParams A");
  EXPECT_EQ(params.rfind("Reply_ImagingGetParams  \"A\",", 0), 0u) << params;
  // 13 commas separate the quoted name from 13 values.
  EXPECT_EQ(std::count(params.begin(), params.end(), ','), 13) << params;
  // The count comes before Done, and the label is stored for mode 0.
  EXPECT_EQ(Do("ImagingUpdateBinningModes 2 \"1x1\""), "Reply_ImagingUpdateBinningModes 2, Done");
  EXPECT_EQ(r.labels[0], "1x1");
  EXPECT_EQ(r.modes, 2);
  got = nullptr;
}

}  // namespace
