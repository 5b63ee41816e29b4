// What the method checks need of the windows that show the method panes:
// the current event comes from the protocol pool; the editor's dialog,
// redrawing the event pane and redrawing one item by its Protocol Editor
// number are procedure variables the Protocol Editor installs. Until then
// they do nothing.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "protocols/ProtBase.h"

extern void (*RedrawEventPane_MethodHooks)();
extern void (*RedrawEditorItem_MethodHooks)(int32_t editorItem);

// The Protocol Editor's dialog (its items are the editor numbers); NIL
// until the editor installs it.
extern DialogRecord* (*EditorDialog_MethodHooks)();
// Writes x into the own value (or bound variable) of editor item n.
void SetEditorValue_MethodHooks(int32_t editorItem, double x);
// Sets the text of editor item n.
void SetEditorText_MethodHooks(int32_t editorItem, const char* text);

// The event the checks work on: the current event of the pool when it has
// the kind, NIL otherwise.
ProtocolEvent* CurrentEventOf_MethodHooks(EventKind kind);
// TRUE while a value is dragged or a pop-up menu tracked.
bool Tracking_MethodHooks();
