// The Scan window: modes and the items they show, the rules that keep
// samples, widths and speeds consistent, the experiment time, the channels
// and the protocol list.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "protocols/ProtBase.h"
#include "dialogs/ModDialog.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "platform/PModal.h"
#include "secm/scan/SECMHPGL.h"
#include "secm_scan/SECMScanFixture.h"
#include "tests/DataDialogsForTest.h"

class ScanWindowTest : public SECMScanFixture {
 protected:
  static void Choose(uint8_t mode) {
    Controls_SECMScan.listIndex = uint8_t(Map_ScanMode_To_ScanMenu(mode));
    DoSetScanMode();
  }
  static DialogItem& Item(int32_t i) { return *Dialog_SECMScan.items[i]; }
  static bool Visible(int32_t i) { return !Item(i).hidden; }
};

TEST_F(ScanWindowTest, TheWindowAsBuilt) {
  ASSERT_TRUE(Dialog_SECMScan.open);
  EXPECT_STREQ(Item(ScanMode_SECMScanItem).itemName, "ScanMode");
  EXPECT_EQ(ScanParam_SECMScan.ScanMode, 1);
  EXPECT_FALSE(Item(GoBack_SECMScanItem).enabled);
  EXPECT_EQ(Controls_SECMScan.cycles, 1);
  EXPECT_EQ(Controls_SECMScan.ySamples, 11);
  EXPECT_STREQ(Controls_SECMScan.protocolName, "NIL");
  // A second build keeps the one window.
  EXPECT_TRUE(InitDialog_SECMScan());
}

TEST_F(ScanWindowTest, ModesShowTheirItems) {
  struct Case {
    uint8_t mode;
    std::vector<int32_t> shown, hidden;
  };
  DebugMode_SECMGlobal = false;
  for (const Case& c :
       {Case{2, {MeasureMode_SECMScan, AxisMode_SECMScan, XSlope_SECMScan, Width_SECMScan},
             {SpeedError_SECMScan, Height_SECMScan, Accuracy_SECMScan, Cycles_SECMScan, ApproachMode_SECMScan}},
        Case{1, {Accuracy_SECMScan, BreakKind_SECMScan, Speed_SECMScan}, {AxisMode_SECMScan, Height_SECMScan}},
        Case{3, {ExpTime_SECMScan, LineWait_SECMScan, Height_SECMScan}, {XSlope_SECMScan, Sequence_SECMScan}},
        Case{5, {Sequence_SECMScan, SequenceList_SECMScan, YSlope_SECMScan}, {MeasureMode_SECMScan}},
        Case{6, {TemplateLoadBtn_SECMScan, TotalSamples_SECMScan}, {Width_SECMScan, Speed_SECMScan}}}) {
    SCOPED_TRACE(int(c.mode));
    Choose(c.mode);
    EXPECT_EQ(ScanParam_SECMScan.ScanMode, c.mode);
    for (int32_t i : c.shown) EXPECT_TRUE(Visible(i)) << i;
    for (int32_t i : c.hidden) EXPECT_FALSE(Visible(i)) << i;
    EXPECT_TRUE(Visible(StartScan_SECMScanItem));
    EXPECT_FALSE(Item(GoBack_SECMScanItem).enabled);
  }
  // The speed error of a line shows only with debug output.
  DebugMode_SECMGlobal = true;
  Choose(2);
  Controls_SECMScan.axisMode = 1;
  DoSetAxisMode();
  EXPECT_TRUE(Visible(SpeedError_SECMScan));
  DebugMode_SECMGlobal = false;
}

TEST_F(ScanWindowTest, AModeStartsWithItsOwnChannels) {
  Choose(2);
  Controls_SECMScan.measureMode = 2;
  DoSetMeasureMode();
  Controls_SECMScan.secondChannel = 1;
  DoSetSecChannel();
  EXPECT_EQ(ScanParam_SECMScan.ChannelCount, 2);
  // The depth scan's record has none: first channel back to the first entry.
  Choose(3);
  EXPECT_EQ(inChan_SECMScan[0], 1);
  EXPECT_EQ(inChan_SECMScan[1], 0);
  EXPECT_EQ(inChan_SECMScan[2], 0);
  EXPECT_EQ(ScanParam_SECMScan.ChannelCount, 1);
  // A second channel equal to the first is off; a third needs a second.
  Controls_SECMScan.secondChannel = 1;
  DoSetSecChannel();
  EXPECT_EQ(inChan_SECMScan[1], 0);
  Controls_SECMScan.thirdChannel = 3;
  DoSetThirdChannel();
  EXPECT_EQ(inChan_SECMScan[2], 0);
  Controls_SECMScan.secondChannel = 3;
  DoSetSecChannel();
  Controls_SECMScan.thirdChannel = 5;
  DoSetThirdChannel();
  EXPECT_EQ(ScanParam_SECMScan.ChannelCount, 3);
  // Choosing the first as the second switches both others off.
  Controls_SECMScan.measureMode = 2;
  DoSetMeasureMode();
  EXPECT_EQ(ScanParam_SECMScan.ChannelCount, 1);
  EXPECT_STREQ(Dialog_SECMScan.items[7]->text, "Voltage");
}

TEST_F(ScanWindowTest, SampleRules) {
  HW_SECMGlobal.ZPiezoRange = 100.0;
  // Tip down: one sample per 10 ms of travel, at most 5001.
  Choose(1);
  EXPECT_EQ(Item(Speed_SECMScan).maximum, -0.01);
  EXPECT_EQ(Item(Speed_SECMScan).minimum, -99.9);
  for (const auto& c : {std::tuple<double, int32_t, double>{-10.0, 501, 50.0}, {-0.01, 5001, 0.5}}) {
    SpeedAndDirection_SECMScan = std::get<0>(c);
    SetXSamplesTD();
    EXPECT_EQ(Controls_SECMScan.xSamples, std::get<1>(c));
    EXPECT_DOUBLE_EQ(Controls_SECMScan.xWidth, std::get<2>(c));
  }
  // A line's samples grow to whole encoder steps.
  HW_SECMGlobal.CounterResolution = 0.0025;
  Choose(2);
  Controls_SECMScan.axisMode = 1;
  DoSetAxisMode();
  EXPECT_EQ(Controls_SECMScan.xWidth, 100.0);
  Controls_SECMScan.xSamples = 200;
  SetXSamples();
  EXPECT_EQ(Controls_SECMScan.xSamples, 201);
  EXPECT_DOUBLE_EQ(Controls_SECMScan.xResolution, 0.5);
  // A speed below the smallest keeps its sign.
  SpeedAndDirection_SECMScan = -0.01;
  DoSetSpeed();
  EXPECT_EQ(SpeedAndDirection_SECMScan, -0.05);
  // A line over time.
  Controls_SECMScan.axisMode = 0;
  Controls_SECMScan.xWidth = 0.2;
  DoSetAxisMode();
  EXPECT_EQ(SpeedAndDirection_SECMScan, 1.0);
  EXPECT_EQ(Controls_SECMScan.xWidth, 1.0);
  EXPECT_STREQ(Dialog_SECMScan.items[15]->text, "Period [s]");
  // Y samples no more than the Y motor steps allow.
  HW_SECMGlobal.StepResolution[1] = 10.0;
  Controls_SECMScan.yWidth = 100.0;
  Controls_SECMScan.ySamples = 50;
  SetYSamples();
  EXPECT_EQ(Controls_SECMScan.ySamples, 10);
  // Pull-up: one sample spacing per 10 ms.
  Choose(11);
  Controls_SECMScan.xWidth = 10.0;
  Controls_SECMScan.xSamples = 101;
  SetPullupSpeed();
  EXPECT_DOUBLE_EQ(SpeedAndDirection_SECMScan, 10.0);
  EXPECT_FALSE(Item(Speed_SECMScan).enabled);
}

TEST_F(ScanWindowTest, ExperimentTime) {
  SECMSettings_SECMGlobal.DefaultSpeed = 100.0;
  Choose(4);
  struct Case {
    double width, speed, wait;
    int32_t lines;
    bool alternate;
    double shown;
    const char* unit;
  };
  for (const Case& c : {Case{100, 10, 0, 360, true, 60, "min"}, Case{100, 10, 0, 12, true, 120, "s"},
                        Case{100, 10, 1, 10, false, 120, "s"}}) {
    Controls_SECMScan.xWidth = c.width;
    SpeedAndDirection_SECMScan = c.speed;
    Controls_SECMScan.lineWait = c.wait;
    Controls_SECMScan.ySamples = c.lines;
    Controls_SECMScan.alternate = c.alternate;
    Controls_SECMScan.cycles = 1;
    UpdateExpTime();
    EXPECT_DOUBLE_EQ(Controls_SECMScan.expTime, c.shown);
    EXPECT_STREQ(Controls_SECMScan.expTimeUnit, c.unit);
  }
  // The depth scan shows the item but keeps its value.
  Choose(3);
  Controls_SECMScan.expTime = 7.0;
  UpdateExpTime();
  EXPECT_EQ(Controls_SECMScan.expTime, 7.0);
  EXPECT_TRUE(Visible(ExpTime_SECMScan));
}

TEST_F(ScanWindowTest, SlopesOfTheMatrixRecords) {
  Controls_SECMScan.xSlope = 0.01;
  Controls_SECMScan.ySlope = -0.02;
  SpeedAndDirection_SECMScan = -10.0;
  Matrix_Init_Parameters();
  EXPECT_EQ(ModeParams_SECMScan[5].xSlope, -0.01);
  EXPECT_EQ(ModeParams_SECMScan[5].ySlope, 0.02);
  SpeedAndDirection_SECMScan = 10.0;
  Matrix_Init_Parameters();
  EXPECT_EQ(ModeParams_SECMScan[5].xSlope, 0.01);
  FastMatrix_Init_Parameters();
  EXPECT_EQ(ModeParams_SECMScan[14].xSlope, -0.01);
  EXPECT_EQ(ModeParams_SECMScan[14].ySlope, 0.02);
}

TEST_F(ScanWindowTest, ProtocolThatDoesNotExist) {
  Choose(5);
  std::snprintf(Controls_SECMScan.protocolName, sizeof Controls_SECMScan.protocolName, "Keep");
  // An entry of the list whose protocol the pool does not hold.
  ProtocolRoot* saved = ProtocolRoot_ProtBase;
  ProtocolRoot_ProtBase = nullptr;
  Controls_SECMScan.protocolList = 5;
  SelectProtocolFromList();
  ProtocolRoot_ProtBase = saved;
  EXPECT_STREQ(Controls_SECMScan.protocolName, "Keep");
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "protocol-5 not found."));
  EXPECT_EQ(Controls_SECMScan.protocolList, 0);
}

TEST_F(ScanWindowTest, SwitchesFollowTheScan) {
  Choose(2);
  Controls_SECMScan.axisMode = 1;
  DoSetAxisMode();
  Controls_SECMScan.xWidth = 0.0;  // refused by the line's check: nothing runs
  StartTheScan();
  EXPECT_FALSE(Controls_SECMScan.start);
  EXPECT_TRUE(Item(StartScan_SECMScanItem).enabled);
  EXPECT_TRUE(Item(GoBack_SECMScanItem).enabled);
  EXPECT_TRUE(Item(ScanMode_SECMScanItem).enabled);
  // While a scan runs the editing items are off and Stop is on.
  DisableControls_SECMScan();
  Controls_SECMScan.start = true;
  SyncSwitches_SECMScan();
  EXPECT_FALSE(Item(ScanMode_SECMScanItem).enabled);
  EXPECT_FALSE(Item(StartScan_SECMScanItem).enabled);
  EXPECT_TRUE(Item(Stop_SECMScanItem).enabled);
  Controls_SECMScan.start = false;
  EnableControls_SECMScan();
}

TEST_F(ScanWindowTest, TheTemplateButtonReadsAnHPGLFile) {
  DataDialogsForTest dialogs;
  dialogs.Install(false);
  Choose(6);
  temp_folder::Put(P("square.plt"), "PD;PA0,0;EA10,10;");
  auto press = [] {
    MacroItem r{};
    r.item = TemplateLoadBtn_SECMScan;
    r.value.boolean = true;
    StoreItemValue_ModDialog(&Dialog_SECMScan, TemplateLoadBtn_SECMScan, Dialog_SECMScan.lastValue, false);
    PlaybackItem_ModDialog(&Dialog_SECMScan, r, true);
  };
  QueueFile_Test(P("square.plt"));
  press();
  EXPECT_EQ(Controls_SECMScan.totalSamples, 4);
  EXPECT_EQ(Controls_SECMScan.xSamples, 4);
  EXPECT_EQ(HPGLFile_SECMScan, P("square.plt"));
  // The rectangle's far corner: 10 units of the HP-GL scaling away.
  EXPECT_NEAR(HPGLPosition_SECMGlobal[1].y, HPGLPosition_SECMGlobal[0].y - 10 * -SECMSettings_SECMGlobal.HPGLScale * 0.0254e-6,
              1e-15);
  // A cancelled choice leaves no template.
  QueueFile_Test("");
  press();
  EXPECT_EQ(Controls_SECMScan.totalSamples, 0);
  EXPECT_TRUE(HPGLFile_SECMScan.empty());
  dialogs.Remove();
}
