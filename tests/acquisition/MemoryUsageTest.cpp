// The memory estimate: its factors and total, the Notebook table and heap
// line, the silent start-up check and the insufficient-memory alert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/MemoryUsage.h"
#include "tests/acquisition/AcqFixture.h"

namespace {

// Each test starts from a freshly initialised memory module.
class MemoryUsageTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    InitModule_MemoryUsage();
  }
  // Sets the sample points, stimulus points and stimulus traces that the estimate reads.
  void Set(int32_t s, int32_t p, uint8_t t) {
    Settings_Setup.NextMaxSamplePoints = s;
    Settings_Setup.NextMaxStimPoints = p;
    Settings_Setup.MaxStimTraces = t;
  }
};

TEST_F(MemoryUsageTest, EstimateFollowsTheRatioOfSampleToStimulusPoints) {
  // Traced through the table below: 500000·436 + 2000000·158 + 24000000 = 218000000 + 316000000 +
  // 24000000 = 558000000 bytes.
  Set(500000, 2000000, 5);
  EXPECT_EQ(CheckAtStart_MemoryUsage(), 558000000.0);
  Set(1500000, 2000000, 9);
  EXPECT_EQ(CheckAtStart_MemoryUsage(), 1098000000.0);
  // The start-up check writes nothing to the Notebook and shows no alert.
  EXPECT_TRUE(Notebook().empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(MemoryUsageTest, TableAndHeapLine) {
  Set(500000, 2000000, 5);
  WriteUsage_MemoryUsage();
  const auto lines = Notebook();
  ASSERT_EQ(lines.size(), 7u);
  const std::vector<std::string> fixed{
      "                          Factor    Bytes",
      "MaxSamplePoints 500.0kB     436 218.0MB  ",
      "MaxStimPoints   2.000MB     158 316.0MB  ",
      "Minimum Program Usage            24.00MB  ",
      "Estimated Total Usage            558.0MB  "};
  // The heap and free-space lines depend on the machine, so only their fixed prefixes are
  // compared.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), fixed);
  EXPECT_EQ(lines[5].rfind("Allocate Memory                  ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6].rfind("Free Space                       ", 0), 0u) << lines[6];
  WriteAlloc_MemoryUsage();
  // Reading the Notebook empties it, so only the single heap line of WriteAlloc is left here.
  const auto heap = Notebook();
  ASSERT_EQ(heap.size(), 1u);
  EXPECT_EQ(heap[0].rfind("Allocate Memory: ", 0), 0u) << heap[0];
  EXPECT_NE(heap[0].find("B  -  Free: "), std::string::npos) << heap[0];
  EXPECT_EQ(heap[0].substr(heap[0].size() - 3), "B  ");
}

TEST_F(MemoryUsageTest, AlertHasOnlyAnOKButton) {
  ErrorAlert_MemoryUsage("ScratchVector could not be allocated.");
  const auto& shown = Appeared_PModal();
  ASSERT_EQ(shown.size(), 1u);
  // The given message is followed by two carriage returns and a fixed explanation.
  EXPECT_EQ(shown[0].texts[0],
            "ScratchVector could not be allocated.\r\rThere seems to be insufficient memory on "
            "this computer for the present Configuration settings (memory = total available or "
            "\"virtual\").");
  EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(shown[0].defaultItem, 0);
}

}  // namespace
