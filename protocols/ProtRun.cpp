#include "protocols/ProtRun.h"

namespace {
bool initialized = false;

// Blocking by kind, 0..49.
constexpr bool kBlocking[50] = {
    false, false, true,  true,  false, false, false, true,  false, false,  // 0-9
    false, true,  true,  false, true,  true,  true,  false, false, false,  // 10-19
    false, false, false, true,  false, false, false, false, false, false,  // 20-29
    false, false, true,  true,  false, true,  true,  false, true,  true,   // 30-39
    true,  true,  true,  true,  true,  true,  true,  true,  true,  false}; // 40-49
}  // namespace

void InitModule_ProtRun() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
}

bool IsBlockingEventIgnoringDelay_49(const ProtocolEvent* event) {
  if (!event) return false;
  return event->kind > LastKind_EventKind || kBlocking[event->kind];
}

bool IsBlockingEvent_ProtRun(const ProtocolEvent* event) {
  if (!event) return false;
  return IsBlockingEventIgnoringDelay_49(event) || event->delay > 0.0;
}
