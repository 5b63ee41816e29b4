/*
 * Tests the conversion between escaped text and raw bytes, and the serial dialog's port handling
 * against one simulated peer named "instrument". The port handling covered is the startup string
 * sent on open, decoded sends with a Notebook echo, input that accumulates across polls, port
 * reservation and the reset of settings saved by another version. SetUp installs the default core
 * hooks so that Notebook lines collect in DefaultLines_Hooks. It also makes the simulator's device
 * list the port source before the port and module are initialised. TearDown undoes these steps in
 * reverse and restores the saved hooks last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Hooks.h"
#include "dialogs/LayerHooks.h"
#include "daq/serial/SIO.h"
#include "platform/serial/SerialPeerSim.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"

namespace {

// Converts each simulated peer to an SIODevice entry, so SIO enumerates the peers as serial ports.
std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

// RemoveEscapedChars_SerialDialog returns the byte count, and the string is built with that length
// so a decoded NUL byte (from "\\000") is kept rather than ending the string.
std::string Decode(const char* text) {
  char bytes[64];
  int32_t n = RemoveEscapedChars_SerialDialog(StrIn::C(text), bytes);
  return std::string(bytes, static_cast<size_t>(n));
}

// The copy stops at 63 bytes so the zero-filled source stays NUL-terminated; the escaped text can
// be longer than the bytes, hence the larger output buffer.
std::string Encode(const std::string& bytes) {
  char source[64] = {};
  bytes.copy(source, sizeof source - 1);
  char text[128];
  MakeEscapedString_SerialDialog(source, text);
  return text;
}

// The decode cases as the test expects them: upper-case \R and \L give CR and LF, up to three
// octal digits give one byte (\12 is 10, a newline), a bad octal digit gives '?', and an unknown
// escape or a lone backslash is kept as written. Encoding writes ESC as \033 and doubles a
// backslash.
TEST(SerialEscapes, DecodeAndEncodeByTheTable) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"AT\\r", "AT\r"},       {"\\R\\L", "\r\n"},       {"\\101", "A"},   {"\\19x", "?"},
      {"a\\qb", "a\\qb"},      {"\\000abc", std::string("\0abc", 4)},     {"\\\\", "\\"},
      {"x\\12", "x\n"},        {"\\", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
  EXPECT_EQ("\\033\\r\\l\\\\ok", Encode("\x1b\r\n\\ok"));
  // CheckEscapedChars_SerialDialog rewrites the text in place: escapes become lower case, a valid
  // octal escape becomes its character, a bad one becomes '?', and an unknown escape gets its
  // backslash doubled.
  char text[32] = "\\R\\L\\101\\19x\\q";
  CheckEscapedChars_SerialDialog(text);
  EXPECT_STREQ("\\r\\lA?\\\\q", text);
}

class SerialDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port's messages are read from the core's own Notebook writer,
    // which the window tests' Notebook module may have replaced.
    savedHooks = CoreHooks::Current();
    kDefaultCoreHooks_Test.Install();
    ResetDefaults_Hooks();
    SetDeviceSource_SIO(Peers);
    peer_ = Create_SerialPeerSim("instrument");
    ASSERT_GE(peer_, 0);
    InitSerialPort_SerialDialog();
    InitModule_SerialDialog();
    DefaultState_SerialDialog();
    // Port off and echo off, so each test turns the echo on only where it checks Notebook lines.
    Settings_Setup.SerialOn = 0;
    Settings_Setup.SerialWrite = false;
  }
  void TearDown() override {
    Shutdown_SerialDialog();
    RemoveAll_SerialPeerSim();
    SIO_Init();
    SetDeviceSource_SIO(nullptr);
    savedHooks.Install();
  }
  void OpenInstrument() {
    Assign_Strings(SerialParams_SerialDialog.portName, "instrument");
    CheckDeviceName_SerialDialog();
    // With one simulated peer, its name resolves to port number 1.
    ASSERT_EQ(1, SerialParams_SerialDialog.portNumber);
    ASSERT_TRUE(OpenPort_SerialDialog());
  }
  int32_t peer_ = -1;
  CoreHooks savedHooks;
};

// The startup string is decoded and sent on open. Sending clears LastInput_SerialDialog, and the
// echo shows the text in its escaped form. Of the last two sends, the peer receives only "A"; the
// text that decodes to a leading NUL adds nothing.
TEST_F(SerialDialogTest, SendingDecodesEscapesClearsTheLastInputAndEchoes) {
  Assign_Strings(SerialParams_SerialDialog.startupString, "*RST\\r");
  OpenInstrument();
  EXPECT_EQ("*RST\r", Received_SerialPeerSim(peer_));
  Settings_Setup.SerialWrite = true;
  Assign_Strings(LastInput_SerialDialog, "old");
  SendString_SerialDialog(StrIn::C("AT\\r"));
  EXPECT_STREQ("", LastInput_SerialDialog);
  EXPECT_EQ("AT\r", Received_SerialPeerSim(peer_));
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_EQ("Serial-Send: \"AT\\r\"", DefaultLines_Hooks.back());
  SendString_SerialDialog(StrIn::C("\\101"));
  SendString_SerialDialog(StrIn::C("\\000abc"));
  EXPECT_EQ("A", Received_SerialPeerSim(peer_));
}

// Received bytes are stored escaped in LastInput_SerialDialog. The echo breaks after \r and puts
// the rest on a new line, indented under the opening quote. Later reads append to the input: ESC
// becomes \033, and the byte 0xC8 does not appear.
TEST_F(SerialDialogTest, InputGrowsUntilALineEndAndEchoesPiecesUnderEachOther) {
  OpenInstrument();
  Settings_Setup.SerialWrite = true;
  Send_SerialPeerSim(peer_, "OK\r\n");
  PeriodicTask_SerialDialog();
  EXPECT_STREQ("OK\\r\\l", LastInput_SerialDialog);
  ASSERT_GE(DefaultLines_Hooks.size(), 2u);
  std::vector<std::string> tail(DefaultLines_Hooks.end() - 2, DefaultLines_Hooks.end());
  EXPECT_EQ("Serial-Read: \"OK\\r\"", tail[0]);
  EXPECT_EQ("             \"\\l\"", tail[1]);
  Settings_Setup.SerialWrite = false;
  Send_SerialPeerSim(peer_, "D");
  PeriodicTask_SerialDialog();
  EXPECT_STREQ("D", LastInput_SerialDialog);
  Send_SerialPeerSim(peer_, std::string("\x1b\xC8X", 3));
  PeriodicTask_SerialDialog();
  EXPECT_STREQ("D\\033X", LastInput_SerialDialog);
  // Nothing arrived: nothing changes.
  PeriodicTask_SerialDialog();
  EXPECT_STREQ("D\\033X", LastInput_SerialDialog);
}

// A send on a closed port only logs. Opening a reserved port fails, and so does
// SwitchPort_SerialDialog, which also sets SerialOn back to 0. After release, a switch with port
// number 0 resolves the name to port 1 again.
TEST_F(SerialDialogTest, ClosedPortsReservationsAndOldSettings) {
  SendString_SerialDialog(StrIn::C("AT"));
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_EQ("Serial Port not open.", DefaultLines_Hooks.back());
  ReservePort_SerialDialog(1);
  EXPECT_TRUE(PortReserved_SerialDialog(1));
  EXPECT_FALSE(PortReserved_SerialDialog(0));
  EXPECT_FALSE(PortReserved_SerialDialog(9));
  Assign_Strings(SerialParams_SerialDialog.portName, "instrument");
  CheckDeviceName_SerialDialog();
  EXPECT_FALSE(OpenPort_SerialDialog());
  EXPECT_EQ("This Serial Port is already reserved!", DefaultLines_Hooks.back());
  Settings_Setup.SerialOn = 1;
  EXPECT_FALSE(SwitchPort_SerialDialog());
  EXPECT_EQ(0, Settings_Setup.SerialOn);
  ReleasePort_SerialDialog(1);
  Settings_Setup.SerialOn = 1;
  SerialParams_SerialDialog.portNumber = 0;
  EXPECT_TRUE(SwitchPort_SerialDialog());
  EXPECT_EQ(1, SerialParams_SerialDialog.portNumber);
  // Settings of another version are reset to the defaults.
  Assign_Strings(SerialParams_SerialDialog.version, "2.11");
  SerialParams_SerialDialog.portSettings.speed = 3;
  CheckDeviceName_SerialDialog();
  EXPECT_STREQ("2.12", SerialParams_SerialDialog.version);
  EXPECT_EQ(8, SerialParams_SerialDialog.portSettings.speed);
  EXPECT_EQ("old configuretion file: Serial parameters re-initialized.", DefaultLines_Hooks.back());
  EXPECT_STREQ("", SerialParams_SerialDialog.portName);
}

}  // namespace
