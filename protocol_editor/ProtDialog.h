// The Protocol Editor window: its dialog record, the event list text with
// its scrolling rule and selection frame, the check that refuses edits of
// read-only or running protocols, closing, broadcasts, the list font, and
// saving and loading the protocol file.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

constexpr int32_t SheetHigh_ProtDialog = 10240;

extern DialogRecord Dialog_ProtDialog;
// The text of the event list: one line per visible event, each ended by a carriage return.
extern char ProtocolSheet_2[SheetHigh_ProtDialog + 2];

// Module start: empty pool state, and the editor's procedures installed
// into the pool's hooks (title, protocol list, insert lists, event pane).
void InitModules_ProtDialog();
void Shutdown_ProtDialog();
bool Save_ProtDialog();
bool Load_ProtDialog(bool askUser, bool useDefault);

// Makes event index current (clamped) and scrolls the list so that it is
// not on the last line where the scroll extent allows.
void ClipAndScroll_16(int32_t index);
// Recounts, scrolls and rebuilds the list text and places the selection frame.
void UpdateEventList_ProtDialog();

// TRUE stops item from executing: inactive, invisible or disabled items,
// edits while a protocol runs and edits of read-only protocols.
bool CheckModification_28(int32_t item);
bool HideDialog_23();
bool BroadcastCall_27(int32_t message);
void SetListFont_26();
// Shows the current event: the list and the pane title (the panes' own
// items are not laid out yet, so the pane stays empty); redraws when asked.
void UpdateEvents_ProtDialog(bool redraw);
