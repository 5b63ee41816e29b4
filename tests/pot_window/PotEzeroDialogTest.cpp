// The "Zero Potential (E-zero)" window on the headless screen: E-zero from
// the electrode table on both hydrogen scales, the user electrode through
// its shown whole millivolts, manual input, Done into the live state and
// the series comment, Cancel and Undo, and the electrode names.
#include <cmath>
#include <string>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "control/WindowSwitch.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "pot_window/PotEzeroDialog.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Each test starts from a freshly built and shown E-zero window over reset state. Every global
// that the window or its Done button writes is saved first and restored in TearDown, so no test
// leaves a trace for another.
class PotEzeroDialogTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedPot = PotState_PotBase;
    savedStato = State_StatoTypes;
    savedCopies[0] = States_StatoTypes[0];
    savedCopies[1] = States_StatoTypes[1];
    InitSettings_SetupProcs(false);
    // The state records are cleared after InitSettings, so the values set below are the only
    // non-default inputs: pH 7 and a user electrode of 0.2504 V.
    State_StatoTypes = StatoState{};
    States_StatoTypes[0] = States_StatoTypes[1] = StatoState{};
    State_StatoTypes.PH = 7.0;
    PotState_PotBase = PotSettings{};
    PotState_PotBase.UserRefElectrodePot = 0.2504;
    ActiveSelectionMode_ModDialogTools = 0;
    // The monitor pass that "Done" asks for is recorded, whether or not an
    // earlier test connected the Potentiostat window's own pass.
    savedServices = Services_PotDialog;
    monitorPasses() = 0;
    // The pass is a captureless lambda, so its count and the LastAmplUpdate it sees go into
    // function-local statics rather than members.
    Services_PotDialog.monitorPass = [] {
      ++monitorPasses();
      amplUpdateAtPass() = State_StimBase.LastAmplUpdate;
    };
    // Init, InitDialog and Show run in this order; a failed build stops the test before any item
    // is touched.
    InitModule_PotEzeroDialog();
    ASSERT_TRUE(InitDialog_PotEzeroDialog());
    Show_PotEzeroDialog();
  }
  void TearDown() override {
    Shutdown_PotEzeroDialog();
    Services_PotDialog = savedServices;
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    PotState_PotBase = savedPot;
    State_StatoTypes = savedStato;
    States_StatoTypes[0] = savedCopies[0];
    States_StatoTypes[1] = savedCopies[1];
    OpenDialogFixture::TearDown();
  }
  // Indices are positions in the window's item list, and value points at the item's bound double,
  // bool or char buffer, so each helper casts to the type that item uses.
  static DialogItem& Item(int32_t i) { return *Dialog_PotEzeroDialog.items[i]; }
  static void Press(int32_t i) { Execute_ModDialog(&Dialog_PotEzeroDialog, i); }
  static double Number(int32_t i) { return *static_cast<double*>(Item(i).value); }
  static bool On(int32_t i) { return *static_cast<bool*>(Item(i).value); }
  // The item is refreshed first so its text reflects a value that was just changed.
  static std::string Shown(int32_t i) {
    UpdateItem_ModDialog(&Dialog_PotEzeroDialog, i);
    return Item(i).text;
  }
  // Each electrode row spans four items: +0 is the row's choice, +2 its millivolt field and +3 its
  // name text, so for example Row(3) is FirstRow + 12.
  static int32_t Row(uint8_t code) { return FirstRow_PotEzeroDialog + 4 * code; }
  static int32_t& monitorPasses() {
    static int32_t n = 0;
    return n;
  }
  static double& amplUpdateAtPass() {
    static double t = -1.0;
    return t;
  }

  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  PotSettings savedPot{};
  StatoState savedStato{}, savedCopies[2]{};
  PotDialogServices savedServices{};
};

TEST_F(PotEzeroDialogTest, ElectrodeTableOnBothHydrogenScales) {
  EXPECT_STREQ(Dialog_PotEzeroDialog.name, "Ezero");
  EXPECT_EQ(Dialog_PotEzeroDialog.itemCount, 57);
  EXPECT_STREQ(Item(Row(3)).itemName, "AgAgKClSat");
  EXPECT_STREQ(Item(Row(3) + 2).itemName, "AgAgKClSatmV");
  EXPECT_STREQ(Item(Row(9) + 3).text, "mercurous oxide (0.1 M)");
  Press(NormElectr_PotEzeroDialog);
  Press(Row(0));
  // On the normal scale the row's table value is used as is: 0.241 V for row 0.
  EXPECT_NEAR(Number(Ezero_PotEzeroDialog), 0.241, 1e-12);
  EXPECT_TRUE(On(RefPot_PotEzeroDialog));
  EXPECT_TRUE(On(Row(0)));
  Press(RelElectr_PotEzeroDialog);
  // The relative scale adds 0.0592 V per pH unit: 0.241 + 0.0592 × 7 = 0.6554 V.
  EXPECT_NEAR(Number(Ezero_PotEzeroDialog), 0.6554, 1e-12);
  EXPECT_NE(Shown(Ezero_PotEzeroDialog).find("655.4"), std::string::npos) << Shown(Ezero_PotEzeroDialog);
  // Clicking the name text of another row chooses that row.
  Press(Row(6) + 3);
  EXPECT_NEAR(Number(Ezero_PotEzeroDialog), 0.640 + 0.0592 * 7.0, 1e-12);
  EXPECT_TRUE(On(Row(6)));
  EXPECT_FALSE(On(Row(0)));
}

TEST_F(PotEzeroDialogTest, ThePHSwitchesToTheRelativeScaleAndManualInputKeepsTheValue) {
  Press(NormElectr_PotEzeroDialog);
  Press(Row(1));
  *static_cast<double*>(Item(PH_PotEzeroDialog).value) = 2.0;
  Press(PH_PotEzeroDialog);
  EXPECT_TRUE(On(RelElectr_PotEzeroDialog));
  EXPECT_FALSE(On(NormElectr_PotEzeroDialog));
  // At pH 2, row 1 gives 0.280 + 0.0592 × 2 = 0.3984 V.
  EXPECT_NEAR(Number(Ezero_PotEzeroDialog), 0.280 + 0.1184, 1e-12);
  *static_cast<double*>(Item(Ezero_PotEzeroDialog).value) = -0.1;
  // Editing E-zero switches the mode from the reference-potential choice to manual input.
  Press(Ezero_PotEzeroDialog);
  EXPECT_TRUE(On(ManualInput_PotEzeroDialog));
  EXPECT_FALSE(On(RefPot_PotEzeroDialog));
  Press(RefPot_PotEzeroDialog);
  EXPECT_TRUE(On(RefPot_PotEzeroDialog));
  EXPECT_DOUBLE_EQ(Number(Ezero_PotEzeroDialog), -0.1) << "choosing the mode alone computes nothing";
}

TEST_F(PotEzeroDialogTest, TheUserElectrodeUsesItsShownWholeMillivolts) {
  // The stored 0.2504 V is shown as 250 mV, and row 10 takes that shown whole-millivolt value,
  // 0.250 V, not the stored one.
  EXPECT_NE(Shown(UserPot_PotEzeroDialog).find("250 mV"), std::string::npos);
  EXPECT_STREQ(static_cast<char*>(Item(UserName_PotEzeroDialog).value), "user defined name");
  Press(NormElectr_PotEzeroDialog);
  Press(Row(10));
  EXPECT_NEAR(Number(Ezero_PotEzeroDialog), 0.250, 1e-12);
}

TEST_F(PotEzeroDialogTest, DoneSetsTheStateTheCommentAndTheNotebook) {
  PotState_PotBase.AddEzeroToComment = true;
  Press(NormElectr_PotEzeroDialog);
  Press(Row(3));
  State_StimBase.LastAmplUpdate = 5.0;
  // The lines are cleared so the search below sees only the notebook lines that Done writes.
  DefaultLines_Hooks.clear();
  Press(Done_PotEzeroDialog);
  // Done writes the same values into the live state and both state copies, and the pH keeps its
  // starting 7.
  for (const StatoState* s : {&State_StatoTypes, &States_StatoTypes[0], &States_StatoTypes[1]}) {
    EXPECT_NEAR(s->EZero, 0.197, 1e-12);
    EXPECT_EQ(s->RefElectrodeIndex, 3);
    EXPECT_EQ(s->EzeroMode, 1);
    EXPECT_FALSE(s->RelativeMode);
    EXPECT_DOUBLE_EQ(s->PH, 7.0);
  }
  // The monitor's timing restarts: its pass comes at once.
  EXPECT_EQ(monitorPasses(), 1);
  // LastAmplUpdate was 5.0 before Done, so reading 0.0 inside the pass shows that Done resets it
  // before asking for the pass.
  EXPECT_EQ(amplUpdateAtPass(), 0.0);
  EXPECT_STREQ(State_StimBase.NextSeriesComment, "Ref.Pot., silver chloride (sat.)");
  EXPECT_FALSE(Dialog_PotEzeroDialog.showing);
  bool line = false;
  // A matching notebook line must begin with "E-zero = " and end in the unit V.
  for (const std::string& l : DefaultLines_Hooks) line |= l.rfind("E-zero = ", 0) == 0 && l.back() == 'V';
  EXPECT_TRUE(line);

  // Reopening and choosing manual input changes the comment's prefix from "Ref.Pot." to "Zero.Pot"
  // and keeps the chosen electrode's name.
  Show_PotEzeroDialog();
  Press(ManualInput_PotEzeroDialog);
  Press(Done_PotEzeroDialog);
  EXPECT_STREQ(State_StimBase.NextSeriesComment, "Zero.Pot, silver chloride (sat.)");
}

TEST_F(PotEzeroDialogTest, CancelAndUndoDiscardEveryChange) {
  // The name is set before Show so the window's user name field starts from "Pt wire".
  Assign_Strings(PotState_PotBase.UserRefElectrodeName, "Pt wire");
  Show_PotEzeroDialog();
  // Each ending is checked after the same edits: a row choice, a new user potential and a new user
  // name.
  for (int32_t end : {Undo_PotEzeroDialog, Cancel_PotEzeroDialog}) {
    Press(Row(5));
    *static_cast<double*>(Item(UserPot_PotEzeroDialog).value) = 0.5;
    // StrOut bounds the write to 39 characters of the name buffer.
    Assign_Strings(StrOut(static_cast<char*>(Item(UserName_PotEzeroDialog).value), 39), "other");
    Press(end);
    // Both endings restore the values the window had when shown, and the live state's electrode
    // index stays 0.
    EXPECT_EQ(Number(Ezero_PotEzeroDialog), 0.0);
    EXPECT_TRUE(On(Row(0)));
    EXPECT_DOUBLE_EQ(Number(UserPot_PotEzeroDialog), 0.2504);
    EXPECT_EQ(State_StatoTypes.RefElectrodeIndex, 0);
  }
  EXPECT_STREQ(PotState_PotBase.UserRefElectrodeName, "Pt wire");
  EXPECT_FALSE(Dialog_PotEzeroDialog.showing);
}

TEST_F(PotEzeroDialogTest, ElectrodeNames) {
  const struct {
    uint8_t code;
    const char* name;
  } cases[] = {{0, "SCE"},          {1, "NCE"},           {6, "SSE (sat.)"}, {10, "User Defined"},
               {11, "mercurous oxide (0.1 M)"}, {12, "User Defined"}, {13, ""}, {255, ""}};
  for (const auto& c : cases) {
    char text[40] = "old";
    DecodeRefElectrode_PotEzeroDialog(c.code, text);
    EXPECT_STREQ(text, c.name) << int(c.code);
  }
  char shortText[4];
  // A four-character buffer receives only the first four characters and no terminator, so the
  // check compares exactly four bytes.
  DecodeRefElectrode_PotEzeroDialog(7, shortText);
  EXPECT_EQ(std::string(shortText, 4), "merc") << "cut to the capacity";
  Shutdown_PotEzeroDialog();
  char text[40] = "old";
  DecodeRefElectrode_PotEzeroDialog(0, text);
  EXPECT_STREQ(text, "") << "no names while the window is not built";
}

TEST_F(PotEzeroDialogTest, SettingsReachTheStateAndAnUnbuiltWindowAlerts) {
  PotState_PotBase.PH = 3.5;
  PotState_PotBase.Ezero = 0.3;
  PotState_PotBase.RelativeMode = true;
  PotState_PotBase.EzeroMode = 1;
  PotState_PotBase.RefElectrode = 4;
  // The five pot settings reach the live state and both copies, with RefElectrode landing in
  // RefElectrodeIndex.
  CopyToStKStates_PotEzeroDialog();
  for (const StatoState* s : {&State_StatoTypes, &States_StatoTypes[0], &States_StatoTypes[1]}) {
    EXPECT_DOUBLE_EQ(s->PH, 3.5);
    EXPECT_DOUBLE_EQ(s->EZero, 0.3);
    EXPECT_TRUE(s->RelativeMode);
    EXPECT_EQ(s->EzeroMode, 1);
    EXPECT_EQ(s->RefElectrodeIndex, 4);
  }
  Shutdown_PotEzeroDialog();
  ClearAppeared_PModal();
  // Showing after Shutdown raises one modal alert instead of a window.
  Show_PotEzeroDialog();
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].texts.at(0), "E-zero Dialog not initialized!");
}

}  // namespace
