// The keys file and the key listing of the Help menu: every command key of
// the menus, the function keys of the window-switch entries and the keys of
// the open dialogs' items, written in the macro-file form that the keys
// loader reads back ("Save Keys" into the file, "List Keys" into the
// Notebook), and the key labels drawn over the dialogs ("Show Keys",
// "Hide Keys").
#pragma once

// Draws each item's command key over it, in every dialog.
void ShowKeys_DialogUt();
// Redraws every dialog and the Notebook, which removes the labels.
void HideKeys_DialogUt();
// The listing into the Notebook.
void ListKeys_DialogUt();
// The listing into "CommonPath" + program name + ".key"; an existing file
// is kept first under the first free name of ".k00" .. ".k99".
void SaveKeys_DialogUt();
