// The "PGF-Editor" window's record and item vector, the sequence and
// channel the editor shows, building and closing the window, its item
// actions and its window procedures: the guard that runs before every item
// (refusing changes while acquiring, in the template view, in a read-only
// pool or with the configuration locked), activation, the reload after each
// event, the close query and the broadcasts.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "datafile/Stim.h"
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_PgfDialog;
// Items 0 to 400.
extern DialogItem* ItemVector_PgfDialog[401];

// The template stored with the series the Replay window shows, and the name
// of the open data file (without folder and extension); the Replay window
// sets them. The template view shows that template.
extern Stimulation* ReplaySequence_PgfDialog;
extern char DataFileName_PgfDialog[256];

// In the template view the replayed series' template, otherwise pool
// sequence SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase; NIL when there
// is none.
Stimulation* GetCurrentSequence_PgfDialog();
// Channel ActiveChnIndex_PgfBase of the current sequence; NIL when there is
// none.
StimChannel* GetCurrentChannel_PgfDialog();

// The pool sequence of that name (names beginning "_" included).
Stimulation* FindSequence_PgfDialog(StrIn name);
// Pool sequence n (from 1); NIL when there is none or its name begins "_".
Stimulation* GetIndexedSequence_PgfDialog(int32_t n);
// Redraws the preview.
void UpdateWindow_PgfDialog();
// In the template view: reloads when always or when the replayed series'
// template is not the one shown.
void UpdateReplay_PgfDialog(bool always);
// Redraws the ten pool parameters and their names.
void UpdatePgfParams_PgfDialog();
// Whether the window can come up; FALSE after an alert.
bool AllowToActivate_PgfDialog();
// In the template view: leaves it and hides the window.
void CloseIfShowReplay_PgfDialog();
// The window's activate and deactivate procedures.
void Activate_PgfDialog();
void Deactivate_PgfDialog();
// The Edit menu's Copy while the editor is in front: the preview as a
// picture in the cartoon view, else the listing of the current sequence as
// text.
void ToClipboard_PgfDialog();

// Builds the window (its items, formats and lists, the stored view) and
// loads the current sequence; FALSE when it cannot be built.
bool Initialize_PgfDialog();
// Closes the window for good.
void Shutdown_PgfDialog();

// Clears the dialog record.
void InitModule_PgfDialog();
// The editor's state, then the dialog record.
void InitModules_PgfDialog();
