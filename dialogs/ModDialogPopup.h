// The pop-up menu of a list item, and the timer that keeps the program
// alive while any menu is open.
//
// A click on a list item (kind 13) shows its entries as a pop-up menu at
// the item, the selected entry under the pointer and check-marked; a list
// with a check part also shows its up to 16 check entries marked by the
// bits of its check set. While the mouse passes over the entries, each
// enabled one is previewed: the variable and the item's text follow it
// and the item is executed, so a client may show the effect at once.
// Choosing an entry selects it (or toggles a check entry); closing the
// menu without a choice gives the old index and set back and executes the
// item once more, so that the client can undo the preview.
//
// While a menu is open (a pop-up or a menu of the menu bar), the global
// event filter is called from the window system's tracking wait: first
// 0.1 s after the menu opened, then every 0.05 s, never nested, so that
// the program's periodic work goes on while the user holds a menu. The
// timer runs in TrackingIdle_PEvents, which the window system calls on
// every pass while it tracks the mouse; the menu events of the window
// system (MenuEvent_PMenu) install and remove it.
#pragma once
#include <cstdint>

#include "platform/PEvents.h"

// The menu timer: when it fires next, counted from its installation.
struct MenuTimer {
  double start;     // program clock at installation
  int32_t firings;  // firings so far
};

extern MenuTimer* gEventLoopTimer_3;  // the installed timer, NIL when none
extern IdleProc_PEvents gTimerUPP_4;  // the timer's procedure, NIL when no timer is installed
extern bool InTimerProc_5;            // TRUE while the timer's procedure runs

// Clears the timer state and installs the menu-event handlers (a menu
// opens: timer installed; a menu closes: timer removed; the mouse moves
// onto an entry: preview) and the timer's place in the tracking wait
// (once).
void InitModule_ModDialogPopup();

// Runs the pop-up of list item `item` of the current dialog (item
// execution calls it for kind 13; the variable is already set). Without a
// menu nothing happens. When the dialog is not in front, or the item was
// not executed by a click (a command key steps it), no menu is shown and
// the item is only executed.
void PopupMenu_ModDialogPopup(int32_t item);
