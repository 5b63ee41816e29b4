// The environment's simulated interface and head against the configuration:
// the configuration wins, and each choice of the environment it overrules
// is named with the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daq/TanqBase.h"
#include "shell/AmplifierStep.h"
#include "shell/SimulatedHardware.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Fixture that saves Settings_Setup and the two environment variables before each test and puts
// them back after it, so the cases' changes do not reach other tests.
class SimulatedHardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = Settings_Setup;
    for (const char* name : {"GALVORA_HEAD", "GALVORA_SIMULATE"}) {
      // A null from getenv marks the variable as unset; hadEnv keeps that apart from a variable
      // set to an empty string.
      const char* v = std::getenv(name);
      savedEnv.push_back(v ? v : "");
      hadEnv.push_back(v != nullptr);
    }
  }
  void TearDown() override {
    Settings_Setup = saved;
    const char* names[] = {"GALVORA_HEAD", "GALVORA_SIMULATE"};
    for (size_t i = 0; i < 2; ++i) {
      // Restores the saved value, or removes the variable again if it was unset at the start.
      if (hadEnv[i]) setenv(names[i], savedEnv[i].c_str(), 1);
      else unsetenv(names[i]);
    }
  }
  // A null value unsets the variable, which is how a case says the environment names nothing.
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ProgramSettings saved;
  std::vector<std::string> savedEnv;
  std::vector<bool> hadEnv;
};

TEST_F(SimulatedHardwareTest, TheConfigurationWinsAndEachOverruledChoiceIsNamed) {
  struct Case {
    const char* head;
    const char* simulate;
    uint8_t potentiostat;
    uint8_t board;
    // Each entry only has to begin the matching line; an empty list means nothing is overruled.
    std::vector<std::string> said;  // the start of each line
  } cases[] = {
      {nullptr, nullptr, 1, TanqB_BoardKind, {}},
      {"stato-p1", "tanq-b", 1, TanqB_BoardKind, {}},
      {"statok-F", "tanq-b", 1, TanqB_BoardKind, {"GALVORA_HEAD names a Stato K head (\"statok-f\"), but"}},
      {"statok-F", "tanq-b", 3, TanqB_BoardKind, {}},
      {"statol-A", "loxar-d", 4, LoxarD_BoardKind, {"GALVORA_HEAD names a Stato L head"}},
      {"stato-x", nullptr, 1, TanqB_BoardKind, {"GALVORA_HEAD names no head"}},
      {nullptr, "tanq-a", 1, TanqB_BoardKind, {"GALVORA_SIMULATE names the "}},
      {nullptr, "loxar-h", 1, LoxarH_BoardKind, {}},
      {"statok-F", "tanq-a", 1, TanqB_BoardKind, {"GALVORA_HEAD names a Stato K", "GALVORA_SIMULATE names the "}},
      {nullptr, "nothing", 1, TanqB_BoardKind, {"GALVORA_SIMULATE names no interface"}},
  };
  for (const Case& c : cases) {
    // Labels failures with the case's two values, with "-" for an unset variable.
    SCOPED_TRACE(std::string(c.head ? c.head : "-") + " " + (c.simulate ? c.simulate : "-"));
    Set("GALVORA_HEAD", c.head);
    Set("GALVORA_SIMULATE", c.simulate);
    // The configuration side of the case: the potentiostat kind and board that the environment's
    // choices are checked against.
    Settings_Setup.ActiveAmpl = c.potentiostat;
    Settings_Setup.ADBoard = c.board;
    const std::vector<std::string> lines = Differences_SimulatedHardware();
    // The counts must match, so any extra or missing line fails the case before the prefixes are
    // checked.
    ASSERT_EQ(lines.size(), c.said.size());
    // rfind(prefix, 0) returns 0 only when the line starts with the prefix; for example
    // "GALVORA_HEAD names no head ..." matches the prefix "GALVORA_HEAD names no head".
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.said[i], 0), 0u) << lines[i];
  }
}

}  // namespace

namespace {

// What make run's configuration takes from the environment: the interface,
// the named Stato P or Stato K head's potentiostat, and its channels for
// the stimulus pool; a head it does not drive leaves the Stato P1.
TEST_F(SimulatedHardwareTest, MakeRunsConfigurationFollowsTheNamedInterfaceAndHead) {
  struct Case {
    const char* head;
    const char* simulate;
    uint8_t board, kind;
    char letter;
    int16_t stimDac, imonAdc, vmonAdc;
  } cases[] = {
      {nullptr, nullptr, TanqB_BoardKind, 1, 'A', 0, 0, 1},  // the front end's simulated Stato P1
      {"stato-p1", "loxar-d", LoxarD_BoardKind, 1, 'A', 3, 6, 5},
      {"stato-p2", "loxar-d2", LoxarD_BoardKind, 1, 'B', 3, 6, 5},  // the joined pair
      {"stato-p2", "tanq-b", TanqB_BoardKind, 1, 'B', 3, 6, 5},
      {"statok-I", "loxar-d", LoxarD_BoardKind, 3, 'I', 3, 6, 5},
      {"statok-e", "tanq-a", TanqA_BoardKind, 4, 'E', 0, 1, 0},
      {"statok-Z", "loxar-h", LoxarH_BoardKind, 1, 'A', 0, 0, 1},
      {"stato-p8", "nothing", TanqB_BoardKind, 1, 'C', 3, 6, 5},  // the Stato P head of letter C
      {"stato-p8", "loxar-h", LoxarH_BoardKind, 1, 'C', 3, 6, 5},
      {"statol-A", nullptr, TanqB_BoardKind, 1, 'A', 0, 0, 1},
  };
  // mkdtemp replaces the XXXXXX in place, so the pattern then holds the path of the folder it
  // created.
  char pattern[] = "/tmp/galvora-runconfig-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head ? c.head : "-") + " " + (c.simulate ? c.simulate : "-"));
    Set("GALVORA_HEAD", c.head);
    Set("GALVORA_SIMULATE", c.simulate);
    // Each case gets its own numbered subfolder, 1 to 10; mkdir must return 0, so reusing a folder
    // would fail the case.
    const std::string folder = base + "/" + std::to_string(++n);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_TRUE(WriteRunConfiguration_AmplifierStep(StrIn::C(folder.c_str())));
    // The check reads Settings_Setup after the write, so the configuration's values are expected
    // to be in the program's settings by then.
    const ProgramSettings& s = Settings_Setup;
    EXPECT_EQ(c.board, s.ADBoard);
    EXPECT_EQ(c.kind, s.ActiveAmpl);
    // AmplVersion is compared as a character code, for example 'C' for the stato-p8 cases.
    EXPECT_EQ(c.letter, char(s.AmplVersion));
    EXPECT_EQ(c.stimDac, s.HoldOut);
    EXPECT_EQ(c.imonAdc, s.CurrentIn);
    EXPECT_EQ(c.vmonAdc, s.VoltageIn);
  }
  // SettingsFile_StimBase is emptied before the folders are removed.
  Clear_Strings(SettingsFile_StimBase);
  std::filesystem::remove_all(base);
}

}  // namespace
