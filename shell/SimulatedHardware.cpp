/*
 * Compares the simulated hardware named by the environment variables GALVORA_HEAD and
 * GALVORA_SIMULATE with the potentiostat and interface held in Settings_Setup. Both variables pass
 * through Lower, so case does not matter. An unset variable counts as empty and adds nothing.
 * Differences_SimulatedHardware builds one sentence per mismatch, and Report_SimulatedHardware
 * sends those sentences to the Notebook and to stderr. Environment_SimulatedHardware turns the
 * same names into a board kind, a potentiostat kind and a version letter.
 */
#include "shell/SimulatedHardware.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>

#include "amplifier_front/Amplifier.h"
#include "daq/TanqBase.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

// The family of a head name: 1 Stato P, 3 Stato K, 5 Stato L (the
// configuration's first potentiostat kind of each), 0 unknown.
uint8_t HeadFamily(const std::string& head) {
  // rfind at position 0 matches only a prefix, so "stato-p1" and "stato-p8" both give family 1,
  // and "statok-j" gives 3.
  if (head.rfind("stato-p", 0) == 0) return 1;
  if (head.rfind("statok-", 0) == 0) return 3;
  if (head.rfind("statol-", 0) == 0) return 5;
  return 0;
}

// The configured potentiostat kind's family as HeadFamily counts it.
uint8_t ConfiguredFamily(uint8_t kind) {
  // Kinds 4 and 6 fold into the families of 3 and 5. Any other kind comes back unchanged, so kind
  // 7, for example, never equals a family HeadFamily returns, and a recognised head then always
  // produces a difference line.
  switch (kind) {
    case 1: return 1;
    case 3: case 4: return 3;
    case 5: case 6: return 5;
    default: return kind;
  }
}

const char* FamilyName(uint8_t family) {
  switch (family) {
    case 1: return "Stato P";
    case 3: return "Stato K";
    case 5: return "Stato L";
    default: return "unknown";
  }
}

// The board kind an interface name stands for; -1 unknown.
int32_t InterfaceKind(const std::string& name) {
  if (name == "tanq-a") return TanqA_BoardKind;
  if (name == "tanq-b") return TanqB_BoardKind;
  if (name == "tanq-h" || name == "tanq-h2" || name == "loxar-h" || name == "loxar-h2") return LoxarH_BoardKind;
  if (name == "loxar-d" || name == "loxar-d2") return LoxarD_BoardKind;
  return -1;
}

std::string Lower(const char* text) {
  // A null pointer from getenv becomes the empty string, which callers treat as "not set".
  std::string s = text ? text : "";
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string InterfaceText(uint8_t kind) {
  char name[64] = "";
  // The buffer starts all zero and the writer is given one byte less than its size, so the last
  // byte stays a terminator.
  ToInterfaceName_TanqBase(kind, StrOut(name, sizeof name - 1));
  return name;
}

std::string PotentiostatText() {
  char name[64] = "";
  ToAmplifierName_Amplifier(Settings_Setup.ActiveAmpl, char(Settings_Setup.AmplVersion), StrOut(name, sizeof name - 1));
  return name;
}

}  // namespace

std::vector<std::string> Differences_SimulatedHardware() {
  std::vector<std::string> lines;
  const ProgramSettings& s = Settings_Setup;
  const std::string head = Lower(std::getenv("GALVORA_HEAD"));
  if (!head.empty()) {
    const uint8_t family = HeadFamily(head);
    // Family 0 means the variable is set but matches no known prefix, e.g. "stato-x". The sentence
    // names the configured potentiostat instead.
    if (family == 0) {
      lines.push_back("GALVORA_HEAD names no head this program simulates (\"" + head +
                      "\"): the configuration's " + PotentiostatText() + " is used.");
    } else if (family != ConfiguredFamily(s.ActiveAmpl)) {
      lines.push_back("GALVORA_HEAD names a " + std::string(FamilyName(family)) + " head (\"" + head +
                      "\"), but the configuration drives the " + PotentiostatText() +
                      ": the configuration wins and that head is not used (choose its potentiostat in the "
                      "Configuration window to drive it).");
    }
  }
  const std::string simulate = Lower(std::getenv("GALVORA_SIMULATE"));
  if (!simulate.empty()) {
    const int32_t kind = InterfaceKind(simulate);
    // A negative kind means the name is none of those InterfaceKind accepts, so the configured
    // board is named instead.
    if (kind < 0) {
      lines.push_back("GALVORA_SIMULATE names no interface this program simulates (\"" + simulate +
                      "\"): the configuration's " + InterfaceText(s.ADBoard) + " is used.");
    } else if (uint8_t(kind) != s.ADBoard) {
      lines.push_back("GALVORA_SIMULATE names the " + InterfaceText(uint8_t(kind)) + " (\"" + simulate +
                      "\"), but the configuration uses the " + InterfaceText(s.ADBoard) +
                      ": the configuration wins (choose the interface in the Configuration window to use the "
                      "simulated one).");
    }
  }
  return lines;
}

Named_SimulatedHardware Environment_SimulatedHardware() {
  Named_SimulatedHardware n;
  // An unset or unknown GALVORA_SIMULATE leaves board at -1.
  n.board = InterfaceKind(Lower(std::getenv("GALVORA_SIMULATE")));
  const std::string head = Lower(std::getenv("GALVORA_HEAD"));
  // Exact names only: "stato-p1" gives kind 1 with letter A, and "stato-p2" gives kind 1 with
  // letter B.
  if (head == "stato-p1" || head == "stato-p2") {
    n.kind = 1;
    n.letter = head == "stato-p1" ? 'A' : 'B';
  } else if (head == "stato-p8") {
    // The Stato P head of letter C, with the amplifier board as channel 2.
    n.kind = 1;
    n.letter = 'C';
  } else if (head.size() == 8 && HeadFamily(head) == 3 && head[7] >= 'a' && head[7] <= 'n') {
    // The USB models (I to N) are kind 3, the others kind 4.
    n.letter = char(std::toupper(static_cast<unsigned char>(head[7])));
    // Example: "statok-j" has eight characters, family 3 and last letter j, so letter is 'J' and
    // kind is 3. "statok-c" gives 'C' and kind 4. Longer names or letters past n leave kind 0.
    n.kind = n.letter >= 'I' ? 3 : 4;
  }
  return n;
}

void Report_SimulatedHardware() {
  // The differences are recomputed from the settings at each call, so the report reflects the
  // configuration as it stands when this runs.
  for (const std::string& line : Differences_SimulatedHardware()) {
    WriteAlertLine_TermIO(StrIn::C(line.c_str()));
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}
