// Shared by the sources of PgfFill.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The editor's item i when it is defined, else NIL.
DialogItem* ItemOf_PgfFill(int32_t i);
// The interface's clock tick in seconds.
double ClockTick_PgfFill();
