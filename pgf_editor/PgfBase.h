// The pulse generator editor's state: the stimulus pool tree and its root,
// which sequence, channel and segments the "PGF-Editor" window shows,
// whether the sequence is checked; building the window and reloading it
// from the current sequence (the sequence buttons, the check, the
// sweep-length figures, the title and the preview).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "dialogs/ModDialogUt.h"

// The stimulus pool: a four-level stimulus tree held for the whole run.
extern TreeHandle PgfPoolTree_PgfBase;
extern StimRoot* PgfPoolRoot_PgfBase;
// Number of pool sequences before the first sequence button, and position 1
// to 6 of the current sequence in the button row.
extern int32_t SeqScrollOffset_PgfBase;
extern int32_t ActiveSeqIndex_PgfBase;
// Number (from 1) of the current channel, channels before the first of the
// four channel rows, segments before the first of the six segment columns.
extern int32_t ActiveChnIndex_PgfBase;
extern int32_t ChnScrollOffset_PgfBase;
extern int32_t SegScrollOffset_PgfBase;
// The sequence most recently loaded into the window.
extern Stimulation* CurrentReplaySeq_PgfBase;
// The pool position kept while the template view is shown.
extern int32_t OldSeqScrollOffset_PgfBase;
extern int32_t OldActiveSeqIndex_PgfBase;
extern int32_t OldChnScrollOffset_PgfBase;
extern int32_t OldActiveChnIndex_PgfBase;
// The current sequence is checked after each change.
extern bool CheckingEnabled_PgfBase;
// The checker's first-check flag of the interactive check.
extern bool FirstCheck_PgfBase;
// A full reload of the window is due after the current event.
extern bool NeedsRedraw_PgfBase;
// Request to load the factory pool at the next pool load.
extern bool LoadStartupPgf_PgfBase;
// For the binding of the items to the current sequence: each item's zero
// mode as its definition and number format left it, the word a segment's
// voltage shows when it comes from the holding, and the channel state for
// which the amplifier-mode labels were last set.
extern uint8_t ZeroModes_PgfBase[401];
extern char VmembrText_PgfBase[17];
extern int16_t OldStimToDac_PgfBase;
extern uint8_t OldAmplMode_PgfBase;
extern bool OldShowReplaySeq_PgfBase;

// Once: the state to its start values and the pool root as the root the
// stimulus decoder takes pool parameters from.
void InitModule_PgfBase();

// Builds the window's dialog record and items in the stored view; FALSE
// after an alert when it cannot.
bool Initialize_PgfBase();
// The window title from the pool file or, in the template view, the data
// file and the sequence.
void SetTitle_PgfBase();
// Gives the panel items their own colour again and redraws the window.
void ResetColors_PgfBase();
// Brings sequence into the button row and fills the six buttons.
void InitSeqMenu_PgfBase(Stimulation* sequence, bool redraw);
// Loads sequence into the window: buttons, item binding, the check when
// asked, the sweep-length figures and stored amount.
void InitAll_PgfBase(Stimulation* sequence, bool redraw, bool check);
// Full reload of the window from the current sequence.
void UpdateEverything_PgfBase(bool check);
// Full reload with the check.
void UpdateAll_PgfBase();
// Redraws the preview by "PgfPictMode".
void UpdateCartoon_PgfBase();
// Binds every item to its field of sequence, its current channel, its
// channel rows, the shown segments and the pool root; colours items active
// or inactive, hides what cannot apply, sets the voltage labels and formats.
// A sequence without a current channel steps ActiveSeqIndex_PgfBase back.
void InitPGFMenu(Stimulation* sequence);
// Binds one item to a variable of size bytes (NIL: its own storage, which
// for items other than lists and edit texts reads "---") and colours it
// "TextRGB" when active, else "HardRGB" (check boxes) or "TextLowRGB".
// Undefined and text items are left alone.
void SetItemSized_PgfBase(int32_t item, void* variable, std::size_t size, bool active);
template <typename T>
void SetItem_PgfBase(int32_t item, T* variable, bool active) {
  SetItemSized_PgfBase(item, variable, sizeof(T), active);
}
void SetItem_PgfBase(int32_t item, std::nullptr_t, bool active);
// Shows or hides one item; a hidden item is painted over in "BackRGB".
void ShowItem(int32_t item, bool visible);
// The leak group's panel text and the visible flags of items 174 to 186.
void ShowLeakItems(bool show);
// Draws a segment voltage item that takes the holding: the word in
// VmembrText_PgfBase in a drop-shadow box.
bool TextIsVmemb(int32_t item);
ItemProc TextIsVmembProc_PgfBase();
// The number format of a voltage-carrying item for the channel's output.
void SetAmplDragFactors(int32_t item, StimChannel* channel, bool increment);
// The labels, unit letters and formats that follow the channel's stimulus
// flags, amplifier mode and output kind.
void SetAmplModeText(StimChannel* channel);

// The stored total of a sequence in bytes, and the number and unit text
// the window shows for it.
int64_t StoredBytes_PgfBase(Stimulation* sequence);
void StoredAmount_PgfBase(int64_t bytes, int32_t& shown, const char*& unit);
