// The protocol runner. So far only the blocking test of an event, which
// the Control window and the runner's burst of immediate events use.
#pragma once
#include "protocols/ProtBase.h"

void InitModule_ProtRun();

// TRUE when the kind is blocking (kinds above 49 count as blocking) or the
// event's delay is above 0.
bool IsBlockingEvent_ProtRun(const ProtocolEvent* event);
// The same test on the kind alone.
bool IsBlockingEventIgnoringDelay_49(const ProtocolEvent* event);
