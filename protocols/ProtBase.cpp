#include "protocols/ProtBase.h"

#include "core/TreeBase.h"

namespace {
bool initialized = false;
}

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
