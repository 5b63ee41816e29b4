// The same Copy and Paste behaviour for every window through the Edit
// menu, and the picture output that window copy procedures share: a window
// is drawn to the clipboard as a picture or, with Shift held, into a
// picture file (PNG on this platform). Option-Copy always copies the whole
// front dialog.
#pragma once
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

struct GraphicsWindow;

// The Edit menu's Copy and Paste run these (set by the window activated
// last).
extern DialogProc TheCopyProc_CopyToClipboard;
extern DialogProc ThePasteProc_CopyToClipboard;
// The folder remembered for picture files (empty until needed).
extern char Path_CopyToClipboard[256];

void SetCopyPasteProcs_CopyToClipboard(bool copyOn, DialogProc copyProc, bool pasteOn, DialogProc pasteProc);
// Copy draws the front dialog; Paste is disabled.
void DisableEditMenu_CopyToClipboard();
// With Option held: the front dialog is copied and TRUE (the window's own
// copy then does nothing further).
bool OptionCopyDialog_CopyToClipboard();
// The default picture file name without extension: the remembered folder
// (taken from the data file's unless that is hidden) and the data file's
// name, or "NoName".
void DefaultName_CopyToClipboard(StrOut name);
// Blocks asynchronous updates; with Shift the user chooses the picture
// file (FALSE when cancelled, updates restored), otherwise the clipboard.
bool SetOutput_CopyToClipboard(GraphicsWindow* window, bool& savedAsync, StrOut name);
void ResetOutput_CopyToClipboard(GraphicsWindow* window, bool savedAsync);
// The Edit menu's Copy and Paste items (the line editor's field first).
void HandleCopy_CopyToClipboard();
void HandlePaste_CopyToClipboard();
// The front dialog as a picture.
void CopyDialog_CopyToClipboard();
void InitModule_CopyToClipboard();
