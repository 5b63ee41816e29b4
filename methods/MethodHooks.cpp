#include "methods/MethodHooks.h"

#include "dialogs/ModDialogTools.h"

namespace {
void NoRedraw() {}
void NoItem(int32_t) {}
void NoSequence(ProtocolEvent*) {}
double Microsecond() { return 1.0e-6; }
int32_t NoRanges() { return 0; }
}  // namespace

void (*RedrawEventPane_MethodHooks)() = NoRedraw;
void (*RedrawEditorItem_MethodHooks)(int32_t) = NoItem;
void (*BuildSequence_MethodHooks)(ProtocolEvent*) = NoSequence;
double (*SampleInterval_MethodHooks)() = Microsecond;
int32_t (*CurrentRanges_MethodHooks)() = NoRanges;

ProtocolEvent* CurrentEventOf_MethodHooks(EventKind kind) {
  ProtocolEvent* e = Event_ProtBase;
  return e && e->kind == kind ? e : nullptr;
}

bool Tracking_MethodHooks() { return ActiveSelectionMode_ModDialogTools == 1; }
