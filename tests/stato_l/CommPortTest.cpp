// The "Open StatoL Serial Port" window, run modally on the headless
// screen: its items and entries, the preselection, Done and Return,
// Cancel and Escape, the close box, and a system without serial devices.
#include "StatoLFixture.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/PEvents.h"
#include "stato_l/CommPort.h"

namespace {

// What the global filter does on the modal loop's passes: an action on
// the first pass, and the stop flag after 50 so that no test can hang.
int passes = 0;
void (*onFirstPass)() = nullptr;
void Filter(Terminal*, DialogRecord*, uint8_t&, uint8_t&, uint8_t&, bool) {
  if (++passes == 1 && onFirstPass != nullptr) onFirstPass();
  if (passes > 50) State_StimBase.QuitRequested = true;
}

class CommPortTest : public StatoLFixture {
 protected:
  void SetUp() override {
    StatoLFixture::SetUp();
    passes = 0;
    onFirstPass = nullptr;
    UserEventFilter_ModDialogTools = Filter;
    meter = Create_SerialPeerSim("meter");
    ASSERT_GE(meter, 0);
    Instrument('C', false);
  }
  static std::vector<std::pair<std::string, bool>> Entries() {
    std::vector<std::pair<std::string, bool>> list;
    DialogRecord* d = Dialog_CommPort();
    for (const ListMenuEntry& e : d->items[3]->part.list.menu->entries) list.emplace_back(e.text, e.enabled);
    return list;
  }
  static uint8_t Choice() { return *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value); }
  int32_t meter = -1;
};

TEST_F(CommPortTest, TheWindowListsTheDevicesAndReturnConfirmsThePreselection) {
  PostKey_PEvents(13);
  EXPECT_TRUE(GetPort_CommPort());
  EXPECT_LT(passes, 50);
  DialogRecord* d = Dialog_CommPort();
  ASSERT_TRUE(d->open);
  EXPECT_STREQ("StatoLSerialPort", d->idName);
  ASSERT_EQ(4, d->itemCount);
  struct Item {
    const char* name;
    const char* text;
  } items[] = {{"Done", "Done"}, {"Cancel", "Cancel"}, {"SerialPort", ""}, {"SerialPortH", "Serial Port"}};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_STREQ(items[i - 1].name, d->items[i]->itemName) << i;
    EXPECT_STREQ(items[i - 1].text, d->items[i]->text) << i;
  }
  const std::vector<std::pair<std::string, bool>> expected = {{"Off", true}, {"meter", true}, {"StatoL", true}};
  EXPECT_EQ(expected, Entries());
  EXPECT_EQ(2, Choice());  // the configured device
  EXPECT_STREQ("StatoL", PotState_PotBase.SerialPortName);
  EXPECT_FALSE(d->showing);
}

TEST_F(CommPortTest, DoneStoresTheChosenDeviceAndOffStoresNothing) {
  onFirstPass = [] {
    *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value) = 1;
    PostKey_PEvents(13);
  };
  EXPECT_TRUE(GetPort_CommPort());
  EXPECT_STREQ("meter", PotState_PotBase.SerialPortName);

  passes = 0;
  onFirstPass = [] {
    *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value) = 0;
    PostKey_PEvents(13);
  };
  EXPECT_TRUE(GetPort_CommPort());
  EXPECT_STREQ("", PotState_PotBase.SerialPortName);

  // The close box counts as Done.
  passes = 0;
  onFirstPass = [] {
    *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value) = 2;
    Close_ModDialog(Dialog_CommPort());
  };
  EXPECT_TRUE(GetPort_CommPort());
  EXPECT_STREQ("StatoL", PotState_PotBase.SerialPortName);
}

TEST_F(CommPortTest, EscapeCancelsAndKeepsTheName) {
  onFirstPass = [] {
    *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value) = 1;
    PostKey_PEvents(27);
  };
  EXPECT_FALSE(GetPort_CommPort());
  EXPECT_LT(passes, 50);
  EXPECT_STREQ("StatoL", PotState_PotBase.SerialPortName);
}

TEST_F(CommPortTest, WithoutDevicesOnlyOffCanBeChosen) {
  Remove_StatoLSim();
  RemoveAll_SerialPeerSim();
  InitModule_SerialPort();
  Shutdown_CommPort();
  InitModule_CommPort();
  PostKey_PEvents(27);
  EXPECT_FALSE(GetPort_CommPort());
  const std::vector<std::pair<std::string, bool>> expected = {{"Off", true}, {"no device available", false}};
  EXPECT_EQ(expected, Entries());
  EXPECT_EQ(0, Choice());
  EXPECT_STREQ("", PotState_PotBase.SerialPortName);  // no such device: cleared by the lookup
}

}  // namespace

namespace {

// The setting holds 32 characters: a 32-character device is chosen whole;
// a longer name is listed but cannot be chosen, since its cut name would
// find no device.
TEST_F(CommPortTest, ADeviceNameLongerThanTheSettingCannotBeChosen) {
  Remove_StatoLSim();
  RemoveAll_SerialPeerSim();
  const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
  const std::string name33 = name32 + "6";
  ASSERT_EQ(32u, name32.size());
  ASSERT_GE(Create_SerialPeerSim(name32.c_str()), 0);
  ASSERT_GE(Create_SerialPeerSim(name33.c_str()), 0);
  InitModule_SerialPort();
  Shutdown_CommPort();
  InitModule_CommPort();
  onFirstPass = [] {
    *static_cast<uint8_t*>(Dialog_CommPort()->items[3]->value) = 1;
    PostKey_PEvents(13);
  };
  EXPECT_TRUE(GetPort_CommPort());
  const std::vector<std::pair<std::string, bool>> expected = {{"Off", true}, {name32, true}, {name33, false}};
  EXPECT_EQ(expected, Entries());
  EXPECT_EQ(name32, PotState_PotBase.SerialPortName);
  uint8_t slot = 0;
  CheckDeviceName_SerialPort(PotState_PotBase.SerialPortName, slot);
  EXPECT_EQ(1, slot);
}

}  // namespace
