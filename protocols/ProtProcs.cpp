#include "protocols/ProtProcs.h"

#include <cstring>

#include "core/Strings.h"
#include "protocols/ProtASCII.h"

namespace {
bool initialized = false;
}

void InitModule_ProtProcs() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtASCII();
}

bool FillDefaultEvent_ProtProcs(ProtocolEvent* event, EventKind kind, int16_t level) {
  if (!event) return false;
  event->kind = kind;
  event->delay = 0.0;
  event->skip = false;
  event->level = level;
  EventToString_ProtASCII(event);
  if (kind > LastKind_EventKind) return false;
  std::memset(event->params, 0, sizeof event->params);
  switch (kind) {
    case Repeat_EventKind:
      Params_ProtBase<RepeatParams>(event).count = 1;
      break;
    case If_EventKind:
    case Elsif_EventKind: {
      IfParams& p = Params_ProtBase<IfParams>(event);
      p.operand2 = 5;
      Assign_Strings(p.buttonText1, "Break");
      Assign_Strings(p.buttonText2, "Continue");
      break;
    }
    default:
      // The other kinds' defaults are all zero so far; the kinds whose
      // parameters are not built yet keep an empty area.
      break;
  }
  return true;
}

void GetMaxEvents_ProtProcs() {
  int32_t events = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0;
  LastEvent_ProtBase = events > 0 ? events - 1 : 0;
  MaxEvents_ProtBase = LastEvent_ProtBase < 20 ? 20 : LastEvent_ProtBase + 1;
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
}

void DoScroll_ProtProcs(int32_t n) {
  CurrentEvent_ProtBase = n;
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
  if (CurrentEvent_ProtBase < 0) CurrentEvent_ProtBase = 0;
  Event_ProtBase = Protocol_ProtBase
                       ? static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1))
                       : nullptr;
}

void ActivateProtocol_ProtProcs(ProtocolRecord* protocol) {
  if (Protocol_ProtBase && Protocol_ProtBase != protocol) {
    Protocol_ProtBase->firstShownEvent = FirstEvent_ProtBase;
    Protocol_ProtBase->currentEvent = CurrentEvent_ProtBase;
  }
  Protocol_ProtBase = protocol;
  Event_ProtBase = nullptr;
  GetMaxEvents_ProtProcs();
}
