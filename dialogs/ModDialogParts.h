// The helpers that the pieces of the dialog core share: ModDialog.cpp
// (opening, drawing, events), ModDialogSelect.cpp (selecting and executing
// items), ModDialogDrag.cpp (value dragging and item moving) and
// ModDialogMacro.cpp (macro playback). No other module includes it.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PTypes.h"

namespace moddialog {

// ---- in ModDialog.cpp ---------------------------------------------------------------------

// Item i of a dialog, of the current dialog; NIL outside 1..itemCount.
DialogItem* ItemOf(DialogRecord* d, int32_t i);
DialogItem* CurrentItem(int32_t i);
PRect ToRect(const DialogRect& r);
int16_t Clamp16(double v);
std::string Str(StrIn t);
uint8_t Upper(uint8_t c);
bool EqualNoCase(const std::string& a, const std::string& b);
bool Executable(const DialogItem& it);

// Items of the current dialog.
void SetInverted_56(int32_t i, bool on);
void DoUpdateItemValue_54(int32_t i, bool always);
void DoEraseItem_58(int32_t i);
void DoUpdate_66(DialogRecord* d, bool erase);

// While the mouse is followed: the other dialogs redrawn, the periodic work
// through the global filter, one pass of input.
void FlushDialogs();
void IdleFilter(DialogRecord* d);
void MousePass();

// ---- in ModDialogSelect.cpp ---------------------------------------------------------------

bool DoExecute(DialogRecord* d, int32_t i);
void ExecuteIfAllowed(DialogRecord* d, int32_t i);
bool MouseSelection_75(uint8_t modifiers, bool configuration, bool doubleClick, DialogProc otherUpdate);
bool ScanForCommandChar_76(uint8_t kind, uint8_t character, uint8_t modifiers);
void ScanForNextEditItem_77();

}  // namespace moddialog
