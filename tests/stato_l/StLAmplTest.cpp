// The Stato L driver's link: commands and replies, the poll cycle, the
// decoders into the live state, the setters of the remote kind and the
// recovery from every kind of bad input, against the simulated instrument
// on a pseudo-terminal.
#include <termios.h>

#include "StatoLFixture.h"

namespace {

using StLAmplTest = StatoLFixture;

// The slave side of the pseudo-terminal is read back through the peer simulator, so these checks
// show the settings the driver applied when it opened the port: 19200 baud in both directions and
// 8 data bits.
TEST_F(StLAmplTest, TheSlaveTerminalRunsAt19200With8N1) {
  Instrument();
  termios t{};
  ASSERT_TRUE(Attributes_SerialPeerSim(Peer_StatoLSim(), t));
  EXPECT_EQ(B19200, cfgetospeed(&t));
  EXPECT_EQ(B19200, cfgetispeed(&t));
  EXPECT_EQ(CS8, t.c_cflag & CSIZE);
  // All three bits must be clear: no parity bit, one stop bit and no RTS/CTS handshake, which
  // together with CS8 make 8N1.
  EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
}

TEST_F(StLAmplTest, ARangeChangeSendsBothCommandsAtOnceAndTheQueryReplySetsTheRange) {
  Instrument();
  // Range code 2 goes out as digit 5; the setter cases below follow the same rule of seven minus
  // the code (7 gives P0, 0 gives P7).
  SetCurrentRange_StLAmpl(2);
  EXPECT_EQ("P5\rK\r", Sent());
  EXPECT_EQ("P5\rK\r", InFlight());
  // Five characters, "P5\r" plus "K\r", show that the set command and its query are both in flight
  // before any reply comes back.
  EXPECT_EQ(5u, InFlight().size());
  EXPECT_TRUE(IsWaitingForCurrentRange_StLAmpl());
  Pass();  // "P5" is matched and dropped; "K5" decoded
  EXPECT_EQ("", InFlight());
  EXPECT_EQ(2, State_StatoTypes.K.CurrentRange);
  EXPECT_DOUBLE_EQ(100.0, State_StatoTypes.CurrentGain);
  // The theoretical ADC factor set here is the reciprocal of the gain: 1/100 = 0.01.
  EXPECT_DOUBLE_EQ(0.01, Settings_Setup.AdcTheo[1].Value);
  EXPECT_FALSE(IsWaitingForCurrentRange_StLAmpl());
  // The timeout is back at zero once every in-flight entry has been matched, so nothing more is
  // awaited.
  EXPECT_DOUBLE_EQ(0.0, Link_StLAmpl().timeout);

  // The local kind is only polled.
  Settings_Setup.ActiveAmpl = 6;
  // With ActiveAmpl 6 every setter below leaves both queues empty and the state untouched; the
  // range stays at the 2 set above.
  SetCurrentRange_StLAmpl(4);
  SetCellMode_StLAmpl(1);
  SetControlBandwidth_StLAmpl(2);
  SetAmplMode_StLAmpl(1);
  SetCurrBandwidth_StLAmpl(100.0);
  SetExternalInput_StLAmpl(1);
  EXPECT_EQ("", Sent());
  EXPECT_EQ("", Waiting());
  EXPECT_EQ(2, State_StatoTypes.K.CurrentRange);
}

// Each case pairs a setter call with the exact bytes it must send. Out-of-table values are
// clamped: range 12 sends P7 like range 0. Some values send only the query: bandwidth 7 sends J
// and ampl mode 2 sends T.
TEST_F(StLAmplTest, EachSetterQueuesItsCommandAndItsQuery) {
  Instrument();
  struct Case {
    void (*set)();
    const char* sent;
  } cases[] = {
      {[] { SetCurrentRange_StLAmpl(7); }, "P0\rK\r"},
      {[] { SetCurrentRange_StLAmpl(0); }, "P7\rK\r"},
      {[] { SetCurrentRange_StLAmpl(12); }, "P7\rK\r"},
      {[] { SetControlBandwidth_StLAmpl(7); }, "J\r"},
      {[] { SetControlBandwidth_StLAmpl(9); }, "O0\rJ\r"},
      {[] { SetControlBandwidth_StLAmpl(0); }, "O1\rJ\r"},
      {[] { SetControlBandwidth_StLAmpl(8); }, "O8\rJ\r"},
      {[] { SetCellMode_StLAmpl(0); }, "R1\rM\r"},
      {[] { SetCellMode_StLAmpl(1); }, "R0\rM\r"},
      {[] { SetCellMode_StLAmpl(2); }, "R2\rM\r"},
      {[] { SetAmplMode_StLAmpl(1); }, "S1\rT\r"},
      {[] { SetAmplMode_StLAmpl(2); }, "T\r"},
      {[] { SetCurrBandwidth_StLAmpl(10.9); }, "Q0\rL\r"},
      {[] { SetCurrBandwidth_StLAmpl(11.0); }, "Q1\rL\r"},
      {[] { SetCurrBandwidth_StLAmpl(1099.0); }, "Q2\rL\r"},
      {[] { SetCurrBandwidth_StLAmpl(200000.0); }, "Q5\rL\r"},
      {[] { SetExternalInput_StLAmpl(1); }, "U1\rV\r"},
      {[] { SetExternalInput_StLAmpl(2); }, "U0\rV\r"},
  };
  // n is only the case index printed with a failure.
  int n = 0;
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.sent, Sent()) << "case " << n;
    // Letting the instrument answer and checking that nothing is left in flight keeps each case's
    // replies from leaking into the next case.
    Pass();
    EXPECT_EQ("", InFlight()) << "case " << n;
    ++n;
  }
  // Cell mode 3 has no command: the setter reports failure and sends nothing.
  EXPECT_FALSE(SetCellMode_StLAmpl(3));
  EXPECT_EQ("", Sent());
}

TEST_F(StLAmplTest, ThePollCycleRunsThroughEveryQueryAndDecodesTheState) {
  Instrument();
  StatoLInstrument in = Instrument_StatoLSim();
  // Each field is a reply digit; the checks below show its decoded value. Range '3' becomes code 4
  // (7 − 3), bandwidth '0' becomes 9, and filter '5' becomes 1e6 Hz.
  in.bandwidth = '0';
  in.range = '3';
  in.filter = '5';
  in.cell = '2';
  in.overload = '1';
  in.amplMode = '1';
  in.extStim = '1';
  SetInstrument_StatoLSim(in);
  PeriodicTask_StLAmpl();
  // The first batch is four queries, eight characters in all. lastGet records the letter of the
  // last query sent.
  EXPECT_EQ("8\rJ\rK\rL\r", Sent());
  EXPECT_EQ('L', Link_StLAmpl().lastGet);
  // Each round pumps the replies to the previous batch before the next task runs. Three rounds
  // finish the M, T, V, Y, N queries and start the next cycle with 8, J, K, L, M.
  for (int k = 0; k < 3; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  EXPECT_EQ("M\rT\rV\rY\rN\r8\rJ\rK\rL\rM\r", Sent().substr(0, 20));
  StatoState& s = State_StatoTypes;
  EXPECT_EQ(9, s.K.ControlBandwidth);
  EXPECT_EQ(4, s.K.CurrentRange);
  EXPECT_DOUBLE_EQ(1e6, s.CurrentBandwidth);
  EXPECT_EQ(2, s.CellMode);
  EXPECT_TRUE(s.Overload);
  // The overload flag is copied into the first entry of States_StatoTypes as well.
  EXPECT_TRUE(States_StatoTypes[0].Overload);
  EXPECT_EQ(1, s.AmplMode);
  EXPECT_EQ(1, s.K.ExternalInput);

  // The local kind starts its cycle with "9"; a front-panel change shows
  // after the next cycle.
  Settings_Setup.ActiveAmpl = 6;
  // Flushing and then reading Sent() clears both the link and the record of commands, so the next
  // check sees only the local cycle.
  Flush_StLAmpl();
  Sent();
  PeriodicTask_StLAmpl();
  EXPECT_EQ("9\rJ\rK\rL\r", Sent());
  in.range = '6';
  SetInstrument_StatoLSim(in);
  // Four rounds carry the changed range through a whole cycle. Digit '6' decodes to code 1 (7 −
  // 6), whose gain is 10.
  for (int k = 0; k < 4; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  EXPECT_EQ(1, s.K.CurrentRange);
  EXPECT_DOUBLE_EQ(10.0, s.CurrentGain);
}

TEST_F(StLAmplTest, ThePollStaysBelowEightCharactersAndSettingsGoFirst) {
  Instrument();
  Switches(Silent());
  PeriodicTask_StLAmpl();
  // The poll batch takes 8 of the 16 characters allowed in flight.
  EXPECT_EQ(8u, InFlight().size());
  SetCellMode_StLAmpl(1);  // 3 + 2 more fit in 16
  EXPECT_EQ("8\rJ\rK\rL\rR0\rM\r", InFlight());
  // 8 + 5 + 3 = 16 characters, so "K\r" would make 18 and is held back.
  SetCurrentRange_StLAmpl(3);  // "P4" fills the 16; "K" would pass them
  EXPECT_EQ("8\rJ\rK\rL\rR0\rM\rP4\r", InFlight());
  EXPECT_EQ("K\r", Waiting());
  // With the in-flight space still full, the periodic task neither moves "K" nor starts another
  // poll; lastGet stays 'L'.
  PeriodicTask_StLAmpl();
  EXPECT_EQ("K\r", Waiting());
  EXPECT_EQ('L', Link_StLAmpl().lastGet);
}

TEST_F(StLAmplTest, ARangeReplyArrivingInAnySplitIsJoinedAndDecoded) {
  Instrument();
  Switches(Silent());
  const std::string reply = "K\r3\r";
  // Every pair of cut points splits the five-byte reply into three pieces, some of them empty. The
  // range is reset to 0 each time so that only a correct decode of '3' gives 4.
  for (size_t cut = 0; cut <= reply.size(); ++cut) {
    for (size_t second = cut; second <= reply.size(); ++second) {
      State_StatoTypes.K.CurrentRange = 0;
      AppendCommand_StLAmpl("K");
      ProcessCommunication_StLAmpl(false);
      ToProgram(reply.substr(0, cut));
      ProcessCommunication_StLAmpl(false);
      ToProgram(reply.substr(cut, second - cut));
      ProcessCommunication_StLAmpl(false);
      ToProgram(reply.substr(second));
      ProcessCommunication_StLAmpl(false);
      // The extra pass lets a reply completed by the last piece be decoded.
      ProcessCommunication_StLAmpl(false);
      EXPECT_EQ(4, State_StatoTypes.K.CurrentRange) << cut << "/" << second;
      EXPECT_EQ("", InFlight()) << cut << "/" << second;
      EXPECT_STREQ("", Link_StLAmpl().input) << cut << "/" << second;
    }
  }
  // Byte by byte, one pass each.
  State_StatoTypes.K.CurrentRange = 0;
  AppendCommand_StLAmpl("K");
  ProcessCommunication_StLAmpl(false);
  for (char c : reply) {
    ToProgram(std::string(1, c));
    ProcessCommunication_StLAmpl(false);
  }
  EXPECT_EQ(4, State_StatoTypes.K.CurrentRange);
  EXPECT_STREQ("", Link_StLAmpl().input);
  // Clears the record of commands sent so far.
  Sent();
  // A set reply keeps its CR until its entry is consumed; a CR first is
  // dropped.
  AppendCommand_StLAmpl("P5");
  ProcessCommunication_StLAmpl(false);
  ToProgram("\rP5");
  ProcessCommunication_StLAmpl(false);
  EXPECT_STREQ("", Link_StLAmpl().input);
  ToProgram("\r");
  ProcessCommunication_StLAmpl(false);
  EXPECT_STREQ("", Link_StLAmpl().input);
  // Neither the leading CR nor the split set reply produces an error line.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(StLAmplTest, RepliesSplitAfterTheirLetterDecodeAsWhole) {
  Instrument();
  // Window_StLAmpl is saved and put back at the end, so changes made while decoding here do not
  // reach later tests.
  StLAmplWindow w = Window_StLAmpl;
  Switches(Split());
  AppendCommand_StLAmpl("W");
  SetCurrentRange_StLAmpl(5);
  // Three passes are enough to decode both the split serial-number reply and the split range
  // reply.
  for (int k = 0; k < 3; ++k) Pass();
  EXPECT_EQ(5, State_StatoTypes.K.CurrentRange);
  EXPECT_STREQ("123456C", PotState_PotBase.SerialNumber);
  EXPECT_TRUE(HasLine("StatoL1 Serial Number: 123456C"));
  Window_StLAmpl = w;
}

TEST_F(StLAmplTest, BoosterRangesFollowTheModelLetter) {
  struct Case {
    char letter;
    char booster;  // "Y" reply
    const char* reply;
    uint8_t code;
    double gain;
  } cases[] = {
      {'A', '1', "K7\r", 12, 0.1}, {'B', '1', "K6\r", 12, 0.1}, {'A', '2', "K7\r", 13, 0.1},
      {'B', '0', "K7\r", 1, 10.0}, {'D', '0', "K6\r", 1, 10.0}, {'C', '0', "K7\r", 0, 1.0},
  };
  for (const Case& c : cases) {
    Instrument(c.letter);
    StatoLInstrument in = Instrument_StatoLSim();
    in.booster = c.booster;
    SetInstrument_StatoLSim(in);
    // The range is preset to 5 so that each decode is seen to change it.
    State_StatoTypes.K.CurrentRange = 5;
    AppendCommand_StLAmpl("Y");
    ProcessCommunication_StLAmpl(false);
    Pass();
    EXPECT_EQ(c.booster != '0', State_StatoTypes.BoosterActive) << c.letter << c.booster;
    // From here the simulator stays quiet, so only the bytes given to ToProgram reach the driver.
    Switches(Silent());
    AppendCommand_StLAmpl("K");
    ProcessCommunication_StLAmpl(false);
    ToProgram(c.reply);
    ProcessCommunication_StLAmpl(false);
    EXPECT_EQ(c.code, State_StatoTypes.K.CurrentRange) << c.letter << c.booster;
    EXPECT_DOUBLE_EQ(c.gain, State_StatoTypes.CurrentGain) << c.letter << c.booster;
    // Closing the port lets the next case's Instrument call open it again.
    ClosePort_StLAmpl();
  }
  // Without a booster a booster code becomes the model's lowest range.
  State_StatoTypes.BoardVersion = 'B';
  State_StatoTypes.BoosterPresent = 0;
  State_StatoTypes.K.CurrentRange = 5;
  // Neither booster code 12 nor code 0 is below the lowest range for model B, which is 1, so both
  // end there.
  SetCurrentRange_StLAmpl(12);
  EXPECT_EQ(1, State_StatoTypes.K.CurrentRange);
  SetCurrentRange_StLAmpl(0);
  EXPECT_EQ(1, State_StatoTypes.K.CurrentRange);
}

TEST_F(StLAmplTest, ModelNamesAndBoosterRangeFromTheLetter) {
  struct Case {
    char letter;
    const char* name;
    uint8_t lowest;
  } cases[] = {{'A', "StatoM1", 0}, {'B', "StatoM9", 1}, {'C', "StatoL1", 0},
               {'D', "StatoL9", 1}, {'7', "StatoL", 0},  {0, "StatoL", 0}};
  for (const Case& c : cases) {
    State_StatoTypes.BoardVersion = c.letter;
    char name[32];
    VersionToName_StLAmpl(name);
    EXPECT_STREQ(c.name, name);
    EXPECT_EQ(c.lowest, GetBoosterRange_StLAmpl());
  }
}

TEST_F(StLAmplTest, AWrongLetterOrOneOutsideTheTableFlushesButKeepsTheWaitingQueue) {
  Instrument();
  Switches(Silent());
  AppendCommand_StLAmpl("K");
  ProcessCommunication_StLAmpl(false);
  AppendCommand_StLAmpl("R1");
  // 'X' has no decoder. The error line ends with its character code, 88.
  ToProgram("X5\r");
  ProcessCommunication_StLAmpl(false);
  ASSERT_EQ(1u, Lines().size());
  EXPECT_EQ(0u, Lines()[0].find("error in input stream: "));
  EXPECT_EQ(" (88).", Lines()[0].substr(Lines()[0].size() - 6));
  EXPECT_EQ("K\rR1\r", Sent());  // the waiting command goes out on the same pass
  // After the flush no query is outstanding, so lastGet is 0.
  EXPECT_EQ(0, Link_StLAmpl().lastGet);

  // Digits outside a decoder are consumed and change nothing.
  Flush_StLAmpl();
  const uint8_t range = State_StatoTypes.K.CurrentRange;
  const uint8_t cell = State_StatoTypes.CellMode;
  AppendCommand_StLAmpl("K");
  AppendCommand_StLAmpl("M");
  ProcessCommunication_StLAmpl(false);
  // Digits 9 and 7 fall outside the K and M tables. Both replies are still consumed.
  ToProgram("K9\rM7\r");
  ProcessCommunication_StLAmpl(false);
  EXPECT_EQ(range, State_StatoTypes.K.CurrentRange);
  EXPECT_EQ(cell, State_StatoTypes.CellMode);
  EXPECT_EQ("", InFlight());

  // A known but unexpected letter flushes; with the debug flag it says so.
  DefaultLines_Hooks.clear();
  DebugOn_PotBase = true;
  // The simulator answers with letter J in place of the expected K.
  Switches(WrongLetter('J'));
  AppendCommand_StLAmpl("K");
  ProcessCommunication_StLAmpl(false);
  Pass();
  EXPECT_TRUE(HasLine("received command \"J\" is not the expected \"K\"."));
  EXPECT_EQ("", InFlight());
  DebugOn_PotBase = false;
}

TEST_F(StLAmplTest, ASilentInstrumentTimesOutOneSecondAfterTheSendAndTheCycleRestarts) {
  Instrument();
  Switches(Silent());
  PeriodicTask_StLAmpl();
  EXPECT_EQ("8\rJ\rK\rL\r", Sent());
  // At 0.999 s no timeout has fired; the extra 0.001 s below reaches exactly one second after the
  // send.
  AdvanceFakeClock(0.999);
  PeriodicTask_StLAmpl();
  EXPECT_TRUE(Lines().empty());
  AdvanceFakeClock(0.001);
  PeriodicTask_StLAmpl();
  EXPECT_EQ(std::vector<std::string>{"Timeout while waiting for Serial Port!"}, Lines());
  EXPECT_EQ("8\rJ\rK\rL\r", Sent());  // the same pass starts the cycle again

  // Replies after 1.5 s come too late; once the instrument is quick again
  // the link recovers by itself.
  DefaultLines_Hooks.clear();
  Flush_StLAmpl();
  // Replies now take 1.5 s, half a second past the timeout.
  Switches(Latency(1.5));
  PeriodicTask_StLAmpl();
  Advance(1.0);
  PeriodicTask_StLAmpl();
  EXPECT_EQ(1, CountLines("Timeout while waiting for Serial Port!"));
  Advance(0.5);
  Switches(StatoLSwitches{});
  // Six rounds of 0.2 s let the late replies drain. The next six rounds must then add no error or
  // timeout line.
  for (int k = 0; k < 6; ++k) {
    PeriodicTask_StLAmpl();
    Advance(0.2);
  }
  const size_t lines = Lines().size();
  for (int k = 0; k < 6; ++k) {
    PeriodicTask_StLAmpl();
    Advance(0.2);
  }
  EXPECT_EQ(lines, Lines().size());
}

TEST_F(StLAmplTest, ASerialNumberWaitsForItsSevenCharacters) {
  Instrument();
  Switches(Silent());
  AppendCommand_StLAmpl("W");
  ProcessCommunication_StLAmpl(false);
  // Six characters are still one short, and one more gives the seven of "W123456". The entry stays
  // in the input buffer until the timeout discards it.
  ToProgram("W12345");
  ProcessCommunication_StLAmpl(false);
  ToProgram("6");
  ProcessCommunication_StLAmpl(false);
  EXPECT_STREQ("W123456", Link_StLAmpl().input);
  AdvanceFakeClock(1.0);
  ProcessCommunication_StLAmpl(false);
  EXPECT_EQ(std::vector<std::string>{"Timeout while waiting for Serial Port!"}, Lines());
  EXPECT_STREQ("", Link_StLAmpl().input);
}

TEST_F(StLAmplTest, GarbageIsReportedOnceAndTheLinkRecovers) {
  Instrument();
  StatoLSwitches s;
  // The garbage is 200 bytes of 0x7f. The error line reporting it stays within 200 characters.
  s.garbage = std::string(200, '\x7f');
  Switches(s);
  PeriodicTask_StLAmpl();
  for (int k = 0; k < 8; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(0u, Lines()[0].find("error in input stream: \""));
  EXPECT_LE(Lines()[0].size(), 200u);
  const size_t lines = Lines().size();
  for (int k = 0; k < 8; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  EXPECT_EQ(lines, Lines().size());
  // A nonzero lastGet shows the poll cycle is running again.
  EXPECT_NE(0, Link_StLAmpl().lastGet);
}

// The serial library reads a vanished device as a silent one: the link
// times out once a second and never blocks.
TEST_F(StLAmplTest, AVanishedPortTimesOutWithoutHanging) {
  Instrument();
  Remove_StatoLSim();
  // Twenty passes of 0.25 s cover five seconds, enough for at least three timeouts and no line of
  // any other kind.
  for (int k = 0; k < 20; ++k) {
    PeriodicTask_StLAmpl();
    AdvanceFakeClock(0.25);
  }
  EXPECT_GE(CountLines("Timeout while waiting for Serial Port!"), 3);
  EXPECT_EQ(Lines().size(), static_cast<size_t>(CountLines("Timeout while waiting for Serial Port!")));
}

TEST_F(StLAmplTest, WithoutALinkSettingsChangeTheStateAndSetCommandsWait) {
  // ActiveAmpl 5 is selected but no port is opened, so commands can only wait.
  Settings_Setup.ActiveAmpl = 5;
  GetDefaultState_StLAmpl();
  State_StatoTypes.CellMode = 1;
  EXPECT_TRUE(SetCellMode_StLAmpl(0));
  EXPECT_EQ(0, State_StatoTypes.CellMode);
  EXPECT_EQ("R1\r", Waiting());
  EXPECT_FALSE(SetCellMode_StLAmpl(3));
  EXPECT_EQ("R1\r", Waiting());
  SetControlBandwidth_StLAmpl(4);
  SetAmplMode_StLAmpl(1);
  SetCurrBandwidth_StLAmpl(1000.0);
  SetExternalInput_StLAmpl(1);
  SetCurrentRange_StLAmpl(3);
  // Without a link, only the set commands R1, O5 and S1 are queued, with no queries. Bandwidth
  // 1000, external input 1 and range 3 add nothing, yet each setter still updates the state.
  EXPECT_EQ("R1\rO5\rS1\r", Waiting());
  EXPECT_EQ(4, State_StatoTypes.K.ControlBandwidth);
  EXPECT_EQ(1, State_StatoTypes.AmplMode);
  EXPECT_DOUBLE_EQ(1000.0, State_StatoTypes.CurrentBandwidth);
  EXPECT_EQ(1, State_StatoTypes.K.ExternalInput);
  EXPECT_EQ(3, State_StatoTypes.K.CurrentRange);
  EXPECT_DOUBLE_EQ(1000.0, State_StatoTypes.CurrentGain);

  // Once a link exists they go out.
  Instrument('C', false);
  char message[128] = "";
  ASSERT_TRUE(OpenPort_StLAmpl(message));
  // Opening the port and then running one periodic task sends exactly the waiting commands.
  PeriodicTask_StLAmpl();
  EXPECT_EQ("R1\rO5\rS1\r", Sent());
}

TEST_F(StLAmplTest, AFullWaitingQueueReportsTheDroppedCommand) {
  // Forty-two "R1\r" entries fill 126 characters. One more three-character command no longer fits.
  for (int k = 0; k < 42; ++k) AppendCommand_StLAmpl("R1");  // 126 characters
  EXPECT_EQ(126u, Waiting().size());
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(SetCellMode_StLAmpl(1));
  EXPECT_EQ(std::vector<std::string>{"StatoL: command queue full, command dropped."}, Lines());
  EXPECT_EQ(126u, Waiting().size());
}

TEST_F(StLAmplTest, ThePortIsLookedUpAndOpenedOnce) {
  Instrument('C', false);
  char message[128] = "";
  ASSERT_TRUE(OpenPort_StLAmpl(message));
  EXPECT_EQ(1, Link_StLAmpl().port);
  // A second open fails with this message and sets the port back to 0.
  ASSERT_FALSE(OpenPort_StLAmpl(message));
  EXPECT_STREQ("This Serial Port is already open!", message);
  EXPECT_EQ(0, Link_StLAmpl().port);
  CloseAllPorts_SerialPort();

  // A 32-character name that no device has is cleared.
  Assign_Strings(PotState_PotBase.SerialPortName, "abcdefghijklmnopqrstuvwxyz01234");
  EXPECT_FALSE(OpenPort_StLAmpl(message));
  EXPECT_STREQ("", message);
  EXPECT_STREQ("", PotState_PotBase.SerialPortName);
}

}  // namespace
