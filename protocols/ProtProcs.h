// Pool procedures. So far: the defaults of a new event, and the least forms
// of the current-event bookkeeping that pasting protocol text needs.
#pragma once
#include <cstdint>

#include "protocols/ProtBase.h"

void InitModule_ProtProcs();

// Fills a new event: kind, delay 0, skip FALSE, level, kindName, then the
// kind's parameter defaults. FALSE (and no parameter defaults) for a kind
// above 49.
bool FillDefaultEvent_ProtProcs(ProtocolEvent* event, EventKind kind, int16_t level);

// LastEvent_ProtBase := events of the current protocol - 1 (at least 0);
// MaxEvents_ProtBase := max(20, events); CurrentEvent_ProtBase clamped.
void GetMaxEvents_ProtProcs();
// CurrentEvent_ProtBase := n, then clamped, and Event_ProtBase := that
// event (what the editor's update does while it is absent).
void DoScroll_ProtProcs(int32_t n);
// Makes protocol the current one (saving the positions of the protocol
// left) and recounts its events.
void ActivateProtocol_ProtProcs(ProtocolRecord* protocol);
