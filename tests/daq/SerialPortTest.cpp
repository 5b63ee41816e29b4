/*
 * Drives the SIO layer and the slot-based SerialPort layer against scripted peers on
 * pseudo-terminals. Each test creates named peers, and SIO_Init then rebuilds the port list from
 * the device source set in SetUp. SIO ports are numbered from 1, and 0 comes back for a failed
 * lookup or open. Error texts are held per port until they are fetched. TearDown closes every port
 * before the peers are removed, then rebuilds an empty list and detaches the source.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "daq/serial/SIO.h"
#include "daq/serial/SerialPort.h"
#include "platform/serial/SerialPeerSim.h"

namespace {

// Turns each simulated device into an SIO entry of base name, callout path and dial-in path.
std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

// Serial devices on pseudo-terminals with scripted peers.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDefaults_Hooks();
    SetDeviceSource_SIO(Peers);
    InitModule_SerialPort();
  }
  void TearDown() override {
    CloseAllPorts_SerialPort();
    RemoveAll_SerialPeerSim();
    SIO_Init();
    SetDeviceSource_SIO(nullptr);
  }
  // Fails the test but still returns the negative id when a peer cannot be made.
  int32_t Peer(const char* name) {
    int32_t p = Create_SerialPeerSim(name);
    EXPECT_GE(p, 0);
    return p;
  }
  // Fetching clears the stored text, so each call returns the next message rather than the same
  // one again.
  static std::string Error(int32_t port) {
    char text[1024];
    SIO_GetError(port, text, sizeof text);
    return text;
  }
};

TEST_F(SerialTest, LookupByPrefixAndASecondOpenIsRefused) {
  Peer("usbserial-A1");
  Peer("usbmodem-B2");
  SIO_Init();
  ASSERT_EQ(2, SIO_PortCount());
  EXPECT_EQ(2, SIO_PortLookup("usbmodem"));
  // An empty prefix matches the first port; a prefix that matches nothing gives 0.
  EXPECT_EQ(1, SIO_PortLookup(""));
  EXPECT_EQ(0, SIO_PortLookup("usbx"));
  char name[8];
  SIO_GetPortName(1, name, sizeof name);
  // With an 8-byte buffer the name is cut to 7 characters plus the terminator.
  EXPECT_STREQ("usbseri", name);  // cut, and terminated
  SIO_GetPortName(3, name, sizeof name);
  EXPECT_STREQ("", name);
  EXPECT_EQ(1, SIO_OpenPort("usbserial", nullptr));
  EXPECT_EQ(0, SIO_OpenPort("usbserial", nullptr));
  // The port's first text since the open was the pseudo-terminal's
  // modem-line message; fetched, the refusal is next.
  Error(1);
  EXPECT_EQ(0, SIO_OpenPort("usbserial", nullptr));
  EXPECT_EQ("Port is busy/open", Error(1));
  EXPECT_EQ(1, SIO_PortLookup("usbserial"));
}

TEST_F(SerialTest, ErrorTextsKeepTheFirstUntilFetched) {
  Peer("dev1");
  SIO_Init();
  SIO_ClosePort(1);  // not open: recorded for port 1, which is not open,
  // so a fetch for port 1 gives the library-wide text
  EXPECT_EQ("", Error(1));
  ASSERT_EQ(1, SIO_OpenPort("dev1", nullptr));
  Error(1);  // the modem-line messages of the pseudo-terminal
  char c;
  EXPECT_EQ(-1, SIO_BusyReadChar(1, c));
  int32_t count = 1;
  char small[1];
  // A count below 2 has no room for a character and a terminator; the call returns -1 and leaves
  // "Read error", which a second fetch finds cleared.
  EXPECT_EQ(-1, SIO_BusyReadString(1, small, count));  // a count below 2 is refused
  EXPECT_EQ("Read error", Error(1));
  EXPECT_EQ("", Error(1));
  // Port 0: the library-wide text, "Illegal serial port" when it was empty.
  Error(0);
  EXPECT_EQ("Illegal serial port", Error(0));
}

TEST_F(SerialTest, BusyReadsDropNulAndHighBytesAndStopAtTheBufferLimit) {
  int32_t p = Peer("dev1");
  SIO_Init();
  ASSERT_EQ(1, SIO_OpenPort("dev1", nullptr));
  // The NUL and the 0xC8 byte are dropped, so four bytes sent give two characters and count 2.
  Send_SerialPeerSim(p, std::string("A\0\xC8" "B", 4));
  char buffer[16];
  int32_t count = sizeof buffer;
  EXPECT_EQ(0, SIO_BusyReadString(1, buffer, count));
  EXPECT_EQ(2, count);
  EXPECT_STREQ("AB", buffer);
  Send_SerialPeerSim(p, "abcdefghijkl");
  count = 10;
  // A count of 10 takes 9 characters plus the terminator and returns -2 because more was waiting;
  // the next read gets the remaining three and returns 0.
  EXPECT_EQ(-2, SIO_BusyReadString(1, buffer, count));
  EXPECT_EQ(9, count);
  EXPECT_STREQ("abcdefghi", buffer);
  count = 10;
  EXPECT_EQ(0, SIO_BusyReadString(1, buffer, count));
  EXPECT_STREQ("jkl", buffer);
  Send_SerialPeerSim(p, "OK\rX");
  count = sizeof buffer;
  // The line read stops at the carriage return and leaves X for the next read.
  EXPECT_EQ(0, SIO_BusyReadLine(1, buffer, count));
  EXPECT_STREQ("OK", buffer);
  char c;
  EXPECT_EQ(0, SIO_BusyReadChar(1, c));
  EXPECT_EQ('X', c);
  // A lazy read with time-out 0 and nothing waiting.
  count = sizeof buffer;
  EXPECT_EQ(-1, SIO_LazyReadLine(1, buffer, count));
  EXPECT_EQ(0, count);
  EXPECT_STREQ("", buffer);
}

TEST_F(SerialTest, LineSettingsReachTheTerminal) {
  int32_t p = Peer("dev1");
  SIO_Init();
  struct Case {
    SIOConfig config;
    speed_t speed;
    tcflag_t size, stop, parity;
  } cases[] = {
      {{9, 0, 0, 3, 0, 0}, B19200, CS8, 0, 0},
      {{10, 2, 1, 2, 0, 0}, B38400, CS7, CSTOPB, PARENB},
      {{15, 0, 2, 0, 0, 0}, B9600, CS5, 0, PARENB | PARODD},
      {{-1, 0, 0, 7, 0, 0}, B9600, CS8, 0, 0},
  };
  for (const Case& c : cases) {
    termios flags = {};
    // The flags start with size, odd parity and hardware flow bits already set, so the checks show
    // that SetLineFlags clears old bits as well as setting new ones.
    flags.c_cflag = CS6 | PARODD | CRTSCTS;
    // In this table rate entries 15 and -1 both come out at 9600, and CRTSCTS is cleared in every
    // case.
    SetLineFlags_SIO(c.config, flags);
    EXPECT_EQ(c.size, flags.c_cflag & CSIZE);
    EXPECT_EQ(c.stop, flags.c_cflag & CSTOPB);
    EXPECT_EQ(c.parity, flags.c_cflag & (PARENB | PARODD));
    EXPECT_EQ(0u, flags.c_cflag & CRTSCTS);
    // A pseudo-terminal keeps 8 bits without parity whatever it is given;
    // the rate and the stop bits show.
    ASSERT_EQ(1, SIO_OpenPort("dev1", &c.config)) << Error(0);
    termios t;
    ASSERT_TRUE(Attributes_SerialPeerSim(p, t));
    EXPECT_EQ(c.speed, cfgetospeed(&t));
    EXPECT_EQ(c.stop, t.c_cflag & CSTOPB);
    SIO_ClosePort(1);
  }
  // 3600 baud has no terminal rate here: refused.
  SIOConfig odd{5, 0, 0, 3, 0, 0};
  // A config whose rate has no termios speed is refused, and the error text names 3600.
  EXPECT_EQ(0, SIO_OpenPort("dev1", &odd));
  EXPECT_NE(std::string::npos, Error(0).find("3600"));
}

TEST_F(SerialTest, SlotsOpenSendAndReadWithCounts) {
  int32_t p = Peer("statol");
  Script_SerialPeerSim(p, "AT\r", "OK\r\n");
  uint8_t slot = 9;
  char name[64] = "statol";
  // Finds the peer by name and sets slot to its number in the list, here 1.
  CheckDeviceName_SerialPort(name, slot);
  ASSERT_EQ(1, slot);
  SerialPortSettings s{9, 0, 0, 3, 0, 0};
  ASSERT_TRUE(Open_SerialPort(slot, name, s));
  EXPECT_TRUE(IsOpen_SerialPort(1));
  termios t;
  ASSERT_TRUE(Attributes_SerialPeerSim(p, t));
  EXPECT_EQ(B19200, cfgetospeed(&t));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & (CSIZE | CSTOPB | PARENB));
  EXPECT_TRUE(Send_SerialPort(1, "AT\r", 3));
  EXPECT_TRUE(Send_SerialPort(1, "x", 0));
  EXPECT_EQ("AT\r", Received_SerialPeerSim(p));
  char buffer[128];
  // A negative count going in does not stop the read; count comes back as the number of bytes
  // received, 4.
  int32_t count = -5;
  ASSERT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(4, count);
  EXPECT_STREQ("OK\r\n", buffer);
  ASSERT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(0, count);
  EXPECT_STREQ("", buffer);
  // With the 128-byte buffer the 200 bytes arrive as 126 and then 74, two bytes short of the
  // buffer on each read.
  Send_SerialPeerSim(p, std::string(200, 'z'));
  ASSERT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(126, count);
  ASSERT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(74, count);
  // Opening the open slot again reopens it.
  EXPECT_TRUE(Open_SerialPort(1, name, s));
  Close_SerialPort(1);
  EXPECT_FALSE(IsOpen_SerialPort(1));
  // After closing, Flush still reports success, while Send and Read fail and leave the message
  // below.
  EXPECT_TRUE(Flush_SerialPort(1));
  EXPECT_FALSE(Send_SerialPort(1, "AT", 2));
  EXPECT_FALSE(Read_SerialPort(1, buffer, count));
  char message[128];
  GetErrorMessage_SerialPort(message);
  EXPECT_STREQ("-1: serial port not open.", message);
}

TEST_F(SerialTest, SlotAndNameFailures) {
  SerialPortSettings s;
  GetDefaults_SerialPort(s);
  EXPECT_FALSE(Open_SerialPort(9, "x", s));
  char message[128];
  GetErrorMessage_SerialPort(message);
  EXPECT_STREQ("Error opening serial port: illegal port specified.", message);
  for (int i = 0; i < 10; ++i) Peer(("port" + std::to_string(i)).c_str());
  // The open on slot 9 failed before any list was built, so the ten peers made since are not
  // listed yet.
  EXPECT_EQ(0, SIO_PortCount());  // slot 9 built no list
  EXPECT_FALSE(Open_SerialPort(0, "x", s));
  GetErrorMessage_SerialPort(message);
  EXPECT_STREQ("Error opening serial port: \"no port\" cannot be opened.", message);
  // Ten peers give a count of 8; names are fetched by numbers 1 to 8, so 8 gives port7 and 0, -1
  // and 9 give an empty name.
  EXPECT_EQ(8, GetPortCount_SerialPort());
  char name[32];
  for (int32_t n : {0, -1, 9}) {
    GetPortName_SerialPort(n, name);
    EXPECT_STREQ("", name);
  }
  GetPortName_SerialPort(8, name);
  EXPECT_STREQ("port7", name);
  char stored[32] = "PORT1";
  uint8_t slot = 7;
  // A stored name that no longer exists sets slot to 0, empties the name and raises exactly one
  // alert.
  CheckDeviceName_SerialPort(stored, slot);
  EXPECT_EQ(0, slot);
  EXPECT_STREQ("", stored);
  ASSERT_EQ(1u, DefaultAlerts_Hooks.size());
  EXPECT_EQ("Port \"PORT1\" not found. Port selection disabled!", DefaultAlerts_Hooks[0]);
  EXPECT_FALSE(Open_SerialPort(1, "nothere", s));
  GetErrorMessage_SerialPort(message);
  EXPECT_EQ(0, std::strncmp(message, "Error while opening port \"nothere\": ", 36)) << message;
  // A port held through another slot.
  ASSERT_TRUE(Open_SerialPort(1, "port0", s));
  // port0 is already open through slot 1, so slot 2 cannot open it.
  EXPECT_FALSE(Open_SerialPort(2, "port0", s));
}

TEST_F(SerialTest, APortThatVanishesNeitherHangsNorCrashes) {
  int32_t p = Peer("gone");
  SerialPortSettings s;
  GetDefaults_SerialPort(s);
  ASSERT_TRUE(Open_SerialPort(1, "gone", s));
  Remove_SerialPeerSim(p);
  char buffer[128];
  int32_t count = 0;
  // After the peer is removed, a read reports success with no bytes and a send still succeeds, so
  // neither call blocks or fails until the slot is closed.
  EXPECT_TRUE(Read_SerialPort(1, buffer, count));
  EXPECT_EQ(0, count);
  EXPECT_TRUE(Send_SerialPort(1, "AT\r", 3));
  Close_SerialPort(1);
}

}  // namespace
