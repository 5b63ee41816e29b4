/*
 * The item setters reach Protocol Editor items through EditorDialog_MethodHooks. They do nothing
 * while it yields NIL or the number names no defined item.
 */
#include "methods/MethodHooks.h"

#include "core/Strings.h"
#include "dialogs/ModDialogTools.h"

namespace {
void NoRedraw() {}
void NoItem(int32_t) {}
DialogRecord* NoDialog() { return nullptr; }

DialogItem* EditorItem(int32_t n) {
  DialogRecord* d = EditorDialog_MethodHooks();
  // Items are numbered 1 to itemCount; a missing or undefined item gives NIL.
  if (!d || !d->items || n < 1 || n > d->itemCount || !d->items[n] || !d->items[n]->defined) return nullptr;
  return d->items[n];
}
}  // namespace

void (*RedrawEventPane_MethodHooks)() = NoRedraw;
void (*RedrawEditorItem_MethodHooks)(int32_t) = NoItem;
DialogRecord* (*EditorDialog_MethodHooks)() = NoDialog;

void SetEditorValue_MethodHooks(int32_t editorItem, double x) {
  DialogItem* it = EditorItem(editorItem);
  if (it && it->value) SetItemValueFromReal_ModDialogUt(*it, x, false);
}

void SetEditorText_MethodHooks(int32_t editorItem, const char* text) {
  DialogItem* it = EditorItem(editorItem);
  // The bound leaves one byte of the field for the terminator.
  if (it) Assign_Strings(StrOut(it->text, sizeof it->text - 1), StrIn::C(text));
}

ProtocolEvent* CurrentEventOf_MethodHooks(EventKind kind) {
  ProtocolEvent* e = Event_ProtBase;
  // Another kind gives NIL.
  return e && e->kind == kind ? e : nullptr;
}

bool Tracking_MethodHooks() { return ActiveSelectionMode_ModDialogTools == 1; }
