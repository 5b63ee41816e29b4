/*
 * Checks the kind table of online analysis functions: how a function's label and unit are filled
 * from its kind, operands, equation and name, the menu names, groups and routes looked up per
 * kind, which kinds read the X segment, and that starting the module hooks the fill routine into
 * the records layer. Each test builds records with a small helper and compares them with literal
 * expectations. The user-parameter name changed in one test is put back before it ends, and the
 * records hook is cleared after the last test so later tests find it unset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineRun.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"

namespace {

// Builds a zeroed function record with the given kind and operands; snprintf with the field's
// sizeof truncates any longer string to fit and always terminates it.
OnlineFunction Function(uint8_t kind, int16_t left = 0, int16_t right = 0, const char* equation = "",
                        const char* name = "", const char* unit = "") {
  OnlineFunction f{};
  f.Kind = kind;
  f.LeftOp = left;
  f.RightOp = right;
  std::snprintf(f.Equation, sizeof f.Equation, "%s", equation);
  std::snprintf(f.Name, sizeof f.Name, "%s", name);
  std::snprintf(f.Unit, sizeof f.Unit, "%s", unit);
  return f;
}

// One row of the label table: the inputs passed to Function, the unit present before filling, and
// the label and unit expected afterwards.
struct LabelCase {
  uint8_t kind;
  int16_t left, right;
  const char* equation;
  const char* name;
  const char* unitBefore;
  const char* label;
  const char* unit;
};

TEST(OnlineKindsTest, LabelAndUnitFollowTheKind) {
  const LabelCase cases[] = {
      {29, 2, 5, "", "", "", "a2+b5", ""},
      {30, 1, 2, "", "", "", "a1-b2", ""},
      {65, 3, 4, "", "", "", "a3_in_b4", ""},
      {33, 2, 5, "", "", "", "abs(a5)", ""},
      {36, 2, 5, "", "", "", "1/a5", ""},
      {74, 0, 12, "", "", "", "1/atan(a12)", ""},
      {27, 0, 0, "", "", "", "Math-Eq", ""},
      {27, 0, 0, "2*a1", "", "", "\"2*a1\"", ""},
      {78, 0, 0, "", "", "", "Trace-Eq", ""},
      // The quoted equation is cut at the label's 31 characters.
      {78, 0, 0, "y*1234567890+x*1234567890+i*1234567890", "", "", "\"y*1234567890+x*1234567890+i*12", ""},
      {55, 0, 0, "", "", "", "OCP", "V"},
      {56, 0, 0, "", "", "", "Elect.Area", "cm2"},
      {18, 0, 0, "", "", "", "spare", "\xBD"},
      {67, 0, 0, "", "", "", "LI_Ph", "\xA1"},
      {63, 0, 0, "", "", "", "Solution", ""},
      {72, 0, 0, "", "", "", "SolVal", "M"},
      // A fixed unit replaces a longer one typed before.
      {55, 0, 0, "", "", "mV/s", "OCP", "V"},
      {66, 0, 0, "", "", "uA", "Zero_Crossing", "uA"},
      // Kinds without a fixed unit keep what the user typed.
      {8, 0, 0, "", "", "nA", "Max", "nA"},
      {69, 0, 0, "", "", "x", "", "x"},
      {116, 0, 0, "", "", "", "", ""},
      {255, 0, 0, "", "", "", "", ""},
      {115, 0, 0, "", "", "", "Param10", ""},
      // A named function keeps its name whatever its kind.
      {29, 1, 2, "", "Sum", "", "Sum", ""},
      {1, 0, 0, "", "Clock", "", "Clock", "s"},
  };
  // Every row starts from the label "old", so rows expecting an empty label (kinds 69, 116 and
  // 255) prove that the fill cleared it rather than leaving it.
  for (const LabelCase& c : cases) {
    OnlineFunction f = Function(c.kind, c.left, c.right, c.equation, c.name, c.unitBefore);
    std::strcpy(f.Label, "old");
    FunctionName_OnlineFill(f);
    // The kind goes into the failure message so a broken row can be found; int() stops a uint8_t
    // from printing as a character.
    EXPECT_EQ(std::string(c.label), f.Label) << "kind " << int(c.kind);
    EXPECT_EQ(std::string(c.unit), f.Unit) << "kind " << int(c.kind);
  }
}

TEST(OnlineKindsTest, MenuNamesGroupsAndRoutes) {
  EXPECT_STREQ("OCP", MenuName_OnlineFill(55));
  EXPECT_STREQ("Zero Crossing", MenuName_OnlineFill(66));
  EXPECT_STREQ("", MenuName_OnlineFill(69));
  EXPECT_STREQ("", MenuName_OnlineFill(200));
  EXPECT_EQ(KindGroup::Spectra, KindInfo_OnlineFill(49).group);
  EXPECT_EQ(KindGroup::APAnalysis, KindInfo_OnlineFill(95).group);
  EXPECT_EQ(KindRoute::NoValue, KindInfo_OnlineFill(130).route);
  EXPECT_EQ(KindRoute::Measurement, KindInfo_OnlineFill(105).route);
  // The user-parameter kinds are named after the settings' user parameters.
  char saved[sizeof Settings_Setup.UserParam[2].Name];
  // Settings_Setup is global, so the name is saved and copied back byte for byte to leave the
  // settings as later tests expect.
  std::memcpy(saved, Settings_Setup.UserParam[2].Name, sizeof saved);
  std::strcpy(Settings_Setup.UserParam[2].Name, "Pressure");
  EXPECT_STREQ("Pressure", MenuName_OnlineFill(108));
  std::memcpy(Settings_Setup.UserParam[2].Name, saved, sizeof saved);
  // Kind 19 maps to user parameter 0 and kind 115 to parameter 9; a kind outside that set gives
  // -1.
  EXPECT_EQ(0, UserParamIndex_OnlineFill(19));
  EXPECT_EQ(9, UserParamIndex_OnlineFill(115));
  EXPECT_EQ(-1, UserParamIndex_OnlineFill(60));
  // Every kind up to 115 but 69 has a menu name and a label.
  for (int k = 0; k <= kLastKind_OnlineFill; ++k) {
    // Kind 69 has neither a menu name nor a label (see the label table), so it is skipped.
    if (k == 69) continue;
    const OnlineKindInfo& info = KindInfo_OnlineFill(uint8_t(k));
    EXPECT_TRUE(info.label[0] != 0) << k;
    // User-parameter kinds take their menu names from the settings, which may be empty, so only
    // the other kinds must have one.
    if (UserParamIndex_OnlineFill(uint8_t(k)) < 0) {
      EXPECT_TRUE(info.menuName && info.menuName[0]) << k;
    }
  }
}

TEST(OnlineKindsTest, OnlyTheStimulusKindsUseTheXSegment) {
  // All 256 byte values are tried, including kinds past the table, so any kind not listed here
  // must report the Y segment.
  for (int k = 0; k <= 255; ++k) {
    OnlineFunction f = Function(uint8_t(k));
    const bool x = k == 4 || k == 5 || k == 6 || k == 26 || k == 54;
    EXPECT_EQ(!x, UseYSegment_OnlineRun(f)) << k;
  }
}

TEST(OnlineKindsTest, ModuleStartNamesTheRecordsFunctions) {
  // Cleared first, so the assertion proves that InitModule set the hook and that no earlier test
  // did.
  FunctionName_OnlineProcs = nullptr;
  InitModule_OnlineFill();
  ASSERT_EQ(&FunctionName_OnlineFill, FunctionName_OnlineProcs);
  OnlineFunction f{};
  // The records layer fills kind 29 through the hook; the label's leading 'a' matches the "a2+b5"
  // form of that kind in the label table.
  FillDefaultFunction_OnlineProcs(&f, 29);
  EXPECT_EQ('a', f.Label[0]);
  // Reset so later tests start without the hook.
  FunctionName_OnlineProcs = nullptr;
}

}  // namespace
