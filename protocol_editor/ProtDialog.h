// The Protocol Editor window: its dialog record, its creation with the
// binding of every item to the protocol pool's procedures, the event list
// text with its scrolling rule and selection frame, the check that refuses
// edits of read-only or running protocols, closing, broadcasts, the list
// font, and saving and loading the protocol file.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t SheetHigh_ProtDialog = 10240;

extern DialogRecord Dialog_ProtDialog;
// The window's item vector: entry i is item i (the pool's ItemVector_ProtBase).
extern DialogItem* Items_ProtDialog[];
// The text of the event list: one line per visible event, each ended by a carriage return.
extern char ProtocolSheet_2[SheetHigh_ProtDialog + 2];

// Module start: empty pool state, and the editor's procedures installed
// into the pool's hooks (title, protocol list, insert lists, event pane,
// item redraws, the list's mouse).
void InitModules_ProtDialog();
// Creates the window; FALSE after the alert "Cannot setup Protocol Dialog"
// or "Cannot initialize Protocol Dialog".
bool Initialize_ProtDialog();
void Shutdown_ProtDialog();
bool Save_ProtDialog();
bool Load_ProtDialog(bool askUser, bool useDefault);

// Makes event index current (clamped) and scrolls the list so that it is
// not on the last line where the scroll extent allows.
void ClipAndScroll_16(int32_t index);
// Recounts, scrolls and rebuilds the list text and places the selection frame.
void UpdateEventList_ProtDialog();
// The potentiostat has a second channel (the front end installs it);
// default FALSE.
extern bool (*TwoChannels_ProtDialog)();
// Shows item 80 with two channels, enables the amplifier and probe entries
// that exist, sets up the digital channel list and redraws the insert lists.
void EnableVexaNItems_ProtDialog();

// ---- the window's procedures (ProtDialogProcs.cpp) --------------------------------------------

// Binds every item of the editor's dialog to its procedures and variables,
// the check-box groups by "ShownTraces", the draw procedures, the panes
// and the dialog's procedure slots.
void FillProcs_40();
void FillProcField_38(int32_t item, DialogProc execute, DialogProc update);
void FillProcAndPointerField_37(int32_t item, void* variable, DialogProc execute, DialogProc update);
// Item first owns the pane first .. last.
void SetPane_39(int32_t first, int32_t last);

// TRUE stops item from executing: inactive, invisible or disabled items,
// edits while a protocol runs and edits of read-only protocols.
bool CheckModification_28(int32_t item);
bool HideDialog_23(int32_t argument);
bool BroadcastCall_27(int32_t message);
void SetListFont_26();
// Draws the list's text in a simple frame and inverts the selection frame.
void DrawEventList_29(int32_t item);

// What the photometry light source offers (the photometry layer installs
// them); the defaults offer everything.
extern bool (*LightSourceHasRest_ProtDialog)();
extern bool (*LightSourceHasShutter_ProtDialog)();
extern bool (*LightSourceHasSpeed_ProtDialog)();

// Builds the pane of the current event (ProtDialogPane.cpp): hides and
// unbinds every pane item, binds the items of the event's kind to its
// fields, shows and enables them by the kind's rules, titles the pane and
// redraws what changed when asked.
void UpdateEvents_ProtDialog(bool redraw);
// The pane items' procedures: redraw the event's line (with the sequence
// name check of Series and Sweep), redraw the pane, propagate the skip flag.
void UpdateEventInList_17();
void UpdateEventAndList_24();
void HandleSkip_25();
void DoHighLow_ProtDialog();
void SetDigFilter_22();
// The current-clamp rule of an Amplifier event: clears the flags the
// amplifier family cannot serve, sets the holding field's unit and its
// label's letter, greys the range and C-slow items in current clamp.
struct AmplifierParams;
void UpdateAmplMode_18(AmplifierParams& params, bool& isCurrentClamp);
// "AmplMode": the new mode with the current-clamp rule; the holding value
// is reset to 0 when the clamp state changes.
void SetAmplMode_19();
// "TBufSource": list positions after the shown traces are the four trace
// buffers, stored as 32 to 35.
void SetTraceCount_21();
void UpdateTraceCount_20();

// ---- macro recording (ProtDialogMacros.cpp) ---------------------------------------------------

// The macro text of a recorded item (the macro recorder's writer);
// default: MacroItemToText_MacrosTools.
extern bool (*MacroItemToText_ProtDialog)(const MacroItem& item, StrOut text);

// "Record Macros": starts or stops the recorder, refused for read-only
// protocols and while a protocol runs.
void SetMacroRecordMode_36();
void UpdateMacroRecordMode_32();
void ResetMacroRecordMode_33();
// The recorder's notify procedure: the item's macro text as a Command
// event after the current one; TRUE when a line was recorded.
bool AddMacroText_35(MacroItem& item);
// Appends a comment (5), Beep (6) or Command (18) event with text after
// the current event, or fills an empty current Command event.
bool AppendEvent_ProtDialog(uint8_t kind, StrIn text, bool forceNew);
void StopMacroRecordMode_ProtDialog();
void ToggleRelative_34();
bool IsRelativeMode_30();
bool UpdateRelativeMode_31();
void UpdateRelative_ProtDialog();
