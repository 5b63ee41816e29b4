// The per-sweep analysis run: every function of the active method is
// computed for one sweep, its value kept in the result matrix, written to
// the Notebook and to a controlling program, and handed to the graphs.
#pragma once
#include <cstdint>

#include "records/OnlineTree.h"

// FALSE for the kinds that measure the channel's relevant X segment (4, 5,
// 6, 26, 54), TRUE for all others.
bool UseYSegment_OnlineRun(const OnlineFunction& function);
