// Tool tips for the items of every dialog. A help file names dialog items
// and gives each a title and a text; while help mode is on, a small window
// "Tooltips" follows the mouse and shows the entry of the item under the
// pointer. Holding the control key shows instead the dialog's ID name, the
// item's name and number and the mouse position in the dialog (for writers
// of help files).
//
// Help file (text; CR or LF end a line, any run of them counts as one):
//   ; comment lines
//   HELP-FILE 900              optional; 920 with the combined-names switch
//   ; comment lines
//   FONT: Geneva               optional (any letter case)
//   Scope 3;Title;Text of the entry
//   ...                        up to 2000 entries; a line beginning with ";"
//                              or the end of the file ends them
// The key names a dialog and one of its items as a macro line does: the
// dialog's ID name (case ignored; with combined names the part before "_"
// against the dialogs' combined names), then the item by number or by
// name (case ignored). Keys that name no open dialog item are skipped.
// The file stays in the one-block buffer "HelpFileBuffer"; line breaks for
// the window are written into its texts.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Loads the help file; TRUE when at least one entry was read. Every
// failure is alerted. The entry numbers go into the items of the dialogs
// open now.
bool LoadFile_HelpDialog(StrIn path);
// For every event and idle pass of the main event filter (kind, character
// and modifier byte of the event): shows, moves or hides the help window
// while help mode is on.
void HandleHelp_HelpDialog(uint8_t kind, uint8_t character, uint8_t modifiers);
// Switches help mode; off hides the window. The help arrow shows while help
// mode is on.
void Toggle_HelpDialog();
bool DoShow_HelpDialog();
bool FileLoaded_HelpDialog();

// Help mode off, nothing loaded, titles "empty", font "Paladino" (once).
void InitModule_HelpDialog();
// Drops the file and its entries, removes the window, help mode and the
// help arrow off.
void Shutdown_HelpDialog();
