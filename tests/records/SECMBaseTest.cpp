// The microscope's scan traces told apart from other traces, and the
// deconvolution factor's start value.
#include <gtest/gtest.h>

#include "records/SECMBase.h"

namespace {

// A trace with only a kind word and a source channel, which is all the check below is handed.
struct Trace {
  uint16_t DataKind;
  int16_t SourceChannel;
};

// A scan trace needs kind bit 4 (kind 5 passes too) and a channel in 81..90. Channels 80, 91 and
// -81 fail, and so do kinds 0 and 2.
TEST(SECMBaseTest, ScanTracesAreComputedTracesOfKinds81To90) {
  struct Case {
    uint16_t kind;
    int32_t computed;
    bool scan;
  } cases[] = {{4, 81, true}, {4, 90, true}, {4 | 1, 85, true}, {4, 80, false},
               {4, 91, false}, {0, 85, false}, {2, 85, false},    {4, -81, false}};
  for (const Case& c : cases) {
    const Trace t{c.kind, static_cast<int16_t>(c.computed)};
    EXPECT_EQ(IsSecmTrace_SECMBase(&t), c.scan) << c.kind << " " << c.computed;
  }
  // A null trace is no scan trace.
  EXPECT_FALSE(IsSecmTrace_SECMBase(static_cast<const Trace*>(nullptr)));
  // The factor is spoiled first, so the check proves InitModule_SECMBase writes 0.9 itself.
  DeconvFactor_SECMBase = 0.2f;
  InitModule_SECMBase();
  EXPECT_EQ(DeconvFactor_SECMBase, 0.9f);
}

}  // namespace
