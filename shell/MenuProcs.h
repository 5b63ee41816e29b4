// Item procedures of the main menus that do more than call one procedure
// of another module, and the loading of the keys file.
#pragma once
#include <cstdint>

// Replay.
void ShowTarget_MenuProcs();
// Shows only the marked targets (nothing without marks).
void ShowMarked_MenuProcs();
void CopyToPool_MenuProcs();
void SetRefSeries_MenuProcs();
void RefSeriesOff_MenuProcs();
// Asks for the two traces of the version-8 export until the pair is valid
// or the dialog is cancelled.
void SetOndraTraces_MenuProcs();
// The "ASCIIForm" items: separators 1..3, 5 headers.
void SetASCIIFormat_MenuProcs();
// Printing and the Notebook's zoom.
void PageSetup_MenuProcs();
void PageMargins_MenuProcs();
void PagePropertiesTraces_MenuProcs();
void ZoomIn_MenuProcs();
void ZoomOut_MenuProcs();
// Menus up to date, then the last sweep redrawn (reloaded with reload)
// unless a test pulse draws.
void Repaint_MenuProcs(bool reload);
// Saving when quitting; FALSE when cancelled or failed.
bool SavePgfPool_MenuProcs();
bool SaveSolFile_MenuProcs();
// The program's keys file into the function keys and the menus' command
// keys; every window takes the new keys.
void LoadKeyFile_MenuProcs();
