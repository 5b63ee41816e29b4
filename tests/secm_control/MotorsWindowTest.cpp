// The Motors window as the installation builds it on different stages, its
// limits and position display, the moves of its fields and buttons (the
// commands reach the simulated motor controller), the controls during a
// scan and what bad input does.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "secm/control/SECMMotors.h"
#include "secm_control/SECMControlFixture.h"

class MotorsWindowTest : public SECMControlFixture {
 protected:
  static DialogRecord& M() { return MotorsDescr_SECMMotors; }
  static DialogItem& It(int32_t i) { return *M().items[i]; }
  static double& Num(int32_t i) { return *static_cast<double*>(It(i).value); }
  static bool& On(int32_t i) { return *static_cast<bool*>(It(i).value); }
  static bool Hidden(int32_t i) { return It(i).kind == NotKnown_ItemKind || It(i).hidden; }

  // Installed with the window shown, after the changes of edit.
  template <typename Edit>
  void Build(Edit edit) {
    Install();
    Shutdown_SECMMotors();
    edit(HW_SECMGlobal);
    SECMSettings_SECMGlobal.SECMMotorsShow = true;
    ASSERT_TRUE(InitDialog_SECMMotors());
    ASSERT_TRUE(M().visible);
  }
  // The simulated microscope behind the library (the window built first).
  template <typename Edit>
  void Simulated(Edit edit) {
    Build([&edit](SECMHardware& h) {
      h.PiezoDirX = h.PiezoDirY = h.PiezoDirZ = 1;
      edit(h);
    });
    Simulate_MaxApi(true);
    Reset_SECMSim();
    SECM_Demo_SECMGlobal = false;
    HW_SECMGlobal.ModuleSlots[4] = 0;
    Do_Initialize();
    ClearCommands_SECMSim();
    TakeAlertTexts();
  }
  void Simulated() {
    Simulated([](SECMHardware&) {});
  }
  // The user sets a field, list or switch to value; it runs.
  static void Set(int32_t item, double value) {
    StoreItemValue_ModDialog(&M(), item, M().lastValue, false);
    MacroItem r = M().lastValue;
    r.item = int16_t(item);
    if (It(item).valueType == Byte_ValueType) r.value.words[0] = int16_t(value);
    else if (It(item).valueType == Boolean_ValueType) r.value.boolean = value != 0;
    else r.value.longReal = value;
    PlaybackItem_ModDialog(&M(), r, true);
  }
  static std::vector<std::string> Sent() {
    std::vector<std::string> c = Commands_SECMSim();
    ClearCommands_SECMSim();
    return c;
  }
  static bool SentLine(const std::string& line) {
    for (const std::string& c : Sent())
      if (c == line) return true;
    return false;
  }
};

TEST_F(MotorsWindowTest, SizeAndItemsFollowTheStage) {
  struct Stage {
    const char* name;
    bool debug, joystick, autofocus, focus, xyMotors;
    int32_t width, height, moveRow;
  };
  const Stage stages[] = {{"joystick, no autofocus", false, true, false, false, true, 420, 155, 55},
                          {"plain", false, false, false, false, true, 420, 130, 55},
                          {"joystick and autofocus", false, true, true, true, true, 480, 180, 55},
                          {"debug mode", true, true, true, true, false, 480, 155, 85}};
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.name);
    Build([&s](SECMHardware& h) {
      DebugMode_SECMGlobal = s.debug;
      h.HasJoystick = s.joystick;
      h.HasAutoFocus = s.autofocus;
      h.HasFocusAxis = s.focus;
      h.HasXYMotors = s.xyMotors;
    });
    int32_t l = 0, t = 0, w = 0, h = 0;
    GetDialogPosition_ModDialogUt(M(), l, t, w, h);
    EXPECT_EQ(w, s.width);
    EXPECT_EQ(h, s.height);
    EXPECT_EQ(It(XMove_SECMMotors).rect.bottom, s.moveRow);
    EXPECT_EQ(It(PiezoMove_SECMMotors).rect.left, s.focus ? 300 : 240);
    EXPECT_EQ(Hidden(Joystick_SECMMotors), !s.joystick);
    EXPECT_EQ(Hidden(AutoFocus_SECMMotors), !s.autofocus);
    EXPECT_EQ(Hidden(FMove_SECMMotors), !s.focus);
    EXPECT_EQ(Hidden(XPos_SECMMotors), !s.debug);
    EXPECT_EQ(Hidden(XPiezoPos_SECMMotors), !s.debug);
    EXPECT_TRUE(Hidden(SendText_SECMMotors));  // without "ComCheck.On"
    EXPECT_STREQ(It(XPosH_SECMMotors).text, s.xyMotors ? "XX [\xB5m]" : "X [\xB5m]");
    EXPECT_STREQ(It(YPosH_SECMMotors).text, s.xyMotors ? "YY [\xB5m]" : "Y [\xB5m]");
    EXPECT_EQ(It(28).kind, NotKnown_ItemKind);
    Shutdown_SECMProcs();
    DebugMode_SECMGlobal = false;
  }
  // Without a Z piezo its items are there but disabled.
  Build([](SECMHardware& h) { h.HasZPiezo = false; });
  for (int32_t i : {RelaxPiezo_SECMMotors, PiezoPos_SECMMotors, PiezoMove_SECMMotors}) EXPECT_FALSE(It(i).enabled);
}

TEST_F(MotorsWindowTest, LimitsAreTheEndsOfTheLimitTest) {
  Build([](SECMHardware& h) {
    h.HasXYMotors = false;
    h.HasFocusAxis = true;
    h.AxisSign[3] = -1;
    h.AxisRange[3] = 30000;
  });
  ffpos_offset_SECMGlobal = 100;
  zzpos_offset_SECMGlobal = 200;
  DisplayLimits_SECMMotors();
  EXPECT_EQ(Num(LowerXLimit_SECMMotors), -10.0);  // the XY piezo's travel
  EXPECT_EQ(Num(UpperXLimit_SECMMotors), 90.0);
  EXPECT_EQ(Num(LowerFLimit_SECMMotors), 100.0);
  EXPECT_EQ(Num(UpperFLimit_SECMMotors), 30100.0);
  EXPECT_EQ(Num(LowerZLimit_SECMMotors), -200.0);
  EXPECT_EQ(Num(UpperZLimit_SECMMotors), HW_SECMGlobal.AxisRange[2] - 200.0);
  EXPECT_EQ(Num(LowerPiezoLimit_SECMMotors), -HW_SECMGlobal.ZPiezoRange / 2);
  // The limit test agrees with both ends of the focus axis.
  EXPECT_TRUE(motor_check_limits_SECMGlobal(0, 0, 0, 100.0));
  EXPECT_TRUE(motor_check_limits_SECMGlobal(0, 0, 0, 30100.0));
  EXPECT_FALSE(motor_check_limits_SECMGlobal(0, 0, 0, 30100.5));
  // A hidden window changes nothing.
  Hide_ModDialog(&M());
  ffpos_offset_SECMGlobal = 0;
  DisplayLimits_SECMMotors();
  EXPECT_EQ(Num(LowerFLimit_SECMMotors), 100.0);
}

// On the simulated microscope the limits enclose where the stage stands
// and lie a range apart: after the start, which reads the controller's
// limits, and after "Calibrate Motor Axes", which drives the axes to their
// ends and back.
TEST_F(MotorsWindowTest, TheLimitsHoldTheStageBeforeAndAfterCalibration) {
  Simulated();
  const struct {
    const char* axis;
    int32_t lower, upper, motor, range;
  } axes[] = {{"X", LowerXLimit_SECMMotors, UpperXLimit_SECMMotors, 4, 0},
              {"Y", LowerYLimit_SECMMotors, UpperYLimit_SECMMotors, 5, 1},
              {"Z", LowerZLimit_SECMMotors, UpperZLimit_SECMMotors, 6, 2}};
  for (const char* when : {"after the start", "after calibration"}) {
    if (std::strcmp(when, "after calibration") == 0) {
      ASSERT_TRUE(motor_calibrate_SECMGlobal());
    }
    DisplayLimits_SECMMotors();
    for (const auto& a : axes) {
      SCOPED_TRACE(std::string(when) + " " + a.axis);
      const double l1 = Num(a.lower), l2 = Num(a.upper), at = motor_get_pos_SECMGlobal(a.motor);
      EXPECT_LE(std::min(l1, l2), at);
      EXPECT_GE(std::max(l1, l2), at);
      EXPECT_NEAR(std::fabs(l2 - l1), HW_SECMGlobal.AxisRange[a.range], 1e-6);
      EXPECT_LT(std::fabs(at), 100.0);
    }
  }
}

TEST_F(MotorsWindowTest, PositionsShowPiezosAlwaysAndMotorsOnceASecond) {
  Simulated();
  const auto queries = [] {
    int32_t n = 0;
    for (const std::string& c : Sent()) n += c == "w x y z";
    return n;
  };
  DisplayPos_SECMMotors();
  EXPECT_GE(queries(), 1);
  DisplayPos_SECMMotors();
  EXPECT_EQ(queries(), 0);
  Wait_SECMGlobal(1.0);
  DisplayPos_SECMMotors();
  EXPECT_GE(queries(), 1);
  EXPECT_EQ(Num(ZTotalPos_SECMMotors), motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal);
  // Hidden or packed: nothing is read, not even the piezos.
  for (bool packed : {false, true}) {
    if (packed) {
      Show_ModDialog(&M());
      M().packed = true;
    } else {
      Hide_ModDialog(&M());
    }
    Wait_SECMGlobal(1.0);
    motor_zpos_SECMGlobal = 12345.0;
    DisplayPos_SECMMotors();
    EXPECT_EQ(motor_zpos_SECMGlobal, 12345.0);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(MotorsWindowTest, MoveFieldsMoveTheAxesAndModesFillTheFields) {
  Simulated();
  Set(MoveMode_SECMMotors, 1);
  Set(XMove_SECMMotors, 250.0);
  EXPECT_EQ(xx_sollpos_SECMGlobal, 250.0);
  EXPECT_TRUE(SentLine("m x= 25000.000"));
  Set(MoveMode_SECMMotors, 0);
  EXPECT_EQ(Num(XMove_SECMMotors), 0.0);
  Set(ZMove_SECMMotors, -30.0);
  EXPECT_EQ(zz_sollpos_SECMGlobal, -30.0);
  // "Move Abs." fills the fields with the targets.
  Set(MoveMode_SECMMotors, 1);
  EXPECT_EQ(Num(XMove_SECMMotors), 250.0);
  EXPECT_EQ(Num(ZMove_SECMMotors), -30.0);
  // A relative piezo move of +80 from 30 ends at the range's end, 50.
  Set(MoveMode_SECMMotors, 0);
  Num(PiezoPos_SECMMotors) = 30.0;
  Set(PiezoMove_SECMMotors, 80.0);
  EXPECT_EQ(Num(PiezoPos_SECMMotors), 50.0);
  EXPECT_NEAR(motor_zpos_SECMGlobal, 50.0, 0.01);
}

TEST_F(MotorsWindowTest, BadMovesChangeNothing) {
  Simulated();
  struct Case {
    const char* name;
    uint8_t mode;
    double value;  // NaN: the value; otherwise how far beyond the field's range
  };
  const Case cases[] = {{"NaN", 1, std::nan("")},
                        {"1e9", 1, 1e9},
                        {"beyond minus the range", 0, -1.0},
                        {"mode 2", 2, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *static_cast<uint8_t*>(It(MoveMode_SECMMotors).value) = c.mode;
    for (int32_t i : {XMove_SECMMotors, ZMove_SECMMotors, PiezoMove_SECMMotors}) {
      Num(i) = std::isnan(c.value) || c.value > 1 ? c.value : It(i).minimum + c.value;
      Execute_ModDialog(&M(), i);
    }
    EXPECT_EQ(xx_sollpos_SECMGlobal, 0.0);
    EXPECT_EQ(zz_sollpos_SECMGlobal, 0.0);
    EXPECT_TRUE(Sent().empty());
  }
  // A text line longer than the line holds is cut, sent and answered.
  ComCheck_SECMGlobal = true;
  Shutdown_SECMMotors();
  ASSERT_TRUE(InitDialog_SECMMotors());
  ComCheck_SECMGlobal = false;
  char* text = static_cast<char*>(It(SendText_SECMMotors).value);
  std::memset(text, 'w', 255);
  text[255] = 0;
  Execute_ModDialog(&M(), Send_SECMMotors);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(MotorsWindowTest, OriginButtonsAndTheirFailures) {
  Simulated();
  motor_zpos_SECMGlobal = 20.0;
  Execute_ModDialog(&M(), MoveToOrigin_SECMMotors);
  EXPECT_TRUE(SentLine("m x=0.0 y=0.0 z=0.0"));
  EXPECT_NEAR(motor_zpos_SECMGlobal, 0.0, 0.01);
  // A failing send: an alert, the targets kept, the Z piezo still to 0.
  motor_lauf_SECMGlobal(6, 40.0);
  motor_lauf_SECMGlobal(3, 20.0);
  SetStatus_SECMSim("max_call_func", 1);
  Execute_ModDialog(&M(), MoveToOrigin_SECMMotors);
  SetStatus_SECMSim("max_call_func", 0);
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"error sending string"});
  EXPECT_EQ(zz_sollpos_SECMGlobal, 40.0);
  EXPECT_NEAR(motor_zpos_SECMGlobal, 0.0, 0.01);
  // Out of range: the alert, the piezo moved, no motor command.
  Sent();
  InsertPositions_SECMMotors(0, 0, 1e9, 10.0);
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Desired position is out of range."});
  EXPECT_NEAR(motor_zpos_SECMGlobal, 10.0, 0.01);
  for (const std::string& c : Sent()) EXPECT_NE(c.rfind("m x=", 0), 0u) << c;
  // Inside the limits: hundredths with the axis signs (Y runs reversed).
  xxpos_offset_SECMGlobal = yypos_offset_SECMGlobal = zzpos_offset_SECMGlobal = 0.0;
  InsertPositions_SECMMotors(100, -200, 0, 0);
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "m x=  10000.000  y=  20000.000  z=      0.000"), sent.end())
      << ::testing::PrintToString(sent) << ::testing::PrintToString(TakeAlertTexts());
}

TEST_F(MotorsWindowTest, AScanSwitchesTheJoystickOffAndDisablesTheControls) {
  Simulated();
  Set(Joystick_SECMMotors, 1);
  EXPECT_TRUE(IsJoystickEnabled_SECMMotors);
  EXPECT_FALSE(It(XMove_SECMMotors).enabled);
  Sent();
  DisableControls_SECMMotors();
  EXPECT_TRUE(SentLine("j x- y- z-"));
  EXPECT_FALSE(IsJoystickEnabled_SECMMotors);
  EXPECT_FALSE(On(Joystick_SECMMotors));
  for (int32_t i : {XMove_SECMMotors, MoveMode_SECMMotors, SetOrigin_SECMMotors, Stop_SECMMotors, Joystick_SECMMotors})
    EXPECT_FALSE(It(i).enabled) << i;
  EnableControls_SECMMotors();
  for (int32_t i : {XMove_SECMMotors, MoveMode_SECMMotors, SetOrigin_SECMMotors, Stop_SECMMotors, Joystick_SECMMotors})
    EXPECT_TRUE(It(i).enabled) << i;
}

TEST_F(MotorsWindowTest, ActivationInDemoModeKeepsTheDefaultSpeed) {
  Build([](SECMHardware&) {});
  SECMSettings_SECMGlobal.DefaultSpeed = 500.0;
  M().activateProc();
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 500.0);
  // Closing only hides the window; the menu shows it again.
  EXPECT_TRUE(Close_ModDialog(&M()));
  EXPECT_TRUE(M().open);
  EXPECT_FALSE(M().visible);
}

TEST_F(MotorsWindowTest, RelaxPiezoHandsTheOffsetToTheMotor) {
  Simulated();
  motor_lauf_SECMGlobal(3, 30.0);
  const double z = motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal;
  Set(RelaxPiezo_SECMMotors, 1);
  EXPECT_TRUE(On(RelaxPiezo_SECMMotors));
  // The piezo travels toward 0, never away from it.
  double highest = -1e9;
  for (int32_t n = 0; n < 2000 && RelaxPiezoIsRunning_SECMGlobal; ++n) {
    Wait_SECMGlobal(0.05);
    highest = std::max(highest, piezo_get_z_pos_SECMGlobal());
    rt_relax_z_piezo_SECMGlobal();
  }
  EXPECT_LE(highest, 30.05);
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_FALSE(On(RelaxPiezo_SECMMotors));
  WaitForIdleState_SECMGlobal(60);
  motor_get_pos_SECMGlobal(99);
  EXPECT_NEAR(motor_zpos_SECMGlobal, 0.0, 0.05);
  EXPECT_NEAR(motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal, z, 0.1);
}
