// Open-circuit potential: the check of the event's duration.
#pragma once
#include "protocols/ProtMethodParams.h"

// A duration below 0.001 s becomes 0.001 s; TRUE when it changed.
bool CheckParams_OCP_Method(OCPParams& p);
// Item procedure on the current event.
void CheckInput_OCP_Method();
