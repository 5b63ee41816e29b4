// The window's groups, height and places, the dialog slots and the
// lifecycle: set-up, rebuild, refresh, close.
#include <cfloat>
#include <cmath>

#include "IOControlsFixture.h"
#include "iocontrol/IOMonitor.h"

namespace {

using IOControlsWindowTest = IOControlsFixture;

// Each case rewrites every flag and the DA count before calling ComputeHeight_IOControls, so no
// case inherits settings from the row before it. The "without hardware" row expects 0 even with
// every group switched on, so NoHardware outweighs all the Show flags.
TEST_F(IOControlsWindowTest, HeightAndItemsFollowTheGroups) {
  struct Case {
    const char* what;
    bool noHardware, digIn, digOut, dacs;
    uint16_t adcs;
    int32_t dacChannels, values;
    int32_t height;
  } cases[] = {
      {"every group off", false, false, false, false, 0, 4, 0, 6},
      {"without hardware", true, true, true, true, 0xFFFF, 4, 0, 0},
      {"digital in", false, true, false, false, 0, 4, 0, 38},
      {"digital out", false, false, true, false, 0, 4, 0, 55},
      {"both digital groups", false, true, true, false, 0, 4, 0, 67},
      {"5 DA channels", false, false, false, true, 0, 5, 0, 6 + 17 + 28 + 6},
      {"AD channels", false, false, false, false, 0x0001, 4, 0, 6 + 17 + 13 + 5},
      {"5 user values", false, false, false, false, 0, 4, 5, 6 + 52 + 7},
  };
  NumberAdcChannels_TanqBase = 4;
  for (const Case& c : cases) {
    ProgramSettings& s = Settings_Setup;
    State_StimBase.NoHardware = c.noHardware;
    s.ShowDigIn = c.digIn;
    s.ShowDigOut = c.digOut;
    s.ShowDacs = c.dacs;
    s.ShowAdcs = c.adcs;
    s.ShownValues = static_cast<int16_t>(c.values);
    NumberDacChannels_TanqBase = c.dacChannels;
    // The case name is streamed into the failure message, so a wrong height names its row.
    EXPECT_EQ(c.height, ComputeHeight_IOControls()) << c.what;
  }
  // Every group off: only the hidden window-switch list.
  State_StimBase.NoHardware = false;
  Settings_Setup.ShowDigIn = Settings_Setup.ShowDigOut = Settings_Setup.ShowDacs = false;
  Settings_Setup.ShowAdcs = 0;
  Settings_Setup.ShownValues = 0;
  ASSERT_NE(Open(), nullptr);
  EXPECT_STREQ(It(0).text, "I/O Control");
  EXPECT_STREQ(Dialog_IOControls.idName, "I");
  // The opened window keeps the same height of 6 that ComputeHeight_IOControls returned for the
  // every-group-off case.
  EXPECT_EQ(6, DialogHeight_IOControls);
  for (int32_t i = 1; i < kItems_IOControls; ++i) EXPECT_FALSE(Has(i)) << i;
  ASSERT_TRUE(Has(190));
  EXPECT_LE(It(190).rect.right, 0);  // out of sight
  // The dialog is shut down here, so the next Open builds its items anew from the changed DA
  // settings.
  Shutdown_IOControls();

  // 5 DA channels: four fields in a row, then one.
  Settings_Setup.ShowDacs = true;
  // The flags cleared above stay cleared, so only the DA group is on.
  NumberDacChannels_TanqBase = 5;
  ASSERT_NE(Open(), nullptr);
  for (int32_t i = 13; i <= 17; ++i) EXPECT_TRUE(Has(i)) << i;
  EXPECT_FALSE(Has(18));
  // Items 13 and 16 share a bottom edge, so they sit in one row. Item 17 starts the next row at
  // the same left edge, 14 units lower.
  EXPECT_EQ(It(13).rect.bottom, It(16).rect.bottom);
  EXPECT_EQ(It(13).rect.bottom + 14, It(17).rect.bottom);
  EXPECT_EQ(It(13).rect.left, It(17).rect.left);
  // Item 17 is the fifth DA field, and its name counts channels from zero.
  EXPECT_STREQ(It(17).itemName, "Dac4");
}

TEST_F(IOControlsWindowTest, AmplifierOnlyEditionDropsValuesAndSerial) {
  AmplOnly_StimBase = true;
  Settings_Setup.ShownValues = 8;
  Settings_Setup.SerialOn = 1;
  // The return value is ignored. The call is made for its side effect: with AmplOnly_StimBase set,
  // it clears ShownValues and SerialOn in the settings.
  ComputeHeight_IOControls();
  EXPECT_EQ(0, Settings_Setup.ShownValues);
  EXPECT_EQ(0, Settings_Setup.SerialOn);
}

// An AD channel outside "ShowAdcs" shows "--" and is never refreshed; the
// others redraw on change, and after ClearOld even without a change.
TEST_F(IOControlsWindowTest, RefreshRedrawsWhatChanged) {
  // With only the lowest bit set, the checks below find AD 0 refreshed and AD 1 left at its
  // never-shown marker.
  Settings_Setup.ShowAdcs = 0x0001;
  Settings_Setup.ShowDacs = true;
  Settings_Setup.UserParam[0].Show = true;
  Settings_Setup.UserParam[0].Source = 16;
  Settings_Setup.UserParam[0].StoredValue = 4.0;
  Settings_Setup.IGain.Show = true;
  Settings_Setup.IGain.Source = 16;
  // The gain's Value is set equal to StoredValue, and ClearOld later leaves its LastShown at this
  // 1e-9.
  Settings_Setup.IGain.Value = Settings_Setup.IGain.StoredValue = 1e-9;
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Has(22) && Has(23));
  EXPECT_EQ(FramedNumber_ItemKind, It(22).kind);
  EXPECT_EQ(FramedText_ItemKind, It(23).kind);
  EXPECT_STREQ(It(23).text, "--");

  // The check below expects AD 1 to read back the 2.5 V written to DA 1 here.
  ASSERT_EQ(0, SetDacReal_Tanq(1, 2.5));
  UpdateAll_IOControls(1e-4, true, false, false, true);  // reads the inputs, computes, refreshes
  EXPECT_NEAR(2.5, State_StimBase.AdcVolts[1], 1e-3);
  EXPECT_EQ(State_StimBase.AdcVolts[0], IO_Digitizer.Adc[0].LastShown);
  // -DBL_MAX marks a field as not yet drawn. Any real reading differs from it, so a field holding
  // it is redrawn on the next refresh.
  EXPECT_EQ(-DBL_MAX, IO_Digitizer.Adc[1].LastShown);  // never refreshed
  EXPECT_EQ(4.0, Settings_Setup.UserParam[0].LastShown);
  EXPECT_EQ(0.0, IO_Digitizer.Dac[0].LastShown);

  // ClearOld writes that marker into the refreshed fields, so Refresh redraws them without a new
  // reading.
  ClearOld_IOControls();
  EXPECT_EQ(-DBL_MAX, IO_Digitizer.Adc[0].LastShown);
  EXPECT_EQ(-DBL_MAX, Settings_Setup.UserParam[0].LastShown);
  EXPECT_EQ(1e-9, Settings_Setup.IGain.LastShown);  // the gain keeps its own
  Refresh_IOControls();
  EXPECT_EQ(State_StimBase.AdcVolts[0], IO_Digitizer.Adc[0].LastShown);
  EXPECT_EQ(4.0, Settings_Setup.UserParam[0].LastShown);
  EXPECT_EQ(-DBL_MAX, IO_Digitizer.Adc[1].LastShown);
}

TEST_F(IOControlsWindowTest, RebuildKeepsPlaceShownStateAndCommandKeys) {
  Settings_Setup.ShowDacs = true;
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Has(16));
  // The key is set on item 16 only. After the rebuild, item 15 still has none, so keys stay with
  // their item numbers.
  SetCommandKey_ModDialogUt(Dialog_IOControls, 16, Character_KeyKind, 'd', 0, false, false);
  // The window is hidden before the rebuild, and the rebuild keeps it hidden and writes false to
  // IOParamShow.
  Hide_ModDialog(&Dialog_IOControls);
  int32_t left = 0, top = 0, width = 0, height = 0;
  // The position is read before the rebuild, and Recreate_IOControls then stores left and top into
  // the settings.
  GetDialogPosition_ModDialogUt(Dialog_IOControls, left, top, width, height);

  Settings_Setup.ShowDigOut = true;  // a new group: the window grows
  Recreate_IOControls();
  ASSERT_TRUE(Dialog_IOControls.open);
  EXPECT_TRUE(Has(6));
  EXPECT_FALSE(Dialog_IOControls.showing);
  EXPECT_FALSE(Settings_Setup.IOParamShow);
  EXPECT_EQ(left, Settings_Setup.IOParamLeft);
  EXPECT_EQ(top, Settings_Setup.IOParamTop);
  EXPECT_EQ(Character_KeyKind, It(16).keyKind);
  EXPECT_EQ('d', It(16).keyChar);
  EXPECT_EQ(0, It(15).keyKind);
}

TEST_F(IOControlsWindowTest, ClosingOnlyHidesAndBroadcastsShowTheSwitchList) {
  ASSERT_NE(Open(), nullptr);
  // Close_ModDialog reports success, but the dialog stays open and only stops showing.
  EXPECT_TRUE(Close_ModDialog(&Dialog_IOControls));
  EXPECT_TRUE(Dialog_IOControls.open);
  EXPECT_FALSE(Dialog_IOControls.showing);
  EXPECT_TRUE(Initialize_IOControls());  // already open
  // Broadcast 5 moves item 190 into view and broadcast 6 moves it out again. An unknown code such
  // as 99 still returns true.
  EXPECT_TRUE(Dialog_IOControls.broadcastProc(5));
  EXPECT_GT(It(190).rect.left, 0);
  EXPECT_TRUE(Dialog_IOControls.broadcastProc(6));
  EXPECT_LE(It(190).rect.right, 0);
  EXPECT_TRUE(Dialog_IOControls.broadcastProc(99));
}

TEST_F(IOControlsWindowTest, SerialGroupFollowsTheSetting) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(Has(3));
  Settings_Setup.SerialOn = 1;
  RecreateSerial_IOControls();
  ASSERT_TRUE(Has(3) && Has(4));
  EXPECT_EQ(Button_ItemKind, It(3).kind);
  // The button stays disabled while no serial port is open.
  EXPECT_FALSE(It(3).enabled);  // no port open
  // Item 1 is bound by address to the settings' own string buffer.
  EXPECT_EQ(static_cast<void*>(Settings_Setup.SerialString), It(1).value);
  Settings_Setup.SerialOn = 0;
  // The serial group is removed again without a full Recreate_IOControls.
  RecreateSerial_IOControls();
  EXPECT_FALSE(Has(3));
}

}  // namespace
