/*
 * Sets up the protocol modules once and fills a new event record with the defaults for its kind.
 * FillDefaultEvent_ProtProcs writes the common header fields, then zeroes the kind's parameter
 * block and sets the non-zero defaults. Measurement-method and device kinds are handed to their
 * own parameter modules.
 */
#include "protocols/ProtProcs.h"

#include <cstring>

#include "core/Strings.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Guards InitModule_ProtProcs so that its init chain runs only once.
bool initialized = false;
}

void InitModule_ProtProcs() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtASCII();
  InitPool_ProtProcs();
}

// Returns FALSE for a null event and for a kind beyond LastKind_EventKind; the latter keeps its
// new header fields, but its parameters are left untouched.
bool FillDefaultEvent_ProtProcs(ProtocolEvent* event, EventKind kind, int16_t level) {
  if (!event) return false;
  event->kind = kind;
  event->delay = 0.0;
  event->skip = false;
  event->level = level;
  // Called with only the header set, before the parameters are reset.
  EventToString_ProtASCII(event);
  if (kind > LastKind_EventKind) return false;
  // A new microscope event keeps the record's relative flag, a new Thales
  // event its command text.
  const bool relative = Params_ProtBase<TipmiraParams>(event).relative;
  // Both are read before the memset below, because they live in the same parameter block that it
  // clears; the copied command is forced to end in a terminator.
  char command[sizeof(ThalesParams::command)];
  std::memcpy(command, Params_ProtBase<ThalesParams>(event).command, sizeof command);
  command[sizeof command - 1] = 0;
  // Every kind starts from an all-zero parameter block, and only the cases below set non-zero
  // values.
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
    case Acquire_EventKind: {
      AcquireParams& p = Params_ProtBase<AcquireParams>(event);
      p.minWait = 0.1;
      p.ioUpdateGiven = true;
      p.ioUpdate = true;
      p.write = Settings_Setup.WriteEvents;
      p.wipe = true;
      break;
    }
    case Series_EventKind:
    case Sweep_EventKind:
      Params_ProtBase<SeriesParams>(event).avgCount = 1;
      break;
    case Value_EventKind:
      Params_ProtBase<ValueParams>(event).target = 11;  // Value-1
      break;
    case Replay_EventKind:
      // A level that selects nothing until the user picks one.
      Params_ProtBase<ReplayParams>(event).replayLevel = 11;
      break;
    case WriteValue_EventKind: {
      WriteValueParams& p = Params_ProtBase<WriteValueParams>(event);
      p.asText = true;
      p.lineFeed = true;
      p.toNotebook = true;
      break;
    }
    case SetOsci_EventKind: {
      SetOsciParams& p = Params_ProtBase<SetOsciParams>(event);
      p.traceSet[0] = -1;
      p.traceSet[1] = -1;
      break;
    }
    case TraceBuffer_EventKind:
      Params_ProtBase<TraceBufferParams>(event).scaleFactor = 1.0;
      break;
    case LockIn_EventKind: {
      LockInEventParams& p = Params_ProtBase<LockInEventParams>(event);
      p.cmRange = 4e-11;
      p.gmRange = 1.000000000000001e-9;
      p.gsRange = 1e-5;
      break;
    }
    case SqrVoltamm_EventKind:
    case OCP_EventKind:
    case CV_EventKind:
    case EIS_EventKind:
    case ThalesEIS_EventKind:
      // The method kinds get defaults that depend on the program kind.
      FillMethodDefaults_ProtMethodParams(event, ProgramKind_StimBase);
      break;
    case Vistrel_EventKind:
    case Tipmira_EventKind:
    case Thales_EventKind:
      // The device kinds get the saved relative flag and command text back along with their other
      // defaults.
      FillDeviceDefaults_ProtDeviceParams(event, relative, command);
      break;
    default:
      // The other kinds' defaults are all zero.
      break;
  }
  return true;
}
