// The "Serial Port Configuration" window on the headless screen, with two
// instruments on pseudo-terminals: its items and entries, the port choice
// with its question, opening and closing, the start-up string, Done,
// Cancel, Undo and Get Defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daq/serial/SIO.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "platform/serial/SerialPeerSim.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"

namespace {

// Item numbers as the tests pass them to d->items. Item 0 is the window title. Each pop-up from
// kSerialPort to kRtsCts has its label seven items later, so SerialPort (8) pairs with SerialPortH
// (15) and RtsCts (14) pairs with RtsCtsH (21).
enum : int32_t {
  kDone = 1,
  kCancel = 2,
  kUndo = 3,
  kToNotebook = 4,
  kOpen = 5,
  kEditStartString = 6,
  kGetDefaults = 7,
  kSerialPort = 8,
  kBaudRate = 9,
  kStopBit = 10,
  kRtsCts = 14,
};

// Counts calls to the recreateSerial service that SetUp installs. Done raises it by one; Cancel
// and the close box leave it unchanged, as the tests check.
int recreated = 0;
void CountRecreate() { ++recreated; }

// Builds the device list for SIO from the simulated peers, in creation order. With "instrument"
// created before "meter", they appear after "Off" as pop-up entries 2 and 3.
std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

class SerialDialogWindowTest : public OpenDialogFixture {
 protected:
  // The settings and services are copied before they are overridden so that TearDown can restore
  // them. The peers exist before InitSerialPort_SerialDialog runs. Only meter's id is asserted,
  // because a negative id means its creation failed. SerialOn and SerialWrite are cleared so that
  // each test starts with no general port and To Notebook unchecked.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    saved = Settings_Setup;
    savedServices = Services_SerialDialog;
    Services_SerialDialog.recreateSerial = CountRecreate;
    recreated = 0;
    SetDeviceSource_SIO(Peers);
    instrument = Create_SerialPeerSim("instrument");
    meter = Create_SerialPeerSim("meter");
    ASSERT_GE(meter, 0);
    InitSerialPort_SerialDialog();
    InitModule_SerialDialog();
    DefaultState_SerialDialog();
    Settings_Setup.SerialOn = 0;
    Settings_Setup.SerialWrite = false;
    ClearAppeared_PModal();
    ClearAnswers_PModal();
  }
  // Undoes SetUp in reverse: the window module first, then the peers and the SIO device source,
  // and finally the saved services and settings.
  void TearDown() override {
    Shutdown_SerialDialog();
    RemoveAll_SerialPeerSim();
    SIO_Init();
    SetDeviceSource_SIO(nullptr);
    ClearAnswers_PModal();
    Services_SerialDialog = savedServices;
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }

  // Opens the window; the record of the window in front.
  DialogRecord* Open() {
    // Returns nullptr unless the front window is "SerialPortConfig". Pumping first lets queued
    // events reach the window before a test inspects it.
    Configure_SerialDialog();
    DialogRecord* d = nullptr;
    if (!FrontDialog_ModDialog(d) || std::string(d->idName) != "SerialPortConfig") return nullptr;
    Pump(d);
    return d;
  }
  // Sets the port name directly, and CheckDeviceName_SerialDialog derives the rest. The tests then
  // expect portNumber 1 and pop-up value 1 for "instrument".
  void UseInstrument() {
    Assign_Strings(SerialParams_SerialDialog.portName, "instrument");
    CheckDeviceName_SerialDialog();
  }

  // Handles at most 40 events, so a stream of events cannot hang a test. It stops early once both
  // the terminal and the event queue are empty. While the queue still holds events, an empty
  // terminal read uses up an iteration without processing anything.
  static void Pump(DialogRecord* d) {
    for (int n = 0; n < 40; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      Process_ModDialog(d, kind, character, modifiers, nullptr);
    }
  }
  // Clicks the centre of the item in screen coordinates: item rect left 10 and right 30 inside a
  // content rect starting at x 100 gives x = 100 + 20 = 120.
  static void Click(DialogRecord* d, int32_t i) {
    const DialogRect& r = d->items[i]->rect;
    PRect c = GetContentRect_PScreen(d->systemWindow);
    PostClick_PEvents(PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2});
    Pump(d);
  }
  // A pop-up entry (0-based) chosen as the pop-up chooses it.
  static void Choose(DialogRecord* d, int32_t i, uint8_t entry) {
    *static_cast<uint8_t*>(d->items[i]->value) = entry;
    // The value is written before the item executes, as the pop-up itself would do. Entry values
    // are 0-based, while Entry() list indices are 1-based, hence value + 1 when reading a pop-up's
    // text.
    Execute_ModDialog(d, i);
  }
  static std::string Entry(DialogRecord* d, int32_t i, int32_t j) {
    char text[80] = "";
    GetListText_ModDialogUt(*d, i, j, text);
    return text;
  }

  ProgramSettings saved{};
  SerialDialogServices savedServices{};
  int32_t instrument = -1;
  int32_t meter = -1;
};

TEST_F(SerialDialogWindowTest, ItemsEntriesAndEnabling) {
  // Reserving port 2 leaves "meter" listed but disabled, as checked further down.
  ReservePort_SerialDialog(2);
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->items[0]->text, "Serial Port Configuration");
  EXPECT_EQ(d->itemCount, 21);
  EXPECT_TRUE(d->showing);
  struct Expect {
    int32_t item;
    ItemKind kind;
    const char* name;
    const char* text;
  };
  const Expect items[] = {
      {1, Button_ItemKind, "Done", "Done"},
      {2, Button_ItemKind, "Cancel", "Cancel"},
      {3, Button_ItemKind, "Undo", "Undo"},
      {4, CheckBox_ItemKind, "ToNotebook", "To Notebook"},
      {5, Switch_ItemKind, "Open", "Open"},
      {6, Button_ItemKind, "EditStartString", "Edit Start String"},
      {7, Button_ItemKind, "GetDefaults", "Get Defaults"},
      {8, List_ItemKind, "SerialPort", "Off"},
      {9, List_ItemKind, "BaudRate", "9600"},
      {10, List_ItemKind, "StopBit", "Stop_1.0"},
      {11, List_ItemKind, "Parity", "No Parity"},
      {12, List_ItemKind, "DataBit", "Data_8"},
      {13, List_ItemKind, "XOnXOff", "On"},
      {14, List_ItemKind, "RtsCts", "Off"},
      {15, Text_ItemKind, "SerialPortH", "Serial Port"},
      {18, Text_ItemKind, "ParityH", "Parity"},
      {20, Text_ItemKind, "XOnXOffH", "XOn/XOff"},
      {21, Text_ItemKind, "RtsCtsH", "Rts/Cts"},
  };
  for (const Expect& e : items) {
    SCOPED_TRACE(e.name);
    const DialogItem& it = *d->items[e.item];
    EXPECT_EQ(it.kind, e.kind);
    EXPECT_STREQ(it.itemName, e.name);
    if (e.kind == List_ItemKind)
      EXPECT_EQ(Entry(d, e.item, *static_cast<uint8_t*>(it.value) + 1), e.text);
    else
      EXPECT_STREQ(it.text, e.text);
  }
  // The pop-ups stand in a column, one row every 18 points, labels to their left.
  for (int32_t i = kSerialPort; i < kRtsCts; ++i) {
    // For i from 8 to 13, the next pop-up sits 18 points lower, and label i + 7 shares its bottom
    // edge and ends at or before the pop-up's left edge.
    EXPECT_EQ(d->items[i + 1]->rect.bottom - d->items[i]->rect.bottom, 18);
    EXPECT_EQ(d->items[i + 7]->rect.bottom, d->items[i]->rect.bottom);
    EXPECT_LT(d->items[i + 7]->rect.right, d->items[i]->rect.left + 1);
  }
  EXPECT_EQ(Entry(d, kBaudRate, 1), "300");
  EXPECT_EQ(Entry(d, kBaudRate, 11), "38400");
  EXPECT_EQ(Entry(d, kBaudRate, 15), "256000");
  // The baud list has 15 entries, and entry 11 is 38400, so the stored speed index for 38400 is
  // 10.
  EXPECT_EQ(d->items[kBaudRate]->part.list.count, 15);
  EXPECT_EQ(Entry(d, kSerialPort, 2), "instrument");
  EXPECT_EQ(Entry(d, kSerialPort, 3), "meter");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(*d, kSerialPort, 2));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(*d, kSerialPort, 3));  // reserved
  // Without a port name the line settings and the open switch are disabled.
  EXPECT_FALSE(d->items[kOpen]->enabled);
  for (int32_t i = kBaudRate; i <= kRtsCts; ++i) EXPECT_FALSE(d->items[i]->enabled) << i;
  // Entry 0 is "Off", so value 1 is "instrument", with port number 1.
  Choose(d, kSerialPort, 1);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "instrument");
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 1);
  EXPECT_TRUE(d->items[kOpen]->enabled);
  for (int32_t i = kBaudRate; i <= kRtsCts; ++i) EXPECT_TRUE(d->items[i]->enabled) << i;
  // "Off" empties the name, sets the number to 0 and disables the line settings again.
  Choose(d, kSerialPort, 0);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "");
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 0);
  EXPECT_FALSE(d->items[kBaudRate]->enabled);
}

TEST_F(SerialDialogWindowTest, OpenSwitchDoneAndCancel) {
  UseInstrument();
  // The string holds a backslash followed by 'r'. The peer receives a carriage return, so opening
  // the port sends the start string with that escape turned into the control character.
  Assign_Strings(SerialParams_SerialDialog.startupString, "*RST\\r");
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[kSerialPort]->value), 1);
  Choose(d, kBaudRate, 10);  // 38400, edited in place
  EXPECT_EQ(SerialParams_SerialDialog.portSettings.speed, 10);
  // Clicking the switch opens the port, and its text becomes "Close".
  Click(d, kOpen);
  EXPECT_TRUE(PortIsOpen_SerialDialog());
  EXPECT_STREQ(d->items[kOpen]->text, "Close");
  EXPECT_EQ(Received_SerialPeerSim(instrument), "*RST\r");
  Click(d, kToNotebook);
  EXPECT_TRUE(Settings_Setup.SerialWrite);
  // Return is Done: the port becomes the general port and the I/O Control window hears of it.
  PostKey_PEvents(13);
  Pump(d);
  EXPECT_FALSE(d->showing);
  EXPECT_EQ(Settings_Setup.SerialOn, 1);
  EXPECT_EQ(recreated, 1);

  // Cancel restores what the window opened with; the close box acts as Cancel.
  d = Open();
  ASSERT_NE(d, nullptr);
  // The port is open from the previous Done, so this click closes it.
  Click(d, kOpen);
  EXPECT_FALSE(PortIsOpen_SerialDialog());
  EXPECT_STREQ(d->items[kOpen]->text, "Open");
  Choose(d, kStopBit, 2);
  Choose(d, kSerialPort, 0);
  // Cancel restores stop bits 0 and port 1 "instrument", and SerialOn stays 1.
  Click(d, kCancel);
  EXPECT_FALSE(d->showing);
  EXPECT_EQ(SerialParams_SerialDialog.portSettings.stopBits, 0);
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 1);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "instrument");
  EXPECT_EQ(Settings_Setup.SerialOn, 1);
  d = Open();
  ASSERT_NE(d, nullptr);
  Choose(d, kSerialPort, 2);
  // Closing the window keeps port 1 although entry 2 was chosen, and recreated stays at 1.
  EXPECT_TRUE(Close_ModDialog(d));
  EXPECT_FALSE(d->showing);
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 1);
  EXPECT_EQ(recreated, 1);
}

TEST_F(SerialDialogWindowTest, ChangingFromAnOpenPortAsksFirst) {
  UseInstrument();
  ASSERT_TRUE(OpenPort_SerialDialog());
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // The queued button answers the question that choosing a new port raises while the old port is
  // open. "Cancel" puts the pop-up back to 1 and keeps port 1 open.
  QueueButton_PModal("Cancel");
  Choose(d, kSerialPort, 2);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].texts.back(), "The previous serial port is still open:");
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[kSerialPort]->value), 1);  // the pop-up is put back
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 1);
  EXPECT_TRUE(PortIsOpen_SerialDialog());
  // "Close It" closes port 1 and then switches to port 2, "meter", whose switch reads "Open".
  QueueButton_PModal("Close It");
  Choose(d, kSerialPort, 2);
  EXPECT_FALSE(IsOpen_SerialPort(1));
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 2);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "meter");
  EXPECT_STREQ(d->items[kOpen]->text, "Open");
  // A closed port changes without a question.
  Choose(d, kSerialPort, 1);
  EXPECT_EQ(Appeared_PModal().size(), 2u);
  EXPECT_EQ(SerialParams_SerialDialog.portNumber, 1);
}

TEST_F(SerialDialogWindowTest, StartStringDefaultsAndUndo) {
  UseInstrument();
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // The scripted answer types \R*IDN?\101 into item 6 of the edit window. The stored string is
  // \r*IDN?A: \R is stored lowercased and \101 becomes 'A'. The label and the quoted string also
  // go to DefaultLines_Hooks.
  QueueAnswer_PModal(PScriptedAnswer{0, "OK", {{6, "\\R*IDN?\\101"}}});
  Click(d, kEditStartString);
  EXPECT_STREQ(SerialParams_SerialDialog.startupString, "\\r*IDN?A");
  ASSERT_GE(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[DefaultLines_Hooks.size() - 2], "Serial Initialization String:");
  EXPECT_EQ(DefaultLines_Hooks.back(), "\"\\r*IDN?A\"");
  // Cancelled editing leaves the string alone.
  QueueButton_PModal("Cancel");
  Click(d, kEditStartString);
  EXPECT_STREQ(SerialParams_SerialDialog.startupString, "\\r*IDN?A");

  Choose(d, kBaudRate, 12);
  // Get Defaults resets the speed index to 8, empties the start string and the port name, and
  // disables the line settings.
  Click(d, kGetDefaults);
  EXPECT_EQ(SerialParams_SerialDialog.portSettings.speed, 8);
  EXPECT_STREQ(SerialParams_SerialDialog.startupString, "");
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "");
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[kSerialPort]->value), 0);
  EXPECT_FALSE(d->items[kBaudRate]->enabled);
  // Undo brings back the port name, the pop-up and the enabling, but it keeps the default speed
  // and the empty start string, and the window stays open.
  Click(d, kUndo);
  EXPECT_STREQ(SerialParams_SerialDialog.portName, "instrument");
  EXPECT_STREQ(SerialParams_SerialDialog.startupString, "");
  EXPECT_EQ(SerialParams_SerialDialog.portSettings.speed, 8);
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[kSerialPort]->value), 1);
  EXPECT_TRUE(d->items[kBaudRate]->enabled);
  EXPECT_TRUE(d->showing);
}

}  // namespace
