// A user's mouse and keys on a dialog's pop-up list, posted to the event
// queue of the headless screen, and the dialog's share of that queue read
// through its terminal and processed as the event loop processes it.
#pragma once
#include <string>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"

namespace popup_gestures {

enum class Gesture {
  Click,               // pressed and released on the list
  ClickThenEntry,      // then a click on the entry
  ClickThenEscape,     // then Escape
  ClickThenOutside,    // then a click off the menu
  PressDragRelease,    // pressed on the list, released on the entry
};

inline const char* Name(Gesture g) {
  switch (g) {
    case Gesture::Click: return "click";
    case Gesture::ClickThenEntry: return "click, click on the entry";
    case Gesture::ClickThenEscape: return "click, Escape";
    case Gesture::ClickThenOutside: return "click, click off the menu";
    case Gesture::PressDragRelease: return "press, drag to the entry, release";
  }
  return "";
}

inline PPoint Centre(const PRect& r) { return PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The centre of the list item (global).
inline PPoint ItemPoint(DialogRecord& d, int32_t item) {
  const PRect content = GetContentRect_PScreen(d.systemWindow);
  const DialogRect& r = d.items[item]->rect;
  return PPoint{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2};
}

// The centre of entry (1-based) where it shows when the list's pop-up
// opens: a menu of the same entries placed as the pop-up places its own.
inline PPoint EntryPoint(DialogRecord& d, int32_t item, int16_t entry) {
  const DialogItem& it = *d.items[item];
  PMenu* mirror = NewMenu_PMenu(30000, "");
  for (const ListMenuEntry& e : it.part.list.menu->entries) {
    if (e.separator)
      AppendSeparator_PMenu(mirror);
    else
      AppendItem_PMenu(mirror, e.text.c_str());
  }
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(&d, it.rect.left, it.rect.top + it.textBaseline - 12, h, v);
  const int16_t shown = int16_t(*static_cast<const uint8_t*>(it.value) + 1);
  const PRect r = PopUpItemRect_PMenu(mirror, v, h, shown, entry);
  DisposeMenu_PMenu(mirror);
  return Centre(r);
}

inline void Post(DialogRecord& d, int32_t item, Gesture g, int16_t entry) {
  const PPoint on = ItemPoint(d, item);
  const PPoint to = EntryPoint(d, item, entry);
  if (g == Gesture::PressDragRelease) {
    // The pointer moves with the release: moves queued behind the press
    // would reach the dialog before its pop-up opens, as no hand is fast
    // enough to make them.
    PostMouseDown_PEvents(on);
    PostMouseUp_PEvents(to);
    return;
  }
  PostClick_PEvents(on);
  if (g == Gesture::ClickThenEntry) PostClick_PEvents(to);
  if (g == Gesture::ClickThenEscape) PostKey_PEvents(27);
  if (g == Gesture::ClickThenOutside) PostClick_PEvents(PPoint{3, ScreenRect_PScreen().bottom - 3});
}

// Reads the dialog's events until the queue is empty and lets the dialog
// process each, as the event loop hands them over.
inline void Process(DialogRecord& d) {
  for (int n = 0; n < 50; ++n) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    if (!NextEvent_ANSITerm(d.terminal, kind, character, modifiers)) {
      if (QueueLength_PEvents() == 0) break;
      continue;
    }
    Process_ModDialog(&d, kind, character, modifiers, nullptr);
  }
}

}  // namespace popup_gestures
