// The "PGF-Editor" window's record and item vector, the sequence and
// channel the editor shows, and building and closing the window.
//
// The window's item actions are the dialog framework's defaults so far:
// the window opens in its stored view and loads the current sequence.
#pragma once
#include <cstdint>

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

// Builds the window (its items, formats and lists, the stored view) and
// loads the current sequence; FALSE when it cannot be built.
bool Initialize_PgfDialog();
// Closes the window for good.
void Shutdown_PgfDialog();

// Clears the dialog record.
void InitModule_PgfDialog();
// The editor's state, then the dialog record.
void InitModules_PgfDialog();
