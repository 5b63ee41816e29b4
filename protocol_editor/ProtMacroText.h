// The macro line of one recorded item change, in the ID form: two blanks,
// the dialog's ID, two blanks, the item's name and, for items that carry a
// value, the value text from the value column on. The recorder of the
// Protocol Editor turns each recorded change into a Command event with it.
#pragma once

#include "core/Strings.h"
#include "dialogs/MacrosTools.h"

// TRUE with the line for an item (item above 0) of an open dialog whose ID
// is the target; TRUE with an empty line when no such dialog is open; FALSE
// for keys, menu selections and items that are no macro items or have no
// name.
bool ItemMacroText_ProtDialog(const MacroItem& item, StrOut text);
