// The simulated Stato L's firmware model: its replies to every command,
// the settings that set commands change, and its switches.
#include <gtest/gtest.h>

#include "platform/serial/StatoLSimProtocol.h"

namespace {

// Answer delivers the bytes and collects the reply at the same instant, so under a latency switch
// it returns "" and a later Due call has to fetch the reply.
std::string Answer(statol_sim::Model& m, const std::string& in, double now = 0.0) {
  statol_sim::Receive(m, in, now);
  return statol_sim::Due(m, now);
}

// The cases share one model and run in order, so each set command changes later queries: P2 then K
// reads K2, Q5 then L reads L5, R1 then M reads M1, S1 makes T1 and U1 makes V1; after P9 is
// echoed, K still reads K2; Z and a bare CR get no reply.
TEST(StatoLSim, EveryCommandIsAnsweredWithItsLetterAndCR) {
  statol_sim::Model m;
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"8\r", "8\r"},         {"9\r", "9\r"},   {"J\r", "J1\r"}, {"K\r", "K5\r"},       {"L\r", "L3\r"},
      {"M\r", "M0\r"},        {"N\r", "N0\r"},  {"T\r", "T0\r"}, {"V\r", "V0\r"},       {"Y\r", "Y0\r"},
      {"W\r", "W123456C\r"},  {"P2\r", "P2\r"}, {"K\r", "K2\r"}, {"O0\r", "O0\r"},      {"J\r", "J0\r"},
      {"Q5\r", "Q5\r"},       {"L\r", "L5\r"},  {"R1\r", "R1\r"}, {"M\r", "M1\r"},      {"S1\r", "S1\r"},
      {"T\r", "T1\r"},        {"U1\r", "U1\r"}, {"V\r", "V1\r"}, {"P9\r", "P9\r"},      {"K\r", "K2\r"},
      {"Z\r", ""},            {"\r", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply, Answer(m, c.command)) << c.command;
  // Every command is logged for the tests, unknown ones too.
  EXPECT_EQ(0u, m.commands.find("8\r9\rJ\rK\r"));
  // The last eight characters are the final four commands, including the unanswered Z and the
  // empty one.
  EXPECT_EQ("P9\rK\rZ\r\r", m.commands.substr(m.commands.size() - 8));
}

TEST(StatoLSim, SwitchesDelaySilenceSplitGarbleAndMisletter) {
  statol_sim::Model m;
  m.switches.latency = 1.5;
  // A query at 10.0 with latency 1.5 is due at 11.5; at 11.49 nothing is out yet.
  EXPECT_EQ("", Answer(m, "K\r", 10.0));
  EXPECT_EQ("", statol_sim::Due(m, 11.49));
  EXPECT_EQ("K5\r", statol_sim::Due(m, 11.5));

  // Each switch is reset to its defaults before the next one, so only one takes effect at a time.
  m.switches = StatoLSwitches{};
  m.switches.silent = true;
  EXPECT_EQ("", Answer(m, "K\rJ\r"));
  m.switches = StatoLSwitches{};
  m.switches.splitAfterLetter = true;
  EXPECT_EQ("K\r5\rW\r123456C\r", Answer(m, "K\rW\r"));
  m.switches = StatoLSwitches{};
  m.switches.garbage = "##";
  // Two queries give "##" once, before the first reply only.
  EXPECT_EQ("##K5\rK5\r", Answer(m, "K\rK\r"));
  m.switches = StatoLSwitches{};
  m.switches.wrongLetter = 'X';
  EXPECT_EQ("X5\r", Answer(m, "K\r"));
  // Commands may arrive in pieces.
  m.switches = StatoLSwitches{};
  // A command without its CR is held and completed by the next piece.
  EXPECT_EQ("", Answer(m, "P"));
  EXPECT_EQ("P0\r", Answer(m, "0\r"));
}

TEST(StatoLSim, TheSelectorNamesTheModelLetter) {
  StatoLInstrument in;
  ASSERT_TRUE(FromName_StatoLSim("statol-A", in));
  EXPECT_STREQ("123456A", in.serial);
  ASSERT_TRUE(FromName_StatoLSim("statol-d", in));
  EXPECT_STREQ("123456D", in.serial);
  // Only "statol-" followed by one letter from A to D, in either case, is accepted.
  for (const char* bad : {"statol-E", "statol-e", "statol-", "statok-A", "statol-AB", ""}) EXPECT_FALSE(FromName_StatoLSim(bad, in)) << bad;
  EXPECT_FALSE(FromName_StatoLSim(nullptr, in));
}

}  // namespace
