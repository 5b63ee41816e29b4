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
  InitPool_ProtProcs();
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
