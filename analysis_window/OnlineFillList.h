// The listing of the active method's functions: one line per function, its
// number right-justified in three characters, ": " and a formula-like
// text built from its kind, its operands (written out recursively, nested
// ones in brackets), its trace and its given values. The "List" item of
// the "Analysis" window writes it to the Notebook, the Edit menu's Copy
// (while that window is active) to the clipboard.
#pragma once
#include <cstdint>
#include <string>

// The listing as Notebook lines (after ending the Notebook's current line).
void ListFunction_OnlineFill();
// The front dialog as a picture with Option held; otherwise the listing
// into the paste buffer "Edit.Paste", one empty line after it, and onto
// the system clipboard.
void ToClipboard_OnlineFill();
// The listing line of function n of the active method (at most 256
// characters); empty when there is no such function.
std::string FunctionLine_OnlineFill(int32_t n);
