// Names of the entries of a trace list: the lists in dialogs that let the
// user pick a display slot. Entries 0 .. n-1 are the n shown traces (n =
// "ShownTraces"), each named by the trace kind of its slot; entry n is "-";
// entries n+1 .. n+4 are "Buffer 1" .. "Buffer 4".
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

// The trace-kind name of a display slot (1..32). The trace kinds belong to
// the shell; until it installs its naming, a slot is called "Trace " and
// its number.
using SlotNameProc_TraceList = void (*)(int32_t slot, StrOut name);
extern SlotNameProc_TraceList SlotName_TraceList;

void InitModule_TraceList();

// name := prefix + the name of list entry index (0-based, see above); an
// index beyond the buffers gives prefix alone. At most 32 characters.
void TraceMenuIndex_to_Name_DialogUt(int32_t index, StrIn prefix, StrOut name);

// Adds to list item `item` of the dialog the names of entries 0 .. n-1,
// or 0 .. n+4 with the buffers, each prefixed and cut to 32 characters.
// Nothing for an item that is not a list with a menu.
void AppendTraceMenuList_TraceBuffer(DialogRecord& dialog, int32_t item, bool withBuffers, StrIn prefix);
