// The runs that put the calibration steps together, on the simulated
// board's plant: the external gain correction factors a run starts from,
// the gain DAC divided by them, the record's label, the extended-range run
// on a board without the option, the full run without measurements
// ("VexaTest.Off") and its open-input check with "Retry" and "Abort".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "measure/Protocol.h"
#include "platform/PModal.h"

namespace {

// Tests the calibration runs that combine the single steps: keeping, resetting or asking for the
// external gain correction factors, dividing the gain trim DAC by its factor, building the record
// label, and the full run without measurements. Button presses and dialog answers are queued in
// the modal layer before each call and consumed in order. Appeared_PModal records every modal
// shown, and AlertTexts flattens their texts into one list. SetUp clears that record, so each test
// counts only its own modals. The two Factors overloads write and read the three GainFactor
// entries of the global scale record.
class VxNAutoCalRunsTest : public LayerFixture {
 protected:
  void SetUp() override {
    LayerFixture::SetUp();
    InitModule_Alert();
    InitModule_InputDialog();
    ClearAppeared_PModal();
  }
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) v.push_back(t);
    return v;
  }
  static void Factors(double a, double b, double c) {
    Scale_VxNScale.GainFactor[0] = a;
    Scale_VxNScale.GainFactor[1] = b;
    Scale_VxNScale.GainFactor[2] = c;
  }
  static std::vector<double> Factors() {
    const double* f = Scale_VxNScale.GainFactor;
    return {f[0], f[1], f[2]};
  }
};

TEST_F(VxNAutoCalRunsTest, TheFactorsAreKeptResetOrAskedFor) {
  struct Case {
    std::vector<double> factors;
    const char* answer;  // nullptr: nothing is asked
    std::vector<double> after;
  };
  // A factor outside 0.8 to 1.2, such as 1.21 or 0.79, resets all three with no question. In-range
  // factors that are not all 1.0 are asked about, even at the limits 0.8 and 1.2. "Yes" keeps them
  // and "No" resets them. All 1.0 asks nothing.
  const std::vector<Case> cases = {
      {{1.0, 1.0, 1.0}, nullptr, {1.0, 1.0, 1.0}},  {{1.21, 1.0, 1.0}, nullptr, {1.0, 1.0, 1.0}},
      {{1.1, 0.79, 1.0}, nullptr, {1.0, 1.0, 1.0}}, {{0.95, 1.0, 1.1}, "Yes", {0.95, 1.0, 1.1}},
      {{0.95, 1.0, 1.1}, "No", {1.0, 1.0, 1.0}},    {{0.8, 1.2, 1.0}, "Yes", {0.8, 1.2, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factors[0] << ", " << c.factors[1] << ", " << c.factors[2]);
    Factors(c.factors[0], c.factors[1], c.factors[2]);
    ClearAppeared_PModal();
    if (c.answer != nullptr) QueueButton_PModal(c.answer);
    AskFactors_VxNAutoCal();
    EXPECT_EQ(c.after, Factors());
    // One modal when a question was expected, none otherwise.
    EXPECT_EQ(c.answer == nullptr ? 0u : 1u, AlertTexts().size());
    // No queued answer left over shows that the queued button was taken.
    EXPECT_EQ(0, QueuedAnswers_PModal());
  }
  Factors(0.95, 1.0, 1.1);
  ClearAppeared_PModal();
  QueueButton_PModal("No");
  AskFactors_VxNAutoCal();
  ASSERT_EQ(1u, AlertTexts().size());
  // The factors are printed with three decimals, inside parentheses with a space after "(", on
  // lines joined by LF_Alert.
  EXPECT_EQ(std::string("Do you want to re-apply the previous") + LF_Alert + "\"External Gain Correction Factors\"" +
                LF_Alert + "( 0.950, 1.000, 1.100) ?",
            AlertTexts()[0]);
}

TEST_F(VxNAutoCalRunsTest, EditedFactorsAreCheckedAndCancelResetsThem) {
  // "Edit": a factor out of range is refused and the dialog comes again;
  // Cancel then resets all three.
  Factors(0.95, 1.0, 1.1);
  QueueButton_PModal("Edit");
  // Items 6, 8 and 10 take the three factors, in the order they come back in Factors(). 1.3 lies
  // beyond 1.2.
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{6, "0.9"}, {8, "1.3"}, {10, "1.0"}}});
  // The queue is consumed in the order the modals appear, so each entry must match the next modal
  // the code shows.
  QueueButton_PModal("OK");
  QueueButton_PModal("Cancel");
  AskFactors_VxNAutoCal();
  EXPECT_EQ((std::vector<double>{1.0, 1.0, 1.0}), Factors());
  EXPECT_EQ(0, QueuedAnswers_PModal());
  bool refused = false;
  for (const std::string& t : AlertTexts()) refused |= t == "Correction Factors must be > 0.8 and < 1.2!";
  EXPECT_TRUE(refused);

  Factors(0.95, 1.0, 1.1);
  QueueButton_PModal("Edit");
  // All three are in range, so the edited values are stored as typed with no further button.
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{6, "0.9"}, {8, "1.05"}, {10, "1.0"}}});
  AskFactors_VxNAutoCal();
  EXPECT_EQ((std::vector<double>{0.9, 1.05, 1.0}), Factors());
}

TEST_F(VxNAutoCalRunsTest, TheGainDacIsDividedByItsFactorWithinItsRange) {
  struct Case {
    uint16_t dac;
    double factor;
    uint16_t after;
  };
  // The DAC is divided by the factor and rounded: 1000 / 1.2 = 833.3 gives 833, and 3275 / 0.8 =
  // 4093.75 gives 4094. 4000 / 0.97 = 4123.7 is out of range and leaves the DAC unchanged. 1 / 2.0
  // leaves 1.
  for (const Case& c : {Case{3055, 1.0, 3055}, Case{1000, 0.8, 1250}, Case{1000, 1.2, 833}, Case{1, 2.0, 1},
                        Case{4000, 0.97, 4000} /* 4123.7 */, Case{3275, 0.8, 4094} /* 4093.75 */}) {
    SCOPED_TRACE(testing::Message() << c.dac << " / " << c.factor);
    Scale_VxNScale.Ranges[2].GainTrimDac = c.dac;
    Scale_VxNScale.GainFactor[2] = c.factor;
    FixGain_VxNAutoCal(2);
    EXPECT_EQ(c.after, Scale_VxNScale.Ranges[2].GainTrimDac);
  }
}

TEST_F(VxNAutoCalRunsTest, TheLabelNamesModelBoardSelectorAndRange) {
  const std::string title(Title_VxNBase);
  const uint8_t board = State_VxNTypes.Board, selector = State_VxNTypes.Selector;
  State_VxNTypes.Board = 0;
  State_VxNTypes.Selector = 1;
  ForceVrefX2_VxNBase = true;
  SetATag_VxNAutoCal(StrIn::C(""));
  // With the extended range forced and an empty tag, the label is the title, board, selector and
  // "/Ext", cut to 16 characters. strnlen reads the label whether or not a terminator fits.
  EXPECT_EQ((title + "/0/1/Ext").substr(0, 16), std::string(Scale_VxNScale.Label, strnlen(Scale_VxNScale.Label, 16)));
  ForceVrefX2_VxNBase = false;
  std::strcpy(Title_VxNBase, "VexaT");
  SetATag_VxNAutoCal(StrIn::C("x"));
  // A non-empty tag is appended after "_", and without the forced range no "/Ext" appears.
  EXPECT_EQ("VexaT/0/1_x", std::string(Scale_VxNScale.Label, strnlen(Scale_VxNScale.Label, 16)));
  // Restores the shared title, board and selector, so later tests see them unchanged.
  std::strcpy(Title_VxNBase, title.c_str());
  State_VxNTypes.Board = board;
  State_VxNTypes.Selector = selector;
}

TEST_F(VxNAutoCalRunsTest, TheExtendedRunOnABoardWithoutTheOptionChangesNothing) {
  const bool has = State_VxNTypes.HasVrefX2;
  State_VxNTypes.HasVrefX2 = false;
  const VxNScaleRecord before = Scale_VxNScale;
  EXPECT_TRUE(Calib_VrefX2_VxNAutoCal());
  // memcmp over the whole record shows every byte unchanged, even though the run reported success.
  EXPECT_EQ(0, std::memcmp(&before, &Scale_VxNScale, sizeof before));
  EXPECT_FALSE(ForceVrefX2_VxNBase);
  State_VxNTypes.HasVrefX2 = has;
}

TEST_F(VxNAutoCalRunsTest, WithoutMeasurementsTheFullRunOnlyChecksTheInputAndLabels) {
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{});
  // Only the file's presence matters for the run; its content is a single newline.
  temp_folder::Put(P("VexaTest.Off"), "\n");
  HFCalResult results[3] = {};
  Scale_VxNScale.GainFactor[1] = 1.1;  // not asked for: the steps do not run
  // The run succeeds without showing any modal.
  EXPECT_TRUE(CalibAll_NoVrefX2_VxNAutoCal(results)) << ErrorText_TestIO;
  EXPECT_EQ(std::vector<std::string>{}, AlertTexts());
  const VxNScaleRecord& s = Scale_VxNScale;
  EXPECT_EQ(1.0, s.GainFactor[1]);  // the factory record
  // A non-zero first character shows that a calibration date was written.
  EXPECT_NE(0, s.CalibrationDate[0]);
  EXPECT_EQ(ADBoard_VxNBase, s.CalibADBoard);
  // Only the first five characters of the label are checked against the title.
  EXPECT_EQ(std::string(Title_VxNBase).substr(0, 5), std::string(s.Label, 5));
}

TEST_F(VxNAutoCalRunsTest, SomethingOnTheInputIsAskedAboutAgainUntilAborted) {
  temp_folder::Put(P("VexaTest.Off"), "\n");
  VexaNPlant_HeadSim p;
  // 0.5 fails the G-leak gain check, which needs a magnitude above 0.7, and the run then asks
  // about the input.
  p.networks.gleakGain.value = 0.5;  // the G-leak step sees a load
  Layers(p, VexaNFilters_HeadSim{});
  HFCalResult results[3] = {};
  // Set before the run and expected unchanged after, so the aborted run leaves this counter alone.
  TestErrors_Protocol = 3;
  QueueButton_PModal("Retry");
  QueueButton_PModal("Abort");
  EXPECT_FALSE(CalibAll_NoVrefX2_VxNAutoCal(results));
  const std::string text =
      "It seems that there is something connected to the head stage. Remove it and try again!";
  // "Retry" repeats the check and brings the same alert again. "Abort" then ends the run with
  // false.
  EXPECT_EQ((std::vector<std::string>{text, text}), AlertTexts());
  EXPECT_EQ(3, TestErrors_Protocol);
}

}  // namespace
