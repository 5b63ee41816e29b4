/*
 * Holds the shared state of the protocol pool: the tree, root, current protocol and event, and the
 * event-list bookkeeping other modules read and set. It also installs default window-switch and
 * pool hooks that later layers may replace. The defaults use a table of 22 target names; one hook
 * appends a name by index and another maps a name back to its index, ignoring letter case.
 */
#include "protocols/ProtBase.h"

#include "core/TreeBase.h"

namespace {
bool initialized = false;

// The window-switch targets as this edition registers them at start with
// an interface and one analysis window pair, until the shell installs its
// own table.
const char* const kSwitchTargets[] = {
    "Control Window",   "Configuration",           "Oscilloscope",       "Potentiostat",
    "Replay",           "Protocol Editor",         "Pulse Generator",    "Analysis",
    "Analysis Window 1", "Analysis Window 2",      "Parameters",         "I/O Control",
    "Photometry/Imaging", "Zero Potential (E-zero)", "LockIn",           "Spectroscopy",
    "Solution Base",    "Solution Changer",        "Markers",            "Protocol Methods",
    "Calculator",       "Notebook"};
// Derived from the table, giving 22.
constexpr int32_t kSwitchTargetCount = int32_t(sizeof kSwitchTargets / sizeof kSwitchTargets[0]);

void AppendSwitchTarget(int32_t n, StrOut s) {
  // Indexes outside 0..21 append nothing, including the 22..31 the header allows.
  if (n >= 0 && n < kSwitchTargetCount) Concat_Strings(s, StrIn::C(kSwitchTargets[n]));
}

int32_t SwitchTarget(StrIn name) {
  for (int32_t n = 0; n < kSwitchTargetCount; ++n) {
    if (EqualCap_Strings(name, StrIn::C(kSwitchTargets[n]))) return n;
  }
  // An unknown name gives 0, the same index as "Control Window".
  return 0;
}

// The default reports that assigned method pools are not in use.
bool NoAssignedPool() { return false; }
}  // namespace

void (*AppendSwitchTarget_ProtBase)(int32_t n, StrOut s) = AppendSwitchTarget;
int32_t (*SwitchTarget_ProtBase)(StrIn name) = SwitchTarget;
bool (*UseAssignedPool_ProtBase)() = NoAssignedPool;

// Indexed by amplifier parameter number, 0..23.
const char* const AmplParamNames_ProtBase[24] = {
    "Icell",  "Ecell",  "Overload", "OCP",    "Electr.Area", "Temp",  "AnodicQ", "CathodicQ",
    "User_1", "User_2", "User_3",   "User_4", "User_5",      "User_6", "User_7", "User_8",
    "User_9", "User_10", "Timer",   "Time",   "X-pos",       "Y-pos", "Z-pos",   "Piezo-pos"};

TreeHandle ProtocolTree_ProtBase = nullptr;
ProtocolRoot* ProtocolRoot_ProtBase = nullptr;
ProtocolRecord* Protocol_ProtBase = nullptr;
ProtocolEvent* Event_ProtBase = nullptr;
int32_t CurrentEvent_ProtBase = 0;
int32_t FirstEvent_ProtBase = 0;
int32_t LastEvent_ProtBase = 0;
// The event list starts with room for 20 events.
int32_t MaxEvents_ProtBase = 20;
int32_t EventsInList_ProtBase = 0;
DialogItem** ItemVector_ProtBase = nullptr;
int32_t ActiveProtIndex_ProtBase = 1;
int32_t ProtScrollOffset_ProtBase = 0;
bool ReplayNewSelection_ProtBase = false;

void InitModule_ProtBase() {
  if (initialized) return;
  initialized = true;
  InitModule_TreeBase();
}
