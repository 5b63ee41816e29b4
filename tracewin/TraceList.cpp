/*
 * Names the entries of the dialog lists that pick a trace slot, and fills such lists. Shown slots
 * are named through a replaceable naming procedure, index n becomes a bare "-" separator, and the
 * indexes after it become buffer entries. Every other name is the prefix plus the entry, cut to
 * kNameLength characters. AppendTraceMenuList_TraceBuffer walks the indexes through
 * TraceMenuIndex_to_Name_DialogUt and adds each result to the list.
 */
#include "tracewin/TraceList.h"

#include <cstdio>

#include "datafile/TraceProperty.h"
#include "state/Setup.h"

namespace {

// Each name buffer holds kNameLength characters plus the terminator, and StrOut cuts anything
// longer.
constexpr int32_t kNameLength = 32;

void DefaultSlotName(int32_t slot, StrOut name) {
  char text[16];
  std::snprintf(text, sizeof text, "Trace %d", static_cast<int>(slot));
  Assign_Strings(name, StrIn::C(text));
}

}  // namespace

// The hook starts as DefaultSlotName, and the call site also falls back to it if the hook is set
// to null.
SlotNameProc_TraceList SlotName_TraceList = DefaultSlotName;

void InitModule_TraceList() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Setup();
  InitModule_TraceProperty();
  InitModule_ModDialogUt();
}

void TraceMenuIndex_to_Name_DialogUt(int32_t index, StrIn prefix, StrOut name) {
  const int32_t n = ShownTraces_TraceProperty();
  // The separator between the shown slots and the buffers is a menu line of
  // its own: a prefix in front of it would turn it into an ordinary entry.
  if (index == n) {
    Assign_Strings(name, "-");
    return;
  }
  // The entry starts empty, so an index past the last buffer yields the prefix alone.
  char entry[kNameLength + 1] = "";
  if (index < 0) {
    Assign_Strings(StrOut(entry, kNameLength), "undefined");
  } else if (index < n) {
    (SlotName_TraceList ? SlotName_TraceList : DefaultSlotName)(index + 1, StrOut(entry, kNameLength));
  } else if (index > n && index <= n + kTraceBuffers_Setup) {
    // Buffers count from the separator: with n = 3, index 4 gives "Buffer 1".
    std::snprintf(entry, sizeof entry, "Buffer %d", static_cast<int>(index - n));
  }
  // The prefix and the entry are joined in a buffer of their own, so the joined text is cut to
  // kNameLength before it reaches name.
  char whole[kNameLength + 1] = "";
  StrOut out(whole, kNameLength);
  Assign_Strings(out, prefix);
  Concat_Strings(out, StrIn::C(entry));
  Assign_Strings(name, StrIn::C(whole));
}

void AppendTraceMenuList_TraceBuffer(DialogRecord& dialog, int32_t item, bool withBuffers, StrIn prefix) {
  if (!dialog.items || item < 1 || item > dialog.itemCount || !dialog.items[item]) return;
  const DialogItem& it = *dialog.items[item];
  if ((it.kind != List_ItemKind && it.kind != FramedList_ItemKind) || !it.part.list.menu) return;
  const int32_t n = ShownTraces_TraceProperty();
  // Without buffers the loop stops at n-1 and leaves out the separator. With n = 0 the bound is -1
  // and nothing is added.
  const int32_t last = withBuffers ? n + kTraceBuffers_Setup : n - 1;
  for (int32_t index = 0; index <= last; ++index) {
    char name[kNameLength + 1];
    TraceMenuIndex_to_Name_DialogUt(index, prefix, StrOut(name, kNameLength));
    AddListItem_ModDialogUt(dialog, item, StrIn::C(name));
  }
}
