// The loop progress dialog: runs a long operation of a caller under a small
// modal window with two message lines and two buttons, Start (Stop while
// the operation runs) and Abort. The caller gives the texts and five
// procedures; the dialog calls them at start, stop and abort and on every
// pass of its modal loop, and returns when the caller reports the
// operation done or the user aborts.
//
// While the operation does not run, the first line blinks every 2 s (with
// a beep each time when asked for); while it runs, the second line blinks
// every 0.333 s and the done procedure is polled on every pass. The modal
// loop keeps the global event filter running, so the program's periodic
// work goes on.
#pragma once

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

using LoopDialogQuery = bool (*)();
using LoopDialogProc = void (*)();

// Runs the dialog. start: called when the operation starts, FALSE ends the
// dialog as aborted; stop: the user pressed Stop; abort: the user pressed
// Abort, TRUE ends the dialog as aborted; done: polled while the operation
// runs, TRUE ends the dialog normally; loop: called on every pass. Any
// procedure may be NIL (start and abort then agree, done never ends).
// The texts (each up to 128 characters) are read while the dialog runs
// and must stay valid. An empty start text: no Start button, and the
// operation starts at once. FALSE when the dialog cannot be set up (then
// no procedure of the caller is called); TRUE after it ran, with aborted
// telling how it ended.
bool Show_LoopDialog(StrIn title, LoopDialogQuery start, LoopDialogProc stop, LoopDialogQuery abort,
                     LoopDialogQuery done, LoopDialogProc loop, StrIn waiting, StrIn selectStart, StrIn startText,
                     StrIn abortText, StrIn message1, StrIn message2, bool& aborted, bool beep);
// Replaces the first and the second line while the dialog runs; an empty
// text leaves its line as it is. The line that blinks is redrawn with its
// next blink, the other one at once.
void NewMessages_LoopDialog(StrIn line1, StrIn line2);
// Hides the Start/Stop button for good (an operation that cannot be
// stopped once it has begun).
void HideStartItem_LoopDialog();

void InitModule_LoopDialog();
// Closes the window.
void Shutdown_LoopDialog();
